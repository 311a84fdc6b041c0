#include <gtest/gtest.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3LandscapeHandler.h>

namespace {

using Pts = std::vector<std::vector<double>>;

bool Enter(G3LandscapeHandler& h, const Pts& pts)
{
    h.StartContour();
    for (const auto& p : pts)
        h.AddContourVertex(p[0], p[1], p.size() > 2 ? p[2] : 0.0);
    return h.EndContour();
}

GArrayCollection* Last(G3LandscapeHandler& h)
{
    return static_cast<GArrayCollection*>(h.GetContours()->getLast());
}

G3Point* At(GArrayCollection* c, int i) { return static_cast<G3Point*>(c->get(i)); }

// Twice the signed plan area: negative for a clockwise contour.
double Shoelace(GArrayCollection* c)
{
    double a = 0.0;
    for (int i = 0; i + 1 < c->size(); ++i)
        a += At(c, i)->GetX() * At(c, i + 1)->GetY() - At(c, i + 1)->GetX() * At(c, i)->GetY();
    return a;
}

TEST(LandscapeContour, FinishedContoursRunClockwise)
{
    G3LandscapeHandler h;
    const Pts ccw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ASSERT_TRUE(Enter(h, ccw));
    EXPECT_LT(Shoelace(Last(h)), 0.0);
    EXPECT_EQ(At(Last(h), 1)->GetY(), 10.0);  // reversed: (0,0), (0,10), ...
    const Pts cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    ASSERT_TRUE(Enter(h, cw));
    EXPECT_LT(Shoelace(Last(h)), 0.0);
    EXPECT_EQ(At(Last(h), 1)->GetY(), 10.0);  // kept as entered
    // Lowest point first and last, a reflex corner right after it: the
    // turn is read at the lowest point itself.
    const Pts reflex = {{0, 0}, {3, 2}, {6, 1}, {6, 6}, {0, 6}, {0, 0}};
    ASSERT_TRUE(Enter(h, reflex));
    EXPECT_LT(Shoelace(Last(h)), 0.0);
    EXPECT_EQ(h.GetContours()->size(), 3);
}

TEST(LandscapeContour, RejectsShortAndSelfCrossingContoursAndCallsWithoutStart)
{
    G3LandscapeHandler h;
    EXPECT_FALSE(h.EndContour());
    h.AddContourVertex(1, 2, 3);  // no contour begun: nothing happens
    EXPECT_FALSE(Enter(h, {}));
    EXPECT_FALSE(Enter(h, {{0, 0}, {1, 0}, {0, 0}}));
    // Bow tie: the first segment crosses the third.
    EXPECT_FALSE(Enter(h, {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}));
    // The last segment crosses a middle one.
    EXPECT_FALSE(Enter(h, {{0, 0}, {10, 0}, {10, 10}, {5, -5}, {0, 0}}));
    EXPECT_EQ(h.GetContours()->size(), 0);
    // A repeated point is stored once; an unfinished contour is replaced.
    h.StartContour();
    h.AddContourVertex(5, 5, 0);
    EXPECT_TRUE(Enter(h, {{0, 0}, {0, 10}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(Last(h)->size(), 5);
    h.StartContour();  // left unfinished: the destructor frees it
    h.AddContourVertex(1, 1, 1);
}

TEST(LandscapeContour, PointInContourCountsCrossingsPerContour)
{
    G3LandscapeHandler h;
    ASSERT_TRUE(Enter(h, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    ASSERT_TRUE(Enter(h, {{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}}));
    EXPECT_TRUE(h.PointInContour(h.GetContours(), 5, 5));   // inside both
    EXPECT_TRUE(h.PointInContour(h.GetContours(), 1, 5));   // outer only
    EXPECT_FALSE(h.PointInContour(h.GetContours(), 11, 5));
    EXPECT_FALSE(h.PointInContour(h.GetContours(), 5, 11));
    EXPECT_FALSE(h.PointInContour(h.GetContours(), 0, -1));  // below a vertical side
    EXPECT_FALSE(h.PointInContour(nullptr, 5, 5));
}

TEST(LandscapeContour, OffsetMovesAClockwiseSquareOutward)
{
    G3LandscapeHandler h;
    ASSERT_TRUE(Enter(h, {{0, 0, 3}, {0, 10, 3}, {10, 10, 3}, {10, 0, 3}, {0, 0, 3}}));
    GArrayCollection out;
    ASSERT_TRUE(h.OffsetContour(Last(h), &out, 2.0));
    ASSERT_EQ(out.size(), 5);
    const double expect[5][2] = {{-2, 12}, {12, 12}, {12, -2}, {-2, -2}, {-2, 12}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(At(&out, i)->GetX(), expect[i][0], 1e-12) << i;
        EXPECT_NEAR(At(&out, i)->GetY(), expect[i][1], 1e-12) << i;
        EXPECT_EQ(At(&out, i)->GetZ(), 3.0);
    }
    for (int i = 0; i < out.size(); ++i)
        delete out.get(i);
    out.clear();
    // Collinear points only: every corner is between parallel lines.
    GArrayCollection line;
    G3Point a(0, 0, 0), b(1, 0, 0), c(2, 0, 0);
    line.add(&a);
    line.add(&b);
    line.add(&c);
    EXPECT_FALSE(h.OffsetContour(&line, &out, 1.0));
    EXPECT_EQ(out.size(), 0);
    line.clear();
}

}  // namespace
