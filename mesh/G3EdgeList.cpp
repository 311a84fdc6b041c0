// Planar contours: construction, shaping, comparison and containment.
#include <trelvik/mesh/G3EdgeList.h>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

TRELVIK_DEFINE_POOL(G3EdgeList, "G3EdgeList", 16384);

// --- GContourIntersectPoint ----------------------------------------------

GContourIntersectPoint::GContourIntersectPoint() : GObj(0), edge(nullptr), vertex(nullptr) {
    // The point starts at the origin, so a record that has never been set holds zeros, not stale
    // data.
    point[0] = point[1] = point[2] = 0.0;
}

void GContourIntersectPoint::Copy(GObj* other) {
    const GContourIntersectPoint* o = static_cast<const GContourIntersectPoint*>(other);
    edge = o->edge;
    vertex = o->vertex;
    point[0] = o->point[0];
    point[1] = o->point[1];
    point[2] = o->point[2];
}

void GContourIntersectPoint::Reset() {
    edge = nullptr;
    vertex = nullptr;
}

// The coordinates are copied now, so moving the vertex afterwards does not move the stored point.
void GContourIntersectPoint::SetVertex(G3Edge* e, G3Vertex* v) {
    edge = e;
    vertex = v;
    const double* p = v->GetXYZ();
    point[0] = p[0];
    point[1] = p[1];
    point[2] = p[2];
}

void GContourIntersectPoint::SetEdge(G3Edge* e, const double* p) {
    edge = e;
    vertex = nullptr;
    point[0] = p[0];
    point[1] = p[1];
    point[2] = p[2];
}

// --- construction ----------------------------------------------------------

void G3EdgeList::InitFields(int flags, int surface) {
    // The envelope starts empty and the contour type unclassified; the plane stays all zeros until
    // SetPlane or FormMaxPlaneCoo.
    envelope.Init();
    contourType = CONTOUR_TYPE_NOT_CLASSIFIED;
    facetFlags = flags;
    facetSurface = surface;
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
    // Both axes are -1 until a plane is set, and IsIn passes them straight to the planar tests, so
    // a contour built without a plane needs SetPlane or FormMaxPlaneCoo before any planar query.
    xCoo = -1;
    yCoo = -1;
    inCount = 0;
}

G3EdgeList::G3EdgeList(G3Facet* facet) {
    // The facet's flags and surface number are narrowed to int for the facet the contour will
    // become.
    InitFields(static_cast<int>(facet->GetFlags()), static_cast<int>(facet->GetSurface()));
    SetPlane(facet->GetPlane());
    // Edges are copied in the facet's loop order, which is the ring order that Normalize requires.
    AddEdges(facet);
    Normalize();
}

G3EdgeList::G3EdgeList(GArrayCollection* edges) {
    InitFields(1, 1);
    AddEdges(edges, nullptr);
    Normalize();
}

G3EdgeList::G3EdgeList(GArrayCollection* edges, int flags, int surface) {
    InitFields(flags, surface);
    AddEdges(edges, nullptr);
    Normalize();
}

G3EdgeList::G3EdgeList(int flags, int surface) { InitFields(flags, surface); }

G3EdgeList::G3EdgeList(int n, G3Vertex** vertices, int* edgeFlags, G3Normal** normals,
                       G3TexCoo** texCoos, int flags, int surface) {
    InitFields(flags, surface);
    // A non-positive count leaves an empty contour with no plane.
    if (n <= 0) return;
    // The run of equal vertices that ends at index 0 may have begun at the end
    // of the array (the cycle wraps): its first vertex gives the corner data
    // of the first edge made.
    int runStart = 0;
    // The backward scan finds where the wrapped run ending at index 0 begins; for [A,B,C,A] it
    // stops at k = 3, so the first edge A->B takes its start corner from index 3.
    for (int k = n - 1; k > 0 && vertices[k] == vertices[0]; --k) runStart = k;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        // The closing pair (index 3 back to 0 in [A,B,C,A]) is skipped, leaving the three edges
        // A->B, B->C and C->A.
        if (vertices[i] == vertices[j]) continue;
        // The start corner comes from the run's first index rather than from i, and the end corner
        // from j.
        AddEdge(vertices[i], vertices[j], normals ? normals[runStart] : nullptr,
                normals ? normals[j] : nullptr, texCoos ? texCoos[runStart] : nullptr,
                texCoos ? texCoos[j] : nullptr, edgeFlags ? edgeFlags[i] : G3Edge::FLAG_VISIBLE);
        // The next edge begins at j unless j's successor repeats it, in which case the run keeps j
        // as its first index.
        runStart = j;
    }
}

G3EdgeList::~G3EdgeList() { clear(true); }

GObj* G3EdgeList::Duplicate() {
    G3EdgeList* copy = new G3EdgeList(facetFlags, facetSurface);
    for (int i = 0; i < count; ++i) {
        G3Edge* e = new G3Edge();
        // G3Edge::Copy takes the source edge's facets and links as well as a duplicate of its
        // corner record.
        e->Copy(GetEdge(i));
        copy->add(e);
    }
    // Only the contour type is carried over; plane, axes and envelope must be set again on the
    // copy.
    copy->contourType = contourType;
    return copy;
}

// --- building and shaping --------------------------------------------------

void G3EdgeList::SetPlane(const double* p) {
    plane[0] = p[0];
    plane[1] = p[1];
    plane[2] = p[2];
    plane[3] = p[3];
    int i = 0, j = 0;
    G3Math::GetMaxCoo(plane, &i, &j);
    xCoo = i;
    yCoo = j;
}

void G3EdgeList::FormMaxPlaneCoo() {
    G3EdgeListVertexIterator it(this);
    int i = 0, j = 0;
    G3Math::FormMaxPlaneCoo(&it, &i, &j, plane);
    xCoo = i;
    yCoo = j;
}

void G3EdgeList::FormEnvelope() {
    if (count == 0) return;
    // The box is seeded with the first vertex so that Add only ever widens a real box.
    envelope.Init(GetEdge(0)->GetVertex1()->GetXYZ());
    for (int i = 0; i < count; ++i) {
        G3Edge* e = GetEdge(i);
        envelope.Add(e->GetVertex1()->GetXYZ());
        envelope.Add(e->GetVertex2()->GetXYZ());
    }
}

G3Edge* G3EdgeList::AddEdge(G3Vertex* a, G3Vertex* b, G3Normal* na, G3Normal* nb,
                            G3TexCoo* ta, G3TexCoo* tb, int flags) {
    G3Edge* e = new G3Edge(a, b);
    e->SetFlags(flags);
    // Both facet sides get the same corners; when na and ta are both null the edge's setters
    // create no record.
    e->SetFacet1V1(na, ta);
    e->SetFacet2V1(na, ta);
    e->SetFacet1V2(nb, tb);
    e->SetFacet2V2(nb, tb);
    add(e);
    return e;
}

namespace {

// The corner data of one side of a source edge, as AddEdge takes it.
void AddCopyOfEdge(G3EdgeList* contour, G3Edge* e, bool side1) {
    G3TexCoo* t1 = nullptr;
    G3TexCoo* t2 = nullptr;
    G3Normal* n1 = side1 ? e->GetFacet1V1(&t1) : e->GetFacet2V1(&t1);
    G3Normal* n2 = side1 ? e->GetFacet1V2(&t2) : e->GetFacet2V2(&t2);
    contour->AddEdge(e->GetVertex1(), e->GetVertex2(), n1, n2, t1, t2,
                     static_cast<int>(e->GetFlags()));
}

}  // namespace

void G3EdgeList::AddEdges(G3Facet* facet) {
    G3FacetEdgeIterator it(facet);
    while (it.hasNext()) {
        G3Edge* e = static_cast<G3Edge*>(it.next());
        // An edge whose facet 1 is not this facet takes its corner data from side 2.
        AddCopyOfEdge(this, e, e->GetFacet1() == facet);
    }
}

void G3EdgeList::AddEdges(GArrayCollection* edges, G3Facet* facet) {
    if (edges == nullptr) return;
    const int n = edges->size();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        // A null facet matches an edge without a first facet: side 1.
        AddCopyOfEdge(this, e, e->GetFacet1() == facet);
    }
}

void G3EdgeList::Normalize() {
    if (count < 2) return;
    G3Edge* first = GetEdge(0);
    // When the second edge touches the first edge's vertex 1, the first edge is reversed: (A,B)
    // followed by (A,C) becomes (B,A), so that it ends at the shared vertex.
    if (GetEdge(1)->HasVertex(first->GetVertex1())) first->SwapVertex();
    for (int i = 1; i < count; ++i) {
        G3Edge* e = GetEdge(i);
        // Each later edge is reversed when needed so that it starts where the previous edge ends;
        // whether it touches that vertex at all is not checked.
        if (e->GetVertex1() != GetEdge(i - 1)->GetVertex2()) e->SwapVertex();
    }
}

void G3EdgeList::Normalize(int n, G3Edge** edges) {
    if (n < 2) return;
    G3Edge* first = edges[0];
    if (edges[1]->HasVertex(first->GetVertex1())) first->SwapVertex();
    for (int i = 1; i < n; ++i) {
        if (edges[i]->GetVertex1() != edges[i - 1]->GetVertex2()) edges[i]->SwapVertex();
    }
}

// --- queries ---------------------------------------------------------------

bool G3EdgeList::Equals(G3EdgeList* other) {
    const int n = count;
    if (other->count != n) return false;
    // Two empty contours are equal.
    if (n == 0) return true;
    G3Edge* head = GetEdge(0);
    for (int k = 0; k < n; ++k) {
        G3Edge* o = other->GetEdge(k);
        // Each edge of other with the same directed ends as this contour's first edge is a
        // candidate start for the rotation.
        if (o->GetVertex1() != head->GetVertex1() || o->GetVertex2() != head->GetVertex2())
            continue;
        bool same = true;
        for (int i = 1; i < n && same; ++i) {
            G3Edge* a = GetEdge(i);
            // With k as the offset, edge i of this contour is compared with edge (i + k) mod n of
            // other; a reversed copy of a contour never matches.
            G3Edge* b = other->GetEdge((i + k) % n);
            same = a->GetVertex1() == b->GetVertex1() && a->GetVertex2() == b->GetVertex2();
        }
        if (same) return true;
    }
    return false;
}

bool G3EdgeList::IsIn(G3EdgeList* other) {
    // This contour's axes are used for both contours, so other must lie in the same plane.
    const int x = xCoo, y = yCoo;
    for (int i = 0; i < count; ++i) {
        G3Vertex* v = GetEdge(i)->GetVertex1();
        G3EdgeListVertexIterator it(other);
        G3Vertex* hit1 = nullptr;
        G3Vertex* hit2 = nullptr;
        if (!G3Facet::PointInFacet(x, y, v->GetXYZ(), &it, &hit1, &hit2, G3TOL_CONTOUR))
            return false;
        // A vertex strictly inside other settles the matter; a vertex on other's boundary leaves
        // it open.
        if (hit1 == nullptr && hit2 == nullptr) return true;
        // On the other's boundary: the next vertex decides.
    }
    // Every vertex lies on the other's boundary: decide by a point strictly
    // inside this contour.
    GArrayCollection vertices(count > 0 ? count : 1, 1024);
    for (int i = 0; i < count; ++i) vertices.add(GetEdge(i)->GetVertex1());
    double inner[3] = {0.0, 0.0, 0.0};
    // If no point strictly inside this contour can be found, the containment is reported false.
    if (!G3Facet::GeneratePointInFacetConcave(x, y, inner, &vertices)) return false;
    G3EdgeListVertexIterator it(other);
    G3Vertex* hit1 = nullptr;
    G3Vertex* hit2 = nullptr;
    return G3Facet::PointInFacet(x, y, inner, &it, &hit1, &hit2, G3TOL_CONTOUR);
}

// --- vertex iterator -------------------------------------------------------

G3EdgeListVertexIterator::G3EdgeListVertexIterator(G3EdgeList* contour)
    : position(0), end(contour->size()), edges(contour->toArray()) {}

G3EdgeListVertexIterator::G3EdgeListVertexIterator(GArrayCollection* list)
    : position(0), end(list->size()), edges(list->toArray()) {}

G3EdgeListVertexIterator::G3EdgeListVertexIterator(int n, GObj** e)
    : position(0), end(n), edges(e) {}

// The range is half-open: indices from up to to minus 1.
G3EdgeListVertexIterator::G3EdgeListVertexIterator(GObj** e, int from, int to)
    : position(from), end(to), edges(e) {}

G3EdgeListVertexIterator::~G3EdgeListVertexIterator() {}

void G3EdgeListVertexIterator::init(int n, GObj** e) {
    position = 0;
    end = n;
    edges = e;
}

void G3EdgeListVertexIterator::init(GObj** e, int from, int to) {
    position = from;
    end = to;
    edges = e;
}

bool G3EdgeListVertexIterator::hasNext() { return position < end; }

GObj* G3EdgeListVertexIterator::next() {
    // After Normalize each edge's vertex 1 is the contour's next vertex in order; callers must
    // check hasNext first, since the index is not checked here.
    return static_cast<G3Edge*>(edges[position++])->GetVertex1();
}
