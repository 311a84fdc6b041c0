// The order keys of the bridging index: every join spliced in the index
// must leave the keys of each contour rising along its edges, since the
// walks over a contour's edges and the choice among tied extremal vertices
// read the order from them. Holes taken in one after another at one place
// make the index find room between the same few keys again and again.
#include <gtest/gtest.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LinkIndex.h>

#include "support/ContourRings.h"

namespace {

using trelvik::detail::LinkIndex;
using trelvik_test::Rect;
using trelvik_test::Ring;

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};

struct SpliceCount {
    int splices = 0;
    int outOfOrder = 0;
};
SpliceCount* gCount = nullptr;

void CheckKeys(LinkIndex* index) {
    ++gCount->splices;
    if (!index->KeysFollowOrder()) ++gCount->outOfOrder;
}

TEST(G3LinkOrder, KeysFollowTheOrderAfterEveryJoin) {
    struct Layout {
        const char* name;
        int g;
        double inset;
    };
    // Square holes in the order of their rows, and narrower ones.
    const Layout layouts[] = {{"squares", 16, 0.25}, {"narrow", 20, 0.4}};
    for (const Layout& layout : layouts) {
        std::vector<Ring> rings = {Rect(0, 0, layout.g, layout.g, true)};
        for (int i = 0; i < layout.g; ++i)
            for (int j = 0; j < layout.g; ++j)
                rings.push_back(Rect(i + layout.inset, j + 0.25, i + 1 - layout.inset, j + 0.75, false));
        G3Shell shell;
        GArrayCollection set;
        for (const Ring& ring : rings) {
            std::vector<G3Vertex*> vs;
            for (const auto& p : ring) vs.push_back(shell.AddVertex(p.first, p.second, 0.0));
            std::vector<int> flags(vs.size(), 1);
            G3EdgeList* c = new G3EdgeList(static_cast<int>(vs.size()), vs.data(), flags.data(), nullptr, nullptr, 1, 1);
            c->SetPlane(kXYPlane);
            c->FormEnvelope();
            set.add(c);
        }
        G3EdgeList::FormContourTypes(&set);
        SpliceCount count;
        gCount = &count;
        LinkIndex::spliceAudit = &CheckKeys;
        G3EdgeList::Link(&set, nullptr, 0x40);
        LinkIndex::spliceAudit = nullptr;
        gCount = nullptr;
        EXPECT_GT(count.splices, layout.g * layout.g / 2) << layout.name;
        EXPECT_EQ(count.outOfOrder, 0) << layout.name;
        EXPECT_EQ(set.size(), 1) << layout.name;
        for (int i = 0; i < set.size(); ++i) delete set.get(i);
        set.clear();
    }
}

}  // namespace
