// The cutting pass of the Boolean engine: every pair of facets whose work
// boxes meet is cut, and the common segments go into both facets' cut
// lists.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3Grid.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>

using namespace trelvik::detail;

namespace {

G3BooleanFacetData* Record(G3Facet* f) { return G3BooleanFacetData::Of(f); }

// Cells per axis for a grid holding `facets` facets: the fixed count for
// small operands, about kGridFacetsPerCell facets per cell for large ones.
int GridCells(int facets) {
    const double wanted = std::cbrt(static_cast<double>(std::max(0, facets)) / kGridFacetsPerCell);
    return std::clamp(static_cast<int>(wanted), kCutGridCells, kGridMaxCells);
}

// The candidates in the order of their facet list (ids are pool indexes),
// whatever cells they were collected from.
void SortByFacetOrder(GArrayCollection* list) {
    GObj** items = list->toArray();
    std::sort(items, items + list->size(), [](GObj* a, GObj* b) {
        return static_cast<G3Facet*>(a)->GetId() < static_cast<G3Facet*>(b)->GetId();
    });
}

}  // namespace

void G3BooleanCalculator::Divide() {
    if (clipCode == GCLIP_OUTSIDE) return;
    GArrayCollection* secondFacets = second->GetFacetList();
    delete grid;
    grid = new G3Grid(&commonBox, fixedGridCells > 0 ? fixedGridCells : GridCells(secondFacets->size()));
    for (int n = 0; n < secondFacets->size(); ++n) {
        G3Facet* g = static_cast<G3Facet*>(secondFacets->get(n));
        GEnvelope* box = Record(g)->GetBox();
        if (box->IsIntersectXYZ(&commonBox)) grid->AddFacet(g, box);
    }
    GArrayCollection* firstFacets = first->GetFacetList();
    for (int n = 0; n < firstFacets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(firstFacets->get(n));
        GEnvelope* box = Record(f)->GetBox();
        if (!box->IsIntersectXYZ(&commonBox)) continue;
        grid->GetFacetsByFacet(f, box, candidates);
        SortByFacetOrder(candidates);
        IntersectFacetProcessor(f);
    }
    candidates->clear();
    delete grid;
    grid = nullptr;
}

void G3BooleanCalculator::DivideSelf() {
    GArrayCollection* facets = first->GetFacetList();
    delete grid;
    grid = new G3Grid(&commonBox, fixedGridCells > 0 ? fixedGridCells : GridCells(facets->size()));
    for (int n = 0; n < facets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        grid->AddFacet(f, Record(f)->GetBox());
    }
    // Every pair is met from both sides; merging a segment twice leaves the
    // same cut.
    for (int n = 0; n < facets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        grid->GetFacetsByFacet(f, Record(f)->GetBox(), candidates);
        SortByFacetOrder(candidates);
        IntersectFacetProcessor(f);
    }
    candidates->clear();
    delete grid;
    grid = nullptr;
}

void G3BooleanCalculator::IntersectFacetProcessor(G3Facet* f) {
    // Reused for every candidate: each plane cut empties its list first.
    G3IntervalList along;     // f cut by the candidate's plane
    G3IntervalList other;     // the candidate cut by f's plane
    G3IntervalList coplanar;  // boundary parts of coplanar facets in each other
    G3BooleanFacetData* fRecord = Record(f);
    for (int n = 0; n < candidates->size(); ++n) {
        G3Facet* g = static_cast<G3Facet*>(candidates->get(n));
        if (g == f) continue;
        G3BooleanFacetData* gRecord = Record(g);
        if (!fRecord->GetBox()->IsIntersectXYZ(gRecord->GetBox())) continue;

        const int r = g->IntersectByPlaneConcave(f->GetPlane(), &other);
        if (r == 3) {
            GTrace("Lie");
            if (f->FindFacetsIntersection(g, &coplanar)) {
                fRecord->AddCuts(&coplanar);
                gRecord->AddCuts(&coplanar);
            }
            continue;
        }
        // A candidate wholly on one side of f's plane leaves its list empty,
        // and an empty list overlaps nothing.
        if (r == 0) continue;
        if (f->IntersectByPlaneConcave(g->GetPlane(), &along) == 0) continue;
        along.BuildIntervals();
        other.SetMaxCoo(&along);
        other.BuildIntervals();
        if (along.GetIntersectionType(&other) != INTERVAL_LIST_INTERSECTION) continue;
        G3IntervalList* overlap = along.Intersect(&other);
        if (!overlap->IsEmpty()) {
            fRecord->AddCuts(overlap);
            gRecord->AddCuts(overlap);
        }
        delete overlap;
    }
}
