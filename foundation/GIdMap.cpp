/*
 * Keeps an array of GObj* indexed by id, with a logical size and a larger allocated capacity. Put
 * and Realloc raise the size, and both grow the storage through Reserve; Realloc can also cut the
 * size and shrink the storage.
 */
#include <trelvik/foundation/GIdMap.h>

#include <algorithm>
#include <limits>

GIdMap::GIdMap() : GIdMap(256) {}

// A map of size zero still allocates one slot, so slots is never null.
GIdMap::GIdMap(int n)
    : GObj(0), size(n > 0 ? n : 0), slots(new GObj*[size > 0 ? size : 1]()), capacity(size > 0 ? size : 1) {}

GIdMap::~GIdMap() { delete[] slots; }

GObj* GIdMap::Put(int id, GObj* obj) {
    // The largest int has no slot count id + 1 to grow to.
    if (id < 0 || id == std::numeric_limits<int>::max())
        return nullptr;
    if (id >= capacity) {
        const int room = std::numeric_limits<int>::max() - capacity;
        // The storage grows by half unless that would pass the largest int: with capacity 256 and
        // id 300, grown is 384, and Reserve(384) follows.
        const int grown = capacity / 2 < room ? capacity + capacity / 2 : std::numeric_limits<int>::max();
        Reserve(std::max(id + 1, grown));
    }
    if (id >= size)
        size = id + 1;
    GObj* old = slots[id];
    slots[id] = obj;
    return old;
}

GObj* GIdMap::Get(int id) const {
    if (id < 0 || id >= size)
        return nullptr;
    return slots[id];
}

GObj* GIdMap::Remove(int id) {
    if (id < 0 || id >= size)
        return nullptr;
    GObj* old = slots[id];
    slots[id] = nullptr;
    return old;
}

int GIdMap::GetFreeId() const {
    for (int i = 0; i < size; ++i)
        if (!slots[i])
            return i;
    return size;
}

void GIdMap::Realloc(int n) {
    if (n < 0)
        n = 0;
    if (n > capacity) {
        Reserve(n);
    } else {
        // The entries from n on are zeroed so that a later Put, which raises size without
        // clearing, finds them null.
        if (n < size)
            std::fill(slots + n, slots + size, nullptr);
        // With capacity 384, Realloc(100) gives storage of 100 slots, since 100 < 192.
        if (n < capacity / 2) {
            // A map cut to well below its storage gives the rest back.
            GObj** fresh = new GObj*[n > 0 ? n : 1]();
            std::copy(slots, slots + n, fresh);
            delete[] slots;
            slots = fresh;
            capacity = n > 0 ? n : 1;
        }
    }
    size = n;
}

void GIdMap::Reserve(int n) {
    GObj** fresh = new GObj*[n]();
    std::copy(slots, slots + size, fresh);
    delete[] slots;
    slots = fresh;
    capacity = n;
}

void GIdMap::Clear() { std::fill(slots, slots + size, nullptr); }
