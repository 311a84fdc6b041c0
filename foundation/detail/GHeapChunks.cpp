/*
 * Serves one pool's pieces out of huge-page chunks. Take looks first at the head of the with-room
 * list, then at the spare, then maps a fresh chunk. Within a chunk it reuses given-back pieces
 * before advancing the cursor. Give finds a piece's chunk from its address and pushes the piece
 * onto that chunk's free list. When the chunk's live count reaches zero, Give either unmaps the
 * chunk or keeps it as the spare.
 */
#include <trelvik/foundation/detail/GHeapChunks.h>

#include <cstdint>
#include <new>

#include <trelvik/foundation/detail/GHugePages.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Poisoned bytes are reported by AddressSanitizer when touched; without the sanitizer these macros
// only evaluate their arguments.
#define TRELVIK_CHUNK_POISON(addr, bytes) ASAN_POISON_MEMORY_REGION((addr), (bytes))
#define TRELVIK_CHUNK_UNPOISON(addr, bytes) ASAN_UNPOISON_MEMORY_REGION((addr), (bytes))
#else
#define TRELVIK_CHUNK_POISON(addr, bytes) ((void)(addr), (void)(bytes))
#define TRELVIK_CHUNK_UNPOISON(addr, bytes) ((void)(addr), (void)(bytes))
#endif

namespace trelvik {
namespace detail {

namespace {

constexpr std::size_t kLinkBytes = sizeof(void*);

void* ReadLink(void* piece)
{
    TRELVIK_CHUNK_UNPOISON(piece, kLinkBytes);
    void* next = *static_cast<void**>(piece);
    TRELVIK_CHUNK_POISON(piece, kLinkBytes);
    return next;
}

void WriteLink(void* piece, void* next)
{
    TRELVIK_CHUNK_UNPOISON(piece, kLinkBytes);
    *static_cast<void**>(piece) = next;
    TRELVIK_CHUNK_POISON(piece, kLinkBytes);
}

}  // namespace

// Rounds the block size up to whole 64-byte units: 100 bytes gives a piece of (100+63)/64*64 = 128
// bytes.
GHeapChunks::GHeapChunks(std::size_t blockBytes)
    : m_PieceBytes((blockBytes + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment),
      m_PiecesPerChunk(0), m_WithRoom(nullptr), m_Spare(nullptr), m_ChunkCount(0)
{
    // A zero block size rounds to 0 pieces' worth of bytes, so it is given one alignment unit
    // instead.
    if (m_PieceBytes == 0)
        m_PieceBytes = kPieceAlignment;
    // With 2 MiB chunks and 128-byte pieces, this gives (2097152-64)/128 = 16383 pieces. A
    // 262144-byte piece yields only 7, so Serves is false.
    m_PiecesPerChunk = static_cast<int>((kChunkBytes - kHeaderBytes) / m_PieceBytes);
}

GHeapChunks::~GHeapChunks()
{
    // Pops the head each time, unlinking before unmapping because the links live inside the
    // chunk's own header.
    while (m_WithRoom != nullptr) {
        Chunk* c = m_WithRoom;
        Unlink(c);
        UnmapChunk(c);
    }
    ReleaseSpare();
    // Full chunks are in no list: their blocks went with the pool, which
    // deletes its blocks before this; the pieces came back and each chunk
    // was unmapped or kept as the spare when its last piece did.
}

char* GHeapChunks::FirstPiece(Chunk* c) const { return reinterpret_cast<char*>(c) + kHeaderBytes; }

bool GHeapChunks::IsFull(const Chunk* c) const
{
    // The tail of a chunk that is shorter than one piece lies past end and is never handed out.
    const char* end = reinterpret_cast<const char*>(c) + kHeaderBytes + static_cast<std::size_t>(m_PiecesPerChunk) * m_PieceBytes;
    return c->freeHead == nullptr && c->cursor >= end;
}

// Pushes at the head, so the next Take serves from the chunk linked most recently.
void GHeapChunks::Link(Chunk* c)
{
    c->prev = nullptr;
    c->next = m_WithRoom;
    if (m_WithRoom != nullptr)
        m_WithRoom->prev = c;
    m_WithRoom = c;
    c->hasRoom = true;
}

void GHeapChunks::Unlink(Chunk* c)
{
    if (c->prev != nullptr)
        c->prev->next = c->next;
    else
        m_WithRoom = c->next;
    if (c->next != nullptr)
        c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    // Give reads hasRoom to decide whether a chunk must be linked again.
    c->hasRoom = false;
}

GHeapChunks::Chunk* GHeapChunks::MapChunk()
{
    void* chunk = MapHugeAligned(kChunkBytes, kChunkBytes);
    if (chunk == nullptr)
        return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(chunk, kChunkBytes);
#endif
    Chunk* c = static_cast<Chunk*>(chunk);
    c->prev = c->next = nullptr;
    c->freeHead = nullptr;
    c->cursor = FirstPiece(c);
    c->live = 0;
    c->hasRoom = false;
    // Poisons every piece at once; Take unpoisons each one only as it hands it out.
    TRELVIK_CHUNK_POISON(c->cursor, static_cast<std::size_t>(m_PiecesPerChunk) * m_PieceBytes);
    ++m_ChunkCount;
    return c;
}

void GHeapChunks::UnmapChunk(Chunk* c)
{
    TRELVIK_CHUNK_UNPOISON(c, kChunkBytes);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(c, kChunkBytes);
#endif
    UnmapHugeAligned(c, kChunkBytes);
    --m_ChunkCount;
}

void* GHeapChunks::Take()
{
    if (!Serves())
        return nullptr;
    Chunk* c = m_WithRoom;
    if (c == nullptr) {
        c = m_Spare;
        m_Spare = nullptr;
        if (c == nullptr)
            c = MapChunk();
        if (c == nullptr)
            return nullptr;
        Link(c);
    }
    // Given-back pieces are reused before the cursor advances, so memory past the cursor stays
    // untouched.
    void* piece = c->freeHead;
    if (piece != nullptr) {
        c->freeHead = ReadLink(piece);
    } else {
        piece = c->cursor;
        c->cursor += m_PieceBytes;
    }
    ++c->live;
    // A full chunk leaves the list and rejoins it when Give returns one of its pieces.
    if (IsFull(c))
        Unlink(c);
    TRELVIK_CHUNK_UNPOISON(piece, m_PieceBytes);
    return piece;
}

void GHeapChunks::Give(void* piece)
{
    if (piece == nullptr)
        return;
    // For example, a piece at 0x7f0000240040 rounds down to its chunk header at 0x7f0000200000.
    Chunk* c = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(piece) / kChunkBytes * kChunkBytes);
    TRELVIK_CHUNK_POISON(piece, m_PieceBytes);
    WriteLink(piece, c->freeHead);
    c->freeHead = piece;
    if (!c->hasRoom)
        Link(c);
    if (--c->live > 0)
        return;
    // The spare is kept outside the with-room list, so Take reaches it only when no linked chunk
    // has room.
    Unlink(c);
    if (m_Spare != nullptr) {
        UnmapChunk(c);
        return;
    }
    // Emptied: its pieces are handed out afresh from the start.
    c->freeHead = nullptr;
    c->cursor = FirstPiece(c);
    m_Spare = c;
}

void GHeapChunks::ReleaseSpare()
{
    // Does nothing when there is no spare, so repeated calls are harmless.
    if (m_Spare == nullptr)
        return;
    Chunk* c = m_Spare;
    m_Spare = nullptr;
    UnmapChunk(c);
}

}  // namespace detail
}  // namespace trelvik
