// Terrain tool on the triangulation facade: flat-region contours, flat
// regions cut into a terrain, the cover that closes a terrain into a solid,
// and four smoothing methods that refine a triangulated terrain.
#ifndef TRELVIK_TERRAIN_G3LANDSCAPEHANDLER_H
#define TRELVIK_TERRAIN_G3LANDSCAPEHANDLER_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/terrain/G3TriInterface.h>

class G3Facet;
class G3Surface;

// Contours. A contour is a GArrayCollection of G3Point closed by repeating
// its first point as its last (the host adds the first point again before
// EndContour); its segments are (p0, p1) ... (p(n-2), p(n-1)). Finished
// contours run clockwise in x-y (as judged at their lowest point) and are
// owned by the handler until it is destroyed.
//
// Scratch links. The smoothing methods keep one record per vertex in the
// vertex's scratch link (G3Obj::SetExData): a G3Normal for methods 1 and 2,
// a G3Derivative for methods 3 and 4. A vertex that already has a link is
// not estimated: its object is taken for the record.
//
// Not copyable: the handler owns its contours and its triangulation.
class TRELVIK_API G3LandscapeHandler : public G3TriInterface {
public:
    // No contour, none under construction, band width 0, no callbacks.
    G3LandscapeHandler();
    // Deletes every contour and its points, also one still under
    // construction.
    ~G3LandscapeHandler() override;
    G3LandscapeHandler(const G3LandscapeHandler&) = delete;
    G3LandscapeHandler& operator=(const G3LandscapeHandler&) = delete;

    // --- Flat-region contours ---------------------------------------------
    // Begins a new contour; an unfinished one is deleted.
    void StartContour();
    // Appends (x, y, z) to the contour under construction unless it equals
    // its last point (1e-6). Nothing happens without StartContour.
    void AddContourVertex(double x, double y, double z);
    // Finishes the contour under construction: reversed when it runs
    // counter-clockwise, then stored. False, with the contour deleted, when
    // it has fewer than four points (a closed contour needs three corners
    // and the closing point) or crosses itself; false without StartContour.
    bool EndContour();
    // (x, y) inside any contour of the collection (even-odd, per contour).
    bool PointInContour(GArrayCollection* contours, double x, double y);
    // Appends to out the contour with every segment moved sideways by width
    // (to its left for a positive width), one corner per contour point from
    // p(1) on, then the first corner again. A corner whose two moved
    // segments are parallel, or one of whose segments is degenerate, gets
    // no point. False when no corner was made.
    bool OffsetContour(GArrayCollection* contour, GArrayCollection* out, double width);
    // The finished contours (GArrayCollection* of G3Point each).
    GArrayCollection* GetContours() { return &m_Contours; }

    // --- Flat regions and cover ---------------------------------------------
    // A new terrain (the caller's) with every stored contour applied: the
    // contour, densified to the terrain's mean plan edge length (the stored
    // contours stay densified), is cut out of a duplicate of terrain with a
    // band of width m_FlatRegionOffset around it, and the hole is filled by
    // a triangulation joining the contour (a flat area at its heights) to
    // the cut line (the embankment); only the fill triangles inside the
    // band's outer line are kept. terrain itself is repaired (Update 1001)
    // and otherwise unchanged. Null without contours, for a band narrower
    // than 1e-4 (either sign, terrain untouched), a terrain without edges,
    // or when nothing of the terrain is left.
    G3Surface* ApplyFlatRegion(G3Surface* terrain);
    // Closes terrain in place into a solid down to z = 0: a vertical skirt
    // from every open edge to z = 0 and one cover facet at z = 0 along the
    // skirts' bottom loop, run against its neighbours. When the result is
    // closed, no facet is left double-sided and the solid faces outward.
    // Edge flags before the cover is added: open edges, and every edge when
    // m_pfnFacetFilter is null, are visible and form-making; otherwise an
    // edge is form-making, and visible too when the filter tells its two
    // facets apart. The facets the filter rejects get averaged corner
    // normals. The vertices' scratch links are cleared first (not deleted);
    // a closed terrain is otherwise left alone, without any notice.
    void SurfaceCover(G3Surface* terrain);

    // --- Smoothing ----------------------------------------------------------
    // count passes of one method on a duplicate of surface: 1 SmoothSurface,
    // 2 SmoothSurfaceEx, 3 and 4 SecondOrderSmoothSurface with that method.
    // Any other method, or count <= 0, returns the duplicate unchanged. Null
    // when a pass fails. surface is not changed; the result is the caller's
    // and carries no scratch links.
    G3Surface* LandscapeSmoothing(G3Surface* surface, int method, int count);
    // Splits every facet (its first three vertices) into four triangles at
    // edge midpoints raised on the cubic curve given by the vertex normals,
    // and adds a two-point poly-edge along each new vertex normal. The
    // input's records are deleted.
    G3Surface* SmoothSurface(G3Surface* surface);
    // Adds a centroid per facet, raised to the mean of the corners' tangent
    // planes, and triangulates every point again. The input's records are
    // deleted. Null when the triangulation fails.
    G3Surface* SmoothSurfaceEx(G3Surface* surface);
    // After GetSurface: each triangulation vertex's user data becomes the
    // scratch link of the surface vertex made for it (vertices merged away
    // or dropped are passed over).
    void CopyExtData();
    // Second-order Taylor refinement: method 3 adds a centroid per facet,
    // method 4 its edge midpoints; every method adds the midpoints of the
    // boundary edges. The input's vertices keep their G3Derivative records;
    // the result's vertices carry records too, shared with the input's for
    // the points they have in common. Null when the triangulation fails.
    G3Surface* SecondOrderSmoothSurface(G3Surface* surface, int method);
    // Subdivides every triangle of the retriangulated input depth times
    // (4^depth triangles each, four for depth <= 1) at Taylor-predicted
    // midpoints. The result carries no records; the input keeps its own.
    G3Surface* SecondOrderSmoothSurfaceEx(G3Surface* surface, int depth);

    // --- Set by the host ----------------------------------------------------
    // Band width of the embankment around a flat region.
    double m_FlatRegionOffset;
    // Called with 1 before and 0 after the handler adds a batch of facets.
    void (*m_pfnBatchNotify)(int);
    // Facet predicate of the cover (non-zero is true).
    int (*m_pfnFacetFilter)(G3Facet*);

private:
    GArrayCollection m_Contours;
    GArrayCollection* m_pCurrentContour;
};

#endif
