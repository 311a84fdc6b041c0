#include <trelvik/foundation/GHashtable.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

// A key or value carrying an id (compared) and a hash (returned by the hash
// function), so that equal keys with different hashes can be made.
struct Item : GObj {
    Item(int i, long h) : id(i), hash(h) {}
    explicit Item(int i) : Item(i, i) {}
    int id;
    long hash;
};

long ItemHash(const GObj* o) { return static_cast<const Item*>(o)->hash; }

int ItemCompare(const GObj* a, const GObj* b) {
    return static_cast<const Item*>(a)->id - static_cast<const Item*>(b)->id;
}

// Counts destructor calls, for ClearWithValue.
struct CountedValue : GObj {
    explicit CountedValue(int* counter) : deaths(counter) {}
    ~CountedValue() override { ++*deaths; }
    int* deaths;
};

// Keys of the chain of one bucket, head first.
std::vector<int> Chain(const GHashtable& t, int bucket) {
    std::vector<int> ids;
    for (GHashtableEntry* e = t.GetHashEntryTable()[bucket]; e; e = e->next)
        ids.push_back(static_cast<Item*>(e->key)->id);
    return ids;
}

class Pool {
public:
    Item* Make(int id, long hash) {
        items.push_back(std::make_unique<Item>(id, hash));
        return items.back().get();
    }
    Item* Make(int id) { return Make(id, id); }

private:
    std::vector<std::unique_ptr<Item>> items;
};

TEST(GHashtableTest, ZeroCapacityHasOneBucketAndGrowsToThreeOnFirstPut) {
    Pool pool;
    GHashtable t(0, ItemHash, ItemCompare, ItemCompare);
    EXPECT_EQ(t.GetTableSize(), 1);
    EXPECT_TRUE(t.IsEmpty());
    Item* k = pool.Make(1);
    Item* v = pool.Make(100);
    EXPECT_EQ(t.Put(k, v), nullptr);
    EXPECT_EQ(t.GetTableSize(), 3);
    EXPECT_EQ(t.GetSize(), 1);
    EXPECT_EQ(t.Get(k), v);
    // Threshold of 3 buckets is 2: the third new key grows the table again.
    t.Put(pool.Make(2), v);
    EXPECT_EQ(t.GetTableSize(), 3);
    t.Put(pool.Make(3), v);
    EXPECT_EQ(t.GetTableSize(), 7);
}

// A huge load factor leaves the threshold beyond the int range: the table
// never grows. One that is not a positive finite number works as the
// default; a tiny one is raised so far that growth stays proportional to
// the entries (it would otherwise double the table on every new key).
TEST(GHashtableTest, LoadFactorsOutsideTheUsefulRangeAreTamed) {
    Pool pool;
    constexpr int kKeys = 200;
    std::vector<Item*> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back(pool.Make(i));
    auto fill = [&](GHashtable& t) {
        for (Item* k : keys) t.Put(k, k);
        EXPECT_EQ(t.GetSize(), kKeys);
        for (Item* k : keys) EXPECT_EQ(t.Get(k), k);
    };
    GHashtable never(5, 1e12f, ItemHash, ItemCompare, ItemCompare);
    fill(never);
    EXPECT_EQ(never.GetTableSize(), 5);

    GHashtable reference(1, ItemHash, ItemCompare, ItemCompare);
    fill(reference);
    const float notUsable[] = {0.0f, -0.0f, -1.0f, -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float lf : notUsable) {
        SCOPED_TRACE(lf);
        GHashtable t(1, lf, ItemHash, ItemCompare, ItemCompare);
        fill(t);
        EXPECT_EQ(t.GetTableSize(), reference.GetTableSize());
    }
    for (float lf : {std::numeric_limits<float>::denorm_min(), 1e-30f, 1e-3f}) {
        SCOPED_TRACE(lf);
        GHashtable t(1, lf, ItemHash, ItemCompare, ItemCompare);
        fill(t);
        EXPECT_LE(t.GetTableSize(), 64 * kKeys);
        EXPECT_GT(t.GetTableSize(), reference.GetTableSize());
    }
}

TEST(GHashtableTest, GrowsAtThresholdToTwiceNPlusOneAndKeepsEveryKey) {
    Pool pool;
    GHashtable t(314, 0.75f, ItemHash, ItemCompare, ItemCompare);
    std::vector<Item*> keys;
    for (int i = 0; i < 235; ++i) {
        keys.push_back(pool.Make(i * 7919));
        t.Put(keys.back(), keys.back());
    }
    EXPECT_EQ(t.GetTableSize(), 314);
    // Replacing an existing key at the threshold adds nothing and never grows.
    EXPECT_EQ(t.Put(keys[0], keys[1]), keys[0]);
    EXPECT_EQ(t.GetTableSize(), 314);
    t.Put(keys[0], keys[0]);

    keys.push_back(pool.Make(-1));
    t.Put(keys.back(), keys.back());
    EXPECT_EQ(t.GetTableSize(), 629);
    EXPECT_EQ(t.GetSize(), 236);
    for (Item* k : keys) {
        Item probe(k->id, k->hash);
        EXPECT_EQ(t.Get(&probe), k) << k->id;
    }
    // The new threshold is 471.
    for (int i = 0; i < 471 - 236; ++i)
        t.Put(pool.Make(1000000 + i), nullptr);
    EXPECT_EQ(t.GetTableSize(), 629);
    t.Put(pool.Make(-2), nullptr);
    EXPECT_EQ(t.GetTableSize(), 1259);
}

TEST(GHashtableTest, GrowthRelinksEntriesFromTheLastOldBucketFirst) {
    Pool pool;
    // Two buckets, threshold 3. Hashes 0 and 10 share old bucket 0 (chain
    // 10, 0); hash 5 lies in old bucket 1. All of them, and the new key 15,
    // meet in bucket 0 of the five new buckets.
    GHashtable t(2, 1.5f, ItemHash, ItemCompare, ItemCompare);
    t.Put(pool.Make(0), nullptr);
    t.Put(pool.Make(10), nullptr);
    t.Put(pool.Make(5), nullptr);
    EXPECT_EQ(Chain(t, 0), (std::vector<int>{10, 0}));
    EXPECT_EQ(Chain(t, 1), (std::vector<int>{5}));
    t.Put(pool.Make(15), nullptr);  // size 3 >= threshold 3: grows first
    ASSERT_EQ(t.GetTableSize(), 5);
    // Old bucket 1 is moved first and so ends at the tail; old bucket 0 is
    // moved from its head, each entry going to the head of the new chain;
    // the new key goes in last, at the head.
    EXPECT_EQ(Chain(t, 0), (std::vector<int>{15, 0, 10, 5}));
}

TEST(GHashtableTest, PutReplacesAndPutValueAddsPerDistinctValue) {
    Pool pool;
    GHashtable t(11, ItemHash, ItemCompare, ItemCompare);
    Item* k = pool.Make(4);
    Item* a = pool.Make(1);
    Item* b = pool.Make(2);
    Item* bCopy = pool.Make(2);

    EXPECT_EQ(t.Put(k, a), nullptr);
    EXPECT_EQ(t.Put(k, b), a);
    EXPECT_EQ(t.GetSize(), 1);
    EXPECT_EQ(t.Get(k), b);

    // b is stored: an equal value replaces it, a different one adds an entry.
    EXPECT_EQ(t.PutValue(k, bCopy), b);
    EXPECT_EQ(t.GetSize(), 1);
    EXPECT_EQ(t.PutValue(k, a), nullptr);
    EXPECT_EQ(t.GetSize(), 2);
    EXPECT_EQ(t.GetValue(k, a), a);
    EXPECT_EQ(t.GetValue(k, b), bCopy);
    Item other(3);
    EXPECT_EQ(t.GetValue(k, &other), nullptr);

    EXPECT_EQ(t.RemoveValue(k, &other), nullptr);
    EXPECT_EQ(t.RemoveValue(k, bCopy), bCopy);
    EXPECT_EQ(t.GetSize(), 1);
    EXPECT_EQ(t.Get(k), a);
}

TEST(GHashtableTest, GetIgnoresStoredHashesWhilePutCompares) {
    Pool pool;
    GHashtable t(7, ItemHash, ItemCompare, ItemCompare);
    // Equal under the key compare, hashes 1 and 8 fall into bucket 1 of 7.
    Item* first = pool.Make(5, 1);
    Item* second = pool.Make(5, 8);
    Item* v1 = pool.Make(100);
    Item* v2 = pool.Make(200);
    t.Put(first, v1);
    EXPECT_EQ(t.Get(first), v1);
    EXPECT_EQ(t.Get(second), v1);
    EXPECT_EQ(t.Put(second, v2), nullptr);
    EXPECT_EQ(t.GetSize(), 2);
}

TEST(GHashtableTest, RemoveTakesTheEntryMetFirstOfAKeyStoredTwice) {
    Pool pool;
    GHashtable t(7, ItemHash, ItemCompare, ItemCompare);
    Item* k = pool.Make(3);
    Item* older = pool.Make(1);
    Item* newer = pool.Make(2);
    t.PutValue(k, older);
    t.PutValue(k, newer);
    EXPECT_EQ(t.Remove(k), newer);
    EXPECT_EQ(t.GetSize(), 1);
    EXPECT_EQ(t.Get(k), older);
    EXPECT_EQ(t.Remove(k), older);
    EXPECT_EQ(t.Remove(k), nullptr);
    EXPECT_TRUE(t.IsEmpty());
}

TEST(GHashtableTest, NullValueAndMissingKeyLookAlikeExceptThroughFindEntry) {
    Pool pool;
    GHashtable t(7, ItemHash, ItemCompare, ItemCompare);
    Item* k = pool.Make(2);
    Item missing(9);
    t.Put(k, nullptr);
    EXPECT_EQ(t.Get(k), nullptr);
    EXPECT_EQ(t.Get(&missing), nullptr);
    ASSERT_NE(t.FindEntry(k), nullptr);
    EXPECT_EQ(t.FindEntry(k)->key, k);
    EXPECT_EQ(t.FindEntry(&missing), nullptr);
}

TEST(GHashtableTest, NegativeHashSelectsTheBucketOfItsValueWithoutSignBit) {
    Pool pool;
    GHashtable t(13, ItemHash, ItemCompare, ItemCompare);
    const long hash = -5;
    const int expected = static_cast<int>((hash & 0x7fffffffL) % 13);
    Item* k = pool.Make(1, hash);
    t.Put(k, nullptr);
    ASSERT_NE(t.GetHashEntryTable()[expected], nullptr);
    EXPECT_EQ(t.GetHashEntryTable()[expected]->key, k);
    EXPECT_EQ(t.GetHashEntryTable()[expected]->hash, hash);  // stored unmasked
    EXPECT_EQ(t.Get(k), nullptr);
    EXPECT_NE(t.FindEntry(k), nullptr);
}

TEST(GHashtableTest, IteratorYieldsEveryEntryOnceInBucketOrder) {
    Pool pool;
    {
        // Every entry in bucket 0.
        GHashtable t(5, ItemHash, ItemCompare, ItemCompare);
        for (int id : {0, 5, 10})
            t.Put(pool.Make(id), nullptr);
        GHashtableIterator it(&t);
        std::vector<int> seen;
        while (it.hasNext())
            seen.push_back(static_cast<Item*>(GHashtableIterator::Entry(it.next())->key)->id);
        EXPECT_EQ(seen, (std::vector<int>{10, 5, 0}));
        EXPECT_FALSE(it.hasNext());
    }
    {
        GHashtable t(5, ItemHash, ItemCompare, ItemCompare);
        GHashtableIterator empty(&t);
        EXPECT_FALSE(empty.hasNext());
        for (int id : {3, 1, 8, 4, 6, 2})
            t.Put(pool.Make(id), pool.Make(id * 10));
        std::vector<int> seen;
        GHashtableIterator it(&t);
        while (it.hasNext()) {
            GHashtableEntry* e = GHashtableIterator::Entry(it.next());
            EXPECT_EQ(static_cast<Item*>(e->value)->id, static_cast<Item*>(e->key)->id * 10);
            seen.push_back(static_cast<Item*>(e->key)->id);
        }
        // Buckets in ascending order (table grew to 11), each chain head first.
        ASSERT_EQ(t.GetTableSize(), 11);
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 6, 8}));
    }
}

TEST(GHashtableTest, ClearKeepsTheBucketsAndClearWithValueDeletesValues) {
    Pool pool;
    int deaths = 0;
    GHashtable t(3, ItemHash, ItemCompare, ItemCompare);
    for (int i = 0; i < 5; ++i)
        t.Put(pool.Make(i), nullptr);
    const int buckets = t.GetTableSize();
    t.Clear();
    EXPECT_EQ(t.GetSize(), 0);
    EXPECT_EQ(t.GetTableSize(), buckets);
    for (int i = 0; i < buckets; ++i)
        EXPECT_EQ(t.GetHashEntryTable()[i], nullptr);

    for (int i = 0; i < 4; ++i)
        t.Put(pool.Make(i), new CountedValue(&deaths));
    t.Put(pool.Make(9), nullptr);  // null values are skipped
    t.ClearWithValue();
    EXPECT_EQ(deaths, 4);
    EXPECT_TRUE(t.IsEmpty());
    Item probe(1);
    EXPECT_EQ(t.Get(&probe), nullptr);
}

TEST(GHashtableTest, AgreesWithAReferenceMapUnderMixedOperations) {
    Pool pool;
    GHashtable t(1, ItemHash, ItemCompare, ItemCompare);
    std::map<int, Item*> reference;
    std::vector<Item*> keys;
    for (int i = 0; i < 400; ++i)
        keys.push_back(pool.Make(i * 37 % 211 - 100));
    unsigned state = 12345;
    for (int step = 0; step < 3000; ++step) {
        state = state * 1103515245u + 12345u;
        Item* k = keys[(state >> 8) % keys.size()];
        Item* v = keys[(state >> 16) % keys.size()];
        if ((state >> 4) % 3 == 0) {
            auto it = reference.find(k->id);
            GObj* expected = it == reference.end() ? nullptr : it->second;
            ASSERT_EQ(t.Remove(k), expected);
            if (it != reference.end())
                reference.erase(it);
        } else {
            auto it = reference.find(k->id);
            GObj* expected = it == reference.end() ? nullptr : it->second;
            ASSERT_EQ(t.Put(k, v), expected);
            reference[k->id] = v;
        }
        ASSERT_EQ(t.GetSize(), static_cast<int>(reference.size()));
    }
    for (Item* k : keys) {
        auto it = reference.find(k->id);
        EXPECT_EQ(t.Get(k), it == reference.end() ? nullptr : it->second);
    }
}

}  // namespace
