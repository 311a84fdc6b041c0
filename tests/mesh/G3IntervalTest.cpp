/*
 * Tests G3Interval, a segment with two owned end points and an optional owner object per end, and
 * G3IntervalList. The list collects intervals and loose points; BuildIntervals picks or keeps a
 * main coordinate, orients and sorts along it, pairs loose points into intervals and splits
 * overlaps. Built lists are then combined by Union, Intersect, GetIntersectionType, in-place
 * clipping, Merge, Copy and Take. Helpers put points on the x axis so x becomes the main
 * coordinate. SetMaxCoo gives a second list the first list's axes before the two are combined. The
 * random tests compare two routes to one result through a full StateOf snapshot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <trelvik/mesh/G3Interval.h>

namespace {

// Start and end of a piece along the main coordinate.
struct Range {
    double s, e;
};

// Points on the x axis (the main coordinate of the lists below).
void Pt(double x, double* out)
{
    out[0] = x;
    out[1] = 0.0;
    out[2] = 0.0;
}

void AddX(G3IntervalList& list, double s, double e, GObj* o1 = nullptr, GObj* o2 = nullptr)
{
    double p[3], q[3];
    Pt(s, p);
    Pt(e, q);
    // The owners are paired with their ends in the order p, o1, q, o2.
    list.AddInterval(p, o1, q, o2);
}

void AddPointX(G3IntervalList& list, double x, GObj* owner = nullptr)
{
    double p[3];
    Pt(x, p);
    list.AddPoint(p, owner);
}

// Reads the axis coordinate of both ends of each built piece, in list order.
std::vector<Range> Ranges(G3IntervalList& list, int axis = 0)
{
    std::vector<Range> out;
    GArrayCollection* c = list.GetIntervalList();
    for (int k = 0; k < c->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(c->get(k));
        out.push_back({piece->GetXYZ1(axis), piece->GetXYZ2(axis)});
    }
    return out;
}

void ExpectRanges(G3IntervalList& list, const std::vector<Range>& expected)
{
    std::vector<Range> got = Ranges(list);
    // ASSERT returns from this helper only, so the per-piece checks are skipped when the counts
    // differ.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_DOUBLE_EQ(got[k].s, expected[k].s) << "piece " << k;
        EXPECT_DOUBLE_EQ(got[k].e, expected[k].e) << "piece " << k;
    }
}

// Built list of intervals along x (main coordinate 0, axes 1 and 2).
void BuildX(G3IntervalList& list, const std::vector<Range>& ranges)
{
    for (const Range& r : ranges)
        AddX(list, r.s, r.e);
    // All pieces are added before the single build, so sorting and splitting see them together.
    list.BuildIntervals();
}

G3Interval* At(G3IntervalList& list, int k)
{
    return static_cast<G3Interval*>(list.GetIntervalList()->get(k));
}

} // namespace

TEST(G3IntervalTest, EndsAreOwnedCopiesAndCopiesNeverShareThem)
{
    double p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
    GObj o1, o2;
    G3Interval a(p, &o1, q, &o2);
    // Changing the caller's array after construction leaves the interval's end at 1, so the
    // coordinates were copied.
    p[0] = 100;  // the interval keeps its own coordinates
    EXPECT_EQ(a.GetXYZ1(0), 1.0);
    EXPECT_EQ(a.GetOwner1(), &o1);
    EXPECT_EQ(a.GetOwner2(), &o2);

    G3Interval copy(a);
    // Copy construction gives new end points with equal coordinates and the same owners.
    EXPECT_NE(copy.GetPoint1(), a.GetPoint1());
    EXPECT_NE(copy.GetPoint2(), a.GetPoint2());
    EXPECT_EQ(copy.GetXYZ2(2), 6.0);
    EXPECT_EQ(copy.GetOwner1(), &o1);

    double r[3] = {7, 7, 7};
    G3Interval assigned(r, r);
    assigned = a;
    EXPECT_NE(assigned.GetPoint1(), a.GetPoint1());
    EXPECT_EQ(assigned.GetXYZ1(1), 2.0);
    EXPECT_EQ(assigned.GetOwner2(), &o2);
    assigned = assigned;  // self-assignment keeps the ends
    EXPECT_EQ(assigned.GetXYZ1(1), 2.0);

    // Duplicate returns a new heap object that the caller deletes.
    G3Interval* dup = static_cast<G3Interval*>(a.Duplicate());
    EXPECT_NE(dup->GetPoint1(), a.GetPoint1());
    EXPECT_EQ(dup->GetXYZ1(0), 1.0);
    EXPECT_EQ(dup->GetOwner2(), &o2);
    delete dup;

    // An end's copy carries the whole element state of the end: id, flags,
    // scratch link and coordinates.
    GObj link;
    a.GetPoint2()->SetId(17);
    a.GetPoint2()->SetFlags(0x30);
    a.GetPoint2()->SetExData(&link);
    G3Interval again(a);
    EXPECT_EQ(again.GetPoint2()->GetId(), 17);
    EXPECT_EQ(again.GetPoint2()->GetFlags(), 0x30);
    EXPECT_EQ(again.GetPoint2()->GetExData(), &link);
    EXPECT_EQ(again.GetXYZ2(1), 5.0);
    a.GetPoint2()->SetExData(nullptr);
    // Destroying a, copy and assigned frees each point once (checked by the
    // sanitizer build).
}

TEST(G3IntervalTest, HugeValCoordinateBecomesZero)
{
    double p[3] = {HUGE_VAL, 1, 2}, q[3] = {3, 4, 5};
    G3Interval a(p, q);
    // A HUGE_VAL coordinate is stored as 0.
    EXPECT_EQ(a.GetXYZ1(0), 0.0);
}

TEST(G3IntervalTest, OrientSwapsEndsWithTheirOwners)
{
    double p[3] = {5, 0, 0}, q[3] = {1, 9, 0};
    GObj o1, o2;
    G3Interval a(p, &o1, q, &o2);
    // Orient(axis) swaps the ends only when the first end is above the second on that axis. On y,
    // 0 < 9 already holds.
    a.Orient(1);  // already ordered on y
    EXPECT_EQ(a.GetXYZ1(0), 5.0);
    a.Orient(0);
    EXPECT_EQ(a.GetXYZ1(0), 1.0);
    EXPECT_EQ(a.GetXYZ2(0), 5.0);
    // The owners swap together with their ends.
    EXPECT_EQ(a.GetOwner1(), &o2);
    EXPECT_EQ(a.GetOwner2(), &o1);
}

TEST(G3IntervalListTest, LoosePointsArePairedInOrderWithTheirOwners)
{
    GObj owners[4];
    G3IntervalList list;
    AddPointX(list, 3, &owners[3]);
    AddPointX(list, 1, &owners[1]);
    AddPointX(list, 2, &owners[2]);
    AddPointX(list, 0, &owners[0]);
    // The points sort to 0, 1, 2, 3 and are paired one after another into [0,1] and [2,3]. Each
    // owner stays with its coordinate.
    list.BuildIntervals();

    ExpectRanges(list, {{0, 1}, {2, 3}});
    // After building, the loose points have been used up.
    EXPECT_EQ(list.GetPointList()->size(), 0);
    EXPECT_EQ(list.GetMainCoo(), 0);
    EXPECT_EQ(list.GetMin(), 0.0);
    EXPECT_EQ(list.GetMax(), 3.0);
    EXPECT_EQ(At(list, 0)->GetOwner1(), &owners[0]);
    EXPECT_EQ(At(list, 0)->GetOwner2(), &owners[1]);
    EXPECT_EQ(At(list, 1)->GetOwner1(), &owners[2]);
    EXPECT_EQ(At(list, 1)->GetOwner2(), &owners[3]);
}

TEST(G3IntervalListTest, UnpairedLastPointIsDropped)
{
    G3IntervalList list;
    AddPointX(list, 2);
    AddPointX(list, 0);
    AddPointX(list, 1);
    // The points sort to 0, 1, 2. The first two make [0,1], and the third has no partner and is
    // dropped.
    list.BuildIntervals();
    ExpectRanges(list, {{0, 1}});
    EXPECT_TRUE(list.GetPointList()->size() == 0);
}

TEST(G3IntervalListTest, MainAxisComesFromTheLargestExtentUnlessSet)
{
    // Points spread along z: z becomes the main coordinate.
    G3IntervalList free;
    // The extents are x 1, y 0 and z 10, so z becomes the main coordinate.
    double a[3] = {0, 0, 5}, b[3] = {1, 0, -5};
    free.AddPoint(a);
    free.AddPoint(b);
    free.BuildIntervals();
    EXPECT_EQ(free.GetMainCoo(), 2);
    EXPECT_EQ(free.GetFirstAxis(), 0);
    EXPECT_EQ(free.GetSecondAxis(), 2);
    EXPECT_EQ(At(free, 0)->GetXYZ1(2), -5.0);

    // The same points forced onto x by another list's axes.
    G3IntervalList model(1, 2, 0);
    G3IntervalList forced;
    // SetMaxCoo takes model's axes, so main coordinate 0 is used despite the larger z extent.
    forced.SetMaxCoo(&model);
    forced.AddPoint(a);
    forced.AddPoint(b);
    forced.BuildIntervals();
    EXPECT_EQ(forced.GetMainCoo(), 0);
    EXPECT_EQ(forced.GetFirstAxis(), 1);
    EXPECT_EQ(At(forced, 0)->GetXYZ1(0), 0.0);
    // On x the piece runs from 0 to 1, ordered by x rather than by z.
    EXPECT_EQ(At(forced, 0)->GetXYZ2(0), 1.0);
}

TEST(G3IntervalListTest, EmptyListBuildsOnXWithZeroRange)
{
    G3IntervalList list;
    // With nothing to measure, the list defaults to main coordinate 0 with axes 1 and 2 and a
    // range of 0 to 0.
    list.BuildIntervals();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetMainCoo(), 0);
    EXPECT_EQ(list.GetFirstAxis(), 1);
    EXPECT_EQ(list.GetSecondAxis(), 2);
    EXPECT_EQ(list.GetMin(), 0.0);
    EXPECT_EQ(list.GetMax(), 0.0);
}

TEST(G3IntervalListTest, NewPiecesAreUnitedWithExistingOnes)
{
    G3IntervalList list;
    AddX(list, 0, 10);
    AddPointX(list, 15);
    AddPointX(list, 5);
    list.BuildIntervals();
    // The loose points pair into [5,15], which overlaps [0,10]. The result keeps [0,5] and [5,15],
    // meeting at 5 without overlap.
    ExpectRanges(list, {{0, 5}, {5, 15}});
    EXPECT_EQ(list.GetMax(), 15.0);
}

TEST(G3IntervalListTest, IntervalsAddedOutOfOrderAndReversedComeBackWithoutOverlap)
{
    G3IntervalList list;
    // Stored as 30 to 20, the piece comes back oriented as [20,30].
    AddX(list, 30, 20);  // reversed
    AddX(list, 0, 10);
    AddPointX(list, 5);
    AddPointX(list, 15);
    list.BuildIntervals();
    ExpectRanges(list, {{0, 5}, {5, 15}, {20, 30}});
    EXPECT_EQ(list.GetMin(), 0.0);
    EXPECT_EQ(list.GetMax(), 30.0);
}

TEST(G3IntervalListTest, UnionTable)
{
    struct Case {
        std::vector<Range> a, b, expected;
    };
    // Touching pieces stay separate, and a covered piece is absorbed. The bridging case gives
    // [0,1], [1,4], [4,6]. In the last case, the part of A from 0 to 5e-7 is too short to be kept.
    const std::vector<Case> cases = {
        {{{0, 1}}, {{1, 2}}, {{0, 1}, {1, 2}}},                 // touching
        {{{0, 5}}, {{2, 3}}, {{0, 5}}},                         // A covers B
        {{{2, 3}}, {{0, 5}}, {{0, 5}}},                         // B covers A
        {{{0, 2}, {4, 6}}, {{1, 5}}, {{0, 1}, {1, 4}, {4, 6}}}, // B bridges two
        {{{0, 1}}, {{3, 4}}, {{0, 1}, {3, 4}}},                 // apart
        {{{3, 4}}, {{0, 1}}, {{0, 1}, {3, 4}}},
        {{{0, 1}}, {{5e-7, 2}}, {{5e-7, 2}}},                   // sliver of A vanishes
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        G3IntervalList a, b;
        BuildX(a, cases[k].a);
        // B takes A's axes so both are built and compared on the same main coordinate.
        b.SetMaxCoo(&a);
        BuildX(b, cases[k].b);
        G3IntervalList* u = a.Union(&b);
        ExpectRanges(*u, cases[k].expected);
        EXPECT_EQ(u->GetMainCoo(), 0);
        EXPECT_DOUBLE_EQ(u->GetMin(), cases[k].expected.front().s);
        EXPECT_DOUBLE_EQ(u->GetMax(), cases[k].expected.back().e);
        delete u;
        // The inputs stay unchanged.
        ExpectRanges(a, cases[k].a);
        ExpectRanges(b, cases[k].b);
    }
}

TEST(G3IntervalListTest, IntersectTable)
{
    struct Case {
        std::vector<Range> a, b, expected;
    };
    // Touching gives nothing. An overlap of 5e-7 is dropped but one of 2e-6 is kept, consistent
    // with the 5e-7 sliver lost in the union table.
    const std::vector<Case> cases = {
        {{{0, 1}}, {{1, 2}}, {}},                             // touching only
        {{{0, 2}, {4, 6}}, {{1, 5}}, {{1, 2}, {4, 5}}},
        {{{0, 10}}, {{2, 3}, {5, 6}}, {{2, 3}, {5, 6}}},
        {{{2, 3}, {5, 6}}, {{0, 10}}, {{2, 3}, {5, 6}}},
        {{{0, 1}}, {{1 - 5e-7, 2}}, {}},                      // overlap too short
        {{{0, 1}}, {{1 - 2e-6, 2}}, {{1 - 2e-6, 1}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        G3IntervalList a, b;
        BuildX(a, cases[k].a);
        b.SetMaxCoo(&a);
        BuildX(b, cases[k].b);
        G3IntervalList* x = a.Intersect(&b);
        ExpectRanges(*x, cases[k].expected);
        if (!cases[k].expected.empty()) {
            EXPECT_DOUBLE_EQ(x->GetMin(), cases[k].expected.front().s);
            EXPECT_DOUBLE_EQ(x->GetMax(), cases[k].expected.back().e);
        }
        delete x;
    }
}

TEST(G3IntervalListTest, PiecesTakeTheOwnersOfTheEndsTheyWereCutFrom)
{
    GObj a1, a2, b1, b2;
    G3IntervalList a, b;
    AddX(a, 0, 1, &a1, &a2);
    a.BuildIntervals();
    b.SetMaxCoo(&a);
    AddX(b, 1, 2, &b1, &b2);
    b.BuildIntervals();
    G3IntervalList* u = a.Union(&b);
    ASSERT_EQ(u->GetIntervalList()->size(), 2);
    EXPECT_EQ(At(*u, 0)->GetOwner1(), &a1);
    // The union piece [0,1] ends where B starts, so its second owner is b1.
    EXPECT_EQ(At(*u, 0)->GetOwner2(), &b1);  // ends where B starts
    EXPECT_EQ(At(*u, 1)->GetOwner1(), &b1);
    EXPECT_EQ(At(*u, 1)->GetOwner2(), &b2);
    delete u;

    G3IntervalList c, d;
    AddX(c, 0, 4, &a1, &a2);
    c.BuildIntervals();
    d.SetMaxCoo(&c);
    AddX(d, 2, 6, &b1, &b2);
    d.BuildIntervals();
    G3IntervalList* x = c.Intersect(&d);
    ASSERT_EQ(x->GetIntervalList()->size(), 1);
    // [0,4] and [2,6] overlap in [2,4]. The start comes from d's piece and the end from c's.
    EXPECT_EQ(At(*x, 0)->GetOwner1(), &b1);  // the later start
    EXPECT_EQ(At(*x, 0)->GetOwner2(), &a2);  // the earlier end
    delete x;
}

TEST(G3IntervalListTest, IntersectionTypeTable)
{
    struct Case {
        double aS, aE, bS, bE;
        int expected;
    };
    // 1 when the pieces touch or overlap or are apart by at most 5e-7; 0 when they are apart by
    // 2e-6.
    const Case cases[] = {
        {0, 1, 1, 2, 1},
        {0, 1, 1 + 5e-7, 2, 1},
        {0, 1, 1 + 2e-6, 2, 0},
        {3, 4, 0, 3 - 5e-7, 1},
        {3, 4, 0, 3 - 2e-6, 0},
        {0, 10, 2, 3, 1},
    };
    for (const Case& c : cases) {
        G3IntervalList a, b;
        BuildX(a, {{c.aS, c.aE}});
        b.SetMaxCoo(&a);
        BuildX(b, {{c.bS, c.bE}});
        EXPECT_EQ(a.GetIntersectionType(&b), c.expected) << c.bS;
    }

    G3IntervalList built, empty;
    BuildX(built, {{0, 1}});
    empty.SetMaxCoo(&built);
    empty.BuildIntervals();
    // An empty list on the same axes gives 0.
    EXPECT_EQ(built.GetIntersectionType(&empty), 0);

    G3IntervalList onY(0, 2, 1);
    double p[3] = {0, 0, 0}, q[3] = {0, 1, 0};
    onY.AddInterval(p, q);
    onY.BuildIntervals();
    // onY has main coordinate 1 against built's 0, which gives 2 even when the other list is
    // empty.
    EXPECT_EQ(built.GetIntersectionType(&onY), 2);
    EXPECT_EQ(empty.GetIntersectionType(&onY), 2);
}

TEST(G3IntervalListTest, ClipToOnePiece)
{
    G3IntervalList list;
    BuildX(list, {{0, 2}, {4, 6}});
    double p[3], q[3];
    Pt(5, p);
    Pt(1, q);
    G3Interval reversed(p, q);
    // The list is clipped in place to [1,5]: [0,2] becomes [1,2] and [4,6] becomes [4,5].
    list.Intersect(&reversed);
    EXPECT_EQ(reversed.GetXYZ1(0), 1.0);  // the caller's piece was oriented
    ExpectRanges(list, {{1, 2}, {4, 5}});
    EXPECT_EQ(list.GetMin(), 1.0);
    EXPECT_EQ(list.GetMax(), 5.0);

    Pt(10, p);
    Pt(12, q);
    G3Interval outside(p, q);
    list.Intersect(&outside);
    // A clip that removes every piece empties the list but leaves min and max at their old values.
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetMin(), 1.0);  // the range keeps its old values
    EXPECT_EQ(list.GetMax(), 5.0);
}

TEST(G3IntervalListTest, UnionWithAnEmptyListCopiesTheOther)
{
    G3IntervalList built, empty;
    BuildX(built, {{0, 2}});
    G3IntervalList* u = empty.Union(&built);
    ExpectRanges(*u, {{0, 2}});
    // The union holds its own new pieces and takes the built list's axes.
    EXPECT_NE(At(*u, 0), At(built, 0));
    EXPECT_EQ(u->GetMainCoo(), 0);
    EXPECT_EQ(u->GetFirstAxis(), built.GetFirstAxis());
    EXPECT_EQ(u->GetSecondAxis(), built.GetSecondAxis());
    EXPECT_EQ(u->GetMin(), 0.0);
    EXPECT_EQ(u->GetMax(), 2.0);
    delete u;

    u = built.Union(&empty);
    ExpectRanges(*u, {{0, 2}});
    delete u;
    // Sub with an empty list returns nullptr.
    EXPECT_EQ(built.Sub(&empty), nullptr);
}

TEST(G3IntervalListTest, MergeCopiesPointsAndIntervalsForTheNextBuild)
{
    GObj owner;
    G3IntervalList source(1, 2, 0);
    AddX(source, 0, 4);
    AddPointX(source, 6, &owner);
    AddPointX(source, 8);

    G3IntervalList target;
    // Merge copies the source's intervals and points as new objects, with each point's owner kept
    // in ExData. The target adopts main coordinate 0 from the source.
    target.Merge(&source);
    EXPECT_EQ(target.GetMainCoo(), 0);
    ASSERT_EQ(target.GetPointList()->size(), 2);
    G3Point* copied = static_cast<G3Point*>(target.GetPointList()->get(0));
    EXPECT_NE(copied, source.GetPointList()->get(0));
    EXPECT_EQ(copied->GetExData(), &owner);
    EXPECT_EQ(copied->GetXYZ(0), 6.0);

    target.BuildIntervals();
    // The copied points 6 and 8 pair into [6,8] at build time.
    ExpectRanges(target, {{0, 4}, {6, 8}});
    EXPECT_EQ(At(target, 1)->GetOwner1(), &owner);
    // The source is untouched.
    EXPECT_EQ(source.GetPointList()->size(), 2);
    EXPECT_EQ(source.GetIntervalList()->size(), 1);
}

TEST(G3IntervalListTest, ClearEmptiesAndUnsetsAxesButKeepsTheRange)
{
    G3IntervalList list;
    BuildX(list, {{1, 3}});
    AddPointX(list, 7);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    // Clear resets the main coordinate and axes to -1 while min and max keep 1 and 3.
    EXPECT_EQ(list.GetMainCoo(), -1);
    EXPECT_EQ(list.GetFirstAxis(), -1);
    EXPECT_EQ(list.GetMin(), 1.0);
    EXPECT_EQ(list.GetMax(), 3.0);
}

namespace {

// Everything a list holds: axes, range, and per piece and loose point its
// coordinates and owners, in order.
struct ListState {
    // Axes, range and every coordinate in one flat vector, and every owner pointer in another. The
    // comparison is exact, with no tolerance.
    std::vector<double> numbers;
    std::vector<GObj*> owners;
    bool operator==(const ListState& o) const { return numbers == o.numbers && owners == o.owners; }
};

ListState StateOf(G3IntervalList& list)
{
    ListState s;
    s.numbers = {static_cast<double>(list.GetFirstAxis()), static_cast<double>(list.GetSecondAxis()),
                 static_cast<double>(list.GetMainCoo()), list.GetMin(), list.GetMax()};
    GArrayCollection* points = list.GetPointList();
    for (int k = 0; k < points->size(); ++k) {
        G3Point* p = static_cast<G3Point*>(points->get(k));
        s.numbers.insert(s.numbers.end(), p->GetXYZ(), p->GetXYZ() + 3);
        s.owners.push_back(p->GetExData());
    }
    // The -1 marker separates the loose points, 3 numbers each, from the pieces, 6 numbers each;
    // without it, two points could match one piece.
    s.numbers.push_back(-1.0);
    for (int k = 0; k < list.GetIntervalList()->size(); ++k) {
        G3Interval* piece = At(list, k);
        s.numbers.insert(s.numbers.end(), piece->GetXYZ1(), piece->GetXYZ1() + 3);
        s.numbers.insert(s.numbers.end(), piece->GetXYZ2(), piece->GetXYZ2() + 3);
        s.owners.push_back(piece->GetOwner1());
        s.owners.push_back(piece->GetOwner2());
    }
    return s;
}

// A list of random pieces on a slanted line, built, with owners on some
// ends, plus a few loose points when asked.
void FillRandom(G3IntervalList& list, std::mt19937& random, GObj* owner, bool loose)
{
    // Pieces are random points on the line x = u, y = 0.5u + 1, z = -0.25u. x has the largest
    // extent, so a built list uses x whenever any piece has length. The count may be zero, leaving
    // the list empty.
    std::uniform_real_distribution<double> t(-3.0, 3.0);
    std::uniform_int_distribution<int> count(0, 5);
    auto on = [](double u, double* p) {
        p[0] = u;
        p[1] = 0.5 * u + 1.0;
        p[2] = -0.25 * u;
    };
    for (int k = count(random); k > 0; --k) {
        double p[3], q[3];
        on(t(random), p);
        on(t(random), q);
        // The first end gets the owner when k is even and the second when k is a multiple of 3, so
        // owners appear on some ends only.
        list.AddInterval(p, k % 2 == 0 ? owner : nullptr, q, k % 3 == 0 ? owner : nullptr);
    }
    list.BuildIntervals();
    // Loose points are added after the build, so they stay unpaired in the point list.
    if (loose)
        for (int k = count(random); k > 0; --k) {
            double p[3];
            on(t(random), p);
            list.AddPoint(p, k % 2 == 0 ? owner : nullptr);
        }
}

} // namespace

TEST(G3IntervalListTest, IntersectIntoAListMatchesTheNewListOnRandomPieces)
{
    // A fixed seed makes every round repeatable.
    std::mt19937 random(5501);
    GObj owner(3);
    // One target list serves every round, as a caller's scratch list does.
    G3IntervalList into;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        G3IntervalList a, b;
        FillRandom(a, random, &owner, false);
        b.SetMaxCoo(&a);
        FillRandom(b, random, nullptr, false);
        std::unique_ptr<G3IntervalList> plain(a.Intersect(&b));
        // Intersecting into the reused list must replace whatever the previous round left, or its
        // state would differ from the new list.
        a.Intersect(&b, &into);
        ASSERT_TRUE(StateOf(into) == StateOf(*plain));
    }
}

TEST(G3IntervalListTest, TakeLeavesTheListThatCopyGivesAndEmptiesTheSource)
{
    std::mt19937 random(7717);
    GObj owner(5);
    G3IntervalList copied, taken;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        G3IntervalList source;
        FillRandom(source, random, &owner, round % 2 == 1);
        const int axis = source.GetMainCoo();
        const double low = source.GetMin(), high = source.GetMax();
        copied.Copy(&source);
        // Take must leave exactly what Copy gives. Afterwards the source is empty but keeps its
        // main coordinate and range.
        taken.Take(&source);
        ASSERT_TRUE(StateOf(copied) == StateOf(taken));
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_EQ(source.GetMainCoo(), axis);
        EXPECT_EQ(source.GetMin(), low);
        EXPECT_EQ(source.GetMax(), high);
        // Every tenth round also builds both results, including any loose points, to check that
        // they build alike.
        if (round % 10 == 9) {
            copied.BuildIntervals();
            taken.BuildIntervals();
            ASSERT_TRUE(StateOf(copied) == StateOf(taken));
        }
    }
    taken.Take(&taken);
    EXPECT_TRUE(StateOf(copied) == StateOf(taken)) << "taking from itself changes nothing";
}

TEST(G3IntervalListTest, ClipToTwoPointsMatchesTheClipToTheirInterval)
{
    std::mt19937 random(4409);
    std::uniform_real_distribution<double> t(-3.5, 3.5);
    GObj owner(9);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        G3IntervalList plain, direct;
        FillRandom(plain, random, &owner, false);
        direct.Copy(&plain);
        // Ends on the pieces' line, either way round; now and then one end
        // with an unset coordinate, which the interval stores as zero.
        double p[3] = {t(random), 0.0, 0.0};
        double q[3] = {t(random), 0.0, 0.0};
        for (double* x : {p, q}) {
            x[1] = 0.5 * x[0] + 1.0;
            x[2] = -0.25 * x[0];
        }
        // Rounds 24, 49 and so on set one end to HUGE_VAL, which G3Interval stores as 0, and
        // Intersect(p, q) must behave the same.
        if (round % 25 == 24)
            q[0] = HUGE_VAL;
        G3Interval segment(p, q);
        plain.Intersect(&segment);
        direct.Intersect(p, q);
        ASSERT_TRUE(StateOf(plain) == StateOf(direct));
    }
    G3IntervalList unbuilt;
    double p[3] = {0, 0, 0}, q[3] = {1, 0, 0};
    unbuilt.AddPoint(p);
    unbuilt.Intersect(p, q);
    EXPECT_EQ(unbuilt.GetPointList()->size(), 1) << "an unbuilt list is left alone";
}
