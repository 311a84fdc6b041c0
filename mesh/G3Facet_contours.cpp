// Where a line meets a facet that may carry holes.
#include <trelvik/mesh/G3Facet.h>

#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// The ends of the hit edge are r and s, in either order.
bool IsExcludedEdge(G3Vertex* a, G3Vertex* b, const double* r, const double* s) {
    if (r == nullptr || s == nullptr) return false;
    auto at = [](G3Vertex* v, const double* p) { return G3Point::Equals(v->GetXYZ(), p, G3TOL_POINT_EQUAL); };
    return (at(a, r) && at(b, s)) || (at(a, s) && at(b, r));
}

}  // namespace

int G3Facet::GetPlaneIntersect(double* p, double* q, double* point, double* r, double* s) {
    if (LinePlaneIntersect(p, q, m_Plane, point) == 0) return 0;
    int i = 0;
    int j = 1;
    GetMaxCoo(&i, &j);
    int result = 3;
    int inside = 0;
    G3FacetContourIterator contours(this);
    while (contours.hasNext() && result != 2) {
        G3EdgeList* contour = static_cast<G3EdgeList*>(contours.next());
        G3EdgeListVertexIterator vertices(contour);
        G3Vertex* hit1 = nullptr;
        G3Vertex* hit2 = nullptr;
        if (!PointInFacet(i, j, point, &vertices, &hit1, &hit2, G3TOL_FACET_QUERY)) continue;
        if (hit1 != nullptr && hit2 != nullptr) {
            if (!IsExcludedEdge(hit1, hit2, r, s)) result = 2;
        } else if (hit1 != nullptr || hit2 != nullptr) {
            result = 2;
        } else {
            result = 1;
            ++inside;
        }
    }
    // Inside an even number of contours: in a hole (or an island's hole).
    if (result == 1 && inside % 2 == 0) result = -1;
    return result;
}
