// Chained hash table from GObj* keys to GObj* values, with caller-supplied
// hashing and equality, and its iterator.
#ifndef TRELVIK_FOUNDATION_GHASHTABLE_H
#define TRELVIK_FOUNDATION_GHASHTABLE_H

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Hash of a key. Any value is allowed: the bucket is chosen from the value
// with its sign bit cleared.
typedef long (*GHashFunction)(const GObj* key);
// Equality of two keys or two values: 0 means equal. The table always passes
// the stored object first and the argument second.
typedef int (*GHashCompareFunction)(const GObj* stored, const GObj* given);

// One entry of a bucket chain. The hash is the hash function's result for the
// key, kept unmasked so that growth never calls the hash function again.
struct GHashtableEntry {
    GObj* key;
    GObj* value;
    GHashtableEntry* next;
    long hash;
};

struct GHashtableEntryBlock;

// Neither keys nor values are owned (ClearWithValue deletes the values).
// Several entries may carry equal keys: PutValue adds one per distinct value.
// Growth happens only when an entry is added to a table whose size has
// reached its threshold; the table then has 2n + 1 buckets.
class TRELVIK_API GHashtable : public GObj {
public:
    GHashtable(int capacity, float loadFactor, GHashFunction hash,
               GHashCompareFunction keyCompare, GHashCompareFunction valueCompare);
    GHashtable(int capacity, GHashFunction hash, GHashCompareFunction keyCompare,
               GHashCompareFunction valueCompare);
    ~GHashtable() override;

    GHashtable(const GHashtable&) = delete;
    GHashtable& operator=(const GHashtable&) = delete;

    // Replaces the value of an entry whose stored hash equals hash(key) and
    // whose key compares equal, returning the old value; otherwise adds an
    // entry and returns null.
    virtual GObj* Put(GObj* key, GObj* value);
    // As Put, but an existing entry matches only when its value compares
    // equal as well, so one key may carry several values.
    virtual GObj* PutValue(GObj* key, GObj* value);
    // First entry of the key's bucket whose key compares equal; stored hashes
    // are not compared. Null when none (indistinguishable from a null value).
    virtual GObj* Get(GObj* key);
    virtual GObj* GetValue(GObj* key, GObj* value);
    // Unlink one matching entry (the first met in its chain) and return its
    // value; null when none.
    virtual GObj* Remove(GObj* key);
    virtual GObj* RemoveValue(GObj* key, GObj* value);
    // Free every entry; keys and values stay. The bucket array keeps its size.
    virtual void Clear();
    // As Clear, deleting every non-null value first.
    virtual void ClearWithValue();

    int GetSize() const { return size; }
    bool IsEmpty() const { return size == 0; }
    int GetTableSize() const { return tableSize; }
    GHashtableEntry** GetHashEntryTable() const { return buckets; }

    // The entry that Get would answer from, or null: unlike Get this tells a
    // missing key from a key stored with a null value.
    GHashtableEntry* FindEntry(const GObj* key) const;

protected:
    void Init(int capacity, double loadFactor, GHashFunction hash,
              GHashCompareFunction keyCompare, GHashCompareFunction valueCompare);
    void Rehash();

    GHashFunction hashFunction;
    GHashCompareFunction keyCompare;
    GHashCompareFunction valueCompare;
    GHashtableEntry** buckets;
    int tableSize;
    int size;
    int threshold;
    double loadFactor;

private:
    // Entries are carved from blocks of the table's own (released by Clear
    // and the destructor); removed entries are reused.
    void* NewEntry();
    void ReleaseEntry(GHashtableEntry* e);
    void ReleaseEntryBlocks();

    GHashtableEntryBlock* entryBlocks;
    GHashtableEntry* freeEntries;

    int BucketOf(long hash) const;
    GObj* Insert(GObj* key, GObj* value, bool matchValue);
    GObj* Unlink(GObj* key, GObj* value, bool matchValue);
    void FreeEntries(bool deleteValues);
};

// Walks every entry once: buckets in ascending order, each chain from its
// head. next() hands out the GHashtableEntry itself as its GObj* result; read
// it back with GHashtableIterator::Entry. The table must not change during
// the walk.
class TRELVIK_API GHashtableIterator : public GIterator {
public:
    explicit GHashtableIterator(GHashtable* table);
    bool hasNext() override;
    GObj* next() override;

    static GHashtableEntry* Entry(GObj* handedOut) {
        return reinterpret_cast<GHashtableEntry*>(handedOut);
    }

private:
    GHashtableIterator();

    int tableSize;
    GHashtableEntry** buckets;
    int nextBucket;
    GHashtableEntry* current;
};

#endif
