#include <trelvik/operations/detail/G3RayFacetGrid.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/detail/G3PrefetchLoops.h>
#include <trelvik/operations/detail/G3RaySide.h>

namespace trelvik::detail {

namespace {

// About this many facets per cell of the grid box; a cell is never narrower
// than twice the reach of most facets (kWidthShare of a sample of them),
// never more than kMaxCellsPerAxis cells on an axis.
constexpr double kFacetsPerCell = 8.0;
constexpr int kMaxCellsPerAxis = 256;
constexpr int kWidthSample = 1024;
constexpr double kWidthShare = 0.95;
// Relative rounding allowance: a part of the largest coordinate magnitude.
constexpr double kRoundingPad = 1e-9;
// An axis whose extent is below this part of the largest extent counts as
// flat: it gets one cell and does not take part in sizing the cells.
constexpr double kFlatAxis = 1e-3;
// From this many facets on, the walk of the loops fetches the loops ahead.
constexpr int kFetchLoopsAheadFrom = 4096;

constexpr std::uint32_t kLeftOut = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kWide = kLeftOut - 1;

// The parameter range [t0, t1] of p + t (q - p), 0 <= t <= 1, inside the
// box; false when the segment misses it (or a coordinate does not compare).
bool ClipToBox(const double* p, const double* q, const double* lo, const double* hi, double* t0, double* t1) {
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = q[k] - p[k];
        if (d == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        double u = (lo[k] - p[k]) / d, v = (hi[k] - p[k]) / d;
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (!(a <= b)) return false;
    }
    *t0 = a;
    *t1 = b;
    return true;
}

// The cell of a coordinate on an axis of count cells from origin, scale
// cells per unit. Clamped as a double first, so that far or non-numeric
// values convert safely (a NaN fails both tests and maps to 0).
inline int ClampedCell(double coordinate, double origin, double scale, int count) {
    const double t = (coordinate - origin) * scale;
    if (!(t >= 0.0)) return 0;
    if (t >= count - 1) return count - 1;
    return static_cast<int>(t);
}

// A box in six scalars, which the compiler keeps in registers through the
// loops that grow it. The bounds are taken with std::min and std::max, which
// keep the bound on equality and against a coordinate that does not
// compare, just as the comparisons of G3Facet::FormEnvelope do.
struct Bounds {
    double lo0 = 0, lo1 = 0, lo2 = 0, hi0 = 0, hi1 = 0, hi2 = 0;

    void Start(const double* lo, const double* hi) {
        lo0 = lo[0];
        lo1 = lo[1];
        lo2 = lo[2];
        hi0 = hi[0];
        hi1 = hi[1];
        hi2 = hi[2];
    }
    void Grow(const double* lo, const double* hi) {
        lo0 = std::min(lo0, lo[0]);
        lo1 = std::min(lo1, lo[1]);
        lo2 = std::min(lo2, lo[2]);
        hi0 = std::max(hi0, hi[0]);
        hi1 = std::max(hi1, hi[1]);
        hi2 = std::max(hi2, hi[2]);
    }
    bool Proper() const { return lo0 <= hi0 && lo1 <= hi1 && lo2 <= hi2; }
};

// The reach so far (lower, upper; none yet unless any) joined with the
// facet's work box when it has a proper one; whether there is a reach now.
bool JoinWorkBox(G3Facet* f, double* lower, double* upper, bool any) {
    if (f->GetExData() == nullptr) return any;
    const GEnvelope* work = G3BooleanFacetData::Of(f)->GetBox();
    const double* lo = work->GetMin();
    const double* hi = work->GetMax();
    if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2])) return any;
    for (int k = 0; k < 3; ++k) {
        lower[k] = any ? std::min(lower[k], lo[k]) : lo[k];
        upper[k] = any ? std::max(upper[k], hi[k]) : hi[k];
    }
    return true;
}

// FacetReach (minimum, then maximum in r) with the loop walked here: the
// box of the corners in G3Facet::FormEnvelope's order and comparisons,
// grown by the work margin when it is proper, joined with the work box
// when that is proper. The index makes it for every facet of its list.
bool Reach(G3Facet* f, double* r) {
    bool any = false;
    if (f->GetFirstEdge() != nullptr) {
        Bounds b;
        bool first = true;
        ForEachCorner(f, [&](G3Vertex* v) {
            const double* p = v->GetXYZ();
            if (first)
                b.Start(p, p);
            else
                b.Grow(p, p);
            first = false;
            return true;
        });
        if (b.Proper()) {
            r[0] = b.lo0 - G3TOL_WORK_BOX_MARGIN;
            r[1] = b.lo1 - G3TOL_WORK_BOX_MARGIN;
            r[2] = b.lo2 - G3TOL_WORK_BOX_MARGIN;
            r[3] = b.hi0 + G3TOL_WORK_BOX_MARGIN;
            r[4] = b.hi1 + G3TOL_WORK_BOX_MARGIN;
            r[5] = b.hi2 + G3TOL_WORK_BOX_MARGIN;
            any = true;
        }
    }
    return JoinWorkBox(f, r, r + 3, any);
}

// The box that sizes the grid: the work boxes of the facets (their reaches
// where they have no proper work box). Only the cost of the queries depends
// on it; the facets' exact reaches are taken afterwards. Also answers the
// largest extents of a sample of the facets. With `kept`, also keeps each
// facet's box of the union (six values from kept[6 n]) and whether it has
// one (entered[n]); where the work boxes hold the loops, that box is the
// facet's reach, and the filing pass takes it from there.
bool SizingBox(GArrayCollection* list, int size, double* lo, double* hi, std::vector<double>* widths,
               double* kept, unsigned char* entered) {
    bool any = false;
    const int every = std::max(1, size / kWidthSample);
    // The union; phase is n % every.
    Bounds u;
    for (int n = 0, phase = 0; n < size; ++n, phase = phase + 1 == every ? 0 : phase + 1) {
        G3Facet* f = static_cast<G3Facet*>(list->get(n));
        if (entered != nullptr) entered[n] = 0;
        if (PlaneIsZero(f)) continue;
        // Any facet with a reach gives a box here, so that the grid is made
        // whenever one is entered below.
        double own[6];
        double* r = kept != nullptr ? kept + 6 * static_cast<std::size_t>(n) : own;
        bool work = false;
        if (f->GetExData() != nullptr) {
            const GEnvelope* box = G3BooleanFacetData::Of(f)->GetBox();
            for (int k = 0; k < 3; ++k) {
                r[k] = box->GetMin()[k];
                r[3 + k] = box->GetMax()[k];
            }
            work = r[0] <= r[3] && r[1] <= r[4] && r[2] <= r[5];
        }
        if (!work && !Reach(f, r)) continue;
        if (entered != nullptr) entered[n] = 1;
        if (any)
            u.Grow(r, r + 3);
        else
            u.Start(r, r + 3);
        any = true;
        if (phase == 0) widths->push_back(std::max({r[3] - r[0], r[4] - r[1], r[5] - r[2]}));
    }
    if (any) {
        lo[0] = u.lo0;
        lo[1] = u.lo1;
        lo[2] = u.lo2;
        hi[0] = u.hi0;
        hi[1] = u.hi1;
        hi[2] = u.hi2;
    }
    return any;
}

// Grows the box lo-hi to hold the box r (minimum, then maximum).
void Join(double* lo, double* hi, const double* r) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], r[k]);
        hi[k] = std::max(hi[k], r[3 + k]);
    }
}

}  // namespace

RayFacetGrid::RayFacetGrid(GArrayCollection* facets, bool workBoxesHoldLoops)
    : list(facets), listSize(facets != nullptr ? facets->size() : 0) {
    if (listSize == 0) return;
    // Cells about cubes, sized so that their count is about the facet count
    // over kFacetsPerCell, and at least twice as wide as most reaches; axes
    // of (almost) no extent get one cell and do not take part.
    double boxLo[3], boxHi[3];
    std::vector<double> widths;
    // One width for every `every`-th facet of the sizing pass.
    widths.reserve(static_cast<std::size_t>(listSize / std::max(1, listSize / kWidthSample) + 1));
    // The reach of a facet is its work box where that holds its loop (see
    // the constructor's precondition), else the plain one. Where the work
    // boxes hold the loops, that is just the facet's box in the sizing pass
    // (its proper work box, else the walk of its loop), so the filing pass
    // reads the reaches kept there instead of forming them again.
    std::unique_ptr<double[]> keptReach;
    std::unique_ptr<unsigned char[]> keptEntered;
    if (workBoxesHoldLoops) {
        keptReach.reset(new double[6 * static_cast<std::size_t>(listSize)]);
        keptEntered.reset(new unsigned char[static_cast<std::size_t>(listSize)]);
    }
    if (!SizingBox(list, listSize, boxLo, boxHi, &widths, keptReach.get(), keptEntered.get())) return;
    double extent[3], largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        extent[k] = boxHi[k] - boxLo[k];
        largest = std::max(largest, extent[k]);
    }
    const double target = std::max(1.0, listSize / kFacetsPerCell);
    double volume = 1.0;
    int spread = 0;
    for (int k = 0; k < 3; ++k)
        if (extent[k] > kFlatAxis * largest) {
            volume *= extent[k];
            ++spread;
        }
    double side = spread > 0 ? std::pow(volume / target, 1.0 / spread) : 1.0;
    if (!widths.empty()) {
        const std::size_t at = static_cast<std::size_t>(kWidthShare * static_cast<double>(widths.size() - 1));
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(at), widths.end());
        side = std::max(side, 2.0 * widths[at]);
    }
    for (int k = 0; k < 3; ++k) {
        lower[k] = boxLo[k];
        const double c = side > 0 && std::isfinite(side) ? std::ceil(extent[k] / side) : 1.0;
        cells[k] = static_cast<int>(std::clamp(std::isfinite(c) ? c : 1.0, 1.0, static_cast<double>(kMaxCellsPerAxis)));
        cellSize[k] = extent[k] > 0 ? extent[k] / cells[k] : 1.0;
        cellScale[k] = 1.0 / cellSize[k];
    }
    const std::size_t total = static_cast<std::size_t>(cells[0]) * cells[1] * cells[2];

    // Each facet's exact reach: its cell (or the wide list), the union of
    // its cell and the union of all.
    // Neither table is filled beforehand: every facet's entry is written
    // below, and a cell's union only when its first facet comes, so that
    // the memory of empty cells is never touched.
    std::unique_ptr<std::uint32_t[]> cellOf(new std::uint32_t[static_cast<std::size_t>(listSize)]);
    // The loops of a short list stay in the cache: fetching them ahead
    // would only add the walks of the hints.
    const bool fetchAhead = listSize >= kFetchLoopsAheadFrom;
    start.assign(total + 1, 0);
    cellReach.reset(new double[6 * total]);
    // The loop keeps the grid's shape in locals, for CellOf's cell of a
    // centre.
    const int nx = cells[0], ny = cells[1], nz = cells[2];
    const double halfCell[3] = {0.5 * cellSize[0], 0.5 * cellSize[1], 0.5 * cellSize[2]};
    const double origin[3] = {lower[0], lower[1], lower[2]};
    const double scale[3] = {cellScale[0], cellScale[1], cellScale[2]};
    auto cellOfCentre = [&](double coordinate, int axis, int count) {
        return ClampedCell(coordinate, origin[axis], scale[axis], count);
    };
    for (int n = 0; n < listSize; ++n) {
        double own[6];
        const double* r = own;
        cellOf[static_cast<std::size_t>(n)] = kLeftOut;
        if (keptReach) {
            if (!keptEntered[static_cast<std::size_t>(n)]) continue;
            r = &keptReach[6 * static_cast<std::size_t>(n)];
        } else {
            if (fetchAhead) PrefetchLoopsAhead(list, n, listSize, false);
            G3Facet* f = static_cast<G3Facet*>(list->get(n));
            if (PlaneIsZero(f) || !Reach(f, own)) continue;
        }
        any = true;
        // On an axis of one cell every facet and every query fall into that
        // cell: the width there does not matter.
        const bool isWide = (nx > 1 && !(r[3] - r[0] <= halfCell[0])) || (ny > 1 && !(r[4] - r[1] <= halfCell[1])) ||
                            (nz > 1 && !(r[5] - r[2] <= halfCell[2]));
        if (isWide) {
            cellOf[static_cast<std::size_t>(n)] = kWide;
            wide.push_back(n);
            wideReach.insert(wideReach.end(), r, r + 6);
            continue;
        }
        const std::size_t c = (static_cast<std::size_t>(cellOfCentre(0.5 * (r[2] + r[5]), 2, nz)) * ny +
                               cellOfCentre(0.5 * (r[1] + r[4]), 1, ny)) * nx +
                              cellOfCentre(0.5 * (r[0] + r[3]), 0, nx);
        cellOf[static_cast<std::size_t>(n)] = static_cast<std::uint32_t>(c);
        double* into = &cellReach[6 * c];
        if (start[c + 1]++ == 0)
            std::copy(r, r + 6, into);
        else
            Join(into, into + 3, r);
    }
    if (!any) return;
    // The union of all reaches, from the unions of the cells and the wide
    // reaches: no reach holds a coordinate that does not compare (Reach
    // answers only proper boxes), so the order of joining does not matter.
    bool joined = false;
    auto joinAll = [&](const double* r) {
        if (!joined) {
            std::copy(r, r + 3, reachLower);
            std::copy(r + 3, r + 6, reachUpper);
            joined = true;
        } else {
            Join(reachLower, reachUpper, r);
        }
    };
    for (std::size_t c = 0; c < total; ++c)
        if (start[c + 1] > 0) joinAll(&cellReach[6 * c]);
    for (std::size_t w = 0; w < wide.size(); ++w) joinAll(&wideReach[6 * w]);
    double magnitude = 1.0;
    for (int k = 0; k < 3; ++k)
        magnitude = std::max({magnitude, std::fabs(reachLower[k]), std::fabs(reachUpper[k])});
    pad = kRoundingPad * magnitude;
    for (int k = 0; k < 3; ++k) {
        reachLower[k] -= pad;
        reachUpper[k] += pad;
    }

    // start[c + 1] is the count of cell c; after the sums, the end of cell
    // c. The facets are placed from the last down, each at the end of its
    // cell's free room, which leaves the positions ascending within each
    // cell and start[c + 1] at the beginning of cell c; one shift then puts
    // every beginning in place.
    for (std::size_t c = 0; c < total; ++c) start[c + 1] += start[c];
    items.resize(static_cast<std::size_t>(start[total]));
    for (int n = listSize - 1; n >= 0; --n) {
        const std::uint32_t c = cellOf[static_cast<std::size_t>(n)];
        if (c < kWide) items[static_cast<std::size_t>(--start[c + 1])] = n;
    }
    std::copy(start.begin() + 1, start.end(), start.begin());
    start[total] = static_cast<int>(items.size());
    cellSeen.assign(total, 0);
}

int RayFacetGrid::CellOf(double coordinate, int axis) const {
    return ClampedCell(coordinate, lower[axis], cellScale[axis], cells[axis]);
}

bool RayFacetGrid::SegmentMeets(const double* box) const {
    // The slab test of the whole segment against the box grown by the pad,
    // which is far wider than the rounding of the test itself.
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double lo = box[k] - pad, hi = box[3 + k] + pad;
        const double p = segmentStart[k], d = segmentDirection[k];
        if (d == 0.0) {
            if (p < lo || p > hi) return false;
            continue;
        }
        double u = (lo - p) * segmentInverse[k], v = (hi - p) * segmentInverse[k];
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (!(a <= b)) return false;
    }
    return true;
}

void RayFacetGrid::Visit(const int* lo, const int* hi, std::vector<int>* out) {
    for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x) {
                const std::size_t c = (static_cast<std::size_t>(z) * cells[1] + y) * cells[0] + x;
                if (cellSeen[c] == query) continue;
                cellSeen[c] = query;
                const int from = start[c], to = start[c + 1];
                if (from == to || !SegmentMeets(&cellReach[6 * c])) continue;
                out->insert(out->end(), items.begin() + from, items.begin() + to);
            }
}

void RayFacetGrid::Candidates(const double* p, const double* q, std::vector<int>* out) {
    out->clear();
    if (!any) return;
    double t0 = 0.0, t1 = 0.0;
    if (!ClipToBox(p, q, reachLower, reachUpper, &t0, &t1)) return;
    if (++query == 0) {
        std::fill(cellSeen.begin(), cellSeen.end(), 0);
        query = 1;
    }
    double d[3], steps = 0.0, grow[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = q[k] - p[k];
        segmentStart[k] = p[k];
        segmentDirection[k] = d[k];
        segmentInverse[k] = d[k] != 0.0 ? 1.0 / d[k] : 0.0;
        steps = std::max(steps, std::fabs(d[k]) * (t1 - t0) / cellSize[k]);
        // A facet in a cell reaches at most half a cell: its centre lies
        // within a quarter cell of wherever the segment meets it.
        grow[k] = 0.25 * cellSize[k] + pad;
    }
    for (std::size_t w = 0; w < wide.size(); ++w)
        if (SegmentMeets(&wideReach[6 * w])) out->push_back(wide[w]);
    if (!items.empty()) {
        // Steps of about one cell: the piece of the segment between two
        // samples lies in their box. Fewer steps than cells crossed only
        // make the boxes larger, never a facet missed.
        const int m = static_cast<int>(std::min(steps, 3.0 * kMaxCellsPerAxis)) + 1;
        double previous[3];
        for (int k = 0; k < 3; ++k) previous[k] = p[k] + t0 * d[k];
        for (int s = 1; s <= m; ++s) {
            const double t = s == m ? t1 : t0 + (t1 - t0) * s / m;
            int lo[3], hi[3];
            double next[3];
            for (int k = 0; k < 3; ++k) {
                next[k] = p[k] + t * d[k];
                lo[k] = CellOf(std::min(previous[k], next[k]) - grow[k], k);
                hi[k] = CellOf(std::max(previous[k], next[k]) + grow[k], k);
            }
            Visit(lo, hi, out);
            for (int k = 0; k < 3; ++k) previous[k] = next[k];
        }
    }
    std::sort(out->begin(), out->end());
}

bool FacetReach(G3Facet* f, double* lower, double* upper) {
    bool any = false;
    GEnvelope own;
    if (f->FormEnvelope(&own) != nullptr) {
        const double* lo = own.GetMin();
        const double* hi = own.GetMax();
        if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) {
            own.Extend(G3TOL_WORK_BOX_MARGIN);
            for (int k = 0; k < 3; ++k) {
                lower[k] = own.GetMin()[k];
                upper[k] = own.GetMax()[k];
            }
            any = true;
        }
    }
    return JoinWorkBox(f, lower, upper, any);
}

}  // namespace trelvik::detail
