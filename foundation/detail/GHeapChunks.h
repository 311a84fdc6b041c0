// Slot memory of a pool's blocks, carved from chunks of one huge page.
#ifndef TRELVIK_FOUNDATION_DETAIL_GHEAPCHUNKS_H
#define TRELVIK_FOUNDATION_DETAIL_GHEAPCHUNKS_H

#include <cstddef>

#include <trelvik/foundation/detail/GHugePages.h>

namespace trelvik {
namespace detail {

// A pool block's slots are touched one by one as the block hands them out.
// Taken from the global heap, every fresh 4 KiB page of a block costs a page
// fault on its first touch, and under a hypervisor a fault costs far more
// than filling the slots on the page. A pool that has grown past a couple of
// blocks therefore takes its further blocks' memory from chunks of 2 MiB,
// aligned to their size and offered to the system as transparent huge
// pages, so that one fault brings in a whole chunk of blocks (and the
// translation of a large surface's elements takes few TLB entries).
//
// Invariants:
//   1. One GHeapChunks belongs to one pool and serves pieces of one size
//      (the pool's block bytes rounded up to kPieceAlignment); it is used
//      under that pool's lock only.
//   2. A chunk starts with its header; its pieces follow it, so the chunk
//      of a piece is the piece's address rounded down to kChunkBytes.
//   3. A piece is handed out once until it is given back; a chunk's free
//      pieces are the ones given back (a list threaded through their first
//      word) and those past its cursor, never handed out and never touched.
//   4. A chunk whose last piece comes back is unmapped at once, unless the
//      pool holds no spare yet: then it becomes the spare (emptied, still
//      mapped), so that a pool which shrinks and grows across a chunk
//      boundary does not map and fault a chunk each time. ReleaseSpare
//      unmaps the spare; the pool calls it when its last block goes, so an
//      emptied pool holds no chunk. The destructor unmaps every chunk.
//
// Under AddressSanitizer a free piece is poisoned (its link word is opened
// only while the list is read or written) and every chunk is a root region
// of the leak checker, as heap blocks are scanned, so an object whose only
// reference lives in a pooled slot is not taken for a leak.
class GHeapChunks {
public:
    static constexpr std::size_t kChunkBytes = kHugePageBytes;
    static constexpr std::size_t kHeaderBytes = 64;
    static constexpr std::size_t kPieceAlignment = 64;

    explicit GHeapChunks(std::size_t blockBytes);
    ~GHeapChunks();
    GHeapChunks(const GHeapChunks&) = delete;
    GHeapChunks& operator=(const GHeapChunks&) = delete;

    // Whether a chunk holds at least kMinPiecesPerChunk blocks of this size
    // (larger blocks stay on the global heap).
    bool Serves() const { return m_PiecesPerChunk >= kMinPiecesPerChunk; }
    // Memory for one block, 64-byte aligned, its contents undefined; null
    // when the system gives no chunk (the caller then uses the global heap).
    void* Take();
    // Gives back a piece from Take.
    void Give(void* piece);
    // Unmaps the spare chunk, if there is one.
    void ReleaseSpare();

    // Chunks mapped, the spare included.
    int ChunkCount() const { return m_ChunkCount; }
    std::size_t PieceBytes() const { return m_PieceBytes; }

private:
    static constexpr int kMinPiecesPerChunk = 8;

    struct Chunk {
        Chunk* prev;      // in the list of chunks with room
        Chunk* next;
        void* freeHead;   // first piece given back, null when none
        char* cursor;     // next piece never handed out
        int live;         // pieces handed out and not given back
        bool hasRoom;     // in the list of chunks with room
    };

    Chunk* MapChunk();
    void UnmapChunk(Chunk* c);
    void Link(Chunk* c);
    void Unlink(Chunk* c);
    bool IsFull(const Chunk* c) const;
    char* FirstPiece(Chunk* c) const;

    std::size_t m_PieceBytes;
    int m_PiecesPerChunk;
    Chunk* m_WithRoom;   // chunks with a free piece, most recently linked first
    Chunk* m_Spare;
    int m_ChunkCount;
};

}  // namespace detail
}  // namespace trelvik

#endif
