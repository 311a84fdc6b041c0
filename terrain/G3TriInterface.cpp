#include <trelvik/terrain/G3TriInterface.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TMemory.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TSegmentInserter.h>
#include <trelvik/terrain/detail/G3TriSurfaceBuild.h>

using trelvik::detail::G3TDelaunayBuilder;
using trelvik::detail::G3TMesh;
using trelvik::detail::G3TSegmentInserter;
using trelvik::detail::G3TTriangle;

namespace {

bool IsFinite(const G3TVertex& v)
{
    return std::isfinite(v.GetX().Value()) && std::isfinite(v.GetY().Value()) && std::isfinite(v.GetZ().Value());
}

bool g_DirectBuild = true;
long g_DirectBuilds = 0;

// While the direct build runs, the surface link of each finite kernel
// vertex holds its place in the kernel's vertex list as an odd value (real
// vertex addresses are even), until it is replaced by the vertex made for
// it. Two flags ride beside the place, so that claiming a corner reads
// nothing but the corner itself: kCopyTag on a vertex whose point an
// earlier vertex holds, kOwnedTag on the first copy of a point once a later
// copy has claimed it.
constexpr std::uintptr_t kCopyTag = 2;
constexpr std::uintptr_t kOwnedTag = 4;
constexpr int kTagShift = 3;
G3Vertex* PlaceTag(std::uint32_t i, std::uintptr_t flags = 0)
{
    return reinterpret_cast<G3Vertex*>((static_cast<std::uintptr_t>(i) << kTagShift) | flags | 1u);
}
bool IsPlaceTag(const G3Vertex* g) { return (reinterpret_cast<std::uintptr_t>(g) & 1u) != 0; }
std::uint32_t TagPlace(const G3Vertex* g)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(g) >> kTagShift);
}
bool TagHas(const G3Vertex* g, std::uintptr_t flag) { return (reinterpret_cast<std::uintptr_t>(g) & flag) != 0; }
G3Vertex* WithTag(const G3Vertex* g, std::uintptr_t flag)
{
    return reinterpret_cast<G3Vertex*>(reinterpret_cast<std::uintptr_t>(g) | flag);
}

// Calls visit(t) for every triangle in list order. The walks read each
// triangle's corners, which lie scattered: those of the triangle kAhead
// places on are asked for first, and with deep also the surface vertices
// they link to (read from corners asked for kAhead / 2 places before).
template <class Visit>
void ForEachTriangle(const trelvik::detail::G3TList<G3TTriangle>& triangles, bool deep, Visit visit)
{
    constexpr int kAhead = 8;
    auto far = triangles.begin();
    auto near = triangles.begin();
    const auto end = triangles.end();
    for (int k = 0; k < kAhead && far != end; ++k, ++far)
        if (k == kAhead / 2)
            near = far;
    for (auto it = triangles.begin(); it != end; ++it) {
        if (far != end) {
            for (int k = 0; k < 3; ++k)
                __builtin_prefetch(far->GetVertex(k));
            ++far;
        }
        if (deep && near != end) {
            // A link that is still a place tag (odd) names no vertex yet.
            for (int k = 0; k < 3; ++k)
                if (const G3TVertex* v = near->GetVertex(k))
                    if (const G3Vertex* g = v->GetG3Vertex(); (reinterpret_cast<std::uintptr_t>(g) & 1u) == 0)
                        __builtin_prefetch(g);
            ++near;
        }
        visit(*it);
    }
}

// The build's tables have an entry per kernel vertex and are read at
// scattered places (a point's first copy, the points of a cell): in the
// kernel's large storage a table of a million points spans a few huge pages
// instead of thousands of small ones, so those reads find their pages in
// the translation cache, and the table faults in a few pieces.
template <class T>
using Table = std::vector<T, trelvik::detail::G3TLargeAllocator<T>>;

// Stable sort of values by their bits 32 and up (keyBits of them), the low
// 32 bits riding along.
void SortByHighBits(Table<std::uint64_t>& a, int keyBits)
{
    constexpr int kDigit = 11;
    Table<std::uint64_t> b(a.size());
    for (int shift = 32; shift < 32 + keyBits; shift += kDigit) {
        std::vector<std::size_t> start((std::size_t(1) << kDigit) + 1, 0);
        const std::uint64_t mask = (std::uint64_t(1) << kDigit) - 1;
        for (std::uint64_t x : a)
            ++start[((x >> shift) & mask) + 1];
        for (std::size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (std::uint64_t x : a)
            b[start[(x >> shift) & mask]++] = x;
        a.swap(b);
    }
}

// The surface of a triangulation made straight into an empty surface.
//
// The plain form gives every finite kernel vertex a surface vertex (in
// kernel order), adds the triangles, merges coincident vertices (1e-6) and
// drops unused elements. Where no two of those vertices are within the
// tolerance unless they are exact copies of one point, and no two copies of
// one point are both triangle corners, the merge keeps the first copy of
// each point (in pool order), moves the corner copy's edges onto it in edge
// order (the order the corner listed them in), removes nothing else, and
// the clean-up then drops every vertex without edges, each time moving the
// pool's last vertex into the gap. This build checks the first condition
// through a grid of cells far wider than the tolerance (points sorted by
// cell; a point near its cell's side is also compared with the neighbouring
// cell), and makes only the vertices that survive, each one holding the
// position of its corner copy (the same bits), as the triangles first use
// them. The triangles are added as in the plain form, so edges, loops and
// rings come out the same; the second condition is checked on the same
// walk, which on a failure takes back what it added. The vertices then
// join the pool at the place and with the id they end with in the plain
// form.
class DirectSurfaceBuild {
public:
    DirectSurfaceBuild(G3TMesh* mesh, const double* x, const double* y, const double* z)
        : m_pMesh(mesh), m_X(x), m_Y(y), m_Z(z)
    {
    }

    // False when a condition fails: then nothing has been added to s, and
    // the kernel links may hold place tags.
    bool Run(G3Surface* s);

private:
    void Position(const G3TVertex& v, double p[3]) const
    {
        const double x = v.GetX().Value(), y = v.GetY().Value(), z = v.GetZ().Value();
        for (int k = 0; k < 3; ++k)
            p[k] = (x * m_X[k] + y * m_Y[k]) + z * m_Z[k];
    }
    bool Collect();
    bool FindCopies();
    void TagCopies();
    bool AddFacets(G3Surface* s);
    bool Claim(G3TTriangle& t);
    void Undo(G3Surface* s);
    void PlaceSurvivors();
    G3Vertex* Survivor(std::uint32_t i) const;

    G3TMesh* m_pMesh;
    const double* m_X;
    const double* m_Y;
    const double* m_Z;
    // Per kernel vertex, in kernel order.
    Table<G3TVertex*> m_Kernel;
    // The first copy of the vertex's point; kNone for a vertex that is not
    // finite.
    Table<std::uint32_t> m_First;
    // The place + 1 of the later copy that holds the point of a first copy
    // as a corner, or 0; only made when there are copies.
    Table<std::uint32_t> m_Corner;
    // The finite vertices in pool order; after PlaceSurvivors the survivors
    // in their final order.
    Table<std::uint32_t> m_Pool;
    // The box of the finite vertices' positions.
    double m_Lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double m_Hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::uint32_t m_Copies = 0;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
};

bool DirectSurfaceBuild::Collect()
{
    const std::size_t n = m_pMesh->GetVertexCount();
    if (n >= (std::size_t(1) << 31))
        return false;
    m_Kernel.reserve(n);
    m_First.assign(n, kNone);
    m_Pool.reserve(n);
    for (G3TVertex& v : m_pMesh->Vertices()) {
        const auto i = static_cast<std::uint32_t>(m_Kernel.size());
        m_Kernel.push_back(&v);
        v.SetG3Vertex(nullptr);
        if (!IsFinite(v))
            continue;
        double p[3];
        Position(v, p);
        // A position that overflows would be stored otherwise than computed.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        for (int k = 0; k < 3; ++k) {
            m_Lo[k] = std::min(m_Lo[k], p[k]);
            m_Hi[k] = std::max(m_Hi[k], p[k]);
        }
        m_First[i] = i;
        m_Pool.push_back(i);
        v.SetG3Vertex(PlaceTag(i));
    }
    return true;
}

bool DirectSurfaceBuild::FindCopies()
{
    const std::size_t m = m_Pool.size();
    if (m < 2)
        return true;
    const double* lo = m_Lo;
    const double* hi = m_Hi;
    // Cells over the two axes of largest extent: two points within the
    // tolerance are within it on every axis.
    int axis[3] = {0, 1, 2};
    std::sort(axis, axis + 3, [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
    const int a0 = axis[0], a1 = axis[1];
    const double e0 = hi[a0] - lo[a0], e1 = hi[a1] - lo[a1];
    constexpr double kMaxCells = 32000.0;
    const double tol = G3TOL_WELD;
    double cell = e1 > 0.0 ? std::sqrt(e0 * e1 / static_cast<double>(m)) : e0 / static_cast<double>(m);
    cell = std::max({cell, 8.0 * tol, e0 / kMaxCells, e1 / kMaxCells});
    if (!(cell > 0.0) || !std::isfinite(cell))
        return false;
    double largest = 0.0;
    for (int k = 0; k < 3; ++k)
        largest = std::max({largest, std::fabs(lo[k]), std::fabs(hi[k])});
    // A point closer than this to a side of its cell may have a partner
    // within the tolerance in the next cell (rounding of the cell arithmetic
    // included).
    const double margin = 2.0 * tol + 64.0 * std::numeric_limits<double>::epsilon() * (largest + e0 + e1);
    if (margin * 4.0 >= cell)
        return false;
    const auto nx = static_cast<std::int64_t>(e0 / cell) + 1;
    const auto ny = static_cast<std::int64_t>(e1 / cell) + 1;
    int keyBits = 1;
    while ((std::int64_t(1) << keyBits) < nx * ny)
        ++keyBits;

    struct Near {
        std::uint32_t place;
        int dx, dy;  // the neighbouring cell's side: -1, 0 or 1
    };
    std::vector<Near> nearSide;
    Table<std::uint64_t> byCell;
    byCell.reserve(m);
    auto cellOf = [&](double c, double origin, std::int64_t count, int& side) {
        const double t = (c - origin) / cell;
        auto i = static_cast<std::int64_t>(std::floor(t));
        i = std::min(std::max<std::int64_t>(i, 0), count - 1);
        const double from = (c - origin) - static_cast<double>(i) * cell;
        side = from < margin ? -1 : (cell - from < margin ? 1 : 0);
        return i;
    };
    for (std::uint32_t i : m_Pool) {
        double p[3];
        Position(*m_Kernel[i], p);
        int dx, dy;
        const std::int64_t cx = cellOf(p[a0], lo[a0], nx, dx);
        const std::int64_t cy = cellOf(p[a1], lo[a1], ny, dy);
        const auto key = static_cast<std::uint64_t>(cx + cy * nx);
        byCell.push_back((key << 32) | i);
        if (dx != 0 || dy != 0)
            nearSide.push_back({i, dx, dy});
    }
    SortByHighBits(byCell, keyBits);

    // Within a cell: every pair. Copies of one point share a cell; the
    // first copy (lowest place) comes first, as the sort keeps kernel order
    // within a cell.
    constexpr std::size_t kMaxRun = 64;
    double run[kMaxRun][3];
    constexpr std::size_t kAhead = 16;
    // The points of runs of two or more lie scattered in kernel order: each
    // one's table entry is fetched 2 * kAhead entries ahead and its vertex
    // kAhead entries ahead, whatever the lengths of the runs between (a
    // point alone in its cell is never read).
    auto shared = [&](std::size_t j) {
        const std::uint64_t key = byCell[j] >> 32;
        return (j > 0 && (byCell[j - 1] >> 32) == key) || (j + 1 < m && (byCell[j + 1] >> 32) == key);
    };
    std::size_t entriesFetched = 0, verticesFetched = 0;
    for (std::size_t a = 0; a < m;) {
        for (; entriesFetched < std::min(m, a + 2 * kAhead); ++entriesFetched)
            if (shared(entriesFetched))
                __builtin_prefetch(&m_Kernel[static_cast<std::uint32_t>(byCell[entriesFetched])]);
        for (; verticesFetched < std::min(m, a + kAhead); ++verticesFetched)
            if (shared(verticesFetched))
                __builtin_prefetch(m_Kernel[static_cast<std::uint32_t>(byCell[verticesFetched])]);
        std::size_t b = a + 1;
        while (b < m && (byCell[b] >> 32) == (byCell[a] >> 32))
            ++b;
        if (b - a > kMaxRun)
            return false;
        if (b - a > 1) {
            for (std::size_t j = a; j < b; ++j) {
                const auto pj = static_cast<std::uint32_t>(byCell[j]);
                Position(*m_Kernel[pj], run[j - a]);
                for (std::size_t i = a; i < j; ++i) {
                    if (!G3Point::Equals(run[i - a], run[j - a], tol))
                        continue;
                    if (std::memcmp(run[i - a], run[j - a], sizeof run[0]) != 0)
                        return false;
                    if (m_First[pj] == pj) {
                        m_First[pj] = m_First[static_cast<std::uint32_t>(byCell[i])];
                        ++m_Copies;
                    }
                }
            }
        }
        a = b;
    }
    // Across a cell side: any equal pair there is not an exact copy.
    for (const Near& q : nearSide) {
        double p[3];
        Position(*m_Kernel[q.place], p);
        int dxs[2] = {0, q.dx}, dys[2] = {0, q.dy};
        for (int dx : dxs) {
            for (int dy : dys) {
                if (dx == 0 && dy == 0)
                    continue;
                int sx, sy;
                const std::int64_t cx = cellOf(p[a0], lo[a0], nx, sx) + dx;
                const std::int64_t cy = cellOf(p[a1], lo[a1], ny, sy) + dy;
                if (cx < 0 || cx >= nx || cy < 0 || cy >= ny)
                    continue;
                const auto key = static_cast<std::uint64_t>(cx + cy * nx);
                for (auto it = std::lower_bound(byCell.begin(), byCell.end(), key << 32);
                     it != byCell.end() && (*it >> 32) == key; ++it) {
                    double o[3];
                    Position(*m_Kernel[static_cast<std::uint32_t>(*it)], o);
                    if (G3Point::Equals(p, o, tol))
                        return false;
                }
            }
        }
    }
    return true;
}

void DirectSurfaceBuild::TagCopies()
{
    if (m_Copies == 0)
        return;
    m_Corner.assign(m_Kernel.size(), 0);
    for (std::uint32_t i : m_Pool)
        if (m_First[i] != i)
            m_Kernel[i]->SetG3Vertex(WithTag(m_Kernel[i]->GetG3Vertex(), kCopyTag));
}

// One walk over the triangles claims each triangle's corners and adds its
// facet. A facet does not read its corners' ids or places, so the vertices
// join the pool afterwards, once every claim is known.
bool DirectSurfaceBuild::AddFacets(G3Surface* s)
{
    bool ok = true;
    ForEachTriangle(m_pMesh->Triangles(), true, [&](G3TTriangle& t) {
        if (!ok || !(ok = Claim(t)))
            return;
        G3Vertex* corners[3] = {t.GetVertex(0)->GetG3Vertex(), t.GetVertex(1)->GetG3Vertex(),
            t.GetVertex(2)->GetG3Vertex()};
        s->AddFacet(3, corners, 1, nullptr, nullptr);
    });
    return ok;
}

bool DirectSurfaceBuild::Claim(G3TTriangle& t)
{
    G3TVertex* v[3] = {t.GetVertex(0), t.GetVertex(1), t.GetVertex(2)};
    if (v[0] == nullptr || v[1] == nullptr || v[2] == nullptr || v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
        return false;
    for (G3TVertex* c : v) {
        G3Vertex* g = c->GetG3Vertex();
        if (g == nullptr)
            return false;  // not finite
        if (!IsPlaceTag(g))
            continue;      // claimed by itself before
        // The first use of this corner: its point must have no other
        // corner. Its vertex is made now, so that the facets find
        // their corners close together in memory (in the order the
        // triangles first use them).
        if (TagHas(g, kCopyTag)) {
            // The first copy must be neither a corner itself (its link
            // would be a vertex) nor held by another copy.
            const std::uint32_t i = TagPlace(g);
            const std::uint32_t f = m_First[i];
            G3Vertex* first = m_Kernel[f]->GetG3Vertex();
            if (!IsPlaceTag(first) || TagHas(first, kOwnedTag))
                return false;
            m_Kernel[f]->SetG3Vertex(WithTag(first, kOwnedTag));
            m_Corner[f] = i + 1;
        } else if (TagHas(g, kOwnedTag)) {
            return false;
        }
        double p[3];
        Position(*c, p);
        c->SetG3Vertex(new G3Vertex(p, 0));
    }
    return true;
}

void DirectSurfaceBuild::Undo(G3Surface* s)
{
    // Last first, so that no element moves into a freed place.
    for (int i = s->GetFacetCount() - 1; i >= 0; --i)
        s->RemoveFacet(static_cast<G3Facet*>(s->GetFacetList()->get(i)));
    for (int i = s->GetEdgeCount() - 1; i >= 0; --i)
        s->RemoveEdge(static_cast<G3Edge*>(s->GetEdgeList()->get(i)));
    // The vertices made so far are the links that are not tags.
    for (G3TVertex* v : m_Kernel) {
        G3Vertex* g = v->GetG3Vertex();
        if (g != nullptr && !IsPlaceTag(g))
            delete g;
        v->SetG3Vertex(nullptr);
    }
}

// The vertex that point i ends with, null when it goes: a first copy that
// is a corner itself, or whose point a later copy holds as a corner.
G3Vertex* DirectSurfaceBuild::Survivor(std::uint32_t i) const
{
    G3Vertex* g = m_Kernel[i]->GetG3Vertex();
    if (m_Copies == 0)
        return IsPlaceTag(g) ? nullptr : g;
    if (m_First[i] != i)
        return nullptr;
    if (!IsPlaceTag(g))
        return g;
    return m_Corner[i] != 0 ? m_Kernel[m_Corner[i] - 1]->GetG3Vertex() : nullptr;
}

void DirectSurfaceBuild::PlaceSurvivors()
{
    // The clean-up's walk over the pool: a vertex without edges goes, the
    // last one taking its place.
    for (std::size_t i = 0; i < m_Pool.size();) {
        if (Survivor(m_Pool[i]) != nullptr) {
            ++i;
        } else {
            m_Pool[i] = m_Pool.back();
            m_Pool.pop_back();
        }
    }
}

bool DirectSurfaceBuild::Run(G3Surface* s)
{
    if (!Collect() || !FindCopies())
        return false;
    TagCopies();
    if (!AddFacets(s)) {
        Undo(s);
        return false;
    }
    PlaceSurvivors();
    // Each survivor takes its place and id: the vertex made for the corner
    // that holds its point.
    GArrayCollection* pool = s->GetVertexList();
    const std::size_t survivors = m_Pool.size();
    for (std::size_t k = 0; k < survivors; ++k) {
        G3Vertex* g = Survivor(m_Pool[k]);
        g->SetId(static_cast<long>(k));
        pool->add(g);
    }
    // What the merge reports: nothing removed by its sweeps, the copies
    // merged.
    GTrace("qF=%d  qE=%d", 0, 0);
    GTrace("qV=%d", static_cast<int>(m_Copies));
    ++g_DirectBuilds;
    for (G3TVertex* v : m_Kernel)
        v->SetG3Vertex(nullptr);
    for (std::size_t k = 0; k < survivors; ++k)
        m_Kernel[m_Pool[k]]->SetG3Vertex(static_cast<G3Vertex*>(pool->get(static_cast<int>(k))));
    return true;
}

} // namespace

long trelvik::detail::TriSurfaceDirectBuilds() { return g_DirectBuilds; }

bool trelvik::detail::SetTriSurfaceDirectBuild(bool on)
{
    const bool was = g_DirectBuild;
    g_DirectBuild = on;
    return was;
}

G3TriInterface::G3TriInterface()
    : m_pMesh(new G3TMesh()), m_XAxis{1.0, 0.0, 0.0}, m_YAxis{0.0, 1.0, 0.0}, m_ZAxis{0.0, 0.0, 1.0}
{
}

G3TriInterface::~G3TriInterface() { delete m_pMesh; }

void G3TriInterface::Set2DPlane(double* const x, double* const y)
{
    if (!x || !y)
        return;
    for (int k = 0; k < 3; ++k) {
        m_XAxis[k] = x[k];
        m_YAxis[k] = y[k];
    }
    V3Cross(m_XAxis, m_YAxis, m_ZAxis);
}

G3TVertex* G3TriInterface::AddVertex(double* const p)
{
    if (!p)
        return nullptr;
    G3TVertex* v = m_pMesh->MakeVertex(V3Dot(p, m_XAxis), V3Dot(p, m_YAxis));
    v->SetZ(V3Dot(p, m_ZAxis));
    return v;
}

void G3TriInterface::AddEdge(G3TVertex* a, G3TVertex* b)
{
    if (!a || !b || !m_pMesh->Vertices().Contains(a) || !m_pMesh->Vertices().Contains(b))
        return;
    m_Segments.emplace_back(a, b);
}

bool G3TriInterface::MakeTriangulation(BasicOptions)
{
    // A second run starts from the bare vertices, so that it gives what a
    // fresh facade with the same input gives.
    if (m_pMesh->GetTriangleCount() > 0 || m_pMesh->GetEdgeCount() > 0)
        m_pMesh->ClearTriangulation();
    G3TDelaunayBuilder(m_pMesh).Build();
    if (!m_Segments.empty()) {
        G3TSegmentInserter inserter(m_pMesh);
        for (const auto& segment : m_Segments)
            inserter.InsertSegment(segment.first, segment.second, 0);
    }
    return true;
}

G3Surface* G3TriInterface::GetSurface() { return GetSurface(new G3Surface()); }

G3Surface* G3TriInterface::GetSurface(G3Surface* s)
{
    if (!s)
        return nullptr;
    const std::size_t vertexCount = m_pMesh->GetVertexCount();
    const std::size_t triangleCount = m_pMesh->GetTriangleCount();
    // A triangulated disc with T triangles and h hull sides has (3T + h) / 2
    // sides.
    const std::size_t edgeCount = (3 * triangleCount + static_cast<std::size_t>(m_pMesh->GetHullCount())) / 2;
    // A million facets would otherwise grow the pools step by step.
    for (auto [pool, more] : {std::pair{s->GetVertexList(), vertexCount}, std::pair{s->GetEdgeList(), edgeCount},
                              std::pair{s->GetFacetList(), triangleCount}})
        if (pool != nullptr)
            pool->Reserve(static_cast<int>(more));

    if (g_DirectBuild && s->GetVertexList() != nullptr && s->GetVertexCount() == 0 && s->GetEdgeCount() == 0 &&
        s->GetFacetCount() == 0 && s->GetNormalCount() == 0 && s->GetTexCooCount() == 0 &&
        s->GetPolyEdgeCount() == 0 && s->GetExDataProvider() == nullptr && s->GetExData() == nullptr &&
        DirectSurfaceBuild(m_pMesh, m_XAxis, m_YAxis, m_ZAxis).Run(s))
        return s;

    // The surface vertex made for each kernel vertex, kept as an address:
    // the merge below deletes some of them, and only addresses of vertices
    // still in the pool are turned back into links. A vertex with a
    // coordinate that is not finite is in no triangle and gets none.
    std::vector<std::uintptr_t> made;
    // The surface vertices join the pool in kernel order (their ids), but
    // they are made in the order the triangles first use them: the facets
    // below then find their corners, and the edges made around them, close
    // together in memory, instead of scattered as the points were added
    // (survey points come in any order). Points in no triangle come last.
    // Nothing but the vertices' addresses differs.
    auto makeVertex = [this](G3TVertex& v) -> G3Vertex* {
        const double x = v.GetX().Value(), y = v.GetY().Value(), z = v.GetZ().Value();
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = (x * m_XAxis[k] + y * m_YAxis[k]) + z * m_ZAxis[k];
        return new G3Vertex(p, 0);
    };
    // The links of an earlier GetSurface name that surface's vertices.
    for (G3TVertex& v : m_pMesh->Vertices())
        v.SetG3Vertex(nullptr);
    GArrayCollection* const pool = s->GetVertexList();
    if (pool != nullptr) {
        for (G3TTriangle& t : m_pMesh->Triangles())
            for (int k = 0; k < 3; ++k) {
                G3TVertex* v = t.GetVertex(k);
                if (v != nullptr && v->GetG3Vertex() == nullptr && IsFinite(*v))
                    v->SetG3Vertex(makeVertex(*v));
            }
    }
    // In a surface that holds only the vertices made here, each carries its
    // kernel vertex's place + 1 in its object tag through the merge, so the
    // links are read back from the survivors directly (the tags are cleared
    // again); a surface with vertices of its own is relinked by address.
    const bool tagged = pool != nullptr && s->GetVertexCount() == 0 &&
                        vertexCount < static_cast<std::size_t>(UINT32_MAX);
    std::vector<G3TVertex*> byPlace;
    if (tagged)
        byPlace.reserve(vertexCount);
    else
        made.reserve(vertexCount);
    for (G3TVertex& v : m_pMesh->Vertices()) {
        G3Vertex* g = nullptr;
        if (IsFinite(v) && pool != nullptr) {
            g = v.GetG3Vertex();
            if (g == nullptr)
                g = makeVertex(v);
            s->AddVertexToCollection(g);
        }
        v.SetG3Vertex(g);
        if (tagged) {
            if (g != nullptr)
                g->tag = static_cast<std::uint32_t>(byPlace.size() + 1);
            byPlace.push_back(&v);
        } else {
            made.push_back(reinterpret_cast<std::uintptr_t>(g));
        }
    }
    for (G3TTriangle& t : m_pMesh->Triangles()) {
        G3Vertex* corners[3] = {t.GetVertex(0)->GetG3Vertex(), t.GetVertex(1)->GetG3Vertex(),
            t.GetVertex(2)->GetG3Vertex()};
        s->AddFacet(3, corners, 1, nullptr, nullptr);
    }
    for (G3TVertex& v : m_pMesh->Vertices())
        v.SetG3Vertex(nullptr);

    s->RemoveEqualsVertex();

    const int poolSize = pool ? pool->size() : 0;
    if (tagged) {
        for (int i = 0; i < poolSize; ++i) {
            G3Vertex* g = static_cast<G3Vertex*>(pool->get(i));
            byPlace[g->tag - 1]->SetG3Vertex(g);
            g->tag = 0;
        }
        return s;
    }
    std::vector<std::pair<std::uintptr_t, G3Vertex*>> kept;
    kept.reserve(static_cast<std::size_t>(poolSize));
    for (int i = 0; i < poolSize; ++i) {
        G3Vertex* g = static_cast<G3Vertex*>(pool->get(i));
        kept.emplace_back(reinterpret_cast<std::uintptr_t>(g), g);
    }
    std::sort(kept.begin(), kept.end());
    std::size_t i = 0;
    for (G3TVertex& v : m_pMesh->Vertices()) {
        const std::uintptr_t address = made[i++];
        if (!address)
            continue;
        auto it = std::lower_bound(kept.begin(), kept.end(), std::make_pair(address, static_cast<G3Vertex*>(nullptr)));
        if (it != kept.end() && it->first == address)
            v.SetG3Vertex(it->second);
    }
    return s;
}

bool G3TriInterface::option(BasicOptions) { return true; }
