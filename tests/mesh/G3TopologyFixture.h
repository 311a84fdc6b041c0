// A tiny hand-built mesh for the vertex, edge and facet tests: it creates
// elements, threads them the way the surface does (a new edge takes its
// first facet as facet 1, a second facet takes the free side), deletes them
// at the end, and checks every link of the winged structure.
#ifndef TRELVIK_TESTS_MESH_G3TOPOLOGYFIXTURE_H
#define TRELVIK_TESTS_MESH_G3TOPOLOGYFIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Vertex.h>

class MiniMesh {
public:
    MiniMesh() = default;
    MiniMesh(const MiniMesh&) = delete;
    MiniMesh& operator=(const MiniMesh&) = delete;
    ~MiniMesh() {
        for (G3Facet* f : facets) delete f;
        for (G3Edge* e : edges) delete e;
        for (G3Vertex* v : vertices) delete v;
        for (G3Obj* o : others) delete o;
    }

    G3Vertex* V(double x, double y, double z = 0.0) {
        vertices.push_back(new G3Vertex(x, y, z));
        return vertices.back();
    }

    // A detached edge (in no list).
    G3Edge* NewEdge(G3Vertex* a, G3Vertex* b) {
        edges.push_back(new G3Edge(a, b));
        return edges.back();
    }

    // An edge entered into both vertices' lists.
    G3Edge* Join(G3Vertex* a, G3Vertex* b) {
        G3Edge* e = NewEdge(a, b);
        a->AddEdge(e);
        b->AddEdge(e);
        return e;
    }

    G3Facet* NewFacet() {
        facets.push_back(new G3Facet());
        return facets.back();
    }

    // A facet whose loop runs through the vertices in order (closing back to
    // the first). An existing edge between two consecutive vertices with a
    // free facet-2 side is shared; otherwise a new edge is made.
    G3Facet* Facet(std::initializer_list<G3Vertex*> loop) {
        std::vector<G3Vertex*> v(loop);
        G3Facet* f = NewFacet();
        for (std::size_t k = 0; k < v.size(); ++k) {
            G3Vertex* a = v[k];
            G3Vertex* b = v[(k + 1) % v.size()];
            G3Edge* e = FindFree(a, b, f);
            if (e) {
                e->SetFacet2(f);
            } else {
                e = Join(a, b);
                e->SetFacet1(f);
            }
            f->AddEdge(e);
        }
        f->FormPlaneEquation();
        return f;
    }

    G3Normal* N(double x, double y, double z) {
        G3Normal* n = new G3Normal(x, y, z);
        others.push_back(n);
        return n;
    }
    G3TexCoo* T(double u, double v) {
        G3TexCoo* t = new G3TexCoo(u, v);
        others.push_back(t);
        return t;
    }

    // The edge joining a and b (the first in a's list).
    static G3Edge* Between(G3Vertex* a, G3Vertex* b) {
        for (G3Edge* e = a->GetFirstEdge(); e; e = e->GetVertexLink(a))
            if (e->HasVertex(b)) return e;
        return nullptr;
    }

    std::vector<G3Vertex*> vertices;
    std::vector<G3Edge*> edges;
    std::vector<G3Facet*> facets;
    std::vector<G3Obj*> others;

private:
    G3Edge* FindFree(G3Vertex* a, G3Vertex* b, G3Facet* f) {
        for (G3Edge* e = a->GetFirstEdge(); e; e = e->GetVertexLink(a))
            if (e->HasVertex(b) && e->GetFacet1() && e->GetFacet1() != f && !e->GetFacet2()) return e;
        return nullptr;
    }
};

// Edges of a vertex's list, walked through the links.
inline std::vector<G3Edge*> VertexEdges(G3Vertex* v) {
    std::vector<G3Edge*> out;
    G3VertexEdgeIterator it(v);
    while (it.hasNext() && out.size() < 1000) out.push_back(static_cast<G3Edge*>(it.next()));
    return out;
}

// Edges of a facet's loop, walked through the links.
inline std::vector<G3Edge*> LoopEdges(G3Facet* f) {
    std::vector<G3Edge*> out;
    G3FacetEdgeIterator it(f);
    while (it.hasNext() && out.size() < 1000) out.push_back(static_cast<G3Edge*>(it.next()));
    return out;
}

inline std::vector<G3Vertex*> LoopVertices(G3Facet* f) {
    std::vector<G3Vertex*> out;
    G3FacetVertexIterator it(f);
    while (it.hasNext() && out.size() < 1000) out.push_back(static_cast<G3Vertex*>(it.next()));
    return out;
}

// Checks a vertex's list: every edge has the vertex as an end, appears once,
// the last-edge field is the tail and the tail's link is null.
inline ::testing::AssertionResult VertexListIsSound(G3Vertex* v) {
    std::vector<G3Edge*> list = VertexEdges(v);
    if (list.size() >= 1000) return ::testing::AssertionFailure() << "vertex list does not end";
    if (list.empty()) {
        if (v->GetLastEdge() || v->HasEdges())
            return ::testing::AssertionFailure() << "empty list with a head or tail";
        return ::testing::AssertionSuccess();
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (!list[k]->HasVertex(v)) return ::testing::AssertionFailure() << "edge " << k << " does not meet the vertex";
        for (std::size_t m = 0; m < k; ++m)
            if (list[m] == list[k]) return ::testing::AssertionFailure() << "edge listed twice";
    }
    if (v->GetLastEdge() != list.back()) return ::testing::AssertionFailure() << "last edge is not the tail";
    if (list.back()->GetVertexLink(v)) return ::testing::AssertionFailure() << "tail link is not null";
    return ::testing::AssertionSuccess();
}

// Checks a facet's loop: every edge has the facet on exactly one side,
// consecutive edges share a vertex, the last meets the first, and the
// last-edge field is the tail.
inline ::testing::AssertionResult LoopIsSound(G3Facet* f) {
    std::vector<G3Edge*> loop = LoopEdges(f);
    if (loop.size() >= 1000) return ::testing::AssertionFailure() << "loop does not end";
    if (loop.empty()) {
        if (f->GetLastEdge()) return ::testing::AssertionFailure() << "empty loop with a tail";
        return ::testing::AssertionSuccess();
    }
    for (std::size_t k = 0; k < loop.size(); ++k) {
        G3Edge* e = loop[k];
        const int sides = (e->GetFacet1() == f) + (e->GetFacet2() == f);
        if (sides != 1) return ::testing::AssertionFailure() << "edge " << k << " has the facet on " << sides << " sides";
        G3Edge* next = loop[(k + 1) % loop.size()];
        if (loop.size() > 1 && !e->IsLink(next))
            return ::testing::AssertionFailure() << "edges " << k << " and its successor do not meet";
    }
    if (f->GetLastEdge() != loop.back()) return ::testing::AssertionFailure() << "last edge is not the tail";
    return ::testing::AssertionSuccess();
}

// Every vertex list and every loop of the mesh.
inline ::testing::AssertionResult MeshIsSound(MiniMesh& m) {
    for (G3Vertex* v : m.vertices) {
        ::testing::AssertionResult r = VertexListIsSound(v);
        if (!r) return r;
    }
    for (G3Facet* f : m.facets) {
        ::testing::AssertionResult r = LoopIsSound(f);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

#endif
