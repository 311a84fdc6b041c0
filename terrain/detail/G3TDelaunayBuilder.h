// Divide-and-conquer Delaunay construction over a triangulation mesh.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TDELAUNAYBUILDER_H
#define TRELVIK_TERRAIN_DETAIL_G3TDELAUNAYBUILDER_H

#include <cstddef>
#include <vector>

#include <trelvik/terrain/detail/G3TMemory.h>
#include <trelvik/terrain/detail/G3TMesh.h>

namespace trelvik::detail {

// Triangulates all vertices of a mesh at once: sorts them by x then y,
// drops tolerant duplicates, and cuts the point set alternately by x and by
// y, merging the halves along their convex hulls. While it runs, every side
// of each partial convex hull has an outer triangle across it (a triangle
// with a null vertex), and the outer triangles are bonded to each other
// around the hull; RemoveOuterTriangles takes them away at the end.
//
// Made on the stack for one Build; it owns nothing but its working vector.
class G3TDelaunayBuilder {
public:
    explicit G3TDelaunayBuilder(G3TMesh* mesh) : m_pMesh(mesh) {}
    virtual ~G3TDelaunayBuilder() = default;
    G3TDelaunayBuilder(const G3TDelaunayBuilder&) = delete;
    G3TDelaunayBuilder& operator=(const G3TDelaunayBuilder&) = delete;

    // Triangulates every vertex of the mesh. Precondition: the mesh has no
    // triangle yet. With fewer than three distinct vertices nothing is
    // built; when all distinct vertices are collinear the mesh ends with no
    // triangle and a hull count of 0.
    void Build();

    // One entry of the working order: the coordinates are copied next to
    // the vertex so that sorting and selecting read contiguous memory.
    struct Entry {
        double x;
        double y;
        ::G3TVertex* vertex;
    };
    // The distinct vertices in the order the last Build left them.
    using WorkingOrder = std::vector<Entry, G3TLargeAllocator<Entry>>;
    const WorkingOrder& GetWorkingOrder() const { return m_Vertices; }

private:
    void Divide(Entry* first, std::size_t n, int axis, G3TTriHandle& farleft, G3TTriHandle& farright);
    void Merge(G3TTriHandle& farleft, G3TTriHandle& innerleft, G3TTriHandle& innerright, G3TTriHandle& farright,
        int axis);
    void RemoveOuterTriangles(const G3TTriHandle& farleft);

    G3TMesh* m_pMesh;
    WorkingOrder m_Vertices;
};

} // namespace trelvik::detail

#endif
