/*
 * Checks the coordinate elements: points, normals, which behave as points, and texture
 * coordinates. The constructors store positive HUGE_VAL and NaN as 0.0, and the () constructors
 * zero even dirty memory. Plain new takes points and normals from one shared pool and texture
 * coordinates from another, while the arena form bypasses both. Equality holds only when the
 * distance is strictly below the tolerance, which defaults to 1e-6. Further tests cover copies,
 * direction-only transforms of normals and the per-axis sort comparators.
 */
#include <trelvik/mesh/G3Point.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GMemoryAllocator.h>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Whether p lies in a slot block of heap.
bool FromPool(GHeap* heap, const void* p)
{
    // Walks the heap's free and full block lists and tests whether the address falls inside any
    // block's memory range; an address from elsewhere matches none.
    const char* c = static_cast<const char*>(p);
    for (GArrayCollection* list : {heap->GetFreeBlocks(), heap->GetFullBlocks()}) {
        for (int i = 0; i < list->size(); ++i) {
            auto* block = static_cast<GHeapBlock*>(list->get(i));
            const char* begin = static_cast<const char*>(block->memory);
            if (c >= begin && c < begin + block->memoryBytes)
                return true;
        }
    }
    return false;
}

// --- Construction -------------------------------------------------------------

TEST(G3PointTest, UnsetCoordinatesAreStoredAsZero)
{
    // Each input coordinate and what the constructors store for it: positive HUGE_VAL and NaN
    // become 0.0, while negative HUGE_VAL and finite values are kept.
    struct Case {
        double in, out;
    } cases[] = {
        {HUGE_VAL, 0.0}, {NaN, 0.0}, {-HUGE_VAL, -HUGE_VAL}, {1.5, 1.5}, {-0.25, -0.25}, {1e300, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The same input goes into x and z with a fixed y, so the unchanged y shows that the
        // mapping is applied per coordinate.
        double xyz[3] = {c.in, 1.0, c.in};
        G3Point fromArray(xyz, 4);
        G3Point fromValues(c.in, 2.0, c.in, 5);
        G3Normal normal(xyz);
        G3TexCoo tex(c.in, c.in);
        double uv[2] = {3.0, c.in};
        G3TexCoo texFromArray(uv);
        EXPECT_EQ(fromArray.GetX(), c.out);
        EXPECT_EQ(fromArray.GetY(), 1.0);
        EXPECT_EQ(fromArray.GetZ(), c.out);
        EXPECT_EQ(fromValues.GetX(), c.out);
        EXPECT_EQ(fromValues.GetY(), 2.0);
        EXPECT_EQ(normal.GetZ(), c.out);
        EXPECT_EQ(tex.GetU(), c.out);
        EXPECT_EQ(tex.GetV(), c.out);
        EXPECT_EQ(texFromArray.GetU(), 3.0);
        EXPECT_EQ(texFromArray.GetV(), c.out);
        // The last constructor argument becomes the tag.
        EXPECT_EQ(fromArray.tag, 4u);
        EXPECT_EQ(fromValues.tag, 5u);
    }
    G3Point p(HUGE_VAL, 1, 2, 0);
    EXPECT_EQ(p.GetX(), 0.0);
    EXPECT_EQ(p.GetY(), 1.0);
    EXPECT_EQ(p.GetZ(), 2.0);
}

// Stack and arena memory is not zero-filled; the () constructors clear it.
TEST(G3PointTest, DefaultConstructorsStartAtZeroInDirtyMemory)
{
    // Sized for the larger of the two element types and aligned to 8, so each placement new below
    // fits.
    alignas(8) unsigned char raw[sizeof(G3Point) > sizeof(G3TexCoo) ? sizeof(G3Point) : sizeof(G3TexCoo)];
    // A nonzero fill, so a coordinate that reads 0.0 must have been written by the constructor.
    std::memset(raw, 0xA5, sizeof raw);
    G3Point* p = new (raw) G3Point;
    EXPECT_EQ(p->GetX(), 0.0);
    EXPECT_EQ(p->GetY(), 0.0);
    EXPECT_EQ(p->GetZ(), 0.0);
    EXPECT_EQ(p->GetId(), 0);
    EXPECT_EQ(p->GetFlags(), 0);
    p->~G3Point();

    std::memset(raw, 0xA5, sizeof raw);
    G3Normal* n = new (raw) G3Normal;
    EXPECT_EQ(n->GetXYZ(0), 0.0);
    EXPECT_EQ(n->GetXYZ(2), 0.0);
    n->~G3Normal();

    std::memset(raw, 0xA5, sizeof raw);
    G3TexCoo* t = new (raw) G3TexCoo;
    EXPECT_EQ(t->GetU(), 0.0);
    EXPECT_EQ(t->GetV(), 0.0);
    t->~G3TexCoo();
}

TEST(G3PointTest, PointsAndNormalsShareTheirPool)
{
    // Points and normals share this pool, whose slot size is sizeof(G3Point); texture coordinates
    // have a pool of their own.
    GHeap* pool = G3Point::m_G3PointHeap;
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetName(), "G3Point");
    EXPECT_EQ(pool->GetElemSize(), static_cast<int>(sizeof(G3Point)));
    EXPECT_STREQ(G3TexCoo::m_G3TexCooHeap->GetName(), "G3TexCoo");
    EXPECT_EQ(G3TexCoo::m_G3TexCooHeap->GetElemSize(), static_cast<int>(sizeof(G3TexCoo)));

    G3Point* p = new G3Point(1, 2, 3);
    G3Normal* n = new G3Normal(0, 0, 1);
    G3TexCoo* t = new G3TexCoo(0.5, 0.5);
    EXPECT_TRUE(FromPool(pool, p));
    EXPECT_TRUE(FromPool(pool, n));
    EXPECT_TRUE(FromPool(G3TexCoo::m_G3TexCooHeap, t));
    EXPECT_FALSE(FromPool(pool, t));
    delete p;
    delete n;
    delete t;
}

TEST(G3PointTest, ArenaFormPlacesElementsInTheArena)
{
    GMemoryAllocator arena;
    int before = arena.GetHeadUsed();
    // The arena placement form takes memory from the arena, not from the pool.
    G3Point* p = new (&arena) G3Point(1, 2, 3);
    G3Normal* n = new (&arena) G3Normal;
    G3TexCoo* t = new (&arena) G3TexCoo(4, 5);
    EXPECT_FALSE(FromPool(G3Point::m_G3PointHeap, p));
    EXPECT_FALSE(FromPool(G3Point::m_G3PointHeap, n));
    // Each allocation is rounded up to a multiple of 8 bytes, so a 52-byte element would take 56.
    // The expected growth is two point-sized allocations, the point and the normal, plus one
    // texture coordinate.
    EXPECT_EQ(arena.GetHeadUsed() - before,
              static_cast<int>(((sizeof(G3Point) + 7) / 8 * 8) * 2 + (sizeof(G3TexCoo) + 7) / 8 * 8));
    EXPECT_EQ(p->GetZ(), 3.0);
    EXPECT_EQ(n->GetX(), 0.0);
    EXPECT_EQ(t->GetV(), 5.0);
    // Released with the arena; destructors are not run.
}

// --- Access -------------------------------------------------------------------

TEST(G3PointTest, CoordinateAccess)
{
    G3Point p(1, 2, 3);
    // GetXYZ and GetCoo return the same array, so a write through it changes the point.
    EXPECT_EQ(p.GetXYZ(), p.GetCoo());
    p.GetXYZ()[1] = 7;
    EXPECT_EQ(p.GetY(), 7.0);
    EXPECT_EQ(p.GetXYZ(1), 7.0);
    p.SetX(-1);
    p.SetZ(9);
    EXPECT_EQ(p.GetXYZ(0), -1.0);
    EXPECT_EQ(p.GetXYZ(2), 9.0);
    double xyz[3] = {HUGE_VAL, 0.5, 0.25};
    p.Set(xyz); // Set copies as given
    EXPECT_EQ(p.GetX(), HUGE_VAL);
    p.SetX(4);
    p.Negate();
    EXPECT_EQ(p.GetX(), -4.0);
    EXPECT_EQ(p.GetY(), -0.5);
    EXPECT_EQ(p.GetZ(), -0.25);

    G3TexCoo t(1, 2);
    t.GetUV()[0] = 3;
    EXPECT_EQ(t.GetU(), 3.0);
    EXPECT_EQ(t.GetUV(1), 2.0);
    double uv[2] = {5, 6};
    t.Set(uv);
    t.SetV(t.GetV() + 1);
    EXPECT_EQ(t.GetUV(0), 5.0);
    EXPECT_EQ(t.GetUV(1), 7.0);
}

// --- Equality -----------------------------------------------------------------

TEST(G3PointTest, EqualityIsStrictlyBelowTheTolerance)
{
    struct Case {
        const char* name;
        double offset[3];
        double tolerance; // 0: the default
        bool equal;
    } cases[] = {
        {"exactly the default apart", {1e-6, 0, 0}, 0, false},
        {"just inside the default", {0.999e-6, 0, 0}, 0, true},
        {"on a diagonal, inside", {0.5e-6, 0.5e-6, 0.5e-6}, 0, true},
        {"on a diagonal, outside", {0.6e-6, 0.6e-6, 0.6e-6}, 0, false},
        {"same point", {0, 0, 0}, 0, true},
        {"wider tolerance", {0.003, 0, -0.003}, 0.005, true},
        {"exactly the tolerance apart", {0, 0.25, 0}, 0.25, false},
        {"zero tolerance never holds", {0, 0, 0}, -1, false},
    };
    const double base[3] = {10.0, -4.0, 2.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double other[3] = {base[0] + c.offset[0], base[1] + c.offset[1], base[2] + c.offset[2]};
        // Offsets are applied at the origin too, so the distance is exact.
        double origin[3] = {0, 0, 0};
        const double* off = c.offset;
        // The point sits at the origin, so its distance to q is exactly the offset's length. An
        // offset of 0.5e-6 on each axis gives about 0.866e-6, inside the default 1e-6, while
        // 0.6e-6 gives about 1.039e-6, outside it.
        G3Point p(origin);
        G3Point q(c.offset[0], c.offset[1], c.offset[2]);
        G3TexCoo tp(0, 0);
        // A tolerance of 0 in the table selects the overloads that take none and so use the
        // default.
        if (c.tolerance == 0) {
            EXPECT_EQ(G3Point::Equals(origin, off), c.equal);
            EXPECT_EQ(p.Equals(off), c.equal);
            EXPECT_EQ(p.Equals(&q), c.equal);
            EXPECT_EQ(q.Equals(static_cast<const GObj*>(&p)), c.equal);
        } else {
            // The -1 entry stands for a tolerance of exactly 0: no distance is strictly below 0,
            // so even the same point is unequal.
            double tol = c.tolerance < 0 ? 0.0 : c.tolerance;
            EXPECT_EQ(G3Point::Equals(origin, off, tol), c.equal);
            EXPECT_EQ(p.Equals(off, tol), c.equal);
            EXPECT_EQ(p.Equals(&q, tol), c.equal);
        }
        // Away from the origin rounding may move the borderline cases; the
        // clear ones hold there too.
        if (std::string(c.name).find("exactly") == std::string::npos) {
            double tol = c.tolerance == 0 ? 1e-6 : c.tolerance < 0 ? 0.0 : c.tolerance;
            EXPECT_EQ(G3Point::Equals(base, other, tol), c.equal);
        }
    }
}

// A distance that does not compare never counts as below the tolerance: a
// point with a NaN coordinate equals no point, not even itself, under any
// tolerance, and neither do two points whose distance is inf - inf.
TEST(G3PointTest, DistanceThatDoesNotCompareIsNeverEqual)
{
    const double nanAt[3][3] = {{NaN, 0, 0}, {0, NaN, 0}, {0, 0, NaN}};
    const double origin[3] = {0, 0, 0};
    for (const auto& xyz : nanAt) {
        // Every comparison with NaN is false, so the distance test fails even for one array
        // compared with itself.
        EXPECT_FALSE(G3Point::Equals(xyz, xyz));
        EXPECT_FALSE(G3Point::Equals(xyz, origin, 1e300));
        EXPECT_FALSE(G3Point::Equals(origin, xyz));
        // The constructors store a NaN as 0.0; a NaN comes in through Set
        // (or arithmetic on the coordinates).
        G3Point p;
        p.Set(xyz);
        EXPECT_FALSE(p.Equals(&p));
        EXPECT_FALSE(p.Equals(origin, 1e300));
    }
    const double far[3] = {-HUGE_VAL, 0, 0};
    // The distance term is -HUGE_VAL minus itself, which is NaN, so even a huge tolerance is not
    // met.
    EXPECT_FALSE(G3Point::Equals(far, far, 1e300));
    G3TexCoo t;
    const double uv[2] = {NaN, 0.5};
    t.Set(uv);
    EXPECT_FALSE(t.Equals(&t, 1e300));
}

TEST(G3PointTest, EqualsWithSomethingElseThanAPoint)
{
    G3Point p;
    GObj plain;
    G3TexCoo t;
    // A plain GObj, a texture coordinate and null are not points, so Equals is false for them
    // whatever the tolerance.
    EXPECT_FALSE(p.Equals(&plain));
    EXPECT_FALSE(p.Equals(static_cast<const GObj*>(&t), 1.0));
    EXPECT_FALSE(p.Equals(static_cast<const GObj*>(nullptr)));
    G3Normal n;
    // Both elements are at the origin, so the point equals the normal.
    EXPECT_TRUE(p.Equals(&n)); // a normal is a point
}

TEST(G3TexCooTest, EqualityInTheUVPlane)
{
    G3TexCoo a(0.25, 0.75);
    EXPECT_TRUE(a.Equals(&a));
    G3TexCoo inside(0.25 + 0.5e-6, 0.75 + 0.5e-6);  // 0.71e-6 apart
    G3TexCoo outside(0.25 + 0.8e-6, 0.75 + 0.8e-6); // 1.13e-6 apart
    EXPECT_TRUE(a.Equals(&inside));
    EXPECT_FALSE(a.Equals(&outside));
    EXPECT_TRUE(a.Equals(&outside, 1e-5));
    // A 3-4-5 triangle: offsets of 0.75 and 1.0 give exactly 1.25, so a tolerance of 1.25 fails
    // and one just above it passes.
    G3TexCoo origin(0, 0), corner(0.75, 1.0); // exactly 1.25 apart
    EXPECT_FALSE(origin.Equals(&corner, 1.25));
    EXPECT_TRUE(origin.Equals(&corner, 1.2500001));
    G3TexCoo exactly(1e-6, 0);
    EXPECT_FALSE(origin.Equals(&exactly));
}

// --- Copies -------------------------------------------------------------------

TEST(G3PointTest, CopyTakesTheElementFieldsAndTheCoordinates)
{
    GObj link;
    G3Point source(1, 2, 3, 8);
    source.SetId(6);
    source.SetMark();
    source.SetExData(&link);
    int value = 0;
    source.GetExtendedData().Add("ZELD_ROOF_SECT_ID", &value);

    G3Point p;
    // Copies the coordinates and the element fields, but the target's tag stays 0.
    p.Copy(&source); // picks Copy(G3Obj*)
    EXPECT_EQ(p.GetX(), 1.0);
    EXPECT_EQ(p.GetZ(), 3.0);
    EXPECT_EQ(p.GetId(), 6);
    EXPECT_TRUE(p.GetMark());
    EXPECT_EQ(p.GetExData(), &link);
    EXPECT_EQ(p.GetExtendedData().GetStore(), source.GetExtendedData().GetStore());
    EXPECT_EQ(p.tag, 0u);

    // The inherited Copy(GObj*) stays reachable and copies the element part
    // only.
    G3Point q(9, 9, 9);
    // Through the GObj overload only the id and the other element fields change; the coordinates
    // stay 9.
    q.Copy(static_cast<GObj*>(&source));
    EXPECT_EQ(q.GetId(), 6);
    EXPECT_EQ(q.GetX(), 9.0);

    // A normal copies a point (or vertex) the same way.
    G3Normal n;
    n.Copy(&source);
    EXPECT_EQ(n.GetY(), 2.0);
    G3Obj* asElement = &n;
    G3Point other(4, 5, 6);
    // Reached through a G3Obj pointer cast back to a point, the normal still copies all three
    // coordinates.
    static_cast<G3Point*>(asElement)->Copy(&other);
    EXPECT_EQ(n.GetZ(), 6.0);

    // A texture coordinate is not a point: only the element part comes over.
    G3TexCoo t(7, 8);
    // The id drops to the texture coordinate's 0 while x stays 1.
    p.Copy(&t);
    EXPECT_EQ(p.GetX(), 1.0);
    EXPECT_EQ(p.GetId(), 0);
}

TEST(G3TexCooTest, CopyTakesTheElementFieldsAndUV)
{
    G3TexCoo source(0.5, 0.25);
    source.SetId(3);
    G3TexCoo t;
    t.Copy(&source);
    EXPECT_EQ(t.GetU(), 0.5);
    EXPECT_EQ(t.GetV(), 0.25);
    EXPECT_EQ(t.GetId(), 3);
    G3Point p(1, 2, 3);
    p.SetId(4);
    // A point gives a texture coordinate its id but not its u and v.
    t.Copy(&p);
    EXPECT_EQ(t.GetId(), 4);
    EXPECT_EQ(t.GetU(), 0.5);
}

TEST(G3PointTest, ValueCopiesKeepCoordinates)
{
    G3Point a(1, 2, 3);
    a.SetId(2);
    G3Point b(a);
    EXPECT_EQ(b.GetY(), 2.0);
    EXPECT_EQ(b.GetId(), 2);
    G3Point c;
    c = a;
    EXPECT_EQ(c.GetZ(), 3.0);
}

// --- Normals as directions ------------------------------------------------------

TEST(G3NormalTest, RealTransformationIgnoresTheTranslation)
{
    struct Case {
        const char* name;
        double m[4][4];
        double in[3];
        double out[3];
    } cases[] = {
        {"pure translation", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, -6, 7, 1}}, {0.6, 0, 0.8}, {0.6, 0, 0.8}},
        {"uniform scale 2", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}, {0, 0.6, 0.8}, {0, 1.2, 1.6}},
        {"quarter turn about z, moved",
         {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}},
         {1, 0, 0},
         {0, 1, 0}},
        {"row vectors: rows act", {{1, 0, 0, 0}, {2, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 1, 0}, {2, 1, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3Normal n(c.in);
        // The normal is multiplied as a row vector by the upper-left 3x3 block, and the
        // translation row is ignored. For the quarter turn, (1,0,0) picks out row 0 and gives
        // (0,1,0).
        n.RealTransformation(c.m);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(n.GetXYZ(i), c.out[i], 1e-15);
    }
    // The result is not renormalised.
    double length = 0;
    // A scale of 2 turns the unit normal (0,0.6,0.8) into (0,1.2,1.6), whose length is 2.
    G3Normal n(0, 0.6, 0.8);
    n.RealTransformation(cases[1].m);
    for (int i = 0; i < 3; ++i)
        length += n.GetXYZ(i) * n.GetXYZ(i);
    EXPECT_NEAR(std::sqrt(length), 2.0, 1e-15);
}

// --- Comparators ----------------------------------------------------------------

TEST(CompareVertexTest, SortsAscendingAlongEachAxis)
{
    G3Point a(3, 1, 2), b(1, 2, 3), c(2, 3, 1), d(2, 0, 1);
    struct Case {
        // qsort-style comparators that take the addresses of element pointers, as
        // GArrayCollection::qsort passes them.
        int (*cmp)(const void*, const void*);
        int axis;
    } cases[] = {{CompareVertexX, 0}, {CompareVertexY, 1}, {CompareVertexZ, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.axis);
        GArrayCollection list;
        for (G3Point* p : {&a, &b, &c, &d})
            list.add(p);
        // Sorting by each comparator must leave that axis non-decreasing.
        list.qsort(k.cmp);
        ASSERT_EQ(list.size(), 4);
        for (int i = 1; i < list.size(); ++i)
            EXPECT_LE(static_cast<G3Point*>(list.get(i - 1))->GetXYZ(k.axis),
                      static_cast<G3Point*>(list.get(i))->GetXYZ(k.axis));
    }
    GObj* pc = &c;
    GObj* pd = &d;
    GObj* pa = &a;
    // c and d share x = 2 and compare as 0; c's x is below a's 3, giving -1, and swapping the
    // arguments gives 1.
    EXPECT_EQ(CompareVertexX(&pc, &pd), 0);
    EXPECT_EQ(CompareVertexX(&pc, &pa), -1);
    EXPECT_EQ(CompareVertexX(&pa, &pc), 1);
    // d's y of 0 is below c's 3, and both z values are 1.
    EXPECT_EQ(CompareVertexY(&pd, &pc), -1);
    EXPECT_EQ(CompareVertexZ(&pd, &pc), 0);
}

} // namespace
