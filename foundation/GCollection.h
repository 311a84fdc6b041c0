// Collections of GObj pointers, their iterators, and the context-carrying sort.
#ifndef TRELVIK_FOUNDATION_GCOLLECTION_H
#define TRELVIK_FOUNDATION_GCOLLECTION_H

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Abstract collection of GObj pointers. Collections never own their items.
class TRELVIK_API GCollection : public GObj {
public:
    GCollection();
    virtual int size() const = 0;
    virtual bool isEmpty() const;                // false here
    virtual bool contains(GObj* p) const;        // false here
    virtual GObj** toArray() const;              // null here
    virtual void add(GObj* p) = 0;
    virtual bool remove(GObj* p);                // false here
    virtual void clear();                        // nothing here
    // add(it->next()) while it->hasNext().
    virtual void addIterator(GIterator* it);
};

// Growable array of GObj pointers (the kernel's container). Items occupy
// indices 0..count-1; a null entry is a legal item. A full array grows by
// its step or by half its capacity, whichever is more. Indices are not checked: the caller keeps them within the count.
// Removal by index moves the last item into the hole (order not kept);
// searches run from the last entry towards the first.
// Not copyable (a copy would share the entry array).
class TRELVIK_API GArrayCollection : public GCollection {
    TRELVIK_POOLED_CLASS(GArrayCollection)
public:
    GArrayCollection();                          // capacity 256, step 1024
    GArrayCollection(int capacity, int growBy);
    ~GArrayCollection() override;
    GArrayCollection(const GArrayCollection&) = delete;
    GArrayCollection& operator=(const GArrayCollection&) = delete;

    int size() const override { return count; }
    void size(int n) { count = n; }              // truncation only
    bool isEmpty() const override { return count == 0; }
    // The entry array itself; valid until the next reallocation.
    GObj** toArray() const override { return items; }

    void add(GObj* p) override;
    int add_i(GObj* p);                          // returns p's index
    // Appends n pointers from src; returns the index of the first one.
    virtual int add(int n, GObj** src);
    // Makes room for `more` further entries in one growth, the growth that
    // appending them at once would make; the entries and the count stay.
    void Reserve(int more);

    GObj* get(int i) const { return items[i]; }
    void put(int i, GObj* p) { items[i] = p; }
    GObj* getFirst() const { return items[0]; }
    GObj* getLast() const { return items[count - 1]; }
    void removeLast() { --count; }

    // The last item moves into index i.
    void remove(int i);
    // Remove entry i keeping the order (two names, one effect).
    void ShiftLeft(int i);
    void RemoveWithShift(int i);
    // Opens a null entry at i, moving i..count-1 one up; then put(i, item).
    void ShiftRight(int i);

    bool contains(GObj* p) const override;
    int index(GObj* p) const;                    // highest index of p, or -1
    bool remove(GObj* p) override;               // one occurrence, swap-with-last
    void clear() override;                       // count 0, array kept
    // With deleteItems, deletes every non-null item (through its virtual
    // destructor) first; the array is kept either way.
    void clear(bool deleteItems);
    void Rotate();                               // reverse the order
    void ReallocByRealSize();                    // trim capacity to count

    int GetCapacity() const { return capacity; }
    int GetGrowBy() const { return growBy; }
    int GetInitialCapacity() const { return initialCapacity; }

    // Sort the item pointers; cmp receives pointers to two entries. Both go
    // through QSortEx, so equal items end in the same order on every platform.
    void qsort(int (*cmp)(const void*, const void*));
    void qsortex(int (*cmp)(const void*, const void*, const void*), const void* context);

protected:
    void init(int capacity, int growBy);
    void finit();
    // Grows by max(need, growBy, capacity / 2) entries (at least 1).
    void reallocList(int need);

    int count;
    int initialCapacity;
    int capacity;
    int growBy;
    GObj** items;

};

// Walks a collection's entries [from, to). It captures the entry array and the
// end when init runs: it sees later in-place changes of entries but not later
// additions. The collection must not grow or be trimmed during the walk;
// remove() is the one count change it follows.
class TRELVIK_API GArrayCollectionIterator : public GIterator {
public:
    GArrayCollectionIterator();                  // yields nothing until init
    explicit GArrayCollectionIterator(GCollection* c);
    GArrayCollectionIterator(GCollection* c, int from, int to);

    void init(GCollection* c) override;
    void init(GCollection* c, int from, int to);
    bool hasNext() override { return position < end; }
    GObj* next() override { return items[position++]; }
    // Removes the item that the last next() returned (swap with last); the
    // item moved into the hole comes next. The collection must be a
    // GArrayCollection.
    void remove() override;

private:
    GCollection* collection = nullptr;
    int position = 0;
    int end = 0;
    GObj** items = nullptr;
};

// Walks a plain array of GObj pointers.
class TRELVIK_API GObjArrayIterator : public GIterator {
public:
    GObjArrayIterator();
    GObjArrayIterator(int n, GObj** items);                  // items[0..n-1]
    GObjArrayIterator(GObj** items, int from, int to);       // items[from..to-1]

    using GIterator::init;
    void init(int n, GObj** items);
    void init(GObj** items, int from, int to);
    bool hasNext() override { return position < end; }
    GObj* next() override { return items[position++]; }
    void remove() override;                                  // does nothing

private:
    int position = 0;
    int end = 0;
    GObj** items = nullptr;
};

// In-place quicksort of num elements of width bytes. cmp(a, b, context) is
// negative when a sorts before b, zero when equal, positive when after. Not
// stable, but deterministic: the sequence of comparisons and exchanges is
// fixed, so equal items end in the same order on every platform.
// Long ranges holding only a few distinct keys partition badly and approach
// quadratic time; give such comparisons a tie-breaker.
TRELVIK_API void QSortEx(void* base, unsigned num, unsigned width,
                         int (*cmp)(const void*, const void*, const void*),
                         const void* context);

#endif
