// Shell: pools with the id-equals-index rule, the observer side, ids, flags,
// boxes and the sweeps of unreferenced elements.
#include <trelvik/mesh/G3Shell.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3PoolAt.h>

using trelvik::detail::At;

namespace {

// The growth step passed to the collection by the sized constructor. Only vertexList is created
// with it.
constexpr int kPoolGrowBy = 1024;

// A pool that was never created counts as zero. This lets the counts, sweeps and flag loops run
// over null pools without checks of their own.
int PoolSize(const GArrayCollection* pool) { return pool ? pool->size() : 0; }

// Invariant 1: the last element takes the freed index and id.
void RemoveByMovingLast(GArrayCollection* pool, G3Obj* element) {
    // This relies on the element's id equalling its index. Example: in a pool of 5, removing id 1
    // gives the last element (id 4) id 1, stores it at index 1, then drops slot 4. Removing the
    // last element itself rewrites it in place and then drops it. put must come before removeLast,
    // or index 4 would no longer exist.
    const int index = static_cast<int>(element->GetId());
    G3Obj* last = static_cast<G3Obj*>(pool->getLast());
    last->SetId(index);
    pool->put(index, last);
    pool->removeLast();
}

// The pool is taken by reference so the shell's member is nulled too. A second call on the same
// member then does nothing.
void DeletePool(GArrayCollection*& pool) {
    if (pool == nullptr) return;
    pool->clear(true);
    delete pool;
    pool = nullptr;
}

// Renumbers the pool from 0 so that ids equal indices again, the rule RemoveByMovingLast and the
// Add methods depend on.
void AssignPoolIds(GArrayCollection* pool) {
    const int n = PoolSize(pool);
    for (int i = 0; i < n; ++i) At<G3Obj>(pool, i)->SetId(i);
}

void MarkUsed(G3Obj* element) {
    if (element != nullptr) element->SetFlags(element->GetFlags() | G3OBJ_USED);
}

// Clears the used flag over pool, then sets it on every normal (or texture
// coordinate) that one of the four corners of some edge refers to.
void MarkCornersUsed(GArrayCollection* edges, GArrayCollection* pool, bool normals) {
    // Clearing first means a mark left over from an earlier pass cannot keep an element that no
    // edge still refers to.
    G3Shell::ChangeFlags(pool, G3OBJ_USED, false);
    const int n = PoolSize(edges);
    for (int i = 0; i < n; ++i) {
        G3Edge* e = At<G3Edge>(edges, i);
        G3TexCoo* t[4] = {nullptr, nullptr, nullptr, nullptr};
        // Each corner getter returns the normal and writes the texture coordinate through its
        // argument. Both kinds are gathered on every pass, but only one is marked.
        G3Normal* nrm[4] = {e->GetFacet1V1(&t[0]), e->GetFacet1V2(&t[1]), e->GetFacet2V1(&t[2]),
                            e->GetFacet2V2(&t[3])};
        // The cast to G3Obj gives the conditional operator a common type for G3Normal* and
        // G3TexCoo*. Null corners are skipped by MarkUsed.
        for (int k = 0; k < 4; ++k) MarkUsed(normals ? static_cast<G3Obj*>(nrm[k]) : t[k]);
    }
}

}  // namespace

// --- construction ------------------------------------------------------------

G3Shell::G3Shell() : G3Obj(0) { vertexList = new GArrayCollection(); }

// Only the vertex pool is created, with vertexCapacity as its starting capacity. An Add method
// whose pool is still null returns null without allocating.
G3Shell::G3Shell(int vertexCapacity) : G3Obj(0) {
    vertexList = new GArrayCollection(vertexCapacity, kPoolGrowBy);
}

G3Shell::~G3Shell() {
    DeletePool(vertexList);
    DeletePool(normalList);
    DeletePool(texCooList);
    DeletePool(edgeList);
    DeletePool(facetList);
    DeletePool(polyEdgeList);
    // The poly-edge vertex array is emptied with plain clear(), not the clear(true) that
    // DeletePool uses for the element pools.
    if (polyEdgeVertexList != nullptr) {
        polyEdgeVertexList->clear();
        delete polyEdgeVertexList;
        polyEdgeVertexList = nullptr;
    }
}

void G3Shell::Copy(GObj*) {}

void G3Shell::Normalize() {}

// --- counts ------------------------------------------------------------------

int G3Shell::GetVertexCount() const { return PoolSize(vertexList); }
int G3Shell::GetNormalCount() const { return PoolSize(normalList); }
int G3Shell::GetTexCooCount() const { return PoolSize(texCooList); }
int G3Shell::GetEdgeCount() const { return PoolSize(edgeList); }
int G3Shell::GetFacetCount() const { return PoolSize(facetList); }
int G3Shell::GetPolyEdgeCount() const { return PoolSize(polyEdgeList); }

// --- adding ------------------------------------------------------------------

G3Vertex* G3Shell::AddVertexToCollection(G3Vertex* vertex) {
    // The id is set to the current size before add, so it equals the index the element lands at;
    // for example, size 3 gives id 3 at index 3. The provider is told only after the element is in
    // the pool.
    if (vertexList == nullptr) return nullptr;
    vertex->SetId(vertexList->size());
    vertexList->add(vertex);
    OpenExDataVertex(vertex);
    return vertex;
}

G3Normal* G3Shell::AddNormalToCollection(G3Normal* normal) {
    if (normalList == nullptr) return nullptr;
    normal->SetId(normalList->size());
    normalList->add(normal);
    OpenExDataNormal(normal);
    return normal;
}

G3TexCoo* G3Shell::AddTexCooToCollection(G3TexCoo* texCoo) {
    if (texCooList == nullptr) return nullptr;
    texCoo->SetId(texCooList->size());
    texCooList->add(texCoo);
    OpenExDataTexCoo(texCoo);
    return texCoo;
}

G3PolyEdge* G3Shell::AddPolyEdgeToCollection(G3PolyEdge* polyEdge) {
    if (polyEdgeList == nullptr) return nullptr;
    polyEdge->SetId(polyEdgeList->size());
    polyEdgeList->add(polyEdge);
    // Besides the shell's provider, this also reaches ProviderOpenExData, which is where a
    // non-empty G3PolyEdgeDataProvider value can attach a record.
    OpenExDataPolyEdge(polyEdge);
    return polyEdge;
}

// The pool is checked before new, so no vertex is allocated when the pool is missing and the call
// returns null.
G3Vertex* G3Shell::AddVertex(double* xyz, unsigned long value) {
    if (vertexList == nullptr) return nullptr;
    return AddVertexToCollection(new G3Vertex(xyz, value));
}

G3Vertex* G3Shell::AddVertex(double x, double y, double z, unsigned long value) {
    if (vertexList == nullptr) return nullptr;
    return AddVertexToCollection(new G3Vertex(x, y, z, value));
}

G3Normal* G3Shell::AddNormal(double* xyz) {
    if (normalList == nullptr) return nullptr;
    return AddNormalToCollection(new G3Normal(xyz));
}

G3Normal* G3Shell::AddNormal(double x, double y, double z) {
    if (normalList == nullptr) return nullptr;
    return AddNormalToCollection(new G3Normal(x, y, z));
}

// Only the coordinates are copied, so the shell gets a separate normal and the caller keeps other.
G3Normal* G3Shell::AddNormal(G3Normal* other) {
    if (normalList == nullptr || other == nullptr) return nullptr;
    return AddNormalToCollection(new G3Normal(other->GetXYZ()));
}

G3TexCoo* G3Shell::AddTexCoo(double* uv) {
    if (texCooList == nullptr) return nullptr;
    return AddTexCooToCollection(new G3TexCoo(uv));
}

G3TexCoo* G3Shell::AddTexCoo(double u, double v) {
    if (texCooList == nullptr) return nullptr;
    return AddTexCooToCollection(new G3TexCoo(u, v));
}

G3TexCoo* G3Shell::AddTexCoo(G3TexCoo* other) {
    if (texCooList == nullptr || other == nullptr) return nullptr;
    return AddTexCooToCollection(new G3TexCoo(other->GetUV()));
}

// --- removing ----------------------------------------------------------------

void G3Shell::RemoveVertexFromCollection(G3Vertex* vertex) {
    // The element is taken out of the pool and the provider is told, but nothing is deleted. The
    // public Remove methods delete afterwards.
    RemoveByMovingLast(vertexList, vertex);
    CloseExDataVertex(vertex);
}

void G3Shell::RemoveNormalFromCollection(G3Normal* normal) {
    RemoveByMovingLast(normalList, normal);
    CloseExDataNormal(normal);
}

void G3Shell::RemoveTexCooFromCollection(G3TexCoo* texCoo) {
    RemoveByMovingLast(texCooList, texCoo);
    CloseExDataTexCoo(texCoo);
}

void G3Shell::RemoveEdgeFromCollection(G3Edge* edge) {
    RemoveByMovingLast(edgeList, edge);
    CloseExDataEdge(edge);
}

void G3Shell::RemoveFacetFromCollection(G3Facet* facet) {
    RemoveByMovingLast(facetList, facet);
    CloseExDataFacet(facet);
}

void G3Shell::RemovePolyEdgeFromCollection(G3PolyEdge* polyEdge) {
    RemoveByMovingLast(polyEdgeList, polyEdge);
    CloseExDataPolyEdge(polyEdge);
}

// A vertex that still has edges stays in the pool, and false tells the caller nothing happened.
bool G3Shell::RemoveVertex(G3Vertex* vertex) {
    if (vertex->HasEdges()) return false;
    RemoveVertexFromCollection(vertex);
    delete vertex;
    return true;
}

// An edge used by either facet is refused. An edge is only deleted once no facet refers to it.
bool G3Shell::RemoveEdge(G3Edge* edge) {
    if (edge->GetFacet1() != nullptr || edge->GetFacet2() != nullptr) return false;
    // An edge without facets may still be in its vertices' lists (one made
    // without a facet); deleting it there would leave the lists dangling.
    if (G3Vertex* v = edge->GetVertex1()) v->RemoveEdge(edge);
    if (G3Vertex* v = edge->GetVertex2()) v->RemoveEdge(edge);
    RemoveEdgeFromCollection(edge);
    delete edge;
    return true;
}

// The facet's edges are detached before it leaves the pool, and it always reports success.
bool G3Shell::RemoveFacet(G3Facet* facet) {
    facet->RemoveEdges();
    RemoveFacetFromCollection(facet);
    delete facet;
    return true;
}

// There is no check that an edge corner still refers to the normal; RemoveUnusedNormal calls this
// only for unmarked normals.
void G3Shell::RemoveNormal(G3Normal* normal) {
    RemoveNormalFromCollection(normal);
    delete normal;
}

void G3Shell::RemoveTexCoo(G3TexCoo* texCoo) {
    RemoveTexCooFromCollection(texCoo);
    delete texCoo;
}

void G3Shell::RemovePolyEdge(G3PolyEdge* polyEdge) {
    RemovePolyEdgeFromCollection(polyEdge);
    delete polyEdge;
}

// --- observer side -----------------------------------------------------------

void G3Shell::OpenExDataEdge(G3Edge* e) {
    if (exDataProvider) exDataProvider->OpenExDataEdge(e);
}

// Poly-edges and facets are the only kinds that also go through ProviderOpenExData. Their close
// counterparts make no such second call.
void G3Shell::OpenExDataPolyEdge(G3PolyEdge* p) {
    if (exDataProvider) exDataProvider->OpenExDataPolyEdge(p);
    ProviderOpenExData(p);
}

void G3Shell::CloseExDataEdge(G3Edge* e) {
    if (exDataProvider) exDataProvider->CloseExDataEdge(e);
}

void G3Shell::CloseExDataPolyEdge(G3PolyEdge* p) {
    if (exDataProvider) exDataProvider->CloseExDataPolyEdge(p);
}

void G3Shell::OpenExDataVertex(G3Vertex* v) {
    if (exDataProvider) exDataProvider->OpenExDataVertex(v);
}

void G3Shell::CloseExDataVertex(G3Vertex* v) {
    if (exDataProvider) exDataProvider->CloseExDataVertex(v);
}

void G3Shell::OpenExDataNormal(G3Normal* n) {
    if (exDataProvider) exDataProvider->OpenExDataNormal(n);
}

void G3Shell::CloseExDataNormal(G3Normal* n) {
    if (exDataProvider) exDataProvider->CloseExDataNormal(n);
}

void G3Shell::OpenExDataTexCoo(G3TexCoo* t) {
    if (exDataProvider) exDataProvider->OpenExDataTexCoo(t);
}

void G3Shell::CloseExDataTexCoo(G3TexCoo* t) {
    if (exDataProvider) exDataProvider->CloseExDataTexCoo(t);
}

void G3Shell::OpenExDataFacet(G3Facet* f) {
    if (exDataProvider) exDataProvider->OpenExDataFacet(f);
    ProviderOpenExData(f);
}

void G3Shell::CloseExDataFacet(G3Facet* f) {
    if (exDataProvider) exDataProvider->CloseExDataFacet(f);
}

bool G3Shell::IsExDataEdge() { return exDataProvider ? exDataProvider->IsExDataEdge() : false; }
bool G3Shell::IsExDataVertex() {
    return exDataProvider ? exDataProvider->IsExDataVertex() : false;
}
bool G3Shell::IsExDataNormal() {
    return exDataProvider ? exDataProvider->IsExDataNormal() : false;
}
bool G3Shell::IsExDataTexCoo() {
    return exDataProvider ? exDataProvider->IsExDataTexCoo() : false;
}
bool G3Shell::IsExDataFacet() { return exDataProvider ? exDataProvider->IsExDataFacet() : false; }
bool G3Shell::IsExDataPolyEdge() {
    return exDataProvider ? exDataProvider->IsExDataPolyEdge() : false;
}

void G3Shell::SetExDataProvider(G3ShellExDataProvider* provider) { exDataProvider = provider; }

// Deletes whatever SetExDataProvider last stored. After this, every observer call and every
// IsExData test does nothing or returns false.
void G3Shell::RemoveExDataProvider() {
    delete exDataProvider;
    exDataProvider = nullptr;
}

// Each pool is walked only if the provider asks for that kind. Without a provider every IsExData
// test is false, so the call does nothing.
void G3Shell::OpenExData() {
    if (IsExDataVertex())
        for (int i = 0; i < GetVertexCount(); ++i) OpenExDataVertex(At<G3Vertex>(vertexList, i));
    if (IsExDataNormal())
        for (int i = 0; i < GetNormalCount(); ++i) OpenExDataNormal(At<G3Normal>(normalList, i));
    if (IsExDataTexCoo())
        for (int i = 0; i < GetTexCooCount(); ++i) OpenExDataTexCoo(At<G3TexCoo>(texCooList, i));
    if (IsExDataEdge())
        for (int i = 0; i < GetEdgeCount(); ++i) OpenExDataEdge(At<G3Edge>(edgeList, i));
    if (IsExDataFacet())
        for (int i = 0; i < GetFacetCount(); ++i) OpenExDataFacet(At<G3Facet>(facetList, i));
    if (IsExDataPolyEdge())
        for (int i = 0; i < GetPolyEdgeCount(); ++i)
            OpenExDataPolyEdge(At<G3PolyEdge>(polyEdgeList, i));
}

void G3Shell::CloseExData() {
    if (IsExDataVertex())
        for (int i = 0; i < GetVertexCount(); ++i) CloseExDataVertex(At<G3Vertex>(vertexList, i));
    if (IsExDataNormal())
        for (int i = 0; i < GetNormalCount(); ++i) CloseExDataNormal(At<G3Normal>(normalList, i));
    if (IsExDataTexCoo())
        for (int i = 0; i < GetTexCooCount(); ++i) CloseExDataTexCoo(At<G3TexCoo>(texCooList, i));
    if (IsExDataEdge())
        for (int i = 0; i < GetEdgeCount(); ++i) CloseExDataEdge(At<G3Edge>(edgeList, i));
    if (IsExDataFacet())
        for (int i = 0; i < GetFacetCount(); ++i) CloseExDataFacet(At<G3Facet>(facetList, i));
    if (IsExDataPolyEdge())
        for (int i = 0; i < GetPolyEdgeCount(); ++i)
            CloseExDataPolyEdge(At<G3PolyEdge>(polyEdgeList, i));
}

// --- ids and flags -----------------------------------------------------------

void G3Shell::AssignIds() {
    // Poly-edges are left out, so polyEdgeList ids are not renumbered here.
    AssignTexCooIds();
    AssignNormalIds();
    AssignVertexIds();
    AssignEdgeIds();
    AssignFacetIds();
}

void G3Shell::AssignTexCooIds() { AssignPoolIds(texCooList); }
void G3Shell::AssignNormalIds() { AssignPoolIds(normalList); }
void G3Shell::AssignVertexIds() { AssignPoolIds(vertexList); }
void G3Shell::AssignEdgeIds() { AssignPoolIds(edgeList); }
void G3Shell::AssignFacetIds() { AssignPoolIds(facetList); }

// Static so it can run on any pool, including the helpers' pools. Setting ORs the bits in,
// clearing removes only those bits, and a null pool is skipped.
void G3Shell::ChangeFlags(GArrayCollection* elements, int bits, bool set) {
    const int n = PoolSize(elements);
    for (int i = 0; i < n; ++i) {
        G3Obj* e = At<G3Obj>(elements, i);
        if (set)
            e->SetFlags(e->GetFlags() | bits);
        else
            e->ClearFlags(bits);
    }
}

void G3Shell::ChangeFacetFlags(int bits, bool set) { ChangeFlags(facetList, bits, set); }
void G3Shell::ChangeEdgeFlags(int bits, bool set) { ChangeFlags(edgeList, bits, set); }
void G3Shell::ChangeNormalFlags(int bits, bool set) { ChangeFlags(normalList, bits, set); }
void G3Shell::ChangeTexCooFlags(int bits, bool set) { ChangeFlags(texCooList, bits, set); }
void G3Shell::ChangeVertexFlags(int bits, bool set) { ChangeFlags(vertexList, bits, set); }

// --- boxes -------------------------------------------------------------------

GEnvelope* G3Shell::FormEnvelope(GEnvelope* box) {
    // box must not be null. With no vertices it is reset by Init() and returned.
    const int n = GetVertexCount();
    if (n == 0) {
        box->Init();
        return box;
    }
    // The first vertex, then every further coordinate below or above, in
    // one pass over the pool's array.
    GObj** items = vertexList->toArray();
    double lo[3], hi[3];
    const double* first = static_cast<G3Vertex*>(items[0])->GetXYZ();
    // Example: vertices (1, 5, 0) and (3, 2, 4) give lo (1, 2, 0) and hi (3, 5, 4).
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = first[k];
    for (int i = 1; i < n; ++i) {
        const double* x = static_cast<G3Vertex*>(items[i])->GetXYZ();
        for (int k = 0; k < 3; ++k) {
            if (x[k] < lo[k]) lo[k] = x[k];
            if (x[k] > hi[k]) hi[k] = x[k];
        }
    }
    box->Init(lo, hi);
    return box;
}

GEnvelope* G3Shell::FormTexCooEnvelope(GEnvelope* box) {
    const int n = GetTexCooCount();
    box->Init();
    for (int i = 0; i < n; ++i) {
        const G3TexCoo* t = At<G3TexCoo>(texCooList, i);
        // Texture coordinates are placed in the z = 0 plane. The box starts at the first point
        // rather than from the emptied box, so that point is its first corner.
        const double p[3] = {t->GetU(), t->GetV(), 0.0};
        if (i == 0)
            box->Init(p);
        else
            box->Add(p);
    }
    return box;
}

void G3Shell::ReallocByRealSize() {
    // Also covers the poly-edge vertex array. Any pool that is null is skipped.
    for (GArrayCollection* pool : {vertexList, edgeList, facetList, texCooList, normalList,
                                   polyEdgeList, polyEdgeVertexList})
        if (pool != nullptr) pool->ReallocByRealSize();
}

// --- sweeps ------------------------------------------------------------------
// Each sweep deletes while it walks: the index advances only when the element
// at it stays, because a removal moves the last element into the index.

void G3Shell::RemoveUnused() {
    // Edges go first: RemoveEdge takes each unused edge out of its vertices' lists, so a vertex
    // left with no edges becomes removable in the vertex sweep of this same call.
    RemoveUnusedEdge();
    RemoveUnusedVertex();
    RemoveUnusedFacet();
    RemoveUnusedNormal();
    RemoveUnusedTexCoo();
}

void G3Shell::RemoveUnusedEdge() {
    // Example: [A, B, C] with A and C unused. At index 0, removing A moves C there, giving [C, B];
    // C is removed too, leaving [B]. B stays, the index reaches 1, and the loop ends.
    for (int i = 0; i < PoolSize(edgeList);) {
        G3Edge* e = At<G3Edge>(edgeList, i);
        if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr)
            RemoveEdge(e);
        else
            ++i;
    }
}

void G3Shell::RemoveUnusedVertex() {
    // Vertices used only through poly-edges have no edges, so while any poly-edge exists no vertex
    // is swept at all.
    if (GetPolyEdgeCount() > 0) return;
    for (int i = 0; i < PoolSize(vertexList);) {
        G3Vertex* v = At<G3Vertex>(vertexList, i);
        if (!v->HasEdges())
            RemoveVertex(v);
        else
            ++i;
    }
}

void G3Shell::RemoveUnusedFacet() {
    for (int i = 0; i < PoolSize(facetList);) {
        G3Facet* f = At<G3Facet>(facetList, i);
        if (!f->HasEdges())
            RemoveFacet(f);
        else
            ++i;
    }
}

void G3Shell::RemoveUnusedNormal() {
    // An empty or missing pool returns at once, which skips scanning every edge for nothing.
    if (GetNormalCount() == 0) return;
    MarkCornersUsed(edgeList, normalList, true);
    for (int i = 0; i < GetNormalCount();) {
        G3Normal* n = At<G3Normal>(normalList, i);
        if ((n->GetFlags() & G3OBJ_USED) == 0)
            RemoveNormal(n);
        else
            ++i;
    }
    // The used marks are cleared again so G3OBJ_USED does not stay set on the surviving normals
    // for other code.
    ChangeFlags(normalList, G3OBJ_USED, false);
}

void G3Shell::RemoveUnusedTexCoo() {
    if (GetTexCooCount() == 0) return;
    MarkCornersUsed(edgeList, texCooList, false);
    for (int i = 0; i < GetTexCooCount();) {
        G3TexCoo* t = At<G3TexCoo>(texCooList, i);
        if ((t->GetFlags() & G3OBJ_USED) == 0)
            RemoveTexCoo(t);
        else
            ++i;
    }
    // The same cleanup as for normals, so the survivors carry no used mark.
    ChangeFlags(texCooList, G3OBJ_USED, false);
}
