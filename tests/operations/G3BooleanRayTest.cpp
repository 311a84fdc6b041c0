// Random rays and the ray tests of the Boolean engine against a cube.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3RayTraceResult.h>

#include "support/SampleSolids.h"

namespace {

using trelvik_test::MakeBox;

GArrayCollection* Facets(G3Surface* s) { return s->GetFacetList(); }

// Run only in the fresh copy of this program that the test below starts:
// writes the first ray of the process to descriptor 3.
TEST(G3BooleanRandomRay, DISABLED_FirstRayChild) {
    if (getenv("TRELVIK_FIRST_RAY_CHILD") == nullptr) GTEST_SKIP();
    srand(12345);
    double p[3] = {0, 0, 0}, out[3];
    G3BooleanCalculator::GenerateRandomRay(p, out, 1.0);
    _exit(write(3, out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1);
}

TEST(G3BooleanRandomRay, FirstRayOfAFreshProcessComesFromTheKernelsOwnSequence) {
    // In a freshly started copy of this program: a fork would inherit the
    // sequence as far as the earlier tests of this program moved it. The
    // host's srand does not reach it.
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fd[0]);
        if (dup2(fd[1], 3) < 0) _exit(2);
        setenv("TRELVIK_FIRST_RAY_CHILD", "1", 1);
        execl("/proc/self/exe", "trelvik_operations_tests", "--gtest_also_run_disabled_tests",
              "--gtest_filter=G3BooleanRandomRay.DISABLED_FirstRayChild", static_cast<char*>(nullptr));
        _exit(3);
    }
    close(fd[1]);
    double out[3] = {0, 0, 0};
    ASSERT_EQ(read(fd[0], out, sizeof out), static_cast<ssize_t>(sizeof out));
    int status = 0;
    waitpid(child, &status, 0);
    close(fd[0]);
    // r1 = 41, r2 = 18467 are the first two values of the sequence.
    const double pi = std::acos(-1.0);
    const double z = 2.0 * 41 / 32767 - 1, phi = 18467 * 2 * pi / 32767, s = std::sqrt(1 - z * z);
    EXPECT_DOUBLE_EQ(out[0], std::cos(phi) * s);
    EXPECT_DOUBLE_EQ(out[1], std::sin(phi) * s);
    EXPECT_DOUBLE_EQ(out[2], z);
}

TEST(G3BooleanRandomRay, RaysHaveTheGivenLengthAndLeaveOnTheAskedSide) {
    double p[3] = {1, 2, 3};
    double plane[4] = {0, 0, 1, -3};  // z = 3 through p
    const double dir[3] = {1, 0, 0};
    for (int k = 0; k < 200; ++k) {
        double out[3], d[3];
        G3BooleanCalculator::GenerateRandomRay(p, out, 7.5);
        V3Diff(out, p, d);
        ASSERT_NEAR(V3Length(d), 7.5, 1e-9);
        G3BooleanCalculator::GenerateRandomRay(p, out, plane, -1, 2.0);
        ASSERT_LT(out[2] - 3, -1e-5);
        G3BooleanCalculator::GenerateRandomRay(p, out, dir, 2.0);
        V3Diff(out, p, d);
        ASSERT_NEAR(V3Length(d), 2.0, 1e-9);
        ASSERT_GE(d[0], -1e-6);
    }
}

TEST(G3BooleanPointTest, PointsAgainstACube) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    struct Case {
        const char* name;
        double p[3];
        double q[3];
        SURF_CLASSIFY expected;
        unsigned int crossings;
    } cases[] = {
        {"inside, ray out through a face", {1, 1, 1}, {1.3, 1.1, 9}, SURF_IN, 1},
        {"outside, ray through two faces", {1.2, 1.1, -3}, {1.3, 1.2, 9}, SURF_OUT, 2},
        {"outside, ray away", {5, 5, 5}, {9, 9, 9}, SURF_OUT, 0},
        {"on a face", {1, 1, 2}, {1.3, 1.2, 9}, SURF_ON, 0},
        {"on an edge", {2, 2, 1}, {9, 9, 1.5}, SURF_ON, 0},
        {"ray through an edge", {1, 1, 1}, {3, 3, 1}, SURF_UNKNOWN, 0},
        {"ray through a corner", {1, 1, 1}, {3, 3, 3}, SURF_UNKNOWN, 0},
        {"ray in a face plane", {1, -1, 2}, {1, 5, 2}, SURF_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]}, q[3] = {c.q[0], c.q[1], c.q[2]};
        unsigned int count = 99;
        EXPECT_EQ(G3BooleanCalculator::TestPointAndFacetList(p, q, Facets(cube.get()), &count), c.expected)
            << c.name;
        if (c.expected != SURF_UNKNOWN) {
            EXPECT_EQ(count, c.crossings) << c.name;
        }
    }
}

TEST(G3BooleanPointTest, ADoubleSidedFacetDoesNotChangeTheParity) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    double p[3] = {1, 1, 1}, q[3] = {1.3, 1.1, 9};
    for (int i = 0; i < cube->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(cube->GetFacetList()->get(i));
        if (f->GetPlaneC() > 0.5) f->SetDoubleSided();  // the top
    }
    unsigned int count = 0;
    EXPECT_EQ(G3BooleanCalculator::TestPointAndFacetList(p, q, Facets(cube.get()), &count), SURF_OUT);
    EXPECT_EQ(count, 2u);
}

TEST(G3BooleanRayTest, RaysStartingOnTheSurface) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    struct Case {
        const char* name;
        double p[3];
        double q[3];
        SURF_CLASSIFY expected;
    } cases[] = {
        // The parity of the crossings beyond the start: a long ray into the
        // material leaves it through one facet.
        {"from the bottom into the cube and out", {1, 1, 0}, {1.2, 1.3, 9}, SURF_IN},
        {"from the bottom, ending inside", {1, 1, 0}, {1.2, 1.3, 1}, SURF_OUT},
        {"from the bottom away", {1, 1, 0}, {1.2, 1.3, -9}, SURF_OUT},
        {"ending on a face plane", {1, 1, 0}, {1.2, 1.3, 2}, SURF_UNKNOWN},
        {"through an edge", {1, 1, 0}, {3, 3, 2.5}, SURF_UNKNOWN},
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]}, q[3] = {c.q[0], c.q[1], c.q[2]};
        EXPECT_EQ(G3BooleanCalculator::TestRayAndFacetList(p, q, Facets(cube.get())), c.expected) << c.name;
    }
}

TEST(G3BooleanPointTest, AFacetInTheSegmentsPlaneCountsOnlyWhereTheSegmentComesNearIt) {
    // The cube [0,10]^3 and, beside it, the square [30,40] x [0,10] in the
    // plane z = 5 (the top of another box). The segments below run in that
    // plane or end on it; the square lies within the box of each segment.
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 10, 10, 10)), block(MakeBox(30, 0, 0, 40, 10, 5));
    GArrayCollection facets;
    for (int i = 0; i < cube->GetFacetCount(); ++i) facets.add(cube->GetFacetList()->get(i));
    facets.add(block->GetFacetList()->get(1));  // its top, z = 5
    struct Case {
        const char* name;
        double p[3];
        double q[3];
        SURF_CLASSIFY point;  // TestPointAndFacetList
        SURF_CLASSIFY ray;    // the parity form of TestRayAndFacetList
    } cases[] = {
        // Out through the face x = 10 at y = 7.5, passing the square at
        // y = 17.5 and beyond.
        {"in the plane, clear of the square", {5, 5, 5}, {45, 25, 5}, SURF_IN, SURF_IN},
        {"in the plane, across the square", {5, 5, 5}, {45, 5, 5}, SURF_UNKNOWN, SURF_UNKNOWN},
        {"in the plane, ending on the square", {5, 5, 5}, {35, 5, 5}, SURF_UNKNOWN, SURF_UNKNOWN},
        // From the bottom face up and out through x = 10, ending on the
        // square's plane far from it, or on the square.
        {"from the bottom, ending on the plane away", {5, 5, 0}, {45, 25, 5}, SURF_ON, SURF_IN},
        {"from the bottom, ending on the square", {5, 5, 0}, {35, 5, 5}, SURF_ON, SURF_UNKNOWN},
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]}, q[3] = {c.q[0], c.q[1], c.q[2]};
        unsigned int count = 99;
        EXPECT_EQ(G3BooleanCalculator::TestPointAndFacetList(p, q, &facets, &count), c.point) << c.name;
        if (c.point == SURF_IN) {
            EXPECT_EQ(count, 1u) << c.name;
        }
        EXPECT_EQ(G3BooleanCalculator::TestRayAndFacetList(p, q, &facets), c.ray) << c.name;
    }
}

// Records every report.
class Recorder : public G3RayTraceMetricResult {
public:
    bool FindEdge(const double* p, const double* n, G3Edge* e) override {
        edges.push_back(e);
        edgeNormals.push_back({n[0], n[1], n[2]});
        return G3RayTraceMetricResult::FindEdge(p, n, e);
    }
    bool FindVertex(const double* p, const double* n, G3Vertex* v) override {
        vertices.push_back(v);
        return G3RayTraceMetricResult::FindVertex(p, n, v);
    }
    bool FindFacet(const double* p, const double* n, const double* a1, const double* a2, G3Facet* f) override {
        facets.push_back(f);
        return G3RayTraceMetricResult::FindFacet(p, n, a1, a2, f);
    }
    std::vector<G3Edge*> edges;
    std::vector<std::vector<double>> edgeNormals;
    std::vector<G3Vertex*> vertices;
    std::vector<G3Facet*> facets;
};

bool NothingMarked(G3Surface* s) {
    for (int i = 0; i < s->GetEdgeCount(); ++i)
        if (static_cast<G3Edge*>(s->GetEdgeList()->get(i))->GetMark()) return false;
    for (int i = 0; i < s->GetVertexCount(); ++i)
        if (static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetMark()) return false;
    return true;
}

TEST(G3BooleanHitReport, ThroughFacetsAnEdgeAndACorner) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    {
        Recorder r;
        r.SetEyePosition(1.2, 1.3, 9);
        double p[3] = {1.2, 1.3, 9}, q[3] = {1.2, 1.3, -9};
        G3BooleanCalculator::TestRayAndFacetList(p, q, Facets(cube.get()), &r);
        ASSERT_EQ(r.facets.size(), 2u);
        EXPECT_TRUE(r.edges.empty());
        EXPECT_DOUBLE_EQ(r.GetDistance(), 7);
        EXPECT_DOUBLE_EQ(r.HitPointNormalGetZ(), 1);
        ASSERT_NE(r.GetFirstHit(), nullptr);
        EXPECT_DOUBLE_EQ(r.GetFirstHit()->next->distance, 9);
    }
    {
        // Through the edge x = 2, z = 2: reported once, with the mean normal.
        Recorder r;
        double p[3] = {3, 1, 3}, q[3] = {1, 1, 1};
        G3BooleanCalculator::TestRayAndFacetList(p, q, Facets(cube.get()), &r);
        ASSERT_EQ(r.edges.size(), 1u);
        EXPECT_TRUE(r.vertices.empty());
        const double h = std::sqrt(0.5);
        EXPECT_NEAR(r.edgeNormals[0][0], h, 1e-12);
        EXPECT_NEAR(r.edgeNormals[0][2], h, 1e-12);
        EXPECT_TRUE(NothingMarked(cube.get()));
    }
    {
        // Through the corner (2, 2, 2): the vertex once, none of its edges.
        Recorder r;
        double p[3] = {3, 3, 3}, q[3] = {1, 1, 1};
        G3BooleanCalculator::TestRayAndFacetList(p, q, Facets(cube.get()), &r);
        ASSERT_EQ(r.vertices.size(), 1u);
        EXPECT_TRUE(r.edges.empty());
        EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_VERTEX);
        const double c = 1 / std::sqrt(3.0);
        EXPECT_NEAR(r.HitPointNormalGetX(), c, 1e-12);
        EXPECT_TRUE(NothingMarked(cube.get()));
    }
}

}  // namespace
