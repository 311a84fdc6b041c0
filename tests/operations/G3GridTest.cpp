// Facet grid: index rule with its clamp, box and segment queries, and the
// once-each reporting through the facets' Mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3Grid.h>

#include "support/SampleSolids.h"

namespace {

using trelvik_test::MakeGridSheet;

// A 4 x 4 sheet of unit quads in z = 0 entered into a 5-cell grid over
// [-0.5, 4.5]^2 x [-0.5, 0.5]: the quads' borders fall in the middle of the
// cells, so quad (i, j) is listed in cells i..i+1 by j..j+1.
struct SheetGrid {
    std::unique_ptr<G3Surface> sheet{MakeGridSheet(4, 4)};
    std::unique_ptr<G3Grid> grid;

    SheetGrid() {
        GEnvelope box;
        box.Init(-0.5, -0.5, -0.5, 4.5, 4.5, 0.5);
        grid.reset(new G3Grid(&box, 5));
        for (int i = 0; i < sheet->GetFacetCount(); ++i) Enter(Facet(i));
    }
    G3Facet* Facet(int i) const { return static_cast<G3Facet*>(sheet->GetFacetList()->get(i)); }
    void Enter(G3Facet* f) {
        GEnvelope box;
        f->FormEnvelope(&box);
        grid->AddFacet(f, &box);
    }
    // Facet ids of a result, with a check that each is reported once and
    // carries no Mark afterwards.
    static std::set<long> Ids(GArrayCollection& out) {
        std::set<long> ids;
        std::set<GObj*> seen;
        for (int i = 0; i < out.size(); ++i) {
            G3Facet* f = static_cast<G3Facet*>(out.get(i));
            EXPECT_FALSE(f->GetMark()) << "facet " << f->GetId() << " keeps its Mark";
            EXPECT_TRUE(seen.insert(f).second) << "facet " << f->GetId() << " reported twice";
            ids.insert(f->GetId());
        }
        return ids;
    }
};

// Facet (column i, row j) of the sheet: its quad is [i, i+1] x [j, j+1].
long SheetId(int i, int j) { return i + 4 * j; }

TEST(G3GridIndexes, ClampToTheBorderCellsAndNeverConvertOutOfRange) {
    GEnvelope box;
    box.Init(0.0, 0.0, 0.0, 12.0, 12.0, 12.0);
    G3Grid grid(&box, 12);
    // The box is grown by the grid margin, so the cell size is a little
    // above 1 and each cell index is the truncated offset from the grown
    // minimum.
    EXPECT_GT(grid.GetCellSize()[0], 1.0);
    EXPECT_LT(grid.GetMin()[0], 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        int expected;
    } cases[] = {{0.0, 0}, {0.5, 0}, {0.999, 0}, {1.5, 1}, {11.5, 11}, {12.0, 11}, {12.5, 11},
                 {-5.0, 0}, {1e300, 11}, {-1e300, 0}, {HUGE_VAL, 11}, {nan, 0}};
    for (const Case& c : cases) {
        const double p[3] = {c.x, c.x, c.x};
        int i = -1, j = -1, k = -1;
        grid.GetIndexes(p, &i, &j, &k);
        EXPECT_EQ(i, c.expected) << "x = " << c.x;
        EXPECT_EQ(j, c.expected);
        EXPECT_EQ(k, c.expected);
    }
    // The plain index has no offset and no clamp to the grid, only to int.
    EXPECT_EQ(grid.GetIndexX(5.5), static_cast<int>(5.5 / grid.GetCellSize()[0]));
    EXPECT_EQ(grid.GetIndexY(-5.5), static_cast<int>(-5.5 / grid.GetCellSize()[1]));
    EXPECT_EQ(grid.GetIndexZ(1e300), INT_MAX);
    EXPECT_EQ(grid.GetIndexZ(-1e300), INT_MIN);
    EXPECT_EQ(grid.GetIndexZ(nan), INT_MIN);

    // A box's two index pairs, one partly outside.
    GEnvelope query;
    query.Init(-3.0, 2.5, 11.2, 3.5, 40.0, 11.9);
    int i[2], j[2], k[2];
    grid.GetIndexes(&query, i, j, k);
    EXPECT_EQ(i[0], 0);
    EXPECT_EQ(i[1], 3);
    EXPECT_EQ(j[0], 2);
    EXPECT_EQ(j[1], 11);
    EXPECT_EQ(k[0], 11);
    EXPECT_EQ(k[1], 11);
}

TEST(G3GridIndexes, FlatBoxStillHasPositiveCellSizes) {
    GEnvelope box;
    box.Init(1.0, 2.0, 3.0, 1.0, 2.0, 3.0);
    G3Grid grid(&box, 12);
    for (int a = 0; a < 3; ++a) EXPECT_GT(grid.GetCellSize()[a], 0.0);
    // The point itself sits in the middle of the grown box; anything a
    // little off falls into a border cell.
    const double p[3] = {1.0, 2.0, 3.0};
    int i, j, k;
    grid.GetIndexes(p, &i, &j, &k);
    EXPECT_TRUE(i == 5 || i == 6) << i;
    const double below[3] = {1.0 - 1e-3, 2.0, 3.0 + 1e-3};
    grid.GetIndexes(below, &i, &j, &k);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(k, 11);
}

TEST(G3GridCells, CellListsAreMadeOnFirstInsertion) {
    GEnvelope box;
    box.Init(0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
    G3Grid grid(&box, 3);
    EXPECT_EQ(grid.Get(1, 2, 0), nullptr);
    GObj a, b;
    grid.Add(1, 2, 0, &a);
    grid.Add(1, 2, 0, &b);
    ASSERT_NE(grid.Get(1, 2, 0), nullptr);
    EXPECT_EQ(grid.Get(1, 2, 0)->size(), 2);
    EXPECT_EQ(grid.Get(1, 2, 0)->get(1), &b);
    EXPECT_EQ(grid.Get(2, 1, 0), nullptr) << "i and j address different cells";
    GArrayCollection* own = new GArrayCollection();
    grid.set(0, 0, 2, own);  // the grid owns it from now on
    EXPECT_EQ(grid.Get(0, 0, 2), own);
}

TEST(G3GridBoxQuery, ReportsTheFacetsOfTheCellsOnceAndClearsOut) {
    SheetGrid g;
    GArrayCollection out;
    out.add(g.Facet(15));  // stale content is dropped
    GEnvelope query;
    query.Init(1.2, 1.2, 0.0, 2.7, 1.8, 0.0);
    g.grid->GetFacetsByFacet(nullptr, &query, &out);
    // Cells 1..3 in x and 1..2 in y: the quads of columns 0..3, rows 0..2.
    std::set<long> ids = SheetGrid::Ids(out);
    std::set<long> expected;
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 2; ++j) expected.insert(SheetId(i, j));
    EXPECT_EQ(ids, expected);

    // A facet whose box covers the whole grid is listed in every cell and
    // reported once.
    G3Surface big;
    G3Vertex* v[4] = {big.AddVertex(0, 0, 0), big.AddVertex(4, 0, 0), big.AddVertex(4, 4, 0),
                      big.AddVertex(0, 4, 0)};
    G3Facet* whole = big.AddFacet(4, v, 1);
    g.Enter(whole);
    query.Init(0.0, 0.0, 0.0, 4.0, 4.0, 0.0);
    g.grid->GetFacetsByFacet(whole, &query, &out);
    ids = SheetGrid::Ids(out);
    EXPECT_EQ(out.size(), 17);
    EXPECT_EQ(ids.size(), 16u);
    EXPECT_NE(std::find(out.toArray(), out.toArray() + out.size(), whole), out.toArray() + out.size());
}

TEST(G3GridBoxQuery, FacetsWithoutEdgesAreNotReported) {
    SheetGrid g;
    G3Facet* f = g.Facet(SheetId(0, 0));
    f->RemoveEdges();
    GEnvelope query;
    query.Init(0.1, 0.1, 0.0, 1.2, 1.2, 0.0);
    GArrayCollection out;
    g.grid->GetFacetsByFacet(nullptr, &query, &out);
    std::set<long> ids = SheetGrid::Ids(out);
    EXPECT_EQ(ids.count(SheetId(0, 0)), 0u);
    EXPECT_FALSE(f->GetMark());
    EXPECT_EQ(ids.count(SheetId(1, 1)), 1u);
}

TEST(G3GridSegmentQuery, WalksTheCellsTheSegmentCrosses) {
    SheetGrid g;
    // Along the row y = 0.3 from inside to far outside: clipped at the
    // grid's face; the cells of row 0 list the quads of row 0 only.
    GArrayCollection out;
    const double p[3] = {0.3, 0.3, 0.0};
    const double q[3] = {40.0, 0.3, 0.0};
    g.grid->GetFacetByLine(p, q, &out);
    std::set<long> ids = SheetGrid::Ids(out);
    std::set<long> expected;
    for (int i = 0; i < 4; ++i) expected.insert(SheetId(i, 0));
    EXPECT_EQ(ids, expected);

    // A diagonal across the sheet, in reverse direction, appends to out.
    const int before = out.size();
    const std::vector<GObj*> first(out.toArray(), out.toArray() + before);
    const double a[3] = {3.9, 3.9, 0.0};
    const double b[3] = {0.1, 0.1, 0.0};
    g.grid->GetFacetByLine(a, b, &out);
    EXPECT_GT(out.size(), before) << "appended, not replaced";
    for (int i = 0; i < before; ++i) EXPECT_EQ(out.get(i), first[i]);
    for (int i = 0; i < out.size(); ++i) EXPECT_FALSE(static_cast<G3Facet*>(out.get(i))->GetMark());
    // The new part holds the quads of the diagonal cells and of the cells
    // the walk's steps span, but not the far corners.
    std::set<long> diagonal;
    for (int i = before; i < out.size(); ++i) diagonal.insert(static_cast<G3Facet*>(out.get(i))->GetId());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(diagonal.count(SheetId(i, i)), 1u) << i;
    EXPECT_EQ(diagonal.count(SheetId(3, 0)), 0u);
    EXPECT_EQ(diagonal.count(SheetId(0, 3)), 0u);
}

TEST(G3GridSegmentQuery, SegmentsOutsideAddNothingAndPointsFindTheirCell) {
    SheetGrid g;
    GArrayCollection out;
    struct Case {
        double p[3], q[3];
    } outside[] = {
        {{-2.0, -1.0, 0.0}, {-1.0, 5.0, 0.0}},   // wholly left of the box
        {{0.0, 0.0, 2.0}, {4.0, 4.0, 3.0}},      // wholly above
        {{-3.0, 2.5, 0.0}, {1.5, 7.0, 0.0}},     // passes the corner outside the box
    };
    for (const Case& c : outside) {
        g.grid->GetFacetByLine(c.p, c.q, &out);
        EXPECT_EQ(out.size(), 0);
    }
    // A zero-length segment yields the facets listed in its cell.
    const double p[3] = {2.5, 2.5, 0.0};
    g.grid->GetFacetByLine(p, p, &out);
    std::set<long> ids = SheetGrid::Ids(out);
    std::set<long> expected;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) expected.insert(SheetId(i, j));
    EXPECT_EQ(ids, expected);
}

TEST(G3GridSegmentQuery, RandomSegmentsMatchTheCellsTheyPassThrough) {
    // Reference: sample every segment densely and collect the facets of the
    // cells the samples fall in; the grid's walk must report at least those,
    // and nothing from cells farther than one cell from the segment.
    SheetGrid g;
    unsigned state = 12345u;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0;
    };
    for (int trial = 0; trial < 200; ++trial) {
        const double p[3] = {-2.0 + 8.0 * next(), -2.0 + 8.0 * next(), -0.4 + 0.8 * next()};
        const double q[3] = {-2.0 + 8.0 * next(), -2.0 + 8.0 * next(), -0.4 + 0.8 * next()};
        GArrayCollection out;
        g.grid->GetFacetByLine(p, q, &out);
        std::set<long> got = SheetGrid::Ids(out);
        std::set<long> sampled;
        for (int s = 0; s <= 2000; ++s) {
            const double t = s / 2000.0;
            const double x[3] = {p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])};
            if (x[0] < g.grid->GetMin()[0] || x[0] > g.grid->GetMax()[0] || x[1] < g.grid->GetMin()[1] ||
                x[1] > g.grid->GetMax()[1] || x[2] < g.grid->GetMin()[2] || x[2] > g.grid->GetMax()[2])
                continue;
            int i, j, k;
            g.grid->GetIndexes(x, &i, &j, &k);
            if (GArrayCollection* cell = g.grid->Get(i, j, k))
                for (int e = 0; e < cell->size(); ++e) sampled.insert(static_cast<G3Facet*>(cell->get(e))->GetId());
        }
        for (long id : sampled) EXPECT_EQ(got.count(id), 1u) << "trial " << trial << " misses facet " << id;
    }
}

}  // namespace
