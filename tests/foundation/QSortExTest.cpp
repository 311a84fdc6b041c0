// The context-carrying quicksort: results, its fixed order of equal items,
// and its trivial cases.
#include <trelvik/foundation/GCollection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Records of `width` bytes: a key in the first byte(s), a unique id after
// it when there is room, filler bytes derived from the id.
struct Layout {
    unsigned width;
    bool wideKey() const { return width >= 4; }
    bool hasId() const { return width >= 8; }
};

struct CompareContext {
    Layout layout;
    int calls = 0;
};

std::int32_t KeyOf(const unsigned char* r, const Layout& l) {
    if (!l.wideKey()) return r[0];
    std::int32_t k;
    std::memcpy(&k, r, sizeof k);
    return k;
}

int CompareRecords(const void* a, const void* b, const void* context) {
    CompareContext* c = const_cast<CompareContext*>(static_cast<const CompareContext*>(context));
    ++c->calls;
    const std::int32_t x = KeyOf(static_cast<const unsigned char*>(a), c->layout);
    const std::int32_t y = KeyOf(static_cast<const unsigned char*>(b), c->layout);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<unsigned char> MakeRecords(const Layout& l, const std::vector<std::int32_t>& keys) {
    std::vector<unsigned char> data(keys.size() * l.width);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        unsigned char* r = &data[i * l.width];
        if (l.wideKey()) {
            std::memcpy(r, &keys[i], 4);
        } else {
            r[0] = static_cast<unsigned char>(keys[i]);
        }
        if (l.hasId()) {
            const std::uint32_t id = static_cast<std::uint32_t>(i);
            std::memcpy(r + 4, &id, 4);
            for (unsigned b = 8; b < l.width; ++b) r[b] = static_cast<unsigned char>(id * 7 + b);
        }
    }
    return data;
}

std::vector<std::int32_t> Keys(const char* pattern, int n, std::mt19937& rng) {
    std::vector<std::int32_t> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::int32_t& k = keys[static_cast<std::size_t>(i)];
        if (std::strcmp(pattern, "random") == 0) k = static_cast<std::int32_t>(rng() % 200);
        else if (std::strcmp(pattern, "sorted") == 0) k = i % 256;
        else if (std::strcmp(pattern, "reversed") == 0) k = (n - i) % 256;
        else if (std::strcmp(pattern, "equal") == 0) k = 42;
        else k = static_cast<std::int32_t>(rng() % 3);  // few distinct
    }
    return keys;
}

}  // namespace

TEST(QSortEx, SortsRecordsOfEveryWidthAndKeepsThemWhole) {
    std::mt19937 rng(1234);
    for (unsigned width : {1u, 4u, 8u, 12u, 24u}) {
        for (int n : {2, 3, 8, 9, 10, 17, 64, 1000}) {
            for (const char* pattern : {"random", "sorted", "reversed", "equal", "few"}) {
                const Layout l{width};
                const std::vector<std::int32_t> keys = Keys(pattern, n, rng);
                std::vector<unsigned char> data = MakeRecords(l, keys);
                CompareContext ctx{l};
                QSortEx(data.data(), static_cast<unsigned>(n), width, CompareRecords, &ctx);

                std::vector<std::int32_t> expected = keys;
                if (!l.wideKey())
                    for (std::int32_t& k : expected) k &= 0xFF;
                std::sort(expected.begin(), expected.end());
                std::vector<bool> seen(static_cast<std::size_t>(n), false);
                for (int i = 0; i < n; ++i) {
                    const unsigned char* r = &data[static_cast<std::size_t>(i) * width];
                    ASSERT_EQ(KeyOf(r, l), expected[static_cast<std::size_t>(i)])
                        << "width " << width << " n " << n << " " << pattern << " at " << i;
                    if (l.hasId()) {
                        std::uint32_t id;
                        std::memcpy(&id, r + 4, 4);
                        ASSERT_LT(id, static_cast<std::uint32_t>(n));
                        ASSERT_FALSE(seen[id]) << "record duplicated";
                        seen[id] = true;
                        ASSERT_EQ(KeyOf(r, l), keys[id]) << "record torn";
                        for (unsigned b = 8; b < width; ++b)
                            ASSERT_EQ(r[b], static_cast<unsigned char>(id * 7 + b)) << "record torn";
                    }
                }
            }
        }
    }
}

TEST(QSortEx, TrivialCallsTouchNothing) {
    const Layout l{8};
    std::vector<unsigned char> data = MakeRecords(l, {3, 1, 2});
    const std::vector<unsigned char> before = data;
    CompareContext ctx{l};
    QSortEx(data.data(), 1, 8, CompareRecords, &ctx);
    QSortEx(data.data(), 0, 8, CompareRecords, &ctx);
    QSortEx(data.data(), 3, 0, CompareRecords, &ctx);
    QSortEx(nullptr, 0, 8, CompareRecords, &ctx);
    EXPECT_EQ(data, before);
    EXPECT_EQ(ctx.calls, 0);
}

// The order of equal items is part of the result: callers rely on it.
namespace {

std::vector<std::uint32_t> IdsAfterSorting(const std::vector<std::int32_t>& keys, int* calls) {
    const Layout l{8};
    std::vector<unsigned char> data = MakeRecords(l, keys);
    CompareContext ctx{l};
    QSortEx(data.data(), static_cast<unsigned>(keys.size()), 8, CompareRecords, &ctx);
    std::vector<std::uint32_t> ids(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) std::memcpy(&ids[i], &data[i * 8 + 4], 4);
    *calls = ctx.calls;
    return ids;
}

}  // namespace

TEST(QSortEx, EightItemsUseTheSelectionSortOnly) {
    // Each pass moves the first of the equal maxima to the end.
    int calls = 0;
    EXPECT_EQ(IdsAfterSorting(std::vector<std::int32_t>(8, 5), &calls),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(calls, 7 + 6 + 5 + 4 + 3 + 2 + 1);
}

TEST(QSortEx, NineItemsArePartitionedOnce) {
    // The middle item becomes the pivot at the front; with all keys equal
    // both cursors run through and nothing else moves.
    int calls = 0;
    EXPECT_EQ(IdsAfterSorting(std::vector<std::int32_t>(9, 5), &calls),
              (std::vector<std::uint32_t>{4, 1, 2, 3, 0, 5, 6, 7, 8}));
    EXPECT_EQ(calls, 16);
}

TEST(QSortEx, EqualKeysAmongOthersEndInAFixedOrder) {
    // Pivot 3 (id 4) goes to the front; the partition exchanges ids 1 and 8,
    // then 3 and 5, and puts the pivot at index 3. The upper part (4 items)
    // is larger by one byte's measure and deferred; both parts are then
    // selection-sorted, which reverses runs of equal keys.
    int calls = 0;
    const std::vector<std::uint32_t> ids = IdsAfterSorting({3, 7, 1, 7, 3, 1, 3, 7, 1}, &calls);
    EXPECT_EQ(calls, 11 + 3 + 6);  // partition, then the two parts
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{8, 2, 5, 4, 0, 6, 7, 1, 3}));
}

TEST(QSortEx, ContextReachesEveryComparison) {
    struct Ctx { int calls; const Ctx* self; };
    Ctx ctx{0, &ctx};
    std::vector<int> v = {5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4};
    auto cmp = [](const void* a, const void* b, const void* c) {
        Ctx* x = const_cast<Ctx*>(static_cast<const Ctx*>(c));
        if (x->self != x) return 0;
        ++x->calls;
        const int p = *static_cast<const int*>(a), q = *static_cast<const int*>(b);
        return (p > q) - (p < q);
    };
    QSortEx(v.data(), static_cast<unsigned>(v.size()), sizeof(int), cmp, &ctx);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_GT(ctx.calls, 0);
}

TEST(QSortEx, LongRunsAndRepeatedPatternsSortWithoutTrouble) {
    // Sorted, reversed and sawtooth inputs of 100000 pointers-sized entries.
    const int n = 100000;
    for (int shape = 0; shape < 3; ++shape) {
        std::vector<std::uint64_t> v(n);
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t>(i)] = shape == 0 ? i : shape == 1 ? n - i : i % 97;
        auto cmp = [](const void* a, const void* b, const void*) {
            const std::uint64_t p = *static_cast<const std::uint64_t*>(a);
            const std::uint64_t q = *static_cast<const std::uint64_t*>(b);
            return (p > q) - (p < q);
        };
        QSortEx(v.data(), n, sizeof(std::uint64_t), cmp, nullptr);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << shape;
    }
}
