#include <trelvik/foundation/GMemoryAllocator.h>

#include <cstdint>
#include <new>

namespace {

// A block is one pointer (the next block of the chain) followed by the
// payload; the global heap aligns it to at least 16, so the payload is
// 8-byte aligned.
constexpr std::size_t kBlockHeader = sizeof(void*);
static_assert(kBlockHeader % 8 == 0, "block payloads must stay 8-byte aligned");

void*& NextOf(void* block) { return *static_cast<void**>(block); }

char* PayloadOf(void* block) { return static_cast<char*>(block) + kBlockHeader; }

}  // namespace

GMemoryAllocator::GMemoryAllocator() { GMemoryAllocator::init(4096, 65536); }

GMemoryAllocator::GMemoryAllocator(int firstBytes, int laterBytes) {
    GMemoryAllocator::init(firstBytes, laterBytes);
}

GMemoryAllocator::~GMemoryAllocator() {
    void* block = head;
    while (block != nullptr) {
        void* next = NextOf(block);
        ::operator delete(block);
        block = next;
    }
    head = nullptr;
}

void* GMemoryAllocator::NewBlock(std::size_t payloadBytes, void* next) {
    void* block = ::operator new(kBlockHeader + payloadBytes);
    NextOf(block) = next;
    return block;
}

void GMemoryAllocator::init(int firstBytes, int laterBytes) {
    if (firstBytes < 0) firstBytes = 0;
    if (laterBytes < 0) laterBytes = 0;
    firstBlockBytes = firstBytes;
    laterBlockBytes = laterBytes;
    headCapacity = firstBytes;
    head = NewBlock(static_cast<std::size_t>(firstBytes), nullptr);
    headUsed = 0;
}

void* GMemoryAllocator::alloc(int bytes) {
    // Negative sizes are a caller error; they are served as 0.
    const std::int64_t n = bytes <= 0 ? 0 : (static_cast<std::int64_t>(bytes) + 7) & ~std::int64_t{7};
    if (n > static_cast<std::int64_t>(headCapacity) - headUsed) {
        // A large request (at least half the current block, or more than a
        // regular block could hold) gets a block of its own behind the head;
        // the head stays current with its remaining space.
        if (n >= headCapacity / 2 || n > laterBlockBytes) {
            void* own = NewBlock(static_cast<std::size_t>(n), NextOf(head));
            NextOf(head) = own;
            return PayloadOf(own);
        }
        // Otherwise a new regular head block; the rest of the old one is
        // abandoned.
        head = NewBlock(static_cast<std::size_t>(laterBlockBytes), head);
        headCapacity = laterBlockBytes;
        headUsed = 0;
    }
    char* p = PayloadOf(head) + headUsed;
    headUsed += static_cast<int>(n);
    return p;
}
