#include <trelvik/foundation/GIdMap.h>

#include <algorithm>
#include <limits>

GIdMap::GIdMap() : GIdMap(256) {}

GIdMap::GIdMap(int n) : GObj(0), size(n > 0 ? n : 0), slots(new GObj*[size > 0 ? size : 1]()) {}

GIdMap::~GIdMap() { delete[] slots; }

GObj* GIdMap::Put(int id, GObj* obj) {
    // The largest int has no slot count id + 1 to grow to.
    if (id < 0 || id == std::numeric_limits<int>::max())
        return nullptr;
    if (id >= size)
        Realloc(id + 1);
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
    GObj** fresh = new GObj*[n > 0 ? n : 1]();
    std::copy(slots, slots + std::min(size, n), fresh);
    delete[] slots;
    slots = fresh;
    size = n;
}

void GIdMap::Clear() { std::fill(slots, slots + size, nullptr); }
