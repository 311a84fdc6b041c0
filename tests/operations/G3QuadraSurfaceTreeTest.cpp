// The facet tree: building, splitting, and both queries against a plain
// scan of the cells the tree is made of.
#include <trelvik/operations/G3QuadraSurfaceTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>

#include "support/SampleSolids.h"

namespace {

using trelvik_test::MakeBox;
using trelvik_test::MakeGridSheet;

std::vector<int> Ids(GArrayCollection& out) {
    std::vector<int> ids;
    for (int i = 0; i < out.size(); ++i) ids.push_back(static_cast<G3Facet*>(out.get(i))->GetId());
    return ids;
}

bool AllUnique(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

bool NoFacetMarked(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (static_cast<G3Facet*>(s->GetFacetList()->get(i))->GetMark()) return false;
    return true;
}

// Every node of the subtree, for structural checks.
void Walk(G3QuadraSurfaceTreeNode* n, std::vector<G3QuadraSurfaceTreeNode*>* nodes) {
    nodes->push_back(n);
    if (n->IsLeaf()) return;
    for (int i = 0; i < 8; ++i) Walk(n->GetChild(i), nodes);
}

// The facets stored in nodes whose cell the segment passes through, found by
// visiting every node: the reference the segment query must reproduce.
std::set<int> PlainSegmentQuery(G3QuadraSurfaceTree& tree, const double* p, const double* q) {
    std::vector<G3QuadraSurfaceTreeNode*> nodes;
    Walk(tree.GetRoot(), &nodes);
    std::set<int> ids;
    for (G3QuadraSurfaceTreeNode* n : nodes) {
        // A node is reached only when every ancestor's cell is crossed too;
        // the cells nest, so testing the node's own cell and its ancestors'
        // amounts to testing its own (a child's cell lies inside its parent's).
        double a[3] = {p[0], p[1], p[2]}, b[3] = {q[0], q[1], q[2]};
        if (n->GetCell()->ClipTest(a, b) != 0) continue;
        for (int i = 0; i < n->GetFacets()->size(); ++i)
            ids.insert(static_cast<G3Facet*>(n->GetFacets()->get(i))->GetId());
    }
    return ids;
}

TEST(G3QuadraSurfaceTree, QueriesBeforeMakeTreeAnswerFalseAndLeaveOutAlone) {
    std::unique_ptr<G3Surface> box(MakeBox());
    G3QuadraSurfaceTree tree(box.get());
    GArrayCollection out;
    double p[3] = {0.5, 0.5, -1}, q[3] = {0.5, 0.5, 2};
    EXPECT_FALSE(tree.FindIntersection(p, q, &out));
    EXPECT_FALSE(tree.FindIntersectionInApertura(p, q, 0.1, &out));
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST(G3QuadraSurfaceTree, SmallSurfaceIsOneNodeAndEverySegmentThroughItsBoxGetsAllFacets) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(10, 20));  // 200 facets
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_TRUE(tree.GetRoot()->IsLeaf());
    EXPECT_EQ(tree.GetRoot()->GetDepth(), 1);
    EXPECT_EQ(tree.GetRoot()->GetFacets()->size(), 200);
    EXPECT_TRUE(NoFacetMarked(sheet.get()));

    GArrayCollection out;
    double p[3] = {9.5, 19.5, -1}, q[3] = {9.5, 19.5, 1};
    ASSERT_TRUE(tree.FindIntersection(p, q, &out));
    EXPECT_EQ(out.size(), 200);
    EXPECT_TRUE(AllUnique(Ids(out)));

    // A segment missing the box: true, nothing appended.
    GArrayCollection none;
    double r[3] = {50, 50, -1}, s[3] = {50, 50, 1};
    EXPECT_TRUE(tree.FindIntersection(r, s, &none));
    EXPECT_EQ(none.size(), 0);
}

TEST(G3QuadraSurfaceTree, GridOf220SquaresSplitsTheRootAndAVerticalSegmentGets66FacetsOnce) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(20, 11));  // 220 facets
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    G3QuadraSurfaceTreeNode* root = tree.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->GetFacets()->size(), 0);

    // The sheet is flat (z extent 0): every facet's box touches both z halves,
    // so it sits in the children of both. Children differing only in bit 0
    // hold the same facets.
    for (int i = 0; i < 8; i += 2) {
        std::vector<int> lower, upper;
        GArrayCollection* a = root->GetChild(i)->GetFacets();
        GArrayCollection* b = root->GetChild(i + 1)->GetFacets();
        for (int k = 0; k < a->size(); ++k) lower.push_back(static_cast<G3Facet*>(a->get(k))->GetId());
        for (int k = 0; k < b->size(); ++k) upper.push_back(static_cast<G3Facet*>(b->get(k))->GetId());
        std::sort(lower.begin(), lower.end());
        std::sort(upper.begin(), upper.end());
        EXPECT_EQ(lower, upper) << "children " << i << " and " << i + 1;
    }

    GArrayCollection out;
    double p[3] = {0.5, 0.5, -1}, q[3] = {0.5, 0.5, 1};
    ASSERT_TRUE(tree.FindIntersection(p, q, &out));
    // The cell of child 0 (and 1) covers [0,10] x [0,5.5]: 10 columns by the
    // rows 0 to 5 whose squares touch it, 66 facets, each listed once.
    EXPECT_EQ(out.size(), 66);
    EXPECT_TRUE(AllUnique(Ids(out)));
    EXPECT_TRUE(NoFacetMarked(sheet.get()));

    // The same out again: appended a second time.
    ASSERT_TRUE(tree.FindIntersection(p, q, &out));
    EXPECT_EQ(out.size(), 132);
    EXPECT_TRUE(NoFacetMarked(sheet.get()));
}

TEST(G3QuadraSurfaceTree, DepthStaysWithinTheLimitAndEveryFacetIsStored) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(120, 120, 0.5));  // 14400 facets
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    std::vector<G3QuadraSurfaceTreeNode*> nodes;
    Walk(tree.GetRoot(), &nodes);
    std::set<int> stored;
    for (G3QuadraSurfaceTreeNode* n : nodes) {
        EXPECT_LE(n->GetDepth(), G3QuadraSurfaceTreeNode::kMaxDepth);
        if (!n->IsLeaf()) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(n->GetChild(i)->GetDepth(), n->GetDepth() + 1);
        } else if (n->GetDepth() < G3QuadraSurfaceTreeNode::kMaxDepth) {
            EXPECT_LE(n->GetFacets()->size(), G3QuadraSurfaceTreeNode::kLeafCapacity);
        }
        for (int i = 0; i < n->GetFacets()->size(); ++i)
            stored.insert(static_cast<G3Facet*>(n->GetFacets()->get(i))->GetId());
    }
    EXPECT_EQ(static_cast<int>(stored.size()), sheet->GetFacetCount());
    EXPECT_TRUE(NoFacetMarked(sheet.get()));
}

TEST(G3QuadraSurfaceTree, AFacetLargerThanASplitNodeStaysAtThatNode) {
    // 250 small squares near the origin split the root and then its child 0;
    // a slanted triangle spanning the whole box comes last. Child 0's cell
    // ([0,5]^3) is smaller than the triangle's box in every direction, so
    // child 0 keeps the triangle instead of handing it to its children.
    std::unique_ptr<G3Surface> s(MakeGridSheet(25, 10, 0.1));
    const int base = s->GetVertexCount();
    s->AddVertex(10, 0, 0);
    s->AddVertex(0, 10, 0);
    s->AddVertex(0, 0, 10);
    int tri[3] = {base, base + 1, base + 2};
    ASSERT_NE(s->AddFacet(3, tri, 1), nullptr);
    s->FormPlaneEquation();
    const int triId = s->GetFacetCount() - 1;

    G3QuadraSurfaceTree tree(s.get());
    tree.MakeTree();
    G3QuadraSurfaceTreeNode* root = tree.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    G3QuadraSurfaceTreeNode* child0 = root->GetChild(0);
    ASSERT_FALSE(child0->IsLeaf());
    ASSERT_EQ(child0->GetFacets()->size(), 1);
    EXPECT_EQ(static_cast<G3Facet*>(child0->GetFacets()->get(0))->GetId(), triId);
    EXPECT_TRUE(NoFacetMarked(s.get()));

    // Any segment through child 0's cell returns it, once, and the query
    // agrees with the plain walk over the cells.
    double p[3] = {1.25, 0.75, -1}, q[3] = {1.25, 0.75, 11};
    GArrayCollection out;
    ASSERT_TRUE(tree.FindIntersection(p, q, &out));
    std::vector<int> ids = Ids(out);
    EXPECT_TRUE(AllUnique(ids));
    EXPECT_NE(std::find(ids.begin(), ids.end(), triId), ids.end());
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), PlainSegmentQuery(tree, p, q));
    EXPECT_TRUE(NoFacetMarked(s.get()));
}

TEST(G3QuadraSurfaceTree, SegmentQueryMatchesAPlainWalkOverTheCells) {
    std::unique_ptr<G3Surface> box(MakeBox(0, 0, 0, 8, 8, 8));
    // A surface of many facets in 3-D: a sheet folded into the box's space.
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(40, 40, 0.2));
    sheet->Copy(box.get());
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 9.0);
    for (int k = 0; k < 200; ++k) {
        double p[3] = {u(rng), u(rng), u(rng)}, q[3] = {u(rng), u(rng), u(rng)};
        GArrayCollection out;
        ASSERT_TRUE(tree.FindIntersection(p, q, &out));
        std::vector<int> ids = Ids(out);
        ASSERT_TRUE(AllUnique(ids));
        ASSERT_EQ(std::set<int>(ids.begin(), ids.end()), PlainSegmentQuery(tree, p, q)) << "case " << k;
    }
    EXPECT_TRUE(NoFacetMarked(sheet.get()));
}

TEST(G3QuadraSurfaceTree, PrismQueryWidensTheSegmentQuery) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(20, 11));
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();

    // Along z through (0.5, 0.5): a thin prism reaches the cells the segment
    // reaches; a wide one reaches every cell.
    double p[3] = {0.5, 0.5, -1}, q[3] = {0.5, 0.5, 1};
    GArrayCollection thin, wide, seg;
    ASSERT_TRUE(tree.FindIntersection(p, q, &seg));
    ASSERT_TRUE(tree.FindIntersectionInApertura(p, q, 0.01, &thin));
    ASSERT_TRUE(tree.FindIntersectionInApertura(p, q, 100.0, &wide));
    std::vector<int> segIds = Ids(seg), thinIds = Ids(thin), wideIds = Ids(wide);
    EXPECT_EQ(std::set<int>(thinIds.begin(), thinIds.end()), std::set<int>(segIds.begin(), segIds.end()));
    EXPECT_TRUE(AllUnique(wideIds));
    EXPECT_EQ(static_cast<int>(wideIds.size()), 220);
    EXPECT_TRUE(NoFacetMarked(sheet.get()));

    // A slanted segment far above the sheet misses it with a thin prism and
    // reaches it with a prism wider than its height.
    double a[3] = {-5, 5, 3}, b[3] = {25, 6, 3};
    GArrayCollection miss, hit;
    ASSERT_TRUE(tree.FindIntersectionInApertura(a, b, 1.0, &miss));
    EXPECT_EQ(miss.size(), 0);
    ASSERT_TRUE(tree.FindIntersectionInApertura(a, b, 7.0, &hit));
    EXPECT_GT(hit.size(), 0);
    EXPECT_TRUE(AllUnique(Ids(hit)));
}

TEST(G3QuadraSurfaceTree, PrismOfCoincidentEndsUsesTheIdentityFrame) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(20, 11));
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    // p = q: the prism is the square of side `width` round the point, in
    // world axes, reaching no farther along z than the point itself.
    double p[3] = {0.5, 0.5, 0}, q[3] = {0.5, 0.5, 0};
    GArrayCollection out;
    ASSERT_TRUE(tree.FindIntersectionInApertura(p, q, 0.01, &out));
    GArrayCollection seg;
    double a[3] = {0.5, 0.5, -1}, b[3] = {0.5, 0.5, 1};
    ASSERT_TRUE(tree.FindIntersection(a, b, &seg));
    std::vector<int> ids = Ids(out), segIds = Ids(seg);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), std::set<int>(segIds.begin(), segIds.end()));

    // Above the sheet the point's prism reaches nothing.
    double r[3] = {0.5, 0.5, 2}, s[3] = {0.5, 0.5, 2};
    GArrayCollection none;
    ASSERT_TRUE(tree.FindIntersectionInApertura(r, s, 0.01, &none));
    EXPECT_EQ(none.size(), 0);
}

TEST(G3QuadraSurfaceTree, SecondMakeTreeRebuildsFromTheCurrentFacets) {
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(10, 10));
    G3QuadraSurfaceTree tree(sheet.get());
    tree.MakeTree();
    G3Surface* more = MakeGridSheet(20, 11);
    sheet->Copy(more);
    delete more;
    tree.MakeTree();
    ASSERT_FALSE(tree.GetRoot()->IsLeaf());
    GArrayCollection out;
    double p[3] = {0.5, 0.5, -1}, q[3] = {0.5, 0.5, 1};
    ASSERT_TRUE(tree.FindIntersection(p, q, &out));
    EXPECT_TRUE(AllUnique(Ids(out)));
    EXPECT_TRUE(NoFacetMarked(sheet.get()));
}

}  // namespace
