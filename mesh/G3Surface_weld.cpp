// Surface repair, welding side: merging coincident vertices, normals and
// texture coordinates, and splitting edges at the vertices that lie on them
// (T-junctions).
#include <trelvik/mesh/G3Surface.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3PoolAt.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

namespace {

using trelvik::detail::At;

// Cells per axis of the point hashes of welding.
constexpr int kWeldHashCells = 24;

// The vertex that v stands for once merging has set the scratch links.
G3Vertex* Kept(G3Vertex* v) {
    GObj* link = v->GetExData();
    return link ? static_cast<G3Vertex*>(link) : v;
}

// Every vertex in pool order either finds an earlier kept vertex equal to
// it, which becomes its scratch link, or is kept itself (link cleared).
// Answers the number of vertices merged.
template <class Index>
int LinkEqualVertices(GArrayCollection* vertices, Index& index) {
    int merged = 0;
    const int n = vertices ? vertices->size() : 0;
    for (int i = 0; i < n; ++i) {
        G3Vertex* v = At<G3Vertex>(vertices, i);
        G3Point* found = index.Add(v);
        v->SetExData(found);
        if (found) ++merged;
    }
    return merged;
}

// Moves the end of e at `from` onto `to`: e leaves from's list and joins
// to's at the tail.
void MoveEnd(G3Edge* e, G3Vertex* from, G3Vertex* to) {
    const bool first = e->GetVertex1() == from;
    from->RemoveEdge(e);
    if (first)
        e->SetVertex1(to);
    else
        e->SetVertex2(to);
    to->AddEdge(e);
}

}  // namespace

// --- vertex welding ---------------------------------------------------------------

void G3Surface::RemoveEqualsVertex() {
    GEnvelope box;
    FormEnvelope(&box);
    trelvik::detail::WeldIndex index(box, GetVertexCount(), G3TOL_WELD);
    const int merged = LinkEqualVertices(vertexList, index);
    RemoveEqualsVertex2(nullptr);
    GTrace("qV=%d", merged);
    RemoveUnused();
}

void G3Surface::RemoveEqualsVertex(G3PointHash* hash) {
    const int merged = LinkEqualVertices(vertexList, *hash);
    RemoveEqualsVertex2(hash);
    GTrace("qV=%d", merged);
}

void G3Surface::RemoveEqualsVertex2(G3PointHash* /*hash*/) {
    // Facets first: an edge whose ends stand for one vertex leaves every
    // loop, so that no edge is left joining a vertex to itself (invariant 5
    // of the winged structure) once the ends move.
    int facetsRemoved = 0;
    for (int i = 0; i < GetFacetCount();) {
        G3Facet* f = At<G3Facet>(facetList, i);
        if (f->RemoveSmallEdges()) {
            RemoveFacet(f);  // the last facet moves to index i
            ++facetsRemoved;
        } else {
            ++i;
        }
    }
    int edgesRemoved = 0;
    for (int i = 0; i < GetEdgeCount();) {
        G3Edge* e = At<G3Edge>(edgeList, i);
        if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) {
            RemoveEdge(e);  // the last edge moves to index i
            ++edgesRemoved;
            continue;
        }
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        if (a->GetExData()) MoveEnd(e, a, Kept(a));
        if (b->GetExData()) MoveEnd(e, b, Kept(b));
        ++i;
    }
    GTrace("qF=%d  qE=%d", facetsRemoved, edgesRemoved);
}
