#include <trelvik/foundation/GObj.h>

#include <trelvik/foundation/GMemoryAllocator.h>

GObj::GObj(unsigned long t) : tag(static_cast<std::uint32_t>(t)) {}

GObj::~GObj() = default;

void GObj::print() {}

void GObj::Copy(GObj* /*other*/) {}

GObj* GObj::Duplicate() {
    // A plain GObj with tag 0 is built whatever the dynamic class, and the base Copy copies
    // nothing into it.
    GObj* copy = new GObj();
    copy->Copy(this);
    return copy;
}

void* GObj::operator new(std::size_t size) { return ::operator new(size); }

void GObj::operator delete(void* p) noexcept { ::operator delete(p); }

void* GObj::operator new(std::size_t size, GMemoryAllocator* arena) {
    // The size is narrowed to int; alloc rounds it up to a multiple of 8.
    return arena->alloc(static_cast<int>(size));
}

// Only reached when a constructor throws: the arena keeps the memory.
void GObj::operator delete(void* /*p*/, GMemoryAllocator* /*arena*/) noexcept {}

GIterator::~GIterator() = default;

void GIterator::remove() {}

void GIterator::init(GCollection* /*c*/) {}
