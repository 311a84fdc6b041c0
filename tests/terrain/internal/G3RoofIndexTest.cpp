// The grid and sweep indexes of the roof sweep give exactly what the plain
// scans of every pair or every vertex give, on random rings whose points sit
// on a coarse lattice so that touching, overlapping and coincident edges are
// common.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <trelvik/mesh/G3Math.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofIndex.h>
#include <trelvik/terrain/detail/G3RoofRing.h>

using namespace trelvik::detail;

namespace {

G3RoofVertex* RandomRing(std::mt19937& rng, int n, int lattice) {
    std::uniform_int_distribution<int> coordinate(0, lattice);
    G3RoofVertex* ring = nullptr;
    for (int k = 0; k < n; ++k) {
        G3RoofVertex* v = new G3RoofVertex(G3Point(coordinate(rng) * 0.5, coordinate(rng) * 0.5, 3.0));
        AppendToRing(&ring, v, nullptr, 0);
    }
    return ring;
}

std::vector<G3RoofVertex*> Vertices(G3RoofVertex* ring) {
    std::vector<G3RoofVertex*> out;
    G3RoofVertex* v = ring;
    do {
        out.push_back(v);
        v = v->GetNext();
    } while (v != ring);
    return out;
}

}  // namespace

TEST(G3RoofIndex, CrossingPairsMatchThePlainScan) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 200; ++round) {
        const int n = 3 + round % 40;
        G3RoofVertex* ring = RandomRing(rng, n, 4 + round % 12);
        RoofEdgePairs indexed, plain;
        CrossingEdgePairs(ring, &indexed);
        CrossingEdgePairsPlain(ring, &plain);
        ASSERT_EQ(indexed, plain) << "round " << round;
        EXPECT_EQ(AnyCrossingEdgePair(ring), !plain.empty());
        EXPECT_EQ(IsSelfCrossing(ring), !plain.empty());
        DeleteRing(ring);
    }
}

// The candidates of the section walk hold, in ring order, every vertex
// that its two tests can accept; the point-on-edge test matches the scan.
TEST(G3RoofIndex, LevelIndexFindsEveryVertexTheWalkCanAccept) {
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const int n = 4 + round % 50;
        G3RoofVertex* ring = RandomRing(rng, n, 3 + round % 10);
        RoofLevelIndex index(ring);
        for (G3RoofVertex* cur : Vertices(ring)) {
            std::vector<G3RoofVertex*> indexed, all;
            index.Candidates(cur, &indexed);
            RoofLevelIndex::CandidatesPlain(ring, cur, &all);
            ASSERT_TRUE(std::is_sorted(indexed.begin(), indexed.end(),
                                       [](G3RoofVertex* a, G3RoofVertex* b) { return a->GetId() < b->GetId(); }));
            G3Point* A = &cur->GetPrev()->GetPoint();
            G3Point* B = &cur->GetPoint();
            for (G3RoofVertex* q : all) {
                G3Point* Q = &q->GetPoint();
                const bool qOnEdge = PtOnSegment(Q, A, B);
                const bool curOnEdge = qOnEdge ? PtOnSegment(B, Q, &q->GetNext()->GetPoint())
                                               : PtOnSegment(B, &q->GetPrev()->GetPoint(), Q);
                if (qOnEdge || curOnEdge) {
                    ASSERT_NE(std::find(indexed.begin(), indexed.end(), q), indexed.end()) << "round " << round;
                }
            }
            for (G3RoofVertex* q : indexed) EXPECT_NE(std::find(all.begin(), all.end(), q), all.end());
            bool plainOn = false;
            for (G3RoofVertex* q : Vertices(ring))
                if (q != cur && q != cur->GetNext() && PtOnSegment(B, &q->GetPrev()->GetPoint(), &q->GetPoint()))
                    plainOn = true;
            EXPECT_EQ(index.PointOnOtherEdge(cur), plainOn) << "round " << round;
        }
        DeleteRing(ring);
    }
}

// The hashed search for the first common point of two rings gives the
// plain scan's pair, on rings long enough to be hashed, with points on a
// lattice (many common points) and points jittered below the tolerance.
TEST(G3RoofIndex, FirstCommonPointMatchesThePlainScan) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-3e-7, 3e-7);
    for (int round = 0; round < 120; ++round) {
        const int na = 10 + round % 150, nb = 60 + (round * 7) % 120;
        G3RoofVertex* a = RandomRing(rng, na, 6 + round % 30);
        G3RoofVertex* b = RandomRing(rng, nb, 6 + round % 30);
        for (G3RoofVertex* v : Vertices(b)) {
            v->GetXYZ()[0] += jitter(rng);
            v->GetXYZ()[1] += jitter(rng);
        }
        G3RoofVertex *r1 = nullptr, *s1 = nullptr, *r2 = nullptr, *s2 = nullptr;
        const bool hashed = FirstCommonPoint(a, b, &r1, &s1);
        ASSERT_EQ(hashed, FirstCommonPointPlain(a, b, &r2, &s2)) << "round " << round;
        if (hashed) {
            EXPECT_EQ(r1, r2) << "round " << round;
            EXPECT_EQ(s1, s2) << "round " << round;
        }
        DeleteRing(a);
        DeleteRing(b);
    }
}
