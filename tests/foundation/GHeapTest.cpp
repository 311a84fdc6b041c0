// Class pools, their lock, and the pooled-class pattern.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GMemoryAllocator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__linux__)
#include <cerrno>
#include <sys/mman.h>
#endif

namespace {

GHeapBlock* BlockAt(GArrayCollection* list, int i) { return static_cast<GHeapBlock*>(list->get(i)); }

// The block that holds the slot whose payload is p (read from the slot head).
GHeapBlock* BlockOf(GHeap& heap, void* p) {
    for (GArrayCollection* list : {heap.GetFreeBlocks(), heap.GetFullBlocks()})
        for (int i = 0; i < list->size(); ++i) {
            GHeapBlock* b = BlockAt(list, i);
            char* first = static_cast<char*>(b->memory);
            if (p >= first && p < first + b->memoryBytes) return b;
        }
    return nullptr;
}

// A pool under a seeded run of allocations and frees, traced so that two
// pools set up differently can be compared step by step: each slot as its
// block's ordinal (blocks numbered as they appear) and offset, and the block
// lists with their free counts.
struct TracedPool {
    GHeap heap;
    std::map<GHeapBlock*, int> ordinal;
    int made = 0;
    std::vector<void*> live;
    TracedPool(int elemSize, int blockBytes) : heap("x", elemSize, blockBytes) {}
    // (block ordinal, offset of the payload in the block's memory)
    std::pair<int, std::ptrdiff_t> Place(void* p) {
        GHeapBlock* b = BlockOf(heap, p);
        if (b == nullptr) return {-1, 0};
        auto it = ordinal.find(b);
        if (it == ordinal.end()) it = ordinal.emplace(b, made++).first;
        return {it->second, static_cast<char*>(p) - static_cast<char*>(b->memory)};
    }
    std::vector<std::pair<int, int>> Lists() {
        std::vector<std::pair<int, int>> out;
        for (GArrayCollection* list : {heap.GetFreeBlocks(), heap.GetFullBlocks()}) {
            for (int i = 0; i < list->size(); ++i)
                out.push_back({ordinal.at(BlockAt(list, i)), BlockAt(list, i)->freeCount});
            out.push_back({-1, -1});
        }
        return out;
    }
    int Blocks() { return heap.GetFreeBlocks()->size() + heap.GetFullBlocks()->size(); }
    // Frees the k-th live slot (the last one takes its place); a block that
    // goes with it loses its ordinal.
    void FreeLive(std::size_t k) {
        void* p = live[k];
        live[k] = live.back();
        live.pop_back();
        GHeapBlock* gone = BlockOf(heap, p);
        heap.Free(p);
        if (BlockOf(heap, p) == nullptr) ordinal.erase(gone);
    }
};

bool AllZero(const void* p, std::size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] != 0) return false;
    return true;
}

bool InHeapList(GHeap* heap) {
    return GHeap::m_HeapList != nullptr && GHeap::m_HeapList->contains(reinterpret_cast<GObj*>(heap));
}

// Every listIndex matches the block's position in its list.
void ExpectListIndicesConsistent(GHeap& heap) {
    for (GArrayCollection* list : {heap.GetFreeBlocks(), heap.GetFullBlocks()})
        for (int i = 0; i < list->size(); ++i) EXPECT_EQ(BlockAt(list, i)->listIndex, i);
}

}  // namespace

TEST(GHeap, SlotsPerBlockFollowsTheElementSize) {
    struct Case { int elemSize, blockBytes, slots; };
    const Case cases[] = {
        {69, 65536, 950}, {40, 65536, 1639}, {152, 16384, 108}, {12, 4096, 342},
        {0, 4096, 4096}, {100000, 8192, 1}, {8192, 8192, 2},
    };
    for (const Case& c : cases) {
        GHeap heap("x", c.elemSize, c.blockBytes);
        EXPECT_EQ(heap.GetSlotsPerBlock(), c.slots) << c.elemSize << "/" << c.blockBytes;
        EXPECT_EQ(heap.GetElemSize(), c.elemSize);
    }
    GHeap twoArgs("y", 97);
    EXPECT_EQ(twoArgs.GetSlotsPerBlock(), 8192 / 97 + 1);
}

TEST(GHeap, NameIsAPrivateCopyAndThePoolIsRegisteredUntilDeleted) {
    char name[] = "G3Edge";
    GHeap* heap = new GHeap(name, 69, 65536);
    name[0] = 'X';
    EXPECT_STREQ(heap->GetName(), "G3Edge");
    EXPECT_TRUE(InHeapList(heap));
    const int listed = GHeap::m_HeapList->size();
    const GObj* asListed = reinterpret_cast<GObj*>(heap);
    delete heap;
    for (int i = 0; i < GHeap::m_HeapList->size(); ++i) EXPECT_NE(GHeap::m_HeapList->get(i), asListed);
    EXPECT_EQ(GHeap::m_HeapList->size(), listed - 1);
}

TEST(GHeap, FirstAllocCreatesOneBlockAndHandsOutItsHighestSlotZeroed) {
    GHeap heap("G3Edge", 69, 65536);
    EXPECT_EQ(heap.GetFreeBlocks()->size(), 0);
    void* p = heap.Alloc();
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 1);
    EXPECT_EQ(heap.GetFullBlocks()->size(), 0);
    GHeapBlock* block = BlockAt(heap.GetFreeBlocks(), 0);
    EXPECT_EQ(block->freeCount, 949);
    EXPECT_EQ(block->listIndex, 0);
    EXPECT_TRUE(AllZero(p, 69));
    // Slots of 8-byte head + 69 payload bytes padded to 72: the last of 950.
    const std::size_t stride = 8 + 72;
    EXPECT_EQ(block->memoryBytes, 950 * stride);
    EXPECT_EQ(static_cast<char*>(p), static_cast<char*>(block->memory) + 949 * stride + 8);
    // The next slot handed out is the one below it.
    void* q = heap.Alloc();
    EXPECT_EQ(static_cast<char*>(q), static_cast<char*>(p) - stride);
    heap.Free(q);
    heap.Free(p);
}

TEST(GHeap, ReusedSlotsAreZeroFilledAgain) {
    GHeap heap("x", 69, 65536);
    void* keep = heap.Alloc();  // keeps the block alive
    void* p = heap.Alloc();
    std::memset(p, 0xAB, 69);
    heap.Free(p);
    void* again = heap.Alloc();
    EXPECT_EQ(again, p);
    EXPECT_TRUE(AllZero(again, 69));
    heap.Free(again);
    heap.Free(keep);
}

// A reused slot comes back zeroed over its whole payload for sizes below,
// at and above the widths the pool clears with, and clearing stops at the
// slot: the payloads on either side keep their bytes.
TEST(GHeap, ZeroFillCoversThePayloadAndNothingBeyond) {
    for (int size : {1, 8, 12, 16, 17, 24, 69, 100, 255, 256, 300, 1000}) {
        GHeap heap("x", size, 16 * size);
        std::vector<unsigned char*> slots;
        for (int i = 0; i < 3; ++i) {
            slots.push_back(static_cast<unsigned char*>(heap.Alloc()));
            EXPECT_TRUE(AllZero(slots.back(), static_cast<std::size_t>(size))) << size;
            std::memset(slots.back(), 0xAB, static_cast<std::size_t>(size));
        }
        heap.Free(slots[1]);
        unsigned char* again = static_cast<unsigned char*>(heap.Alloc());
        ASSERT_EQ(again, slots[1]) << size;
        EXPECT_TRUE(AllZero(again, static_cast<std::size_t>(size))) << size;
        for (int i : {0, 2})
            for (int b = 0; b < size; ++b) ASSERT_EQ(slots[i][b], 0xAB) << size << " slot " << i << " byte " << b;
        for (unsigned char* q : slots) heap.Free(q);
    }
}

// Random Alloc and Free against a model of the pool that follows the rules
// step by step: blocks thread their slots so the highest comes first, Alloc
// takes the top slot of the last block with free space, a block that fills
// moves to the end of fullBlocks, a block that regains a slot moves to the
// end of freeBlocks, an empty block goes, and removals fill the gap with
// the last entry. Every returned address and both block lists, in order,
// must match the model after every call.
TEST(GHeap, AllocAndFreeFollowTheBlockListRulesExactly) {
    struct Model {
        std::vector<GHeapBlock*> freeList, fullList;
        std::map<GHeapBlock*, std::vector<void*>> stacks;  // free slots, top last
        static void Remove(std::vector<GHeapBlock*>& list, GHeapBlock* b) {
            auto it = std::find(list.begin(), list.end(), b);
            *it = list.back();
            list.pop_back();
        }
    };
    for (int elemSize : {24, 100000}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            GHeap heap("x", elemSize, elemSize == 24 ? 100 : 8192);  // 5 slots, or 1
            const int slots = heap.GetSlotsPerBlock();
            Model m;
            std::vector<void*> live;
            std::mt19937 rng(seed);
            for (int step = 0; step < 4000; ++step) {
                const bool alloc = live.empty() || rng() % 100 < (step < 2000 ? 60u : 40u);
                if (alloc) {
                    void* p = heap.Alloc();
                    GHeapBlock* b;
                    if (m.freeList.empty()) {
                        b = BlockOf(heap, p);
                        ASSERT_NE(b, nullptr);
                        ASSERT_EQ(m.stacks.count(b), 0u) << "a new block was expected";
                        const std::size_t stride = b->memoryBytes / static_cast<std::size_t>(slots);
                        std::vector<void*>& st = m.stacks[b];
                        for (int i = 0; i < slots; ++i)
                            st.push_back(static_cast<char*>(b->memory) + i * stride + GHeap::kSlotHeadBytes);
                        m.freeList.push_back(b);
                    } else {
                        b = m.freeList.back();
                    }
                    std::vector<void*>& st = m.stacks[b];
                    ASSERT_EQ(p, st.back()) << "seed " << seed << " step " << step;
                    st.pop_back();
                    if (st.empty()) {
                        m.freeList.pop_back();
                        m.fullList.push_back(b);
                    }
                    live.push_back(p);
                } else {
                    const std::size_t k = rng() % live.size();
                    void* p = live[k];
                    live[k] = live.back();
                    live.pop_back();
                    GHeapBlock* b = BlockOf(heap, p);
                    heap.Free(p);
                    std::vector<void*>& st = m.stacks[b];
                    st.push_back(p);
                    if (st.size() == 1) {
                        Model::Remove(m.fullList, b);
                        m.freeList.push_back(b);
                    } else if (static_cast<int>(st.size()) == slots) {
                        Model::Remove(m.freeList, b);
                        m.stacks.erase(b);
                    }
                }
                ASSERT_EQ(heap.GetFreeBlocks()->size(), static_cast<int>(m.freeList.size()));
                ASSERT_EQ(heap.GetFullBlocks()->size(), static_cast<int>(m.fullList.size()));
                for (std::size_t i = 0; i < m.freeList.size(); ++i)
                    ASSERT_EQ(BlockAt(heap.GetFreeBlocks(), static_cast<int>(i)), m.freeList[i]);
                for (std::size_t i = 0; i < m.fullList.size(); ++i)
                    ASSERT_EQ(BlockAt(heap.GetFullBlocks(), static_cast<int>(i)), m.fullList[i]);
            }
            ExpectListIndicesConsistent(heap);
            for (void* p : live) heap.Free(p);
        }
    }
}

// A pool whose blocks thread their free list lazily hands out the same
// slots in the same order as one whose blocks thread every slot when they
// are made: the same ordinal block and offset for every Alloc, and the same
// block lists with the same free counts after every call, over a seeded
// random run that fills, drains and refills blocks across their boundaries.
TEST(GHeap, LazyThreadingHandsOutTheSameSlotsAsThreadingWholeBlocks) {
    struct Case { int elemSize, blockBytes; };
    for (const Case c : {Case{24, 100}, Case{8, 16}, Case{69, 65536}, Case{100000, 8192}}) {
        for (unsigned seed : {7u, 8u}) {
            TracedPool lazy(c.elemSize, c.blockBytes), whole(c.elemSize, c.blockBytes);
            lazy.heap.SetThreadBlocksWhole(false);
            whole.heap.SetThreadBlocksWhole(true);
            std::mt19937 rng(seed);
            const int slots = lazy.heap.GetSlotsPerBlock();
            for (int step = 0; step < 6000; ++step) {
                // Phases that grow and shrink the pool by a few blocks, so
                // blocks are made, filled, emptied and deleted again.
                const unsigned growth = (step / (2 * slots + 50)) % 2 == 0 ? 65u : 35u;
                if (lazy.live.empty() || rng() % 100 < growth) {
                    void* a = lazy.heap.Alloc();
                    void* b = whole.heap.Alloc();
                    ASSERT_EQ(lazy.Place(a), whole.Place(b)) << c.elemSize << " seed " << seed << " step " << step;
                    lazy.live.push_back(a);
                    whole.live.push_back(b);
                } else {
                    const std::size_t k = rng() % lazy.live.size();
                    for (TracedPool* side : {&lazy, &whole}) side->FreeLive(k);
                }
                ASSERT_EQ(lazy.Lists(), whole.Lists()) << c.elemSize << " seed " << seed << " step " << step;
            }
            for (TracedPool* side : {&lazy, &whole})
                for (void* p : side->live) side->heap.Free(p);
        }
    }
}

// Blocks past the first few take their slots from huge-page chunks; the
// pool hands out the same slots, in the same blocks and lists, as when every
// block comes from the global heap.
TEST(GHeap, ChunkMemoryHandsOutTheSameSlotsAsTheGlobalHeap) {
    struct Case { int elemSize, blockBytes; };
    for (const Case c : {Case{24, 100}, Case{64, 4096}, Case{136, 65536}, Case{300000, 8192}}) {
        TracedPool chunked(c.elemSize, c.blockBytes), plain(c.elemSize, c.blockBytes);
        chunked.heap.SetBlocksFromChunks(true);
        plain.heap.SetBlocksFromChunks(false);
        std::mt19937 rng(31);
        const int slots = chunked.heap.GetSlotsPerBlock();
        int mostChunks = 0;
        for (int step = 0; step < 20000; ++step) {
            // Grow to a few dozen blocks, shrink to none, and grow again.
            const unsigned growth = (step / (30 * slots + 200)) % 2 == 0 ? 70u : 25u;
            if (chunked.live.empty() || rng() % 100 < growth) {
                void* a = chunked.heap.Alloc();
                void* b = plain.heap.Alloc();
                ASSERT_TRUE(AllZero(a, static_cast<std::size_t>(c.elemSize)));
                std::memset(a, 0x6B, static_cast<std::size_t>(c.elemSize));
                ASSERT_EQ(chunked.Place(a), plain.Place(b)) << c.elemSize << " step " << step;
                chunked.live.push_back(a);
                plain.live.push_back(b);
            } else {
                const std::size_t k = rng() % chunked.live.size();
                for (TracedPool* side : {&chunked, &plain}) side->FreeLive(k);
            }
            ASSERT_EQ(chunked.Lists(), plain.Lists()) << c.elemSize << " step " << step;
            EXPECT_EQ(plain.heap.GetChunkCount(), 0);
            if (chunked.Blocks() == 0) {
                ASSERT_EQ(chunked.heap.GetChunkCount(), 0) << "an emptied pool keeps a chunk";
            }
            mostChunks = std::max(mostChunks, chunked.heap.GetChunkCount());
        }
        // Only blocks of which a chunk holds several are carved.
        if (c.elemSize == 300000)
            EXPECT_EQ(mostChunks, 0);
        else
            EXPECT_GT(mostChunks, 0) << c.elemSize;
        for (TracedPool* side : {&chunked, &plain})
            for (void* p : side->live) side->heap.Free(p);
        EXPECT_EQ(chunked.heap.GetChunkCount(), 0);
    }
}

// A pool's chunk-served blocks lie in chunks aligned to their size; a chunk
// whose blocks are all gone is unmapped, except one kept (and reused first)
// while the pool still holds blocks.
TEST(GHeap, ChunksAreSharedByBlocksAndGoBackOnceTheirBlocksAreGone) {
    constexpr std::uintptr_t kChunk = std::uintptr_t(2) << 20;
    GHeap heap("x", 64, 4096);
    const int slots = heap.GetSlotsPerBlock();
    std::vector<std::vector<void*>> blocks;
    auto addBlock = [&]() {
        std::vector<void*> b;
        for (int i = 0; i < slots; ++i) b.push_back(heap.Alloc());
        blocks.push_back(b);
        return BlockOf(heap, b.front());
    };
    auto freeBlock = [&](std::size_t k) {
        for (void* p : blocks[k]) heap.Free(p);
        blocks[k].clear();
    };
    for (int i = 0; i < GHeap::kBlocksBeforeChunks; ++i) {
        addBlock();
        EXPECT_EQ(heap.GetChunkCount(), 0) << "the first blocks come from the global heap";
    }
    GHeapBlock* first = addBlock();
    ASSERT_EQ(heap.GetChunkCount(), 1);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(first->memory) & ~(kChunk - 1);
    // The chunk fills before a second one is mapped.
    int inFirst = 1;
    while (heap.GetChunkCount() == 1) {
        GHeapBlock* b = addBlock();
        if (heap.GetChunkCount() == 1) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->memory) & ~(kChunk - 1), base);
            EXPECT_LE(reinterpret_cast<std::uintptr_t>(b->memory) + b->memoryBytes, base + kChunk);
            ++inFirst;
        }
    }
    EXPECT_GE(inFirst, 8);
    ASSERT_EQ(heap.GetChunkCount(), 2);
    // The second chunk's only block goes: the chunk is kept, and the next
    // block takes the same memory.
    void* lastMemory = BlockOf(heap, blocks.back().front())->memory;
    freeBlock(blocks.size() - 1);
    EXPECT_EQ(heap.GetChunkCount(), 2);
    EXPECT_EQ(addBlock()->memory, lastMemory);
    // Emptying the first chunk while the second is in use unmaps nothing
    // but the one chunk beyond the kept one.
    const std::size_t firstChunked = GHeap::kBlocksBeforeChunks;
    for (std::size_t k = firstChunked; k < firstChunked + static_cast<std::size_t>(inFirst); ++k) freeBlock(k);
    EXPECT_EQ(heap.GetChunkCount(), 2);
    freeBlock(blocks.size() - 1);
    EXPECT_EQ(heap.GetChunkCount(), 1);
    for (std::size_t k = 0; k < blocks.size(); ++k) freeBlock(k);
    EXPECT_EQ(heap.GetFreeBlocks()->size() + heap.GetFullBlocks()->size(), 0);
    EXPECT_EQ(heap.GetChunkCount(), 0);
#if defined(__linux__)
    // Given back to the system: the first chunk's pages are no longer mapped.
    unsigned char resident = 0;
    errno = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(base), 4096, &resident), -1);
    EXPECT_EQ(errno, ENOMEM);
#endif
}

TEST(GHeap, SlotsAreEightByteAlignedForEverySize) {
    for (int size : {0, 1, 7, 9, 13, 57, 69, 100}) {
        GHeap heap("x", size, 256);
        std::vector<void*> slots;
        for (int i = 0; i < 40; ++i) {
            slots.push_back(heap.Alloc());
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots.back()) % 8, 0u) << size;
            std::memset(slots.back(), 0x5A, static_cast<std::size_t>(size));
        }
        EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
        for (void* p : slots) heap.Free(p);
        EXPECT_EQ(heap.GetFreeBlocks()->size() + heap.GetFullBlocks()->size(), 0) << size;
    }
}

TEST(GHeap, A951stAllocCreatesASecondBlockAndTheFirstIsFull) {
    GHeap heap("G3Edge", 69, 65536);
    std::vector<void*> slots;
    for (int i = 0; i < 950; ++i) slots.push_back(heap.Alloc());
    ASSERT_EQ(heap.GetFullBlocks()->size(), 1);
    EXPECT_EQ(heap.GetFreeBlocks()->size(), 0);
    GHeapBlock* first = BlockAt(heap.GetFullBlocks(), 0);
    EXPECT_EQ(first->freeCount, 0);
    EXPECT_EQ(first->freeHead, nullptr);

    slots.push_back(heap.Alloc());
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 1);
    EXPECT_NE(BlockAt(heap.GetFreeBlocks(), 0), first);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 0)->freeCount, 949);
    EXPECT_EQ(BlockOf(heap, slots.back()), BlockAt(heap.GetFreeBlocks(), 0));
    ExpectListIndicesConsistent(heap);
    for (void* p : slots) heap.Free(p);
}

TEST(GHeap, FreeingIntoAFullBlockMovesItToTheEndOfFreeBlocksAndItsSlotIsReusedNext) {
    GHeap heap("x", 8, 16);  // 3 slots per block
    std::vector<void*> slots;
    for (int i = 0; i < 7; ++i) slots.push_back(heap.Alloc());
    // Two full blocks, a third with two free slots.
    ASSERT_EQ(heap.GetFullBlocks()->size(), 2);
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 1);
    GHeapBlock* full0 = BlockAt(heap.GetFullBlocks(), 0);
    GHeapBlock* full1 = BlockAt(heap.GetFullBlocks(), 1);
    void* victim = slots[1];  // in full0
    ASSERT_EQ(BlockOf(heap, victim), full0);

    heap.Free(victim);
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 2);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 1), full0);
    ASSERT_EQ(heap.GetFullBlocks()->size(), 1);
    EXPECT_EQ(BlockAt(heap.GetFullBlocks(), 0), full1);  // the last moved into the hole
    ExpectListIndicesConsistent(heap);

    void* reused = heap.Alloc();
    EXPECT_EQ(reused, victim);
    EXPECT_EQ(heap.GetFullBlocks()->size(), 2);
    EXPECT_EQ(BlockAt(heap.GetFullBlocks(), 1), full0);
    ExpectListIndicesConsistent(heap);
    slots[1] = reused;
    for (void* p : slots) heap.Free(p);
}

TEST(GHeap, FreeingTheLastUsedSlotDeletesTheBlockAndTheLastFreeBlockTakesItsIndex) {
    GHeap heap("x", 8, 16);  // 3 slots per block
    std::vector<void*> slots;
    for (int i = 0; i < 9; ++i) slots.push_back(heap.Alloc());
    ASSERT_EQ(heap.GetFullBlocks()->size(), 3);
    GHeapBlock* a = BlockOf(heap, slots[0]);
    GHeapBlock* b = BlockOf(heap, slots[3]);
    GHeapBlock* c = BlockOf(heap, slots[6]);
    heap.Free(slots[0]);
    heap.Free(slots[3]);
    heap.Free(slots[6]);
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 3);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 0), a);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 1), b);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 2), c);

    heap.Free(slots[1]);
    heap.Free(slots[2]);  // a is empty now and goes back to the system
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 2);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 0), c);
    EXPECT_EQ(c->listIndex, 0);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 1), b);
    ExpectListIndicesConsistent(heap);
    for (int i : {4, 5, 7, 8}) heap.Free(slots[i]);
    EXPECT_EQ(heap.GetFreeBlocks()->size(), 0);
}

TEST(GHeap, EmptyPayloadSlotsAreDistinct) {
    GHeap heap("x", 0, 4096);
    EXPECT_EQ(heap.GetSlotsPerBlock(), 4096);
    void* p = heap.Alloc();
    void* q = heap.Alloc();
    EXPECT_EQ(static_cast<char*>(p) - static_cast<char*>(q), 8);
    heap.Free(p);
    heap.Free(q);
}

TEST(GHeap, OneSlotBlocksGoStraightToFullAndAreReusedAfterFree) {
    GHeap heap("x", 100000, 8192);
    ASSERT_EQ(heap.GetSlotsPerBlock(), 1);
    void* p = heap.Alloc();
    EXPECT_EQ(heap.GetFreeBlocks()->size(), 0);
    ASSERT_EQ(heap.GetFullBlocks()->size(), 1);
    GHeapBlock* block = BlockAt(heap.GetFullBlocks(), 0);
    EXPECT_TRUE(AllZero(p, 100000));
    std::memset(p, 1, 100000);

    heap.Free(p);  // never deleted: back to freeBlocks
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 1);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 0), block);
    EXPECT_EQ(heap.GetFullBlocks()->size(), 0);

    void* again = heap.Alloc();
    EXPECT_EQ(again, p);
    EXPECT_TRUE(AllZero(again, 100000));
    EXPECT_EQ(BlockAt(heap.GetFullBlocks(), 0), block);
    heap.Free(again);
}

TEST(GHeap, GarbageCollectorsReclaimNothing) {
    GHeap heap("x", 8, 16);
    void* p = heap.Alloc();
    void* q = heap.Alloc();
    heap.Free(q);
    EXPECT_EQ(heap.GarbageCollector(), 0);
    GHeap::RunGarbageCollector();
    ASSERT_EQ(heap.GetFreeBlocks()->size(), 1);
    EXPECT_EQ(BlockAt(heap.GetFreeBlocks(), 0)->freeCount, 2);
    EXPECT_EQ(heap.Alloc(), q);
    heap.Free(q);
    heap.Free(p);
    GHeap::RunUsedMemoryDump();
}

TEST(GHeap, DestructorFreesBlocksThatStillHoldSlots) {
    // The ASan build reports a leak if the blocks stayed behind.
    GHeap* heap = new GHeap("x", 32, 64);
    for (int i = 0; i < 10; ++i) heap->Alloc();
    delete heap;
}

TEST(GHeap, OnePoolServesSeveralThreads) {
    GHeap heap("x", 24, 1024);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&heap, &faults, t] {
            std::vector<void*> mine;
            for (int r = 0; r < kRounds; ++r) {
                void* p = heap.Alloc();
                if (!AllZero(p, 24)) ++faults[t];
                std::memset(p, t + 1, 24);
                mine.push_back(p);
                if (r % 3 == 2) {
                    heap.Free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* p : mine) {
                const unsigned char* c = static_cast<unsigned char*>(p);
                if (c[0] != t + 1 || c[23] != t + 1) ++faults[t];
                heap.Free(p);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int f : faults) EXPECT_EQ(f, 0);
    EXPECT_EQ(heap.GetFreeBlocks()->size(), 0);
    EXPECT_EQ(heap.GetFullBlocks()->size(), 0);
}

TEST(GSemaphor, IsReentrantForItsThread) {
    GSemaphor lock;
    lock.Busy();
    lock.Busy();
    int shared = 0;
    std::thread other([&] {
        lock.Busy();
        shared = 2;
        lock.Free();
    });
    shared = 1;
    lock.Free();
    lock.Free();
    other.join();
    EXPECT_EQ(shared, 2);

    // The pool list's lock is one object, and RunGarbageCollector may run
    // while it is held.
    EXPECT_EQ(&GHeap::SemaforClass(), &GHeap::SemaforClass());
    GHeap::SemaforClass().Busy();
    GHeap::RunGarbageCollector();
    GHeap::SemaforClass().Free();
}

// Threads that enter the lock twice each round never meet inside it: a
// plain counter changed only inside comes out exact, and no thread finds
// another inside. Eight threads on a small critical section contend enough
// to exercise the sleeping path as well as the spinning one.
TEST(GSemaphor, ExcludesOtherThreadsAcrossNestedEntries) {
    GSemaphor lock;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                lock.Busy();
                lock.Busy();
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1);
                ++counter;
                if (r % 64 == 0) std::this_thread::yield();  // let others queue up
                inside.fetch_sub(1, std::memory_order_relaxed);
                lock.Free();
                if (inside.load(std::memory_order_relaxed) != 0) overlaps.fetch_add(1);  // still held once
                lock.Free();
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
}

// A thread that has used the lock alone for a long run (long enough for the
// lock to lean towards it) still keeps every other thread out while it holds
// it, and the other thread gets in once it leaves.
TEST(GSemaphor, ALongRunByOneThreadStillExcludesOthers) {
    GSemaphor lock;
    long counter = 0;
    for (int i = 0; i < 100000; ++i) {
        lock.Busy();
        ++counter;
        lock.Free();
    }
    lock.Busy();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Busy();
        entered = true;
        ++counter;
        lock.Free();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "the other thread entered a lock held by the first";
    ++counter;
    lock.Free();
    other.join();
    EXPECT_TRUE(entered.load());
    lock.Busy();  // and the first thread can come back after losing the lead
    ++counter;
    lock.Free();
    EXPECT_EQ(counter, 100003);
}

// One entry nested in another: counts an overlap when another thread is
// inside too, and bumps the plain counter the lock protects.
void CountedNestedEntry(GSemaphor& lock, std::atomic<int>& inside, std::atomic<int>& overlaps, long& counter) {
    lock.Busy();
    lock.Busy();
    if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1);
    ++counter;
    inside.fetch_sub(1, std::memory_order_relaxed);
    lock.Free();
    lock.Free();
}

// Threads that use the lock in runs of random length, nested, so that the
// lock keeps passing its lead from one thread to another while the others
// wait or arrive: no two threads are ever inside together and a plain
// counter comes out exact.
TEST(GSemaphor, RunsByTakingTurnsThreadsNeverMeetInside) {
    GSemaphor lock;
    constexpr int kThreads = 3;
    constexpr int kEntries = 60000;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t) + 7);
            int done = 0;
            while (done < kEntries) {
                const int run = 1 + static_cast<int>(rng() % 3000);
                for (int r = 0; r < run && done < kEntries; ++r, ++done)
                    CountedNestedEntry(lock, inside, overlaps, counter);
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kEntries);
    EXPECT_EQ(overlaps.load(), 0);
}

// Enough uncontended entries by the calling thread for the lock to lean
// towards it.
void RunAlone(GSemaphor& lock, long& counter) {
    for (int i = 0; i < 100000; ++i) {
        lock.Busy();
        ++counter;
        lock.Free();
    }
}

// Leaving a lock the thread does not hold changes nothing: the holder keeps
// it until its own last leave, whether it took the lock fresh or after a
// long run of its own.
TEST(GSemaphor, FreeByAThreadThatDoesNotHoldItIsIgnored) {
    for (bool leaning : {false, true}) {
        GSemaphor lock;
        long counter = 0;
        if (leaning) RunAlone(lock, counter);
        lock.Busy();
        std::atomic<bool> tried{false};
        std::atomic<bool> entered{false};
        std::thread other([&] {
            lock.Free();
            tried = true;
            lock.Busy();
            entered = true;
            lock.Free();
        });
        while (!tried) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered.load()) << "the other thread's Free released a lock it did not hold, leaning " << leaning;
        lock.Free();
        other.join();
        EXPECT_TRUE(entered.load());
    }
}

// The thread the lock leans towards is inside when another thread arrives
// and takes the lead away; it enters again twice (nested) while the other
// waits, and the other gets in only after the last of its leaves.
TEST(GSemaphor, AHolderThatLosesTheLeadKeepsTheLockThroughNestedEntries) {
    GSemaphor lock;
    long counter = 0;
    RunAlone(lock, counter);
    lock.Busy();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Busy();
        entered = true;
        ++counter;
        lock.Free();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the other is waiting now
    lock.Busy();
    lock.Busy();
    ++counter;
    lock.Free();
    lock.Free();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "the other thread entered while the first still held the lock once";
    lock.Free();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(counter, 100002);
}

// After the first thread's long run, other threads use the lock alone for
// long runs one after another (more threads than the lock keeps leads
// for), then three contend with nested entries: the lead never lets two
// threads inside together, whichever thread held it last.
TEST(GSemaphor, LongRunsByThreadsInTurnThenContentionNeverMeetInside) {
    GSemaphor lock;
    long counter = 0;
    RunAlone(lock, counter);
    // All alive at once, so each has a thread token of its own, but taking
    // turns, so each run is alone.
    constexpr int kOthers = 24;
    std::atomic<int> turn{0};
    std::vector<std::thread> others;
    for (int t = 0; t < kOthers; ++t)
        others.emplace_back([&, t] {
            while (turn.load() != t) std::this_thread::yield();
            RunAlone(lock, counter);
            turn.store(t + 1);
        });
    for (std::thread& th : others) th.join();
    RunAlone(lock, counter);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto contend = [&] {
        for (int r = 0; r < 20000; ++r) CountedNestedEntry(lock, inside, overlaps, counter);
    };
    std::thread a(contend), b(contend);
    contend();
    a.join();
    b.join();
    EXPECT_EQ(counter, (2 + kOthers) * 100000L + 3 * 20000L);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(GHeap, RemoveAllHeapsDeletesEveryPoolAndThenReturnsAtOnce) {
    // A shutdown call: run it in a child process.
    EXPECT_EXIT(
        {
            GHeap* extra = new GHeap("x", 16, 64);
            extra->Alloc();
            if (!InHeapList(extra)) std::_Exit(2);
            GHeap::RemoveAllHeaps();
            if (GHeap::m_HeapList != nullptr) std::_Exit(3);
            GHeap::RemoveAllHeaps();  // missing list
            // No pooled object may be deleted after the shutdown call, so
            // leave without running static destructors.
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------ pooled-class pattern

namespace {

int g_destroyed = 0;

class PooledThing : public GObj {
    TRELVIK_POOLED_CLASS(PooledThing)
public:
    PooledThing() {}  // leaves the fields to the pool's zero fill
    ~PooledThing() override { ++g_destroyed; }
    double x;
    int n;
    void* link;
};

// A host class derived from a pooled class, larger than its slot.
class BigHostThing : public PooledThing {
public:
    BigHostThing() { std::memset(extra, 0x7F, sizeof extra); }
    char extra[200];
};

// A kernel-style subclass served by its base's pool.
class SameSizeThing : public PooledThing {
public:
    int Twice() const { return 2 * n; }
};
TRELVIK_POOL_SERVES(PooledThing, SameSizeThing);

// Made by a static initialiser that runs before the pool's definition below:
// the pool is made on this first use.
PooledThing* g_early = new PooledThing();
GHeap* g_heapSeenEarly = PooledThing::m_PooledThingHeap;

class ArenaThing : public GObj {
public:
    ArenaThing() : GObj(9) {}
    long long v = 42;
};

}  // namespace

TRELVIK_DEFINE_POOL(PooledThing, "PooledThing", 1024);

namespace {

int SlotsInUse(GHeap* heap) {
    int used = heap->GetFullBlocks()->size() * heap->GetSlotsPerBlock();
    for (int i = 0; i < heap->GetFreeBlocks()->size(); ++i)
        used += heap->GetSlotsPerBlock() - BlockAt(heap->GetFreeBlocks(), i)->freeCount;
    return used;
}

}  // namespace

TEST(PooledClass, PoolIsMadeOnFirstUseEvenBeforeItsDefinitionRuns) {
    ASSERT_NE(g_heapSeenEarly, nullptr);
    EXPECT_EQ(g_heapSeenEarly, PooledThing::m_PooledThingHeap);
    EXPECT_EQ(PooledThing::GetClassHeap(), PooledThing::m_PooledThingHeap);
    EXPECT_STREQ(g_heapSeenEarly->GetName(), "PooledThing");
    EXPECT_EQ(g_heapSeenEarly->GetElemSize(), static_cast<int>(sizeof(PooledThing)));
    EXPECT_TRUE(InHeapList(g_heapSeenEarly));
    EXPECT_EQ(g_early->n, 0);
}

TEST(PooledClass, ObjectsComeZeroFilledFromThePoolAndGoBack) {
    GHeap* heap = PooledThing::m_PooledThingHeap;
    const int before = SlotsInUse(heap);
    PooledThing* a = new PooledThing();
    a->x = 3.5;
    a->n = 7;
    a->link = a;
    EXPECT_EQ(SlotsInUse(heap), before + 1);
    g_destroyed = 0;
    delete a;
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(SlotsInUse(heap), before);
    PooledThing* b = new PooledThing();  // the same slot, zeroed again
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->x, 0.0);
    EXPECT_EQ(b->n, 0);
    EXPECT_EQ(b->link, nullptr);
    EXPECT_EQ(b->tag, 0u);
    delete b;

    SameSizeThing* s = new SameSizeThing();
    EXPECT_EQ(SlotsInUse(heap), before + 1);
    EXPECT_EQ(s->Twice(), 0);
    delete s;
    EXPECT_EQ(SlotsInUse(heap), before);
}

TEST(PooledClass, ALargerHostSubclassLivesOnTheGlobalHeap) {
    GHeap* heap = PooledThing::m_PooledThingHeap;
    const int before = SlotsInUse(heap);
    PooledThing* big = new BigHostThing();
    EXPECT_EQ(SlotsInUse(heap), before);
    EXPECT_EQ(BlockOf(*heap, big), nullptr);
    EXPECT_EQ(static_cast<BigHostThing*>(big)->extra[199], 0x7F);
    g_destroyed = 0;
    delete big;  // through the base: the size sends it back to the global heap
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(SlotsInUse(heap), before);
}

TEST(PooledClass, ArenaFormPlacesObjectsInTheArena) {
    GMemoryAllocator arena;
    const int used = arena.GetHeadUsed();
    const int before = SlotsInUse(PooledThing::m_PooledThingHeap);
    PooledThing* p = new (&arena) PooledThing();
    EXPECT_EQ(SlotsInUse(PooledThing::m_PooledThingHeap), before);
    EXPECT_EQ(arena.GetHeadUsed(), used + static_cast<int>((sizeof(PooledThing) + 7) / 8 * 8));
    ArenaThing* g = new (&arena) ArenaThing();
    EXPECT_EQ(g->tag, 9u);
    EXPECT_EQ(g->v, 42);
    EXPECT_EQ(reinterpret_cast<char*>(g) - reinterpret_cast<char*>(p),
              static_cast<std::ptrdiff_t>((sizeof(PooledThing) + 7) / 8 * 8));
    // Released with the arena; no destructor runs.
}

TEST(PooledClass, CollectionsComeFromTheirOwnPool) {
    GHeap* heap = GArrayCollection::m_GArrayCollectionHeap;
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "GArrayCollection");
    EXPECT_EQ(heap->GetElemSize(), static_cast<int>(sizeof(GArrayCollection)));
    EXPECT_EQ(heap->GetSlotsPerBlock(), 16384 / static_cast<int>(sizeof(GArrayCollection)) + 1);
    EXPECT_TRUE(InHeapList(heap));
    const int before = SlotsInUse(heap);
    GArrayCollection* c = new GArrayCollection(4, 4);
    EXPECT_EQ(SlotsInUse(heap), before + 1);
    EXPECT_NE(BlockOf(*heap, c), nullptr);
    delete c;
    EXPECT_EQ(SlotsInUse(heap), before);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(PooledClass, FreedSlotsArePoisonedAndReusedOnesUnpoisoned) {
    GHeap heap("x", 20, 256);
    void* keep = heap.Alloc();
    char* p = static_cast<char*>(heap.Alloc());
    EXPECT_FALSE(__asan_region_is_poisoned(p, 20));
    EXPECT_TRUE(__asan_address_is_poisoned(p - 1));   // the slot head
    EXPECT_TRUE(__asan_address_is_poisoned(p + 20));  // past the payload
    heap.Free(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 19));
    char* again = static_cast<char*>(heap.Alloc());
    ASSERT_EQ(again, p);
    EXPECT_FALSE(__asan_region_is_poisoned(again, 20));
    EXPECT_TRUE(AllZero(again, 20));
    heap.Free(again);
    heap.Free(keep);
}

TEST(PooledClassDeathTest, UseAfterFreeInsideAPoolIsCaught) {
    EXPECT_DEATH(
        {
            PooledThing* keep = new PooledThing();
            PooledThing* t = new PooledThing();
            delete t;
            volatile int n = t->n;
            static_cast<void>(n);
            delete keep;
        },
        "use-after-poison");
}
#endif

// Pooled objects deleted by a static destructor: the pools and their lock
// must still work then.
namespace {
struct DeletesAtExit {
    GArrayCollection* c = new GArrayCollection(8, 8);
    PooledThing* t = new PooledThing();
    ~DeletesAtExit() {
        delete t;
        delete c;
    }
} g_deletesAtExit;
}  // namespace
