#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3PointHash.h>

namespace {

// Points owned by the test; the hashes never own what they store.
class Points {
public:
    ~Points()
    {
        for (G3Point* p : all)
            delete p;
    }
    G3Point* P(double x, double y, double z)
    {
        all.push_back(new G3Point(x, y, z));
        return all.back();
    }
    std::vector<G3Point*> all;
};

// A plane hash that the host would derive; the groups are read directly.
class PlaneHash : public G3FacetPlaneHash {
public:
    explicit PlaneHash(int n) : G3FacetPlaneHash(n) {}
    void ProcessPlaneGroups() override {}

    // The group that holds the facet, found through the facet's own cell.
    GArrayCollection* GroupOf(G3Facet* f)
    {
        for (G3FacetPlaneHashItem* item = Get(GetHashCode(f)); item; item = item->GetNext()) {
            GArrayCollection* facets = item->GetFacets();
            for (int k = 0; k < facets->size(); ++k)
                if (facets->get(k) == f)
                    return facets;
        }
        return nullptr;
    }
};

G3Facet* FacetWithPlane(std::vector<G3Facet*>& owned, double a, double b, double c, double d)
{
    G3Facet* f = new G3Facet();
    double plane[4] = {a, b, c, d};
    f->SetPlane(plane);
    owned.push_back(f);
    return f;
}

} // namespace

TEST(G3PointHashTest, GridCoversTheGrownBox)
{
    double lo[3] = {0, 0, 0}, hi[3] = {10, 20, 0};
    G3PointHash hash(4, lo, hi, 1e-6);
    EXPECT_EQ(hash.GetQGrid(), 4);
    EXPECT_EQ(hash.GetHashSize(), 64);
    const GEnvelope& box = hash.GetEnvelope();
    // Grown by 1% of the largest extent on every side, flat z included.
    EXPECT_DOUBLE_EQ(box.m_Min[0], -0.2);
    EXPECT_DOUBLE_EQ(box.m_Max[1], 20.2);
    EXPECT_DOUBLE_EQ(box.m_Max[2] - box.m_Min[2], 0.4);
    EXPECT_DOUBLE_EQ(hash.GetCellSize()[0], 10.4 / 4);

    // A flat box smaller than the tolerance grows by twice the tolerance.
    double p[3] = {1, 1, 1};
    G3PointHash tiny(4, p, p, 1e-3);
    EXPECT_DOUBLE_EQ(tiny.GetEnvelope().m_Max[2] - tiny.GetEnvelope().m_Min[2], 4e-3);

    // The planar hash widens its cells by twice the tolerance and has no z.
    G2PointHash flat(4, lo, hi, 0.05);
    EXPECT_EQ(flat.GetHashSize(), 16);
    EXPECT_DOUBLE_EQ(flat.GetCellSize()[0], (10.4 + 0.1) / 4);
    EXPECT_EQ(flat.GetCellSize()[2], 0.0);
    GEnvelope cell;
    flat.GetCellEnvelope(&cell, 0, 0);
    EXPECT_DOUBLE_EQ(cell.m_Min[0], -0.2);
    EXPECT_DOUBLE_EQ(cell.m_Min[1], -0.2);
    EXPECT_DOUBLE_EQ(cell.m_Max[0], -0.2 + (10.4 + 0.1) / 4);
    EXPECT_DOUBLE_EQ(cell.m_Max[1], -0.2 + (20.4 + 0.1) / 4);
    EXPECT_EQ(cell.m_Min[2], 0.0);
    EXPECT_EQ(cell.m_Max[2], 0.0);
    EXPECT_EQ(G2PointHash::Round(-2.7), -2);
    EXPECT_EQ(G2PointHash::Round(2.7), 2);
}

TEST(G3PointHashTest, PointNextToACellBoundaryIsFoundFromBothSides)
{
    const double tol = 1e-3;
    double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    Points pts;
    G3PointHash hash(8, lo, hi, tol);
    G2PointHash flat(8, lo, hi, tol);
    // The boundary between cells 3 and 4 on every axis.
    const double bx = hash.GetEnvelope().m_Min[0] + 4 * hash.GetCellSize()[0];
    const double fx = flat.GetEnvelope().m_Min[0] + 4 * flat.GetCellSize()[0];
    G3Point* stored = pts.P(bx - 0.4 * tol, 5, 5);
    G3Point* flatStored = pts.P(fx + 0.4 * tol, 5, 0);
    hash.AddWithoutTest(stored);
    flat.AddWithoutTest(flatStored);
    // Query positions on both sides of the boundary, each within the
    // tolerance of the stored point.
    for (double o : {-1.2, -0.3, 0.1, 0.5}) {
        double q[3] = {bx + o * tol, 5, 5};
        EXPECT_EQ(hash.Exists(q), stored) << o;
    }
    for (double o : {-0.5, -0.1, 0.3, 1.2}) {
        double r[3] = {fx + o * tol, 5, 0};
        EXPECT_EQ(flat.Exists(r), flatStored) << o;
    }
    double away[3] = {bx + 0.7 * tol, 5, 5};  // 1.1 tolerances from the point
    EXPECT_EQ(hash.Exists(away), nullptr);
}

TEST(G3PointHashTest, AddReturnsAnEqualStoredPointAndStoresNothing)
{
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    Points pts;
    G3PointHash hash(24, lo, hi, 1e-6);
    G3Point* a = pts.P(0, 0.5, 0.5);
    EXPECT_EQ(hash.Add(a), nullptr);
    EXPECT_EQ(hash.Add(pts.P(0.999e-6, 0.5, 0.5)), a);
    G3Point* b = pts.P(1e-6, 0.5, 0.5);  // exactly one tolerance apart
    EXPECT_EQ(hash.Add(b), nullptr);
    GArrayCollection found(4, 4);
    double at[3] = {0.5e-6, 0.5, 0.5};
    EXPECT_TRUE(hash.Exists(at, &found));
    EXPECT_EQ(found.size(), 2);  // a and b, the near copy was not stored
    EXPECT_FALSE(hash.Exists(pts.P(0.2, 0.2, 0.2), &found));
    EXPECT_EQ(found.size(), 0);
    EXPECT_EQ(hash.Exists(a), a);
}

TEST(G3PointHashTest, GetItemsListsEachCandidateOnceAndLeavesNoMark)
{
    const double tol = 0.1;
    double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    Points pts;
    G3PointHash hash(5, lo, hi, tol);
    const double cs = hash.GetCellSize()[0];
    const double b = hash.GetEnvelope().m_Min[0] + 2 * cs;
    // On a cell corner: listed in eight cells.
    G3Point* corner = pts.P(b, b, b);
    G3Point* inner = pts.P(b + cs / 2, b + cs / 2, b + cs / 2);
    G3Point* farAway = pts.P(9.5, 9.5, 9.5);
    hash.AddWithoutTest(corner);
    hash.AddWithoutTest(inner);
    hash.AddWithoutTest(farAway);

    GEnvelope region;
    region.Init(b - cs / 2, b - cs / 2, b - cs / 2, b + cs / 2, b + cs / 2, b + cs / 2);
    GArrayCollection found(4, 4);
    found.add(farAway);  // emptied first
    hash.GetItems(&region, &found);
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(corner));
    EXPECT_TRUE(found.contains(inner));
    for (G3Point* p : pts.all)
        EXPECT_FALSE(p->GetMark());

    // A region beyond the grid is clamped to the border cells.
    GEnvelope beyond;
    beyond.Init(50, 50, 50, 60, 60, 60);
    hash.GetItems(&beyond, &found);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.get(0), farAway);
}

TEST(G3PointHashTest, PositionsOutsideTheBoxAndZeroCellSizesStayInTheGrid)
{
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    Points pts;
    G3PointHash hash(4, lo, hi, 1e-6);
    G3Point* outside = pts.P(-50, 200, 3);
    EXPECT_EQ(hash.Add(outside), nullptr);
    EXPECT_EQ(hash.Add(pts.P(-50, 200, 3)), outside);
    double q[3] = {-50, 200, 3};
    EXPECT_EQ(hash.Exists(q), outside);
    const int code = hash.GetHashCode(q);
    EXPECT_GE(code, 0);
    EXPECT_LT(code, hash.GetHashSize());
    EXPECT_EQ(hash.GetCell(-1, 0, 0), nullptr);
    EXPECT_EQ(hash.GetCell(4, 0, 0), nullptr);

    // Coincident corners and no tolerance: every cell has size 0.
    double p[3] = {2, 2, 2};
    G3PointHash degenerate(4, p, p, 0.0);
    G3Point* a = pts.P(2, 2, 2);
    EXPECT_EQ(degenerate.Add(a), nullptr);
    EXPECT_EQ(degenerate.GetHashCode(a), 0);
    EXPECT_EQ(degenerate.Exists(p), nullptr);  // nothing is closer than 0
    G2PointHash flat(4, p, p, 0.0);
    EXPECT_EQ(flat.Add(a), nullptr);
    EXPECT_EQ(flat.GetHashCode(a), 0);
}

TEST(G3PointHashTest, TexCooHashFindsNearCoordinates)
{
    double lo[2] = {0, 0}, hi[2] = {1, 1};
    G3TexCooHash hash(8, lo, hi, 1e-4);
    G3TexCoo a(0, 0.5);
    G3TexCoo near(0.5e-4, 0.5);
    G3TexCoo apart(1e-4, 0.5);  // exactly one tolerance apart
    G3TexCoo outside(5, -5);
    EXPECT_EQ(hash.Add(&a), nullptr);
    EXPECT_EQ(hash.Add(&near), &a);
    EXPECT_EQ(hash.Add(&apart), nullptr);
    EXPECT_EQ(hash.Add(&outside), nullptr);
    G3TexCoo outside2(5, -5);
    EXPECT_EQ(hash.Add(&outside2), &outside);
    const int code = hash.GetHashCode(&outside);
    EXPECT_GE(code, 0);
    EXPECT_LT(code, 64);
}

TEST(G3PointHashTest, PlaneHashGroupsEqualPlanes)
{
    std::vector<G3Facet*> owned;
    {
        PlaneHash hash(10);
        EXPECT_EQ(hash.GetHashSize(), 1000);
        G3Facet* up = FacetWithPlane(owned, 0, 0, 1, -5);
        G3Facet* up2 = FacetWithPlane(owned, 0, 0, 1, -5 + 5e-7);
        G3Facet* down = FacetWithPlane(owned, 0, 0, -1, 5);
        G3Facet* other = FacetWithPlane(owned, 0, 0, 1, -6);
        hash.Add(up);
        hash.Add(up2);
        hash.Add(down);
        hash.Add(other);
        EXPECT_EQ(hash.GetHashCode(up), hash.GetHashCode(down));
        GArrayCollection* g = hash.GroupOf(up);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->size(), 2);
        EXPECT_EQ(hash.GroupOf(up2), g);
        EXPECT_NE(hash.GroupOf(down), g);
        EXPECT_NE(hash.GroupOf(other), g);
        EXPECT_EQ(hash.GroupOf(down)->size(), 1);

        // A normal component within 1e-6 of a cell boundary (0.3000009 / 1.000003
        // is cell 3 exactly): the facet is listed on both sides, and a facet
        // with an equal plane just across the boundary joins its group.
        const double c = 1.000003 / 10;
        const double nx = 3 * c + 5e-7;
        const double nz = std::sqrt(1 - nx * nx);
        G3Facet* edge = FacetWithPlane(owned, nx, 0, nz, 1);
        G3Facet* across = FacetWithPlane(owned, nx - 8e-7, 0, nz, 1);
        hash.Add(edge);
        EXPECT_NE(hash.GetHashCode(edge), hash.GetHashCode(across));
        hash.Add(across);
        ASSERT_NE(hash.GroupOf(edge), nullptr);
        EXPECT_EQ(hash.GroupOf(across), hash.GroupOf(edge));
        EXPECT_EQ(hash.GroupOf(edge)->size(), 2);
        // Every cell's chain holds the group once (a primary or a secondary).
        int primaries = 0, listings = 0;
        for (int k = 0; k < hash.GetHashSize(); ++k)
            for (G3FacetPlaneHashItem* item = hash.Get(k); item; item = item->GetNext())
                if (item->GetFacets() == hash.GroupOf(edge)) {
                    ++listings;
                    primaries += item->IsPrimary() ? 1 : 0;
                }
        EXPECT_EQ(primaries, 1);
        EXPECT_EQ(listings, 2);
        EXPECT_EQ(hash.Get(-1), nullptr);
        EXPECT_EQ(hash.Get(1000), nullptr);
    }
    for (G3Facet* f : owned)
        delete f;
}

// The hashes own their arena and cells: a copy would share them.
static_assert(!std::is_copy_constructible_v<G3PointHash>, "point hash is not copyable");
static_assert(!std::is_copy_assignable_v<G2PointHash>, "point hash is not copyable");
static_assert(!std::is_copy_constructible_v<G3TexCooHash>, "texture-coordinate hash is not copyable");
static_assert(!std::is_copy_constructible_v<G3FacetPlaneHash>, "plane hash is not copyable");

// Grids whose cell count does not fit an int are refused before anything is
// allocated; the largest grids that fit are still sized exactly. 2048^3 and
// 65536^2 are powers of two that a 32-bit count would wrap to 0 cells.
TEST(G3PointHashTest, GridsTooLargeForIntCellCountsAreRefused)
{
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    for (int n : {2048, 1291, 1 << 30}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(G3PointHash(n, lo, hi, 1e-6), std::length_error);
        EXPECT_THROW(PlaneHash{n}, std::length_error);
    }
    for (int n : {65536, 46341}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(G2PointHash(n, lo, hi, 1e-6), std::length_error);
        EXPECT_THROW(G3TexCooHash(n, lo, hi, 1e-6), std::length_error);
    }
    // Small grids are sized exactly.
    G3PointHash small(2, lo, hi, 1e-6);
    EXPECT_EQ(small.GetHashSize(), 8);
    G2PointHash flat(3, lo, hi, 1e-6);
    EXPECT_EQ(flat.GetHashSize(), 9);
}
