// G3LandscapeHandler: the second-order smoothing methods, which keep a
// record of height derivatives per vertex and predict new points by a
// Taylor expansion about the surrounding vertices.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <utility>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>
#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>
#include <trelvik/terrain/detail/G3TMemory.h>
#include <trelvik/terrain/detail/G3TVertex.h>

using namespace trelvik::detail;

namespace {

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

G3Derivative* RecordOf(G3Vertex* v) { return dynamic_cast<G3Derivative*>(v->GetExData()); }

// Records every input vertex (new ones where there is no link), estimates
// them and adds every vertex to h with its record as user data.
void LoadRecordedVertices(G3Surface* surface, G3LandscapeHandler* h)
{
    surface->FormPlaneEquation();
    for (int i = 0; i < surface->GetVertexList()->size(); ++i) {
        G3Vertex* v = VertexAt(surface, i);
        if (v->GetExData() == nullptr)
            v->SetExData(new G3Derivative());
    }
    EstimateDerivatives(surface);
    for (int i = 0; i < surface->GetVertexList()->size(); ++i) {
        G3Vertex* v = VertexAt(surface, i);
        G3TVertex* t = h->AddVertex(v->GetXYZ());
        if (t != nullptr)
            t->SetUserData(RecordOf(v));
    }
}

bool Distinct(G3Vertex* a, G3Vertex* b, G3Vertex* c)
{
    return !a->Equals(b->GetXYZ()) && !a->Equals(c->GetXYZ()) && !b->Equals(c->GetXYZ());
}

}  // namespace

G3Surface* G3LandscapeHandler::SecondOrderSmoothSurface(G3Surface* surface, int method)
{
    if (surface == nullptr)
        return nullptr;
    G3LandscapeHandler h;
    LoadRecordedVertices(surface, &h);

    // A corner whose link is not a derivative record is taken as level.
    const G3Derivative zero;
    auto recordOf = [&zero](G3Vertex* v) -> const G3Derivative* {
        const G3Derivative* r = RecordOf(v);
        return r != nullptr ? r : &zero;
    };
    // Each new point's record beside the kernel vertex that carries it
    // (millions of entries on a large terrain: the kernel's large storage).
    using Made = std::pair<G3TVertex*, G3Derivative*>;
    std::vector<Made, G3TLargeAllocator<Made>> made;
    auto add = [&h, &made](G3Point* p, G3Derivative* r) {
        G3TVertex* t = h.AddVertex(p->GetXYZ());
        t->SetUserData(r);
        made.emplace_back(t, r);
        delete p;
    };

    GArrayCollection corners;
    GArrayCollection* facets = surface->GetFacetList();
    // The boundary midpoints come after the facets' points.
    const std::vector<G3Edge*> boundary = CollectBoundaryEdges(surface);
    made.reserve(static_cast<std::size_t>(facets->size()) * (method == 4 ? 3 : method == 3 ? 1 : 0) + boundary.size());
    for (int i = 0; i < facets->size(); ++i) {
        corners.clear();
        static_cast<G3Facet*>(facets->get(i))->GetVertices(&corners);
        if (corners.size() < 3)
            continue;
        auto* a = static_cast<G3Vertex*>(corners.get(0));
        auto* b = static_cast<G3Vertex*>(corners.get(1));
        auto* c = static_cast<G3Vertex*>(corners.get(2));
        if (!Distinct(a, b, c))
            continue;
        const G3Derivative* ra = recordOf(a);
        const G3Derivative* rb = recordOf(b);
        const G3Derivative* rc = recordOf(c);
        if (method == 3) {
            add(TaylorCentroid(a, b, c, ra, rb, rc), new G3Derivative(*ra, *rb, *rc));
        } else if (method == 4) {
            add(TaylorMidpoint(a, b, ra, rb), new G3Derivative(*ra, *rb));
            add(TaylorMidpoint(a, c, ra, rc), new G3Derivative(*ra, *rc));
            add(TaylorMidpoint(b, c, rb, rc), new G3Derivative(*rb, *rc));
        }
    }
    for (G3Edge* e : boundary) {
        G3Vertex* p = e->GetVertex1();
        G3Vertex* q = e->GetVertex2();
        const G3Derivative* rp = recordOf(p);
        const G3Derivative* rq = recordOf(q);
        add(TaylorMidpoint(p, q, rp, rq), new G3Derivative(*rp, *rq));
    }

    G3Surface* result = nullptr;
    if (h.MakeTriangulation(BASIC_OPTIONS_DEFAULT)) {
        result = h.GetSurface();
        // The vertex merge of GetSurface leaves its own scratch links.
        ResetVertexExData(result);
        h.CopyExtData();
    }
    // Records of new points that the triangulation merged into others, or
    // that no triangle uses, belong to nobody. CopyExtData gave its record
    // to every kernel vertex's surface vertex and to no other, so a record
    // is in the result exactly when its kernel vertex kept a surface vertex.
    for (const auto& [t, r] : made)
        if (result == nullptr || t->GetG3Vertex() == nullptr)
            delete r;
    return result;
}

G3Surface* G3LandscapeHandler::SecondOrderSmoothSurfaceEx(G3Surface* surface, int depth)
{
    if (surface == nullptr)
        return nullptr;
    G3LandscapeHandler h;
    LoadRecordedVertices(surface, &h);
    if (!h.MakeTriangulation(BASIC_OPTIONS_DEFAULT))
        return nullptr;
    G3Surface* t = h.GetSurface();
    if (t == nullptr)
        return nullptr;
    ResetVertexExData(t);
    h.CopyExtData();

    GArrayCollection leaves;
    std::vector<G3Vertex*> made;
    GArrayCollection corners;
    GArrayCollection* facets = t->GetFacetList();
    for (int i = 0; i < facets->size(); ++i) {
        corners.clear();
        static_cast<G3Facet*>(facets->get(i))->GetVertices(&corners);
        if (corners.size() != 3)
            continue;
        auto* a = static_cast<G3Vertex*>(corners.get(0));
        auto* b = static_cast<G3Vertex*>(corners.get(1));
        auto* c = static_cast<G3Vertex*>(corners.get(2));
        if (!Distinct(a, b, c))
            continue;
        G3DerivativeTriangle triangle(a, b, c);
        SubdivideTriangle(&triangle, &leaves, 0, depth, &made);
    }

    auto* result = new G3Surface();
    for (int i = 0; i < leaves.size(); ++i) {
        auto* leaf = static_cast<G3DerivativeTriangle*>(leaves.get(i));
        G3Vertex* v[3] = {result->AddVertex(leaf->a->GetXYZ()), result->AddVertex(leaf->b->GetXYZ()),
                          result->AddVertex(leaf->c->GetXYZ())};
        result->AddFacet(3, v, 1, nullptr, nullptr);
    }
    result->RemoveEqualsVertex();
    ResetVertexExData(result);

    DeleteItems(&leaves);
    for (G3Vertex* v : made) {
        delete v->GetExData();
        v->SetExData(nullptr);
        delete v;
    }
    // t's links name the input's records, which the input keeps.
    ResetVertexExData(t);
    delete t;
    return result;
}
