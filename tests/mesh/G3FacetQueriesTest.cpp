#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

struct P3 {
    double x, y, z;
};

// Facets built by hand: every loop step gets an edge of its own with the
// facet as facet 1 (so a bridge into a hole is two edges), entered into both
// vertices' lists. Everything is deleted with the builder.
class Polygons {
public:
    Polygons() = default;
    Polygons(const Polygons&) = delete;
    Polygons& operator=(const Polygons&) = delete;
    ~Polygons()
    {
        for (G3Facet* f : facets)
            delete f;
        for (G3Edge* e : edges)
            delete e;
        for (G3Vertex* v : vertices)
            delete v;
    }

    G3Vertex* V(double x, double y, double z = 0.0)
    {
        vertices.push_back(new G3Vertex(x, y, z));
        return vertices.back();
    }

    std::vector<G3Vertex*> Vs(const std::vector<P3>& points)
    {
        std::vector<G3Vertex*> out;
        for (const P3& p : points)
            out.push_back(V(p.x, p.y, p.z));
        return out;
    }

    G3Edge* Edge(G3Vertex* a, G3Vertex* b)
    {
        G3Edge* e = new G3Edge(a, b);
        edges.push_back(e);
        a->AddEdge(e);
        b->AddEdge(e);
        return e;
    }

    G3Facet* Facet(const std::vector<G3Vertex*>& loop)
    {
        G3Facet* f = new G3Facet();
        facets.push_back(f);
        for (std::size_t k = 0; k < loop.size(); ++k) {
            G3Edge* e = Edge(loop[k], loop[(k + 1) % loop.size()]);
            e->SetFacet1(f);
            f->AddEdge(e);
        }
        f->FormPlaneEquation();
        return f;
    }

    G3Facet* Facet(const std::vector<P3>& points) { return Facet(Vs(points)); }

    G3Facet* UnitSquare() { return Facet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}); }

    std::vector<G3Vertex*> vertices;
    std::vector<G3Edge*> edges;
    std::vector<G3Facet*> facets;
};

// The rectangle [0, 3] x [-1, 2] with a V notch from the top whose tip (2, 0)
// touches the line y = 0.
const std::vector<P3> kNotched = {{0, -1, 0}, {3, -1, 0}, {3, 2, 0}, {2, 0, 0}, {1, 2, 0}, {0, 2, 0}};

// The union of [0, 3] x [-1, 0] and [0, 1] x [0, 2]: its boundary runs
// along y = 0 from (3, 0) to (1, 0) and passes from below to above there.
const std::vector<P3> kStep = {{0, -1, 0}, {3, -1, 0}, {3, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};

struct Span {
    double s, e;
};

std::vector<Span> Spans(G3IntervalList& list, int axis)
{
    std::vector<Span> out;
    GArrayCollection* c = list.GetIntervalList();
    for (int k = 0; k < c->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(c->get(k));
        out.push_back({piece->GetXYZ1(axis), piece->GetXYZ2(axis)});
    }
    return out;
}

// Built pieces that follow each other without gap or overlap cover [s, e].
void ExpectCovers(G3IntervalList& list, int axis, double s, double e)
{
    std::vector<Span> spans = Spans(list, axis);
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(spans.front().s, s, 1e-12);
    EXPECT_NEAR(spans.back().e, e, 1e-12);
    for (std::size_t k = 1; k < spans.size(); ++k)
        EXPECT_NEAR(spans[k].s, spans[k - 1].e, 1e-12) << "piece " << k;
}

} // namespace

TEST(G3FacetQueriesTest, PointInUnitSquareTable)
{
    Polygons m;
    G3Facet* f = m.UnitSquare();
    G3Vertex* v00 = m.vertices[0];
    G3Vertex* v10 = m.vertices[1];
    G3Vertex* v11 = m.vertices[2];
    G3Vertex* v01 = m.vertices[3];
    struct Case {
        double x, y;
        bool inside;
        G3Vertex* hitA;  // expected hits (an edge's two ends in either order)
        G3Vertex* hitB;
    };
    const Case cases[] = {
        {0.5, 0.5, true, nullptr, nullptr},
        {1.0, 0.5, true, v10, v11},
        {1.0, 1.0, true, v11, nullptr},
        {0.0, 0.0, true, v00, nullptr},       // the first vertex
        {1.0 + 2e-6, 0.5, false, nullptr, nullptr},
        {1.0 + 5e-7, 0.5, true, v10, v11},
        {0.5, 1.0, true, v11, v01},           // along the ray's direction
        {0.5, -5e-7, true, v00, v10},
        {-0.5, 0.5, false, nullptr, nullptr},
        {2.0, 1.0, false, nullptr, nullptr},  // on the line of the top edge
        {-1.0, 0.0, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        double p[3] = {c.x, c.y, 0};
        G3Vertex* h1 = m.vertices[0];
        G3Vertex* h2 = m.vertices[0];
        EXPECT_EQ(f->PointInFacetXY(p, &h1, &h2), c.inside);
        if (c.hitB && c.hitA) {
            EXPECT_TRUE((h1 == c.hitA && h2 == c.hitB) || (h1 == c.hitB && h2 == c.hitA));
        } else {
            EXPECT_EQ(h1, c.hitA);
            EXPECT_EQ(h2, c.hitB);
        }
    }
}

TEST(G3FacetQueriesTest, RaysThroughVerticesCountCorrectly)
{
    Polygons m;
    // A diamond: the ray from p along +x passes exactly through (1, 0).
    G3Facet* diamond = m.Facet({{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
    G3Facet* notched = m.Facet(kNotched);
    struct Case {
        G3Facet* f;
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {diamond, -0.5, 0, true},
        {diamond, 0.5, 0, true},
        {diamond, -2.0, 0, false},    // through both side vertices
        {notched, 0.5, 0, true},      // touches the notch tip, then one edge
        {notched, 2.5, 0, true},
        {notched, 2.0, 1.0, false},   // inside the notch
        {notched, -0.5, 0, false},
        {notched, 2.0, 0, true},      // the tip itself
    };
    for (const Case& c : cases) {
        double p[3] = {c.x, c.y, 0};
        EXPECT_EQ(c.f->PointInFacetXY(p, nullptr, nullptr), c.inside) << c.x << ", " << c.y;
    }
}

TEST(G3FacetQueriesTest, PointInFacetFormsAgreeOnProjectionsAndSequences)
{
    Polygons m;
    // A square in the plane y = 2, seen in the XZ projection.
    G3Facet* xz = m.Facet({{0, 2, 0}, {0, 2, 1}, {1, 2, 1}, {1, 2, 0}});
    double in[3] = {0.5, 7, 0.5};
    double out[3] = {0.5, 2, 1.5};
    EXPECT_TRUE(xz->PointInFacetXZ(in, nullptr, nullptr));
    EXPECT_FALSE(xz->PointInFacetXZ(out, nullptr, nullptr));
    EXPECT_FALSE(xz->PointInFacetXY(in, nullptr, nullptr));  // degenerate projection
    EXPECT_TRUE(xz->PointInFacet(0, 2, in, nullptr, nullptr, 1e-6));

    // The static form over a collection; an empty sequence leaves hits alone.
    GArrayCollection verts(4, 4);
    xz->GetVertices(&verts);
    GArrayCollectionIterator it(&verts);
    EXPECT_TRUE(G3Facet::PointInFacetXZ(in, &it, nullptr, nullptr));
    GArrayCollection none(0, 4);
    GArrayCollectionIterator empty(&none);
    G3Vertex* h1 = m.vertices[0];
    G3Vertex* h2 = m.vertices[1];
    EXPECT_FALSE(G3Facet::PointInFacet(0, 1, in, &empty, &h1, &h2, 1e-6));
    EXPECT_EQ(h1, m.vertices[0]);
    EXPECT_EQ(h2, m.vertices[1]);

    // A larger tolerance widens the boundary.
    double near[3] = {1.05, 2, 0.5};
    G3Vertex* e1 = nullptr;
    G3Vertex* e2 = nullptr;
    EXPECT_TRUE(xz->PointInFacet(0, 2, near, &e1, &e2, 0.1));
    EXPECT_NE(e1, nullptr);
    EXPECT_NE(e2, nullptr);
}

TEST(G3FacetQueriesTest, PointInFacetWalksTheLoopAsTheVertexIteratorDoes)
{
    // The facet form walks the loop itself; on random points, many of them
    // on or near corners and edges, it answers what the iterator form gives.
    Polygons m;
    const std::vector<G3Facet*> facets = {m.Facet(kNotched), m.Facet(kStep), m.UnitSquare(),
                                          m.Facet({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}})};
    std::mt19937 random(3301);
    std::uniform_real_distribution<double> coordinate(-0.5, 3.5);
    std::uniform_int_distribution<int> kind(0, 3);
    std::normal_distribution<double> jitter(0.0, 2e-6);
    for (int round = 0; round < 4000; ++round) {
        G3Facet* f = facets[static_cast<std::size_t>(round) % facets.size()];
        double p[3] = {coordinate(random), coordinate(random), 0.0};
        const int k = kind(random);
        if (k > 0) {
            // Near a corner (k == 1) or on an edge between two corners.
            GArrayCollection corners(8, 8);
            f->GetVertices(&corners);
            const int a = static_cast<int>(random() % static_cast<unsigned>(corners.size()));
            const double* u = static_cast<G3Vertex*>(corners.get(a))->GetXYZ();
            const double* w = static_cast<G3Vertex*>(corners.get((a + 1) % corners.size()))->GetXYZ();
            const double t = k == 1 ? 0.0 : std::uniform_real_distribution<double>(0.0, 1.0)(random);
            for (int c = 0; c < 2; ++c) p[c] = u[c] + t * (w[c] - u[c]) + (k == 3 ? jitter(random) : 0.0);
        }
        for (double tolerance : {1e-6, 1e-3}) {
            G3Vertex *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;
            G3FacetVertexIterator it(f);
            const bool plain = G3Facet::PointInFacet(0, 1, p, &it, &a1, &a2, tolerance);
            const bool walked = f->PointInFacet(0, 1, p, &b1, &b2, tolerance);
            ASSERT_EQ(plain, walked) << "round " << round;
            ASSERT_EQ(a1, b1) << "round " << round;
            ASSERT_EQ(a2, b2) << "round " << round;
        }
    }
}

TEST(G3FacetQueriesTest, PointInFacetReportsTheDepthOnTheFacetsPlane)
{
    Polygons m;
    // The plane z = x + 1 over the unit square.
    G3Facet* f = m.Facet({{0, 0, 1}, {1, 0, 2}, {1, 1, 2}, {0, 1, 1}});
    double p[3] = {0.25, 0.5, 100};
    double depth = -1;
    EXPECT_TRUE(f->PointInFacet(p, nullptr, nullptr, &depth));
    EXPECT_NEAR(depth, 1.25, 1e-12);
    double q[3] = {3, 0.5, 0};
    depth = -1;
    EXPECT_FALSE(f->PointInFacet(q, nullptr, nullptr, &depth));
    EXPECT_EQ(depth, -1.0);
}

TEST(G3FacetQueriesTest, GeneratedPointsLieStrictlyInside)
{
    Polygons m;
    std::vector<std::vector<P3>> shapes = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
        kNotched,
        kStep,
        // A thin concave arrow whose fan centroids mostly fall outside.
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {9, 10, 0}, {9, 1, 0}, {0, 1, 0}},
    };
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(k);
        G3Facet* f = m.Facet(shapes[k]);
        double p[3];
        ASSERT_TRUE(f->GeneratePointInFacetConcave(0, 1, p));
        G3Vertex* h1 = nullptr;
        G3Vertex* h2 = nullptr;
        EXPECT_TRUE(f->PointInFacet(0, 1, p, &h1, &h2, 1e-6));
        EXPECT_EQ(h1, nullptr);
        EXPECT_EQ(h2, nullptr);

        double x = 0, y = 0;
        ASSERT_TRUE(f->GenerateXYPointInFacetConcave(x, y));
        double q[3] = {x, y, 0};
        h1 = h2 = nullptr;
        EXPECT_TRUE(f->PointInFacetXY(q, &h1, &h2));
        EXPECT_EQ(h1, nullptr);
    }

    // Collinear vertices: every centroid lies on the boundary.
    G3Facet* flat = m.Facet({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    double p[3] = {9, 9, 9};
    EXPECT_TRUE(flat->GeneratePointInFacetConcave(0, 1, p));
    EXPECT_EQ(p[1], 0.0);
    GArrayCollection none(0, 4);
    EXPECT_FALSE(G3Facet::GeneratePointInFacetConcave(0, 1, p, &none));
    G3Facet empty;
    double x = 0, y = 0;
    EXPECT_FALSE(empty.GenerateXYPointInFacetConcave(x, y));
}

TEST(G3FacetQueriesTest, ScanLinePointAvoidsManyBridgedHoles)
{
    // The strip [0, 1000] x [0, 10] with 60 square holes across the scan line
    // (y about 4.49), each bridged from the bottom edge by two edges. Material
    // between holes is 1 wide, holes are 5 wide, and the one material gap of
    // 40 lies after the last hole, at the end of the walk: every crossing
    // must be kept to find it.
    Polygons m;
    std::vector<G3Vertex*> loop;
    loop.push_back(m.V(0, 0));
    double x = 1;
    for (int h = 0; h < 60; ++h) {
        G3Vertex* foot = m.V(x, 0);
        G3Vertex* c0 = m.V(x, 3);
        loop.push_back(foot);
        loop.push_back(c0);
        loop.push_back(m.V(x, 6));
        loop.push_back(m.V(x + 5, 6));
        loop.push_back(m.V(x + 5, 3));
        loop.push_back(c0);
        loop.push_back(foot);
        x += 6;
    }
    // x is now 361; the right part of the strip is solid material.
    loop.push_back(m.V(1000, 0));
    loop.push_back(m.V(1000, 10));
    loop.push_back(m.V(0, 10));
    G3Facet* f = m.Facet(loop);

    double px = 0, py = 0;
    ASSERT_TRUE(f->GenerateXYPointInFacetConcave(px, py));
    EXPECT_GT(px, 360.0);
    EXPECT_LT(px, 1000.0);
    EXPECT_GT(py, 3.0);
    EXPECT_LT(py, 6.0);
}

TEST(G3FacetQueriesTest, SideOfAnEdgeTable)
{
    Polygons m;
    // Counter-clockwise square with an extra vertex on its bottom edge.
    G3Facet* sq = m.Facet({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    std::vector<G3Vertex*> s(m.vertices.begin(), m.vertices.end());
    G3Facet* step = m.Facet(kStep);
    std::vector<G3Vertex*> t(m.vertices.begin() + 5, m.vertices.end());
    struct Case {
        G3Facet* f;
        G3Vertex* a;
        G3Vertex* b;
        int expected;
    };
    const Case cases[] = {
        {sq, s[0], s[1], -1},  // the next vertex lies on the line and is passed over
        {sq, s[1], s[0], 1},   // reversed edge, reversed normal
        {sq, s[3], s[4], -1},
        {sq, s[4], s[0], -1},  // the closing edge
        {sq, s[0], s[3], 0},   // not an edge of the facet
        {sq, s[0], s[0], 0},   // degenerate
        {step, t[2], t[3], 0}, // the facet lies on both sides of the line y = 0
        {step, t[0], t[1], -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f->GetIntersectionSignByEdge(c.a, c.b, 0, 1), c.expected)
            << c.a->GetX() << "," << c.a->GetY() << " -> " << c.b->GetX() << "," << c.b->GetY();
}

TEST(G3FacetQueriesTest, SideOfAnEdgeUsesTheProjectedLength)
{
    // The edge rises steeply in z; the third vertex lies 2e-6 off the edge's
    // line in the XY projection, which is beyond the side tolerance.
    Polygons m;
    G3Facet* f = m.Facet({{0, 0, 0}, {1, 0, 50}, {0.5, 2e-6, 25}});
    EXPECT_EQ(f->GetIntersectionSignByEdge(m.vertices[0], m.vertices[1], 0, 1), -1);
    EXPECT_EQ(f->GetIntersectionSignByEdge(m.vertices[1], m.vertices[0], 0, 1), 1);
}

TEST(G3FacetQueriesTest, HasEdgeNeedsBothVerticesOnTheLoop)
{
    Polygons m;
    G3Facet* f = m.UnitSquare();
    G3Vertex* outside = m.V(5, 5);
    EXPECT_TRUE(f->HasEdge(m.vertices[0], m.vertices[2]));
    EXPECT_TRUE(f->HasEdge(m.vertices[1], m.vertices[0]));
    EXPECT_FALSE(f->HasEdge(m.vertices[0], outside));
}

TEST(G3FacetQueriesTest, PlaneCutOfTheUnitSquareTable)
{
    struct Case {
        double plane[4];
        int result;
        int points;
        int intervals;
    };
    const Case cases[] = {
        {{1, -1, 0, 0}, 1, 2, 0},    // through the diagonal: two corners passed through
        {{1, 0, 0, -0.5}, 1, 2, 0},  // across two edges
        {{0, 1, 0, 0}, 2, 2, 1},     // along one edge
        {{1, 0, 0, -1}, 2, 2, 1},    // along the closing side
        {{0, 0, 1, 0}, 3, 0, 4},     // the facet's own plane
        {{1, 0, 0, -2}, 0, 0, 0},    // misses
        {{1, 1, 0, 0}, 2, 0, 0},     // touches the corner (0, 0) only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plane[0] << " " << c.plane[1] << " " << c.plane[3]);
        Polygons m;
        G3Facet* f = m.UnitSquare();
        G3IntervalList cut;
        double junk[3] = {7, 7, 7};
        cut.AddPoint(junk);  // cleared by the cut
        double plane[4] = {c.plane[0], c.plane[1], c.plane[2], c.plane[3]};
        EXPECT_EQ(f->IntersectByPlaneConcave(plane, &cut), c.result);
        EXPECT_EQ(cut.GetPointList()->size(), c.points);
        EXPECT_EQ(cut.GetIntervalList()->size(), c.intervals);
        for (int k = 0; k < cut.GetPointList()->size(); ++k) {
            const double* p = static_cast<G3Point*>(cut.GetPointList()->get(k))->GetXYZ();
            EXPECT_NEAR(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3], 0.0, 1e-12);
        }
    }

    // The diagonal cut builds into one piece from corner to corner.
    Polygons m;
    G3Facet* f = m.UnitSquare();
    G3IntervalList cut;
    double diagonal[4] = {1, -1, 0, 0};
    f->IntersectByPlaneConcave(diagonal, &cut);
    cut.BuildIntervals();
    ASSERT_EQ(cut.GetIntervalList()->size(), 1);
    G3Interval* piece = static_cast<G3Interval*>(cut.GetIntervalList()->get(0));
    EXPECT_EQ(piece->GetXYZ1(0), 0.0);
    EXPECT_EQ(piece->GetXYZ2(1), 1.0);

    // A facet without vertices leaves the list alone.
    G3Facet empty;
    G3IntervalList kept;
    double p[3] = {1, 2, 3};
    kept.AddPoint(p);
    EXPECT_EQ(empty.IntersectByPlaneConcave(diagonal, &kept), 0);
    EXPECT_EQ(kept.GetPointList()->size(), 1);
}

TEST(G3FacetQueriesTest, PlaneCutWalkGivesTheSameCutFromEveryStartVertex)
{
    // Every rotation of the loop puts a different vertex first, so runs of
    // vertices on the cut begin, end and wrap round at every place.
    struct Shape {
        std::vector<P3> points;
        double plane[4];
        double from, to;  // the cut of the material along x
        int result;
    };
    const Shape shapes[] = {
        {kNotched, {0, 1, 0, 0}, 0, 3, 1},   // a vertex touching the cut
        {kStep, {0, 1, 0, 0}, 0, 3, 1},      // a run of two vertices passed through
        {{{0, -1, 0}, {3, -1, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 0, 0}, 0, 3, 2},  // touching run
        {{{0, -1, 0}, {3, -1, 0}, {3, 1, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 0, 0}, 0, 3, 1},
    };
    for (std::size_t k = 0; k < sizeof(shapes) / sizeof(shapes[0]); ++k) {
        const Shape& sh = shapes[k];
        const std::size_t n = sh.points.size();
        for (std::size_t r = 0; r < n; ++r) {
            SCOPED_TRACE(testing::Message() << "shape " << k << " rotation " << r);
            std::vector<P3> rotated;
            for (std::size_t i = 0; i < n; ++i)
                rotated.push_back(sh.points[(i + r) % n]);
            Polygons m;
            G3Facet* f = m.Facet(rotated);
            G3IntervalList cut;
            double plane[4] = {sh.plane[0], sh.plane[1], sh.plane[2], sh.plane[3]};
            EXPECT_EQ(f->IntersectByPlaneConcave(plane, &cut), sh.result);
            EXPECT_EQ(cut.GetPointList()->size() % 2, 0);
            cut.BuildIntervals();
            EXPECT_EQ(cut.GetMainCoo(), 0);
            ExpectCovers(cut, 0, sh.from, sh.to);
        }
    }
}

TEST(G3FacetQueriesTest, SegmentPiecesInsideAFacet)
{
    Polygons m;
    G3Facet* sq = m.UnitSquare();
    G3Facet* notched = m.Facet(kNotched);
    struct Case {
        G3Facet* f;
        P3 p, q;
        std::vector<Span> expected;  // along x
    };
    const std::vector<Case> cases = {
        {sq, {-1, 0.5, 0}, {2, 0.5, 0}, {{0, 1}}},
        {sq, {0.2, 0.5, 0}, {0.7, 0.5, 0}, {{0.2, 0.7}}},
        {sq, {0.7, 0.5, 0}, {0.2, 0.5, 0}, {{0.2, 0.7}}},
        {sq, {0, 0, 0}, {3, 0, 0}, {{0, 1}}},          // along an edge
        {sq, {-1, -1, 0}, {2, 2, 0}, {{0, 1}}},        // through two corners
        {notched, {-1, 0.5, 0}, {4, 0.5, 0}, {{0, 1.75}, {2.25, 3}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        double p[3] = {c.p.x, c.p.y, c.p.z}, q[3] = {c.q.x, c.q.y, c.q.z};
        G3IntervalList pieces;
        EXPECT_TRUE(c.f->FindIntervalsLieInFacet(p, q, &pieces));
        std::vector<Span> got = Spans(pieces, 0);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].s, c.expected[i].s, 1e-12);
            EXPECT_NEAR(got[i].e, c.expected[i].e, 1e-12);
        }
    }

    G3IntervalList pieces;
    double a[3] = {2, 0, 0}, b[3] = {3, 1, 0};
    EXPECT_FALSE(sq->FindIntervalsLieInFacet(a, b, &pieces));
    EXPECT_TRUE(pieces.IsEmpty());
    double c[3] = {0.5, 0.5, 0};
    EXPECT_FALSE(sq->FindIntervalsLieInFacet(c, c, &pieces));
}

TEST(G3FacetQueriesTest, OverlapOfCoplanarFacets)
{
    Polygons m;
    G3Facet* a = m.Facet({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    G3Facet* b = m.Facet({{1, 0, 0}, {3, 0, 0}, {3, 2, 0}, {1, 2, 0}});
    G3Facet* far = m.Facet({{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});

    G3IntervalList pieces;
    ASSERT_TRUE(a->FindFacetsIntersection(b, &pieces));
    // b's edges inside a: bottom [1, 2], top [1, 2], left x = 1 whole; a's
    // edges inside b: bottom [1, 2], right x = 2 whole, top [1, 2].
    GArrayCollection* c = pieces.GetIntervalList();
    ASSERT_EQ(c->size(), 6);
    double total = 0;
    for (int k = 0; k < c->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(c->get(k));
        total += std::hypot(piece->GetXYZ2(0) - piece->GetXYZ1(0), piece->GetXYZ2(1) - piece->GetXYZ1(1));
        for (int end = 0; end < 2; ++end) {
            const double* p = end ? piece->GetXYZ2() : piece->GetXYZ1();
            EXPECT_TRUE(p[0] >= 1 - 1e-12 && p[0] <= 2 + 1e-12);
        }
    }
    EXPECT_NEAR(total, 8.0, 1e-12);

    EXPECT_FALSE(a->FindFacetsIntersection(far, &pieces));
    EXPECT_TRUE(pieces.IsEmpty());
}

TEST(G3FacetQueriesTest, RayCrossingsOfTheFacetEdges)
{
    Polygons m;
    G3Facet* sq = m.UnitSquare();
    G3Edge* right = m.edges[1];  // (1, 0)-(1, 1)
    // An edge of another facet lying on the right edge, with its own vertices.
    G3Edge* twin = m.Edge(m.V(1, 1), m.V(1, 0));

    struct Case {
        P3 p, q;
        G3Edge* skip;
        int count;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0}, {1.5, 0.5, 0}, nullptr, 1},  // the edge behind p is not on the ray
        {{0.5, 0.5, 0}, {1.5, 1.5, 0}, nullptr, 1},  // through a corner: one point
        {{0.5, 0.5, 0}, {1.5, 0.5, 0}, right, 0},
        {{0.5, 0.5, 0}, {1.5, 0.5, 0}, twin, 0},     // skipped by its end points
        {{-1, 0.5, 0}, {0, 0.5, 0}, nullptr, 2},
        {{-1, 0.5, 0}, {0, 0.5, 0}, right, 1},
        {{-1, 5, 0}, {0, 5, 0}, nullptr, 0},         // misses
    };
    for (const Case& c : cases) {
        double p[3] = {c.p.x, c.p.y, c.p.z}, q[3] = {c.q.x, c.q.y, c.q.z};
        EXPECT_EQ(FacetLineIntersect(sq, p, q, c.skip, nullptr, true), c.count) << c.p.x << "," << c.q.y;
    }

    double p[3] = {-1, 0.5, 0}, q[3] = {0, 0.5, 0};
    double hit[3] = {9, 9, 9};
    EXPECT_EQ(FacetLineIntersect(sq, p, q, nullptr, hit, true), 2);
    EXPECT_NEAR(hit[0], 0.0, 1e-12);
    EXPECT_NEAR(hit[1], 0.5, 1e-12);
    EXPECT_EQ(FacetLineIntersect(sq, p, q, nullptr, hit, false), 2);
    EXPECT_NEAR(hit[0], 1.0, 1e-12);

    // The only crossing lies nearer to p than to q: counted, but not
    // offered as the point.
    double p2[3] = {0.5, 0.5, 0}, q2[3] = {5, 0.5, 0};
    hit[0] = hit[1] = hit[2] = 9;
    EXPECT_EQ(FacetLineIntersect(sq, p2, q2, nullptr, hit, true), 1);
    EXPECT_EQ(hit[0], 9.0);
}
