// The tessellator that collects a facet's triangles.
#ifndef TRELVIK_MESH_G3FACETTRIANGULATOR_H
#define TRELVIK_MESH_G3FACETTRIANGULATOR_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Tessellator.h>

// Collects the triangles: three entries per triangle, the data pointers of
// its vertices in the order received (the data pointers must be GObj*).
class TRELVIK_API G3FacetTriangulator : public G3Tessellator {
public:
    G3FacetTriangulator() : corners(96, 96) {}
    void AddTriangle(void* a, void* b, void* c) override;
    GArrayCollection* GetCorners() { return &corners; }

protected:
    GArrayCollection corners;
};

#endif
