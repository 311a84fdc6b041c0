// Point location in a finished triangulation.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TLOCATOR_H
#define TRELVIK_TERRAIN_DETAIL_G3TLOCATOR_H

#include <cstdint>

#include <trelvik/terrain/detail/G3TMesh.h>

namespace trelvik::detail {

// Answers of G3TLocator::Locate and G3TLocator::WalkTo.
enum G3TLocation : int {
    kLocatedInTriangle = 0, // inside the handle's triangle
    kLocatedOnSide = 1,     // on the handle's side, between origin and destination
    kLocatedOnVertex = 2,   // on a vertex, which is the handle's origin
    kLocatedOutside = 3,    // outside the triangulation, or no usable start
};

// Finds where a point lies by walking from a well-chosen start: the given
// handle, the recent handle, or a sample of the triangle list.
//
// The sampling draws from a generator of the locator's own, seeded 1 at
// construction, so a triangulation's answers do not depend on what else in
// the process drew random numbers before (the C library's rand is shared
// with the host).
class G3TLocator {
public:
    explicit G3TLocator(G3TMesh* mesh) : m_pMesh(mesh) {}
    virtual ~G3TLocator() = default;
    G3TLocator(const G3TLocator&) = delete;
    G3TLocator& operator=(const G3TLocator&) = delete;

    // For every triangle in list order and every orientation 0, 1, 2, stores
    // the handle in its origin vertex (the last one written wins). A vertex
    // in no triangle keeps what it had.
    void LinkVerticesToTriangles();

    void SetRecent(const G3TTriHandle& h) { m_Recent = h; }
    const G3TTriHandle& GetRecent() const { return m_Recent; }

    // The G3TLocation of point, with handle moved to where it lies. A null
    // point, a null or dummy start, or a point beyond the hull gives
    // kLocatedOutside.
    int Locate(const ::G3TVertex* point, G3TTriHandle& handle);
    // The same answers, walking straight from handle. The walk is bounded by
    // the number of triangles; past that (a mesh that flips have made
    // non-Delaunay can make a straight walk cycle) every triangle is
    // scanned instead.
    int WalkTo(const ::G3TVertex* point, G3TTriHandle& handle);

private:
    int ScanAll(const ::G3TVertex* point, G3TTriHandle& handle) const;
    int NextRandom();

    G3TMesh* m_pMesh;
    G3TTriHandle m_Recent;
    std::uint32_t m_RandomState = 1;
};

} // namespace trelvik::detail

#endif
