#include <trelvik/operations/detail/G3FacetBoxIndex.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/detail/G3SegmentBox.h>

namespace trelvik::detail {

namespace {

// Cells per facet of the grid, and the bounds on the cell counts: one axis
// never gets more than kMaxCellsPerAxis, the grid never more than
// kMaxCells.
constexpr double kCellsPerFacet = 1.0;
constexpr int kMaxCellsPerAxis = 1024;
constexpr double kMaxCells = 8.0 * 1024 * 1024;
// Relative growth of the reaches and of the grid box against rounding in
// the walk along a segment: a part of the largest coordinate magnitude.
constexpr double kRoundingPad = 1e-9;
// An axis whose extent is below this part of the largest extent counts as
// flat: it gets one cell and does not take part in sizing the cells.
constexpr double kFlatAxis = 1e-3;

bool Proper(const double* lo, const double* hi) {
    return lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2];
}

// The neighbour of a finite float f one step towards -infinity or
// +infinity, from its bits: what std::nextafter answers there, without the
// library call that the index would otherwise make six times per facet.
float StepDown(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if ((bits & 0x7fffffffu) == 0) bits = 0x80000001u;  // either zero: the negative smallest
    else if ((bits & 0x80000000u) != 0) ++bits;           // negative: larger magnitude
    else --bits;                                          // positive: smaller magnitude
    std::memcpy(&f, &bits, sizeof bits);
    return f;
}

float StepUp(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if ((bits & 0x7fffffffu) == 0) bits = 0x00000001u;
    else if ((bits & 0x80000000u) != 0) --bits;
    else ++bits;
    std::memcpy(&f, &bits, sizeof bits);
    return f;
}

}  // namespace

// The largest float at most x, and the smallest float at least x (an
// infinity where none is finite); x is not NaN.
float FloatDown(double x) {
    constexpr double top = std::numeric_limits<float>::max();
    if (x < -top) return -std::numeric_limits<float>::infinity();
    if (x > top) return std::numeric_limits<float>::max();
    const float f = static_cast<float>(x);
    return static_cast<double>(f) > x ? StepDown(f) : f;
}

float FloatUp(double x) {
    constexpr double top = std::numeric_limits<float>::max();
    if (x > top) return std::numeric_limits<float>::infinity();
    if (x < -top) return -std::numeric_limits<float>::max();
    const float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? StepUp(f) : f;
}

namespace {

// FacetReach that also answers the facet's own box, when it has one.
bool ReachAndOwn(G3Facet* f, double* lower, double* upper, double* ownBox, bool* hasOwn) {
    bool any = false;
    GEnvelope own;
    *hasOwn = false;
    if (f->FormEnvelope(&own) != nullptr && Proper(own.GetMin(), own.GetMax())) {
        for (int k = 0; k < 3; ++k) {
            ownBox[k] = own.GetMin()[k];
            ownBox[3 + k] = own.GetMax()[k];
        }
        *hasOwn = true;
        own.Extend(G3TOL_WORK_BOX_MARGIN);
        for (int k = 0; k < 3; ++k) {
            lower[k] = own.GetMin()[k];
            upper[k] = own.GetMax()[k];
        }
        any = true;
    }
    if (f->GetExData() != nullptr) {
        const GEnvelope* work = G3BooleanFacetData::Of(f)->GetBox();
        if (Proper(work->GetMin(), work->GetMax())) {
            for (int k = 0; k < 3; ++k) {
                lower[k] = any ? std::min(lower[k], work->GetMin()[k]) : work->GetMin()[k];
                upper[k] = any ? std::max(upper[k], work->GetMax()[k]) : work->GetMax()[k];
            }
            any = true;
        }
    }
    return any;
}

}  // namespace

bool FacetReach(G3Facet* f, double* lower, double* upper) {
    double ownBox[6];
    bool hasOwn = false;
    return ReachAndOwn(f, lower, upper, ownBox, &hasOwn);
}

namespace {

constexpr unsigned char kNotEntered = 0;
constexpr unsigned char kEntered = 1;
constexpr unsigned char kEnteredWithOwnBox = 2;

}  // namespace

FacetBoxIndex::FacetBoxIndex(GArrayCollection* facets)
    : list(facets), listSize(facets != nullptr ? facets->size() : 0), query(0) {
    // The reaches, kept in single precision rounded outward: a facet may
    // then be entered in a cell more than its exact reach meets, which only
    // adds a candidate. The grid box is formed from the exact reaches. Only
    // entered positions are written and read.
    reach.reset(new float[6 * static_cast<std::size_t>(listSize)]);
    kind.assign(static_cast<std::size_t>(listSize), kNotEntered);
    for (int k = 0; k < 3; ++k) {
        lower[k] = 0.0;
        upper[k] = 0.0;
    }
    bool any = false;
    // The facets, their records and first edges lie wherever the pools put
    // them: those a little ahead are brought into the cache while this one
    // is read (the facet two strides ahead, what it links to one stride
    // ahead). Hints only.
    constexpr int kStride = 8;
    for (int n = 0; n < listSize; ++n) {
        if (n + 2 * kStride < listSize) __builtin_prefetch(list->get(n + 2 * kStride));
        if (n + kStride < listSize) {
            const G3Facet* ahead = static_cast<G3Facet*>(list->get(n + kStride));
            __builtin_prefetch(ahead->GetExData());
            __builtin_prefetch(ahead->GetFirstEdge());
        }
        G3Facet* f = static_cast<G3Facet*>(list->get(n));
        double r[6];
        bool hasOwn = false;
        double ownBox[6];
        if (PlaneIsZero(f) || !ReachAndOwn(f, r, r + 3, ownBox, &hasOwn)) continue;
        kind[static_cast<std::size_t>(n)] = hasOwn ? kEnteredWithOwnBox : kEntered;
        float* kept = &reach[6 * static_cast<std::size_t>(n)];
        for (int k = 0; k < 3; ++k) {
            kept[k] = FloatDown(r[k]);
            kept[3 + k] = FloatUp(r[3 + k]);
        }
        for (int k = 0; k < 3; ++k) {
            lower[k] = any ? std::min(lower[k], r[k]) : r[k];
            upper[k] = any ? std::max(upper[k], r[3 + k]) : r[3 + k];
        }
        any = true;
    }
    double magnitude = 1.0;
    for (int k = 0; k < 3; ++k) magnitude = std::max({magnitude, std::fabs(lower[k]), std::fabs(upper[k])});
    pad = kRoundingPad * magnitude;
    for (int k = 0; k < 3; ++k) {
        lower[k] -= pad;
        upper[k] += pad;
    }

    // Cells about cubes, sized so that their count is about the facet count;
    // axes of (almost) no extent get one cell and do not take part.
    double extent[3], largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        extent[k] = upper[k] - lower[k];
        largest = std::max(largest, extent[k]);
    }
    const double target = std::min(kMaxCells, std::max(1.0, kCellsPerFacet * listSize));
    double volume = 1.0;
    int spread = 0;
    for (int k = 0; k < 3; ++k)
        if (extent[k] > kFlatAxis * largest) {
            volume *= extent[k];
            ++spread;
        }
    const double side = spread > 0 ? std::pow(volume / target, 1.0 / spread) : 1.0;
    for (int k = 0; k < 3; ++k) {
        const double c = side > 0 ? std::ceil(extent[k] / side) : 1.0;
        cells[k] = static_cast<int>(std::clamp(c, 1.0, static_cast<double>(kMaxCellsPerAxis)));
        cellSize[k] = extent[k] > 0 ? extent[k] / cells[k] : 1.0;
    }

    // Count the entries per cell, then place them (facet positions ascending
    // within each cell).
    const std::size_t total = static_cast<std::size_t>(cells[0]) * cells[1] * cells[2];
    start.assign(total + 1, 0);
    auto range = [&](const float* r, int* a, int* b) {
        for (int k = 0; k < 3; ++k) {
            a[k] = CellOf(static_cast<double>(r[k]) - pad, k);
            b[k] = CellOf(static_cast<double>(r[3 + k]) + pad, k);
        }
    };
    auto forCells = [&](const int* a, const int* b, auto&& visit) {
        for (int z = a[2]; z <= b[2]; ++z)
            for (int y = a[1]; y <= b[1]; ++y)
                for (int x = a[0]; x <= b[0]; ++x)
                    visit((static_cast<std::size_t>(z) * cells[1] + y) * cells[0] + x);
    };
    for (int n = 0; n < listSize; ++n) {
        if (kind[static_cast<std::size_t>(n)] == kNotEntered) continue;
        int a[3], b[3];
        range(&reach[6 * static_cast<std::size_t>(n)], a, b);
        forCells(a, b, [&](std::size_t c) { ++start[c + 1]; });
    }
    for (std::size_t c = 0; c < total; ++c) start[c + 1] += start[c];
    items.resize(start[total]);
    // start[c + 1] is now the end of cell c. The facets are placed from the
    // last down, each at the end of its cells' free room, which leaves the
    // positions ascending within each cell and start[c + 1] at the
    // beginning of cell c; one shift then puts every beginning in place.
    for (int n = listSize - 1; n >= 0; --n) {
        if (kind[static_cast<std::size_t>(n)] == kNotEntered) continue;
        int a[3], b[3];
        range(&reach[6 * static_cast<std::size_t>(n)], a, b);
        forCells(a, b, [&](std::size_t c) { items[--start[c + 1]] = n; });
    }
    std::copy(start.begin() + 1, start.end(), start.begin());
    start[total] = static_cast<int>(items.size());
    seen.assign(listSize, 0);
    cellSeen.assign(total, 0);
}

bool FacetBoxIndex::MayHold(int position, const double* point, int i, int j, double tolerance) const {
    if (position < 0 || position >= listSize || kind[static_cast<std::size_t>(position)] != kEnteredWithOwnBox)
        return true;
    // The point query answers "in" only for a point within the tolerance of
    // a vertex, or of an edge (whose crossing of the point's line lies
    // between the edge's ends), or strictly inside the loop: in each case
    // within the tolerance of the loop's box on both axes, and so of the
    // reach, which holds that box. The allowance doubles the tolerance and
    // covers the rounding of the offsets.
    const float* o = &reach[6 * static_cast<std::size_t>(position)];
    const double allowance = 2.0 * tolerance + pad;
    for (int k : {i, j})
        if (!(point[k] >= static_cast<double>(o[k]) - allowance &&
              point[k] <= static_cast<double>(o[3 + k]) + allowance))
            return false;
    return true;
}

bool FacetBoxIndex::SegmentMeetsReach(int position) const {
    // The slab test of the whole segment against the reach grown by the
    // pad, which is far wider than the rounding of the test itself: a
    // segment that meets the exact reach is never turned away. Comparisons
    // with a coordinate that does not compare pass, as in the clipping to
    // the grid box, so such a segment keeps every candidate it had.
    const float* r = &reach[6 * static_cast<std::size_t>(position)];
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double lo = static_cast<double>(r[k]) - pad, hi = static_cast<double>(r[3 + k]) + pad;
        const double p = segmentStart[k], d = segmentDirection[k];
        if (d == 0.0) {
            if (p < lo || p > hi) return false;
            continue;
        }
        // By the reciprocal: its rounding moves the parameters by far less
        // than the pad.
        double u = (lo - p) * segmentInverse[k], v = (hi - p) * segmentInverse[k];
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (!(a <= b)) return false;
    }
    return true;
}

int FacetBoxIndex::CellOf(double coordinate, int axis) const {
    const double t = (coordinate - lower[axis]) / cellSize[axis];
    // Clamped as a double first, so that far or non-numeric values convert
    // safely (a NaN fails both tests and maps to 0).
    if (!(t >= 0.0)) return 0;
    if (t >= cells[axis] - 1) return cells[axis] - 1;
    return static_cast<int>(t);
}

void FacetBoxIndex::Visit(const int* a, const int* b, std::vector<int>* out) {
    for (int z = a[2]; z <= b[2]; ++z)
        for (int y = a[1]; y <= b[1]; ++y)
            for (int x = a[0]; x <= b[0]; ++x) {
                const std::size_t c = (static_cast<std::size_t>(z) * cells[1] + y) * cells[0] + x;
                // The boxes of consecutive steps overlap: a cell already
                // read in this query has nothing new.
                if (cellSeen[c] == query) continue;
                cellSeen[c] = query;
                for (int e = start[c]; e < start[c + 1]; ++e) {
                    const int n = items[e];
                    if (seen[n] == query) continue;
                    seen[n] = query;
                    if (SegmentMeetsReach(n)) out->push_back(n);
                }
            }
}

void FacetBoxIndex::Candidates(const double* p, const double* q, std::vector<int>* out) {
    out->clear();
    if (items.empty()) return;
    if (++query == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        std::fill(cellSeen.begin(), cellSeen.end(), 0);
        query = 1;
    }
    double t0 = 0.0, t1 = 0.0;
    if (!ClipToBox(p, q, lower, upper, &t0, &t1)) return;
    // Steps of less than one cell on every axis: the piece of the segment
    // between two samples lies in the box of the samples, whose cells the
    // visit covers; so every cell the segment passes through is visited.
    double d[3], steps = 0.0;
    for (int k = 0; k < 3; ++k) {
        d[k] = q[k] - p[k];
        segmentStart[k] = p[k];
        segmentDirection[k] = d[k];
        segmentInverse[k] = d[k] != 0.0 ? 1.0 / d[k] : 0.0;
        steps = std::max(steps, std::fabs(d[k]) * (t1 - t0) / cellSize[k]);
    }
    const int m = static_cast<int>(std::min(steps, 3.0 * kMaxCellsPerAxis)) + 1;
    int previous[3];
    for (int k = 0; k < 3; ++k) previous[k] = CellOf(p[k] + t0 * d[k], k);
    for (int s = 1; s <= m; ++s) {
        const double t = s == m ? t1 : t0 + (t1 - t0) * s / m;
        int next[3], a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            next[k] = CellOf(p[k] + t * d[k], k);
            a[k] = std::min(previous[k], next[k]);
            b[k] = std::max(previous[k], next[k]);
        }
        Visit(a, b, out);
        for (int k = 0; k < 3; ++k) previous[k] = next[k];
    }
    std::sort(out->begin(), out->end());
}

}  // namespace trelvik::detail
