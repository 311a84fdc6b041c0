#include <trelvik/terrain/detail/G3LandscapeContour.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3LandscapeTolerance.h>
#include <trelvik/terrain/G3Roof2D.h>

namespace trelvik {
namespace detail {

namespace {
G3Point* PointAt(GArrayCollection* c, int i) { return static_cast<G3Point*>(c->get(i)); }
}  // namespace

void DeleteItems(GArrayCollection* items)
{
    if (items == nullptr)
        return;
    for (int i = 0; i < items->size(); ++i)
        delete items->get(i);
    items->clear();
}

void ReverseContour(GArrayCollection* contour)
{
    const int n = contour->size();
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        GObj* t = contour->get(i);
        contour->put(i, contour->get(j));
        contour->put(j, t);
    }
}

bool IsContourSelfIntersecting(GArrayCollection* contour)
{
    const int n = contour->size();
    for (int i = 0; i <= n - 2; ++i) {
        for (int j = i + 2; j <= n - 2; ++j) {
            if (i == 0 && j == n - 2)
                continue;
            if (SegmentsCross(PointAt(contour, i), PointAt(contour, i + 1), PointAt(contour, j),
                              PointAt(contour, j + 1)))
                return true;
        }
    }
    return false;
}

bool PointInContour2D(GArrayCollection* contour, double x, double y)
{
    bool inside = false;
    const double rayX = x - G3LAND_TOL_RAY_X;
    for (int i = 0; i + 1 < contour->size(); ++i) {
        const G3Point* p = PointAt(contour, i);
        const G3Point* q = PointAt(contour, i + 1);
        const double x1 = p->GetX(), y1 = p->GetY(), x2 = q->GetX(), y2 = q->GetY();
        if (std::fabs(x2 - x1) <= G3LAND_TOL_RAY_X)
            continue;
        if (!(std::min(x1, x2) < rayX && rayX < std::max(x1, x2)))
            continue;
        if (y1 + (x - x1) * (y2 - y1) / (x2 - x1) > y)
            inside = !inside;
    }
    return inside;
}

bool OffsetSegment(const G3Point* a, const G3Point* b, double width, double* aOut, double* bOut)
{
    if (a->Equals(b->GetXYZ()))
        return false;
    double u[3];
    V3Diff(b->GetXYZ(), a->GetXYZ(), u);
    V3Normalize(u);
    aOut[0] = a->GetX() - u[1] * width;
    aOut[1] = a->GetY() + u[0] * width;
    aOut[2] = a->GetZ();
    bOut[0] = b->GetX() - u[1] * width;
    bOut[1] = b->GetY() + u[0] * width;
    bOut[2] = b->GetZ();
    return true;
}

namespace {

bool ByIdThenAddress(const G3Edge* a, const G3Edge* b)
{
    return a->GetId() != b->GetId() ? a->GetId() < b->GetId() : a < b;
}

bool InRingOf(G3Vertex* v, G3Edge* e)
{
    if (v == nullptr)
        return false;
    G3VertexEdgeIterator it(v);
    while (it.hasNext())
        if (it.next() == e)
            return true;
    return false;
}

}  // namespace

std::vector<G3Edge*> CollectBoundaryEdges(G3Surface* surface)
{
    // Every edge of a consistent surface that has a facet is in the edge
    // pool and in the edge rings of both its vertices, so the pool holds the
    // same edges as the rings; walked in pool order they come sorted by id,
    // and without the random jumps of a walk from vertex to vertex. An edge
    // that lost its last facet leaves the rings but stays in the pool until
    // the unused elements are swept; one made without a facet is in both.
    std::vector<G3Edge*> out;
    GArrayCollection* edges = surface->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i) {
        auto* e = static_cast<G3Edge*>(edges->get(i));
        if (e->GetFacet1() != nullptr && e->GetFacet2() != nullptr)
            continue;
        if (e->GetFacet1() != nullptr || e->GetFacet2() != nullptr || InRingOf(e->GetVertex1(), e) ||
            InRingOf(e->GetVertex2(), e))
            out.push_back(e);
    }
    if (!std::is_sorted(out.begin(), out.end(), ByIdThenAddress))
        std::sort(out.begin(), out.end(), ByIdThenAddress);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<G3Edge*> CollectBoundaryEdgesByRings(G3Surface* surface)
{
    std::vector<G3Edge*> out;
    GArrayCollection* vertices = surface->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i) {
        auto* v = static_cast<G3Vertex*>(vertices->get(i));
        G3VertexEdgeIterator it(v);
        while (it.hasNext()) {
            auto* e = static_cast<G3Edge*>(it.next());
            if (e->GetFacet1() == nullptr || e->GetFacet2() == nullptr)
                out.push_back(e);
        }
    }
    std::sort(out.begin(), out.end(), ByIdThenAddress);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace detail
}  // namespace trelvik
