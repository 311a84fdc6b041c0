#include <trelvik/foundation/GCollection.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <trelvik/foundation/detail/GHugePages.h>

TRELVIK_DEFINE_POOL(GArrayCollection, "GArrayCollection", 16384);

namespace {

// An entry array of this many bytes or more has a page mapping of its own,
// which grows in place or is moved by the system (mremap) instead of being
// copied. The C library's realloc does that only above its mmap threshold,
// and it raises that threshold as large blocks are freed, so a growing pool
// array would otherwise be copied at every step into memory touched afresh.
constexpr std::size_t kMappedArrayBytes = std::size_t(1) << 20;

std::size_t ArrayBytes(int n) { return sizeof(GObj*) * static_cast<std::size_t>(n > 0 ? n : 1); }

#if defined(__linux__) && defined(MREMAP_MAYMOVE)
bool IsMapped(std::size_t bytes) { return bytes >= kMappedArrayBytes; }
std::size_t MappedLength(std::size_t bytes) {
    return (bytes + trelvik::detail::kPageBytes - 1) / trelvik::detail::kPageBytes * trelvik::detail::kPageBytes;
}
// A mapping is no heap block, so the leak checker is told to look for
// pointers in it while it lives (watch), and no longer once it goes.
void WatchMapping(void* p, std::size_t bytes, bool watch = true) {
#if defined(__SANITIZE_ADDRESS__)
    if (watch)
        __lsan_register_root_region(p, MappedLength(bytes));
    else
        __lsan_unregister_root_region(p, MappedLength(bytes));
#else
    (void)p, (void)bytes, (void)watch;
#endif
}
void* MapArray(std::size_t bytes) {
    void* p = ::mmap(nullptr, MappedLength(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    WatchMapping(p, bytes);
    return p;
}
void UnmapArray(void* p, std::size_t bytes) {
    WatchMapping(p, bytes, false);
    ::munmap(p, MappedLength(bytes));
}
void* RemapArray(void* p, std::size_t oldBytes, std::size_t newBytes) {
    WatchMapping(p, oldBytes, false);
    void* q = ::mremap(p, MappedLength(oldBytes), MappedLength(newBytes), MREMAP_MAYMOVE);
    if (q == MAP_FAILED) {
        WatchMapping(p, oldBytes);
        throw std::bad_alloc();
    }
    WatchMapping(q, newBytes);
    return q;
}
#else
bool IsMapped(std::size_t) { return false; }
void* MapArray(std::size_t) { return nullptr; }
void UnmapArray(void*, std::size_t) {}
void* RemapArray(void*, std::size_t, std::size_t) { return nullptr; }
#endif

// An entry array of n entries (an empty one is still an allocation).
GObj** AllocateItems(int n) {
    const std::size_t bytes = ArrayBytes(n);
    if (IsMapped(bytes)) return static_cast<GObj**>(MapArray(bytes));
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<GObj**>(p);
}

// Frees an array allocated for n entries.
void FreeItems(GObj** items, int n) {
    if (items == nullptr) return;
    const std::size_t bytes = ArrayBytes(n);
    if (IsMapped(bytes))
        UnmapArray(items, bytes);
    else
        std::free(items);
}

// The array of n entries (null for none yet) grown to m entries, its first
// n entries kept.
GObj** GrowItems(GObj** items, int n, int m) {
    if (items == nullptr) return AllocateItems(m);
    const std::size_t oldBytes = ArrayBytes(n), newBytes = ArrayBytes(m);
    const bool wasMapped = IsMapped(oldBytes);
    if (wasMapped && IsMapped(newBytes)) return static_cast<GObj**>(RemapArray(items, oldBytes, newBytes));
    if (!wasMapped && !IsMapped(newBytes)) {
        void* grown = std::realloc(items, newBytes);
        if (grown == nullptr) throw std::bad_alloc();
        return static_cast<GObj**>(grown);
    }
    GObj** grown = AllocateItems(m);
    std::memcpy(grown, items, std::min(oldBytes, newBytes));
    FreeItems(items, n);
    return grown;
}

}  // namespace

// ------------------------------------------------------------- GCollection

GCollection::GCollection() : GObj(0) {}

bool GCollection::isEmpty() const { return false; }

bool GCollection::contains(GObj* /*p*/) const { return false; }

GObj** GCollection::toArray() const { return nullptr; }

bool GCollection::remove(GObj* /*p*/) { return false; }

void GCollection::clear() {}

void GCollection::addIterator(GIterator* it) {
    while (it->hasNext()) add(it->next());
}

// -------------------------------------------------------- GArrayCollection

GArrayCollection::GArrayCollection() { init(256, 1024); }

GArrayCollection::GArrayCollection(int cap, int step) { init(cap, step); }

GArrayCollection::~GArrayCollection() { finit(); }

void GArrayCollection::init(int cap, int step) {
    count = 0;
    initialCapacity = cap;
    capacity = cap > 0 ? cap : 0;
    growBy = step;
    items = capacity > 0 ? AllocateItems(capacity) : nullptr;
}

void GArrayCollection::finit() {
    FreeItems(items, capacity);
    items = nullptr;
}

void GArrayCollection::reallocList(int need) {
    // At least half the capacity, so that appending n items costs amortised
    // constant time per item whatever the step; growBy (or the count of a
    // bulk add) stays the smallest step. The half is dropped where it would
    // take the capacity beyond the int range.
    const int requested = std::max(std::max(need, growBy), 1);
    int step = std::max(requested, capacity / 2);
    const int room = std::numeric_limits<int>::max() - capacity;
    if (step > room) step = std::max(room, requested);
    // The whole old allocation is kept, not just the items in use.
    items = GrowItems(items, capacity, capacity + step);
    capacity += step;
}

void GArrayCollection::add(GObj* p) {
    if (count >= capacity) reallocList(growBy);
    items[count++] = p;
}

int GArrayCollection::add_i(GObj* p) {
    if (count >= capacity) reallocList(growBy);
    items[count] = p;
    return count++;
}

int GArrayCollection::add(int n, GObj** src) {
    const int first = count;
    // Grows also when the n items would fill the array exactly. src may
    // point into the array itself (a collection appending its own items):
    // it then follows the array when that moves.
    if (count + n >= capacity) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(src);
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(items);
        const bool inside = items != nullptr && at >= begin && at < begin + sizeof(GObj*) * static_cast<std::size_t>(capacity);
        const std::size_t offset = inside ? static_cast<std::size_t>(src - items) : 0;
        reallocList(n);
        if (inside) src = items + offset;
    }
    if (n > 0) std::memmove(items + count, src, static_cast<std::size_t>(n) * sizeof(GObj*));
    count += n;
    return first;
}

void GArrayCollection::Reserve(int more) {
    if (more > 0 && count + more >= capacity) reallocList(more);
}

void GArrayCollection::remove(int i) {
    items[i] = items[count - 1];
    --count;
}

void GArrayCollection::ShiftLeft(int i) {
    const int later = count - 1 - i;
    if (later > 0)
        std::memmove(items + i, items + i + 1, static_cast<std::size_t>(later) * sizeof(GObj*));
    --count;
}

void GArrayCollection::RemoveWithShift(int i) { ShiftLeft(i); }

void GArrayCollection::ShiftRight(int i) {
    // One entry earlier than add: the grown array always keeps a spare entry.
    if (count + 1 >= capacity) reallocList(growBy);
    const int later = count - i;
    if (later > 0)
        std::memmove(items + i + 1, items + i, static_cast<std::size_t>(later) * sizeof(GObj*));
    items[i] = nullptr;
    ++count;
}

bool GArrayCollection::contains(GObj* p) const { return index(p) >= 0; }

int GArrayCollection::index(GObj* p) const {
    for (int i = count - 1; i >= 0; --i)
        if (items[i] == p) return i;
    return -1;
}

bool GArrayCollection::remove(GObj* p) {
    const int i = index(p);
    if (i < 0) return false;
    remove(i);
    return true;
}

void GArrayCollection::clear() { count = 0; }

void GArrayCollection::clear(bool deleteItems) {
    if (deleteItems) {
        GArrayCollectionIterator it(this);
        while (it.hasNext()) {
            GObj* item = it.next();
            if (item != nullptr) delete item;
        }
    }
    count = 0;
}

void GArrayCollection::Rotate() {
    const int n = size();
    for (int i = 0; i < n / 2; ++i) {
        GObj* t = items[i];
        items[i] = items[n - 1 - i];
        items[n - 1 - i] = t;
    }
}

void GArrayCollection::ReallocByRealSize() {
    if (count >= capacity) return;
    GObj** trimmed = AllocateItems(count);
    if (count > 0) std::memcpy(trimmed, items, static_cast<std::size_t>(count) * sizeof(GObj*));
    FreeItems(items, capacity);
    items = trimmed;
    capacity = count;
}

namespace {

using PlainCompare = int (*)(const void*, const void*);

// Runs a two-argument comparison through QSortEx; the context is the address
// of the comparison function pointer.
int PlainCompareAdapter(const void* a, const void* b, const void* context) {
    return (*static_cast<const PlainCompare*>(context))(a, b);
}

}  // namespace

void GArrayCollection::qsort(int (*cmp)(const void*, const void*)) {
    const PlainCompare compare = cmp;
    QSortEx(items, static_cast<unsigned>(count), sizeof(GObj*), PlainCompareAdapter, &compare);
}

void GArrayCollection::qsortex(int (*cmp)(const void*, const void*, const void*),
                               const void* context) {
    QSortEx(items, static_cast<unsigned>(count), sizeof(GObj*), cmp, context);
}

// ------------------------------------------------ GArrayCollectionIterator

GArrayCollectionIterator::GArrayCollectionIterator() = default;

GArrayCollectionIterator::GArrayCollectionIterator(GCollection* c) { init(c); }

GArrayCollectionIterator::GArrayCollectionIterator(GCollection* c, int from, int to) {
    init(c, from, to);
}

void GArrayCollectionIterator::init(GCollection* c) {
    if (c == nullptr) {
        init(nullptr, 0, 0);
        return;
    }
    init(c, 0, c->size());
}

void GArrayCollectionIterator::init(GCollection* c, int from, int to) {
    if (c == nullptr) {
        collection = nullptr;
        position = 0;
        end = 0;
        items = nullptr;
        return;
    }
    collection = c;
    position = from;
    end = to;
    items = c->toArray();
}

void GArrayCollectionIterator::remove() {
    --position;
    static_cast<GArrayCollection*>(collection)->remove(position);
    --end;
}

// ------------------------------------------------------ GObjArrayIterator

GObjArrayIterator::GObjArrayIterator() = default;

GObjArrayIterator::GObjArrayIterator(int n, GObj** array) { init(n, array); }

GObjArrayIterator::GObjArrayIterator(GObj** array, int from, int to) { init(array, from, to); }

void GObjArrayIterator::init(int n, GObj** array) { init(array, 0, n); }

void GObjArrayIterator::init(GObj** array, int from, int to) {
    items = array;
    position = from;
    end = to;
}

void GObjArrayIterator::remove() {}
