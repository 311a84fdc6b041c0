#include <trelvik/terrain/detail/G3LandscapeOutline.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik {
namespace detail {

namespace {

// Cells of the end-point hash are one point tolerance wide: two equal points
// (closer than the tolerance) differ by less than a cell on every axis, so
// they lie in the same or in neighbouring cells.
constexpr double kCell = G3TOL_POINT_EQUAL;
// Cell indices are clamped here; clamped cells are merely crowded, and
// their neighbours still hold every equal point.
constexpr double kMaxCellIndex = 4.0e18;

struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

std::int64_t CellIndex(double c)
{
    double q = std::floor(c / kCell);
    if (q > kMaxCellIndex)
        q = kMaxCellIndex;
    if (q < -kMaxCellIndex)
        q = -kMaxCellIndex;
    return static_cast<std::int64_t>(q);
}

// False for a point with a coordinate that is not a number: it equals no
// point, so it is neither listed nor looked up.
bool KeyOf(const G3Vertex* v, CellKey* key)
{
    const double x = v->GetX(), y = v->GetY(), z = v->GetZ();
    if (std::isnan(x) || std::isnan(y) || std::isnan(z))
        return false;
    *key = CellKey{CellIndex(x), CellIndex(y), CellIndex(z)};
    return true;
}

// The end of e equal to last, vertex 1 first; null when neither is.
G3Vertex* FarEndFrom(const G3Edge* e, G3Vertex* last)
{
    if (e->GetVertex1()->Equals(last->GetXYZ()))
        return e->GetVertex2();
    if (e->GetVertex2()->Equals(last->GetXYZ()))
        return e->GetVertex1();
    return nullptr;
}

}  // namespace

std::vector<G3Vertex*> WalkOutline(const std::vector<G3Edge*>& edges)
{
    std::vector<G3Vertex*> chain;
    const std::size_t n = edges.size();
    if (n == 0)
        return chain;

    // Every edge is listed, in set order, under the cell of each of its ends.
    std::unordered_map<CellKey, std::vector<std::size_t>, CellKeyHash> cells;
    cells.reserve(2 * n);
    for (std::size_t i = 1; i < n; ++i) {
        CellKey k1, k2;
        const bool has1 = KeyOf(edges[i]->GetVertex1(), &k1);
        const bool has2 = KeyOf(edges[i]->GetVertex2(), &k2);
        if (has1)
            cells[k1].push_back(i);
        if (has2 && !(has1 && k1 == k2))
            cells[k2].push_back(i);
    }
    std::vector<bool> taken(n, false);
    taken[0] = true;
    chain.push_back(edges[0]->GetVertex1());
    chain.push_back(edges[0]->GetVertex2());

    for (;;) {
        G3Vertex* last = chain.back();
        CellKey centre;
        if (!KeyOf(last, &centre))
            break;
        // The first remaining edge in set order meeting last, over the 27
        // cells around it.
        std::size_t best = n;
        G3Vertex* next = nullptr;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(CellKey{centre.x + dx, centre.y + dy, centre.z + dz});
                    if (it == cells.end())
                        continue;
                    for (std::size_t i : it->second) {
                        if (i >= best || taken[i])
                            continue;
                        if (G3Vertex* far = FarEndFrom(edges[i], last)) {
                            best = i;
                            next = far;
                        }
                    }
                }
        if (next == nullptr)
            break;
        taken[best] = true;
        chain.push_back(next);
    }
    return chain;
}

std::vector<G3Vertex*> WalkOutlineByScan(const std::vector<G3Edge*>& edges)
{
    std::vector<G3Vertex*> chain;
    if (edges.empty())
        return chain;
    std::vector<G3Edge*> rest(edges.begin() + 1, edges.end());
    chain.push_back(edges[0]->GetVertex1());
    chain.push_back(edges[0]->GetVertex2());
    for (;;) {
        G3Vertex* next = nullptr;
        std::size_t i = 0;
        for (; i < rest.size(); ++i)
            if ((next = FarEndFrom(rest[i], chain.back())) != nullptr)
                break;
        if (next == nullptr)
            break;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        chain.push_back(next);
    }
    return chain;
}

}  // namespace detail
}  // namespace trelvik
