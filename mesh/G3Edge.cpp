/*
 * Represents one mesh edge: two vertices, up to two facets, the link fields m_Vertex1Edge,
 * m_Vertex2Edge, m_Facet1Edge and m_Facet2Edge, and an optional owned G3EdgeGeometry holding a
 * normal and texture pointer for each corner. Corner slots are indexed by facet side (1 or 2) and
 * endpoint (vertex 1 or 2), so SwapVertex swaps endpoints and slots together to keep them paired.
 * Setters create the geometry block only when needed, and copying gives each edge its own block,
 * while the normals and texture coordinates it points at are shared. Geometric queries read vertex
 * coordinates through GetXYZ, the outline tests decide which invisible edges still count for the
 * mesh or the drawing, and two iterators walk the edges or neighbouring vertices around one
 * vertex.
 */
#include <trelvik/mesh/G3Edge.h>

#include <cmath>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>

TRELVIK_DEFINE_POOL(G3EdgeGeometry, "G3EdgeGeometry", 65536);
TRELVIK_DEFINE_POOL(G3Edge, "G3Edge", 65536);

namespace {

// Corner slots of a G3EdgeGeometry.
constexpr int kF1V1 = 0;
constexpr int kF1V2 = 1;
constexpr int kF2V1 = 2;
constexpr int kF2V2 = 3;

}  // namespace

// --- G3EdgeGeometry -------------------------------------------------------------

G3EdgeGeometry::G3EdgeGeometry() : GObj(0) {
    for (int k = 0; k < 4; ++k) {
        m_Normal[k] = nullptr;
        m_TexCoo[k] = nullptr;
    }
}

G3EdgeGeometry::~G3EdgeGeometry() = default;

// Copies only the pointers, so both blocks then refer to the same G3Normal and G3TexCoo objects;
// the defaulted destructor frees none of them.
void G3EdgeGeometry::Copy(GObj* other) {
    const G3EdgeGeometry* g = static_cast<const G3EdgeGeometry*>(other);
    for (int k = 0; k < 4; ++k) {
        m_Normal[k] = g->m_Normal[k];
        m_TexCoo[k] = g->m_TexCoo[k];
    }
}

GObj* G3EdgeGeometry::Duplicate() {
    G3EdgeGeometry* g = new G3EdgeGeometry();
    g->Copy(this);
    return g;
}

// Each expansion defines four functions for one corner slot: the geometry's getter and setter and
// the edge's forwarding pair. The edge getter gives null for both outputs when no block exists,
// and the edge setter creates a block only if n or t is non-null, so clearing a corner on a bare
// edge allocates nothing.
#define TRELVIK_CORNER_ACCESSORS(Name, Slot)                            \
    G3Normal* G3EdgeGeometry::Get##Name(G3TexCoo** t) const {         \
        if (t) *t = m_TexCoo[Slot];                                   \
        return m_Normal[Slot];                                        \
    }                                                                 \
    void G3EdgeGeometry::Set##Name(G3Normal* n, G3TexCoo* t) {        \
        m_Normal[Slot] = n;                                           \
        m_TexCoo[Slot] = t;                                           \
    }                                                                 \
    G3Normal* G3Edge::Get##Name(G3TexCoo** t) const {                 \
        if (!m_Geometry) {                                            \
            if (t) *t = nullptr;                                      \
            return nullptr;                                           \
        }                                                             \
        return m_Geometry->Get##Name(t);                              \
    }                                                                 \
    void G3Edge::Set##Name(G3Normal* n, G3TexCoo* t) {                \
        if (!m_Geometry && !n && !t) return;                          \
        MakeGeometry()->Set##Name(n, t);                              \
    }

TRELVIK_CORNER_ACCESSORS(Facet1V1, kF1V1)
TRELVIK_CORNER_ACCESSORS(Facet1V2, kF1V2)
TRELVIK_CORNER_ACCESSORS(Facet2V1, kF2V1)
TRELVIK_CORNER_ACCESSORS(Facet2V2, kF2V2)

#undef TRELVIK_CORNER_ACCESSORS

void G3EdgeGeometry::SwapVertex() {
    auto swap = [](auto& a, auto& b) {
        auto t = a;
        a = b;
        b = t;
    };
    // Only the endpoint index within each facet side changes; facet 1 data stays on facet 1.
    swap(m_Normal[kF1V1], m_Normal[kF1V2]);
    swap(m_Normal[kF2V1], m_Normal[kF2V2]);
    swap(m_TexCoo[kF1V1], m_TexCoo[kF1V2]);
    swap(m_TexCoo[kF2V1], m_TexCoo[kF2V2]);
}

// --- G3Edge: construction and copying --------------------------------------------

G3Edge::G3Edge() : G3Edge(nullptr, nullptr) {}

G3Edge::G3Edge(G3Vertex* v1, G3Vertex* v2)
    : G3Obj(),
      m_Vertex1(v1),
      m_Vertex2(v2),
      m_Vertex1Edge(nullptr),
      m_Vertex2Edge(nullptr),
      m_Facet1(nullptr),
      m_Facet2(nullptr),
      m_Facet1Edge(nullptr),
      m_Facet2Edge(nullptr),
      m_Geometry(nullptr) {
    // New edges start visible, which makes both outline tests below return true at once.
    SetFlags(FLAG_VISIBLE);
}

G3Edge::G3Edge(const G3Edge& other)
    : G3Obj(other),
      m_Vertex1(other.m_Vertex1),
      m_Vertex2(other.m_Vertex2),
      m_Vertex1Edge(other.m_Vertex1Edge),
      m_Vertex2Edge(other.m_Vertex2Edge),
      m_Facet1(other.m_Facet1),
      m_Facet2(other.m_Facet2),
      m_Facet1Edge(other.m_Facet1Edge),
      m_Facet2Edge(other.m_Facet2Edge),
      m_Geometry(nullptr) {
    // The copy gets a block of its own, but its slots point at the same normals and texture
    // coordinates as other's.
    if (other.m_Geometry) MakeGeometry()->Copy(other.m_Geometry);
}

G3Edge& G3Edge::operator=(const G3Edge& other) {
    if (this == &other) return *this;
    G3Obj::operator=(other);
    CopyLinks(other);
    // SetGeometry copies into this edge's own block, or deletes it when other has none, so a block
    // is never shared by two edges.
    SetGeometry(other.m_Geometry);
    return *this;
}

void G3Edge::CopyLinks(const G3Edge& other) {
    m_Vertex1 = other.m_Vertex1;
    m_Vertex2 = other.m_Vertex2;
    m_Vertex1Edge = other.m_Vertex1Edge;
    m_Vertex2Edge = other.m_Vertex2Edge;
    m_Facet1 = other.m_Facet1;
    m_Facet2 = other.m_Facet2;
    m_Facet1Edge = other.m_Facet1Edge;
    m_Facet2Edge = other.m_Facet2Edge;
}

G3Edge::~G3Edge() {
    delete m_Geometry;
    m_Geometry = nullptr;
}

void G3Edge::Copy(GObj* other) {
    G3Obj::Copy(other);
    const G3Edge* e = static_cast<const G3Edge*>(other);
    if (e == this) return;
    CopyLinks(*e);
    delete m_Geometry;
    // The old block is deleted and replaced by a duplicate of e's, or by null when e has none.
    m_Geometry = e->m_Geometry ? static_cast<G3EdgeGeometry*>(e->m_Geometry->Duplicate()) : nullptr;
}

GObj* G3Edge::Duplicate() {
    G3Edge* e = new G3Edge();
    e->Copy(this);
    return e;
}

// Getters never call this, so reading corner data leaves an edge without a block.
G3EdgeGeometry* G3Edge::MakeGeometry() {
    if (!m_Geometry) m_Geometry = new G3EdgeGeometry();
    return m_Geometry;
}

// --- corner data -----------------------------------------------------------------

bool G3Edge::HasGeometry(G3Facet* f) const {
    if (!m_Geometry) return false;
    // Any facet other than m_Facet1, even one not touching this edge, is read as side 2, and only
    // that side's vertex-1 normal is checked.
    const G3Normal* n = f == m_Facet1 ? m_Geometry->GetFacet1V1(nullptr) : m_Geometry->GetFacet2V1(nullptr);
    return n != nullptr;
}

bool G3Edge::GetNormals(G3Facet* f, G3Normal** n1, G3TexCoo** t1, G3Normal** n2, G3TexCoo** t2) const {
    return GetNormals(f == m_Facet1 ? 1 : 2, n1, t1, n2, t2);
}

bool G3Edge::GetNormals(int side, G3Normal** n1, G3TexCoo** t1, G3Normal** n2, G3TexCoo** t2) const {
    G3TexCoo* ta = nullptr;
    G3TexCoo* tb = nullptr;
    G3Normal* na = side == 1 ? GetFacet1V1(&ta) : GetFacet2V1(&ta);
    G3Normal* nb = side == 1 ? GetFacet1V2(&tb) : GetFacet2V2(&tb);
    if (n1) *n1 = na;
    if (t1) *t1 = ta;
    if (n2) *n2 = nb;
    if (t2) *t2 = tb;
    // The result reflects only the vertex-1 normal, so the vertex-2 outputs may be null even when
    // it is true.
    return na != nullptr;
}

void G3Edge::SetNormals(G3Facet* f, G3Vertex* a, G3Normal* na, G3TexCoo* ta, G3Vertex* /*b*/, G3Normal* nb,
                        G3TexCoo* tb) {
    // Orientation is decided by a alone: when a is not m_Vertex1 it is taken as m_Vertex2 and (na,
    // ta) goes to the vertex-2 slot; b is never consulted.
    const bool straight = a == m_Vertex1;
    G3Normal* n1 = straight ? na : nb;
    G3TexCoo* t1 = straight ? ta : tb;
    G3Normal* n2 = straight ? nb : na;
    G3TexCoo* t2 = straight ? tb : ta;
    if (f == m_Facet1) {
        SetFacet1V1(n1, t1);
        SetFacet1V2(n2, t2);
    } else {
        SetFacet2V1(n1, t1);
        SetFacet2V2(n2, t2);
    }
}

void G3Edge::SetGeometry(G3EdgeGeometry* g) {
    if (g) {
        // Passing our own block is skipped, as it would copy onto itself.
        if (g != m_Geometry) MakeGeometry()->Copy(g);
        return;
    }
    delete m_Geometry;
    m_Geometry = nullptr;
}

void G3Edge::SwapVertex() {
    G3Vertex* v = m_Vertex1;
    m_Vertex1 = m_Vertex2;
    m_Vertex2 = v;
    G3Edge* e = m_Vertex1Edge;
    m_Vertex1Edge = m_Vertex2Edge;
    m_Vertex2Edge = e;
    // The corner slots move with their vertices, so each normal stays with the same point after
    // the swap.
    if (m_Geometry) m_Geometry->SwapVertex();
}

// --- queries -------------------------------------------------------------------

bool G3Edge::IsLink(G3Edge* e) const { return HasVertex(e->m_Vertex1) || HasVertex(e->m_Vertex2); }

bool G3Edge::IsVertexEquals(G3Edge* e) const {
    return (m_Vertex1 == e->m_Vertex1 && m_Vertex2 == e->m_Vertex2) ||
           (m_Vertex1 == e->m_Vertex2 && m_Vertex2 == e->m_Vertex1);
}

bool G3Edge::FacetEqu(G3Facet* f, G3Facet* g) const {
    return (m_Facet1 == f && m_Facet2 == g) || (m_Facet1 == g && m_Facet2 == f);
}

void G3Edge::CalcCentrePoint(G3Vertex* a, G3Vertex* b, double* out) {
    const double* p = a->GetXYZ();
    const double* q = b->GetXYZ();
    for (int k = 0; k < 3; ++k) out[k] = (p[k] + q[k]) / 2.0;
}

double G3Edge::GetSizeXYZ() const { return GetSizeXYZ(m_Vertex1->GetXYZ(), m_Vertex2->GetXYZ()); }

double G3Edge::GetSizeXYZ(const double* a, const double* b) { return V3Distance(a, b); }

double G3Edge::GetSizeXY() const { return GetSize(0, 1); }

// Length projected onto the plane of axes i and j. Example: edge (0,0,0)-(3,4,12) gives GetSizeXY
// 5 and GetSizeXYZ 13.
double G3Edge::GetSize(int i, int j) const {
    const double* p = m_Vertex1->GetXYZ();
    const double* q = m_Vertex2->GetXYZ();
    const double di = q[i] - p[i];
    const double dj = q[j] - p[j];
    return std::sqrt(di * di + dj * dj);
}

GEnvelope* G3Edge::FormEnvelope(GEnvelope* box) const {
    box->Init(m_Vertex1->GetXYZ(), m_Vertex2->GetXYZ());
    return box;
}

// Projects p onto the edge's line, with d the unit direction and s the signed distance from vertex
// 1. Example: edge (0,0,0)-(2,0,0), p=(1,1,0) gives s=1, out=(1,0,0) and true; p=(3,1,0) gives
// s=3, beyond 2 plus tolerance, so false while out still holds (3,0,0).
bool G3Edge::FindProjection(const double* p, double* out, double* t) const {
    const double* a = m_Vertex1->GetXYZ();
    double d[3];
    V3Diff(m_Vertex2->GetXYZ(), a, d);
    const double len = V3Length(d);
    if (len > G3TOL_LENGTH) V3Scale(d, 1.0 / len);
    double ap[3];
    V3Diff(p, a, ap);
    const double s = V3Dot(d, ap);
    for (int k = 0; k < 3; ++k) out[k] = a[k] + s * d[k];
    if (t) *t = s;
    return s >= -G3TOL_LENGTH && s <= len + G3TOL_LENGTH;
}

// The shared vertex becomes b, and a and c are the far ends of e1 and e2; with no shared vertex
// all three are null, and when both endpoints match the first match found wins.
void G3Edge::GetTriangleVertex(G3Edge* e1, G3Edge* e2, G3Vertex** a, G3Vertex** b, G3Vertex** c) {
    G3Vertex* const e1v[2] = {e1->m_Vertex1, e1->m_Vertex2};
    G3Vertex* const e2v[2] = {e2->m_Vertex1, e2->m_Vertex2};
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < 2; ++k) {
            if (e1v[m] != e2v[k]) continue;
            *b = e1v[m];
            *a = e1v[1 - m];
            *c = e2v[1 - k];
            return;
        }
    }
    *a = *b = *c = nullptr;
}

// Cosine of the angle at the shared vertex. Example: b=(0,0,0), a=(1,0,0), c=(1,1,0): dot 1,
// product of lengths about 1.414, result about 0.707. Unconnected or degenerate pairs give 0, the
// same as a right angle.
double G3Edge::GetCosAngle(G3Edge* e1, G3Edge* e2) {
    G3Vertex *a, *b, *c;
    GetTriangleVertex(e1, e2, &a, &b, &c);
    if (!b) return 0.0;
    double u[3], w[3];
    V3Diff(a->GetXYZ(), b->GetXYZ(), u);
    V3Diff(c->GetXYZ(), b->GetXYZ(), w);
    const double prod = V3Length(u) * V3Length(w);
    if (prod < G3TOL_AREA) return 0.0;
    return V3Dot(u, w) / prod;
}

double G3Edge::CalcRealSquareOfTriangle(G3Edge* e1, G3Edge* e2) {
    G3Vertex *a, *b, *c;
    GetTriangleVertex(e1, e2, &a, &b, &c);
    // Unconnected edges give area 0; plane is only a buffer handed to the facet routine.
    if (!b) return 0.0;
    double plane[4];
    return G3Facet::CalcRealSquareOfTriangle(a->GetXYZ(), b->GetXYZ(), c->GetXYZ(), plane);
}

void G3Edge::Interpolate(G3Point* vA, G3Normal* nA, G3TexCoo* tA, G3Point* vB, G3Normal* nB, G3TexCoo* tB,
                         const double* p, G3Normal** nOut, G3TexCoo** tOut) {
    *nOut = nullptr;
    if (tOut) *tOut = nullptr;
    // A missing normal at either end gives no result; texture is interpolated only when both ends
    // have one.
    if (!nA || !nB) return;
    const bool withTex = tA && tB;
    const double* a = vA->GetXYZ();
    const double* b = vB->GetXYZ();
    double n[3];
    double uv[2] = {0.0, 0.0};
    // Each axis uses its own parameter taken from p's offset along that axis; an axis along which
    // the edge barely changes keeps nA's component. Example: a=(0,0,0), b=(2,0,0), p=(1,0,0),
    // nA=(0,0,1), nB=(1,0,0): axis 0 gives s=0.5 and 0.5, axes 1 and 2 keep 0 and 1, so
    // n=(0.5,0,1).
    for (int k = 2; k >= 0; --k) {
        const double dk = b[k] - a[k];
        const double na = nA->GetXYZ()[k];
        const double nb = nB->GetXYZ()[k];
        const bool along = std::fabs(dk) >= G3TOL_LENGTH;
        const double s = along ? (p[k] - a[k]) / dk : 0.0;
        n[k] = along ? na + (nb - na) * s : na;
        // u follows the x-axis parameter and v the y-axis parameter.
        if (withTex && k <= 1) {
            const double ta = tA->GetUV()[k];
            const double tb = tB->GetUV()[k];
            uv[k] = along ? ta + (tb - ta) * s : ta;
        }
    }
    *nOut = new G3Normal(n, 0);
    // Both results are freshly allocated here and nothing in this method keeps them.
    if (withTex && tOut) *tOut = new G3TexCoo(uv);
}

// --- outline and drawing tests ---------------------------------------------------

bool G3Edge::IsEdgeOnMesh() const {
    // An invisible edge counts only when GetFormMaking is set, and then when it borders two facets
    // or none; with exactly one facet it counts only when GetEdgeCount reports an odd number for
    // the pair of vertices.
    if (GetVisible()) return true;
    if (!GetFormMaking()) return false;
    if ((m_Facet1 != nullptr) == (m_Facet2 != nullptr)) return true;
    return (m_Vertex1->GetEdgeCount(m_Vertex2) % 2) == 1;
}

bool G3Edge::IsEdgeVisibleForDrawing(bool perspective) const {
    if (GetVisible()) return true;
    if (!GetFormMaking()) return false;
    if (!m_Facet1 && !m_Facet2) return true;
    if (!m_Facet1 || !m_Facet2) return (m_Vertex1->GetEdgeCount(m_Vertex2) % 2) == 1;

    // A silhouette: one facet faces the viewer and the other faces away, or
    // one of them is seen edge-on.
    auto silhouette = [](int s1, int s2) { return s1 == 0 || s2 == 0 || s1 == -s2; };
    const double* n1 = m_Facet1->GetPlane();
    const double* n2 = m_Facet2->GetPlane();
    // With a parallel view only the third plane coefficient of each facet is compared; with
    // perspective the dot product with each endpoint's coordinates is used instead, and a
    // silhouette at either endpoint is enough.
    if (!perspective) return silhouette(SignEps(n1[2]), SignEps(n2[2]));
    for (const G3Vertex* v : {m_Vertex1, m_Vertex2}) {
        const double* eye = v->GetXYZ();
        if (silhouette(SignEps(V3Dot(eye, n1)), SignEps(V3Dot(eye, n2)))) return true;
    }
    return false;
}

// Reads f's edges as a cycle, marking those lying between a and b, and counts switches between
// marked and unmarked, including the wrap from last to first. Exactly two means the shared edges
// form one unbroken run that is not the whole boundary. Example: marks S S N N give 2, true; S N S
// N give 4, false; all S give 0, false.
bool G3Edge::IsLegalForMerge(G3Facet* f, G3Facet* a, G3Facet* b) {
    G3FacetEdgeIterator it(f);
    if (!it.hasNext()) return false;
    const bool first = static_cast<G3Edge*>(it.next())->FacetEqu(a, b);
    bool prev = first;
    int changes = 0;
    while (it.hasNext()) {
        const bool cur = static_cast<G3Edge*>(it.next())->FacetEqu(a, b);
        if (cur != prev) ++changes;
        prev = cur;
    }
    if (prev != first) ++changes;
    return changes == 2;
}

bool G3Edge::IsLegalForMerge() const {
    if (!m_Facet1 || !m_Facet2) return false;
    // The single-run test must hold when seen from each of the two facets.
    return IsLegalForMerge(m_Facet1, m_Facet1, m_Facet2) && IsLegalForMerge(m_Facet2, m_Facet1, m_Facet2);
}

// --- vertex iterators ----------------------------------------------------------

G3VertexEdgeIterator::G3VertexEdgeIterator(G3Vertex* v) : m_CurrentEdge(v->GetFirstEdge()), m_Vertex(v) {}

bool G3VertexEdgeIterator::hasNext() { return m_CurrentEdge != nullptr; }

// Call only after hasNext; the following edge comes from GetVertexLink, and the walk ends when it
// returns null.
GObj* G3VertexEdgeIterator::next() {
    G3Edge* e = m_CurrentEdge;
    m_CurrentEdge = e->GetVertexLink(m_Vertex);
    return e;
}

G3VertexVertexIterator::G3VertexVertexIterator(G3Vertex* v) : G3VertexEdgeIterator(v) {}

// Yields the far endpoint of each edge around m_Vertex, so two edges joining the same pair of
// vertices yield that neighbour twice.
GObj* G3VertexVertexIterator::next() {
    G3Edge* e = static_cast<G3Edge*>(G3VertexEdgeIterator::next());
    return e->GetOtherVertex(m_Vertex);
}
