// The facade's use of the kernel: the frame projection, which break lines
// reach the segment inserter, and a second triangulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <trelvik/terrain/G3TriInterface.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TVertex.h>

#include "G3TMeshCheck.h"
#include "G3TSegmentInserterCheck.h"

using namespace trelvik::detail;
using trelvik::detail::g3t_test::CheckConstrained;
using trelvik::detail::g3t_test::ConstrainedFacts;
using trelvik::detail::g3t_test::ConstraintBetween;
using trelvik::detail::g3t_test::RandomPoints;

namespace {

// Opens the kernel of a facade to the test.
class OpenFacade : public G3TriInterface {
public:
    using G3TriInterface::GetMesh;
};

using Triple = std::vector<double>;

// The triangles in list order as coordinate lists, and the constraint edges
// as coordinate pairs: what a fresh facade with the same input must give.
std::pair<std::vector<Triple>, std::vector<Triple>> Result(G3TMesh& mesh)
{
    std::vector<Triple> triangles, edges;
    for (G3TTriangle& t : mesh.Triangles()) {
        Triple tr;
        for (int i = 0; i < 3; ++i) {
            tr.push_back(t.GetVertex(i)->GetX().Value());
            tr.push_back(t.GetVertex(i)->GetY().Value());
        }
        triangles.push_back(tr);
    }
    for (G3TEdge& e : mesh.Edges())
        edges.push_back({e.GetVertex(0)->GetX().Value(), e.GetVertex(0)->GetY().Value(),
            e.GetVertex(1)->GetX().Value(), e.GetVertex(1)->GetY().Value()});
    return {triangles, edges};
}

} // namespace

TEST(G3TriInterfaceKernel, FrameProjectsPointsOnItsAxes)
{
    OpenFacade f;
    double p[3] = {7.0, 2.0, 3.0};
    G3TVertex* identity = f.AddVertex(p);
    double x[3] = {0.0, 1.0, 0.0}, y[3] = {0.0, 0.0, 1.0};
    f.Set2DPlane(x, y);
    G3TVertex* yz = f.AddVertex(p);
    EXPECT_EQ(identity->GetX().Value(), 7.0);
    EXPECT_EQ(identity->GetY().Value(), 2.0);
    EXPECT_EQ(identity->GetZ().Value(), 3.0);
    EXPECT_EQ(yz->GetX().Value(), 2.0);
    EXPECT_EQ(yz->GetY().Value(), 3.0);
    EXPECT_EQ(yz->GetZ().Value(), 7.0); // Z axis = X x Y = (1, 0, 0)
    EXPECT_EQ(f.AddVertex(nullptr), nullptr);
    f.Set2DPlane(nullptr, y); // ignored
    G3TVertex* again = f.AddVertex(p);
    EXPECT_EQ(again->GetX().Value(), 2.0);
    EXPECT_EQ(f.GetMesh()->GetVertexCount(), 3u);
}

// Break lines given with null vertices or vertices of another facade never
// reach the kernel; the others are constrained in the order given.
TEST(G3TriInterfaceKernel, OnlyBreakLinesBetweenOwnVerticesAreInserted)
{
    OpenFacade f, other;
    std::vector<G3TVertex*> vs;
    for (const auto& p : RandomPoints(300, 17, 100.0)) {
        double xyz[3] = {p.first, p.second, 0.5};
        vs.push_back(f.AddVertex(xyz));
    }
    double q[3] = {50.0, 50.0, 0.0};
    G3TVertex* foreign = other.AddVertex(q);
    f.AddEdge(vs[0], foreign);
    f.AddEdge(foreign, vs[1]);
    f.AddEdge(nullptr, vs[1]);
    f.AddEdge(vs[2], nullptr);
    f.AddEdge(vs[3], vs[4]);
    EXPECT_TRUE(f.MakeTriangulation(BASIC_OPTIONS_DEFAULT));
    EXPECT_TRUE(f.option(BASIC_OPTIONS_DEFAULT));
    ConstrainedFacts facts;
    ASSERT_TRUE(CheckConstrained(*f.GetMesh(), &facts));
    EXPECT_EQ(facts.unconstrainedViolations, 0u);
    EXPECT_EQ(f.GetMesh()->GetEdgeCount(), 1u);
    EXPECT_NE(ConstraintBetween(*f.GetMesh(), vs[3], vs[4]), nullptr);
    EXPECT_EQ(foreign->GetMark(), 0);
}

// A second MakeTriangulation starts over: with points and break lines added
// after the first run it gives exactly what a fresh facade given everything
// at once gives (triangles in the same order, the same constraint edges, the
// same marks).
TEST(G3TriInterfaceKernel, SecondTriangulationEqualsAFreshFacades)
{
    const auto pts = RandomPoints(400, 23, 1000.0);
    OpenFacade twice, fresh;
    std::vector<G3TVertex*> a, b;
    auto add = [](OpenFacade& f, std::vector<G3TVertex*>& vs, const std::pair<double, double>& p) {
        double xyz[3] = {p.first, p.second, 0.0};
        vs.push_back(f.AddVertex(xyz));
    };
    for (std::size_t i = 0; i < 300; ++i)
        add(twice, a, pts[i]);
    twice.AddEdge(a[0], a[1]);
    twice.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    for (std::size_t i = 300; i < pts.size(); ++i)
        add(twice, a, pts[i]);
    twice.AddEdge(a[350], a[2]);
    twice.MakeTriangulation(BASIC_OPTIONS_DEFAULT);

    for (const auto& p : pts)
        add(fresh, b, p);
    fresh.AddEdge(b[0], b[1]);
    fresh.AddEdge(b[350], b[2]);
    fresh.MakeTriangulation(BASIC_OPTIONS_DEFAULT);

    ASSERT_TRUE(CheckConstrained(*twice.GetMesh()));
    EXPECT_EQ(Result(*twice.GetMesh()), Result(*fresh.GetMesh()));
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->GetMark(), b[i]->GetMark()) << i;
}
