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

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
//     prev link is non-null (free nodes have prev == null and chain through
//     next); nodes at or past the bump position were never handed out and
//     are not touched, so a fresh block costs no memory until it is used.
//     Erase therefore finds out in O(log blocks), without walking the list,
//     whether an address is a live element of this list.
//
// Under AddressSanitizer the storage of a freed element is poisoned, so a
// handle that still reaches a deleted triangle is reported at once.
template <class T>
class G3TList {
    struct Node {
        Node* prev;
        Node* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain operator new");

public:
    class Iterator {
    public:
        Iterator() = default;
        T& operator*() const { return *Element(m_pNode); }
        T* operator->() const { return Element(m_pNode); }
        Iterator& operator++() { m_pNode = m_pNode->next; return *this; }
        Iterator& operator--() { m_pNode = m_pNode->prev; return *this; }
        bool operator==(const Iterator& o) const { return m_pNode == o.m_pNode; }
        bool operator!=(const Iterator& o) const { return m_pNode != o.m_pNode; }

    private:
        friend class G3TList;
        explicit Iterator(Node* node) : m_pNode(node) {}
        Node* m_pNode = nullptr;
    };

    G3TList() { m_Head.prev = m_Head.next = &m_Head; }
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
        Node* n = AllocateNode();
        TRELVIK_G3T_UNPOISON(n->storage, sizeof(T));
        T* p;
        try {
            p = ::new (static_cast<void*>(n->storage)) T(std::forward<Args>(args)...);
        } catch (...) {
            ReleaseNode(n);
            throw;
        }
        n->next = &m_Head;
        n->prev = m_Head.prev;
        m_Head.prev->next = n;
        m_Head.prev = n;
        ++m_Size;
        return p;
    }

    // Destroys the element at p and unlinks it in constant time (plus a
    // binary search over the blocks). Returns false and changes nothing when
    // p is not a live element of this list.
    bool Erase(const T* p)
    {
        Node* n = FindLive(p);
        if (!n)
            return false;
        n->prev->next = n->next;
        n->next->prev = n->prev;
        Element(n)->~T();
        ReleaseNode(n);
        --m_Size;
        return true;
    }

    bool Contains(const T* p) const { return FindLive(p) != nullptr; }

    // Destroys every element; the blocks are kept for reuse.
    void Clear()
    {
        Node* n = m_Head.next;
        while (n != &m_Head) {
            Node* next = n->next;
            Element(n)->~T();
            ReleaseNode(n);
            n = next;
        }
        m_Head.prev = m_Head.next = &m_Head;
        m_Size = 0;
    }

    std::size_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }

    T* Front() const { return m_Size ? Element(m_Head.next) : nullptr; }
    T* Back() const { return m_Size ? Element(m_Head.prev) : nullptr; }
    // The element after p in list order, or null after the last one.
    // Precondition: p is a live element of this list.
    T* After(const T* p) const
    {
        Node* n = NodeOf(p)->next;
        return n == &m_Head ? nullptr : Element(n);
    }

    Iterator begin() const { return Iterator(m_Head.next); }
    Iterator end() const { return Iterator(const_cast<Node*>(&m_Head)); }

private:
    struct Block {
        Node* nodes;
        std::size_t count;
    };
    static constexpr std::size_t kFirstBlockNodes = 64;
    // Blocks double up to about this size and stay there. On Linux the
    // 2 MiB-aligned interior of a large block is marked for transparent huge
    // pages: a large triangulation touches hundreds of megabytes once, and
    // taking them in 2 MiB pages instead of 4 KiB pages removes most of the
    // page-fault and TLB cost.
    static constexpr std::size_t kLargeBlockBytes = std::size_t(8) << 20;
    static constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

    static T* Element(Node* n) { return std::launder(reinterpret_cast<T*>(n->storage)); }
    static Node* NodeOf(const T* p)
    {
        return reinterpret_cast<Node*>(reinterpret_cast<std::uintptr_t>(p) - offsetof(Node, storage));
    }

    Node* FindLive(const T* p) const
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
        return n->prev ? n : nullptr;
    }

    Node* AllocateNode()
    {
        if (m_pFree) {
            Node* n = m_pFree;
            m_pFree = n->next;
            return n;
        }
        if (m_pBump == m_pBumpEnd)
            AddBlock();
        return m_pBump++;
    }

    void ReleaseNode(Node* n)
    {
        n->prev = nullptr;
        n->next = m_pFree;
        m_pFree = n;
        TRELVIK_G3T_POISON(n->storage, sizeof(T));
    }

    static void FreeBlock(const Block& b) { ::operator delete(b.nodes); }

    static void AdviseHugePages(void* p, std::size_t bytes)
    {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        const std::uintptr_t end = (begin + bytes) / kHugePageBytes * kHugePageBytes;
        if (end > first)
            ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
        (void)p;
        (void)bytes;
#endif
    }

    void AddBlock()
    {
        const std::size_t count = m_NextBlockNodes;
        Node* nodes = static_cast<Node*>(::operator new(count * sizeof(Node)));
        if (count * sizeof(Node) >= 2 * kHugePageBytes)
            AdviseHugePages(nodes, count * sizeof(Node));
#if defined(__SANITIZE_ADDRESS__)
        for (std::size_t i = 0; i < count; ++i)
            TRELVIK_G3T_POISON(nodes[i].storage, sizeof(T));
#endif
        const Block b{nodes, count};
        auto pos = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), b, [](const Block& x, const Block& y) {
            return std::less<const Node*>()(x.nodes, y.nodes);
        });
        try {
            m_Blocks.insert(pos, b);
        } catch (...) {
            FreeBlock(b);
            throw;
        }
        m_pBumpBlock = nodes;
        m_pBump = nodes;
        m_pBumpEnd = nodes + count;
        if (count * sizeof(Node) < kLargeBlockBytes)
            m_NextBlockNodes = std::min(count * 2, kLargeBlockBytes / sizeof(Node));
    }

    Node m_Head{};
    std::size_t m_Size = 0;
    std::vector<Block> m_Blocks; // sorted by address
    Node* m_pFree = nullptr;
    Node* m_pBumpBlock = nullptr; // the newest block, carved from m_pBump on
    Node* m_pBump = nullptr;
    Node* m_pBumpEnd = nullptr;
    std::size_t m_NextBlockNodes = kFirstBlockNodes;
};

} // namespace trelvik::detail

#endif
