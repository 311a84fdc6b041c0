#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TList.h>
#include <trelvik/terrain/detail/G3TMemory.h>
#include <trelvik/terrain/detail/G3TMesh.h>

#include "G3TMeshCheck.h"

using namespace trelvik::detail;

// The sentinels of a new mesh: the dummy triangle is its own neighbour and
// carries the dummy edge on all sides; the dummy edge continues itself and
// lies on the dummy triangle; both belong to the mesh.
TEST(G3TMesh, SentinelsAreBondedToThemselves)
{
    G3TMesh mesh;
    G3TTriangle* dt = mesh.GetDummyTriangle();
    G3TEdge* de = mesh.GetDummyEdge();
    EXPECT_EQ(dt->GetMesh(), &mesh);
    EXPECT_EQ(de->GetMesh(), &mesh);
    for (int o = 0; o < 3; ++o) {
        G3TTriHandle h(dt, o);
        EXPECT_TRUE(h.IsDummy());
        G3TTriHandle s;
        s.Sym(h);
        EXPECT_EQ(s.GetTriangle(), dt);
        EXPECT_TRUE(s.IsDummy());
        EXPECT_EQ(h.EdgeOnSide(), G3TEdgeHandle(de, 0));
        EXPECT_TRUE(h.EdgeOnSide().IsDummy());
    }
    for (int o = 0; o < 2; ++o) {
        G3TEdgeHandle g(de, o);
        G3TEdgeHandle p;
        p.Pivot(g);
        EXPECT_EQ(p.GetEdge(), de);
        p.Next(g);
        EXPECT_EQ(p.GetEdge(), de);
        EXPECT_EQ(de->GetTriangle(o).GetTriangle(), dt);
    }
    EXPECT_EQ(mesh.GetHullCount(), 0);
    EXPECT_EQ(mesh.Verbosity(), 0);
    EXPECT_TRUE(mesh.Option(0));
    EXPECT_FALSE(mesh.Option(1));
    EXPECT_FALSE(mesh.Option(-3));
    EXPECT_TRUE(mesh.AlwaysTrue());
}

// Elements keep their addresses and the lists their order while others are
// made and deleted; deleting an address that is not an element of the list
// changes nothing; the get operations follow the list order.
TEST(G3TMesh, ListsKeepAddressesAndOrder)
{
    G3TMesh mesh;
    std::vector<G3TVertex*> out;
    EXPECT_FALSE(mesh.GetVertices(out));
    out.push_back(nullptr);
    EXPECT_FALSE(mesh.GetVertices(out));
    EXPECT_EQ(out.size(), 1u); // untouched

    std::vector<G3TVertex*> made;
    for (int i = 0; i < 1000; ++i)
        made.push_back(mesh.MakeVertex(i, -i));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(made[i]->GetX().Value(), i);
        ASSERT_EQ(made[i]->GetY().Value(), -i);
        ASSERT_EQ(made[i]->GetMark(), 0);
        ASSERT_TRUE(made[i]->GetTriangle().IsNull());
        ASSERT_EQ(made[i]->GetG3Vertex(), nullptr);
        ASSERT_EQ(made[i]->GetUserData(), nullptr);
    }
    // Delete every third, make more: the survivors keep place and order, the
    // new ones go to the tail even when they reuse freed storage.
    for (int i = 0; i < 1000; i += 3)
        mesh.DeleteVertex(made[i]);
    std::vector<G3TVertex*> later;
    for (int i = 0; i < 10; ++i)
        later.push_back(mesh.MakeVertex(5000 + i, 0));
    ASSERT_TRUE(mesh.GetVertices(out));
    std::vector<G3TVertex*> expected;
    for (int i = 0; i < 1000; ++i)
        if (i % 3 != 0)
            expected.push_back(made[i]);
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(mesh.GetVertexCount(), expected.size());

    // Not an element: a vertex on the stack, one of another mesh, an inner
    // address of an element, null. Nothing changes.
    G3TVertex onStack(1.0, 1.0, 0);
    G3TMesh other;
    G3TVertex* foreign = other.MakeVertex(0.0, 0.0);
    mesh.DeleteVertex(&onStack);
    mesh.DeleteVertex(foreign);
    mesh.DeleteVertex(reinterpret_cast<G3TVertex*>(reinterpret_cast<char*>(made[1]) + 8));
    mesh.DeleteVertex(nullptr);
    mesh.DeleteTriangle(mesh.GetDummyTriangle());
    mesh.DeleteEdge(mesh.GetDummyEdge());
    EXPECT_EQ(mesh.GetVertexCount(), expected.size());
    EXPECT_EQ(other.GetVertexCount(), 1u);
    ASSERT_TRUE(mesh.GetVertices(out));
    EXPECT_EQ(out, expected);

    // Edges and triangles behave the same way.
    G3TEdge* e1 = mesh.MakeEdge(made[1], made[2]);
    G3TEdge* e2 = mesh.MakeEdge(made[2], made[4]);
    G3TTriangle* t1 = mesh.MakeTriangle(made[1], made[2], nullptr);
    G3TTriangle* t2 = mesh.MakeTriangle(made[2], made[4], made[5]);
    std::vector<G3TEdge*> edges;
    std::vector<G3TTriangle*> tris;
    ASSERT_TRUE(mesh.GetEdges(edges));
    ASSERT_TRUE(mesh.GetTriangles(tris));
    EXPECT_EQ(edges, (std::vector<G3TEdge*>{e1, e2}));
    EXPECT_EQ(tris, (std::vector<G3TTriangle*>{t1, t2}));
    mesh.DeleteEdge(e1);
    mesh.DeleteTriangle(t2);
    mesh.DeleteTriangle(t2); // a second delete of the same address: no change
    ASSERT_TRUE(mesh.GetEdges(edges));
    ASSERT_TRUE(mesh.GetTriangles(tris));
    EXPECT_EQ(edges, (std::vector<G3TEdge*>{e2}));
    EXPECT_EQ(tris, (std::vector<G3TTriangle*>{t1}));
}

TEST(G3TMesh, NewElementsFaceTheSentinels)
{
    G3TMesh mesh;
    G3TVertex* a = mesh.MakeVertex(0.0, 0.0);
    G3TVertex* b = mesh.MakeVertex(1.0, 0.0);
    G3TVertex* c = mesh.MakeVertex(0.0, 1.0);
    G3TTriangle* t = mesh.MakeTriangle(a, b, c);
    EXPECT_EQ(t->GetMesh(), &mesh);
    EXPECT_EQ(t->GetVertex(1), a);
    EXPECT_EQ(t->GetVertex(2), b);
    EXPECT_EQ(t->GetVertex(0), c);
    EXPECT_EQ(t->GetMark(), 0);
    EXPECT_FALSE(t->GetFlag());
    for (int o = 0; o < 3; ++o) {
        EXPECT_EQ(t->GetTriangle(o), G3TTriHandle(mesh.GetDummyTriangle(), 0));
        EXPECT_EQ(t->GetEdge(o), G3TEdgeHandle(mesh.GetDummyEdge(), 0));
    }
    G3TEdge* e = mesh.MakeEdge(a, b);
    EXPECT_EQ(e->GetVertex(0), a);
    EXPECT_EQ(e->GetVertex(1), b);
    EXPECT_EQ(e->GetMark(), 0);
    for (int o = 0; o < 2; ++o) {
        EXPECT_EQ(e->GetEdge(o), G3TEdgeHandle(mesh.GetDummyEdge(), 0));
        EXPECT_EQ(e->GetTriangle(o), G3TTriHandle(mesh.GetDummyTriangle(), 0));
    }
    // A record outside any mesh (a break line of the facade): null handles.
    G3TEdge record(nullptr, a, b);
    EXPECT_TRUE(record.GetEdge(0).IsNull());
    EXPECT_TRUE(record.GetTriangle(1).IsNull());
    EXPECT_FALSE(G3TEdgeHandle(&record, 0).IsDummy());
}

// Copies take the vertices, handles, mesh and flag, never the mark; a
// copied vertex starts without surface link and user data.
TEST(G3TMesh, CopyingElements)
{
    G3TMesh mesh;
    G3TVertex* a = mesh.MakeVertex(1.0, 2.0);
    G3TVertex* b = mesh.MakeVertex(3.0, 4.0);
    G3TTriangle* t = mesh.MakeTriangle(a, b, nullptr);
    t->SetMark(7);
    t->SetFlag(3);
    G3TTriangle* u = mesh.MakeTriangle(b, a, nullptr);
    G3TTriHandle(t, 0).Bond(G3TTriHandle(u, 0));

    G3TTriangle copy(*t);
    EXPECT_EQ(copy.GetMark(), 0);
    EXPECT_TRUE(copy.GetFlag());
    EXPECT_EQ(copy.GetMesh(), &mesh);
    EXPECT_EQ(copy.GetVertex(1), a);
    EXPECT_EQ(copy.GetTriangle(0), G3TTriHandle(u, 0));
    G3TTriangle assigned;
    assigned.SetMark(9);
    assigned.Assign(*t);
    EXPECT_EQ(assigned.GetMark(), 9);
    EXPECT_EQ(assigned.GetVertex(2), b);

    G3TEdge* e = mesh.MakeEdge(a, b);
    e->SetMark(1);
    e->SetFlag(1);
    // Constraint edges on sides are copied with the triangle, and the copy
    // is independent of the original.
    G3TTriHandle(t, 1).AttachEdge(G3TEdgeHandle(e, 1));
    G3TTriangle withEdge(*t);
    EXPECT_EQ(withEdge.GetEdge(1), G3TEdgeHandle(e, 1));
    EXPECT_TRUE(G3TTriHandle(&withEdge, 0).EdgeOnSide().IsDummy());
    G3TTriHandle(&withEdge, 1).DetachEdge();
    EXPECT_TRUE(withEdge.GetEdge(1).IsDummy());
    EXPECT_EQ(t->GetEdge(1), G3TEdgeHandle(e, 1));
    assigned = *t;
    EXPECT_EQ(assigned.GetEdge(1), G3TEdgeHandle(e, 1));
    assigned = copy; // copied before the edge was attached
    EXPECT_TRUE(assigned.GetEdge(1).IsDummy());
    G3TTriHandle(t, 1).DetachEdge();

    G3TEdge ecopy(*e);
    EXPECT_EQ(ecopy.GetMark(), 0);
    EXPECT_TRUE(ecopy.GetFlag());
    EXPECT_EQ(ecopy.GetVertex(0), a);

    a->SetZ(5.0);
    a->SetMark(1);
    a->SetTriangle(G3TTriHandle(t, 2));
    int data = 0;
    a->SetUserData(&data);
    a->SetG3Vertex(reinterpret_cast<G3Vertex*>(&data));
    G3TVertex vcopy(*a);
    EXPECT_EQ(vcopy.GetX().Value(), 1.0);
    EXPECT_EQ(vcopy.GetZ().Value(), 5.0);
    EXPECT_EQ(vcopy.GetMark(), 1);
    EXPECT_EQ(vcopy.GetTriangle(), G3TTriHandle(t, 2));
    EXPECT_EQ(vcopy.GetUserData(), nullptr);
    EXPECT_EQ(vcopy.GetG3Vertex(), nullptr);
    G3TVertex plain;
    EXPECT_EQ(plain.GetX().Value(), 0.0);
    EXPECT_TRUE(plain.GetTriangle().IsNull());
}

// Handle identities on a real triangulation: Next and Prev three times,
// Sym twice, the rotations around a vertex, and the direction convention
// (a neighbour's origin is this side's destination).
TEST(G3TTriHandle, AlgebraIdentities)
{
    G3TMesh mesh;
    for (const auto& p : g3t_test::RandomPoints(60, 21, 10.0))
        mesh.MakeVertex(p.first, p.second);
    G3TDelaunayBuilder(&mesh).Build();
    ASSERT_TRUE(g3t_test::CheckTriangulation(mesh));
    for (G3TTriangle& t : mesh.Triangles()) {
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            G3TTriHandle g = h;
            g.Next();
            EXPECT_EQ(g.Org(), h.Dest());
            EXPECT_EQ(g.Dest(), h.Apex());
            g.Next();
            g.Next();
            EXPECT_EQ(g, h);
            g.Prev();
            EXPECT_EQ(g.Org(), h.Apex());
            EXPECT_EQ(g.Dest(), h.Org());
            g.Prev();
            g.Prev();
            EXPECT_EQ(g, h);

            G3TTriHandle s;
            s.Sym(h);
            if (s.IsDummy())
                continue;
            EXPECT_EQ(s.Org(), h.Dest());
            EXPECT_EQ(s.Dest(), h.Org());
            G3TTriHandle back;
            back.Sym(s);
            EXPECT_EQ(back, h);

            // OrgNext turns counter-clockwise around the origin: same origin,
            // and OrgPrev undoes it. DestNext keeps the destination.
            G3TTriHandle r;
            r.OrgNext(h);
            if (!r.IsDummy()) {
                EXPECT_EQ(r.Org(), h.Org());
                EXPECT_EQ(r.Dest(), h.Apex());
                G3TTriHandle undo;
                undo.OrgPrev(r);
                EXPECT_EQ(undo, h);
            }
            r.DestNext(h);
            EXPECT_EQ(r.Dest(), h.Dest());
            G3TTriHandle rn;
            rn.RightNext(h);
            G3TTriHandle manual;
            manual.Sym(h);
            manual.Next();
            manual.Sym();
            EXPECT_EQ(rn, manual);
        }
    }

    // A full turn of OrgNext around an interior vertex comes back.
    G3TVertex* v = nullptr;
    G3TTriHandle start;
    for (G3TTriangle& t : mesh.Triangles()) {
        for (int o = 0; o < 3 && !v; ++o) {
            G3TTriHandle h(&t, o);
            G3TTriHandle r = h;
            int steps = 0;
            do {
                r.OrgNext();
                ++steps;
            } while (!r.IsDummy() && r != h && steps < 100);
            if (r == h) {
                v = h.Org();
                start = h;
            }
        }
        if (v)
            break;
    }
    ASSERT_NE(v, nullptr);
}

TEST(G3TTriHandle, BondDissolveAndEdges)
{
    G3TMesh mesh;
    G3TVertex* a = mesh.MakeVertex(0.0, 0.0);
    G3TVertex* b = mesh.MakeVertex(1.0, 0.0);
    G3TVertex* c = mesh.MakeVertex(0.0, 1.0);
    G3TVertex* d = mesh.MakeVertex(1.0, 1.0);
    G3TTriHandle h(mesh.MakeTriangle(b, c, a), 0); // side b-c
    G3TTriHandle k(mesh.MakeTriangle(c, b, d), 0); // side c-b
    h.Bond(k);
    G3TTriHandle s;
    s.Sym(h);
    EXPECT_EQ(s, k);
    s.Sym(k);
    EXPECT_EQ(s, h);
    h.Dissolve();
    s.Sym(h);
    EXPECT_TRUE(s.IsDummy());
    s.Sym(k);
    EXPECT_EQ(s, h); // dissolve is one-sided

    // SetOrg / SetDest / SetApex / SetVertices write the handle's slots.
    G3TTriHandle n;
    n.Next(h);
    n.SetVertices(d, a, b);
    EXPECT_EQ(n.Org(), d);
    EXPECT_EQ(n.Dest(), a);
    EXPECT_EQ(n.Apex(), b);
    EXPECT_EQ(h.Apex(), a);
    EXPECT_EQ(h.Org(), b);

    // A constraint edge attached to a side and read back from both ends.
    G3TEdge* e = mesh.MakeEdge(c, b);
    G3TEdgeHandle eh(e, 1);
    EXPECT_EQ(eh.Org(), b);
    EXPECT_EQ(eh.Dest(), c);
    h.AttachEdge(eh);
    EXPECT_EQ(h.EdgeOnSide(), eh);
    G3TTriHandle back;
    back.TriangleOnSide(eh);
    EXPECT_EQ(back, h);
    h.DetachEdge();
    EXPECT_TRUE(h.EdgeOnSide().IsDummy());
    eh.DetachTriangle();
    back.TriangleOnSide(eh);
    EXPECT_TRUE(back.IsDummy());

    // Edge handle algebra.
    G3TEdgeHandle g(e, 0);
    G3TEdgeHandle gs;
    gs.Sym(g);
    EXPECT_EQ(gs, eh);
    gs.Sym();
    EXPECT_EQ(gs, g);
    G3TEdge* f = mesh.MakeEdge(b, d);
    G3TEdgeHandle fh(f, 0);
    g.Sym();   // from b to c
    g.Bond(fh); // b's continuation is f
    G3TEdgeHandle p;
    p.Pivot(g);
    EXPECT_EQ(p, fh);
    p.Pivot(fh);
    EXPECT_EQ(p, g);
    G3TEdgeHandle nx;
    nx.Next(G3TEdgeHandle(e, 0)); // e.edge[1 - 0]
    EXPECT_EQ(nx, fh);
    g.Dissolve();
    p.Pivot(g);
    EXPECT_TRUE(p.IsDummy());
    g.SetOrg(d);
    g.SetDest(a);
    EXPECT_EQ(e->GetVertex(1), d);
    EXPECT_EQ(e->GetVertex(0), a);
    EXPECT_TRUE(G3TEdgeHandle().IsNull());
    EXPECT_FALSE(G3TEdgeHandle().IsDummy());
    EXPECT_TRUE(G3TTriHandle().IsNull());
    EXPECT_FALSE(G3TTriHandle().IsDummy());
}

// The element list against a plain ordered model under random appends and
// erases across many blocks: forward and backward order, Front/Back/After
// (also after the tail is erased), liveness of erased and reused slots, and
// a Clear followed by reuse of the kept blocks.
TEST(G3TList, RandomEditsKeepTheOrderOfAModel)
{
    G3TList<G3TVertex> list;
    std::vector<G3TVertex*> model;
    std::vector<G3TVertex*> erased;
    unsigned state = 12345;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    auto check = [&]() {
        ASSERT_EQ(list.Size(), model.size());
        std::vector<G3TVertex*> forward, backward;
        for (G3TVertex& v : list)
            forward.push_back(&v);
        ASSERT_EQ(forward, model);
        for (auto it = list.end(); it != list.begin();) {
            --it;
            backward.push_back(&*it);
        }
        ASSERT_EQ(std::vector<G3TVertex*>(backward.rbegin(), backward.rend()), model);
        EXPECT_EQ(list.Front(), model.empty() ? nullptr : model.front());
        EXPECT_EQ(list.Back(), model.empty() ? nullptr : model.back());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_TRUE(list.Contains(model[i]));
            ASSERT_EQ(list.After(model[i]), i + 1 < model.size() ? model[i + 1] : nullptr);
        }
        const std::set<G3TVertex*> live(model.begin(), model.end());
        for (G3TVertex* e : erased)
            ASSERT_FALSE(live.count(e) == 0 && list.Contains(e));
    };
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 6000; ++step) {
            if (model.empty() || next(3) != 0) {
                model.push_back(list.Append(double(step), double(round), static_cast<unsigned char>(0)));
                ASSERT_EQ(model.back()->GetX().Value(), double(step));
            } else {
                // Erase the tail now and then, otherwise a random element.
                const std::size_t k = next(4) == 0 ? model.size() - 1 : next(static_cast<unsigned>(model.size()));
                ASSERT_TRUE(list.Erase(model[k]));
                ASSERT_FALSE(list.Erase(model[k]));
                erased.push_back(model[k]);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
            }
            if (step % 1500 == 0)
                check();
        }
        check();
        // Empty it from the tail, then clear what a new batch adds.
        while (model.size() > 100) {
            ASSERT_TRUE(list.Erase(model.back()));
            erased.push_back(model.back());
            model.pop_back();
        }
        check();
        if (round == 1) {
            list.Clear();
            erased.insert(erased.end(), model.begin(), model.end());
            model.clear();
            check();
        }
    }
}

// A list grown past its small blocks into huge-page blocks, and one whose
// size was reserved: order, liveness and erasure work the same in large
// blocks, an address inside a block that is no element is refused, and the
// reserved room holds the next elements in one piece.
TEST(G3TList, LargeAndReservedBlocksKeepOrderAndLiveness)
{
    constexpr std::size_t kCount = 150000; // several blocks of huge pages
    for (const bool reserve : {false, true}) {
        SCOPED_TRACE(reserve);
        G3TList<G3TVertex> list;
        if (reserve)
            list.Reserve(kCount);
        EXPECT_EQ(list.Size(), 0u);
        std::vector<G3TVertex*> model;
        for (std::size_t i = 0; i < kCount; ++i)
            model.push_back(list.Append(double(i), 0.0, static_cast<unsigned char>(0)));
        if (reserve) {
            const std::ptrdiff_t step = reinterpret_cast<char*>(model[1]) - reinterpret_cast<char*>(model[0]);
            for (std::size_t i = 1; i < kCount; ++i)
                ASSERT_EQ(reinterpret_cast<char*>(model[i]) - reinterpret_cast<char*>(model[i - 1]), step) << i;
        }
        // Erase every 7th element, and refuse a pointer into the middle of
        // an element of a large block.
        const G3TVertex* inside = reinterpret_cast<const G3TVertex*>(reinterpret_cast<char*>(model[kCount - 10]) + 8);
        EXPECT_FALSE(list.Erase(inside));
        std::vector<G3TVertex*> kept;
        for (std::size_t i = 0; i < kCount; ++i) {
            if (i % 7 == 3) {
                ASSERT_TRUE(list.Erase(model[i]));
                ASSERT_FALSE(list.Contains(model[i]));
            } else {
                kept.push_back(model[i]);
            }
        }
        // Freed slots are reused, but new elements still go to the tail.
        for (int i = 0; i < 100; ++i)
            kept.push_back(list.Append(-1.0 - i, 0.0, static_cast<unsigned char>(0)));
        ASSERT_EQ(list.Size(), kept.size());
        std::size_t k = 0;
        for (G3TVertex& v : list)
            ASSERT_EQ(&v, kept[k++]);
        for (G3TVertex* v : kept)
            ASSERT_TRUE(list.Contains(v));
        // Starting over: the cleared slots are used first, so reserving and
        // making as many elements again maps no new storage.
        list.Clear();
        const std::size_t mapped = g3t_memory::Mapped().live.load();
        list.Reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i)
            list.Append(double(i), 1.0, static_cast<unsigned char>(0));
        EXPECT_EQ(g3t_memory::Mapped().live.load(), mapped);
        EXPECT_EQ(list.Size(), kCount);
    }
}

// The mesh of a triangle stays its answer whether or not the triangle keeps
// constraint edges, and moving it keeps the edges.
TEST(G3TMesh, TriangleMeshWithAndWithoutEdges)
{
    G3TMesh mesh, other;
    G3TVertex* a = mesh.MakeVertex(0, 0);
    G3TVertex* b = mesh.MakeVertex(1, 0);
    G3TTriangle* t = mesh.MakeTriangle(a, b, nullptr);
    EXPECT_EQ(t->GetMesh(), &mesh);
    G3TEdge* e = mesh.MakeEdge(a, b);
    G3TTriHandle(t, 2).AttachEdge(G3TEdgeHandle(e, 0));
    EXPECT_EQ(t->GetMesh(), &mesh);
    EXPECT_EQ(t->GetEdge(2), G3TEdgeHandle(e, 0));
    EXPECT_TRUE(t->GetEdge(0).IsDummy());
    t->SetMesh(&other);
    EXPECT_EQ(t->GetMesh(), &other);
    EXPECT_EQ(t->GetEdge(2), G3TEdgeHandle(e, 0));
    t->SetMesh(&mesh);
    G3TTriangle plain(&other, a, b, nullptr);
    *t = plain; // no edges: the copy answers other's dummy edge
    EXPECT_EQ(t->GetMesh(), &other);
    EXPECT_EQ(t->GetEdge(2), G3TEdgeHandle(other.GetDummyEdge(), 0));
    G3TTriangle loose;
    EXPECT_EQ(loose.GetMesh(), nullptr);
    EXPECT_TRUE(loose.GetEdge(1).IsNull());

    // Marks and flags share words with links: each keeps its own value
    // through every change of the others, in both directions.
    for (unsigned mark : {0u, 1u, 0x80u, 0xFFu}) {
        G3TTriangle* u = mesh.MakeTriangle(a, b, nullptr);
        u->SetMark(static_cast<unsigned char>(mark));
        u->SetFlag(1);
        G3TTriHandle(u, 0).AttachEdge(G3TEdgeHandle(e, 1));
        u->SetMesh(&other);
        u->SetMesh(&mesh);
        EXPECT_EQ(u->GetMark(), mark);
        EXPECT_TRUE(u->GetFlag());
        EXPECT_EQ(u->GetMesh(), &mesh);
        EXPECT_EQ(u->GetEdge(0), G3TEdgeHandle(e, 1));
        u->SetFlag(0);
        u->SetMark(0);
        EXPECT_FALSE(u->GetFlag());
        EXPECT_EQ(u->GetEdge(0), G3TEdgeHandle(e, 1));

        G3TVertex* v = mesh.MakeVertex(2, 2);
        v->SetMark(static_cast<unsigned char>(mark));
        v->SetTriangle(G3TTriHandle(u, 2));
        EXPECT_EQ(v->GetMark(), mark);
        EXPECT_EQ(v->GetTriangle(), G3TTriHandle(u, 2));
        G3TVertex copy(*v);
        EXPECT_EQ(copy.GetMark(), mark);
        EXPECT_EQ(copy.GetTriangle(), G3TTriHandle(u, 2));
        v->SetMark(0);
        EXPECT_EQ(v->GetTriangle(), G3TTriHandle(u, 2));
        v->SetTriangle(G3TTriHandle());
        v->SetMark(static_cast<unsigned char>(mark));
        EXPECT_TRUE(v->GetTriangle().IsNull());
        EXPECT_EQ(G3TVertex(1, 1, static_cast<unsigned char>(mark)).GetMark(), mark);
    }
}

// A triangle packs its mesh word into the spare bits of its vertex and
// neighbour words. Random edits of every field, copies and assignments
// included, against a plain record of what each field should read: no
// field may disturb another.
TEST(G3TTriangle, RandomEditsOfPackedFieldsMatchAPlainRecord)
{
    G3TMesh meshA, meshB;
    G3TMesh* meshes[2] = {&meshA, &meshB};
    std::vector<G3TVertex*> vertices{nullptr};
    for (int i = 0; i < 6; ++i)
        vertices.push_back(meshA.MakeVertex(i, i * i));
    std::vector<G3TTriangle*> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(meshA.MakeTriangle(vertices[1], vertices[2], vertices[3]));
    std::vector<G3TEdge*> edges;
    for (int i = 0; i < 3; ++i)
        edges.push_back(meshA.MakeEdge(vertices[1 + i], vertices[2 + i]));

    struct Record {
        G3TVertex* vertex[3];
        G3TTriHandle neighbour[3];
        // Constraint edges live in a record made by the first real one; until
        // then every side answers the current mesh's dummy edge.
        bool hasRecord;
        G3TEdgeHandle edge[3];
        G3TMesh* mesh;
        unsigned mark;
        bool flag;
    };
    auto expectMatches = [&](const G3TTriangle& t, const Record& r, int step) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(t.GetVertex(i), r.vertex[i]) << "step " << step << " vertex " << i;
            ASSERT_EQ(t.GetTriangle(i), r.neighbour[i]) << "step " << step << " neighbour " << i;
            const G3TEdgeHandle want = r.hasRecord ? r.edge[i] : G3TEdgeHandle(r.mesh->GetDummyEdge(), 0);
            ASSERT_EQ(t.GetEdge(i), want) << "step " << step << " edge " << i;
        }
        ASSERT_EQ(t.GetMesh(), r.mesh) << "step " << step;
        ASSERT_EQ(t.GetMark(), r.mark) << "step " << step;
        ASSERT_EQ(t.GetFlag(), r.flag) << "step " << step;
    };

    std::mt19937 rng(2024);
    G3TTriangle* t = meshA.MakeTriangle(vertices[1], vertices[2], vertices[3]);
    Record r{{vertices[3], vertices[1], vertices[2]},
        {G3TTriHandle(meshA.GetDummyTriangle(), 0), G3TTriHandle(meshA.GetDummyTriangle(), 0),
            G3TTriHandle(meshA.GetDummyTriangle(), 0)},
        false, {}, &meshA, 0, false};
    for (int step = 0; step < 5000; ++step) {
        const int i = static_cast<int>(rng() % 3);
        switch (rng() % 8) {
        case 0:
            r.vertex[i] = vertices[rng() % vertices.size()];
            t->SetVertex(i, r.vertex[i]);
            break;
        case 1:
            r.neighbour[i] = G3TTriHandle(others[rng() % others.size()], static_cast<int>(rng() % 3));
            t->SetTriangle(i, r.neighbour[i]);
            break;
        case 2:
            r.mark = rng() % 256;
            t->SetMark(static_cast<unsigned char>(r.mark));
            break;
        case 3:
            r.flag = rng() % 2 != 0;
            t->SetFlag(r.flag ? 1 : 0);
            break;
        case 4:
            r.mesh = meshes[rng() % 2];
            t->SetMesh(r.mesh);
            break;
        case 5:
        {
            const G3TEdgeHandle h = rng() % 3 == 0
                ? G3TEdgeHandle(r.mesh->GetDummyEdge(), 0)
                : G3TEdgeHandle(edges[rng() % edges.size()], static_cast<int>(rng() % 2));
            t->SetEdge(i, h);
            if (!r.hasRecord && h != G3TEdgeHandle(r.mesh->GetDummyEdge(), 0)) {
                r.hasRecord = true;
                for (G3TEdgeHandle& e : r.edge)
                    e = G3TEdgeHandle(r.mesh->GetDummyEdge(), 0);
            }
            if (r.hasRecord)
                r.edge[i] = h;
            break;
        }
        case 6: {
            // A copy carries everything but the mark.
            G3TTriangle copy(*t);
            Record c = r;
            c.mark = 0;
            expectMatches(copy, c, step);
            break;
        }
        default: {
            // Assigning onto a triangle with other contents keeps its mark.
            G3TTriangle target(&meshB, vertices[4], nullptr, vertices[5]);
            target.SetMark(0x5A);
            target.SetEdge(1, G3TEdgeHandle(edges[0], 1));
            target = *t;
            Record c = r; // the record, or its absence, comes along
            c.mark = 0x5A;
            expectMatches(target, c, step);
            break;
        }
        }
        expectMatches(*t, r, step);
    }
}
