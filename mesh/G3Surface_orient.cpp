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
#include <trelvik/mesh/detail/G3OrientFloodStep.h>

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
    // The sides counted are those that GetCountEdges counts.
    trelvik::detail::OrientFloodStep(
        facet, front, [](const G3Edge* e) { return e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) > 2; });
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

// --- corner normals from facet planes -------------------------------------------------

namespace {

// Mean of the plane normals (A, B, C) of the facet sides on the edges
// around v that `counts` accepts, normalised; false when none counts.
template <class Counts>
bool MeanPlaneNormal(G3Vertex* v, Counts counts, double* mean) {
    mean[0] = mean[1] = mean[2] = 0.0;
    int n = 0;
    for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
        for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()}) {
            if (f == nullptr || !counts(f)) continue;
            mean[0] += f->GetPlaneA();
            mean[1] += f->GetPlaneB();
            mean[2] += f->GetPlaneC();
            ++n;
        }
    }
    if (n == 0) return false;
    for (int k = 0; k < 3; ++k) mean[k] /= n;
    V3Normalize(mean);
    return true;
}

// Every corner of f's loop gets a new normal: the mean over the sides that
// `counts` accepts around the corner's vertex.
template <class Counts>
void AverageCorners(G3Surface* s, G3Facet* f, Counts counts) {
    G3FacetVertexIterator it(f);
    while (it.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(it.next());
        double mean[3];
        if (!MeanPlaneNormal(v, counts, mean)) continue;
        v->SetNormal(f, s->AddNormal(mean), nullptr);
    }
}

}  // namespace

void G3Surface::AverageNormalsByPlanes2() {
    const int n = GetFacetCount();
    GArrayCollection group(64, 256);
    auto inGroup = [](G3Facet* f) { return f->GetMark2(); };
    for (int i = 0; i < n; ++i) {
        G3Facet* start = FacetAt(facetList, i);
        if (start->GetMark()) continue;
        // A smoothing group: facets joined across edges that are not visible.
        group.clear();
        start->SetMark();
        start->SetMark2();
        group.add(start);
        for (int m = 0; m < group.size(); ++m) {
            G3Facet* g = FacetAt(&group, m);
            for (G3Edge* e = g->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(g)) {
                if (e->GetVisible()) continue;
                G3Facet* other = e->GetOtherFacet(g);
                if (other == nullptr || other->GetMark() || other->GetDoubleSided() != g->GetDoubleSided()) continue;
                other->SetMark();
                other->SetMark2();
                group.add(other);
            }
        }
        for (int m = group.size() - 1; m >= 0; --m) AverageCorners(this, FacetAt(&group, m), inGroup);
        for (int m = 0; m < group.size(); ++m) FacetAt(&group, m)->ClearMark2();
    }
    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK), false);
    RemoveEqualsNormal();
}

void G3Surface::AverageNormalsByPlanes(GArrayCollection* facets) {
    if (facets != nullptr) {
        for (int i = 0; i < facets->size(); ++i) FacetAt(facets, i)->SetMark();
        auto listed = [](G3Facet* f) { return f->GetMark(); };
        for (int i = facets->size() - 1; i >= 0; --i) AverageCorners(this, FacetAt(facets, i), listed);
        for (int i = 0; i < facets->size(); ++i) FacetAt(facets, i)->ClearMark();
    } else {
        auto any = [](G3Facet*) { return true; };
        for (int i = GetVertexCount() - 1; i >= 0; --i) {
            G3Vertex* v = static_cast<G3Vertex*>(vertexList->get(i));
            double mean[3];
            if (MeanPlaneNormal(v, any, mean)) v->SetNormal(AddNormal(mean), nullptr);
        }
    }
    RemoveEqualsNormal();
}

void G3Surface::HealNormals() {
    if (GetNormalCount() == 0) return;
    for (int i = GetFacetCount() - 1; i >= 0; --i) {
        G3Facet* f = FacetAt(facetList, i);
        G3Normal* normal = nullptr;
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            if (f->GetNormal(v, nullptr) != nullptr) continue;
            if (normal == nullptr) normal = AddNormal(f->GetPlaneA(), f->GetPlaneB(), f->GetPlaneC());
            v->SetNormal(f, normal, nullptr);
        }
    }
    RemoveEqualsNormal();
}
