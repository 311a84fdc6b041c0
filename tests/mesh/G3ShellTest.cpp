// Shell: pools with the id-equals-index rule, observer announcements, the
// sweeps of unreferenced elements, boxes and the transformation preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>

// Fails the build if G3Shell ever becomes copyable. Its pools are held through pointers, so a
// member-wise copy would leave two shells holding the same pools.
static_assert(!std::is_copy_constructible<G3Shell>::value, "a shell owns its pools");
static_assert(!std::is_copy_assignable<G3Shell>::value, "a shell owns its pools");

namespace {

// A shell with every pool, and the minimal topology building that the
// surface normally provides: edges linked into both vertex lists and into
// a facet's loop, joined to the pools with the next id and announced.
class FullShell : public G3Shell {
public:
    // A plain G3Shell creates only the vertex pool, as PlainShellHasOnlyVertices shows. Assigning
    // the other pools here makes AddNormal, AddTexCoo and AddPolyEdgeToCollection return elements
    // instead of nullptr.
    FullShell() {
        normalList = new GArrayCollection();
        texCooList = new GArrayCollection();
        edgeList = new GArrayCollection();
        facetList = new GArrayCollection();
        polyEdgeList = new GArrayCollection();
        polyEdgeVertexList = new GArrayCollection();
    }

    // Removes the vertex pool (and its vertices).
    void DropVertexPool() {
        // The pool is set back to nullptr after deletion so the shell sees no vertex pool at all,
        // which ShellWithoutVertexPoolInstallsNoPreview depends on.
        vertexList->clear(true);
        delete vertexList;
        vertexList = nullptr;
    }

    // The edge is linked into both vertex lists first, and only then into the facet loop. Its id
    // is the pool size taken before add, which keeps id equal to index: the third edge of a shell
    // gets id 2 and lands at index 2. OpenExDataEdge then announces it to the plugged-in observer.
    G3Edge* Edge(G3Vertex* a, G3Vertex* b, G3Facet* f = nullptr) {
        G3Edge* e = new G3Edge(a, b);
        a->AddEdge(e);
        b->AddEdge(e);
        if (f != nullptr) {
            if (e->GetFacet1() == nullptr) e->SetFacet1(f);
            f->AddEdge(e);
        }
        e->SetId(edgeList->size());
        edgeList->add(e);
        OpenExDataEdge(e);
        return e;
    }

    // Uses the same id-equals-index rule as Edge. OpenExDataFacet is what lets both the observer
    // and the registered providers see the new facet in the observer tests.
    G3Facet* Facet() {
        G3Facet* f = new G3Facet();
        f->SetId(facetList->size());
        facetList->add(f);
        OpenExDataFacet(f);
        return f;
    }

    // The three edges run a to b, b to c and c to a, all in f's loop. The plane is formed only
    // after the loop is complete.
    G3Facet* Triangle(G3Vertex* a, G3Vertex* b, G3Vertex* c) {
        G3Facet* f = Facet();
        Edge(a, b, f);
        Edge(b, c, f);
        Edge(c, a, f);
        f->FormPlaneEquation();
        return f;
    }

    // Each run is appended to the single shared polyEdgeVertexList, and the poly-edge stores only
    // its length and the index of its first vertex. With {a, b} then {b, c, d}, the second run
    // starts at index 2. AddPolyEdgeToCollection gives the id and makes the announcement.
    G3PolyEdge* PolyEdge(std::vector<G3Vertex*> run) {
        const int first = polyEdgeVertexList->size();
        for (G3Vertex* v : run) polyEdgeVertexList->add(v);
        return AddPolyEdgeToCollection(new G3PolyEdge(static_cast<int>(run.size()), first));
    }

    // Every kind of element: three vertices, a normal, a texture coordinate,
    // a triangle (three edges, one facet) and a poly-edge along its first side.
    G3PolyEdge* OneOfEachKind() {
        // The ids come out as vertices 0 to 2, normal 0, texture coordinate 0, edges 0 to 2, facet
        // 0 and poly-edge 0. BulkOpenAndCloseVisitTheSelectedKindsInOrder lists exactly these.
        G3Vertex* a = AddVertex(0, 0, 0);
        G3Vertex* b = AddVertex(1, 0, 0);
        G3Vertex* c = AddVertex(0, 1, 0);
        AddNormal(0, 0, 1);
        AddTexCoo(0, 0);
        Triangle(a, b, c);
        return PolyEdge({a, b});
    }

    using G3Shell::RemoveEdgeFromCollection;
};

// This is an unchecked static_cast, so the caller must name the type that the pool really holds.
template <class T>
T* At(GArrayCollection* pool, int i) {
    return static_cast<T*>(pool->get(i));
}

// Invariant 1 of the shell, for every pool that exists.
void ExpectIdsEqualIndexes(G3Shell& s) {
    // Pools a shell never created are null and are skipped, so the check also works on a plain
    // G3Shell.
    for (GArrayCollection* pool : {s.GetVertexList(), s.GetNormalList(), s.GetTexCooList(),
                                   s.GetEdgeList(), s.GetFacetList(), s.GetPolyEdgeList()}) {
        if (pool == nullptr) continue;
        for (int i = 0; i < pool->size(); ++i) EXPECT_EQ(At<G3Obj>(pool, i)->GetId(), i);
    }
}

// Records every announcement as "<Open|Close><Kind> <element id>".
class RecordingObserver : public G3ShellExDataProvider {
public:
    // The optional flag lets a test see that the shell deleted the observer, which
    // RemoveExDataProvider does.
    explicit RecordingObserver(bool* deleted = nullptr) : deleted(deleted) {}
    ~RecordingObserver() override {
        if (deleted) *deleted = true;
    }
    void OpenExDataEdge(G3Edge* e) override { Log("OpenEdge", e); }
    void OpenExDataPolyEdge(G3PolyEdge* p) override { Log("OpenPolyEdge", p); }
    void CloseExDataEdge(G3Edge* e) override { Log("CloseEdge", e); }
    void CloseExDataPolyEdge(G3PolyEdge* p) override { Log("ClosePolyEdge", p); }
    void OpenExDataVertex(G3Vertex* v) override { Log("OpenVertex", v); }
    void CloseExDataVertex(G3Vertex* v) override { Log("CloseVertex", v); }
    void OpenExDataNormal(G3Normal* n) override { Log("OpenNormal", n); }
    void CloseExDataNormal(G3Normal* n) override { Log("CloseNormal", n); }
    void OpenExDataTexCoo(G3TexCoo* t) override { Log("OpenTexCoo", t); }
    void CloseExDataTexCoo(G3TexCoo* t) override { Log("CloseTexCoo", t); }
    void OpenExDataFacet(G3Facet* f) override { Log("OpenFacet", f); }
    void CloseExDataFacet(G3Facet* f) override { Log("CloseFacet", f); }
    // The IsExData queries decide which kinds the bulk OpenExData and CloseExData visit. An empty
    // kinds string selects none.
    bool IsExDataEdge() override { return kinds.find('e') != std::string::npos; }
    bool IsExDataVertex() override { return kinds.find('v') != std::string::npos; }
    bool IsExDataNormal() override { return kinds.find('n') != std::string::npos; }
    bool IsExDataTexCoo() override { return kinds.find('t') != std::string::npos; }
    bool IsExDataFacet() override { return kinds.find('f') != std::string::npos; }
    bool IsExDataPolyEdge() override { return kinds.find('p') != std::string::npos; }

    // The id is read at the moment of the call. For a Close, that is the id the removed element
    // still carries.
    void Log(const char* what, G3Obj* element) {
        log.push_back(std::string(what) + " " + std::to_string(element->GetId()));
        elements.push_back(element);
    }

    // The order of the letters does not matter; only their presence does.
    std::string kinds;  // letters of the kinds that OpenExData visits
    std::vector<std::string> log;
    std::vector<G3Obj*> elements;
    // This may be null, in which case deletion is not reported.
    bool* deleted;
};

// A registered element provider that records which elements it was given.
class RecordingProvider : public G3ExDataProvider {
public:
    // Registration through G3Obj::AddProvider is static and process-wide. Any test that registers
    // this stack object removes it again before the object goes out of scope.
    void OnOpen(G3Obj* element) override { opened.push_back(element); }
    std::vector<G3Obj*> opened;
};

// --- pools and the id rule ---------------------------------------------------

TEST(G3ShellPools, PlainShellHasOnlyVertices) {
    // Without the matching pool, every add returns nullptr, and a refused poly-edge stays with the
    // caller, which deletes it.
    G3Shell s;
    EXPECT_NE(s.GetVertexList(), nullptr);
    EXPECT_EQ(s.GetNormalList(), nullptr);
    EXPECT_EQ(s.AddNormal(0, 0, 1), nullptr);
    EXPECT_EQ(s.AddTexCoo(0.5, 0.5), nullptr);
    double uv[2] = {0, 0};
    EXPECT_EQ(s.AddTexCoo(uv), nullptr);
    G3Normal n(0, 0, 1);
    EXPECT_EQ(s.AddNormal(&n), nullptr);
    EXPECT_EQ(s.GetEdgeCount(), 0);
    EXPECT_EQ(s.GetFacetCount(), 0);
    EXPECT_EQ(s.GetPolyEdgeCount(), 0);
    G3PolyEdge* p = new G3PolyEdge(2, 0);
    EXPECT_EQ(s.AddPolyEdgeToCollection(p), nullptr);
    delete p;
    G3Vertex* v = s.AddVertex(1, 2, 3, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetId(), 0);
    EXPECT_EQ(s.GetVertexCount(), 1);
    // The constructor argument sets the initial capacity of the vertex pool.
    G3Shell sized(8);
    EXPECT_EQ(sized.GetVertexList()->GetCapacity(), 8);
    // A shell may be deleted through either base.
    G3Shell* viaObserver = new G3Shell();
    viaObserver->AddVertex(0, 0, 0);
    delete static_cast<G3ShellExDataProvider*>(viaObserver);
    G3Shell* viaRoot = new G3Shell();
    viaRoot->AddVertex(0, 0, 0);
    delete static_cast<G3Obj*>(viaRoot);
}

// Removing an element moves the last element into the hole. Traced example for {2,1,0}: 0,1,2,3,4
// becomes 0,1,4,3, then 0,3,4, then 4,3.
TEST(G3ShellPools, RemovalMovesTheLastElementIntoTheHole) {
    struct Case {
        std::vector<int> removals;        // indexes removed one after the other
        std::vector<double> remainingX;   // x of the vertices left, in pool order
    };
    // Each index is read in the pool as it stands after the previous removal, not in the original
    // pool.
    const std::vector<Case> cases = {
        {{4}, {0, 1, 2, 3}},           // the last one: the pool only shortens
        {{1}, {0, 4, 2, 3}},           // the last one takes index and id 1
        {{0, 0}, {3, 1, 2}},           // twice at the front
        {{2, 1, 0}, {4, 3}},
        {{0, 0, 0, 0, 0}, {}},
    };
    // Each case gets a fresh shell, so the cases do not affect one another.
    for (const Case& c : cases) {
        FullShell s;
        for (int i = 0; i < 5; ++i) s.AddVertex(i, 0, 0);
        // None of these vertices has edges, so every removal is accepted.
        for (int index : c.removals) EXPECT_TRUE(s.RemoveVertex(At<G3Vertex>(s.GetVertexList(), index)));
        ASSERT_EQ(s.GetVertexCount(), static_cast<int>(c.remainingX.size()));
        for (int i = 0; i < s.GetVertexCount(); ++i)
            EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), i)->GetX(), c.remainingX[i]);
        ExpectIdsEqualIndexes(s);
    }
}

// Each pool loses a front or middle element. This leaves 3 normals, 3 texture coordinates, 2
// facets and the {b, c, d} poly-edge moved to index 0.
TEST(G3ShellPools, IdRuleHoldsInEveryPool) {
    FullShell s;
    for (int i = 0; i < 4; ++i) {
        s.AddNormal(0, 0, i);
        s.AddTexCoo(i, 0);
    }
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    G3Vertex* c = s.AddVertex(0, 1, 0);
    G3Vertex* d = s.AddVertex(1, 1, 0);
    s.Triangle(a, b, c);
    G3Facet* second = s.Triangle(b, d, c);
    s.Triangle(a, c, d);
    s.PolyEdge({a, b});
    s.PolyEdge({b, c, d});
    s.RemoveNormal(At<G3Normal>(s.GetNormalList(), 1));
    s.RemoveTexCoo(At<G3TexCoo>(s.GetTexCooList(), 0));
    EXPECT_TRUE(s.RemoveFacet(second));
    s.RemovePolyEdge(At<G3PolyEdge>(s.GetPolyEdgeList(), 0));
    EXPECT_EQ(s.GetNormalCount(), 3);
    EXPECT_EQ(s.GetTexCooCount(), 3);
    EXPECT_EQ(s.GetFacetCount(), 2);
    EXPECT_EQ(s.GetPolyEdgeCount(), 1);
    EXPECT_EQ(At<G3PolyEdge>(s.GetPolyEdgeList(), 0)->GetVertexCount(), 3);
    // After the {a, b} poly-edge is removed, its two run entries stay in the run pool: 2 + 3 = 5.
    EXPECT_EQ(s.GetPolyEdgeVertexList()->size(), 5) << "runs are never compacted";
    ExpectIdsEqualIndexes(s);
}

// A vertex that still has edges, and an edge that still has a facet, are both refused. The pools,
// the order and the links stay as they were; a keeps its two edges, ab and ca.
TEST(G3ShellPools, RefusedRemovalsChangeNothing) {
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    G3Vertex* c = s.AddVertex(0, 1, 0);
    G3Facet* f = s.Triangle(a, b, c);
    G3Edge* e = At<G3Edge>(s.GetEdgeList(), 0);
    EXPECT_FALSE(s.RemoveVertex(a));
    EXPECT_FALSE(s.RemoveEdge(e));
    EXPECT_EQ(s.GetVertexCount(), 3);
    EXPECT_EQ(s.GetEdgeCount(), 3);
    EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), 0), a);
    EXPECT_EQ(e->GetFacet1(), f);
    EXPECT_EQ(a->GetEdgeCount(), 2);
}

// Vertex b had keep and loose, and c had loose and after. Removing loose leaves one edge in each
// list, and the edge pool shrinks to 2 while ids stay equal to indexes.
TEST(G3ShellPools, RemoveEdgeUnlinksAFacetlessEdgeFromBothVertices) {
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    G3Vertex* c = s.AddVertex(2, 0, 0);
    G3Edge* keep = s.Edge(a, b);
    G3Edge* loose = s.Edge(b, c);
    G3Edge* after = s.Edge(a, c);
    EXPECT_TRUE(s.RemoveEdge(loose));
    EXPECT_FALSE(c->RemoveEdge(loose)) << "no longer in c's list";
    EXPECT_EQ(b->GetEdgeCount(), 1);
    EXPECT_EQ(b->GetFirstEdge(), keep);
    EXPECT_EQ(c->GetEdgeCount(), 1);
    EXPECT_EQ(c->GetFirstEdge(), after);
    EXPECT_EQ(c->GetLastEdge(), after);
    EXPECT_EQ(s.GetEdgeCount(), 2);
    ExpectIdsEqualIndexes(s);
    // Removing the facet of a triangle leaves its edges without facets and
    // out of the vertex lists.
    G3Vertex* d = s.AddVertex(0, 1, 0);
    s.Triangle(a, b, d);
    // The triangle's edges lose their facet and leave the vertex lists. Since d had no other edge,
    // it ends up with none.
    EXPECT_TRUE(s.RemoveFacet(At<G3Facet>(s.GetFacetList(), 0)));
    EXPECT_FALSE(d->HasEdges());
    EXPECT_EQ(s.GetFacetCount(), 0);
}

// --- observer ----------------------------------------------------------------

TEST(G3ShellObserver, AddsAndRemovalsAreAnnounced) {
    // The observer is plugged in before any element exists, so every add below is announced, in
    // call order, with the id given at that moment.
    FullShell s;
    bool deleted = false;
    RecordingObserver* obs = new RecordingObserver(&deleted);
    s.SetExDataProvider(obs);
    EXPECT_EQ(s.GetExDataProvider(), obs);
    G3Vertex* v0 = s.AddVertex(0, 0, 0);
    G3Vertex* v1 = s.AddVertex(1, 0, 0);
    G3Vertex* v2 = s.AddVertex(2, 0, 0);
    G3Normal* n = s.AddNormal(0, 0, 1);
    G3TexCoo* t = s.AddTexCoo(0, 1);
    G3Facet* f = s.Facet();
    G3Edge* e = s.Edge(v0, v1);
    G3PolyEdge* p = s.PolyEdge({v0, v1});
    const std::vector<std::string> opened = {"OpenVertex 0", "OpenVertex 1", "OpenVertex 2",
                                             "OpenNormal 0", "OpenTexCoo 0", "OpenFacet 0",
                                             "OpenEdge 0",   "OpenPolyEdge 0"};
    EXPECT_EQ(obs->log, opened);
    obs->log.clear();
    obs->elements.clear();
    // Removing v0 moves v2 into index 0 first; the Close names the removed one.
    v0->RemoveEdge(e);
    v1->RemoveEdge(e);
    EXPECT_TRUE(s.RemoveEdge(e));
    EXPECT_TRUE(s.RemoveVertex(v0));
    s.RemoveNormal(n);
    s.RemoveTexCoo(t);
    s.RemoveFacet(f);
    s.RemovePolyEdge(p);
    const std::vector<std::string> closed = {"CloseEdge 0",   "CloseVertex 0", "CloseNormal 0",
                                             "CloseTexCoo 0", "CloseFacet 0",  "ClosePolyEdge 0"};
    EXPECT_EQ(obs->log, closed);
    EXPECT_EQ(v2->GetId(), 0);
    // RemoveExDataProvider deletes the observer it was given, as the deleted flag shows. A second
    // call with nothing plugged in is allowed.
    s.RemoveExDataProvider();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(s.GetExDataProvider(), nullptr);
    s.RemoveExDataProvider();  // nothing plugged in: nothing happens
}

// The bulk visit runs vertices, normals, texture coordinates, edges, facets and then poly-edges,
// whatever order the kinds letters are written in.
TEST(G3ShellObserver, BulkOpenAndCloseVisitTheSelectedKindsInOrder) {
    FullShell s;
    s.OneOfEachKind();
    RecordingObserver* obs = new RecordingObserver();
    s.SetExDataProvider(obs);
    s.OpenExData();
    EXPECT_TRUE(obs->log.empty()) << "no kind selected";
    obs->kinds = "pfetnv";  // every kind; the visit order is the shell's
    s.OpenExData();
    const std::vector<std::string> all = {
        "OpenVertex 0", "OpenVertex 1", "OpenVertex 2", "OpenNormal 0", "OpenTexCoo 0",
        "OpenEdge 0",   "OpenEdge 1",   "OpenEdge 2",   "OpenFacet 0",  "OpenPolyEdge 0"};
    EXPECT_EQ(obs->log, all);
    obs->log.clear();
    obs->kinds = "ef";
    s.CloseExData();
    const std::vector<std::string> some = {"CloseEdge 0", "CloseEdge 1", "CloseEdge 2",
                                           "CloseFacet 0"};
    EXPECT_EQ(obs->log, some);
    s.RemoveExDataProvider();
}

// Registered providers receive only new facets and poly-edges, and nothing while the shell is
// locked. That is why only f and p arrive.
TEST(G3ShellObserver, NewFacetsAndPolyEdgesReachRegisteredProvidersUnlessLocked) {
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    RecordingProvider provider;
    G3Obj::AddProvider(&provider);
    G3Facet* f = s.Facet();
    G3PolyEdge* p = s.PolyEdge({a, b});
    s.Edge(a, b);  // edges and vertices are not announced to providers
    s.LockExDataProvider();
    s.Facet();
    s.PolyEdge({b, a});
    s.UnLockExDataProvider();
    // The provider lives on the stack and was registered process-wide, so it is removed before the
    // test returns.
    EXPECT_TRUE(G3Obj::RemoveExDataProvider(&provider));
    ASSERT_EQ(provider.opened.size(), 2u);
    EXPECT_EQ(provider.opened[0], f);
    EXPECT_EQ(provider.opened[1], p);
}

// --- sweeps ------------------------------------------------------------------

TEST(G3ShellSweeps, RemoveUnusedDeletesWhatNothingReferences) {
    // Removed here are the isolated vertex, the facet without edges, the loose edge b to d
    // together with the vertex d it strands, the normal and texture coordinate no edge refers to,
    // and the marked normal (the mark does not protect it). The USED bits are cleared again
    // afterwards.
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    s.AddVertex(5, 5, 5);  // isolated
    G3Vertex* c = s.AddVertex(0, 1, 0);
    G3Normal* unused = s.AddNormal(1, 0, 0);
    G3Normal* used = s.AddNormal(0, 0, 1);
    s.AddTexCoo(9, 9);
    G3TexCoo* usedT = s.AddTexCoo(0.5, 0.5);
    s.Facet();  // without edges
    G3Facet* tri = s.Triangle(a, b, c);
    G3Edge* first = At<G3Edge>(s.GetEdgeList(), 0);
    // This edge reference is the only thing that keeps "used" and "usedT" alive through the sweep.
    first->SetFacet2V2(used, usedT);
    // A facetless edge that was left in the vertex lists.
    G3Vertex* d = s.AddVertex(3, 0, 0);
    s.Edge(b, d);
    unused->SetMark();

    s.RemoveUnused();
    EXPECT_EQ(s.GetEdgeCount(), 3);
    EXPECT_EQ(s.GetVertexCount(), 3);
    EXPECT_EQ(s.GetFacetCount(), 1);
    EXPECT_EQ(At<G3Facet>(s.GetFacetList(), 0), tri);
    ASSERT_EQ(s.GetNormalCount(), 1);
    EXPECT_EQ(At<G3Normal>(s.GetNormalList(), 0), used);
    ASSERT_EQ(s.GetTexCooCount(), 1);
    EXPECT_EQ(At<G3TexCoo>(s.GetTexCooList(), 0), usedT);
    EXPECT_EQ(b->GetEdgeCount(), 2) << "the loose edge left b's list";
    for (int i = 0; i < s.GetVertexCount(); ++i)
        EXPECT_TRUE(At<G3Vertex>(s.GetVertexList(), i)->HasEdges());
    EXPECT_EQ(used->GetFlags() & G3OBJ_USED, 0);
    EXPECT_EQ(usedT->GetFlags() & G3OBJ_USED, 0);
    ExpectIdsEqualIndexes(s);

    // Nothing more to remove on an unchanged shell.
    s.RemoveUnused();
    EXPECT_EQ(s.GetEdgeCount(), 3);
    EXPECT_EQ(s.GetVertexCount(), 3);
    EXPECT_EQ(s.GetNormalCount(), 1);
    EXPECT_EQ(s.GetTexCooCount(), 1);
}

// With a poly-edge present, all three vertices survive, including the one that no run names.
TEST(G3ShellSweeps, PolyEdgesKeepEdgelessVertices) {
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    s.AddVertex(2, 0, 0);
    s.PolyEdge({a, b});
    s.RemoveUnused();
    EXPECT_EQ(s.GetVertexCount(), 3);
}

// --- ids, flags, boxes ---------------------------------------------------------

TEST(G3ShellIds, AssignIdsRenumbersEveryPoolButPolyEdges) {
    // Every pool is set to ids 100 and up. AssignIds renumbers all of them except the poly-edge,
    // which keeps 100 until the test resets it by hand.
    FullShell s;
    G3PolyEdge* p = s.OneOfEachKind();
    for (GArrayCollection* pool : {s.GetVertexList(), s.GetNormalList(), s.GetTexCooList(),
                                   s.GetEdgeList(), s.GetFacetList(), s.GetPolyEdgeList()})
        for (int i = 0; i < pool->size(); ++i) At<G3Obj>(pool, i)->SetId(100 + i);
    s.AssignIds();
    EXPECT_EQ(p->GetId(), 100);
    p->SetId(0);
    ExpectIdsEqualIndexes(s);
}

// Setting ORs the mask into each element, and clearing removes the masked bits: 0x31 cleared with
// 0x11 gives 0x20. An empty pool or a null pool is a no-op.
TEST(G3ShellIds, ChangeFlagsSetsAndClearsBitsOnAPool) {
    FullShell s;
    s.AddVertex(0, 0, 0)->SetFlags(0x1);
    s.AddVertex(1, 0, 0);
    s.ChangeVertexFlags(0x30, true);
    EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), 0)->GetFlags(), 0x31);
    EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), 1)->GetFlags(), 0x30);
    s.ChangeVertexFlags(0x11, false);
    EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), 0)->GetFlags(), 0x20);
    s.ChangeFacetFlags(0x1, true);  // an empty pool: nothing to do
    G3Shell::ChangeFlags(nullptr, 0x1, true);
}

// Each setter must touch only its own bit, and each clearer must return the flags to 0.
TEST(G3ShellIds, ShellFlagsUseTheirBits) {
    struct Flag {
        void (G3Shell::*set)();
        void (G3Shell::*clear)();
        bool (G3Shell::*get)() const;
        long bit;
    };
    const Flag flags[] = {
        {&G3Shell::SetSmooth, &G3Shell::ClearSmooth, &G3Shell::GetSmooth, 0x4},
        {&G3Shell::SetSolid, &G3Shell::ClearSolid, &G3Shell::GetSolid, 0x8},
        {&G3Shell::SetUpdated, &G3Shell::ClearUpdated, &G3Shell::GetUpdated, 0x10},
        {&G3Shell::SetTestConcave, &G3Shell::ClearTestConcave, &G3Shell::GetTestConcave,
         0x01000000},
        {&G3Shell::SetTestIntersect, &G3Shell::ClearTestIntersect, &G3Shell::GetTestIntersect,
         0x02000000},
        {&G3Shell::SetNoOnes, &G3Shell::ClearNoOnes, &G3Shell::GetNoOnes, 0x04000000},
        {&G3Shell::SetFacetedByACIS, &G3Shell::ClearFacetedByACIS, &G3Shell::GetFacetedByACIS,
         0x08000000},
    };
    for (const Flag& f : flags) {
        G3Shell s;
        (s.*f.set)();
        EXPECT_EQ(s.GetFlags(), f.bit);
        EXPECT_TRUE((s.*f.get)());
        (s.*f.clear)();
        EXPECT_EQ(s.GetFlags(), 0);
        EXPECT_FALSE((s.*f.get)());
    }
    G3Shell s;
    s.SetFacetedByACIS();
    // Bit 0x08000000 is read back through GetMark as well.
    EXPECT_TRUE(s.GetMark()) << "FacetedByACIS shares its bit with Mark";
}

// An empty shell overwrites the preset box with zeros. A single vertex gives a degenerate box
// whose largest size is 0.
TEST(G3ShellBoxes, EnvelopesOfVerticesAndTextureCoordinates) {
    FullShell s;
    GEnvelope box;
    box.Set(7, 9);
    s.FormEnvelope(&box);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.GetMin()[k], 0.0);
        EXPECT_EQ(box.GetMax()[k], 0.0);
    }
    s.AddVertex(2, -3, 4);
    s.FormEnvelope(&box);
    EXPECT_EQ(box.GetMin()[0], 2.0);
    EXPECT_EQ(box.GetMax()[1], -3.0);
    EXPECT_EQ(box.GetMaxSize(), 0.0);
    s.AddVertex(-1, 5, 4);
    s.AddVertex(0, 0, 10);
    s.FormEnvelope(&box);
    const double lo[3] = {-1, -3, 4}, hi[3] = {2, 5, 10};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.GetMin()[k], lo[k]);
        EXPECT_EQ(box.GetMax()[k], hi[k]);
    }
    s.AddTexCoo(0.5, 2);
    s.AddTexCoo(-1, 0.25);
    // Texture coordinates fill only x and y, so z stays at 0.
    s.FormTexCooEnvelope(&box);
    EXPECT_EQ(box.GetMin()[0], -1.0);
    EXPECT_EQ(box.GetMin()[1], 0.25);
    EXPECT_EQ(box.GetMax()[0], 0.5);
    EXPECT_EQ(box.GetMax()[1], 2.0);
    EXPECT_EQ(box.GetMin()[2], 0.0);
    EXPECT_EQ(box.GetMax()[2], 0.0);
}

// Every pool's capacity ends equal to its size, including the empty texture-coordinate, edge and
// facet pools, and the element order is kept.
TEST(G3ShellBoxes, ReallocByRealSizeTrimsEveryPool) {
    FullShell s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    s.AddNormal(0, 0, 1);
    s.PolyEdge({a, b});
    s.ReallocByRealSize();
    for (GArrayCollection* pool :
         {s.GetVertexList(), s.GetNormalList(), s.GetTexCooList(), s.GetEdgeList(),
          s.GetFacetList(), s.GetPolyEdgeList(), s.GetPolyEdgeVertexList()})
        EXPECT_EQ(pool->GetCapacity(), pool->size());
    EXPECT_EQ(At<G3Vertex>(s.GetVertexList(), 1), b);
}

// --- transformation ------------------------------------------------------------

// A tetrahedron-like fan: two triangles, with normals, off the origin.
class PreviewTest : public ::testing::Test {
protected:
    // The coordinates and planes are copied before any transform so restores can be compared bit
    // for bit. The triangle a, b, c lies in z = 3, and a, d, b lies in y = 2.
    PreviewTest() {
        a = s.AddVertex(1, 2, 3);
        b = s.AddVertex(4, 2, 3);
        c = s.AddVertex(1, 6, 3);
        d = s.AddVertex(1, 2, 8);
        f1 = s.Triangle(a, b, c);
        f2 = s.Triangle(a, d, b);
        n = s.AddNormal(0.6, 0.0, 0.8);
        for (int i = 0; i < s.GetVertexCount(); ++i) original.push_back(Coords(i));
        std::memcpy(plane1, f1->GetPlane(), sizeof plane1);
        std::memcpy(plane2, f2->GetPlane(), sizeof plane2);
        M4Identity(shift);
        shift[3][0] = 10;
        shift[3][1] = -5;
        shift[3][2] = 2;
        M4Identity(turn);
        M4RotateZ(turn, 0.7);
        M4Scale(turn, 2.0);
        turn[3][0] = 1;
    }

    // The coordinates are copied into a vector so EXPECT_EQ can compare whole points.
    std::vector<double> Coords(int i) {
        const double* p = At<G3Vertex>(s.GetVertexList(), i)->GetXYZ();
        return {p[0], p[1], p[2]};
    }

    // memcmp and EXPECT_EQ demand exact restoration, not approximate. A null observer shows the
    // preview has unplugged itself.
    void ExpectRestoredExactly() {
        for (int i = 0; i < s.GetVertexCount(); ++i) EXPECT_EQ(Coords(i), original[i]);
        EXPECT_EQ(std::memcmp(plane1, f1->GetPlane(), sizeof plane1), 0);
        EXPECT_EQ(std::memcmp(plane2, f2->GetPlane(), sizeof plane2), 0);
        EXPECT_EQ(n->GetX(), 0.6);
        EXPECT_EQ(n->GetY(), 0.0);
        EXPECT_EQ(n->GetZ(), 0.8);
        EXPECT_EQ(s.GetExDataProvider(), nullptr);
    }

    FullShell s;
    G3Vertex *a, *b, *c, *d;
    G3Facet *f1, *f2;
    G3Normal* n;
    std::vector<std::vector<double>> original;
    double plane1[4], plane2[4];
    double shift[4][4], turn[4][4];
};

// Shift then turn gives turn applied to the originals, not to the shifted points, because each
// Transformation starts from the saved state.
TEST_F(PreviewTest, TransformationsStartFromTheSavedStateAndCloseRestoresIt) {
    s.OpenTransformation(false, false);
    s.Transformation(shift);
    s.Transformation(turn);
    for (int i = 0; i < s.GetVertexCount(); ++i) {
        double expected[3];
        M4TransformPoint(expected, original[i].data(), turn);
        const std::vector<double> now = Coords(i);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(now[k], expected[k], 1e-12) << i << "/" << k;
    }
    // Facets and normals were not asked for: untouched throughout.
    EXPECT_EQ(std::memcmp(plane1, f1->GetPlane(), sizeof plane1), 0);
    EXPECT_EQ(n->GetX(), 0.6);
    s.CloseTransformation();
    ExpectRestoredExactly();
}

TEST_F(PreviewTest, PlanesAndNormalsFollowThePreviewWhenAsked) {
    // The sentinels occupy the scratch links that the preview borrows. The test checks that
    // OpenTransformation replaces the facet's link and that Close puts every link back.
    GObj sentinelFacet, sentinelVertex;
    f1->SetExData(&sentinelFacet);
    a->SetExData(&sentinelVertex);
    s.OpenTransformation(true, true);
    EXPECT_NE(f1->GetExData(), &sentinelFacet);
    s.Transformation(turn);
    // The rotated and scaled triangle f1 (in z = 3) stays parallel to z.
    EXPECT_NEAR(f1->GetPlane()[2], 1.0, 1e-12);
    EXPECT_NEAR(f1->GetPlane()[3], -6.0, 1e-12);
    // The normal turns and scales but does not move.
    double expected[3];
    const double original[3] = {0.6, 0.0, 0.8};
    M4TransformPoint(expected, original, turn);
    // Removing the translation row leaves only the linear part. The normal (0.6, 0, 0.8) is
    // rotated and doubled but not shifted by 1 in x.
    for (int k = 0; k < 3; ++k) expected[k] -= turn[3][k];
    EXPECT_NEAR(n->GetX(), expected[0], 1e-12);
    EXPECT_NEAR(n->GetY(), expected[1], 1e-12);
    EXPECT_NEAR(n->GetZ(), expected[2], 1e-12);
    s.CloseTransformation();
    ExpectRestoredExactly();
    // Every element gets back the scratch link it had before the preview.
    EXPECT_EQ(f1->GetExData(), &sentinelFacet);
    EXPECT_EQ(f2->GetExData(), nullptr);
    EXPECT_EQ(a->GetExData(), &sentinelVertex);
    EXPECT_EQ(b->GetExData(), nullptr);
    EXPECT_EQ(n->GetExData(), nullptr);
    // Vertex a lies on edges ab and ca of f1 and ad and ba of f2, which makes 4.
    EXPECT_EQ(a->GetEdgeCount(), 4) << "edge lists survive the restore";
}

TEST_F(PreviewTest, ShellWithoutVertexPoolInstallsNoPreview) {
    // Without a vertex pool no preview observer is installed. Transformation then changes neither
    // planes nor normals, and Close is harmless.
    s.DropVertexPool();
    s.OpenTransformation(true, true);
    EXPECT_EQ(s.GetExDataProvider(), nullptr);
    s.Transformation(turn);
    EXPECT_EQ(std::memcmp(plane1, f1->GetPlane(), sizeof plane1), 0);
    EXPECT_EQ(n->GetX(), 0.6);
    s.CloseTransformation();
}

// With no OpenTransformation, even a plugged-in observer that selects vertices leaves the
// coordinates as they were.
TEST_F(PreviewTest, TransformationWithoutPreviewChangesNothing) {
    RecordingObserver* other = new RecordingObserver();
    other->kinds = "v";
    s.SetExDataProvider(other);
    s.Transformation(turn);
    for (int i = 0; i < s.GetVertexCount(); ++i) EXPECT_EQ(Coords(i), original[i]);
    s.RemoveExDataProvider();
}

// Setting extended data on a spare poly-edge makes that value current, so the poly-edge added next
// gets a copy of it.
TEST_F(PreviewTest, RealTransformationMovesVerticesNormalsAndPolyEdgeData) {
    G3Point p1(0, 0, 0), p2(1, 0, 0), p3(0, 1, 0), p4(0, 0, 1);
    double m[4][4];
    M4Identity(m);
    m[0][1] = 0.5;
    G3PolyEdge tool;
    tool.SetExtEdgeData(nullptr, p1, p2, p3, p4, m);
    G3PolyEdge* pe = s.PolyEdge({a, b});
    G3ExDataProvider* provider = G3PolyEdgeDataProvider::GetInstance();
    G3Obj::ProviderSetExData(nullptr);  // back to the empty value for later tests
    ASSERT_NE(pe->GetOutExData(provider), nullptr);
    // Vertex a goes from (1, 2, 3) to (11, -3, 5). The record matrix becomes m times shift: row 3
    // turns into (10, -5, 2, 1) and [0][1] stays 0.5, while the four points are left untouched.
    s.RealTransformation(shift);
    EXPECT_EQ(Coords(0), (std::vector<double>{11, -3, 5}));
    EXPECT_NEAR(n->GetX(), 0.6, 1e-12) << "a translation does not move a normal";
    double got[4][4];
    G3Point q1, q2, q3, q4;
    pe->GetExtEdgeData(&q1, &q2, &q3, &q4, got);
    EXPECT_EQ(got[3][0], 10.0);
    EXPECT_EQ(got[3][1], -5.0);
    EXPECT_EQ(got[0][1], 0.5);
    EXPECT_EQ(q2.GetX(), 1.0) << "the points are not transformed";
}

}  // namespace
