// G3LandscapeHandler: the second-order smoothing methods, which keep a
// record of height derivatives per vertex and predict new points by a
// Taylor expansion about the surrounding vertices.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>
#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>
#include <trelvik/terrain/detail/G3TMemory.h>
#include <trelvik/terrain/detail/G3TVertex.h>

using namespace trelvik::detail;

namespace {

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

// The derivative record that v's link names, or null. With own every link
// is known to be null or a record, and the type check is left out: this
// runs for every corner of millions of facets.
G3Derivative* RecordOf(G3Vertex* v, bool own)
{
    GObj* link = v->GetExData();
    return own ? static_cast<G3Derivative*>(link) : dynamic_cast<G3Derivative*>(link);
}

// Records every input vertex (new ones where there is no link), estimates
// them and adds every vertex to h with its record as user data. With
// ownRecords every link is null or a record of its vertex's own; the new
// records are then slots of store when there is one.
void LoadRecordedVertices(G3Surface* surface, G3LandscapeHandler* h, bool ownRecords = false,
                          std::vector<G3Derivative>* store = nullptr)
{
    if (ownRecords) {
        RecordAndEstimateByFacets(surface, store);
    } else {
        surface->FormPlaneEquation();
        for (int i = 0; i < surface->GetVertexList()->size(); ++i) {
            G3Vertex* v = VertexAt(surface, i);
            if (v->GetExData() == nullptr)
                v->SetExData(new G3Derivative());
        }
        EstimateDerivatives(surface);
    }
    for (int i = 0; i < surface->GetVertexList()->size(); ++i) {
        G3Vertex* v = VertexAt(surface, i);
        G3TVertex* t = h->AddVertex(v->GetXYZ());
        if (t != nullptr)
            t->SetUserData(RecordOf(v, ownRecords));
    }
}

bool Distinct(G3Vertex* a, G3Vertex* b, G3Vertex* c)
{
    return !a->Equals(b->GetXYZ()) && !a->Equals(c->GetXYZ()) && !b->Equals(c->GetXYZ());
}

// The first three vertices of f in loop order; false when the loop has
// fewer.
bool FirstThreeCorners(G3Facet* f, G3Vertex* abc[3])
{
    // The vertex iterator's order, walked straight through the loop.
    int k = 0;
    ForEachCorner(f, [&](G3Vertex* v) {
        abc[k++] = v;
        return k < 3;
    });
    return k == 3;
}

// A new point of a pass: its kernel vertex and the two or three records
// (the third null for two) whose mean becomes its record. The record is
// made only once the triangulation has kept the point: on a terrain half
// of the edge midpoints repeat a point added before and are merged away.
struct NewPoint {
    G3TVertex* vertex;
    const G3Derivative* parents[3];
};

}  // namespace

G3Surface* trelvik::detail::SecondOrderPass(G3Surface* surface, int method, bool recordResult, bool ownRecords,
                                            std::vector<G3Derivative>* store)
{
    if (surface == nullptr)
        return nullptr;
    G3LandscapeHandler h;
    LoadRecordedVertices(surface, &h, ownRecords, store);

    // A corner whose link is not a derivative record is taken as level.
    const G3Derivative zero;
    auto recordOf = [&zero, ownRecords](G3Vertex* v) -> const G3Derivative* {
        const G3Derivative* r = RecordOf(v, ownRecords);
        return r != nullptr ? r : &zero;
    };
    // Millions of entries on a large terrain: the kernel's large storage.
    std::vector<NewPoint, G3TLargeAllocator<NewPoint>> made;
    auto add = [&h, &made, recordResult](const double* xyz, const G3Derivative* p, const G3Derivative* q,
                                         const G3Derivative* r) {
        // Stored as a point stores it (an unset coordinate reads 0).
        G3Point stored(xyz[0], xyz[1], xyz[2]);
        G3TVertex* t = h.AddVertex(stored.GetXYZ());
        if (recordResult)
            made.push_back(NewPoint{t, {p, q, r}});
    };

    GArrayCollection* facets = surface->GetFacetList();
    // The boundary midpoints come after the facets' points.
    const std::vector<G3Edge*> boundary = CollectBoundaryEdges(surface);
    if (recordResult)
        made.reserve(static_cast<std::size_t>(facets->size()) * (method == 4 ? 3 : method == 3 ? 1 : 0) +
                     boundary.size());
    const int n = facets->size();
    for (int i = 0; i < n; ++i) {
        // The facets' loops lie scattered: fetch a few facets ahead.
        PrefetchFacetWalk(facets, i, true);
        G3Vertex* abc[3];
        if (!FirstThreeCorners(static_cast<G3Facet*>(facets->get(i)), abc))
            continue;
        G3Vertex *a = abc[0], *b = abc[1], *c = abc[2];
        if (!Distinct(a, b, c))
            continue;
        const G3Derivative* ra = recordOf(a);
        const G3Derivative* rb = recordOf(b);
        const G3Derivative* rc = recordOf(c);
        double xyz[3];
        if (method == 3) {
            TaylorCentroidXYZ(a, b, c, ra, rb, rc, xyz);
            add(xyz, ra, rb, rc);
        } else if (method == 4) {
            TaylorMidpointXYZ(a, b, ra, rb, xyz);
            add(xyz, ra, rb, nullptr);
            TaylorMidpointXYZ(a, c, ra, rc, xyz);
            add(xyz, ra, rc, nullptr);
            TaylorMidpointXYZ(b, c, rb, rc, xyz);
            add(xyz, rb, rc, nullptr);
        }
    }
    for (G3Edge* e : boundary) {
        G3Vertex* p = e->GetVertex1();
        G3Vertex* q = e->GetVertex2();
        const G3Derivative* rp = recordOf(p);
        const G3Derivative* rq = recordOf(q);
        double xyz[3];
        TaylorMidpointXYZ(p, q, rp, rq, xyz);
        add(xyz, rp, rq, nullptr);
    }

    if (!h.MakeTriangulation(BASIC_OPTIONS_DEFAULT))
        return nullptr;
    G3Surface* result = h.GetSurface();
    // The vertex merge of GetSurface leaves its own scratch links.
    ResetVertexExData(result);
    if (!recordResult)
        return result;
    // The input's records go to the vertices kept for the input's points.
    h.CopyExtData();
    // A new point's record goes to the vertex kept for it; a point merged
    // into another, or in no triangle, kept none and gets none.
    for (const NewPoint& m : made) {
        G3Vertex* g = m.vertex != nullptr ? m.vertex->GetG3Vertex() : nullptr;
        if (g == nullptr)
            continue;
        const G3Derivative* const* r = m.parents;
        g->SetExData(r[2] != nullptr ? new G3Derivative(*r[0], *r[1], *r[2]) : new G3Derivative(*r[0], *r[1]));
    }
    return result;
}

G3Surface* G3LandscapeHandler::SecondOrderSmoothSurface(G3Surface* surface, int method)
{
    return SecondOrderPass(surface, method, true, false);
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
