// Facet fields, loop walks, loop edits and the two facet iterators.
#include <trelvik/mesh/G3Facet.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Vertex.h>

// Facets come from a pool whose slots start zeroed.
TRELVIK_DEFINE_POOL(G3Facet, "G3Facet", 65536);

G3Facet::G3Facet()
    : G3Obj(), m_FirstEdge(nullptr), m_LastEdge(nullptr), m_Surface(0), m_ParentSurface(nullptr) {
    // Pool slots start zeroed; a facet on the stack or in an arena gets the
    // same "no plane" value.
    m_Plane[0] = m_Plane[1] = m_Plane[2] = m_Plane[3] = 0.0;
    SetFlags(0);
}

G3Facet::~G3Facet() = default;

void G3Facet::print() {}

// Edge pointers are copied as they are, so the copy names the same edges as the original.
void G3Facet::Copy(GObj* other) {
    G3Obj::Copy(other);
    const G3Facet* f = static_cast<const G3Facet*>(other);
    m_FirstEdge = f->m_FirstEdge;
    m_LastEdge = f->m_LastEdge;
    m_Surface = f->m_Surface;
    for (int k = 0; k < 4; ++k) m_Plane[k] = f->m_Plane[k];
}

const char* G3Facet::ToString() { return nullptr; }

int G3Facet::GetObjectType() { return G3OBJ_TYPE_FACET; }

void G3Facet::SetPlane(const double* plane) {
    for (int k = 0; k < 4; ++k) m_Plane[k] = plane[k];
}

void G3Facet::GetMaxCoo(int* i, int* j) const { G3Math::GetMaxCoo(m_Plane, i, j); }

bool G3Facet::IsPlaneZero() const {
    // A NaN compares unequal to everything, so it is counted as zero here.
    auto zero = [](double v) { return !(v < 0.0 || v > 0.0); };
    return zero(m_Plane[0]) && zero(m_Plane[1]) && zero(m_Plane[2]) && zero(m_Plane[3]);
}

// --- loop walks -------------------------------------------------------------------

int G3Facet::GetEdgeCount() const {
    int n = 0;
    // The loop is a singly linked chain: each edge holds the next edge on this facet's side, and
    // null ends it.
    for (G3Edge* e = m_FirstEdge; e; e = e->GetFacetLink(this)) ++n;
    return n;
}

void G3Facet::GetEdges(GArrayCollection* out) const {
    out->clear();
    for (G3Edge* e = m_FirstEdge; e; e = e->GetFacetLink(this)) out->add(e);
}

void G3Facet::GetVertices(GArrayCollection* out) const {
    out->clear();
    G3FacetVertexIterator it(const_cast<G3Facet*>(this));
    while (it.hasNext()) out->add(it.next());
}

int G3Facet::GetEdges(G3Edge** out) const {
    int n = 0;
    // out must have room for GetEdgeCount() entries.
    for (G3Edge* e = m_FirstEdge; e; e = e->GetFacetLink(this)) out[n++] = e;
    return n;
}

int G3Facet::GetVertices(G3Vertex** out) const {
    int n = 0;
    G3FacetVertexIterator it(const_cast<G3Facet*>(this));
    while (it.hasNext()) out[n++] = static_cast<G3Vertex*>(it.next());
    // out must have room for one entry per vertex, which for a closed loop is the edge count.
    return n;
}

void G3Facet::GetVerticesIds(GArrayCollection* out, int offset) const {
    out->clear();
    G3FacetVertexIterator it(const_cast<G3Facet*>(this));
    while (it.hasNext()) {
        // Each id, shifted by offset, is stored as a pointer-sized integer rather than as an
        // object.
        const std::intptr_t id = static_cast<std::intptr_t>(offset) + static_cast<G3Vertex*>(it.next())->GetId();
        out->add(reinterpret_cast<GObj*>(id));
    }
}

bool G3Facet::ContainsVertex(G3Vertex* v) const {
    G3FacetVertexIterator it(const_cast<G3Facet*>(this));
    while (it.hasNext())
        if (it.next() == v) return true;
    return false;
}

// --- loop edits -------------------------------------------------------------------

namespace {

// Clears e's facet and link on f's side (when f is on one of its sides).
void DetachSide(G3Edge* e, const G3Facet* f) {
    // When both sides name f, only side 1 is cleared.
    if (e->GetFacet1() == f) {
        e->SetFacet1Edge(nullptr);
        e->SetFacet1(nullptr);
    } else if (e->GetFacet2() == f) {
        e->SetFacet2Edge(nullptr);
        e->SetFacet2(nullptr);
    }
}

// Takes an edge that no facet uses any more out of both vertices' lists.
void ReleaseIfFree(G3Edge* e) {
    // The edge leaves the vertices' lists only when neither side still names a facet.
    if (e->GetFacet1() || e->GetFacet2()) return;
    e->GetVertex1()->RemoveEdge(e);
    e->GetVertex2()->RemoveEdge(e);
}

}  // namespace

// Linear walk; *prev is null when e is the first edge.
bool G3Facet::FindInLoop(G3Edge* e, G3Edge** prev, G3Edge** next) const {
    G3Edge* p = nullptr;
    for (G3Edge* cur = m_FirstEdge; cur; p = cur, cur = cur->GetFacetLink(this)) {
        if (cur != e) continue;
        if (prev) *prev = p;
        if (next) *next = cur->GetFacetLink(this);
        return true;
    }
    return false;
}

void G3Facet::Unlink(G3Edge* e, G3Edge* prev) {
    G3Edge* next = e->GetFacetLink(this);
    if (prev) prev->SetFacetLink(this, next);
    else m_FirstEdge = next;
    // When e was both first and last, prev is null and the loop becomes empty.
    if (m_LastEdge == e) m_LastEdge = prev;
    DetachSide(e, this);
}

void G3Facet::AddEdge(G3Edge* e) {
    // e's own link on this side is left as it is, so it should already be null to end the loop;
    // RotateEdges clears it first.
    if (m_LastEdge) m_LastEdge->SetFacetLink(this, e);
    else m_FirstEdge = e;
    m_LastEdge = e;
}

bool G3Facet::RemoveEdge(G3Edge* e) {
    G3Edge* prev = nullptr;
    if (!FindInLoop(e, &prev, nullptr)) return false;
    Unlink(e, prev);
    return true;
}

void G3Facet::RemoveEdges() {
    G3Edge* e = m_FirstEdge;
    while (e) {
        // The link is read before DetachSide, which clears it.
        G3Edge* next = e->GetFacetLink(this);
        DetachSide(e, this);
        ReleaseIfFree(e);
        e = next;
    }
    m_FirstEdge = m_LastEdge = nullptr;
}

// Puts the n edges of run in the place of e; a missing e or n <= 0 leaves the loop unchanged.
void G3Facet::DivideEdge(G3Edge* e, int n, G3Edge** run) {
    if (n <= 0) return;
    G3Edge* prev = nullptr;
    G3Edge* next = nullptr;
    if (!FindInLoop(e, &prev, &next)) return;
    const bool wasLast = m_LastEdge == e;

    // The run goes in forwards unless it connects the other way round.
    bool forward;
    // With a previous edge, the run goes in forwards when run[0] touches it; at the head it goes
    // in forwards unless run[0] touches the next edge. For run {a,b} where prev touches b, the
    // loop gets b then a.
    if (prev) forward = run[0]->IsLink(prev);
    else forward = !(next && run[0]->IsLink(next));
    auto at = [&](int k) { return forward ? run[k] : run[n - 1 - k]; };

    if (prev) prev->SetFacetLink(this, at(0));
    else m_FirstEdge = at(0);
    for (int k = 0; k + 1 < n; ++k) at(k)->SetFacetLink(this, at(k + 1));
    at(n - 1)->SetFacetLink(this, next);
    if (wasLast) m_LastEdge = at(n - 1);
}

void G3Facet::DivideEdge(G3Edge* e, G3Edge* a, G3Edge* b) {
    G3Edge* run[2] = {a, b};
    DivideEdge(e, 2, run);
}

// Reverses the loop order: edges A,B,C become C,B,A.
void G3Facet::RotateEdges() {
    std::vector<G3Edge*> edges;
    for (G3Edge* e = m_FirstEdge; e; e = e->GetFacetLink(this)) edges.push_back(e);
    m_FirstEdge = m_LastEdge = nullptr;
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
        (*it)->SetFacetLink(this, nullptr);
        AddEdge(*it);
    }
}

void G3Facet::NegPlane() {
    // Reversing the loop and negating the plane together turn the facet over.
    RotateEdges();
    for (double& v : m_Plane) v = -v;
}

// Puts replacement in old's place on this facet, filling replacement's free side; false when old
// is not in the loop or replacement already has this facet on its other side.
bool G3Facet::ChangeEdges(G3Edge* old, G3Edge* replacement) {
    G3Edge* prev = nullptr;
    G3Edge* next = nullptr;
    if (!FindInLoop(old, &prev, &next)) return false;

    G3Normal *n1 = nullptr, *n2 = nullptr;
    G3TexCoo *t1 = nullptr, *t2 = nullptr;
    if (old->GetNormals(this, &n1, &t1, &n2, &t2) && replacement->GetVertex1() != old->GetVertex1()) {
        // Each corner stays with its point.
        std::swap(n1, n2);
        std::swap(t1, t2);
    }

    if (replacement->GetFacet1()) {
        if (replacement->GetFacet1() == this) {
            GTrace("bad Change Facet to 2");
            return false;
        }
        replacement->SetFacet2(this);
        replacement->SetFacet2Edge(next);
        replacement->SetFacet2V1(n1, t1);
        replacement->SetFacet2V2(n2, t2);
    } else {
        if (replacement->GetFacet2() == this) {
            GTrace("bad Change Facet to 1");
            return false;
        }
        replacement->SetFacet1(this);
        replacement->SetFacet1Edge(next);
        replacement->SetFacet1V1(n1, t1);
        replacement->SetFacet1V2(n2, t2);
    }

    if (prev) prev->SetFacetLink(this, replacement);
    else m_FirstEdge = replacement;
    if (m_LastEdge == old) m_LastEdge = replacement;
    DetachSide(old, this);
    // The replacement keeps its own flags and gains old's.
    replacement->SetFlags(replacement->GetFlags() | old->GetFlags());
    return true;
}

// Moves the ends of e onto v: edges whose ends then meet are unlinked, and the others are moved
// between vertex lists as needed.
void G3Facet::ChangeEdgeToVertex(G3Edge* e, G3Vertex* v) {
    G3Vertex* const a = e->GetVertex1();
    G3Vertex* const b = e->GetVertex2();
    auto collapse = [&](G3Vertex* x) { return (x == a || x == b) ? v : x; };

    struct Ends {
        G3Edge* edge;
        G3Vertex* v1;
        G3Vertex* v2;
    };
    // The ends are taken before any edit, because unlinking edges changes the links while the loop
    // is walked.
    std::vector<Ends> loop;
    for (G3Edge* x = m_FirstEdge; x; x = x->GetFacetLink(this))
        loop.push_back({x, collapse(x->GetVertex1()), collapse(x->GetVertex2())});

    G3Edge* prev = nullptr;
    for (const Ends& r : loop) {
        G3Edge* x = r.edge;
        if (r.v1 == r.v2) {
            // e itself, or another edge joining e's two ends.
            Unlink(x, prev);
            // prev is not advanced, so the next kept edge is linked after the last kept one.
            continue;
        }
        if (r.v1 == v && x->GetVertex1() != v) {
            x->GetVertex1()->RemoveEdge(x);
            x->SetVertex1(v);
            v->AddEdge(x);
        } else if (r.v2 == v && x->GetVertex2() != v) {
            x->GetVertex2()->RemoveEdge(x);
            x->SetVertex2(v);
            v->AddEdge(x);
        }
        prev = x;
    }
}

// Unlinks and releases each edge whose ends stand for the same vertex; when two or fewer edges
// remain the facet no longer encloses an area, so it loses all its edges and the call answers
// true.
bool G3Facet::RemoveSmallEdges() {
    // A merged vertex's scratch link names the vertex that survived it.
    auto standsFor = [](G3Vertex* x) {
        // A null ExData means the vertex was not merged.
        GObj* link = x->GetExData();
        return link ? static_cast<G3Vertex*>(link) : x;
    };
    int kept = 0;
    G3Edge* prev = nullptr;
    G3Edge* e = m_FirstEdge;
    while (e) {
        G3Edge* next = e->GetFacetLink(this);
        if (standsFor(e->GetVertex1()) == standsFor(e->GetVertex2())) {
            Unlink(e, prev);
            ReleaseIfFree(e);
        } else {
            ++kept;
            prev = e;
        }
        e = next;
    }
    if (kept > 2) return false;
    RemoveEdges();
    return true;
}

// True when the edge after e, wrapping to the first, touches e's vertex2, so the loop runs along e
// from vertex1 to vertex2.
bool G3Facet::GetMoveDirection(G3Edge* e) const {
    G3Edge* next = e->GetFacetLink(this);
    if (!next) next = m_FirstEdge;
    return next != nullptr && next->HasVertex(e->GetVertex2());
}

// --- iterators --------------------------------------------------------------------

G3FacetEdgeIterator::G3FacetEdgeIterator(G3Facet* f) : m_CurrentEdge(f->GetFirstEdge()), m_Facet(f) {}

bool G3FacetEdgeIterator::hasNext() { return m_CurrentEdge != nullptr; }

GObj* G3FacetEdgeIterator::next() {
    G3Edge* e = m_CurrentEdge;
    m_CurrentEdge = e->GetFacetLink(m_Facet);
    return e;
}

G3FacetVertexIterator::G3FacetVertexIterator(G3Facet* f)
    : m_CurrentEdge(nullptr), m_Edge(f->GetFirstEdge()), m_NextEdge(nullptr), m_Facet(f), m_NextVertex(nullptr) {
    // A facet without edges yields no vertices.
    if (!m_Edge) return;
    // The link is read directly rather than through GetNext, which the
    // library's exported symbols keep from being inlined.
    m_NextEdge = m_Edge->GetFacetLink(m_Facet);
    const bool v1Shared = m_NextEdge && m_NextEdge->HasVertex(m_Edge->GetVertex1());
    // The first vertex is the end of the first edge that the second edge does not touch; with one
    // edge it is vertex1.
    m_NextVertex = v1Shared ? m_Edge->GetVertex2() : m_Edge->GetVertex1();
}

G3Edge* G3FacetVertexIterator::GetNext(G3Edge* e) const { return e->GetFacetLink(m_Facet); }

bool G3FacetVertexIterator::hasNext() { return m_NextVertex != nullptr; }

// For edges A-B, B-C, C-A this yields A, B, C: after the start it yields each vertex shared by
// consecutive edges, and stops at the last edge, whose far end is the start again.
GObj* G3FacetVertexIterator::next() {
    G3Vertex* v = m_NextVertex;
    m_NextEdge = m_Edge->GetFacetLink(m_Facet);
    m_CurrentEdge = m_Edge;
    if (!m_NextEdge) {
        m_NextVertex = nullptr;
    } else {
        // The next edge starts where it meets this one.
        m_NextVertex = m_NextEdge->HasVertex(m_Edge->GetVertex1()) ? m_Edge->GetVertex1() : m_Edge->GetVertex2();
        m_Edge = m_NextEdge;
    }
    return v;
}
