// The root of the object model and the iterator interface.
#ifndef TRELVIK_FOUNDATION_GOBJ_H
#define TRELVIK_FOUNDATION_GOBJ_H

#include <cstddef>
#include <cstdint>
#include <new>

#include <trelvik/foundation/TrelvikExport.h>

class GCollection;
class GMemoryAllocator;

// Root of almost every kernel class. Its only state is a 32-bit tag that the
// constructor sets; GObj gives it no meaning (the mesh root passes its own
// constructor argument on, everything else passes 0).
//
// Copy protocol: Copy(other) copies the class-specific state of `other` into
// this object; each subclass with state overrides it and copies only its own
// fields. Duplicate() makes a new default-constructed object of the same class
// (from the class pool where the class is pooled), calls the NEW object's
// Copy(this) and returns it, owned by the caller.
class TRELVIK_API GObj {
public:
    explicit GObj(unsigned long tag = 0);
    GObj(const GObj& other) = default;
    GObj& operator=(const GObj& other) = default;

    virtual void print();
    virtual ~GObj();
    virtual void Copy(GObj* other);
    virtual GObj* Duplicate();

    // Plain objects live on the global heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    // Arena form: the object lives in `arena` and is released only together
    // with it; never `delete` such an object.
    static void* operator new(std::size_t size, GMemoryAllocator* arena);
    static void operator delete(void* p, GMemoryAllocator* arena) noexcept;
    // Placement form (declaring the others hides the global one).
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    std::uint32_t tag;
};

// Abstract iterator; enumerations of the kernel are handed out as iterators.
class TRELVIK_API GIterator {
public:
    GIterator() = default;
    GIterator(const GIterator&) = default;
    GIterator& operator=(const GIterator&) = default;
    virtual ~GIterator();
    virtual bool hasNext() = 0;
    virtual GObj* next() = 0;
    // Removes the item that the last next() returned; does nothing here.
    virtual void remove();
    // Restarts the walk over `c`; does nothing here.
    virtual void init(GCollection* c);
};

#endif
