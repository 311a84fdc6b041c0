// Typed access to the element pools of a shell or surface, whose entries are
// stored as GObj pointers.
#ifndef TRELVIK_MESH_DETAIL_G3POOLAT_H
#define TRELVIK_MESH_DETAIL_G3POOLAT_H

#include <trelvik/foundation/GCollection.h>

namespace trelvik::detail {

// Element i of the pool, which the caller knows to hold T elements;
// 0 <= i < pool->size().
template <class T>
T* At(const GArrayCollection* pool, int i) {
    return static_cast<T*>(pool->get(i));
}

}  // namespace trelvik::detail

#endif
