// Arenas: rounding, block choice, alignment and large requests.
#include <trelvik/foundation/GMemoryAllocator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

char* At(void* p) { return static_cast<char*>(p); }

}  // namespace

TEST(GMemoryAllocator, DefaultSizesAndTheFirstBlock) {
    GMemoryAllocator arena;
    EXPECT_EQ(arena.GetFirstBlockBytes(), 4096);
    EXPECT_EQ(arena.GetLaterBlockBytes(), 65536);
    EXPECT_EQ(arena.GetHeadCapacity(), 4096);
    EXPECT_EQ(arena.GetHeadUsed(), 0);
    GMemoryAllocator custom(100, 200);
    EXPECT_EQ(custom.GetFirstBlockBytes(), 100);
    EXPECT_EQ(custom.GetLaterBlockBytes(), 200);
    EXPECT_EQ(custom.GetHeadCapacity(), 100);
}

TEST(GMemoryAllocator, RequestsAreRoundedToEightBytesAndAligned) {
    GMemoryAllocator arena;
    struct Case { int bytes, used; };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {15, 16}, {16, 16}, {17, 24}};
    char* previous = nullptr;
    int total = 0;
    for (const Case& c : cases) {
        char* p = At(arena.alloc(c.bytes));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << c.bytes;
        if (previous == nullptr) {
            previous = p;
        } else {
            EXPECT_EQ(p, previous + total) << c.bytes;
        }
        std::memset(p, 0x11, static_cast<std::size_t>(c.bytes));
        total += c.used;
        EXPECT_EQ(arena.GetHeadUsed(), total) << c.bytes;
    }
}

TEST(GMemoryAllocator, ZeroBytesReturnsTheCurrentPositionWithoutUsingSpace) {
    GMemoryAllocator arena;
    char* a = At(arena.alloc(24));
    char* zero = At(arena.alloc(0));
    EXPECT_EQ(zero, a + 24);
    EXPECT_EQ(arena.GetHeadUsed(), 24);
    EXPECT_EQ(At(arena.alloc(8)), zero);
}

TEST(GMemoryAllocator, LargeRequestsGetABlockOfTheirOwnAndTheHeadStaysCurrent) {
    GMemoryAllocator arena;
    char* first = At(arena.alloc(3000));
    EXPECT_EQ(arena.GetHeadUsed(), 3000);  // 1096 bytes left

    // 2504 after rounding: not less than half of 4096.
    char* own = At(arena.alloc(2500));
    std::memset(own, 0x22, 2500);
    EXPECT_TRUE(own < first || own >= first + 4096);
    EXPECT_EQ(arena.GetHeadCapacity(), 4096);
    EXPECT_EQ(arena.GetHeadUsed(), 3000);

    // Still served from the first block.
    char* rest = At(arena.alloc(1000));
    EXPECT_EQ(rest, first + 3000);
    EXPECT_EQ(arena.GetHeadUsed(), 4000);

    char* huge = At(arena.alloc(100000));
    std::memset(huge, 0x33, 100000);
    EXPECT_EQ(arena.GetHeadUsed(), 4000);
}

TEST(GMemoryAllocator, AMidSizedRequestThatDoesNotFitStartsANewRegularBlock) {
    GMemoryAllocator arena;
    char* first = At(arena.alloc(3000));
    char* next = At(arena.alloc(2000));  // below half of 4096
    EXPECT_TRUE(next < first || next >= first + 4096);
    EXPECT_EQ(arena.GetHeadCapacity(), 65536);
    EXPECT_EQ(arena.GetHeadUsed(), 2000);
    EXPECT_EQ(At(arena.alloc(8)), next + 2000);
}

TEST(GMemoryAllocator, ARequestLargerThanARegularBlockNeverRunsPastABlockEnd) {
    // The first block is far larger than the later ones: 5000 bytes fit no
    // regular 256-byte block and are below half the first block.
    GMemoryAllocator arena(20000, 256);
    char* first = At(arena.alloc(19000));
    char* p = At(arena.alloc(5000));
    std::memset(p, 0x44, 5000);  // an overrun would be reported under ASan
    EXPECT_EQ(arena.GetHeadCapacity(), 20000);
    EXPECT_EQ(arena.GetHeadUsed(), 19000);
    EXPECT_EQ(At(arena.alloc(1000)), first + 19000);
    EXPECT_EQ(arena.GetHeadUsed(), 20000);
    // Once the first block is full, an ordinary request opens a regular block.
    char* q = At(arena.alloc(200));
    std::memset(q, 0x55, 200);
    EXPECT_EQ(arena.GetHeadCapacity(), 256);
    EXPECT_EQ(arena.GetHeadUsed(), 200);
}

TEST(GMemoryAllocator, ManyBlocksStayValidUntilTheArenaGoes) {
    // Every block of the chain is freed by the destructor (checked for leaks
    // in the sanitizer build); everything handed out stays valid until then.
    GMemoryAllocator* arena = new GMemoryAllocator(64, 128);
    std::uint64_t* cells[500];
    for (int i = 0; i < 500; ++i) {
        cells[i] = static_cast<std::uint64_t*>(arena->alloc(i % 3 == 0 ? 100 : 24));
        *cells[i] = static_cast<std::uint64_t>(i);
    }
    for (int i = 0; i < 500; ++i) EXPECT_EQ(*cells[i], static_cast<std::uint64_t>(i));
    delete arena;
}
