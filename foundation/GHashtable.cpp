#include <trelvik/foundation/GHashtable.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

// A block of entries: the header, then `capacity` entries, `used` of which
// have been handed out at least once.
struct GHashtableEntryBlock {
    GHashtableEntryBlock* next;
    int capacity;
    int used;
    unsigned char* slot(int i) {
        return reinterpret_cast<unsigned char*>(this + 1) + sizeof(GHashtableEntry) * static_cast<std::size_t>(i);
    }
};

namespace {

// The entry count at which a table of `buckets` grows: buckets times the
// load factor, truncated. A product beyond the int range (a huge load
// factor) means never, and one that does not compare (NaN) or is negative
// means at once, instead of an undefined conversion.
int ThresholdOf(int buckets, double loadFactor) {
    const double t = buckets * loadFactor;
    if (!(t > 0.0))
        return 0;
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

const double kDefaultLoadFactor = 0.75;

// The smallest load factor taken as given. A smaller one would let the table
// grow on almost every new key (each growth doubles it), so a table of a few
// dozen entries would ask for more buckets than memory holds; it is raised
// to this, which keeps at most about 32 buckets per entry.
const double kLeastLoadFactor = 1.0 / 16.0;

// The load factor a table works with: the default one for a value that is
// not a positive finite number, at least kLeastLoadFactor otherwise.
double UsableLoadFactor(double loadFactor) {
    if (!(loadFactor > 0.0) || !std::isfinite(loadFactor))
        return kDefaultLoadFactor;
    return loadFactor < kLeastLoadFactor ? kLeastLoadFactor : loadFactor;
}

const int kFirstEntryBlock = 16;
const int kLargestEntryBlock = 8192;
static_assert(sizeof(GHashtableEntryBlock) % alignof(GHashtableEntry) == 0,
              "entries follow the block header");

}  // namespace

GHashtable::GHashtable(int capacity, float lf, GHashFunction hash,
                       GHashCompareFunction keyCmp, GHashCompareFunction valueCmp)
    : GObj(0) {
    Init(capacity, static_cast<double>(lf), hash, keyCmp, valueCmp);
}

GHashtable::GHashtable(int capacity, GHashFunction hash, GHashCompareFunction keyCmp,
                       GHashCompareFunction valueCmp)
    : GObj(0) {
    Init(capacity, kDefaultLoadFactor, hash, keyCmp, valueCmp);
}

GHashtable::~GHashtable() {
    Clear();
    delete[] buckets;
    buckets = nullptr;
}

void* GHashtable::NewEntry() {
    if (freeEntries) {
        GHashtableEntry* e = freeEntries;
        freeEntries = e->next;
        return e;
    }
    if (!entryBlocks || entryBlocks->used == entryBlocks->capacity) {
        int n = entryBlocks ? 2 * entryBlocks->capacity : kFirstEntryBlock;
        if (n > kLargestEntryBlock)
            n = kLargestEntryBlock;
        void* memory = ::operator new(sizeof(GHashtableEntryBlock) +
                                      sizeof(GHashtableEntry) * static_cast<std::size_t>(n));
        entryBlocks = new (memory) GHashtableEntryBlock{entryBlocks, n, 0};
    }
    return entryBlocks->slot(entryBlocks->used++);
}

void GHashtable::ReleaseEntry(GHashtableEntry* e) {
    e->next = freeEntries;
    freeEntries = e;
}

void GHashtable::ReleaseEntryBlocks() {
    while (entryBlocks) {
        GHashtableEntryBlock* next = entryBlocks->next;
        ::operator delete(entryBlocks);
        entryBlocks = next;
    }
    freeEntries = nullptr;
}

void GHashtable::Init(int capacity, double lf, GHashFunction hash,
                      GHashCompareFunction keyCmp, GHashCompareFunction valueCmp) {
    if (capacity == 0)
        capacity = 1;
    entryBlocks = nullptr;
    freeEntries = nullptr;
    hashFunction = hash;
    keyCompare = keyCmp;
    valueCompare = valueCmp;
    buckets = new GHashtableEntry*[capacity]();
    tableSize = capacity;
    size = 0;
    loadFactor = UsableLoadFactor(lf);
    threshold = ThresholdOf(tableSize, loadFactor);
}

int GHashtable::BucketOf(long hash) const {
    // The masked hash and the table size both fit 32 bits: divide in 32 bits.
    return static_cast<int>(static_cast<std::uint32_t>(hash & 0x7fffffffL) %
                            static_cast<std::uint32_t>(tableSize));
}

void GHashtable::Rehash() {
    const int oldSize = tableSize;
    GHashtableEntry** oldBuckets = buckets;
    const int newSize = 2 * oldSize + 1;
    GHashtableEntry** newBuckets = new GHashtableEntry*[newSize]();
    buckets = newBuckets;
    tableSize = newSize;
    threshold = ThresholdOf(tableSize, loadFactor);
    for (int i = oldSize - 1; i >= 0; --i) {
        GHashtableEntry* e = oldBuckets[i];
        while (e) {
            GHashtableEntry* following = e->next;
            const int b = BucketOf(e->hash);
            e->next = newBuckets[b];
            newBuckets[b] = e;
            e = following;
        }
    }
    delete[] oldBuckets;
}

GObj* GHashtable::Insert(GObj* key, GObj* value, bool matchValue) {
    const long h = hashFunction(key);
    for (GHashtableEntry* e = buckets[BucketOf(h)]; e; e = e->next) {
        if (e->hash != h || keyCompare(e->key, key) != 0)
            continue;
        if (matchValue && valueCompare(e->value, value) != 0)
            continue;
        GObj* old = e->value;
        e->value = value;
        return old;
    }
    if (size >= threshold)
        Rehash();
    const int b = BucketOf(h);
    buckets[b] = new (NewEntry()) GHashtableEntry{key, value, buckets[b], h};
    ++size;
    return nullptr;
}

GObj* GHashtable::Put(GObj* key, GObj* value) { return Insert(key, value, false); }

GObj* GHashtable::PutValue(GObj* key, GObj* value) { return Insert(key, value, true); }

GHashtableEntry* GHashtable::FindEntry(const GObj* key) const {
    for (GHashtableEntry* e = buckets[BucketOf(hashFunction(key))]; e; e = e->next)
        if (keyCompare(e->key, key) == 0)
            return e;
    return nullptr;
}

GObj* GHashtable::Get(GObj* key) {
    GHashtableEntry* e = FindEntry(key);
    return e ? e->value : nullptr;
}

GObj* GHashtable::GetValue(GObj* key, GObj* value) {
    for (GHashtableEntry* e = buckets[BucketOf(hashFunction(key))]; e; e = e->next)
        if (keyCompare(e->key, key) == 0 && valueCompare(e->value, value) == 0)
            return e->value;
    return nullptr;
}

GObj* GHashtable::Unlink(GObj* key, GObj* value, bool matchValue) {
    GHashtableEntry** link = &buckets[BucketOf(hashFunction(key))];
    for (GHashtableEntry* e = *link; e; link = &e->next, e = e->next) {
        if (keyCompare(e->key, key) != 0)
            continue;
        if (matchValue && valueCompare(e->value, value) != 0)
            continue;
        *link = e->next;
        GObj* old = e->value;
        ReleaseEntry(e);
        --size;
        return old;
    }
    return nullptr;
}

GObj* GHashtable::Remove(GObj* key) { return Unlink(key, nullptr, false); }

GObj* GHashtable::RemoveValue(GObj* key, GObj* value) { return Unlink(key, value, true); }

void GHashtable::FreeEntries(bool deleteValues) {
    for (int i = tableSize - 1; i >= 0; --i) {
        GHashtableEntry* e = buckets[i];
        buckets[i] = nullptr;
        while (e) {
            GHashtableEntry* following = e->next;
            if (deleteValues)
                delete e->value;
            e = following;
        }
    }
    ReleaseEntryBlocks();
    size = 0;
}

void GHashtable::Clear() { FreeEntries(false); }

void GHashtable::ClearWithValue() { FreeEntries(true); }

GHashtableIterator::GHashtableIterator()
    : tableSize(0), buckets(nullptr), nextBucket(0), current(nullptr) {}

GHashtableIterator::GHashtableIterator(GHashtable* table)
    : tableSize(table->GetTableSize()),
      buckets(table->GetHashEntryTable()),
      nextBucket(0),
      current(nullptr) {}

bool GHashtableIterator::hasNext() {
    while (!current) {
        if (nextBucket >= tableSize)
            return false;
        current = buckets[nextBucket++];
    }
    return true;
}

GObj* GHashtableIterator::next() {
    if (!current && !hasNext())
        return nullptr;
    GHashtableEntry* e = current;
    current = e->next;
    return reinterpret_cast<GObj*>(e);
}
