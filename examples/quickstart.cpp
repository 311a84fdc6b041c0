// Trelvik quickstart: the foundation's class pools, collections and arenas.
#include <trelvik/Trelvik.h>

#include <cstdio>

namespace {

// Orders collection entries by the tag of the objects they point to.
int ByTag(const void* a, const void* b, const void* /*context*/) {
    const std::uint32_t x = (*static_cast<GObj* const*>(a))->tag;
    const std::uint32_t y = (*static_cast<GObj* const*>(b))->tag;
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

int main() {
    std::printf("Trelvik quickstart\n");

    // Every pooled class made its named pool when the library was loaded.
    std::printf("class pools:");
    for (int i = 0; i < GHeap::m_HeapList->size(); ++i) {
        GHeap* pool = reinterpret_cast<GHeap*>(GHeap::m_HeapList->get(i));
        std::printf(" %s(%d)", pool->GetName(), pool->GetElemSize());
    }
    std::printf("\n");

    // Collections hold GObj pointers and never own them.
    GArrayCollection numbers;
    const unsigned long tags[] = {8, 3, 13, 1, 5, 2, 21, 1};
    for (unsigned long t : tags) numbers.add(new GObj(t));
    numbers.qsortex(ByTag, nullptr);
    std::printf("sorted tags:");
    for (GArrayCollectionIterator it(&numbers); it.hasNext();) std::printf(" %u", static_cast<unsigned>(it.next()->tag));
    std::printf("\n");
    numbers.clear(true);  // deletes the items, keeps the array

    // Collections made with new come from the "GArrayCollection" pool.
    GHeap* pool = GArrayCollection::m_GArrayCollectionHeap;
    GArrayCollection lists(0, 64);
    for (int i = 0; i < 1000; ++i) lists.add(new GArrayCollection(4, 4));
    std::printf("1000 collections in pool \"%s\": %d full and %d partly used blocks of %d slots\n",
                pool->GetName(), pool->GetFullBlocks()->size(), pool->GetFreeBlocks()->size(),
                pool->GetSlotsPerBlock());
    lists.clear(true);
    std::printf("after deleting them: %d blocks left\n",
                pool->GetFullBlocks()->size() + pool->GetFreeBlocks()->size());

    // Short-lived records go into an arena and are released all at once.
    GMemoryAllocator arena;
    GObj* first = nullptr;
    for (int i = 0; i < 500; ++i) {
        GObj* record = new (&arena) GObj(static_cast<unsigned long>(i));
        if (first == nullptr) first = record;
    }
    std::printf("500 records in an arena; the first has tag %u\n", static_cast<unsigned>(first->tag));
    return 0;
}
