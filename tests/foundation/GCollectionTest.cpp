// Collections of GObj pointers and their iterators.
#include <trelvik/foundation/GCollection.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items with a value, that count their destruction.
int g_destroyed = 0;
class Item : public GObj {
public:
    explicit Item(int v = 0) : value(v) {}
    // Every destruction bumps the shared counter, temporaries and copies included, so tests that
    // read it reset it to 0 just before the call they measure.
    ~Item() override { ++g_destroyed; }
    int value;
};

// A small pool of items a, b, c, ... for order checks.
class GArrayCollectionTest : public ::testing::Test {
protected:
    // Builds eight heap items with values 0 through 7; at(i) hands out item i, and the fixture
    // keeps ownership of all of them.
    GArrayCollectionTest() {
        for (int i = 0; i < 8; ++i) items.push_back(new Item(i));
    }
    // The pool is deleted here, so tests that put pool items in a collection never clear it with
    // deletion.
    ~GArrayCollectionTest() override {
        for (Item* i : items) delete i;
    }
    // i must lie in 0..7.
    GObj* at(int i) { return items[static_cast<std::size_t>(i)]; }
    // Appends the chosen pool items in the given order, e.g. {0, 3} adds item 0 and then item 3.
    void fill(GArrayCollection& c, std::vector<int> which) {
        for (int i : which) c.add(at(i));
    }
    // Reads entries 0..size()-1 through get and maps each to its Item value, with -1 for a null
    // entry; every non-null entry is taken to be an Item.
    std::vector<int> values(GArrayCollection& c) {
        std::vector<int> v;
        for (int i = 0; i < c.size(); ++i) v.push_back(c.get(i) ? static_cast<Item*>(c.get(i))->value : -1);
        return v;
    }
    std::vector<Item*> items;
};

}  // namespace

TEST_F(GArrayCollectionTest, ConstructionSetsCapacityAndStep) {
    GArrayCollection byDefault;
    EXPECT_EQ(byDefault.size(), 0);
    EXPECT_TRUE(byDefault.isEmpty());
    EXPECT_EQ(byDefault.GetCapacity(), 256);
    EXPECT_EQ(byDefault.GetGrowBy(), 1024);
    EXPECT_NE(byDefault.toArray(), nullptr);

    // Capacity 0 allocates no array at all; the step 5 decides the size of the first allocation.
    GArrayCollection none(0, 5);
    EXPECT_EQ(none.toArray(), nullptr);
    none.add(at(1));  // the first add allocates growBy entries
    EXPECT_EQ(none.GetCapacity(), 5);
    // The initial capacity stays as constructed even after the array has grown.
    EXPECT_EQ(none.GetInitialCapacity(), 0);
    EXPECT_EQ(none.get(0), at(1));
}

TEST_F(GArrayCollectionTest, GrowthByTheStepCopiesTheWholeOldArray) {
    GArrayCollection c;
    // 256 adds fill the default capacity exactly without growing it.
    for (int i = 0; i < 256; ++i) c.add(at(i % 8));
    EXPECT_EQ(c.GetCapacity(), 256);
    // An entry beyond the count survives the growth.
    c.size(255);
    // With the count at 255 this add lands in the last entry, 255.
    c.add(at(7));
    c.size(200);
    // Shrinking the count to 200 clears no entries, and put writes entry 201, beyond the count but
    // inside the array.
    c.put(201, at(3));
    c.size(256);
    c.add(at(5));  // the 257th item
    // 256 + 1024 = 1280: the step is larger than half of 256, so the step is used.
    EXPECT_EQ(c.GetCapacity(), 1280);
    EXPECT_EQ(c.size(), 257);
    EXPECT_EQ(c.get(201), at(3));
    EXPECT_EQ(c.get(255), at(7));
    EXPECT_EQ(c.getLast(), at(5));
    EXPECT_EQ(c.getFirst(), at(0));
}

// Beyond twice its step a collection grows by half its capacity, so that
// appending costs amortised constant time: the array is replaced only a
// logarithmic number of times, and every item survives each replacement.
TEST_F(GArrayCollectionTest, LargeCollectionsGrowByHalfTheirCapacity) {
    // Each case fills the array to exactly its capacity, marks entry 0 and appends one item to
    // force a single growth; e.g. 4096 with step 16 grows by 2048, half of 4096, to 6144.
    struct Case { int capacity, growBy, capacityAfter; };
    const Case cases[] = {
        {4096, 16, 6144},    // half the capacity beats the step
        {4096, 3000, 7096},  // the step beats half the capacity
        {2047, 1024, 3071},  // 2047 / 2 = 1023 < 1024
    };
    for (const Case& k : cases) {
        GArrayCollection c(k.capacity, k.growBy);
        c.size(k.capacity);
        c.put(0, at(3));
        c.add(at(4));
        EXPECT_EQ(c.GetCapacity(), k.capacityAfter) << k.capacity << "," << k.growBy;
        EXPECT_EQ(c.get(0), at(3));
        EXPECT_EQ(c.getLast(), at(4));
    }
    // With step 1 and growth by the step alone, every one of the 200000 adds would replace the
    // array; the bound of 40 holds only because growth switches to half the capacity.
    GArrayCollection many(0, 1);
    int replacements = 0;
    GObj** array = nullptr;
    constexpr int kItems = 200000;
    for (int i = 0; i < kItems; ++i) {
        many.add(at(i % 8));
        // A new address from toArray counts as a replacement; a reallocation that stays at the
        // same address goes uncounted, which can only lower the tally.
        if (many.toArray() != array) {
            array = many.toArray();
            ++replacements;
        }
    }
    EXPECT_LE(replacements, 40);
    ASSERT_EQ(many.size(), kItems);
    for (int i = 0; i < kItems; i += 997) EXPECT_EQ(many.get(i), at(i % 8));
    // Bulk adds and ShiftRight take the same steps.
    GArrayCollection bulk(1000, 1);
    // 999 of 1000 entries used leaves one free entry, where ShiftRight already grows: by 500, half
    // of 1000, since that beats the step 1, giving 1500.
    bulk.size(999);
    bulk.ShiftRight(0);
    EXPECT_EQ(bulk.GetCapacity(), 1500);
    // Full at 1500, two more items grow it by 750, half of 1500, which beats both the step and the
    // 2 items, giving 2250.
    bulk.size(1500);
    GObj* two[2] = {at(1), at(2)};
    bulk.add(2, two);
    EXPECT_EQ(bulk.GetCapacity(), 2250);
}

TEST_F(GArrayCollectionTest, AGrowthStepBelowOneIsTakenAsOne) {
    for (int step : {0, -3}) {
        GArrayCollection c(1, step);
        c.add(at(0));
        c.add(at(1));
        EXPECT_EQ(c.GetCapacity(), 2) << step;
        c.ShiftRight(0);  // a full array grows here too
        // ShiftRight(0) opened a null entry at the front and raised the count to 3, so put fills
        // that entry.
        c.put(0, at(2));
        EXPECT_EQ(c.GetCapacity(), 3) << step;
        c.add(at(3));
        EXPECT_EQ(c.GetCapacity(), 4) << step;
        EXPECT_EQ(values(c), (std::vector<int>{2, 0, 1, 3})) << step;
    }
}

TEST_F(GArrayCollectionTest, AddManyAndReserveGrowWhenTheItemsWouldFillTheArrayExactly) {
    GObj* src[6] = {at(0), at(1), at(2), at(3), at(4), at(5)};
    // Growth starts once count + n reaches the capacity, not only past it, and adds the larger of
    // the step and n; e.g. 1 + 3 = 4 with capacity 4 and step 2 gives 4 + 3 = 7.
    struct Case { int capacity, growBy, prefill, n, capacityAfter; };
    const Case cases[] = {
        {4, 10, 1, 3, 14},   // count + n == capacity: grows by growBy
        {4, 2, 1, 3, 7},     // ... or by n when that is larger
        {8, 10, 1, 3, 8},    // room to spare: no growth
        {4, 3, 0, 6, 10},    // n beyond the capacity
    };
    for (const Case& k : cases) {
        GArrayCollection c(k.capacity, k.growBy);
        for (int i = 0; i < k.prefill; ++i) c.add(at(7));
        // The answer is the index of the first appended item, which is the old count.
        const int first = c.add(k.n, src);
        EXPECT_EQ(first, k.prefill);
        EXPECT_EQ(c.size(), k.prefill + k.n);
        EXPECT_EQ(c.GetCapacity(), k.capacityAfter) << k.capacity << "," << k.growBy << "," << k.n;
        for (int i = 0; i < k.n; ++i) EXPECT_EQ(c.get(k.prefill + i), src[i]);
        // Reserving room for the n items grows the array as adding them
        // does, and keeps the entries and the count.
        GArrayCollection r(k.capacity, k.growBy);
        for (int i = 0; i < k.prefill; ++i) r.add(at(7));
        // Reserve makes the same growth decision as add(n) but stores nothing and leaves the count
        // alone.
        r.Reserve(k.n);
        EXPECT_EQ(r.GetCapacity(), k.capacityAfter) << k.capacity << "," << k.growBy << "," << k.n;
        ASSERT_EQ(r.size(), k.prefill);
        for (int i = 0; i < k.prefill; ++i) EXPECT_EQ(r.get(i), at(7));
        // With the room already reserved, count + n stays below the new capacity, so this add
        // grows nothing.
        r.add(k.n, src);
        EXPECT_EQ(r.GetCapacity(), k.capacityAfter) << "the reserved room takes the items";
    }
}

TEST_F(GArrayCollectionTest, AddManyMayAppendTheCollectionsOwnItems) {
    // The source is the array that the growth replaces.
    GArrayCollection c(3, 1);
    fill(c, {0, 1, 2});
    // c.toArray() is read before the call, so the source is the full old array of 3; adding 3
    // grows it by 3 to 6, and the expected values show the old entries were still copied
    // correctly.
    EXPECT_EQ(c.add(c.size(), c.toArray()), 3);
    EXPECT_EQ(c.GetCapacity(), 6);
    EXPECT_EQ(values(c), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    c.add(2, c.toArray() + 1);  // overlapping without growth
    EXPECT_EQ(values(c), (std::vector<int>{0, 1, 2, 0, 1, 2, 1, 2}));
}

TEST_F(GArrayCollectionTest, AddReturningTheIndex) {
    GArrayCollection c(1, 1);
    // With capacity 1 and step 1 the second and third adds each grow the array, and each answer is
    // still the old count.
    EXPECT_EQ(c.add_i(at(4)), 0);
    EXPECT_EQ(c.add_i(nullptr), 1);  // a null entry is a legal item
    EXPECT_EQ(c.add_i(at(6)), 2);
    EXPECT_EQ(values(c), (std::vector<int>{4, -1, 6}));
}

TEST_F(GArrayCollectionTest, ShiftRightGrowsOneEntryEarlierThanAdd) {
    GArrayCollection c(4, 4);
    fill(c, {0, 1, 2});
    c.ShiftRight(1);  // one free entry: grows
    // 4 + 4: the step, since half of 4 is less.
    EXPECT_EQ(c.GetCapacity(), 8);
    // The opened entry is null, and the items from index 1 on have moved one place right.
    EXPECT_EQ(c.get(1), nullptr);
    c.put(1, at(5));
    EXPECT_EQ(values(c), (std::vector<int>{0, 5, 1, 2}));

    GArrayCollection d(4, 4);
    fill(d, {0, 1, 2});
    d.add(at(3));  // the same free entry is enough for add
    EXPECT_EQ(d.GetCapacity(), 4);

    c.ShiftRight(c.size());  // at the end: opens a null entry there
    EXPECT_EQ(values(c), (std::vector<int>{0, 5, 1, 2, -1}));
}

TEST_F(GArrayCollectionTest, RemovalByIndexSwapsInTheLastWhileShiftsKeepTheOrder) {
    GArrayCollection c(4, 4);
    fill(c, {0, 1, 2});
    // Removal by index fills the hole with the last item instead of shifting, so {0, 1, 2} becomes
    // {2, 1}.
    c.remove(0);
    EXPECT_EQ(values(c), (std::vector<int>{2, 1}));
    c.remove(1);  // the last index is simply dropped
    EXPECT_EQ(values(c), (std::vector<int>{2}));

    GArrayCollection s(4, 4);
    fill(s, {0, 1, 2, 3});
    // ShiftLeft closes the hole by moving the later items down, keeping their order.
    s.ShiftLeft(0);
    EXPECT_EQ(values(s), (std::vector<int>{1, 2, 3}));
    s.RemoveWithShift(1);
    EXPECT_EQ(values(s), (std::vector<int>{1, 3}));
    s.ShiftLeft(1);
    EXPECT_EQ(values(s), (std::vector<int>{1}));
    s.removeLast();
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(GArrayCollectionTest, SearchesRunFromTheEndAndRemoveOneOccurrence) {
    GArrayCollection c(8, 8);
    fill(c, {0, 3, 1, 2, 3, 4});
    // Item 3 sits at 1 and at 4; the search from the end reports 4.
    EXPECT_EQ(c.index(at(3)), 4);
    EXPECT_TRUE(c.contains(at(3)));
    EXPECT_EQ(c.index(at(7)), -1);
    EXPECT_FALSE(c.contains(at(7)));

    EXPECT_TRUE(c.remove(at(3)));  // the one at 4; the last moves there
    EXPECT_EQ(values(c), (std::vector<int>{0, 3, 1, 2, 4}));
    // The only item 3 left is at 1, and the last item, 4, fills that place.
    EXPECT_TRUE(c.remove(at(3)));
    EXPECT_EQ(values(c), (std::vector<int>{0, 4, 1, 2}));
    // A missing item answers false and leaves the count as it was.
    EXPECT_FALSE(c.remove(at(3)));
    EXPECT_EQ(c.size(), 4);
    // Null is searched like any pointer.
    c.add(nullptr);
    EXPECT_EQ(c.index(nullptr), 4);
}

TEST_F(GArrayCollectionTest, ClearKeepsTheArrayAndOptionallyDeletesNonNullItems) {
    GArrayCollection c(4, 4);
    // Three heap items mixed with nulls; the fifth add grows the array from 4 to 8.
    c.add(new Item(1));
    c.add(nullptr);
    c.add(new Item(2));
    c.add(nullptr);
    c.add(new Item(3));
    const int capacity = c.GetCapacity();
    g_destroyed = 0;
    // Only the three non-null entries are deleted, and the grown array is kept at its size.
    c.clear(true);
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(c.GetCapacity(), capacity);

    fill(c, {1, 2});
    GObj** array = c.toArray();
    g_destroyed = 0;
    c.clear(false);
    c.add(at(3));
    // clear() with no argument deletes nothing either, and the array captured above survives both
    // clears.
    c.clear();
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(c.toArray(), array);
    EXPECT_EQ(c.size(), 0);
}

TEST_F(GArrayCollectionTest, ClearWithDeletionSendsPooledItemsBackToTheirPool) {
    GArrayCollection c(4, 4);
    // Each item is itself a collection; clear(true) must delete each through the GObj pointer the
    // collection holds.
    for (int i = 0; i < 3; ++i) c.add(new GArrayCollection(2, 2));
    c.clear(true);  // the ASan build reports a leak or a bad free otherwise
    EXPECT_EQ(c.size(), 0);
}

TEST_F(GArrayCollectionTest, RotateReversesInPlace) {
    GArrayCollection odd(8, 8);
    fill(odd, {0, 1, 2, 3, 4});
    // Odd length: the middle item, 2, stays put.
    odd.Rotate();
    EXPECT_EQ(values(odd), (std::vector<int>{4, 3, 2, 1, 0}));
    GArrayCollection even(8, 8);
    fill(even, {0, 1, 2, 3});
    even.Rotate();
    EXPECT_EQ(values(even), (std::vector<int>{3, 2, 1, 0}));
    GArrayCollection empty(0, 1);
    empty.Rotate();
    EXPECT_EQ(empty.size(), 0);
}

TEST_F(GArrayCollectionTest, ReallocByRealSizeTrimsToTheCount) {
    GArrayCollection c(16, 4);
    fill(c, {5, 6, 7});
    // Capacity 16 shrinks to the 3 entries in use, keeping their order.
    c.ReallocByRealSize();
    EXPECT_EQ(c.GetCapacity(), 3);
    EXPECT_EQ(values(c), (std::vector<int>{5, 6, 7}));
    c.add(at(0));  // full again: grows by the step
    // 3 + 4 = 7.
    EXPECT_EQ(c.GetCapacity(), 7);
    c.ReallocByRealSize();
    c.ReallocByRealSize();  // count == capacity: nothing to do
    EXPECT_EQ(c.GetCapacity(), 4);

    GArrayCollection empty(16, 4);
    // With no items the array shrinks to nothing, and the next add allocates one step of 4
    // entries, as for a fresh collection.
    empty.ReallocByRealSize();
    EXPECT_EQ(empty.GetCapacity(), 0);
    empty.add(at(1));
    EXPECT_EQ(empty.GetCapacity(), 4);
    EXPECT_EQ(empty.get(0), at(1));
}

// ------------------------------------------------------------- iterators

TEST_F(GArrayCollectionTest, IteratorWalksTheItemsAndARangeOfThem) {
    GArrayCollection c(8, 8);
    fill(c, {0, 1, 2, 3, 4});
    std::vector<GObj*> seen;
    for (GArrayCollectionIterator it(&c); it.hasNext();) seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<GObj*>{at(0), at(1), at(2), at(3), at(4)}));

    seen.clear();
    // The range runs from index 1 up to, but not including, 4.
    for (GArrayCollectionIterator it(&c, 1, 4); it.hasNext();) seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<GObj*>{at(1), at(2), at(3)}));

    GArrayCollectionIterator none(nullptr);
    EXPECT_FALSE(none.hasNext());
    GArrayCollectionIterator unset;
    EXPECT_FALSE(unset.hasNext());
    // init binds the iterator to a collection and its full range.
    unset.init(&c);
    EXPECT_TRUE(unset.hasNext());
    // A range over a null collection is still empty.
    unset.init(nullptr, 0, 3);
    EXPECT_FALSE(unset.hasNext());
}

TEST_F(GArrayCollectionTest, IteratorSeesInPlaceChangesButNotLaterAdditions) {
    GArrayCollection c(8, 8);
    fill(c, {0, 1, 2});
    // The iterator reads the collection's live array, but its end was fixed at 3 when it was made,
    // so the item added below is never reached.
    GArrayCollectionIterator it(&c);
    EXPECT_EQ(it.next(), at(0));
    c.put(1, at(6));
    c.add(at(7));  // no growth: same array
    EXPECT_EQ(it.next(), at(6));
    EXPECT_EQ(it.next(), at(2));
    EXPECT_FALSE(it.hasNext());
}

TEST_F(GArrayCollectionTest, RemovingAfterEveryNextVisitsEachItemOnceAndEmptiesTheCollection) {
    GArrayCollection c(8, 8);
    fill(c, {0, 1, 2, 3, 4});
    std::vector<GObj*> seen;
    for (GArrayCollectionIterator it(&c); it.hasNext();) {
        seen.push_back(it.next());
        // remove drops the entry just returned, lowers the iterator's end and steps back one
        // place, so the item moved into the hole is read next and the walk stops once the count
        // reaches 0.
        it.remove();
    }
    // Each removal moves the last item into the hole, which comes next.
    EXPECT_EQ(seen, (std::vector<GObj*>{at(0), at(4), at(3), at(2), at(1)}));
    EXPECT_EQ(c.size(), 0);
}

TEST_F(GArrayCollectionTest, RemovingSomeItemsDuringAWalkSkipsNone) {
    GArrayCollection c(8, 8);
    fill(c, {0, 1, 2, 3, 4, 5, 6});
    std::vector<int> seen;
    for (GArrayCollectionIterator it(&c); it.hasNext();) {
        Item* item = static_cast<Item*>(it.next());
        seen.push_back(item->value);
        // Trace: after 1 goes, 6 fills its place and is read next; after 3 goes, 5 fills it and
        // goes in turn, bringing 4; each item is seen once and the odd ones are gone.
        if (item->value % 2 == 1) it.remove();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 6, 2, 3, 5, 4}));
    EXPECT_EQ(values(c), (std::vector<int>{0, 6, 2, 4}));
}

TEST_F(GArrayCollectionTest, ObjArrayIteratorWalksAPlainArray) {
    GObj* array[5] = {at(0), at(1), at(2), at(3), at(4)};
    std::vector<GObj*> seen;
    // This form takes the count first and walks entries 0 to 2 of the plain array.
    for (GObjArrayIterator it(3, array); it.hasNext();) seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<GObj*>{at(0), at(1), at(2)}));
    seen.clear();
    // This form takes a start and an end, so it walks entries 2 to 4.
    GObjArrayIterator it(array, 2, 5);
    it.remove();  // does nothing
    while (it.hasNext()) seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<GObj*>{at(2), at(3), at(4)}));
    // init with a count restarts at entry 0.
    it.init(2, array);
    EXPECT_EQ(it.next(), at(0));
    it.init(array, 4, 4);
    EXPECT_FALSE(it.hasNext());
}

TEST_F(GArrayCollectionTest, AddIteratorAppendsEverythingTheIteratorYields) {
    GArrayCollection from(8, 8);
    fill(from, {3, 1, 4});
    GArrayCollection to(1, 1);
    fill(to, {0});
    GArrayCollectionIterator it(&from);
    // Each item the iterator yields is appended in order; the destination of capacity 1 grows as
    // it goes, and the source keeps its items.
    to.addIterator(&it);
    EXPECT_EQ(values(to), (std::vector<int>{0, 3, 1, 4}));
    EXPECT_EQ(from.size(), 3);
}

TEST(GCollection, BaseOperationsAnswerTheirDefaults) {
    // Only size and add are overridden, so each other call shows the base class's default.
    class Minimal : public GCollection {
    public:
        int size() const override { return n; }
        void add(GObj*) override { ++n; }
        int n = 0;
    } m;
    GObj item;
    m.add(&item);
    EXPECT_FALSE(m.isEmpty());
    EXPECT_FALSE(m.contains(&item));
    EXPECT_EQ(m.toArray(), nullptr);
    EXPECT_FALSE(m.remove(&item));
    // The base clear does nothing, so the count stays at 1.
    m.clear();
    EXPECT_EQ(m.size(), 1);
    EXPECT_EQ(m.tag, 0u);
}

// ------------------------------------------------------------------ sorts

namespace {

// Each argument points at an array entry that is itself an Item pointer, so it is dereferenced
// once; comparing rather than subtracting keeps extreme values from overflowing.
int ByValue(const void* a, const void* b) {
    const int x = (*static_cast<Item* const*>(a))->value;
    const int y = (*static_cast<Item* const*>(b))->value;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int ByValueInContext(const void* a, const void* b, const void* context) {
    // The context points to an int sign: 1 keeps the ascending order and -1 reverses it.
    const int sign = *static_cast<const int*>(context);
    return sign * ByValue(a, b);
}

}  // namespace

TEST(GArrayCollectionSort, SortsThePointersByTheComparator) {
    // All items are placed in the vector before any address is taken, so no reallocation moves
    // them once they are in the collection.
    std::vector<Item> pool;
    // Twelve keys with 5 appearing three times, so equal keys take part in the sort.
    const int keys[] = {5, 3, 9, 1, 5, 7, 2, 8, 6, 0, 4, 5};
    for (int k : keys) pool.emplace_back(k);
    GArrayCollection c(4, 4);
    for (Item& i : pool) c.add(&i);

    c.qsort(ByValue);
    for (int i = 1; i < c.size(); ++i)
        EXPECT_LE(static_cast<Item*>(c.get(i - 1))->value, static_cast<Item*>(c.get(i))->value);

    const int descending = -1;
    c.qsortex(ByValueInContext, &descending);
    for (int i = 1; i < c.size(); ++i)
        EXPECT_GE(static_cast<Item*>(c.get(i - 1))->value, static_cast<Item*>(c.get(i))->value);
    EXPECT_EQ(c.size(), 12);
    // Together with the size of 12, this shows the sort only reordered the same pointers.
    for (Item& i : pool) EXPECT_TRUE(c.contains(&i));
}

TEST(GArrayCollectionSort, PlainSortOrdersEqualItemsExactlyAsTheContextSort) {
    // Nine equal keys: one partition step swaps the middle item to the front
    // and leaves the rest in place.
    std::vector<Item> pool(9, Item(1));
    GArrayCollection a(9, 1);
    GArrayCollection b(9, 1);
    for (Item& i : pool) {
        a.add(&i);
        b.add(&i);
    }
    a.qsort(ByValue);
    const int ascending = 1;
    // With sign 1 the context comparator orders exactly like ByValue, so any difference would come
    // from the sorts themselves.
    b.qsortex(ByValueInContext, &ascending);
    // Item 4, the middle one, ends up first and item 0 takes its place; all others keep their
    // index.
    const int expected[] = {4, 1, 2, 3, 0, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.get(i), &pool[static_cast<std::size_t>(expected[i])]) << i;
        EXPECT_EQ(b.get(i), a.get(i)) << i;
    }
}
