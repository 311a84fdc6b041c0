#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TIncrementalDelaunay.h>
#include <trelvik/terrain/detail/G3TLocator.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TPredicates.h>
#include <trelvik/terrain/detail/G3TSegmentInserter.h>

#include "G3TMeshCheck.h"
#include "G3TSegmentInserterCheck.h"

using namespace trelvik::detail;
using trelvik::detail::g3t_test::CheckConstrained;
using trelvik::detail::g3t_test::ConstrainedFacts;
using trelvik::detail::g3t_test::ConstraintBetween;
using trelvik::detail::g3t_test::HasSide;
using trelvik::detail::g3t_test::RandomPoints;
using trelvik::detail::g3t_test::Snapshot;

namespace {

using Points = std::vector<std::pair<double, double>>;

std::vector<G3TVertex*> Triangulate(G3TMesh& mesh, const Points& pts)
{
    std::vector<G3TVertex*> vs;
    for (const auto& p : pts)
        vs.push_back(mesh.MakeVertex(p.first, p.second));
    G3TDelaunayBuilder(&mesh).Build();
    return vs;
}

Points Grid(int nx, int ny)
{
    Points pts;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            pts.emplace_back(i, j);
    return pts;
}

// The vertex nearest to (x, y).
G3TVertex* Nearest(const std::vector<G3TVertex*>& vs, double x, double y)
{
    G3TVertex* best = nullptr;
    double bestDist = std::numeric_limits<double>::infinity();
    for (G3TVertex* v : vs) {
        const double dx = v->GetX().Value() - x, dy = v->GetY().Value() - y;
        if (dx * dx + dy * dy < bestDist) {
            bestDist = dx * dx + dy * dy;
            best = v;
        }
    }
    return best;
}

ConstrainedFacts Check(G3TMesh& mesh)
{
    ConstrainedFacts f;
    EXPECT_TRUE(CheckConstrained(mesh, &f));
    return f;
}

} // namespace

// A side of the Delaunay triangulation, inserted either way round: one
// constraint edge with the given mark, both ends marked, no triangle
// changed.
TEST(G3TSegmentInserter, SegmentAlreadyASideGetsOneEdgeAndNoFlip)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        G3TMesh mesh;
        Triangulate(mesh, RandomPoints(60, 3, 100.0));
        G3TTriHandle side(mesh.Triangles().Front(), 1);
        G3TVertex* a = side.Org();
        G3TVertex* b = side.Dest();
        if (reversed)
            std::swap(a, b);
        const auto before = Snapshot(mesh);
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(a, b, 7), 1);
        EXPECT_EQ(Snapshot(mesh), before);
        ASSERT_EQ(mesh.GetEdgeCount(), 1u);
        const G3TEdge* e = ConstraintBetween(mesh, a, b);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetMark(), 7);
        EXPECT_EQ(a->GetMark(), 1);
        EXPECT_EQ(b->GetMark(), 1);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.constrainedSides, 1u);
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
}

// A segment A-C through the vertex B: constrained as A-B and B-C, with no
// side A-C. Near points above and below the line make A-B and B-C
// non-Delaunay (forcing meets B on the way); without them the two pieces are
// sides already (the walk runs through B).
TEST(G3TSegmentInserter, SegmentThroughAThirdVertexIsConstrainedInTwoPieces)
{
    const struct {
        const char* name;
        Points others;
        bool abSide, bcSide; // whether A-B and B-C are sides before
    } cases[] = {
        {"forced through B", {{5, 1}, {5, -1}, {15, 1}, {15, -1}}, false, false},
        {"walked through B", {{10, 30}, {10, -30}}, true, true},
        {"forced, then walked", {{5, 1}, {5, -1}, {10, 40}, {10, -40}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Points pts = {{0, 0}, {10, 0}, {20, 0}};
        pts.insert(pts.end(), c.others.begin(), c.others.end());
        G3TMesh mesh;
        auto vs = Triangulate(mesh, pts);
        const std::size_t triangles = mesh.GetTriangleCount();
        ASSERT_EQ(HasSide(mesh, vs[0], vs[1]), c.abSide);
        ASSERT_EQ(HasSide(mesh, vs[1], vs[2]), c.bcSide);
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(vs[0], vs[2], 0), 1);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.triangles, triangles);
        EXPECT_EQ(f.constrainedSides, 2u);
        EXPECT_NE(ConstraintBetween(mesh, vs[0], vs[1]), nullptr);
        EXPECT_NE(ConstraintBetween(mesh, vs[1], vs[2]), nullptr);
        EXPECT_FALSE(HasSide(mesh, vs[0], vs[2]));
        EXPECT_EQ(vs[1]->GetMark(), 1);
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
}

// Long segments across random point sets: each becomes one constrained side,
// the triangle count stays, and every side that is not constrained is
// locally Delaunay (the result is the constrained Delaunay triangulation).
TEST(G3TSegmentInserter, SegmentCrossingManySidesBecomesASide)
{
    const struct {
        std::size_t n;
        unsigned seed;
        bool reversed;
    } cases[] = {{30, 1, false}, {200, 2, true}, {1000, 3, false}, {3000, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        G3TMesh mesh;
        auto vs = Triangulate(mesh, RandomPoints(c.n, c.seed, 1000.0));
        const std::size_t triangles = mesh.GetTriangleCount();
        G3TVertex* a = Nearest(vs, 0, 500);
        G3TVertex* b = Nearest(vs, 1000, 480);
        if (c.reversed)
            std::swap(a, b);
        ASSERT_FALSE(HasSide(mesh, a, b));
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(a, b, 0), 1);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.triangles, triangles);
        EXPECT_EQ(f.constrainedSides, 1u);
        EXPECT_NE(ConstraintBetween(mesh, a, b), nullptr);
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
}

// Several long, nearly parallel break lines in one triangulation (the later
// ones dig next to the walls of the earlier ones).
TEST(G3TSegmentInserter, DisjointBreakLinesAreAllConstrained)
{
    G3TMesh mesh;
    auto vs = Triangulate(mesh, RandomPoints(4000, 21, 1000.0));
    const std::size_t triangles = mesh.GetTriangleCount();
    std::vector<std::pair<G3TVertex*, G3TVertex*>> lines;
    for (int i = 0; i < 9; ++i)
        lines.emplace_back(Nearest(vs, 100.0 * i + 20, 30), Nearest(vs, 100.0 * i + 80, 970));
    G3TSegmentInserter inserter(&mesh);
    for (const auto& l : lines)
        EXPECT_EQ(inserter.InsertSegment(l.first, l.second, 0), 1);
    const ConstrainedFacts f = Check(mesh);
    EXPECT_EQ(f.triangles, triangles);
    EXPECT_EQ(f.constrainedSides, lines.size());
    for (const auto& l : lines)
        EXPECT_NE(ConstraintBetween(mesh, l.first, l.second), nullptr);
    EXPECT_EQ(f.unconstrainedViolations, 0u);
}

// One break line through many collinear vertices is constrained whole: a
// grid row of 1000 points (walked along existing sides) and a grid diagonal
// of 150 points (forced from vertex to vertex where the grid's squares are
// split the other way).
TEST(G3TSegmentInserter, BreakLineThroughManyCollinearVerticesIsConstrainedWhole)
{
    {
        SCOPED_TRACE("row");
        G3TMesh mesh;
        auto vs = Triangulate(mesh, Grid(1000, 3));
        G3TVertex* a = Nearest(vs, 0, 1);
        G3TVertex* b = Nearest(vs, 999, 1);
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(a, b, 0), 1);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.constrainedSides, 999u);
        EXPECT_NE(ConstraintBetween(mesh, Nearest(vs, 998, 1), b), nullptr);
        std::size_t marked = 0;
        for (G3TVertex* v : vs)
            marked += v->GetMark();
        EXPECT_EQ(marked, 1000u);
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
    {
        SCOPED_TRACE("diagonal");
        G3TMesh mesh;
        auto vs = Triangulate(mesh, Grid(150, 150));
        const std::size_t triangles = mesh.GetTriangleCount();
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(Nearest(vs, 0, 0), Nearest(vs, 149, 149), 0), 1);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.triangles, triangles);
        EXPECT_EQ(f.constrainedSides, 149u);
        for (int i = 0; i < 149; ++i)
            EXPECT_NE(ConstraintBetween(mesh, Nearest(vs, i, i), Nearest(vs, i + 1, i + 1)), nullptr) << i;
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
}

// The same segment twice: the second insertion adds no edge and changes no
// triangle; it only raises the existing edge's mark from 0 to 1.
TEST(G3TSegmentInserter, SameSegmentTwiceAddsNoSecondEdge)
{
    G3TMesh mesh;
    auto vs = Triangulate(mesh, RandomPoints(500, 8, 1000.0));
    G3TVertex* a = Nearest(vs, 100, 100);
    G3TVertex* b = Nearest(vs, 900, 800);
    G3TSegmentInserter inserter(&mesh);
    inserter.InsertSegment(a, b, 0);
    ASSERT_EQ(mesh.GetEdgeCount(), 1u);
    EXPECT_EQ(ConstraintBetween(mesh, a, b)->GetMark(), 0);
    const auto before = Snapshot(mesh);
    EXPECT_EQ(inserter.InsertSegment(b, a, 0), 1);
    EXPECT_EQ(mesh.GetEdgeCount(), 1u);
    EXPECT_EQ(Snapshot(mesh), before);
    EXPECT_EQ(ConstraintBetween(mesh, a, b)->GetMark(), 1);
    EXPECT_TRUE(CheckConstrained(mesh));
}

// Ends that are not vertices of the triangulation themselves: a duplicate
// dropped by the construction is located on the vertex that stands for its
// position; ends on one vertex are ignored; a position where no vertex lies
// is refused with its location code; a non-finite end cannot be located.
TEST(G3TSegmentInserter, DuplicateAndCoincidentEnds)
{
    G3TMesh mesh;
    auto vs = Triangulate(mesh, RandomPoints(200, 5, 1000.0));
    G3TVertex* a = Nearest(vs, 50, 50);
    G3TVertex* b = Nearest(vs, 950, 900);
    // Made after the construction: in no triangle, like dropped duplicates.
    G3TVertex* bCopy = mesh.MakeVertex(b->GetX().Value() + 0.4e-8, b->GetY().Value() - 0.4e-8);
    G3TVertex* aCopy = mesh.MakeVertex(a->GetX(), a->GetY());
    G3TVertex* nowhere = mesh.MakeVertex(500.123, 500.456);
    G3TVertex* notFinite = mesh.MakeVertex(std::nan(""), 3.0);
    G3TSegmentInserter inserter(&mesh);
    ASSERT_TRUE(bCopy->GetTriangle().IsNull());

    const auto before = Snapshot(mesh);
    EXPECT_EQ(inserter.InsertSegment(a, a, 0), 1);
    EXPECT_EQ(inserter.InsertSegment(aCopy, a, 0), 1);
    EXPECT_EQ(inserter.InsertSegment(a, nowhere, 0), kLocatedInTriangle);
    EXPECT_EQ(inserter.InsertSegment(notFinite, b, 0), kLocatedOutside);
    EXPECT_EQ(inserter.InsertSegment(nullptr, b, 0), 0);
    EXPECT_EQ(mesh.GetEdgeCount(), 0u);
    EXPECT_EQ(Snapshot(mesh), before);

    EXPECT_EQ(inserter.InsertSegment(aCopy, bCopy, 0), 1);
    EXPECT_EQ(mesh.GetEdgeCount(), 1u);
    EXPECT_NE(ConstraintBetween(mesh, a, b), nullptr);
    EXPECT_EQ(bCopy->GetMark(), 0);
    const ConstrainedFacts f = Check(mesh);
    EXPECT_EQ(f.unconstrainedViolations, 0u);
}

// Crossing segments: no vertex is inserted at the crossing. The later
// segment is not forced across the earlier constraint: nothing changes for
// the piece that would cross it, while a piece before the crossing (up to a
// vertex on the segment) is constrained. Every edge stays on a side with its
// own two end points.
TEST(G3TSegmentInserter, CrossingSegmentsAreNotForcedThroughEachOther)
{
    {
        SCOPED_TRACE("crossing in the middle");
        G3TMesh mesh;
        Points pts = RandomPoints(800, 13, 1000.0);
        pts.emplace_back(500.0, 0.0);
        pts.emplace_back(500.0, 200.0); // on the second segment, before the crossing
        pts.emplace_back(500.0, 1000.0);
        auto vs = Triangulate(mesh, pts);
        G3TVertex* bottom = vs[800];
        G3TVertex* onTheWay = vs[801];
        G3TVertex* top = vs[802];
        G3TVertex* left = Nearest(vs, 0, 500);
        G3TVertex* right = Nearest(vs, 1000, 520);
        const std::size_t vertices = mesh.GetVertexCount();
        const std::size_t triangles = mesh.GetTriangleCount();
        G3TSegmentInserter inserter(&mesh);
        EXPECT_EQ(inserter.InsertSegment(left, right, 0), 1);
        EXPECT_EQ(inserter.InsertSegment(bottom, top, 0), 0);
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(mesh.GetVertexCount(), vertices);
        EXPECT_EQ(f.triangles, triangles);
        EXPECT_NE(ConstraintBetween(mesh, left, right), nullptr);
        EXPECT_NE(ConstraintBetween(mesh, bottom, onTheWay), nullptr);
        EXPECT_FALSE(HasSide(mesh, onTheWay, top));
        EXPECT_EQ(f.constrainedSides, 2u);
        EXPECT_EQ(f.unconstrainedViolations, 0u);
    }
    {
        // The very first side to be flipped is the earlier constraint.
        SCOPED_TRACE("crossing at the first side");
        G3TMesh mesh;
        auto vs = Triangulate(mesh, {{0, 0}, {10, 0}, {5, 1}, {5, -1}});
        G3TSegmentInserter inserter(&mesh);
        ASSERT_FALSE(HasSide(mesh, vs[0], vs[1]));
        EXPECT_EQ(inserter.InsertSegment(vs[0], vs[1], 0), 1);
        const auto before = Snapshot(mesh);
        EXPECT_EQ(inserter.InsertSegment(vs[2], vs[3], 0), 0);
        EXPECT_EQ(Snapshot(mesh), before);
        EXPECT_NE(ConstraintBetween(mesh, vs[0], vs[1]), nullptr);
        EXPECT_FALSE(HasSide(mesh, vs[2], vs[3]));
        EXPECT_EQ(Check(mesh).constrainedSides, 1u);
    }
}

// Break lines on the convex hull: the edge lies on the hull triangle only,
// its other side stays the dummy triangle, and the dummy triangle itself is
// left untouched (no edge on its sides, its links unchanged).
TEST(G3TSegmentInserter, BreakLineOnTheHullLeavesTheDummyAlone)
{
    G3TMesh mesh;
    auto vs = Triangulate(mesh, Grid(5, 4));
    G3TTriangle* dummy = mesh.GetDummyTriangle();
    G3TTriHandle links[3];
    for (int i = 0; i < 3; ++i)
        links[i] = dummy->GetTriangle(i);
    G3TSegmentInserter inserter(&mesh);
    // The bottom row through three collinear hull vertices, and one side.
    EXPECT_EQ(inserter.InsertSegment(Nearest(vs, 0, 0), Nearest(vs, 4, 0), 0), 1);
    EXPECT_EQ(inserter.InsertSegment(Nearest(vs, 4, 3), Nearest(vs, 4, 2), 0), 1);
    const ConstrainedFacts f = Check(mesh);
    EXPECT_EQ(f.constrainedSides, 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dummy->GetTriangle(i), links[i]);
        EXPECT_TRUE(dummy->GetEdge(i).IsDummy());
    }
    for (G3TEdge& e : mesh.Edges()) {
        EXPECT_FALSE(e.GetTriangle(0).IsDummy());
        EXPECT_TRUE(e.GetTriangle(1).IsDummy());
    }
}

// Flip on its own: the diagonal of two triangles turns, the constraint edges
// of the outer sides move with their sides, and a hull side or a
// constrained side is refused with the handle moved to its next side.
TEST(G3TSegmentInserter, FlipTurnsTheDiagonalAndCarriesConstraints)
{
    G3TMesh mesh;
    auto vs = Triangulate(mesh, {{0, 0}, {4, 0}, {4, 3}, {0, 3.5}});
    ASSERT_EQ(mesh.GetTriangleCount(), 2u);
    G3TIncrementalDelaunay edit(&mesh);
    // Constrain every outer side.
    for (G3TTriangle& t : mesh.Triangles())
        for (int o = 0; o < 3; ++o) {
            G3TTriHandle h(&t, o), n;
            n.Sym(h);
            if (n.IsDummy())
                edit.AttachConstraint(h, 0);
        }
    ASSERT_EQ(mesh.GetEdgeCount(), 4u);
    G3TTriHandle diagonal;
    for (int o = 0; o < 3; ++o) {
        G3TTriHandle h(mesh.Triangles().Front(), o), n;
        n.Sym(h);
        if (!n.IsDummy())
            diagonal = h;
    }
    G3TVertex* r = diagonal.Org();
    G3TVertex* l = diagonal.Dest();
    G3TVertex* b = diagonal.Apex();
    G3TTriHandle top;
    top.Sym(diagonal);
    G3TVertex* f = top.Apex();
    EXPECT_TRUE(edit.Flip(diagonal));
    EXPECT_EQ(diagonal.Org(), f);
    EXPECT_EQ(diagonal.Dest(), b);
    EXPECT_TRUE(HasSide(mesh, f, b));
    EXPECT_FALSE(HasSide(mesh, r, l));
    ConstrainedFacts facts = Check(mesh);
    EXPECT_EQ(facts.constrainedSides, 4u);

    // Refusals: the hull side (Prev of the new diagonal, now constrained as
    // well) and the constrained diagonal.
    G3TTriHandle hull;
    hull.Prev(diagonal);
    G3TTriHandle expected;
    expected.Next(hull);
    const auto before = Snapshot(mesh);
    EXPECT_FALSE(edit.Flip(hull));
    EXPECT_EQ(hull, expected);
    edit.AttachConstraint(diagonal, 0);
    G3TTriHandle constrained = diagonal;
    EXPECT_FALSE(edit.Flip(constrained));
    EXPECT_EQ(Snapshot(mesh), before);
    EXPECT_EQ(Check(mesh).constrainedSides, 5u);
}

// A vertex with a coordinate that is not finite is left out of the
// construction like a duplicate: it keeps a null triangle handle and the
// others are triangulated.
TEST(G3TSegmentInserter, NonFiniteVertexIsLeftOutOfTheConstruction)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf}) {
        G3TMesh mesh;
        const Points pts = RandomPoints(50, 9, 10.0);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (i == 20)
                mesh.MakeVertex(bad, 1.0);
            mesh.MakeVertex(pts[i].first, pts[i].second);
        }
        G3TVertex* zBad = mesh.MakeVertex(5.0, 5.0);
        zBad->SetZ(bad);
        G3TDelaunayBuilder(&mesh).Build();
        const ConstrainedFacts f = Check(mesh);
        EXPECT_EQ(f.usedVertices, 50u);
        EXPECT_TRUE(zBad->GetTriangle().IsNull());
    }
}
