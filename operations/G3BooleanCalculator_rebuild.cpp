// Rebuilding of cut facets along their cut segments, and the removal of a
// surface's self-intersections that runs the whole cut on one surface.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>

using namespace trelvik::detail;

namespace {

// Adds the cut segments of f to its contour, each twice, so that the split
// keeps a segment lying inside f as an edge with f's pieces on both sides.
// The ends become new vertices of s (not merged with existing ones; the
// split joins coincident ends); with corner geometry each end gets an
// interpolated normal and, when the facet has them, a texture coordinate.
void AddCutSegments(G3Surface* s, G3Facet* f, G3IntervalList* cuts, G3EdgeList* contour) {
    const bool geometry = f->HasGeometry();
    GArrayCollection* pieces = cuts->GetIntervalList();
    for (int k = 0; k < pieces->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(k));
        double* ends[2] = {piece->GetXYZ1(), piece->GetXYZ2()};
        G3Vertex* v[2];
        G3Normal* n[2] = {nullptr, nullptr};
        G3TexCoo* t[2] = {nullptr, nullptr};
        for (int e = 0; e < 2; ++e) v[e] = s->AddVertex(ends[e], 0);
        if (geometry) {
            double normal[2][3], uv[2][2];
            const int a = f->Interpolate(ends[0], normal[0], uv[0]);
            const int b = f->Interpolate(ends[1], normal[1], uv[1]);
            if (a >= 1 && b >= 1)
                for (int e = 0; e < 2; ++e) n[e] = s->AddNormal(normal[e]);
            if (a >= 2 && b >= 2)
                for (int e = 0; e < 2; ++e) t[e] = s->AddTexCoo(uv[e]);
        }
        for (int twice = 0; twice < 2; ++twice)
            contour->AddEdge(v[0], v[1], n[0], n[1], t[0], t[1], kCutEdgeFlags);
    }
}

// Replaces f by one facet per contour of `pieces`, carrying f's provider
// records (or none, when f has none) and its extended data.
void ReplaceFacet(G3Surface* s, G3Facet* f, GArrayCollection* pieces, bool event, GEVENT e) {
    const bool records = f->IsOutExDataExist();
    const bool wasLocked = s->IsExDataProviderLocked();
    if (records)
        G3Obj::ProviderSetExData(f);
    else
        s->LockExDataProvider();
    const CExData savedDefault = s->GetExtendedDataFacetDefault();
    s->GetExtendedDataFacetDefault() = f->GetExtendedData();
    if (event)
        s->AddFacetsEx(pieces, f, e);
    else
        s->AddFacets(pieces);
    s->GetExtendedDataFacetDefault() = savedDefault;
    if (records)
        G3Obj::ProviderSetExData(nullptr);
    else if (!wasLocked)
        s->UnLockExDataProvider();
}

void Rebuild(G3Surface* s, bool event, GEVENT e) {
    // Facets added on the way are not visited.
    GArrayCollection* list = s->GetFacetList();
    std::vector<G3Facet*> snapshot;
    snapshot.reserve(static_cast<std::size_t>(list->size()));
    for (int n = 0; n < list->size(); ++n) snapshot.push_back(static_cast<G3Facet*>(list->get(n)));

    GArrayCollection* vertices = s->GetVertexList();
    for (G3Facet* f : snapshot) {
        G3IntervalList* cuts = G3BooleanFacetData::Of(f)->GetCuts();
        if (cuts == nullptr) continue;
        const int firstNew = vertices->size();
        G3EdgeList* contour = new G3EdgeList(f);
        AddCutSegments(s, f, cuts, contour);
        GArrayCollection* pieces = new GArrayCollection();
        contour->RemoveSelfIntersections(pieces, s, true, UNION_EDGE_REPLACE_PAIR, 0);
        delete contour;
        ReplaceFacet(s, f, pieces, event, e);
        // AddFacets deleted the contours and emptied the collection.
        pieces->clear(true);
        delete pieces;
        // Leaving the shell also deletes f's cut list.
        s->RemoveFacet(f);
        // The split makes vertices for the cut ends and crossings and joins
        // coincident ones, leaving the spare ones without edges until the
        // weld drops them. No facet or edge reaches such a vertex, so its
        // class is never read: it gets the class that the cut points among
        // them would be given anyway, and no ray of the classification.
        for (int n = firstNew; n < vertices->size(); ++n) {
            G3Vertex* v = static_cast<G3Vertex*>(vertices->get(n));
            if (v->HasEdges()) continue;
            if (G3BooleanVertexData* record = G3BooleanVertexData::Of(v)) record->SetClass(SURF_ON);
        }
    }

    // The cut edges carry Mark3 until here: their vertices lie on the other
    // surface.
    GArrayCollection* edges = s->GetEdgeList();
    for (int n = 0; n < edges->size(); ++n) {
        G3Edge* edge = static_cast<G3Edge*>(edges->get(n));
        if (!edge->GetMark3()) continue;
        G3BooleanVertexData::Of(edge->GetVertex1())->SetClass(SURF_ON);
        G3BooleanVertexData::Of(edge->GetVertex2())->SetClass(SURF_ON);
        edge->ClearMark3();
    }
}

}  // namespace

void G3BooleanCalculator::MergeSurfaceAndIntersectionTree(G3Surface* s, GEnvelope*) {
    Rebuild(s, false, GEVENT_NONE);
}

void G3BooleanCalculator::MergeSurfaceAndIntersectionTree(G3Surface* s, GEnvelope*, GEVENT e) {
    Rebuild(s, true, e);
}

void G3BooleanCalculator::RemoveSelfIntersection(G3Surface* s) {
    if (s == nullptr) return;
    first = s;
    second = nullptr;
    s->UnionInPlaneFacets(-1);
    s->Triangulate(kPrepareTriangulateFlags, kPrepareTriangulateEdgeFlags);
    AssignNormalsByPlane();

    s->FormEnvelope(&firstBox);
    firstBox.Extend(kOperandBoxMargin);
    commonBox.Init(&firstBox);
    clipCode = 0;
    OpenBoolean(s);
    unionBox.Init(&firstBox);
    rayLength = kRayLengthFactor * unionBox.GetMaxSize();

    DivideSelf();
    MergeSurfaceAndIntersectionTree(s, &firstBox);
    CloseBoolean(s);

    s->RemoveNonManifoldEdges();
    s->RemoveEqualsVertex();
    // The weld joins the ends of the cut edges of the two facets of each
    // pair: only now do their doubled edges show.
    s->RemoveNonManifoldEdges();
    s->UnionFacets(kSelfUnionMask);
    s->RemoveUnused();
    s->ChangeEdgeFlags(kSelfClearedEdgeBits, false);
    if (!s->GetClosed()) s->ClearSolid();
}
