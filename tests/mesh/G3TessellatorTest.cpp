// GLU tessellation wrappers: triangles of simple loops with their area and
// turn kept, strips and fans unrolled in order, no triangle for loops that
// cross themselves or have no area, and tessellators that do not meet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3FacetTriangulator.h>
#include <trelvik/mesh/G3Tessellator.h>
#include <trelvik/mesh/G3Vertex.h>

#include <GL/gl.h>

namespace {

// Vertices owned by the test; each is its own data pointer.
struct Loop {
    std::vector<std::unique_ptr<G3Vertex>> vertices;
    explicit Loop(const std::vector<std::vector<double>>& points) {
        for (const auto& p : points) vertices.emplace_back(new G3Vertex(p[0], p[1], p.size() > 2 ? p[2] : 0.0));
    }
    void Feed(G3Tessellator* t) {
        t->BeginPolygon(0, 1);
        for (auto& v : vertices) t->AddVertex(v.get(), static_cast<GObj*>(v.get()));
        t->EndPolygon();
    }
};

double Area2(G3Vertex* a, G3Vertex* b, G3Vertex* c) {
    return (b->GetX() - a->GetX()) * (c->GetY() - a->GetY()) - (c->GetX() - a->GetX()) * (b->GetY() - a->GetY());
}

// Sum of the triangles' signed areas; every triangle must turn the same way
// as `sign` and use only vertices of the loop.
double TriangleArea(G3FacetTriangulator& t, const Loop& loop, double sign) {
    GArrayCollection* c = t.GetCorners();
    EXPECT_EQ(c->size() % 3, 0);
    double sum = 0.0;
    for (int i = 0; i + 2 < c->size(); i += 3) {
        G3Vertex* v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = static_cast<G3Vertex*>(c->get(i + k));
            bool known = false;
            for (const auto& own : loop.vertices) known = known || own.get() == v[k];
            EXPECT_TRUE(known);
        }
        const double a = Area2(v[0], v[1], v[2]) / 2.0;
        EXPECT_GT(a * sign, 0.0) << "triangle " << i / 3 << " turns the wrong way";
        sum += a;
    }
    return sum;
}

TEST(G3FacetTriangulator, SimpleLoopsKeepTheirAreaAndTurn) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> points;
        int triangles;
        double area;  // signed, in the XY plane
    } cases[] = {
        {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 2, 4.0},
        {"square clockwise", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, 2, -4.0},
        {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3.0},
        {"regular octagon", {}, 6, 0.0},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 10, 11.0},
        {"tilted quad in 3D", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, 2, 1.0},
    };
    // The octagon, filled in here: a convex loop that GLU hands back as a fan
    // or a strip.
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 8; ++k) cases[3].points.push_back({std::cos(2 * pi * k / 8), std::sin(2 * pi * k / 8)});
    cases[3].area = 8 * 0.5 * std::sin(2 * pi / 8);

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loop loop(c.points);
        G3FacetTriangulator t;
        loop.Feed(&t);
        EXPECT_EQ(t.GetCorners()->size(), 3 * c.triangles);
        EXPECT_NEAR(TriangleArea(t, loop, c.area > 0 ? 1.0 : -1.0), c.area, 1e-12);
    }
}

TEST(G3FacetTriangulator, CrossingOrFlatLoopsGiveNoTriangle) {
    const std::vector<std::vector<double>> loops[] = {
        {{0, 0}, {2, 2}, {2, 0}, {0, 2}},   // bow tie
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}},   // collinear
        {{0, 0}, {1, 1}, {0, 0}},           // back and forth
    };
    for (const auto& points : loops) {
        Loop loop(points);
        G3FacetTriangulator t;
        loop.Feed(&t);
        EXPECT_EQ(t.GetCorners()->size(), 0);
        // The same object still works afterwards.
        Loop square({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        square.Feed(&t);
        EXPECT_EQ(t.GetCorners()->size(), 6);
    }
}

TEST(G3FacetTriangulator, TwoTessellatorsOpenAtOnceDoNotMeet) {
    Loop a({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Loop b({{5, 5}, {9, 5}, {9, 6}, {7, 6}, {7, 9}, {5, 9}});
    G3FacetTriangulator ta, tb;
    ta.BeginPolygon();
    tb.BeginPolygon();
    for (size_t i = 0; i < b.vertices.size(); ++i) {
        if (i < a.vertices.size()) ta.AddVertex(a.vertices[i].get(), static_cast<GObj*>(a.vertices[i].get()));
        tb.AddVertex(b.vertices[i].get(), static_cast<GObj*>(b.vertices[i].get()));
    }
    tb.EndPolygon();
    ta.EndPolygon();
    EXPECT_NEAR(TriangleArea(ta, a, 1.0), 1.0, 1e-12);
    EXPECT_NEAR(TriangleArea(tb, b, 1.0), 10.0, 1e-12);
}

// Feeds GLU's primitives to the callbacks by hand.
class Primitives : public G3FacetTriangulator {
public:
    void Run(unsigned int type, const std::vector<GObj*>& vertices) {
        OnBegin(type, this);
        for (GObj* v : vertices) OnVertex(v, this);
        OnEnd(this);
    }
};

TEST(G3Tessellator, StripsAndFansUnrollInOrderKeepingTheTurn) {
    GObj v[6];
    std::vector<GObj*> all = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
    struct Case {
        unsigned int type;
        std::vector<int> expected;
    } cases[] = {
        {GL_TRIANGLES, {0, 1, 2, 3, 4, 5}},
        {GL_TRIANGLE_STRIP, {0, 1, 2, 3, 2, 1, 2, 3, 4, 5, 4, 3}},
        {GL_TRIANGLE_FAN, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}},
        {GL_LINE_LOOP, {}},
    };
    for (const Case& c : cases) {
        Primitives p;
        p.Run(c.type, all);
        ASSERT_EQ(p.GetCorners()->size(), static_cast<int>(c.expected.size())) << c.type;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(p.GetCorners()->get(static_cast<int>(i)), &v[c.expected[i]]) << c.type << " entry " << i;
    }
    // A new primitive starts with an empty buffer.
    Primitives p;
    p.Run(GL_TRIANGLES, {&v[0], &v[1]});
    p.Run(GL_TRIANGLE_FAN, {&v[3], &v[4], &v[5]});
    ASSERT_EQ(p.GetCorners()->size(), 3);
    EXPECT_EQ(p.GetCorners()->get(0), &v[3]);
}

}  // namespace
