#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TLocator.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TPredicates.h>

#include "G3TMeshCheck.h"

using namespace trelvik::detail;
using trelvik::detail::g3t_test::CheckTriangulation;
using trelvik::detail::g3t_test::RandomPoints;

namespace {

G3TTriHandle Entry(G3TMesh& mesh)
{
    G3TTriHandle h;
    h.Sym(G3TTriHandle(mesh.GetDummyTriangle(), 0));
    return h;
}

// What a location answer claims, checked against the geometry.
::testing::AssertionResult AnswerHolds(int code, const G3TTriHandle& h, const G3TVertex& p)
{
    if (code == kLocatedOutside)
        return ::testing::AssertionSuccess();
    if (h.IsNull() || h.IsDummy())
        return ::testing::AssertionFailure() << "code " << code << " without a triangle";
    if (code == kLocatedOnVertex)
        return *h.Org() == p ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << "the handle's origin is not the point";
    const G3TReal s0 = Orientation(h.Org(), h.Dest(), &p);
    G3TTriHandle n, q;
    n.Next(h);
    q.Prev(h);
    const G3TReal s1 = Orientation(n.Org(), n.Dest(), &p);
    const G3TReal s2 = Orientation(q.Org(), q.Dest(), &p);
    if (IsNegative(s0) || IsNegative(s1) || IsNegative(s2))
        return ::testing::AssertionFailure() << "the point is outside the handle's triangle";
    if (code == kLocatedOnSide && !IsZero(s0))
        return ::testing::AssertionFailure() << "the point is not on the handle's side";
    if (code == kLocatedInTriangle && (IsZero(s0) || IsZero(s1) || IsZero(s2)))
        return ::testing::AssertionFailure() << "a point on a side reported inside";
    return ::testing::AssertionSuccess();
}

// The answer a full scan gives, for comparison.
int BruteForce(G3TMesh& mesh, const G3TVertex& p)
{
    for (G3TTriangle& t : mesh.Triangles())
        for (int i = 0; i < 3; ++i)
            if (*t.GetVertex(i) == p)
                return kLocatedOnVertex;
    for (G3TTriangle& t : mesh.Triangles()) {
        const G3TTriHandle h(&t, 0);
        G3TTriHandle n, q;
        n.Next(h);
        q.Prev(h);
        const G3TReal s[3] = {Orientation(h.Org(), h.Dest(), &p), Orientation(n.Org(), n.Dest(), &p),
            Orientation(q.Org(), q.Dest(), &p)};
        if (IsNegative(s[0]) || IsNegative(s[1]) || IsNegative(s[2]))
            continue;
        return IsZero(s[0]) || IsZero(s[1]) || IsZero(s[2]) ? kLocatedOnSide : kLocatedInTriangle;
    }
    return kLocatedOutside;
}

// Exchanges the diagonal of the quadrilateral of h's triangle and its
// neighbour (the elementary edit that makes a mesh non-Delaunay).
void FlipSide(const G3TTriHandle& h)
{
    G3TTriHandle top;
    top.Sym(h);
    G3TVertex* r = h.Org();
    G3TVertex* l = h.Dest();
    G3TVertex* b = h.Apex();
    G3TVertex* f = top.Apex();
    G3TTriHandle topleft, topright, botleft, botright;
    topleft.Prev(top);
    topright.Next(top);
    botleft.Next(h);
    botright.Prev(h);
    G3TTriHandle tlc, trc, blc, brc;
    tlc.Sym(topleft);
    trc.Sym(topright);
    blc.Sym(botleft);
    brc.Sym(botright);
    topleft.Bond(blc);
    botleft.Bond(brc);
    botright.Bond(trc);
    topright.Bond(tlc);
    h.SetVertices(f, b, r);
    top.SetVertices(b, f, l);
}

} // namespace

TEST(G3TLocator, LinkVerticesToTriangles)
{
    G3TMesh mesh;
    std::vector<G3TVertex*> vs;
    for (const auto& p : RandomPoints(300, 4, 50.0))
        vs.push_back(mesh.MakeVertex(p.first, p.second));
    G3TVertex* dup = mesh.MakeVertex(vs[10]->GetX().Value(), vs[10]->GetY().Value());
    G3TDelaunayBuilder(&mesh).Build();
    G3TLocator locator(&mesh);
    locator.LinkVerticesToTriangles();
    int linked = 0;
    for (G3TVertex& v : mesh.Vertices()) {
        const G3TTriHandle h = v.GetTriangle();
        if (h.IsNull())
            continue;
        ++linked;
        EXPECT_EQ(h.Org(), &v);
        EXPECT_TRUE(mesh.Triangles().Contains(h.GetTriangle()));
    }
    EXPECT_EQ(linked, 300);
    // Of the two vertices at one position, exactly one was triangulated;
    // the other keeps its null handle.
    EXPECT_NE(dup->GetTriangle().IsNull(), vs[10]->GetTriangle().IsNull());
}

// The four answers, on a 4 x 4 grid where sides and vertices are exact.
TEST(G3TLocator, LocateGivesTheFourAnswers)
{
    G3TMesh mesh;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            mesh.MakeVertex(i, j);
    G3TDelaunayBuilder(&mesh).Build();
    ASSERT_TRUE(CheckTriangulation(mesh));
    G3TLocator locator(&mesh);

    const struct {
        double x, y;
        int code;
    } cases[] = {
        {2.0, 1.0, kLocatedOnVertex},
        {2.0 + 0.5e-8, 1.0 - 0.5e-8, kLocatedOnVertex}, // within tolerance of a vertex
        {0.0, 0.0, kLocatedOnVertex},                   // a hull corner
        {3.0, 3.0, kLocatedOnVertex},
        {1.0, 2.5, kLocatedOnSide},                     // on a grid line
        {0.0, 1.5, kLocatedOnSide},                     // on the hull
        {2.5, 3.0, kLocatedOnSide},
        {1.2, 1.7, kLocatedInTriangle},
        {0.1, 2.8, kLocatedInTriangle},
        {2.9, 0.05, kLocatedInTriangle},
        {4.5, 1.5, kLocatedOutside},
        {-0.1, -0.1, kLocatedOutside},
        {1.5, 7.0, kLocatedOutside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const G3TVertex p(c.x, c.y, 0);
        G3TTriHandle h = Entry(mesh);
        const int code = locator.Locate(&p, h);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(AnswerHolds(code, h, p));
        if (code == kLocatedOnSide) {
            // Between origin and destination.
            const double ox = h.Org()->GetX().Value(), dx = h.Dest()->GetX().Value();
            const double oy = h.Org()->GetY().Value(), dy = h.Dest()->GetY().Value();
            EXPECT_LE(std::min(ox, dx), c.x);
            EXPECT_GE(std::max(ox, dx), c.x);
            EXPECT_LE(std::min(oy, dy), c.y);
            EXPECT_GE(std::max(oy, dy), c.y);
        }
    }

    // No usable start or no point: outside.
    const G3TVertex p(1.0, 1.0, 0);
    G3TTriHandle dummy(mesh.GetDummyTriangle(), 0);
    EXPECT_EQ(locator.Locate(&p, dummy), kLocatedOutside);
    G3TTriHandle null;
    EXPECT_EQ(locator.Locate(&p, null), kLocatedOutside);
    G3TTriHandle h = Entry(mesh);
    EXPECT_EQ(locator.Locate(nullptr, h), kLocatedOutside);

    // The recent handle answers a point at its origin at once.
    G3TTriHandle some(mesh.Triangles().Back(), 1);
    locator.SetRecent(some);
    const G3TVertex atRecent(some.Org()->GetX().Value(), some.Org()->GetY().Value(), 0);
    G3TTriHandle start = Entry(mesh);
    EXPECT_EQ(locator.Locate(&atRecent, start), kLocatedOnVertex);
    EXPECT_EQ(start, some);
}

// Many probes on meshes above and below the sampling threshold of 200
// triangles, against a full scan.
TEST(G3TLocator, LocateAgreesWithAFullScan)
{
    for (std::size_t n : {40u, 2000u}) {
        SCOPED_TRACE(n);
        G3TMesh mesh;
        std::vector<G3TVertex*> vs;
        for (const auto& p : RandomPoints(n, 7, 100.0))
            vs.push_back(mesh.MakeVertex(p.first, p.second));
        G3TDelaunayBuilder(&mesh).Build();
        G3TLocator locator(&mesh);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-10.0, 110.0);
        for (int k = 0; k < 400; ++k) {
            const G3TVertex p = (k % 4 == 0) ? G3TVertex(vs[k % n]->GetX(), vs[k % n]->GetY(), 0)
                                             : G3TVertex(u(rng), u(rng), 0);
            G3TTriHandle h = Entry(mesh);
            const int code = locator.Locate(&p, h);
            ASSERT_EQ(code, BruteForce(mesh, p)) << k;
            ASSERT_TRUE(AnswerHolds(code, h, p)) << k;
            if (code != kLocatedOutside)
                locator.SetRecent(h);
        }
    }
}

// The sampling uses the locator's own generator: what the host draws from
// the C library's rand in between changes nothing.
TEST(G3TLocator, SamplingDoesNotDependOnTheCLibraryRand)
{
    G3TMesh mesh;
    for (const auto& p : RandomPoints(3000, 13, 100.0))
        mesh.MakeVertex(p.first, p.second);
    G3TDelaunayBuilder(&mesh).Build();
    G3TLocator a(&mesh), b(&mesh);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int k = 0; k < 50; ++k) {
        const G3TVertex p(u(rng), u(rng), 0);
        std::srand(static_cast<unsigned>(k * 7919));
        for (int i = 0; i < k; ++i)
            (void)std::rand();
        G3TTriHandle ha = Entry(mesh), hb = Entry(mesh);
        EXPECT_EQ(a.Locate(&p, ha), b.Locate(&p, hb));
        EXPECT_EQ(ha, hb);
    }
}

// After random flips the mesh is far from Delaunay; location still gives
// the right answers.
TEST(G3TLocator, LocateInANonDelaunayMesh)
{
    G3TMesh mesh;
    for (const auto& p : RandomPoints(500, 17, 100.0))
        mesh.MakeVertex(p.first, p.second);
    G3TDelaunayBuilder(&mesh).Build();
    std::mt19937 rng(5);
    std::vector<G3TTriangle*> tris;
    ASSERT_TRUE(mesh.GetTriangles(tris));
    int flips = 0;
    for (int k = 0; k < 5000; ++k) {
        const G3TTriHandle h(tris[rng() % tris.size()], static_cast<int>(rng() % 3));
        G3TTriHandle top;
        top.Sym(h);
        if (top.IsDummy())
            continue;
        // Only a convex quadrilateral can be flipped.
        if (!IsPositive(Orientation(h.Apex(), top.Apex(), h.Dest())) ||
            !IsPositive(Orientation(top.Apex(), h.Apex(), h.Org())))
            continue;
        FlipSide(h);
        ++flips;
    }
    ASSERT_GT(flips, 1000);
    // Flips keep every link but not the Delaunay property.
    g3t_test::TriangulationFacts f;
    mesh.GetDummyTriangle()->SetTriangle(0, G3TTriHandle(mesh.GetDummyTriangle(), 0));
    for (G3TTriangle& t : mesh.Triangles())
        for (int o = 0; o < 3; ++o) {
            G3TTriHandle s;
            s.Sym(G3TTriHandle(&t, o));
            if (s.IsDummy()) {
                s.Sym(G3TTriHandle(&t, o));
                mesh.GetDummyTriangle()->SetTriangle(0, G3TTriHandle(&t, o));
            }
        }
    ASSERT_TRUE(CheckTriangulation(mesh, &f));
    EXPECT_GT(f.localViolations, 100u);

    G3TLocator locator(&mesh);
    std::uniform_real_distribution<double> u(-5.0, 105.0);
    for (int k = 0; k < 500; ++k) {
        const G3TVertex p(u(rng), u(rng), 0);
        G3TTriHandle h(tris[rng() % tris.size()], 0);
        const int code = locator.Locate(&p, h);
        ASSERT_EQ(code, BruteForce(mesh, p)) << k;
        ASSERT_TRUE(AnswerHolds(code, h, p)) << k;
    }
}

// A mesh whose hull sides lead back inward (as a damaged mesh might) makes a
// straight walk towards an outside point go round for ever; the walk is
// bounded and ends with the scan, which finds the point outside.
TEST(G3TLocator, WalkIsBoundedWhenItCycles)
{
    G3TMesh mesh;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mesh.MakeVertex(i, j);
    G3TDelaunayBuilder(&mesh).Build();
    ASSERT_EQ(mesh.GetTriangleCount(), 8u);
    // A triangle touching the left column, and the hull sides on the right.
    G3TTriHandle left;
    std::vector<G3TTriHandle> rightSides;
    for (G3TTriangle& t : mesh.Triangles())
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            G3TTriHandle s;
            s.Sym(h);
            if (h.Org()->GetX().Value() == 0.0 && h.Dest()->GetX().Value() == 0.0)
                left = h;
            if (s.IsDummy() && h.Org()->GetX().Value() == 2.0 && h.Dest()->GetX().Value() == 2.0)
                rightSides.push_back(h);
        }
    ASSERT_FALSE(left.IsNull());
    ASSERT_EQ(rightSides.size(), 2u);
    // One-sided links: leaving on the right re-enters on the left.
    G3TTriHandle reenter;
    reenter.Next(left);
    for (const G3TTriHandle& h : rightSides)
        h.GetTriangle()->SetTriangle(h.GetOrientation(), reenter);

    G3TLocator locator(&mesh);
    const G3TVertex far(50.0, 1.0, 0);
    G3TTriHandle h = left;
    EXPECT_EQ(locator.WalkTo(&far, h), kLocatedOutside);
    // A point inside is still found, by the walk or the scan.
    const G3TVertex inside(1.7, 0.6, 0);
    h = left;
    const int code = locator.WalkTo(&inside, h);
    EXPECT_EQ(code, kLocatedInTriangle);
    EXPECT_TRUE(AnswerHolds(code, h, inside));
}
