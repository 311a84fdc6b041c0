// Address-stable doubly linked list of values, the element store of the
// triangulation mesh.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TLIST_H
#define TRELVIK_TERRAIN_DETAIL_G3TLIST_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include <trelvik/terrain/detail/G3TMemory.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TRELVIK_G3T_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TRELVIK_G3T_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TRELVIK_G3T_POISON(p, n) ((void)(p), (void)(n))
#define TRELVIK_G3T_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace trelvik::detail {

// A doubly linked list that owns its elements by value.
//
// Invariants:
//  1. An element's address stays valid from Append until that element is
//     erased (or the list cleared or destroyed), whatever else is appended or
//     erased: handles and vertex pointers of the mesh are these addresses.
//  2. Iteration runs in order of appending; erasing keeps the order of the
//     others. A freed slot may be reused, but a new element always goes to
//     the tail of the order.
//  3. Nodes live in blocks owned by the list. A node below the bump position
//     of the newest block, or in an older block, is live exactly when its
//     prev link is not the free marker (free nodes chain through next); nodes at or past the bump position were never handed out and
//     are not touched, so a fresh block costs no memory until it is used.
//     Erase therefore finds out in O(log blocks), without walking the list,
//     whether an address is a live element of this list.
//
// Under AddressSanitizer the storage of a freed element is poisoned, so a
// handle that still reaches a deleted triangle is reported at once.
template <class T>
class G3TList {
    // Links are 32-bit slot numbers rather than pointers: a slot's number is
    // its block's first number plus its place in the block, so a link costs
    // four bytes instead of eight, which matters for the millions of
    // elements of a large triangulation.
    struct Links {
        std::uint32_t prev;
        std::uint32_t next;
    };
    struct Node {
        Links links;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain operator new");
    // prev of a free slot; the number standing for the list head.
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    static constexpr std::uint32_t kHead = 0xFFFFFFFEu;

public:
    class Iterator {
    public:
        Iterator() = default;
        T& operator*() const { return *Element(m_pNode); }
        T* operator->() const { return Element(m_pNode); }
        Iterator& operator++()
        {
            Seek(m_pNode ? m_pNode->links.next : m_pList->m_Head.next);
            return *this;
        }
        Iterator& operator--()
        {
            Seek(m_pNode ? m_pNode->links.prev : m_pList->m_Head.prev);
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_pNode == o.m_pNode; }
        bool operator!=(const Iterator& o) const { return m_pNode != o.m_pNode; }

    private:
        friend class G3TList;
        Iterator(const G3TList* list, std::uint32_t index) : m_pList(list) { Seek(index); }
        void Seek(std::uint32_t index) { m_pNode = index == kHead ? nullptr : m_pList->NodeAt(index); }
        const G3TList* m_pList = nullptr;
        Node* m_pNode = nullptr; // null at the end
    };

    G3TList() { m_Head.prev = m_Head.next = kHead; }
    ~G3TList()
    {
        Clear();
        for (const Block& b : m_Blocks) {
            TRELVIK_G3T_UNPOISON(b.nodes, b.count * sizeof(Node));
            FreeBlock(b);
        }
    }
    G3TList(const G3TList&) = delete;
    G3TList& operator=(const G3TList&) = delete;

    // Constructs a new element at the tail and returns its address.
    template <class... Args>
    T* Append(Args&&... args)
    {
        std::uint32_t index;
        Node* n = AllocateNode(index);
        TRELVIK_G3T_UNPOISON(n->storage, sizeof(T));
        T* p;
        try {
            p = ::new (static_cast<void*>(n->storage)) T(std::forward<Args>(args)...);
        } catch (...) {
            ReleaseNode(n, index);
            throw;
        }
        n->links.next = kHead;
        n->links.prev = m_Head.prev;
        (m_pTail ? m_pTail->links : m_Head).next = index;
        m_Head.prev = index;
        m_pTail = n;
        ++m_Size;
        return p;
    }

    // Destroys the element at p and unlinks it in constant time (plus a
    // binary search over the blocks). Returns false and changes nothing when
    // p is not a live element of this list.
    bool Erase(const T* p)
    {
        std::uint32_t index;
        Node* n = FindLive(p, index);
        if (!n)
            return false;
        const Links l = n->links;
        LinksAt(l.prev).next = l.next;
        LinksAt(l.next).prev = l.prev;
        if (n == m_pTail)
            m_pTail = l.prev == kHead ? nullptr : NodeAt(l.prev);
        Element(n)->~T();
        ReleaseNode(n, index);
        --m_Size;
        return true;
    }

    // Makes room for n more elements in at most one new block, so that a
    // construction whose size is known in advance gets its storage in one
    // piece (and in huge pages, see G3TMemory.h). Freed slots count as room:
    // they are used first. Changes no order or address; the room is only
    // reserved address space until it is used.
    void Reserve(std::size_t n)
    {
        const std::size_t room = m_FreeCount + static_cast<std::size_t>(m_pBumpEnd - m_pBump);
        if (n > room)
            m_NextBlockNodes = std::max(m_NextBlockNodes, n - room);
    }

    bool Contains(const T* p) const
    {
        std::uint32_t index;
        return FindLive(p, index) != nullptr;
    }

    // Destroys every element; the blocks are kept for reuse.
    void Clear()
    {
        std::uint32_t i = m_Head.next;
        while (i != kHead) {
            Node* n = NodeAt(i);
            const std::uint32_t next = n->links.next;
            Element(n)->~T();
            ReleaseNode(n, i);
            i = next;
        }
        m_Head.prev = m_Head.next = kHead;
        m_pTail = nullptr;
        m_Size = 0;
    }

    std::size_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }

    T* Front() const { return m_Size ? Element(NodeAt(m_Head.next)) : nullptr; }
    T* Back() const { return m_Size ? Element(m_pTail) : nullptr; }
    // The element after p in list order, or null after the last one.
    // Precondition: p is a live element of this list.
    T* After(const T* p) const
    {
        const std::uint32_t next = NodeOf(p)->links.next;
        return next == kHead ? nullptr : Element(NodeAt(next));
    }

    Iterator begin() const { return Iterator(this, m_Head.next); }
    Iterator end() const { return Iterator(this, kHead); }

private:
    struct Block {
        Node* nodes;
        std::size_t count;
        std::uint32_t first; // number of the block's first slot
    };
    static constexpr std::size_t kFirstBlockNodes = 64;
    // Blocks double while they are small; past kSmallBlockBytes the next
    // block fills one huge page, and blocks keep doubling in whole huge
    // pages up to kLargeBlockBytes and stay there (see G3TMemory.h).
    static constexpr std::size_t kSmallBlockBytes = std::size_t(256) << 10;
    static constexpr std::size_t kLargeBlockBytes = std::size_t(8) << 20;

    static std::size_t BlockAfter(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(Node);
        if (bytes < kSmallBlockBytes)
            return count * 2;
        const std::size_t huge = g3t_memory::kHugePageBytes;
        const std::size_t pages = g3t_memory::HugeBytes(bytes) / huge;
        const std::size_t next = std::min(std::max(pages * 2, std::size_t(1)) * huge, kLargeBlockBytes);
        return next / sizeof(Node);
    }

    static T* Element(Node* n) { return std::launder(reinterpret_cast<T*>(n->storage)); }
    static Node* NodeOf(const T* p)
    {
        return reinterpret_cast<Node*>(reinterpret_cast<std::uintptr_t>(p) - offsetof(Node, storage));
    }

    // The slot with number i (i is a number some block has handed out).
    Node* NodeAt(std::uint32_t i) const
    {
        const Block& last = m_ByNumber.back();
        if (i >= last.first)
            return last.nodes + (i - last.first);
        auto it = std::upper_bound(m_ByNumber.begin(), m_ByNumber.end(), i,
            [](std::uint32_t a, const Block& b) { return a < b.first; });
        --it;
        return it->nodes + (i - it->first);
    }
    Links& LinksAt(std::uint32_t i) { return i == kHead ? m_Head : NodeAt(i)->links; }

    Node* FindLive(const T* p, std::uint32_t& index) const
    {
        if (!p || m_Blocks.empty())
            return nullptr;
        const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(p) - offsetof(Node, storage);
        // The last block whose start is not above addr.
        auto it = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), addr,
            [](std::uintptr_t a, const Block& b) { return a < reinterpret_cast<std::uintptr_t>(b.nodes); });
        if (it == m_Blocks.begin())
            return nullptr;
        --it;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(it->nodes);
        const std::uintptr_t offset = addr - base;
        if (offset >= it->count * sizeof(Node) || offset % sizeof(Node) != 0)
            return nullptr;
        Node* n = reinterpret_cast<Node*>(addr);
        if (it->nodes == m_pBumpBlock && n >= m_pBump)
            return nullptr; // never handed out
        if (n->links.prev == kFree)
            return nullptr;
        index = it->first + static_cast<std::uint32_t>(offset / sizeof(Node));
        return n;
    }

    Node* AllocateNode(std::uint32_t& index)
    {
        if (m_FreeHead != kFree) {
            index = m_FreeHead;
            Node* n = NodeAt(index);
            m_FreeHead = n->links.next;
            --m_FreeCount;
            return n;
        }
        if (m_pBump == m_pBumpEnd)
            AddBlock();
        index = m_BumpFirst + static_cast<std::uint32_t>(m_pBump - m_pBumpBlock);
        return m_pBump++;
    }

    void ReleaseNode(Node* n, std::uint32_t index)
    {
        n->links.prev = kFree;
        n->links.next = m_FreeHead;
        m_FreeHead = index;
        ++m_FreeCount;
        TRELVIK_G3T_POISON(n->storage, sizeof(T));
    }

    static void FreeBlock(const Block& b) { g3t_memory::Free(b.nodes, b.count * sizeof(Node)); }

    void AddBlock()
    {
        const std::size_t count = m_NextBlockNodes;
        // Slot numbers stay below the two reserved values.
        if (count > std::size_t(kHead) - m_NextFirst)
            throw std::bad_alloc();
        Node* nodes = static_cast<Node*>(g3t_memory::Allocate(count * sizeof(Node)));
#if defined(__SANITIZE_ADDRESS__)
        for (std::size_t i = 0; i < count; ++i)
            TRELVIK_G3T_POISON(nodes[i].storage, sizeof(T));
#endif
        const Block b{nodes, count, m_NextFirst};
        auto pos = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), b, [](const Block& x, const Block& y) {
            return std::less<const Node*>()(x.nodes, y.nodes);
        });
        try {
            m_ByNumber.reserve(m_ByNumber.size() + 1);
            m_Blocks.insert(pos, b);
        } catch (...) {
            FreeBlock(b);
            throw;
        }
        m_ByNumber.push_back(b);
        m_pBumpBlock = nodes;
        m_pBump = nodes;
        m_pBumpEnd = nodes + count;
        m_BumpFirst = m_NextFirst;
        m_NextFirst += static_cast<std::uint32_t>(count);
        m_NextBlockNodes = BlockAfter(count);
    }

    Links m_Head{};
    Node* m_pTail = nullptr; // the last element's slot, null when empty
    std::size_t m_Size = 0;
    std::vector<Block> m_Blocks;   // sorted by address
    std::vector<Block> m_ByNumber; // in order of making, so by first number
    std::uint32_t m_FreeHead = kFree;
    std::size_t m_FreeCount = 0; // slots on the free chain
    Node* m_pBumpBlock = nullptr; // the newest block, carved from m_pBump on
    Node* m_pBump = nullptr;
    Node* m_pBumpEnd = nullptr;
    std::uint32_t m_BumpFirst = 0;
    std::uint32_t m_NextFirst = 0;
    std::size_t m_NextBlockNodes = kFirstBlockNodes;
};

} // namespace trelvik::detail

#endif
