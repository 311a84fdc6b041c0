// Surface construction: pools, counters, shared edges, facets from vertex
// cycles and edge lists, poly-edges, edge splitting and the whole-surface
// loops.
#include <trelvik/mesh/G3Surface.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3PoolAt.h>
#include <trelvik/mesh/detail/G3SurfaceClosed.h>

TRELVIK_DEFINE_POOL(G3Surface, "G3Surface", 8192);

namespace {

constexpr int kPoolGrowBy = 1024;

using trelvik::detail::At;

// A small array on the stack for the common facet sizes, on the heap beyond.
template <class T>
class ScratchArray {
public:
    explicit ScratchArray(int n) {
        if (n > kInline) {
            heap.resize(static_cast<std::size_t>(n));
            data = heap.data();
        } else {
            data = inline_;
        }
    }
    T& operator[](int i) { return data[i]; }
    T* get() { return data; }

private:
    static constexpr int kInline = 16;
    T inline_[kInline] = {};
    std::vector<T> heap;
    T* data;
};

// The side of e that facet f would take: 1 or 2, 0 when both are taken.
int FreeSide(const G3Edge* e) {
    if (e->GetFacet1() == nullptr) return 1;
    if (e->GetFacet2() == nullptr) return 2;
    return 0;
}

int SidesOf(const G3Facet* f) { return f == nullptr ? 0 : (f->GetDoubleSided() ? 2 : 1); }

// Whether a facet through these edges would run straight back along an
// edge it came by: two consecutive edges (the last and the first included)
// joining the same two vertices. Edges from a vertex to itself are skipped
// when the facet is built and are left out here too. The vertex iterator
// cannot tell in which direction the second of such a pair is passed, so
// the loop would not walk; a bridge to a hole passes its two vertices twice
// but never in a row. Only loops of three or more edges are judged: shorter
// ones are refused by the edge count.
// `ends(i, &a, &b)` gives the two ends of edge i of n.
template <class Ends>
bool RunsBackAlongAnEdge(int n, Ends ends) {
    ScratchArray<G3Vertex*> from(n);
    ScratchArray<G3Vertex*> to(n);
    int m = 0;
    for (int i = 0; i < n; ++i) {
        G3Vertex* a;
        G3Vertex* b;
        ends(i, &a, &b);
        if (a == b) continue;
        from[m] = a;
        to[m] = b;
        ++m;
    }
    if (m < 3) return false;
    for (int i = 0; i < m; ++i) {
        const int k = (i + 1) % m;
        if ((from[i] == from[k] && to[i] == to[k]) || (from[i] == to[k] && to[i] == from[k])) return true;
    }
    return false;
}

}  // namespace

// --- construction ---------------------------------------------------------------

G3Surface::G3Surface() : G3Shell() {
    facetList = new GArrayCollection();
    edgeList = new GArrayCollection();
    normalList = new GArrayCollection();
    texCooList = new GArrayCollection();
    InitSurface();
}

G3Surface::G3Surface(int vertices, int normals) : G3Shell(vertices) {
    edgeList = new GArrayCollection(2 * vertices, kPoolGrowBy);
    normalList = new GArrayCollection(normals, kPoolGrowBy);
    facetList = new GArrayCollection();
    texCooList = new GArrayCollection();
    InitSurface();
}

G3Surface::G3Surface(int vertices, int normals, int facets) : G3Shell(vertices) {
    edgeList = new GArrayCollection(2 * vertices, kPoolGrowBy);
    normalList = new GArrayCollection(normals, kPoolGrowBy);
    facetList = new GArrayCollection(facets, kPoolGrowBy);
    texCooList = new GArrayCollection();
    InitSurface();
}

void G3Surface::InitSurface() {
    nextSurface = 1;
    surface = 1;
    edgeFlags = 1;
    materialFacetsCount = 0;
    selectesFacetsCount = 0;
    // Every registered provider attaches its current value to the new surface.
    ProviderOpenExData(this);
}

G3Surface::~G3Surface() { extendedDataFacetDefault = static_cast<const CExDataProvider*>(nullptr); }

void G3Surface::print() {}

int G3Surface::GetObjectType() { return G3OBJ_TYPE_SURFACE; }

bool G3Surface::HasGeometry() {
    if (GetFacetCount() == 0) return false;
    return At<G3Facet>(facetList, 0)->HasGeometry();
}

// --- adding to the pools ----------------------------------------------------------

G3Edge* G3Surface::AddEdgeToCollection(G3Edge* edge) {
    edge->SetId(edgeList->size());
    edgeList->add(edge);
    OpenExDataEdge(edge);
    return edge;
}

G3Facet* G3Surface::AddFacetToCollection(G3Facet* facet) {
    facet->SetId(facetList->size());
    facetList->add(facet);
    facet->SetParentSurface(this);
    OpenExDataFacet(facet);
    facet->GetExtendedData() = extendedDataFacetDefault;
    return facet;
}

// --- edges and facets -------------------------------------------------------------

G3Edge* G3Surface::AddEdge(G3Vertex* a, G3Vertex* b, G3Facet* facet) {
    if (a == b) {
        GTrace("Not inserted equals vertex in AddEdge. Skip.");
        return nullptr;
    }
    if (facet != nullptr) {
        for (G3Edge* e = a->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(a)) {
            if (e->GetOtherVertex(a) != b) continue;
            const int side = FreeSide(e);
            if (side == 0) continue;
            // The side already taken holds this facet: the loop passes the
            // pair a second time (a bridge), which needs an edge of its own.
            const G3Facet* taken = side == 1 ? e->GetFacet2() : e->GetFacet1();
            if (taken == facet) break;
            if (side == 1) e->SetFacet1(facet);
            else e->SetFacet2(facet);
            facet->AddEdge(e);
            e->SetFlags(e->GetFlags() | edgeFlags);
            return e;
        }
    }
    G3Edge* e = new G3Edge(a, b);
    a->AddEdge(e);
    b->AddEdge(e);
    if (facet != nullptr) {
        e->SetFacet1(facet);
        facet->AddEdge(e);
    }
    e->SetFlags(edgeFlags);
    AddEdgeToCollection(e);
    return e;
}

G3Facet* G3Surface::_AddFacet(int n, G3Vertex** vertices, int* flags, G3Normal** normals,
                              G3TexCoo** texCoos) {
    if (RunsBackAlongAnEdge(n, [&](int i, G3Vertex** a, G3Vertex** b) {
            *a = vertices[i];
            *b = vertices[(i + 1) % n];
        })) {
        GTrace("Facet runs back along an edge in AddFacet. Skip.");
        return nullptr;
    }
    G3Facet* facet = new G3Facet();
    facet->SetSurface(surface);
    int made = 0;
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) % n;
        edgeFlags = flags[i];
        G3Edge* e = AddEdge(vertices[i], vertices[k], facet);
        if (e == nullptr) continue;
        ++made;
        if (normals != nullptr) {
            e->SetNormals(facet, vertices[i], normals[i], texCoos ? texCoos[i] : nullptr, vertices[k],
                          normals[k], texCoos ? texCoos[k] : nullptr);
        }
    }
    if (made > 2) return AddFacetToCollection(facet);
    facet->RemoveEdges();
    delete facet;
    return nullptr;
}

G3Facet* G3Surface::AddFacet(int n, G3Vertex** vertices, int* flags, G3Normal** normals,
                             G3TexCoo** texCoos) {
    if (n < 3) return nullptr;
    G3Facet* facet = _AddFacet(n, vertices, flags, normals, texCoos);
    if (facet == nullptr) return nullptr;
    facet->FormPlaneEquation();
    // Complex-facet bracket: the collection of the facets made meanwhile.
    if (GArrayCollection* recorded = static_cast<GArrayCollection*>(GetExData())) recorded->add(facet);
    return facet;
}

G3Facet* G3Surface::AddFacet(int n, G3Vertex** vertices, int flags, G3Normal** normals,
                             G3TexCoo** texCoos) {
    if (n < 3) return nullptr;
    ScratchArray<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = flags;
    return AddFacet(n, vertices, all.get(), normals, texCoos);
}

G3Facet* G3Surface::AddFacet(int n, int* vertexIds, int* flags, int* normalIds, int* texCooIds) {
    if (n < 3) return nullptr;
    ScratchArray<G3Vertex*> vertices(n);
    ScratchArray<G3Normal*> normals(normalIds ? n : 0);
    ScratchArray<G3TexCoo*> texCoos(texCooIds ? n : 0);
    for (int i = 0; i < n; ++i) {
        vertices[i] = At<G3Vertex>(vertexList, vertexIds[i]);
        if (normalIds) normals[i] = At<G3Normal>(normalList, normalIds[i]);
        if (texCooIds) texCoos[i] = At<G3TexCoo>(texCooList, texCooIds[i]);
    }
    return AddFacet(n, vertices.get(), flags, normalIds ? normals.get() : nullptr,
                    texCooIds ? texCoos.get() : nullptr);
}

G3Facet* G3Surface::AddFacet(int n, int* vertexIds, int flags, int* normalIds, int* texCooIds) {
    if (n < 3) return nullptr;
    ScratchArray<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = flags;
    return AddFacet(n, vertexIds, all.get(), normalIds, texCooIds);
}

namespace {

// Gives e (just added to facet) the first-side corners of source, each at
// the same vertex as in source.
void TakeCorners(G3Edge* e, G3Facet* facet, const G3Edge* source) {
    G3TexCoo* t1 = nullptr;
    G3TexCoo* t2 = nullptr;
    G3Normal* n1 = source->GetFacet1V1(&t1);
    G3Normal* n2 = source->GetFacet1V2(&t2);
    e->SetNormals(facet, source->GetVertex1(), n1, t1, source->GetVertex2(), n2, t2);
}

}  // namespace

G3Facet* G3Surface::AddFacet(GArrayCollection* edges, int facetFlags, int surfaceNumber) {
    const int n = edges->size();
    if (n <= 2) return nullptr;
    if (RunsBackAlongAnEdge(n, [&](int i, G3Vertex** a, G3Vertex** b) {
            const G3Edge* e = At<G3Edge>(edges, i);
            *a = e->GetVertex1();
            *b = e->GetVertex2();
        })) {
        GTrace("Facet runs back along an edge in AddFacet. Skip.");
        return nullptr;
    }
    G3Facet* facet = new G3Facet();
    facet->SetFlags(facetFlags);
    facet->SetSurface(surfaceNumber);
    int made = 0;
    for (int i = 0; i < n; ++i) {
        G3Edge* source = At<G3Edge>(edges, i);
        edgeFlags = static_cast<int>(source->GetFlags());
        G3Edge* e = AddEdge(source->GetVertex1(), source->GetVertex2(), facet);
        if (e == nullptr) continue;
        TakeCorners(e, facet, source);
        ++made;
    }
    if (made > 2) {
        facet->FormPlaneEquation();
        return AddFacetToCollection(facet);
    }
    facet->RemoveEdges();
    delete facet;
    return nullptr;
}

G3Facet* G3Surface::AddFacetEdges(G3Facet* facet, G3EdgeList* contour) {
    const int n = contour->size();
    for (int i = 0; i < n; ++i) {
        G3Edge* source = At<G3Edge>(contour, i);
        edgeFlags = static_cast<int>(source->GetFlags());
        G3Edge* e = AddEdge(source->GetVertex1(), source->GetVertex2(), facet);
        if (e != nullptr) TakeCorners(e, facet, source);
    }
    return facet;
}

int G3Surface::AddOneFacetFromVertices(G3Vertex* vertices, int n) {
    const int before = GetVertexCount();
    ScratchArray<int> ids(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) {
        AddVertex(vertices[i].GetXYZ(), 0);
        ids[i] = before + i;
    }
    if (n <= 2) return before;
    return AddFacet(n, ids.get(), 1, nullptr, nullptr) != nullptr ? GetVertexCount() : 0;
}

int G3Surface::GetCountEdges(G3Vertex* a, G3Vertex* b, GArrayCollection* scratch) {
    a->GetEdges(b, scratch);
    int sides = 0;
    for (int i = 0; i < scratch->size(); ++i) {
        const G3Edge* e = At<G3Edge>(scratch, i);
        sides += SidesOf(e->GetFacet1()) + SidesOf(e->GetFacet2());
    }
    return sides;
}

// --- poly-edges -------------------------------------------------------------------

G3PolyEdge* G3Surface::AddPolyEdge(int n, G3Vertex** vertices) {
    if (n < 2) return nullptr;
    if (polyEdgeList == nullptr) polyEdgeList = new GArrayCollection();
    if (polyEdgeVertexList == nullptr) polyEdgeVertexList = new GArrayCollection();
    const int first = polyEdgeVertexList->size();
    for (int i = 0; i < n; ++i) polyEdgeVertexList->add(vertices[i]);
    return AddPolyEdgeToCollection(new G3PolyEdge(n, first));
}

G3PolyEdge* G3Surface::AddPolyEdge(int n, int* vertexIds) {
    if (n < 2) return nullptr;
    ScratchArray<G3Vertex*> vertices(n);
    for (int i = 0; i < n; ++i) vertices[i] = At<G3Vertex>(vertexList, vertexIds[i]);
    return AddPolyEdge(n, vertices.get());
}

void G3Surface::GetPolyEdge(int index, int* count, G3Vertex*** vertices) {
    const G3PolyEdge* p = At<G3PolyEdge>(polyEdgeList, index);
    *count = p->GetVertexCount();
    // The run lives inside the poly-edge vertex array, whose entries are the
    // vertex pointers themselves.
    *vertices = reinterpret_cast<G3Vertex**>(polyEdgeVertexList->toArray()) + p->GetFirstIndex();
}

void G3Surface::GetPolyEdge(int index, int segment, G3Vertex** a, G3Vertex** b) {
    const G3PolyEdge* p = At<G3PolyEdge>(polyEdgeList, index);
    const int first = p->GetFirstIndex();
    const int count = p->GetVertexCount();
    *a = At<G3Vertex>(polyEdgeVertexList, first + segment);
    *b = At<G3Vertex>(polyEdgeVertexList, first + (segment + 1) % count);
}

// --- edge splitting ---------------------------------------------------------------

void G3Surface::SplitEdge(G3Edge* edge, int n, G3Vertex** given, bool reverse) {
    if (n < 1) return;
    if (reverse) std::reverse(given, given + n);

    // The chain runs through distinct vertices other than the edge's ends:
    // an end of the edge would make an edge from a vertex to itself, and a
    // vertex met again would close a loop inside the chain. Such entries are
    // passed over (a repeated vertex is used where it first appears); when
    // none is left the edge stays as it is.
    ScratchArray<G3Vertex*> kept(n);
    G3Vertex** const vertices = kept.get();
    {
        // Long chains look their vertices up in a set instead of the run.
        constexpr int kScanLimit = 16;
        std::unordered_set<const G3Vertex*> met;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            G3Vertex* v = given[i];
            if (v == edge->GetVertex1() || v == edge->GetVertex2()) continue;
            if (n <= kScanLimit ? std::find(vertices, vertices + k, v) != vertices + k : !met.insert(v).second)
                continue;
            vertices[k++] = v;
        }
        n = k;
    }
    if (n == 0) return;

    G3Facet* facets[2] = {edge->GetFacet1(), edge->GetFacet2()};
    const long flags = edge->GetFlags();
    ScratchArray<G3Edge*> chain(n + 1);
    for (int k = 0; k <= n; ++k) {
        G3Vertex* from = k == 0 ? edge->GetVertex1() : vertices[k - 1];
        G3Vertex* to = k == n ? edge->GetVertex2() : vertices[k];
        G3Edge* e = new G3Edge(from, to);
        e->SetFacet1(facets[0]);
        e->SetFacet2(facets[1]);
        e->SetFlags(flags);
        chain[k] = e;
    }

    // The corners at the old edge's ends stay at the same points.
    if (edge->HasGeometry()) {
        G3TexCoo* t = nullptr;
        G3Normal* nn = edge->GetFacet1V1(&t);
        chain[0]->SetFacet1V1(nn, t);
        nn = edge->GetFacet1V2(&t);
        chain[n]->SetFacet1V2(nn, t);
        nn = edge->GetFacet2V1(&t);
        chain[0]->SetFacet2V1(nn, t);
        nn = edge->GetFacet2V2(&t);
        chain[n]->SetFacet2V2(nn, t);
    }

    for (G3Facet* f : facets)
        if (f != nullptr) f->DivideEdge(edge, n + 1, chain.get());

    for (int k = n; k >= 0; --k) {
        G3Edge* e = chain[k];
        AddEdgeToCollection(e);
        e->GetVertex1()->AddEdge(e);
        e->GetVertex2()->AddEdge(e);
    }

    // Corner data inside the old edge: interpolated at each new vertex, per
    // facet, into new pool elements. The new edges are in the vertex lists
    // now, so SetNormal reaches both edges that meet at the vertex.
    if (edge->HasGeometry()) {
        for (int k = n - 1; k >= 0; --k) {
            G3Vertex* v = vertices[k];
            for (G3Facet* f : facets) {
                if (f == nullptr) continue;
                G3Normal* normal = nullptr;
                G3TexCoo* texCoo = nullptr;
                f->Interpolate(edge, v->GetXYZ(), &normal, &texCoo);
                G3Normal* pooledNormal = normal ? AddNormal(normal) : nullptr;
                G3TexCoo* pooledTexCoo = texCoo ? AddTexCoo(texCoo) : nullptr;
                f->SetNormal(v, pooledNormal, pooledTexCoo, false);
                delete normal;
                delete texCoo;
            }
        }
    }

    edge->GetVertex1()->RemoveEdge(edge);
    edge->GetVertex2()->RemoveEdge(edge);
    edge->SetFacet1(nullptr);
    edge->SetFacet2(nullptr);
    edge->SetFacet1Edge(nullptr);
    edge->SetFacet2Edge(nullptr);
    RemoveEdge(edge);
}

void G3Surface::SplitEdge(G3Edge* edge, G3Vertex* vertex) { SplitEdge(edge, 1, &vertex, false); }

// --- whole-surface operations -----------------------------------------------------

// The sides at a vertex pair sum to an odd number only when one of the
// pair's edges has an odd number of sides of its own (a double-sided facet
// counts twice), and every edge with a facet lies in the rings of both its
// ends: so only such edges, and edges from a vertex to itself (whose ring
// count takes in the whole ring), need the ring walk. The edges are looked
// at from the last one made, where an open border usually lies.
bool G3Surface::GetClosed() {
    auto oddSides = [](const G3Facet* f) { return f != nullptr && !f->GetDoubleSided(); };
    for (int i = GetEdgeCount() - 1; i >= 0; --i) {
        const G3Edge* e = At<G3Edge>(edgeList, i);
        G3Vertex* v1 = e->GetVertex1();
        G3Vertex* v2 = e->GetVertex2();
        if (v1 != v2 && oddSides(e->GetFacet1()) == oddSides(e->GetFacet2())) continue;
        if (v1->GetEdgeCount2(v2) % 2 != 0) return false;
    }
    return true;
}

namespace trelvik::detail {

bool IsClosedByRingWalk(G3Surface* surface) {
    GArrayCollection* edges = surface->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i) {
        const G3Edge* e = static_cast<const G3Edge*>(edges->get(i));
        if (e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) % 2 != 0) return false;
    }
    return true;
}

}  // namespace trelvik::detail

void G3Surface::ExtendDoubleSidedFacets() {
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) At<G3Facet>(facetList, i)->SetDoubleSided();
}

void G3Surface::FormPlaneEquation() {
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) At<G3Facet>(facetList, i)->FormPlaneEquation();
}

void G3Surface::NegPlane() {
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) At<G3Facet>(facetList, i)->NegPlane();
}

void G3Surface::ScaleCoo(double factor) {
    const int n = GetVertexCount();
    for (int i = 0; i < n; ++i) {
        double* p = At<G3Vertex>(vertexList, i)->GetXYZ();
        p[0] *= factor;
        p[1] *= factor;
        p[2] *= factor;
    }
}

void G3Surface::RealTransformation(const double matrix[4][4]) {
    G3Shell::RealTransformation(matrix);
    FormPlaneEquation();
}
