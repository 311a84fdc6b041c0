#include <trelvik/foundation/GHeap.h>

#include <cstdint>
#include <cstring>
#include <new>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/detail/CriticalSection.h>
#include <trelvik/foundation/detail/GHeapChunks.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TRELVIK_POISON(addr, bytes) ASAN_POISON_MEMORY_REGION((addr), (bytes))
#define TRELVIK_UNPOISON(addr, bytes) ASAN_UNPOISON_MEMORY_REGION((addr), (bytes))
#else
#define TRELVIK_POISON(addr, bytes) ((void)(addr), (void)(bytes))
#define TRELVIK_UNPOISON(addr, bytes) ((void)(addr), (void)(bytes))
#endif

// ---------------------------------------------------------------- GSemaphor

GSemaphor::GSemaphor() : m_CriticalSection(new trelvik::detail::CriticalSection()) {}

GSemaphor::~GSemaphor() {
    trelvik::detail::CriticalSection* cs = m_CriticalSection;
    m_CriticalSection = nullptr;
    delete cs;
}

void GSemaphor::Busy() {
    if (m_CriticalSection != nullptr) m_CriticalSection->Enter();
}

void GSemaphor::Free() {
    if (m_CriticalSection != nullptr) m_CriticalSection->Leave();
}

// The pools' fast path enters and leaves their lock directly (the exported
// Busy and Free could be interposed and are therefore never inlined), and
// leaves it also when making a block throws.
namespace {
class PoolLockScope {
public:
    explicit PoolLockScope(trelvik::detail::CriticalSection* cs) : m_cs(cs) {
        if (m_cs != nullptr) m_cs->Enter();
    }
    ~PoolLockScope() {
        if (m_cs != nullptr) m_cs->Leave();
    }
    PoolLockScope(const PoolLockScope&) = delete;
    PoolLockScope& operator=(const PoolLockScope&) = delete;

private:
    trelvik::detail::CriticalSection* m_cs;
};
}  // namespace

// ------------------------------------------------------------ slot helpers
//
// Under AddressSanitizer every slot head and every free payload is poisoned:
// a use after free inside a pool, or an overrun into the next slot's head, is
// reported like one on the heap. The pool itself unpoisons a head for the
// moment it reads or writes it.

namespace {

constexpr std::size_t kHead = GHeap::kSlotHeadBytes;
static_assert(kHead == 8, "the slot head holds one pointer");

std::size_t PayloadBytes(int elemSize) {
    return (static_cast<std::size_t>(elemSize) + GHeap::kSlotAlignment - 1) &
           ~(GHeap::kSlotAlignment - 1);
}

std::size_t SlotBytes(int elemSize) { return kHead + PayloadBytes(elemSize); }

void* ReadHead(void* head) {
    TRELVIK_UNPOISON(head, kHead);
    void* value = *static_cast<void**>(head);
    TRELVIK_POISON(head, kHead);
    return value;
}

void WriteHead(void* head, void* value) {
    TRELVIK_UNPOISON(head, kHead);
    *static_cast<void**>(head) = value;
    TRELVIK_POISON(head, kHead);
}

char* PayloadOfHead(void* head) { return static_cast<char*>(head) + kHead; }

void* HeadOfPayload(void* payload) { return static_cast<char*>(payload) - kHead; }

// Removes `block` from `list` by moving the last entry into its place; the
// moved block takes over the freed index.
void RemoveFromBlockList(GArrayCollection* list, GHeapBlock* block) {
    const int index = block->listIndex;
    const int last = list->GArrayCollection::size() - 1;
    GHeapBlock* moved = static_cast<GHeapBlock*>(list->get(last));
    moved->listIndex = index;
    list->put(index, moved);
    list->removeLast();
}

void AppendToBlockList(GArrayCollection* list, GHeapBlock* block) {
    block->listIndex = list->GArrayCollection::size();
    list->GArrayCollection::add(block);
}

GHeapBlock* LastBlockOf(const GArrayCollection* list) {
    const int n = list->GArrayCollection::size();
    return n == 0 ? nullptr : static_cast<GHeapBlock*>(list->get(n - 1));
}

// Zeroes the payload of a slot just handed out. The padding up to the next
// slot's head belongs to the slot, so outside AddressSanitizer (which keeps
// the padding poisoned) the whole padded payload is cleared with a few wide
// stores instead of a call: the payload is a multiple of 8 bytes and its
// last 16 bytes are written once more where the size is not a multiple of 16.
#if defined(__SANITIZE_ADDRESS__)
void ZeroPayload(char* payload, int elemSize) {
    std::memset(payload, 0, static_cast<std::size_t>(elemSize));
}
#else
void ZeroPayload(char* payload, int elemSize) {
    const std::size_t n = PayloadBytes(elemSize);
    if (n > 256) {
        std::memset(payload, 0, n);
        return;
    }
    static const unsigned char zero[16] = {};
    if (n < 16) {
        if (n == 8) std::memcpy(payload, zero, 8);
        return;
    }
    std::size_t i = 0;
    // An empty asm on the pointer keeps the compiler from turning the loop
    // back into a call of memset.
    for (; i + 16 < n; i += 16) {
        std::memcpy(payload + i, zero, 16);
        __asm__("" : "+r"(payload));
    }
    std::memcpy(payload + n - 16, zero, 16);
}
#endif

}  // namespace

// --------------------------------------------------------------- GHeapBlock

GHeapBlock::GHeapBlock(int elemSize, int count, bool threadWhole, trelvik::detail::GHeapChunks* chunks)
    : GObj(0), freeCount(count), freeHead(nullptr), memory(nullptr), listIndex(-1),
      memoryBytes(static_cast<std::size_t>(count) * SlotBytes(elemSize)), memoryChunks(nullptr) {
    if (chunks != nullptr && chunks->PieceBytes() >= memoryBytes) {
        memory = chunks->Take();
        if (memory != nullptr) memoryChunks = chunks;
    }
    if (memory == nullptr) memory = ::operator new(memoryBytes);
    TRELVIK_POISON(memory, memoryBytes);
    if (!threadWhole) return;
    // Thread the slots from the first to the last, so the last ends on top:
    // a fresh block hands out its slots from the highest address down.
    const std::size_t stride = SlotBytes(elemSize);
    char* slot = static_cast<char*>(memory);
    for (int i = 0; i < count; ++i, slot += stride) {
        WriteHead(slot, freeHead);
        freeHead = slot;
    }
}

GHeapBlock::~GHeapBlock() {
    TRELVIK_UNPOISON(memory, memoryBytes);
    if (memoryChunks != nullptr)
        memoryChunks->Give(memory);
    else
        ::operator delete(memory);
    memory = nullptr;
    freeHead = nullptr;
}

// -------------------------------------------------------------------- GHeap

GArrayCollection* GHeap::m_HeapList = nullptr;

GSemaphor& GHeap::SemaforClass() {
    // Never destroyed: pools may be registered by any static initialiser and
    // pooled objects deleted by any static destructor.
    static GSemaphor* const lock = new GSemaphor();
    return *lock;
}

GHeap::GHeap(const char* heapName, int size, int blockBytes) { Init(heapName, size, blockBytes); }

GHeap::GHeap(const char* heapName, int size) { Init(heapName, size, 8192); }

void GHeap::Init(const char* heapName, int size, int blockBytes) {
    if (heapName == nullptr) heapName = "";
    const std::size_t length = std::strlen(heapName);
    name = new char[length + 1];
    std::memcpy(name, heapName, length + 1);
    elemSize = size;
    slotsPerBlock = size == 0 ? blockBytes : blockBytes / size + 1;
    // From the global heap, never from the "GArrayCollection" pool, so that
    // pool can itself be a GHeap.
    freeBlocks = ::new GArrayCollection(32, 64);
    fullBlocks = ::new GArrayCollection(32, 64);
    allocBlock = nullptr;
    slotBytes = SlotBytes(size);
    threadBlocksWhole = false;
    blocksFromChunks = true;
    chunks = nullptr;
    AddToHeapList(this);
}

GHeap::~GHeap() {
    DeleteAllBlocks();
    DeleteFromHeapList(this);
    ::delete freeBlocks;
    ::delete fullBlocks;
    freeBlocks = nullptr;
    fullBlocks = nullptr;
    delete[] name;
    name = nullptr;
}

void GHeap::DeleteAllBlocks() {
    freeBlocks->clear(true);
    fullBlocks->clear(true);
    allocBlock = nullptr;
    delete chunks;
    chunks = nullptr;
}

int GHeap::GetChunkCount() const {
    PoolLockScope scope(lock.m_CriticalSection);
    return chunks == nullptr ? 0 : chunks->ChunkCount();
}

// The block-list changes are kept out of line, so the common Alloc and Free
// (a slot from or to a block that stays in its list) stay short.
__attribute__((noinline)) GHeapBlock* GHeap::AddBlock() {
    // A pool that has grown past a few blocks is likely to grow on: its
    // further blocks come from huge-page chunks. Small pools stay on the
    // global heap, which costs them no chunk each.
    trelvik::detail::GHeapChunks* source = nullptr;
    if (blocksFromChunks &&
        freeBlocks->GArrayCollection::size() + fullBlocks->GArrayCollection::size() >= kBlocksBeforeChunks) {
        if (chunks == nullptr)
            chunks = new trelvik::detail::GHeapChunks(static_cast<std::size_t>(slotsPerBlock) * slotBytes);
        if (chunks->Serves()) source = chunks;
    }
    GHeapBlock* block = ::new GHeapBlock(elemSize, slotsPerBlock, threadBlocksWhole, source);
    try {
        AppendToBlockList(freeBlocks, block);
    } catch (...) {
        ::delete block;
        throw;
    }
    allocBlock = block;
    return block;
}

__attribute__((noinline)) void GHeap::BlockFilled(GHeapBlock* block) {
    // It is the last entry of freeBlocks.
    freeBlocks->removeLast();
    AppendToBlockList(fullBlocks, block);
    allocBlock = LastBlockOf(freeBlocks);
}

__attribute__((noinline)) void GHeap::BlockRegained(GHeapBlock* block) {
    RemoveFromBlockList(fullBlocks, block);
    AppendToBlockList(freeBlocks, block);
    allocBlock = block;
}

__attribute__((noinline)) void GHeap::BlockEmptied(GHeapBlock* block) {
    RemoveFromBlockList(freeBlocks, block);
    ::delete block;
    allocBlock = LastBlockOf(freeBlocks);
    // An emptied pool keeps no chunk.
    if (chunks != nullptr && allocBlock == nullptr && fullBlocks->GArrayCollection::size() == 0)
        chunks->ReleaseSpare();
}

void* GHeap::Alloc() {
    char* payload;
    {
        PoolLockScope scope(lock.m_CriticalSection);
        GHeapBlock* block = allocBlock;
        if (block == nullptr) block = AddBlock();
        // With the free list empty, the block's free slots are the ones it
        // never handed out: the lowest freeCount slots.
        void* head = block->freeHead;
        if (head != nullptr)
            block->freeHead = ReadHead(head);
        else
            head = static_cast<char*>(block->memory) + static_cast<std::size_t>(block->freeCount - 1) * slotBytes;
        if (--block->freeCount == 0) BlockFilled(block);
        WriteHead(head, block);
        payload = PayloadOfHead(head);
        TRELVIK_UNPOISON(payload, static_cast<std::size_t>(elemSize));
    }
    ZeroPayload(payload, elemSize);
    return payload;
}

void GHeap::Free(void* p) {
    void* head = HeadOfPayload(p);
    TRELVIK_POISON(p, PayloadBytes(elemSize));
    PoolLockScope scope(lock.m_CriticalSection);
    GHeapBlock* block = static_cast<GHeapBlock*>(ReadHead(head));
    WriteHead(head, block->freeHead);
    block->freeHead = head;
    const int freeCount = ++block->freeCount;
    if (freeCount == 1)
        BlockRegained(block);
    else if (freeCount == slotsPerBlock)
        BlockEmptied(block);
}

int GHeap::GarbageCollector() {
    lock.Busy();
    lock.Free();
    return 0;
}

void GHeap::AddToHeapList(GHeap* heap) {
    GSemaphor& guard = SemaforClass();
    guard.Busy();
    if (m_HeapList == nullptr) m_HeapList = ::new GArrayCollection();
    m_HeapList->add(reinterpret_cast<GObj*>(heap));
    guard.Free();
}

void GHeap::DeleteFromHeapList(GHeap* heap) {
    GSemaphor& guard = SemaforClass();
    guard.Busy();
    if (m_HeapList != nullptr) {
        const int i = m_HeapList->index(reinterpret_cast<GObj*>(heap));
        if (i >= 0) {
            m_HeapList->put(i, m_HeapList->getLast());
            m_HeapList->removeLast();
        }
    }
    guard.Free();
}

void GHeap::RemoveAllHeaps() {
    if (m_HeapList == nullptr) return;
    while (m_HeapList->size() > 0) {
        delete reinterpret_cast<GHeap*>(m_HeapList->getFirst());
    }
    ::delete m_HeapList;
    m_HeapList = nullptr;
}

void GHeap::RunGarbageCollector() {
    GSemaphor& guard = SemaforClass();
    guard.Busy();
    int total = 0;
    if (m_HeapList != nullptr) {
        for (int i = 0; i < m_HeapList->size(); ++i)
            total += reinterpret_cast<GHeap*>(m_HeapList->get(i))->GarbageCollector();
    }
    static_cast<void>(total);
    guard.Free();
}

void GHeap::RunUsedMemoryDump() {}

// ------------------------------------------------- pooled-class helpers

void* GHeap::PoolNew(GHeap* heap, std::size_t size, std::size_t slotSize) {
    // A host class derived from a pooled class may be larger than the slot:
    // it lives on the global heap.
    if (size > slotSize) return ::operator new(size);
    return heap->Alloc();
}

void GHeap::PoolDelete(GHeap* heap, void* p, std::size_t size, std::size_t slotSize) noexcept {
    if (p == nullptr) return;
    if (size > slotSize) {
        ::operator delete(p);
        return;
    }
    heap->Free(p);
}

void* GHeap::ArenaNew(GMemoryAllocator* arena, std::size_t size) {
    return arena->alloc(static_cast<int>(size));
}
