// Connected marking, the inward direction of a facet at an edge, the
// cutting of a solid by an open surface and the separation of a surface
// into its connected components.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// Facets a separated part must hold to be kept.
constexpr int kSeparateMinFacets = 4;

bool Carries(const G3Obj* o, int bits) { return (o->GetFlags() & bits) != 0; }
void Put(G3Obj* o, int bits) { o->SetFlags(o->GetFlags() | bits); }

template <class T>
T* At(GArrayCollection* list, int i) {
    return static_cast<T*>(list->get(i));
}

// The last edge of s's edge list with an end at p.
G3Edge* LastEdgeAt(G3Surface* s, const double* p) {
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = s->GetEdgeCount() - 1; i >= 0; --i) {
        G3Edge* e = At<G3Edge>(edges, i);
        if (e->GetVertex1()->Equals(p) || e->GetVertex2()->Equals(p)) return e;
    }
    return nullptr;
}

}  // namespace

void G3BooleanCalculator::MarkConnected(const double* p, G3Surface* s, G3Edge* e, int flag, int stop) {
    if (e == nullptr) {
        if (s == nullptr || p == nullptr) return;
        e = LastEdgeAt(s, p);
        if (e == nullptr) return;
    }
    const int blocked = flag | stop;
    // Depth-first over an explicit stack: every edge pushed is tested again
    // when it is popped, so an edge reached twice is marked once.
    std::vector<G3Edge*> pending{e};
    GArrayCollection sides(16, 64);
    while (!pending.empty()) {
        G3Edge* edge = pending.back();
        pending.pop_back();
        if (Carries(edge, blocked)) continue;
        Put(edge, flag);
        for (G3Facet* f : {edge->GetFacet1(), edge->GetFacet2()}) {
            if (f == nullptr || Carries(f, blocked)) continue;
            Put(f, flag);
            sides.clear();
            f->GetEdges(&sides);
            for (int k = sides.size() - 1; k >= 0; --k) {
                G3Edge* next = At<G3Edge>(&sides, k);
                if (!Carries(next, blocked)) pending.push_back(next);
            }
        }
    }
}

bool G3BooleanCalculator::FacetInwardDirection(G3Edge* e, G3Facet* f, double* dir) {
    if (e == nullptr || f == nullptr || dir == nullptr) return false;
    double* a = e->GetVertex1()->GetXYZ();
    double* b = e->GetVertex2()->GetXYZ();
    // The plane through a normal to the edge.
    double normalPlane[4];
    V3Diff(b, a, normalPlane);
    normalPlane[3] = -V3Dot(normalPlane, a);
    double unit[4];
    if (NormalizePlaneEquation(normalPlane, unit))
        for (int k = 0; k < 4; ++k) normalPlane[k] = unit[k];
    if (!Plane2Intersect(normalPlane, f->GetPlane(), dir)) return false;
    if (V3Length(dir) <= 0.0) return false;
    V3Normalize(dir);
    // From the edge's middle, a ray into the facet leaves it through an odd
    // number of the other edges.
    double m[3], ahead[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = 0.5 * (a[k] + b[k]);
        ahead[k] = m[k] + dir[k];
    }
    if (FacetLineIntersect(f, m, ahead, e, nullptr, true) % 2 == 0) V3Negate(dir);
    return true;
}

int G3BooleanCalculator::Separate_Surface(G3Surface* s, GArrayCollection* parts) {
    if (s == nullptr || parts == nullptr) return parts != nullptr ? parts->size() : 0;
    // A stale Mark4 would stop the marking short of the start edge and the
    // loop below would never empty s.
    s->ChangeEdgeFlags(G3OBJ_MARK4, false);
    s->ChangeFacetFlags(G3OBJ_MARK4, false);
    while (s->GetEdgeCount() > 0) {
        G3Edge* start = At<G3Edge>(s->GetEdgeList(), 0);
        MarkConnected(nullptr, s, start, G3OBJ_MARK4, 0);
        G3Surface* part = new G3Surface();
        part->Copy(s);
        for (int i = s->GetFacetCount() - 1; i >= 0; --i)
            if (At<G3Facet>(s->GetFacetList(), i)->GetMark4()) s->RemoveFacet(At<G3Facet>(s->GetFacetList(), i));
        for (int i = part->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = At<G3Facet>(part->GetFacetList(), i);
            if (f->GetMark4())
                f->ClearMark4();
            else
                part->RemoveFacet(f);
        }
        for (int i = s->GetEdgeCount() - 1; i >= 0; --i) {
            G3Edge* e = At<G3Edge>(s->GetEdgeList(), i);
            if (e->GetMark4()) s->RemoveEdge(e);
        }
        for (int i = part->GetEdgeCount() - 1; i >= 0; --i) {
            G3Edge* e = At<G3Edge>(part->GetEdgeList(), i);
            if (e->GetMark4())
                e->ClearMark4();
            else
                part->RemoveEdge(e);
        }
        if (part->GetFacetCount() < kSeparateMinFacets) {
            delete part;
        } else {
            part->RemoveUnused();
            part->RemoveNonManifoldEdges();
            part->Update(G3Surface::CHECK_LEVEL_WELD);
            parts->add(part);
        }
        s->RemoveUnused();
    }
    s->Update(G3Surface::CHECK_LEVEL_WELD);
    return parts->size();
}
