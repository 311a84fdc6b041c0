// The cutting pass of the Boolean engine: every pair of facets whose work
// boxes meet is cut, and the common segments go into both facets' cut
// lists.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3Grid.h>
#include <trelvik/operations/G3OperationsTolerance.h>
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

using Point = std::array<double, 3>;

// The ends of a facet's cut segments that lie inside one of its edges (not
// at the edge's vertices), with the edge; the rebuild of the facet splits
// the edge there.
struct CutEndsOnEdges {
    // Per edge the points found from its first facet's cuts and from its
    // second facet's cuts.
    struct Sides {
        std::vector<Point> ends[2];
    };
    std::unordered_map<G3Edge*, Sides> edges;
    std::vector<G3Edge*> order;  // edges in the order first met

    void Add(G3Edge* e, int side, const double* p) {
        auto it = edges.find(e);
        if (it == edges.end()) {
            it = edges.emplace(e, Sides()).first;
            order.push_back(e);
        }
        it->second.ends[side].push_back({p[0], p[1], p[2]});
    }
};

// Parameter of p along a->b when p lies on the edge strictly between its
// ends, else -1.
double InsideEdge(const double* a, const double* b, const double* p) {
    if (G3Point::Equals(a, p, G3TOL_CUT_END_ON_EDGE) || G3Point::Equals(b, p, G3TOL_CUT_END_ON_EDGE)) return -1.0;
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (length2 <= 0.0) return -1.0;
    const double t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / length2;
    if (!(t > 0.0 && t < 1.0)) return -1.0;
    const double c[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    const double distance2 = (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / length2;
    return distance2 <= G3TOL_CUT_END_ON_EDGE * G3TOL_CUT_END_ON_EDGE ? t : -1.0;
}

// Notes the cut ends of f that lie inside its edges shared with another
// facet. The ends are sorted along the largest extent of f's box, so each
// edge only looks at the ends within its own range.
void FindCutEndsOnEdges(G3Surface* s, G3Facet* f, CutEndsOnEdges* found, std::vector<const double*>& ends) {
    G3IntervalList* cuts = Record(f)->GetCuts();
    if (cuts == nullptr) return;
    GArrayCollection* pieces = cuts->GetIntervalList();
    ends.clear();
    ends.reserve(static_cast<std::size_t>(2 * pieces->size()));
    for (int k = 0; k < pieces->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(k));
        ends.push_back(piece->GetXYZ1());
        ends.push_back(piece->GetXYZ2());
    }
    if (ends.empty()) return;
    const int axis = Record(f)->GetBox()->GetMaxCoo();
    std::sort(ends.begin(), ends.end(), [axis](const double* p, const double* q) { return p[axis] < q[axis]; });
    // A loop that does not end is not followed past the edge count.
    int guard = s->GetEdgeCount();
    for (G3Edge* e = f->GetFirstEdge(); e != nullptr && guard-- > 0; e = e->GetFacetLink(f)) {
        G3Facet* other = e->GetOtherFacet(f);
        if (other == nullptr || other == f || e->GetFacet1() == e->GetFacet2()) continue;
        const double* a = e->GetVertex1()->GetXYZ();
        const double* b = e->GetVertex2()->GetXYZ();
        const double low = std::min(a[axis], b[axis]) - G3TOL_CUT_END_ON_EDGE;
        const double high = std::max(a[axis], b[axis]) + G3TOL_CUT_END_ON_EDGE;
        auto it = std::lower_bound(ends.begin(), ends.end(), low,
                                   [axis](const double* p, double v) { return p[axis] < v; });
        for (; it != ends.end() && (*it)[axis] <= high; ++it)
            if (InsideEdge(a, b, *it) >= 0.0) found->Add(e, e->GetFacet1() == f ? 0 : 1, *it);
    }
}

bool HasPoint(const std::vector<Point>& points, const Point& p) {
    for (const Point& q : points)
        if (G3Point::Equals(q.data(), p.data(), G3TOL_CUT_END_ON_EDGE)) return true;
    return false;
}

// A cut that ends inside an edge splits the edge in its own facet only. The
// facet on the other side takes the same point from its own cuts where the
// other operand crosses it too; where the other operand merely touches it
// there (an edge of the other operand running through the shared edge), it
// has no cut at that point and would keep the whole edge beside the two
// halves: a T-junction. Such edges are split in the surface before the
// rebuild, at the points that only one side's cuts end at, so that both
// facets pass the new vertex; it lies on the cut.
void SplitSharedEdgesAtCutEnds(G3Surface* s) {
    CutEndsOnEdges found;
    GArrayCollection* facets = s->GetFacetList();
    // One list of ends for all facets, emptied for each.
    std::vector<const double*> ends;
    for (int n = 0; n < facets->size(); ++n)
        FindCutEndsOnEdges(s, static_cast<G3Facet*>(facets->get(n)), &found, ends);
    std::vector<std::pair<double, G3Vertex*>> chain;
    std::vector<G3Vertex*> vertices;
    std::vector<Point> taken;
    for (G3Edge* e : found.order) {
        const CutEndsOnEdges::Sides& sides = found.edges[e];
        const double* a = e->GetVertex1()->GetXYZ();
        const double* b = e->GetVertex2()->GetXYZ();
        chain.clear();
        taken.clear();
        for (int side = 0; side < 2; ++side) {
            for (const Point& p : sides.ends[side]) {
                if (HasPoint(sides.ends[1 - side], p) || HasPoint(taken, p)) continue;
                taken.push_back(p);
                double xyz[3] = {p[0], p[1], p[2]};
                G3Vertex* v = s->AddVertex(xyz, 0);
                if (G3BooleanVertexData* record = G3BooleanVertexData::Of(v)) record->SetClass(SURF_ON);
                chain.push_back({InsideEdge(a, b, p.data()), v});
            }
        }
        if (chain.empty()) continue;
        std::sort(chain.begin(), chain.end(),
                  [](const std::pair<double, G3Vertex*>& x, const std::pair<double, G3Vertex*>& y) {
                      return x.first < y.first;
                  });
        vertices.clear();
        for (const auto& c : chain) vertices.push_back(c.second);
        s->SplitEdge(e, static_cast<int>(vertices.size()), vertices.data(), false);
    }
}

// The facet grid of the cutting pass (G3Grid's cells and index rule over
// the same box) with the cell lists packed into one array, filled in two
// passes over the facets instead of growing a list per cell. A query
// answers what G3Grid::GetFacetsByFacet answers: every entered facet with
// edges that is listed in a cell of the box's index ranges, once each (the
// order within the answer is left to the caller's sort).
class PackedCutGrid {
public:
    PackedCutGrid(const GEnvelope& box, int cellsPerAxis) : n(cellsPerAxis < 1 ? 1 : cellsPerAxis) {
        for (int a = 0; a < 3; ++a) {
            minimum[a] = box.GetMin()[a];
            maximum[a] = box.GetMax()[a];
        }
        GEnvelope::Extend(minimum, maximum, G3TOL_GRID_MARGIN);
        for (int a = 0; a < 3; ++a) cellSize[a] = (maximum[a] - minimum[a]) / n;
    }

    // Enters the facets (their Mark cleared, as G3Grid::AddFacet does) under
    // their boxes, in the order given.
    void Fill(const std::vector<G3Facet*>& entered, const std::vector<GEnvelope*>& boxes) {
        facets = entered;
        const std::size_t cells = static_cast<std::size_t>(n) * n * n;
        start.assign(cells + 1, 0);
        std::vector<std::array<int, 6>> ranges(facets.size());
        for (std::size_t f = 0; f < facets.size(); ++f) {
            facets[f]->ClearMark();
            ranges[f] = Ranges(boxes[f]);
            const auto& r = ranges[f];
            for (int c = r[4]; c <= r[5]; ++c)
                for (int b = r[2]; b <= r[3]; ++b)
                    for (int a = r[0]; a <= r[1]; ++a) ++start[Cell(a, b, c) + 1];
        }
        for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
        items.resize(static_cast<std::size_t>(start[cells]));
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < facets.size(); ++f) {
            const auto& r = ranges[f];
            for (int c = r[4]; c <= r[5]; ++c)
                for (int b = r[2]; b <= r[3]; ++b)
                    for (int a = r[0]; a <= r[1]; ++a) items[static_cast<std::size_t>(fill[Cell(a, b, c)]++)] = static_cast<int>(f);
        }
        seen.assign(facets.size(), 0);
        query = 0;
    }

    // Empties out, then appends the facets listed under box (see above).
    void Collect(const GEnvelope* box, GArrayCollection* out) {
        out->clear();
        if (++query == 0) {
            std::fill(seen.begin(), seen.end(), 0);
            query = 1;
        }
        const std::array<int, 6> r = Ranges(box);
        for (int c = r[4]; c <= r[5]; ++c)
            for (int b = r[2]; b <= r[3]; ++b)
                for (int a = r[0]; a <= r[1]; ++a) {
                    const std::size_t cell = Cell(a, b, c);
                    for (int k = start[cell]; k < start[cell + 1]; ++k) {
                        const std::size_t f = static_cast<std::size_t>(items[static_cast<std::size_t>(k)]);
                        if (seen[f] == query) continue;
                        seen[f] = query;
                        if (facets[f]->HasEdges()) out->add(facets[f]);
                    }
                }
    }

private:
    // G3Grid's index rule: truncation toward zero, clamped before the
    // conversion (NaN gives 0).
    int IndexOf(double coordinate, int axis) const {
        const double v = (coordinate - minimum[axis]) / cellSize[axis];
        if (!(v > 0.0)) return 0;
        if (v >= n - 1) return n - 1;
        return static_cast<int>(v);
    }
    std::array<int, 6> Ranges(const GEnvelope* box) const {
        std::array<int, 6> r;
        for (int a = 0; a < 3; ++a) {
            r[2 * a] = IndexOf(box->GetMin()[a], a);
            r[2 * a + 1] = IndexOf(box->GetMax()[a], a);
        }
        return r;
    }
    std::size_t Cell(int a, int b, int c) const {
        return static_cast<std::size_t>(a) + (static_cast<std::size_t>(b) + static_cast<std::size_t>(c) * n) * n;
    }

    int n;
    double minimum[3], maximum[3], cellSize[3];
    std::vector<G3Facet*> facets;
    // Cell c lists items[start[c]] .. items[start[c + 1] - 1] (facet
    // positions in `facets`).
    std::vector<int> start;
    std::vector<int> items;
    // The query in which each facet was last met.
    std::vector<std::uint32_t> seen;
    std::uint32_t query = 0;
};

}  // namespace

void G3BooleanCalculator::Divide() {
    if (clipCode == GCLIP_OUTSIDE) return;
    GArrayCollection* secondFacets = second->GetFacetList();
    delete grid;
    grid = nullptr;
    // The grid sized to the input, packed; the fixed grid is the reference
    // it answers like.
    // The second operand's facets that reach the common box, in pool order.
    std::vector<G3Facet*> entered;
    std::vector<GEnvelope*> boxes;
    for (int n = 0; n < secondFacets->size(); ++n) {
        G3Facet* g = static_cast<G3Facet*>(secondFacets->get(n));
        GEnvelope* box = Record(g)->GetBox();
        if (!box->IsIntersectXYZ(&commonBox)) continue;
        entered.push_back(g);
        boxes.push_back(box);
    }
    std::optional<PackedCutGrid> packed;
    if (fixedGridCells <= 0) {
        packed.emplace(commonBox, GridCells(secondFacets->size()));
        packed->Fill(entered, boxes);
    } else {
        grid = new G3Grid(&commonBox, fixedGridCells);
        for (std::size_t k = 0; k < entered.size(); ++k) grid->AddFacet(entered[k], boxes[k]);
    }
    GArrayCollection* firstFacets = first->GetFacetList();
    for (int n = 0; n < firstFacets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(firstFacets->get(n));
        GEnvelope* box = Record(f)->GetBox();
        if (!box->IsIntersectXYZ(&commonBox)) continue;
        if (packed)
            packed->Collect(box, candidates);
        else
            grid->GetFacetsByFacet(f, box, candidates);
        SortByFacetOrder(candidates);
        IntersectFacetProcessor(f);
    }
    candidates->clear();
    delete grid;
    grid = nullptr;
    SplitSharedEdgesAtCutEnds(first);
    SplitSharedEdgesAtCutEnds(second);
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

struct G3BooleanCalculator::CutScratch {
    G3IntervalList fresh;     // never used: the state of a new list
    G3IntervalList along;     // f cut by the candidate's plane
    G3IntervalList other;     // the candidate cut by f's plane
    G3IntervalList coplanar;  // boundary parts of coplanar facets in each other
    G3IntervalList overlap;   // the common part of `along` and `other`
};

void G3BooleanCalculator::DropCutScratch(CutScratch* held) { delete held; }

void G3BooleanCalculator::IntersectFacetProcessor(G3Facet* f) {
    // Reused for every candidate: each plane cut empties its list first.
    // Each facet starts from lists in the state of new ones (emptied, then
    // given the axes and range of a new list), without making them anew.
    if (!cutScratch) cutScratch.reset(new CutScratch());
    for (G3IntervalList* list : {&cutScratch->along, &cutScratch->other, &cutScratch->coplanar}) {
        list->Clear();
        list->Copy(&cutScratch->fresh);
    }
    G3IntervalList& along = cutScratch->along;
    G3IntervalList& other = cutScratch->other;
    G3IntervalList& coplanar = cutScratch->coplanar;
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
                // The scratch list's pieces move on to g: the next pair
                // clears it first.
                fRecord->AddCuts(&coplanar);
                gRecord->TakeCuts(&coplanar);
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
        G3IntervalList& overlap = cutScratch->overlap;
        along.Intersect(&other, &overlap);
        if (!overlap.IsEmpty()) {
            fRecord->AddCuts(&overlap);
            gRecord->TakeCuts(&overlap);
        }
    }
}
