/*
 * Unit tests for GIdMap, a table of GObj pointers indexed by non-negative integer ids. Each test
 * builds a map with a given slot count, drives it through Put, Get, Remove, Realloc and Clear, and
 * then checks the pointers, the reported size and the first free id. Together the tests pin down
 * these rules: Put returns the displaced occupant, and a Put past the end grows the map to that id
 * plus one. Negative ids and INT_MAX are ignored. Slots exposed by growth start empty, even after
 * an earlier cut.
 */
#include <trelvik/foundation/GIdMap.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(GIdMapTest, DefaultMapHas256FreeSlots) {
    GIdMap map;
    EXPECT_EQ(map.GetMapSize(), 256);
    EXPECT_EQ(map.GetFreeId(), 0);
    for (int id : {0, 100, 255})
        EXPECT_EQ(map.Get(id), nullptr);
}

TEST(GIdMapTest, PutReturnsThePreviousOccupantAndRemoveFreesTheSlot) {
    GIdMap map(8);
    GObj a, b;
    EXPECT_EQ(map.Put(3, &a), nullptr);
    // The second Put on slot 3 hands back a, so a caller can tell a replacement from a first
    // insert.
    EXPECT_EQ(map.Put(3, &b), &a);
    EXPECT_EQ(map.Get(3), &b);
    EXPECT_EQ(map.Remove(3), &b);
    EXPECT_EQ(map.Get(3), nullptr);
    // Removing an already empty slot is not an error; it just answers nullptr.
    EXPECT_EQ(map.Remove(3), nullptr);
}

TEST(GIdMapTest, FreeIdIsTheLowestNullSlotOrTheSizeWhenFull) {
    GIdMap map(4);
    GObj o[4];
    for (int i = 0; i < 4; ++i)
        map.Put(i, &o[i]);
    // With every slot taken, the free id is the size, 4, one past the last slot.
    EXPECT_EQ(map.GetFreeId(), 4);
    map.Remove(2);
    map.Remove(1);
    // Slots 2 and 1 were freed in that order, yet the lowest, 1, is answered.
    EXPECT_EQ(map.GetFreeId(), 1);
    map.Put(1, &o[1]);
    map.Put(2, &o[2]);

    // Putting the answered id of a full map grows it by one slot.
    GObj extra;
    // GetFreeId answers 4 here, so this Put writes one past the end and the size becomes 5.
    map.Put(map.GetFreeId(), &extra);
    EXPECT_EQ(map.GetMapSize(), 5);
    EXPECT_EQ(map.Get(4), &extra);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.Get(i), &o[i]);

    // Id 10 in a map of size 5 grows it to 11 and leaves ids 5 to 9 empty, so the lowest free id
    // drops back to 5.
    map.Put(10, &extra);
    EXPECT_EQ(map.GetMapSize(), 11);
    EXPECT_EQ(map.Get(10), &extra);
    for (int id = 5; id < 10; ++id)
        EXPECT_EQ(map.Get(id), nullptr);
    EXPECT_EQ(map.GetFreeId(), 5);
}

TEST(GIdMapTest, IdsOutsideTheMapAreIgnored) {
    GIdMap map(4);
    GObj a;
    map.Put(0, &a);
    EXPECT_EQ(map.Put(-1, &a), nullptr);
    EXPECT_EQ(map.Put(std::numeric_limits<int>::max(), &a), nullptr);
    EXPECT_EQ(map.GetMapSize(), 4);
    // Id 4 equals the size, so it lies just outside a 4-slot map, like the negative ids.
    for (int id : {-1, -1000, 4, 1000}) {
        EXPECT_EQ(map.Get(id), nullptr) << id;
        EXPECT_EQ(map.Remove(id), nullptr) << id;
    }
    EXPECT_EQ(map.GetMapSize(), 4);
    EXPECT_EQ(map.Get(0), &a);
}

TEST(GIdMapTest, ReallocKeepsTheLeadingEntriesAndClearEmptiesEverySlot) {
    GIdMap map(6);
    GObj o[6];
    for (int i = 0; i < 6; ++i)
        map.Put(i, &o[i]);
    map.Realloc(3);
    EXPECT_EQ(map.GetMapSize(), 3);
    EXPECT_EQ(map.Get(2), &o[2]);
    EXPECT_EQ(map.Get(3), nullptr);
    // Growing back to 5 does not bring back o[3] or o[4]; the new slots read nullptr.
    map.Realloc(5);
    EXPECT_EQ(map.Get(1), &o[1]);
    EXPECT_EQ(map.Get(3), nullptr);
    EXPECT_EQ(map.Get(4), nullptr);
    // Clear empties every slot but leaves the size at 5.
    map.Clear();
    EXPECT_EQ(map.GetMapSize(), 5);
    EXPECT_EQ(map.GetFreeId(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(map.Get(i), nullptr);
}

// Rising ids grow the storage ahead of the map, while the reported size is
// always the highest id + 1, and slots the map has not reached are free
// however it grew or was cut before.
TEST(GIdMapTest, RisingIdsKeepTheReportedSizeAndEveryOccupant) {
    GIdMap map(1);
    GObj o[3];
    constexpr int kIds = 100000;
    // Each Put writes one past the current end, so the size rises by exactly one per call from a
    // start of 1.
    for (int id = 0; id < kIds; ++id) {
        ASSERT_EQ(map.Put(id, &o[id % 3]), nullptr);
        ASSERT_EQ(map.GetMapSize(), id + 1);
    }
    EXPECT_EQ(map.GetFreeId(), kIds);
    for (int id = 0; id < kIds; id += 101) EXPECT_EQ(map.Get(id), &o[id % 3]);
    EXPECT_EQ(map.Get(kIds), nullptr) << "beyond the size";

    map.Realloc(10);  // cut: the rest is freed
    EXPECT_EQ(map.GetMapSize(), 10);
    // Id 20 grows the size from 10 to 21; ids 10 to 19 held pointers before the cut and must now
    // read nullptr.
    EXPECT_EQ(map.Put(20, &o[0]), nullptr);
    EXPECT_EQ(map.GetMapSize(), 21);
    for (int id = 10; id < 20; ++id) EXPECT_EQ(map.Get(id), nullptr) << id;
    EXPECT_EQ(map.Get(9), &o[0]);
    map.Realloc(15);  // cut within the storage, then grown again by a Put
    // The size went 21, then 15, then 18, so 16 is a newly exposed empty slot.
    EXPECT_EQ(map.Put(17, &o[1]), nullptr);
    EXPECT_EQ(map.Get(16), nullptr);
    EXPECT_EQ(map.Get(20), nullptr) << "the slot cut off stays free";
    EXPECT_EQ(map.GetMapSize(), 18);
}

}  // namespace
