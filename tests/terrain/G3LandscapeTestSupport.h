// Terrain fixtures of the landscape tests: triangulated height fields and the
// slot count of a pool.
#ifndef TRELVIK_TESTS_TERRAIN_G3LANDSCAPETESTSUPPORT_H
#define TRELVIK_TESTS_TERRAIN_G3LANDSCAPETESTSUPPORT_H

#include <functional>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3TriInterface.h>

namespace trelvik_test {

// The triangulation of the (n + 1)^2 grid points (i * cell, j * cell) at
// height z(x, y): 2 n^2 triangles facing +z.
inline G3Surface* MakeHeightField(int n, double cell, const std::function<double(double, double)>& z)
{
    G3TriInterface tri;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double p[3] = {i * cell, j * cell, z(i * cell, j * cell)};
            tri.AddVertex(p);
        }
    tri.MakeTriangulation();
    return tri.GetSurface();
}

// Slots of heap in use.
inline long UsedSlots(GHeap* heap)
{
    long used = 0;
    for (GArrayCollection* list : {heap->GetFreeBlocks(), heap->GetFullBlocks()})
        for (int i = 0; i < list->size(); ++i)
            used += heap->GetSlotsPerBlock() - static_cast<GHeapBlock*>(list->get(i))->freeCount;
    return used;
}

}  // namespace trelvik_test

#endif
