#include <trelvik/operations/G3Grid.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace {

constexpr int kCellListCapacity = 32;
constexpr int kCellListGrowBy = 64;
// A segment clipped against a box settles one bound per pass; rounding of
// the interpolated coordinates may reopen a bound it already settled, so the
// passes are bounded.
constexpr int kMaxClipPasses = 24;

// Truncation toward zero of a value brought into [lo, hi] first; NaN gives
// lo. Converting a double outside the range of int is undefined, so the
// clamp happens before the conversion.
int ClampedTrunc(double v, double lo, double hi) {
    if (!(v > lo)) return static_cast<int>(lo);
    if (v >= hi) return static_cast<int>(hi);
    return static_cast<int>(v);
}

void ClearMarks(GArrayCollection* out) {
    for (int i = 0; i < out->size(); ++i) static_cast<G3Obj*>(out->get(i))->ClearMark();
}

}  // namespace

G3Grid::G3Grid(GEnvelope* box, int cellsPerAxis) : n(cellsPerAxis < 1 ? 1 : cellsPerAxis) {
    for (int a = 0; a < 3; ++a) {
        minimum[a] = box->GetMin()[a];
        maximum[a] = box->GetMax()[a];
    }
    GEnvelope::Extend(minimum, maximum, G3TOL_GRID_MARGIN);
    for (int a = 0; a < 3; ++a) cellSize[a] = (maximum[a] - minimum[a]) / n;
    const long total = static_cast<long>(n) * n * n;
    cells = new GArrayCollection*[total];
    std::fill(cells, cells + total, nullptr);
}

G3Grid::~G3Grid() {
    const long total = static_cast<long>(n) * n * n;
    for (long c = 0; c < total; ++c) delete cells[c];
    delete[] cells;
}

GArrayCollection* G3Grid::Get(int i, int j, int k) { return cells[i + (j + static_cast<long>(k) * n) * n]; }

void G3Grid::set(int i, int j, int k, GArrayCollection* list) {
    cells[i + (j + static_cast<long>(k) * n) * n] = list;
}

void G3Grid::Add(int i, int j, int k, GObj* object) {
    GArrayCollection*& cell = cells[i + (j + static_cast<long>(k) * n) * n];
    if (cell == nullptr) cell = new GArrayCollection(kCellListCapacity, kCellListGrowBy);
    cell->add(object);
}

int G3Grid::GetIndexX(double value) const { return ClampedTrunc(value / cellSize[0], INT_MIN, INT_MAX); }
int G3Grid::GetIndexY(double value) const { return ClampedTrunc(value / cellSize[1], INT_MIN, INT_MAX); }
int G3Grid::GetIndexZ(double value) const { return ClampedTrunc(value / cellSize[2], INT_MIN, INT_MAX); }

int G3Grid::IndexOf(double coordinate, int axis) const {
    return ClampedTrunc((coordinate - minimum[axis]) / cellSize[axis], 0.0, n - 1);
}

void G3Grid::GetIndexes(GEnvelope* box, int* i, int* j, int* k) const {
    int* out[3] = {i, j, k};
    for (int a = 0; a < 3; ++a) {
        out[a][0] = IndexOf(box->GetMin()[a], a);
        out[a][1] = IndexOf(box->GetMax()[a], a);
    }
}

void G3Grid::GetIndexes(const double* p, int* i, int* j, int* k) const {
    *i = IndexOf(p[0], 0);
    *j = IndexOf(p[1], 1);
    *k = IndexOf(p[2], 2);
}

void G3Grid::AddFacet(G3Facet* facet, GEnvelope* box) {
    facet->ClearMark();
    int i[2], j[2], k[2];
    GetIndexes(box, i, j, k);
    for (int c = k[0]; c <= k[1]; ++c)
        for (int b = j[0]; b <= j[1]; ++b)
            for (int a = i[0]; a <= i[1]; ++a) Add(a, b, c, facet);
}

void G3Grid::OutFacets(int i0, int i1, int j0, int j1, int k0, int k1, GCollection* out) {
    auto order = [this](int& lo, int& hi) {
        if (lo > hi) std::swap(lo, hi);
        lo = std::max(lo, 0);
        hi = std::min(hi, n - 1);
    };
    order(i0, i1);
    order(j0, j1);
    order(k0, k1);
    for (int c = k0; c <= k1; ++c)
        for (int b = j0; b <= j1; ++b)
            for (int a = i0; a <= i1; ++a) {
                GArrayCollection* cell = Get(a, b, c);
                if (cell == nullptr) continue;
                for (int e = 0; e < cell->size(); ++e) {
                    G3Obj* item = static_cast<G3Obj*>(cell->get(e));
                    if (item->GetMark()) continue;
                    item->SetMark();
                    out->add(item);
                }
            }
}

int G3Grid::WCode(const double* p) const {
    int code = 0;
    for (int a = 0; a < 3; ++a) {
        if (p[a] < minimum[a]) code |= 1 << (2 * a);
        else if (p[a] > maximum[a]) code |= 2 << (2 * a);
    }
    return code;
}

bool G3Grid::Clip(double* p, double* q) const {
    int cp = WCode(p);
    int cq = WCode(q);
    for (int pass = 0; cp != 0 || cq != 0; ++pass) {
        if ((cp & cq) != 0 || pass == kMaxClipPasses) return false;
        if (cp == 0) {
            std::swap_ranges(p, p + 3, q);
            cp = cq;
            cq = 0;
        }
        // The first violated bound in the order x min, x max, y min, ...
        int bit = 0;
        while ((cp & (1 << bit)) == 0) ++bit;
        const int axis = bit / 2;
        const double bound = (bit % 2 == 0) ? minimum[axis] : maximum[axis];
        const double t = (bound - p[axis]) / (q[axis] - p[axis]);
        for (int a = 0; a < 3; ++a)
            if (a != axis) p[a] += t * (q[a] - p[a]);
        p[axis] = bound;
        cp = WCode(p);
    }
    return true;
}

void G3Grid::GetFacetByLine(const double* p, const double* q, GArrayCollection* out) {
    double a[3] = {p[0], p[1], p[2]};
    double b[3] = {q[0], q[1], q[2]};
    if (!Clip(a, b)) return;
    double d[3];
    double steps = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        d[axis] = b[axis] - a[axis];
        steps = std::max(steps, std::trunc(std::fabs(d[axis]) / cellSize[axis]));
    }
    // The clipped segment spans at most the grid, so n cells per axis bound
    // the step count; the clamp also keeps a NaN out of the conversion.
    const int m = ClampedTrunc(steps, 0.0, 3.0 * n) + 1;
    int pi, pj, pk;
    GetIndexes(a, &pi, &pj, &pk);
    for (int s = 1; s <= m; ++s) {
        const double f = static_cast<double>(s) / m;
        const double x[3] = {a[0] + f * d[0], a[1] + f * d[1], a[2] + f * d[2]};
        int ni, nj, nk;
        GetIndexes(x, &ni, &nj, &nk);
        OutFacets(pi, ni, pj, nj, pk, nk, out);
        pi = ni;
        pj = nj;
        pk = nk;
    }
    ClearMarks(out);
}

void G3Grid::GetFacetsByFacet(G3Facet*, GEnvelope* box, GArrayCollection* out) {
    out->clear();
    int i[2], j[2], k[2];
    GetIndexes(box, i, j, k);
    OutFacets(i[0], i[1], j[0], j[1], k[0], k[1], out);
    // Facets that lost their edges stay listed in the cells; they are dropped
    // here (their Mark is cleared with the rest).
    int kept = 0;
    for (int e = 0; e < out->size(); ++e) {
        G3Facet* f = static_cast<G3Facet*>(out->get(e));
        if (f->HasEdges()) out->put(kept++, f);
        else f->ClearMark();
    }
    out->size(kept);
    ClearMarks(out);
}
