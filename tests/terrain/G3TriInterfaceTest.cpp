#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3LandscapeHandler.h>
#include <trelvik/terrain/G3TriInterface.h>

#include "support/HullArea.h"
#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using Point = std::vector<double>;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

std::vector<G3TVertex*> AddAll(G3TriInterface& tri, std::vector<Point> pts)
{
    std::vector<G3TVertex*> out;
    for (Point& p : pts)
        out.push_back(tri.AddVertex(p.data()));
    return out;
}

// Whether an edge of s joins vertices at positions a and b.
bool HasEdgeBetween(G3Surface* s, const Point& a, const Point& b)
{
    auto at = [](const G3Vertex* v, const Point& p) {
        return std::fabs(v->GetX() - p[0]) < 1e-9 && std::fabs(v->GetY() - p[1]) < 1e-9 &&
            std::fabs(v->GetZ() - p[2]) < 1e-9;
    };
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        const G3Edge* e = EdgeAt(s, i);
        if ((at(e->GetVertex1(), a) && at(e->GetVertex2(), b)) || (at(e->GetVertex1(), b) && at(e->GetVertex2(), a)))
            return true;
    }
    return false;
}

using trelvik_test::HullArea;

// Vertex coordinates in pool order and each facet's vertex ids in loop
// order: two surfaces built the same way compare equal.
std::pair<std::vector<Point>, std::vector<std::vector<long>>> Layout(G3Surface* s)
{
    std::vector<Point> vertices;
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        const G3Vertex* v = VertexAt(s, i);
        vertices.push_back({v->GetX(), v->GetY(), v->GetZ()});
    }
    std::vector<std::vector<long>> facets;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        std::vector<long> ids;
        G3FacetVertexIterator it(FacetAt(s, i));
        while (it.hasNext())
            ids.push_back(static_cast<G3Vertex*>(it.next())->GetId());
        facets.push_back(ids);
    }
    return {vertices, facets};
}

// One open disc of the given number of vertices: V - E + F = 1, a single
// component, no vertex pair shared by more than two facets and no two
// neighbours facing opposite ways.
void ExpectOneDisc(const trelvik_test::SurfaceMeasures& m, int vertices)
{
    EXPECT_EQ(m.vertices, vertices);
    EXPECT_EQ(m.euler, 1);
    EXPECT_EQ(m.components, 1);
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.misorientedPairs, 0);
}

} // namespace

// Three points in clockwise order: one triangle facet, counter-clockwise in
// the frame (its plane faces +z), with visible edges.
TEST(G3TriInterface, ThreePointsGiveOneCounterClockwiseFacet)
{
    G3TriInterface tri;
    AddAll(tri, {{0, 0, 1}, {0, 2, 2}, {3, 0, 3}});
    EXPECT_TRUE(tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT));
    std::unique_ptr<G3Surface> s(tri.GetSurface());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(trelvik_test::CheckPlanes(s.get(), 1e-9), "");
    ASSERT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(s->GetVertexCount(), 3);
    EXPECT_EQ(s->GetEdgeCount(), 3);
    const G3Facet* f = FacetAt(s.get(), 0);
    EXPECT_GT(f->GetPlaneC(), 0.0);
    std::vector<double> zs;
    for (int i = 0; i < 3; ++i)
        zs.push_back(VertexAt(s.get(), i)->GetZ());
    std::sort(zs.begin(), zs.end());
    EXPECT_EQ(zs, (std::vector<double>{1, 2, 3})); // z is carried along
    // Counter-clockwise in x-y: the projected loop area is positive.
    double area2 = 0.0;
    {
        G3FacetVertexIterator it(const_cast<G3Facet*>(f));
        std::vector<const G3Vertex*> loop;
        while (it.hasNext())
            loop.push_back(static_cast<G3Vertex*>(it.next()));
        ASSERT_EQ(loop.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            area2 += loop[i]->GetX() * loop[(i + 1) % 3]->GetY() - loop[(i + 1) % 3]->GetX() * loop[i]->GetY();
    }
    EXPECT_DOUBLE_EQ(area2, 6.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EdgeAt(s.get(), i)->GetFlags() & 1, 1);
}

// The same point added twice: one vertex of the result stands for both, the
// other is merged away; the triangulation is that of the distinct points.
TEST(G3TriInterface, PointAddedTwiceGivesOneVertex)
{
    G3TriInterface tri;
    auto vs = AddAll(tri, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {4, 4, 0}});
    EXPECT_NE(vs[1], vs[3]);
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> s(tri.GetSurface());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 4);
    EXPECT_EQ(s->GetFacetCount(), 2);
    EXPECT_EQ(trelvik_test::EulerCharacteristic(s.get()), 1);
    EXPECT_DOUBLE_EQ(trelvik_test::SurfaceArea(s.get()), 16.0);
}

// A frame in the y-z plane: the points are triangulated by their y and z,
// and the result comes back in world coordinates, facing +x (the frame's
// Z axis = X x Y).
TEST(G3TriInterface, YZFrameTriangulatesInTheYZPlane)
{
    G3TriInterface tri;
    double x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    tri.Set2DPlane(x, y);
    AddAll(tri, {{5, 0, 0}, {5, 2, 0}, {5, 2, 3}, {5, 0, 3}, {6, 1, 1.5}});
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> s(tri.GetSurface());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(trelvik_test::CheckPlanes(s.get(), 1e-9), "");
    ASSERT_EQ(s->GetFacetCount(), 4);
    EXPECT_EQ(s->GetVertexCount(), 5);
    bool foundInner = false;
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        const G3Vertex* v = VertexAt(s.get(), i);
        if (v->GetX() == 6.0) {
            foundInner = true;
            EXPECT_EQ(v->GetY(), 1.0);
            EXPECT_EQ(v->GetZ(), 1.5);
        } else {
            EXPECT_EQ(v->GetX(), 5.0);
        }
    }
    EXPECT_TRUE(foundInner);
    for (int i = 0; i < s->GetFacetCount(); ++i)
        EXPECT_GT(FacetAt(s.get(), i)->GetPlaneA(), 0.0);
}

// Before MakeTriangulation, and when the points do not span a triangle,
// the surface has no facet and (every vertex being unused) no vertex.
TEST(G3TriInterface, NoTriangleGivesNoFacet)
{
    const std::vector<std::vector<Point>> inputs = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, // not triangulated yet
        {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, // collinear
        {{0, 0, 0}, {1, 0, 0}},
        {},
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        G3TriInterface tri;
        AddAll(tri, inputs[i]);
        if (i > 0)
            tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
        std::unique_ptr<G3Surface> s(tri.GetSurface());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetFacetCount(), 0);
        EXPECT_EQ(s->GetVertexCount(), 0);
        EXPECT_EQ(s->GetEdgeCount(), 0);
    }
}

// Random survey points with break lines: an open disc (V - E + F = 1) of
// 2n - 2 - h triangles covering the convex hull exactly, every break line
// an edge of the result; GetSurface taken twice gives the same surface.
TEST(G3TriInterface, SurveyPointsWithBreakLinesGiveADisc)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<Point> pts;
    std::vector<std::pair<double, double>> flat;
    for (int i = 0; i < 2000; ++i) {
        pts.push_back({u(rng), u(rng), u(rng) * 0.1});
        flat.emplace_back(pts.back()[0], pts.back()[1]);
    }
    // Break lines as long diagonals between fresh points at both ends.
    std::vector<std::pair<Point, Point>> lines;
    for (int k = 0; k < 5; ++k)
        lines.push_back({{5.0 + 18 * k, 2.0, 1.0}, {12.0 + 18 * k, 98.0, 2.0}});
    G3TriInterface tri;
    auto vs = AddAll(tri, pts);
    for (auto& l : lines) {
        G3TVertex* a = tri.AddVertex(l.first.data());
        G3TVertex* b = tri.AddVertex(l.second.data());
        tri.AddEdge(a, b);
        flat.emplace_back(l.first[0], l.first[1]);
        flat.emplace_back(l.second[0], l.second[1]);
    }
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> s(tri.GetSurface());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(trelvik_test::CheckPlanes(s.get(), 1e-9), "");
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(s.get());
    ExpectOneDisc(m, static_cast<int>(flat.size()));
    EXPECT_EQ(m.facets, 2 * m.vertices - 2 - m.openPairs);
    double projected = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3FacetVertexIterator it(FacetAt(s.get(), i));
        std::vector<const G3Vertex*> loop;
        while (it.hasNext())
            loop.push_back(static_cast<G3Vertex*>(it.next()));
        for (std::size_t j = 0; j < loop.size(); ++j)
            projected += 0.5 *
                (loop[j]->GetX() * loop[(j + 1) % loop.size()]->GetY() -
                    loop[(j + 1) % loop.size()]->GetX() * loop[j]->GetY());
    }
    EXPECT_NEAR(projected, HullArea(flat), 1e-7);
    for (const auto& l : lines)
        EXPECT_TRUE(HasEdgeBetween(s.get(), l.first, l.second));

    std::unique_ptr<G3Surface> again(tri.GetSurface());
    EXPECT_EQ(Layout(again.get()), Layout(s.get()));
}

// A second MakeTriangulation, after more points and break lines, gives the
// surface a fresh facade with everything at once gives.
TEST(G3TriInterface, SecondTriangulationEqualsAFreshFacades)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 50.0);
    std::vector<Point> pts;
    for (int i = 0; i < 600; ++i)
        pts.push_back({u(rng), u(rng), u(rng)});
    G3TriInterface twice, fresh;
    auto a = AddAll(twice, std::vector<Point>(pts.begin(), pts.begin() + 400));
    twice.AddEdge(a[0], a[1]);
    twice.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> first(twice.GetSurface());
    auto more = AddAll(twice, std::vector<Point>(pts.begin() + 400, pts.end()));
    twice.AddEdge(more[10], a[2]);
    twice.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> second(twice.GetSurface());

    auto b = AddAll(fresh, pts);
    fresh.AddEdge(b[0], b[1]);
    fresh.AddEdge(b[410], b[2]);
    fresh.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> expected(fresh.GetSurface());

    EXPECT_TRUE(trelvik_test::IsConsistent(second.get()));
    EXPECT_EQ(second->GetVertexCount(), 600);
    EXPECT_EQ(Layout(second.get()), Layout(expected.get()));
}

// GetSurface into a surface that holds a solid: the triangles are added
// beside it and the same surface is returned; a null surface gives null.
TEST(G3TriInterface, GetSurfaceAddsToAGivenSurface)
{
    G3TriInterface tri;
    AddAll(tri, {{10, 10, 0}, {12, 10, 0}, {10, 12, 0}, {12, 12, 0}});
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    G3Surface* box = trelvik_test::MakeBox();
    const int facets = box->GetFacetCount();
    const int vertices = box->GetVertexCount();
    EXPECT_EQ(tri.GetSurface(box), box);
    EXPECT_TRUE(trelvik_test::IsConsistent(box));
    EXPECT_EQ(box->GetFacetCount(), facets + 2);
    EXPECT_EQ(box->GetVertexCount(), vertices + 4);
    EXPECT_EQ(trelvik_test::Measure(box).components, 2);
    EXPECT_EQ(tri.GetSurface(nullptr), nullptr);
    delete box;

    // A terrain point on a corner of the solid merges with that corner.
    G3TriInterface touching;
    AddAll(touching, {{1, 1, 0}, {3, 1, 0}, {1, 3, 0}});
    touching.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    G3Surface* box2 = trelvik_test::MakeBox();
    touching.GetSurface(box2);
    EXPECT_TRUE(trelvik_test::IsConsistent(box2));
    EXPECT_EQ(box2->GetVertexCount(), vertices + 2);
    EXPECT_EQ(box2->GetFacetCount(), facets + 1);
    EXPECT_EQ(trelvik_test::Measure(box2).components, 1);
    delete box2;
}

// A point with a coordinate that is not finite is left out, like a
// duplicate; a break line to it is ignored.
TEST(G3TriInterface, NonFinitePointIsLeftOut)
{
    const double inf = std::numeric_limits<double>::infinity();
    G3TriInterface tri;
    auto vs = AddAll(tri, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {std::nan(""), 1, 0}, {1, 1, inf}});
    ASSERT_NE(vs[3], nullptr);
    tri.AddEdge(vs[0], vs[3]);
    tri.AddEdge(vs[4], vs[1]);
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> s(tri.GetSurface());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(s->GetVertexCount(), 3);
}

// Survey points each added one to three times, the copies scattered
// through the input (as a refinement adds every inner edge's midpoint
// twice): one vertex per point, on a consistent disc with ids in place.
TEST(G3TriInterface, RepeatedPointsGiveOneVertexEach)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0.0, 50.0);
    std::vector<Point> distinct;
    for (int i = 0; i < 400; ++i)
        distinct.push_back({u(rng), u(rng), 0.2 * u(rng)});
    std::vector<int> order;
    for (int i = 0; i < 400; ++i)
        for (int k = 0; k <= i % 3; ++k)
            order.push_back(i);
    std::shuffle(order.begin(), order.end(), rng);
    G3TriInterface tri;
    for (int i : order)
        tri.AddVertex(distinct[static_cast<std::size_t>(i)].data());
    tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    std::unique_ptr<G3Surface> s(tri.GetSurface());

    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(s.get());
    ExpectOneDisc(m, 400);
    std::vector<Point> got;
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = VertexAt(s.get(), i);
        EXPECT_EQ(v->GetId(), i);
        got.push_back({v->GetX(), v->GetY(), v->GetZ()});
    }
    std::sort(got.begin(), got.end());
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(got, distinct);
}

// Survey points with three points on x = 1 a thousandth apart, the middle
// one the same height as (0, 2). The merge of the two lowest points with
// the three above them meets an in-circle test within the tolerance although
// (1, 2) lies on the chord from (1, 1.999) to (1, 2.001); the triangulation
// must still cover the hull once: plan area 8, every facet counter-clockwise,
// each interior edge on two facets and each hull edge on one, a disc of
// 2n - 2 - h triangles, and every interior edge Delaunay within the kernel's
// tolerance. (0, 2) is joined to all three points on x = 1.
TEST(G3TriInterface, ThreePointsAThousandthApartOnALineAreAllJoined)
{
    const std::vector<Point> pts = {{1, 1.999, 0}, {1, 2, 0}, {1, 2.001, 0}, {0, 2, 0}, {2, 1, 0}, {2, 3, 0},
        {2, 4, 0}, {3, 2, 0}, {4, 1, 0}, {4, 3, 0}};
    G3LandscapeHandler handler;
    AddAll(handler, pts);
    handler.MakeTriangulation();
    std::unique_ptr<G3Surface> s(handler.GetSurface());
    ASSERT_TRUE(trelvik_test::IsConsistent(s.get()));

    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(s.get());
    ExpectOneDisc(m, 10);
    EXPECT_EQ(m.nonManifoldVertices, 0);
    // The hull runs (0, 2), (2, 1), (4, 1), (4, 3), (2, 4): five open pairs,
    // each the side of one facet, and 2 * 10 - 2 - 5 triangles.
    EXPECT_EQ(m.openPairs, 5);
    EXPECT_EQ(m.freeSides, 5);
    EXPECT_EQ(m.facets, 13);
    EXPECT_EQ(m.edges, m.vertexPairs);

    double area = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3FacetVertexIterator it(FacetAt(s.get(), i));
        std::vector<const G3Vertex*> v;
        while (it.hasNext())
            v.push_back(static_cast<G3Vertex*>(it.next()));
        ASSERT_EQ(v.size(), 3u);
        const double twice = (v[1]->GetX() - v[0]->GetX()) * (v[2]->GetY() - v[0]->GetY()) -
            (v[1]->GetY() - v[0]->GetY()) * (v[2]->GetX() - v[0]->GetX());
        EXPECT_GT(twice, 0.0) << "facet " << i << " is not counter-clockwise";
        area += 0.5 * twice;
    }
    EXPECT_NEAR(area, 8.0, 1e-12);
    std::vector<std::pair<double, double>> flat;
    for (const Point& p : pts)
        flat.emplace_back(p[0], p[1]);
    EXPECT_NEAR(HullArea(flat), 8.0, 1e-12);

    // Delaunay: across every edge with two facets, the far vertex of one
    // facet is not inside the other's circumcircle beyond the tolerance.
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(s.get(), i);
        G3Facet* f[2] = {e->GetFacet1(), e->GetFacet2()};
        if (!f[0] || !f[1])
            continue;
        auto apex = [e](G3Facet* facet) {
            G3FacetVertexIterator it(facet);
            while (it.hasNext()) {
                G3Vertex* v = static_cast<G3Vertex*>(it.next());
                if (v != e->GetVertex1() && v != e->GetVertex2())
                    return v;
            }
            return static_cast<G3Vertex*>(nullptr);
        };
        G3Vertex* c = apex(f[0]);
        G3Vertex* d = apex(f[1]);
        ASSERT_TRUE(c && d);
        const G3Vertex* a = e->GetVertex1();
        const G3Vertex* b = e->GetVertex2();
        // a, b, c counter-clockwise.
        if ((b->GetX() - a->GetX()) * (c->GetY() - a->GetY()) - (b->GetY() - a->GetY()) * (c->GetX() - a->GetX()) < 0)
            std::swap(a, b);
        const double adx = a->GetX() - d->GetX(), ady = a->GetY() - d->GetY();
        const double bdx = b->GetX() - d->GetX(), bdy = b->GetY() - d->GetY();
        const double cdx = c->GetX() - d->GetX(), cdy = c->GetY() - d->GetY();
        const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
            (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) + (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
        EXPECT_LE(det, 1e-8) << "edge " << i << " is not Delaunay";
    }

    for (const Point& q : {Point{1, 1.999, 0}, Point{1, 2, 0}, Point{1, 2.001, 0}})
        EXPECT_TRUE(HasEdgeBetween(s.get(), {0, 2, 0}, q)) << q[1];
    EXPECT_TRUE(HasEdgeBetween(s.get(), {0, 2, 0}, {2, 1, 0}));
}
