// The weld index with the finest cells (the normal merge of smoothed
// terrains) answers what the plain scan of every stored element answers:
// the most recently stored element strictly within the tolerance, or none,
// in which case the new one is stored. Normals crowd into a small cap with
// a few far off, and many lie right at the tolerance from each other.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

using trelvik::detail::WeldIndex;

namespace {

constexpr double kTolerance = 1e-6;

// The plain form: a scan of the stored points from the latest.
class ScanWeld {
public:
    G3Obj* Add(G3Point* p)
    {
        for (auto it = m_Stored.rbegin(); it != m_Stored.rend(); ++it)
            if (G3Point::Equals((*it)->GetXYZ(), p->GetXYZ(), kTolerance))
                return *it;
        if (!std::isnan(p->GetX()) && !std::isnan(p->GetY()) && !std::isnan(p->GetZ()))
            m_Stored.push_back(p);
        return nullptr;
    }

private:
    std::vector<G3Point*> m_Stored;
};

// Unit normals of a gentle terrain: a cap around -z, a few steep ones,
// repeats of earlier normals, and neighbours at about the tolerance.
std::vector<std::unique_ptr<G3Point>> CrowdedNormals(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> slope(-0.05, 0.05);
    std::uniform_real_distribution<double> any(-1.0, 1.0);
    std::uniform_real_distribution<double> near(-1.5 * kTolerance, 1.5 * kTolerance);
    std::vector<std::unique_ptr<G3Point>> out;
    for (int i = 0; i < n; ++i) {
        double p[3];
        const unsigned kind = rng() % 8;
        if (!out.empty() && kind < 3) {
            const double* q = out[rng() % out.size()]->GetXYZ();
            for (int k = 0; k < 3; ++k)
                p[k] = q[k] + (kind == 0 ? 0.0 : near(rng));
        } else if (kind == 3) {
            p[0] = any(rng);
            p[1] = any(rng);
            p[2] = -std::fabs(any(rng));
        } else {
            p[0] = slope(rng);
            p[1] = slope(rng);
            p[2] = -1.0;
        }
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        out.emplace_back(new G3Point(p[0] / length, p[1] / length, p[2] / length));
    }
    return out;
}

TEST(WeldIndexCell, FinestCellsAnswerAsThePlainScan)
{
    std::mt19937 rng(151226);
    GEnvelope cube;
    cube.Init(-1.0, -1.0, -1.0, 1.0, 1.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        const int n = 200 + static_cast<int>(rng() % 1500);
        auto normals = CrowdedNormals(rng, n);
        ScanWeld scan;
        WeldIndex fine = WeldIndex::WithCell(cube, n, 0.0, kTolerance);
        WeldIndex sized(cube, n, kTolerance);
        int merged = 0;
        for (int i = 0; i < n; ++i) {
            G3Point* p = normals[static_cast<std::size_t>(i)].get();
            G3Obj* expected = scan.Add(p);
            ASSERT_EQ(fine.Add(p), expected) << "round " << round << " normal " << i;
            ASSERT_EQ(sized.Add(p), expected) << "round " << round << " normal " << i;
            merged += expected != nullptr;
        }
        // The cases that matter occur: merges as well as near misses.
        EXPECT_GT(merged, 0);
        EXPECT_LT(merged, n);
    }
}

TEST(WeldIndexCell, CellsStayValidForDegenerateBoxes)
{
    // A box of one point, and one with an infinite bound: the index still
    // finds equal points and keeps distinct ones apart.
    GEnvelope point;
    const double origin[3] = {0.0, 0.0, 1.0};
    point.Init(origin);
    GEnvelope unbounded;
    unbounded.Init(-HUGE_VAL, -1.0, -1.0, 1.0, 1.0, 1.0);
    for (const GEnvelope* box : {&point, &unbounded}) {
        WeldIndex index = WeldIndex::WithCell(*box, 3, 0.0, kTolerance);
        G3Point a(0.0, 0.0, 1.0), b(0.0, 0.0, 1.0 + 0.5 * kTolerance), c(0.0, 0.0, 1.0 + 3.0 * kTolerance);
        EXPECT_EQ(index.Add(&a), nullptr);
        EXPECT_EQ(index.Add(&b), &a);
        EXPECT_EQ(index.Add(&c), nullptr);
        EXPECT_EQ(index.Find(c.GetXYZ()), &c);
    }
}

}  // namespace
