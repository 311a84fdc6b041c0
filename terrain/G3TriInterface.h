// Triangulation facade: survey points and break lines in, a constrained
// Delaunay triangulation out as triangle facets of a surface.
#ifndef TRELVIK_TERRAIN_G3TRIINTERFACE_H
#define TRELVIK_TERRAIN_G3TRIINTERFACE_H

#include <utility>
#include <vector>

#include <trelvik/foundation/TrelvikExport.h>

class G3Surface;
// A point of the triangulation, handed out by G3TriInterface::AddVertex and
// taken by G3TriInterface::AddEdge. Opaque to hosts; it stays valid until
// its facade is destroyed.
class G3TVertex;

namespace trelvik::detail {
class G3TMesh;
}

// Options of G3TriInterface::MakeTriangulation and G3TriInterface::option.
// No value changes the result.
enum BasicOptions {
    BASIC_OPTIONS_DEFAULT = 0,
};

// Usage: choose a frame (Set2DPlane), add points (AddVertex) and break lines
// (AddEdge), MakeTriangulation, then GetSurface as often as wanted.
//
// The triangulation works on the coordinates of each point in the frame:
// x along the X axis, y along the Y axis; the Z component is carried along.
// Its tolerance is absolute (1e-8 in the frame's units): points closer than
// that in x and in y are one point.
//
// Not copyable: the facade owns its triangulation and break lines.
class TRELVIK_API G3TriInterface {
public:
    // Identity frame, an empty triangulation, no break lines.
    G3TriInterface();
    // Deletes every kernel vertex, triangle and break line.
    virtual ~G3TriInterface();
    G3TriInterface(const G3TriInterface&) = delete;
    G3TriInterface& operator=(const G3TriInterface&) = delete;

    // X axis := x, Y axis := y, Z axis := x cross y. Not normalised: pass two
    // orthogonal unit vectors (the mapping back in GetSurface inverts the
    // projection only for such a frame). Applies to points added afterwards.
    // Nothing happens when either is null.
    void Set2DPlane(double* const x, double* const y);

    // Projects p on the frame and adds it as a new kernel vertex, also when
    // the same point was added before. Null for a null p. A point with a
    // coordinate that is not finite gets a vertex but is left out of the
    // triangulation, like a duplicate.
    G3TVertex* AddVertex(double* const p);

    // Appends the break line a-b. Ignored when either is null or was not
    // made by this facade's AddVertex.
    void AddEdge(G3TVertex* a, G3TVertex* b);

    // The constrained Delaunay triangulation of every vertex added so far,
    // with the break lines forced in, in the order they were added. A break
    // line that passes through other vertices is constrained piece by piece;
    // one that crosses an earlier break line away from its vertices is left
    // unconstrained between the vertices around the crossing. With fewer
    // than three distinct points, or collinear points only, there is no
    // triangle. Running it again starts over from everything added so far.
    // Always true.
    bool MakeTriangulation(BasicOptions options = BASIC_OPTIONS_DEFAULT);

    // True for every value.
    bool option(BasicOptions value);

protected:
    // The kernel mesh, for terrain tools built on the facade.
    trelvik::detail::G3TMesh* GetMesh() const { return m_pMesh; }

private:
    trelvik::detail::G3TMesh* m_pMesh;
    double m_XAxis[3];
    double m_YAxis[3];
    double m_ZAxis[3];
    // The break lines, in the order they were added.
    std::vector<std::pair<G3TVertex*, G3TVertex*>> m_Segments;
};

#endif
