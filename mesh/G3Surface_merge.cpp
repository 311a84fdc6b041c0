// Coplanar merging of G3Surface: hiding the edges inside a plane, merging
// groups of coplanar neighbours and merging facet pairs whose extended data
// allows it.
#include <trelvik/mesh/G3Surface.h>

#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

G3Edge* EdgeAt(GArrayCollection* c, int i) { return static_cast<G3Edge*>(c->get(i)); }

// Calls visit(facet) for every facet side of the edges in `edges`: first
// facet, then second, edge by edge. Stops early when visit answers false;
// answers whether every call answered true.
template <class Visit>
bool ForEachSide(GArrayCollection* edges, Visit visit) {
    for (int i = 0; i < edges->size(); ++i) {
        G3Edge* e = EdgeAt(edges, i);
        if (e->GetFacet1() != nullptr && !visit(e->GetFacet1())) return false;
        if (e->GetFacet2() != nullptr && !visit(e->GetFacet2())) return false;
    }
    return true;
}

bool ComponentsClose(const double* a, const double* b) {
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a[k] - b[k]) < G3TOL_LENGTH)) return false;
    return true;
}

bool Examined(const G3Edge* e) { return (e->GetFlags() & (G3Edge::FLAG_VISIBLE | G3Edge::FLAG_FORM_MAKING)) != 0; }

}  // namespace

void G3Surface::MarkInPlaneEdgesAsInvisible() {
    GArrayCollection joining(8, 8);
    const int n = GetEdgeCount();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if (!Examined(e)) continue;
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        a->GetEdges(b, &joining);
        const double* reference = nullptr;
        int sides = 0, negative = 0, positive = 0;
        const bool coplanar = ForEachSide(&joining, [&](G3Facet* f) {
            if (reference == nullptr) reference = f->GetPlane();
            else if (!f->PlaneEquals(reference)) return false;
            ++sides;
            int x = 0, y = 1;
            f->GetMaxCoo(&x, &y);
            const int sign = f->GetIntersectionSignByEdge(a, b, x, y);
            if (sign < 0) ++negative;
            else if (sign > 0) ++positive;
            return true;
        });
        if (coplanar && sides != 0 && sides % 2 == 0 && negative > 0 && positive > 0) e->SetFlags(0);
    }
}

void G3Surface::MarkInPlaneEdgesAsInvisible2() {
    GArrayCollection joining(8, 8);
    const int n = GetEdgeCount();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if (!Examined(e)) continue;
        e->GetVertex1()->GetEdges(e->GetVertex2(), &joining);
        const double* reference = nullptr;
        int sides = 0;
        const bool coplanar = ForEachSide(&joining, [&](G3Facet* f) {
            if (reference == nullptr) reference = f->GetPlane();
            else if (!ComponentsClose(f->GetPlane(), reference)) return false;
            ++sides;
            return true;
        });
        if (coplanar && sides != 0 && sides % 2 == 0) e->SetFlags(0);
    }
}

void G3Surface::UnionFacets(int mask) {
    int merged = 0;
    // Edges added by the merges join the pool's end and are visited too.
    for (int i = 0; i < GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if ((e->GetFlags() & mask) == 0) continue;
        if (e->GetVertex1()->GetEdgeCount(e->GetVertex2()) != 2) continue;
        G3Facet* f1 = e->GetFacet1();
        G3Facet* f2 = e->GetFacet2();
        if (f1 == nullptr || f2 == nullptr || f1 == f2) continue;
        CExData data;
        if (!data.MergeIds(f1->GetExtendedData(), f2->GetExtendedData())) continue;
        const CExData saved = extendedDataFacetDefault;
        extendedDataFacetDefault = data;
        MergeFacets(e, f1, f2);
        extendedDataFacetDefault = saved;
        ++merged;
    }
    if (merged == 0) return;
    GTrace("UnionFacets: %d", merged);
    RemoveUnused();
    FormPlaneEquation();
}

//   f1: ... x -> a  [e: a -> b]  b -> y ...
//   f2: ... z -> b  [e: b -> a]  a -> w ...
//   merged: ... x -> a, a -> w ... z -> b, b -> y ...
void G3Surface::MergeFacets(G3Edge* e, G3Facet* f1, G3Facet* f2) {
    G3EdgeList first(f1);
    G3EdgeList second(f2);
    const int flags = static_cast<int>(f1->GetFlags());
    const int surfaceNumber = static_cast<int>(f1->GetSurface());
    RemoveFacet(f1);
    RemoveFacet(f2);

    auto find = [e](G3EdgeList& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list.GetEdge(i)->IsVertexEquals(e)) return i;
        return -1;
    };
    const int at1 = find(first);
    const int at2 = find(second);
    GArrayCollection loop(first.size() + second.size(), 64);
    const int n1 = first.size();
    const int n2 = second.size();
    for (int i = 0; i < (at1 < 0 ? n1 : at1); ++i) loop.add(first.GetEdge(i));
    if (at2 >= 0)
        for (int k = 1; k < n2; ++k) loop.add(second.GetEdge((at2 + k) % n2));
    if (at1 >= 0)
        for (int i = at1 + 1; i < n1; ++i) loop.add(first.GetEdge(i));
    AddFacet(&loop, flags, surfaceNumber);
}
