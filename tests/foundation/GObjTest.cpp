// The object root: tag, copy protocol and arena placement.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/GObj.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Has state and overrides Copy, but not Duplicate.
class Counter : public GObj {
public:
    Counter() = default;
    // The base constructor gets tag 3, which the arena test later checks survives placement in the
    // arena.
    explicit Counter(int v) : GObj(3), value(v) {}
    // The cast is unchecked, so `other` must be a Counter or a class derived from it.
    void Copy(GObj* other) override { value = static_cast<Counter*>(other)->value; }
    int value = 0;
};

// Follows the two steps of Duplicate.
class Named : public Counter {
public:
    Named() = default;
    Named(int v, int w) : Counter(v), weight(w) {}
    // Chaining to Counter::Copy first copies `value`, then `weight` is copied here, so a Named
    // copy gets both levels of state.
    void Copy(GObj* other) override {
        Counter::Copy(other);
        weight = static_cast<Named*>(other)->weight;
    }
    // Default construction gives a tag of 0, and Copy then brings over only the state, so the
    // duplicate keeps tag 0 while matching the fields.
    GObj* Duplicate() override {
        Named* copy = new Named();
        copy->Copy(this);
        return copy;
    }
    int weight = 0;
};

}  // namespace

// 0xFFFFFFFF checks that the full 32-bit value is kept; the copy constructor and assignment both
// carry the tag across, unlike Copy.
TEST(GObj, TagIsSetByTheConstructorAndCopiedWithTheObject) {
    EXPECT_EQ(GObj().tag, 0u);
    EXPECT_EQ(GObj(5).tag, 5u);
    EXPECT_EQ(GObj(0xFFFFFFFFul).tag, 0xFFFFFFFFu);
    GObj a(17);
    GObj b(a);
    EXPECT_EQ(b.tag, 17u);
    GObj c(2);
    c = a;
    EXPECT_EQ(c.tag, 17u);
}

// The base Duplicate makes a new object, not an alias, with tag 0 rather than the original's 5;
// the caller owns it and must delete it.
TEST(GObj, DuplicateOfAPlainObjectIsAFreshObjectWithTagZero) {
    GObj original(5);
    GObj* copy = original.Duplicate();
    ASSERT_NE(copy, &original);
    EXPECT_EQ(copy->tag, 0u);
    EXPECT_EQ(original.tag, 5u);
    delete copy;
}

TEST(GObj, DuplicateMakesTheNewObjectCopyTheOldOne) {
    Named original(4, 9);
    GObj* copy = original.Duplicate();
    Named* named = static_cast<Named*>(copy);
    EXPECT_EQ(named->value, 4);
    EXPECT_EQ(named->weight, 9);
    EXPECT_EQ(named->tag, 0u);  // Copy leaves the tag alone
    delete copy;

    // A class that does not override Duplicate yields a plain GObj: the
    // copy gets none of the state.
    Counter counter(8);
    // Counter inherits GObj::Duplicate, so the result's dynamic type is plain GObj, which the
    // typeid comparison below confirms.
    GObj* plain = counter.Duplicate();
    EXPECT_EQ(plain->tag, 0u);
    GObj base;
    EXPECT_EQ(typeid(*plain), typeid(base));
    delete plain;
}

TEST(GObj, ArenaFormPlacesTheObjectInTheArena) {
    GMemoryAllocator arena(256, 256);
    Counter* a = new (&arena) Counter(11);
    Counter* b = new (&arena) Counter(12);
    EXPECT_EQ(a->value, 11);
    EXPECT_EQ(b->value, 12);
    EXPECT_EQ(a->tag, 3u);
    // The slot is the object size rounded up to a multiple of 8: a 20-byte object, for example,
    // takes (20 + 7) / 8 * 8 = 24 bytes, so the second object starts one slot after the first.
    const std::ptrdiff_t slot = static_cast<std::ptrdiff_t>((sizeof(Counter) + 7) / 8 * 8);
    EXPECT_EQ(reinterpret_cast<char*>(b) - reinterpret_cast<char*>(a), slot);
    EXPECT_EQ(arena.GetHeadUsed(), 2 * slot);
    // Never deleted: released with the arena.
}

// Calling the default remove and init before iterating must leave Once untouched, so hasNext is
// still true; init also accepts a null argument.
TEST(GIterator, DefaultRemoveAndInitDoNothing) {
    class Once : public GIterator {
    public:
        bool hasNext() override { return !done; }
        GObj* next() override {
            done = true;
            return &item;
        }
        bool done = false;
        GObj item;
    } it;
    it.remove();
    it.init(nullptr);
    EXPECT_TRUE(it.hasNext());
    EXPECT_EQ(it.next(), &it.item);
    EXPECT_FALSE(it.hasNext());
}
