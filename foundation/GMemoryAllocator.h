// Arena: memory handed out by bumping a pointer and freed all at once.
#ifndef TRELVIK_FOUNDATION_GMEMORYALLOCATOR_H
#define TRELVIK_FOUNDATION_GMEMORYALLOCATOR_H

#include <cstddef>

#include <trelvik/foundation/TrelvikExport.h>

// Hands out 8-byte-aligned memory from a chain of blocks taken from the global
// heap: a first block of `firstBytes` payload bytes, then regular blocks of
// `laterBytes` each. A request that does not fit the current block gets a new
// regular block, or a block of its own when it is large (at least half the
// current block, or larger than a regular block). Everything is freed when the
// arena is destroyed; destructors of objects placed in it are not run.
//
// Objects are placed in an arena with `new (arena) Class(...)` (every pooled
// class and GObj offer that form). Such objects must not be deleted.
// An arena belongs to one thread at a time: it takes no lock.
class TRELVIK_API GMemoryAllocator {
public:
    GMemoryAllocator();                               // 4096, then 65536
    GMemoryAllocator(int firstBytes, int laterBytes);
    GMemoryAllocator(const GMemoryAllocator&) = delete;
    GMemoryAllocator& operator=(const GMemoryAllocator&) = delete;
    virtual ~GMemoryAllocator();

    // Memory for `bytes` bytes (rounded up to a multiple of 8), 8-byte
    // aligned, valid until the arena is destroyed. A request of 0 bytes
    // returns the current position without using space. Never returns null
    // (exhaustion of the global heap throws std::bad_alloc).
    virtual void* alloc(int bytes);

    int GetFirstBlockBytes() const { return firstBlockBytes; }
    int GetLaterBlockBytes() const { return laterBlockBytes; }
    int GetHeadCapacity() const { return headCapacity; }
    int GetHeadUsed() const { return headUsed; }

protected:
    virtual void init(int firstBytes, int laterBytes);

private:
    void* NewBlock(std::size_t payloadBytes, void* next);

    int firstBlockBytes = 0;
    int laterBlockBytes = 0;
    int headCapacity = 0;
    int headUsed = 0;
    void* head = nullptr;   // block: one pointer (next block) then the payload
};

#endif
