/*
 * Keeps each vertex's edges in a singly linked chain threaded through the edges' per-end links,
 * with the vertex holding only the head and tail. Every query starts at m_FirstEdge and follows
 * GetVertexLink(this) until it reaches null. AddEdge and RemoveEdge keep the head and tail
 * consistent. The counting, collecting and corner methods only read the chain, matching edges by
 * their other vertex or by the facet on each side. Corner records (normal and texture coordinate)
 * live on the edges and are chosen by side and by which end this vertex is.
 */
#include <trelvik/mesh/G3Vertex.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>

TRELVIK_DEFINE_POOL(G3Vertex, "G3Vertex", 65536);

G3Vertex::G3Vertex() : G3Normal(), m_FirstEdge(nullptr), m_LastEdge(nullptr) {}

G3Vertex::G3Vertex(const double* xyz, unsigned long tag)
    : G3Normal(xyz, tag), m_FirstEdge(nullptr), m_LastEdge(nullptr) {}

G3Vertex::G3Vertex(double x, double y, double z, unsigned long tag)
    : G3Normal(x, y, z, tag), m_FirstEdge(nullptr), m_LastEdge(nullptr) {}

G3Vertex::~G3Vertex() = default;

void G3Vertex::Copy(G3Obj* other) {
    G3Normal::Copy(other);
    const G3Vertex* v = static_cast<const G3Vertex*>(other);
    m_FirstEdge = v->m_FirstEdge;
    m_LastEdge = v->m_LastEdge;
}

void G3Vertex::AddEdge(G3Edge* e) {
    // Appending through the old tail's link avoids a walk: that link is null, so setting it to e
    // extends the chain in constant time.
    if (m_LastEdge) m_LastEdge->SetVertexLink(this, e);
    else m_FirstEdge = e;
    m_LastEdge = e;
}

bool G3Vertex::RemoveEdge(G3Edge* e) {
    G3Edge* prev = nullptr;
    // prev trails cur so the predecessor's link can be rewired past e.
    for (G3Edge* cur = m_FirstEdge; cur; prev = cur, cur = cur->GetVertexLink(this)) {
        if (cur != e) continue;
        G3Edge* next = e->GetVertexLink(this);
        if (prev) prev->SetVertexLink(this, next);
        else m_FirstEdge = next;
        // Removing the tail moves it back to prev. Removing the only edge leaves both head and
        // tail null, since next and prev are both null then.
        if (m_LastEdge == e) m_LastEdge = prev;
        // Clearing e's link lets e be passed to AddEdge again, which expects a null link.
        e->SetVertexLink(this, nullptr);
        return true;
    }
    return false;
}

int G3Vertex::GetEdgeCount() const {
    int n = 0;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) ++n;
    return n;
}

int G3Vertex::GetEdges(G3Edge** out) const {
    int n = 0;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) out[n++] = e;
    return n;
}

void G3Vertex::GetEdges(G3Vertex* w, GArrayCollection* out) const {
    out->clear();
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this))
        if (e->HasVertex(w)) out->add(e);
}

int G3Vertex::GetEdgeCount(G3Vertex* w) const {
    int n = 0;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        if (!e->HasVertex(w)) continue;
        // Counts facet sides, not edges. An edge to w with facets on both sides adds 2; an edge
        // with no facets adds 0.
        if (e->GetFacet1()) ++n;
        if (e->GetFacet2()) ++n;
    }
    return n;
}

int G3Vertex::GetEdgeCount(G3Vertex* w, G3Facet* f) const {
    int n = 0;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        if (!e->HasVertex(w)) continue;
        if (e->GetFacet1() == f) ++n;
        if (e->GetFacet2() == f) ++n;
    }
    return n;
}

int G3Vertex::GetEdgeCount2(G3Vertex* w) const {
    // For example, a double-sided facet on side 1 and a single-sided one on side 2 add 3.
    auto sides = [](G3Facet* f) { return f == nullptr ? 0 : (f->GetDoubleSided() ? 2 : 1); };
    int n = 0;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        if (!e->HasVertex(w)) continue;
        n += sides(e->GetFacet1()) + sides(e->GetFacet2());
    }
    return n;
}

namespace {

// Sets the corner at v of one side (1 or 2) of e.
void SetCorner(G3Edge* e, const G3Vertex* v, int side, G3Normal* n, G3TexCoo* t) {
    // Which end of e is v selects the V1 or V2 corner setter.
    const bool atV1 = e->GetVertex1() == v;
    if (side == 1) {
        if (atV1) e->SetFacet1V1(n, t);
        else e->SetFacet1V2(n, t);
    } else {
        if (atV1) e->SetFacet2V1(n, t);
        else e->SetFacet2V2(n, t);
    }
}

}  // namespace

void G3Vertex::SetNormal(G3Facet* f, G3Normal* n, G3TexCoo* t) {
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        if (e->GetFacet1() == f) SetCorner(e, this, 1, n, t);
        if (e->GetFacet2() == f) SetCorner(e, this, 2, n, t);
    }
}

void G3Vertex::SetNormal(G3Normal* n, G3TexCoo* t) {
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        if (e->GetFacet1()) SetCorner(e, this, 1, n, t);
        if (e->GetFacet2()) SetCorner(e, this, 2, n, t);
    }
}

G3Normal* G3Vertex::GetNormal(G3Facet* f, G3TexCoo** t) const {
    for (G3Edge* e = m_FirstEdge; e; e = e->GetVertexLink(this)) {
        // Edges without corner records are skipped, so a facet seen only on such edges yields
        // null.
        if (!e->HasGeometry()) continue;
        const bool atV1 = e->GetVertex1() == this;
        // Side 1 is tested first, so when f lies on both sides, side 1's corner is returned.
        if (e->GetFacet1() == f) return atV1 ? e->GetFacet1V1(t) : e->GetFacet1V2(t);
        if (e->GetFacet2() == f) return atV1 ? e->GetFacet2V1(t) : e->GetFacet2V2(t);
    }
    // t is cleared so the caller never reads a stale texture coordinate.
    if (t) *t = nullptr;
    return nullptr;
}

double G3Vertex::Distance(G3Vertex* w) const {
    return V3Distance(GetXYZ(), w->GetXYZ());
}

void G3Vertex::RealTransformation(double m[4][4]) { V3Transform(GetXYZ(), m); }
