/*
 * Stores each triangle as three consecutive corner entries, in the order received.
 */
#include <trelvik/mesh/G3FacetTriangulator.h>

#include <trelvik/foundation/GObj.h>

void G3FacetTriangulator::AddTriangle(void* a, void* b, void* c) {
    corners.add(static_cast<GObj*>(a));
    corners.add(static_cast<GObj*>(b));
    corners.add(static_cast<GObj*>(c));
}
