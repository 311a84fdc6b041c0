#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <trelvik/terrain/detail/G3TMemory.h>

using namespace trelvik::detail;

// Arrays below, at and around the huge-page thresholds: every byte asked for
// can be written and read back (a short mapping would fault or be caught by
// the sanitizer), large arrays start on a huge page boundary, and the count
// of mapped bytes comes back to where it was once they are freed.
TEST(G3TMemory, ArraysAroundTheHugePageSizesHoldEveryByte)
{
    constexpr std::size_t kHuge = g3t_memory::kHugePageBytes;
    const struct {
        std::size_t bytes;
        bool large;
        std::size_t huge; // leading bytes offered as huge pages
    } cases[] = {
        {24, false, 0},
        {kHuge / 2 - 1, false, 0},
        {kHuge / 2, true, kHuge},
        {kHuge - 8, true, kHuge},
        {kHuge, true, kHuge},
        {kHuge + kHuge / 2 - 1, true, kHuge},
        {kHuge + kHuge / 2, true, 2 * kHuge},
        {5 * kHuge + 12345, true, 5 * kHuge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(g3t_memory::IsLarge(c.bytes), c.large);
        EXPECT_EQ(g3t_memory::HugeBytes(c.bytes), c.huge);
        const std::size_t before = g3t_memory::Mapped().live.load();
        auto* p = static_cast<unsigned char*>(g3t_memory::Allocate(c.bytes));
        ASSERT_NE(p, nullptr);
        if (c.large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHuge, 0u);
        }
        for (std::size_t i = 0; i < c.bytes; i += 4096)
            p[i] = static_cast<unsigned char>(i >> 12);
        p[c.bytes - 1] = 0xA5;
        for (std::size_t i = 0; i < c.bytes; i += 4096)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i >> 12)) << i;
        EXPECT_EQ(p[c.bytes - 1], 0xA5);
        g3t_memory::Free(p, c.bytes);
        EXPECT_EQ(g3t_memory::Mapped().live.load(), before);
    }
}

// The working vectors of the kernel grow through the same storage: values
// survive each reallocation across the thresholds.
TEST(G3TMemory, LargeVectorsKeepTheirValuesWhileGrowing)
{
    std::vector<std::uint64_t, G3TLargeAllocator<std::uint64_t>> v;
    for (std::uint64_t i = 0; i < 700000; ++i)
        v.push_back(i * 2654435761u);
    for (std::uint64_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], i * 2654435761u) << i;
}
