// Orientation by corner normals, the flood step shared with the ray-parity
// orientation, and the corner normals taken from facet planes. The
// ray-parity orientation itself (OrientNormals2) is defined with the
// Boolean engine's work records in operations/G3Surface_orient2.cpp.
#include <trelvik/mesh/G3Surface.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

G3Facet* FacetAt(GArrayCollection* pool, int i) { return static_cast<G3Facet*>(pool->get(i)); }

}  // namespace

bool G3Surface::OrientNormals() {
    if (!HasGeometry()) return false;
    FormPlaneEquation();
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(facetList, i);
        double sum[3] = {0.0, 0.0, 0.0};
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            if (G3Normal* normal = f->GetNormal(v, nullptr)) {
                sum[0] += normal->GetX();
                sum[1] += normal->GetY();
                sum[2] += normal->GetZ();
            }
        }
        const double* plane = f->GetPlane();
        if (plane[0] * sum[0] + plane[1] * sum[1] + plane[2] * sum[2] < -G3TOL_ORIENT_NORMALS) f->NegPlane();
    }
    return true;
}

void G3Surface::OrientNormal2(G3Facet* facet, GArrayCollection* front) {
    GArrayCollection scratch(8, 8);
    // The neighbours are collected first: reversing one changes no link of
    // this facet's loop, but the walk reads the loop through the facet sides.
    for (G3Edge* e = facet->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(facet)) {
        if (GetCountEdges(e->GetVertex1(), e->GetVertex2(), &scratch) > 2) continue;
        G3Facet* other = e->GetOtherFacet(facet);
        if (other == nullptr || other == facet || other->GetMark()) continue;
        if (other->GetDoubleSided() != facet->GetDoubleSided()) continue;
        // Two consistently oriented neighbours pass their shared edge in
        // opposite directions.
        if (other->GetMoveDirection(e) == facet->GetMoveDirection(e)) other->NegPlane();
        other->SetMark();
        front->add(other);
    }
}

void G3Facet::AssignNormalsByPlane(G3Surface* surface) {
    G3Normal* normal = surface->AddNormal(m_Plane[0], m_Plane[1], m_Plane[2]);
    if (normal == nullptr) return;
    for (G3Edge* e = m_FirstEdge; e != nullptr; e = e->GetFacetLink(this))
        e->SetNormals(this, e->GetVertex1(), normal, nullptr, e->GetVertex2(), normal, nullptr);
}

void G3Surface::AssignNormalsByPlane() {
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(facetList, i);
        // The facet's own side decides: a neighbour's corner record on a
        // shared first edge does not give this facet any corner data.
        if (!G3Facet::HasGeometry(f)) f->AssignNormalsByPlane(this);
    }
}

void G3Surface::NegNormals() {
    const int n = GetNormalCount();
    for (int i = 0; i < n; ++i) static_cast<G3Normal*>(normalList->get(i))->Negate();
    NegPlane();
}
