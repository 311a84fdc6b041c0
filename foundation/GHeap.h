// Named pools of fixed-size slots behind the operator new and delete of the
// frequently created kernel classes, their lock, and the pooled-class pattern.
//
// HOW A CLASS BECOMES POOLED
//
//   // Foo.h
//   #include <trelvik/foundation/GHeap.h>
//   class TRELVIK_API Foo : public GObj {
//       TRELVIK_POOLED_CLASS(Foo)     // first thing in the class body
//   public:                           // the macro leaves access public
//       Foo();
//       ...
//   };
//
//   // Foo.cpp
//   #include <trelvik/foundation/Foo.h>
//   TRELVIK_DEFINE_POOL(Foo, "Foo", 65536)   // class, pool name, block bytes
//
// That gives Foo:
//   - `static GHeap* m_FooHeap`, the pool, made at load time (or earlier, on
//     the first `new Foo` of another file's static initialiser, so no order of
//     static initialisation meets it unmade);
//   - `static GHeap* GetClassHeap()`, the pool, made if still missing;
//   - `operator new(std::size_t)`: a zero-filled slot of sizeof(Foo) bytes
//     from the pool. A request larger than the slot (a host class derived from
//     Foo) is served by the global heap instead;
//   - `operator delete(void*, std::size_t)`: returns the slot to the pool, or
//     the larger object to the global heap (the size tells which);
//   - `operator new(std::size_t, GMemoryAllocator*)`: the arena form; such an
//     object is released only with its arena and must never be deleted;
//   - the placement form `new (where) Foo`.
// TRELVIK_DEFINE_POOL asserts at compile time that Foo's alignment is at most
// 8 (the slots' alignment). A kernel class that inherits the operators of a
// pooled base without a pool of its own (G3Normal served by the "G3Point"
// pool) states where it is complete that it fits its base's slot:
//   TRELVIK_POOL_SERVES(G3Point, G3Normal)
// Pooled objects start zero-filled, so their constructors may rely on zeroed
// fields; objects on the stack, as members, in arenas or in arrays do not.
// The pool of a class is taken with `Foo::m_FooHeap` (or GetClassHeap()).
// GHeap::RemoveAllHeaps() is a shutdown call: afterwards no pooled object may
// be created or deleted.
#ifndef TRELVIK_FOUNDATION_GHEAP_H
#define TRELVIK_FOUNDATION_GHEAP_H

#include <cstddef>
#include <new>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class GArrayCollection;
class GMemoryAllocator;
namespace trelvik {
namespace detail {
class CriticalSection;
class GHeapChunks;
}
}  // namespace trelvik

// A lock, re-entrant for the thread that holds it. Busy() enters, Free()
// leaves; both do nothing once the lock is destroyed (or never made).
class TRELVIK_API GSemaphor {
public:
    GSemaphor();
    ~GSemaphor();
    GSemaphor(const GSemaphor&) = delete;
    GSemaphor& operator=(const GSemaphor&) = delete;
    void Busy();
    void Free();

private:
    friend class GHeap;  // takes its own lock without an interposable call
    trelvik::detail::CriticalSection* m_CriticalSection;
};

// One block of slots of a pool. Slot layout: an 8-byte head (a pointer)
// followed by the payload, padded to a multiple of 8, slots back to back.
// While a slot is free its head links to the next free slot's head (null at
// the end); while it is in use the head holds the address of its block.
//
// A block hands out its slots from the highest address down and reuses
// freed slots last-in first-out. It threads its free list lazily: the list
// holds only slots given back, and the slots never handed out are in no
// list. A slot is taken from the free list while it has one; once the list
// is empty the block's free slots are exactly the never-used ones, the
// lowest freeCount slots, and the next is slot freeCount - 1. That is the
// order of a list threaded through every slot at construction, without
// touching the block's memory up front. With `threadWhole` the block
// threads every slot at once instead (the plain form, kept for comparison).
class TRELVIK_API GHeapBlock : public GObj {
public:
    // With `chunks` the slots are a piece of that pool's chunk memory when
    // it has one to give, else they come from the global heap.
    GHeapBlock(int elemSize, int count, bool threadWhole = false, trelvik::detail::GHeapChunks* chunks = nullptr);
    ~GHeapBlock() override;
    GHeapBlock(const GHeapBlock&) = delete;
    GHeapBlock& operator=(const GHeapBlock&) = delete;

    int freeCount;      // free slots
    void* freeHead;     // head of the first free slot, null when none
    void* memory;       // the slots
    int listIndex;      // index in whichever block list holds the block
    std::size_t memoryBytes;
    // Where the slots came from: the pool's chunk memory, or the global
    // heap when null.
    trelvik::detail::GHeapChunks* memoryChunks;
};

// A named pool of fixed-size slots. Alloc and Free run in constant time
// under the pool's own lock, so a pool may serve several threads.
class TRELVIK_API GHeap {
public:
    static constexpr std::size_t kSlotAlignment = 8;
    static constexpr std::size_t kSlotHeadBytes = sizeof(void*);

    GHeap(const char* name, int elemSize, int blockBytes);
    GHeap(const char* name, int elemSize);   // 8192 block bytes
    ~GHeap();
    GHeap(const GHeap&) = delete;
    GHeap& operator=(const GHeap&) = delete;

    // One slot, its elemSize payload bytes zero-filled.
    void* Alloc();
    // Returns the slot whose payload is p (from Alloc of this pool).
    void Free(void* p);
    // Reclaims nothing (Free already returns empty blocks); returns 0.
    int GarbageCollector();

    // Deletes every pool with every block and object still in it. A shutdown
    // call: afterwards the pool pointers of the pooled classes are stale.
    static void RemoveAllHeaps();
    // Runs GarbageCollector on every pool, under the lock of the pool list.
    static void RunGarbageCollector();
    // Does nothing.
    static void RunUsedMemoryDump();

    // The lock that guards m_HeapList; taken before a pool's own lock when
    // both are held. Made on first use and never destroyed, so it is usable
    // from the first registration on and throughout static destruction.
    static GSemaphor& SemaforClass();
    // Every live pool (made by the first registration; null before that and
    // after RemoveAllHeaps).
    static GArrayCollection* m_HeapList;

    const char* GetName() const { return name; }
    int GetElemSize() const { return elemSize; }
    int GetSlotsPerBlock() const { return slotsPerBlock; }
    GArrayCollection* GetFreeBlocks() const { return freeBlocks; }
    GArrayCollection* GetFullBlocks() const { return fullBlocks; }

    // Blocks made afterwards thread all their slots into the free list when
    // they are made (the plain form) instead of lazily; the addresses handed
    // out are the same either way.
    void SetThreadBlocksWhole(bool whole) { threadBlocksWhole = whole; }

    // --- block memory from huge-page chunks ---
    // Once a pool holds kBlocksBeforeChunks blocks, its further blocks take
    // their slots from chunks of one huge page each (see
    // detail/GHeapChunks.h); a chunk goes back to the system when its last
    // block is deleted (one emptied chunk is kept while the pool holds
    // blocks), and a pool without blocks holds no chunk. With `on` false,
    // blocks made afterwards come from the global heap (the plain form,
    // kept for comparison). Slot addresses, orders and block lists are the
    // same either way.
    static constexpr int kBlocksBeforeChunks = 2;
    void SetBlocksFromChunks(bool on) { blocksFromChunks = on; }
    // Chunks the pool holds, the kept empty one included.
    int GetChunkCount() const;

    // Helpers of the pooled-class pattern (see the top of this header).
    static void* PoolNew(GHeap* heap, std::size_t size, std::size_t slotSize);
    static void PoolDelete(GHeap* heap, void* p, std::size_t size, std::size_t slotSize) noexcept;
    static void* ArenaNew(GMemoryAllocator* arena, std::size_t size);

protected:
    void DeleteAllBlocks();
    static void AddToHeapList(GHeap* heap);
    static void DeleteFromHeapList(GHeap* heap);

private:
    void Init(const char* name, int elemSize, int blockBytes);
    GHeapBlock* AddBlock();
    void BlockFilled(GHeapBlock* block);
    void BlockRegained(GHeapBlock* block);
    void BlockEmptied(GHeapBlock* block);

    char* name;
    GArrayCollection* freeBlocks;
    GArrayCollection* fullBlocks;
    int slotsPerBlock;
    int elemSize;
    GSemaphor lock;
    // The last entry of freeBlocks (the block Alloc takes from), null while
    // freeBlocks is empty; kept in step with every change of that list.
    GHeapBlock* allocBlock;
    std::size_t slotBytes;   // head plus padded payload
    bool threadBlocksWhole;
    bool blocksFromChunks;
    trelvik::detail::GHeapChunks* chunks;  // made with the first chunk-served block
};

// Inside the class body, first: declares the pool and the class-specific
// allocation functions; leaves the access public.
#define TRELVIK_POOLED_CLASS(Class)                                                   \
public:                                                                               \
    static GHeap* m_##Class##Heap;                                                    \
    static GHeap* GetClassHeap();                                                     \
    static void* operator new(std::size_t size);                                      \
    static void operator delete(void* p, std::size_t size) noexcept;                  \
    static void* operator new(std::size_t size, GMemoryAllocator* arena);             \
    static void operator delete(void*, GMemoryAllocator*) noexcept {}                 \
    static void* operator new(std::size_t, void* where) noexcept { return where; }    \
    static void operator delete(void*, void*) noexcept {}

// In the class's .cpp file, in the namespace of the class: defines the pool (name and
// block bytes; the slot size is sizeof(Class)) and makes it at load time.
#define TRELVIK_DEFINE_POOL(Class, PoolName, BlockBytes)                              \
    static_assert(alignof(Class) <= GHeap::kSlotAlignment,                            \
                  #Class " is aligned more strictly than the slots of its pool");     \
    GHeap* Class::m_##Class##Heap = nullptr;                                          \
    GHeap* Class::GetClassHeap() {                                                    \
        if (m_##Class##Heap == nullptr)                                               \
            m_##Class##Heap = new GHeap(PoolName, static_cast<int>(sizeof(Class)),    \
                                        (BlockBytes));                                \
        return m_##Class##Heap;                                                       \
    }                                                                                 \
    void* Class::operator new(std::size_t size) {                                     \
        return GHeap::PoolNew(GetClassHeap(), size, sizeof(Class));                   \
    }                                                                                 \
    void Class::operator delete(void* p, std::size_t size) noexcept {                 \
        GHeap::PoolDelete(m_##Class##Heap, p, size, sizeof(Class));                   \
    }                                                                                 \
    void* Class::operator new(std::size_t size, GMemoryAllocator* arena) {            \
        return GHeap::ArenaNew(arena, size);                                          \
    }                                                                                 \
    [[maybe_unused]] static GHeap* const trelvikPoolAtLoad_##Class = Class::GetClassHeap()

// Where Served is complete: Served uses Base's pool and must fit its slot.
#define TRELVIK_POOL_SERVES(Base, Served)                                             \
    static_assert(sizeof(Served) <= sizeof(Base),                                     \
                  #Served " does not fit the slots of the pool of " #Base)

#endif
