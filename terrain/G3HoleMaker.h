// Through-holes: each hole is a contour of points and a direction; the
// contour is projected along the direction onto the first two facets it
// meets, both facets are rebuilt with the hole cut out, and a tube of quads
// joins the two hole outlines.
#ifndef TRELVIK_TERRAIN_G3HOLEMAKER_H
#define TRELVIK_TERRAIN_G3HOLEMAKER_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class G3Facet;
class G3Point;
struct G3RayTraceHit;
class G3Surface;
namespace trelvik {
namespace detail {
class HoleRayIndex;
}
}  // namespace trelvik

// The holes that pierce one pair of facets: A is the facet the rays meet
// first, B the second. Position j of onA and of onB belongs to the same
// hole; each entry is a GArrayCollection of G3Point (the projected hole
// outline). The record owns its lists and points; the facets are the
// surface's.
class TRELVIK_API G3HoleData : public GObj {
public:
    G3HoleData(G3Facet* a, G3Facet* b, GArrayCollection* onA, GArrayCollection* onB);
    ~G3HoleData() override;
    G3HoleData(const G3HoleData&) = delete;
    G3HoleData& operator=(const G3HoleData&) = delete;

    G3Facet* GetFacetA() const { return facetA; }
    G3Facet* GetFacetB() const { return facetB; }
    GArrayCollection* GetContoursOnA() const { return contoursOnA; }
    GArrayCollection* GetContoursOnB() const { return contoursOnB; }

    // Deletes a list of points with its points.
    static void DeletePointList(GArrayCollection* points);

private:
    G3Facet* facetA;
    G3Facet* facetB;
    GArrayCollection* contoursOnA;
    GArrayCollection* contoursOnB;
};

// Usage: construct on a surface, AddHoleContour once per hole, MakeHoles.
// The surface is the caller's. The roof tag provider's current value is
// process-wide: one roof or hole operation at a time.
//
// Ownership: the hole maker keeps its own copies of the contours and
// directions and owns its records. Not copyable.
class TRELVIK_API G3HoleMaker {
public:
    explicit G3HoleMaker(G3Surface* surface);
    ~G3HoleMaker();
    G3HoleMaker(const G3HoleMaker&) = delete;
    G3HoleMaker& operator=(const G3HoleMaker&) = delete;

    // Stores a copy of the contour (G3Point*) and of the direction. The
    // first point only selects the two facets; the others outline the hole
    // on each of them, closed from the last back to the second. Always
    // false.
    bool AddHoleContour(GArrayCollection* points, G3Point* direction);

    // Cuts every stored hole. A contour whose rays miss the surface, meet
    // fewer than two facets, do not all meet the same two facets, or whose
    // projection would cut a facet's outline is skipped; so is a contour of
    // fewer than three hole points. Every facet pierced is rebuilt once
    // with all its holes and keeps its roof tag; the tube walls carry none.
    // Finally coincident vertices are welded, T-junctions split, trivial
    // facets removed and the surface repaired and oriented.
    void MakeHoles();

    G3Surface* GetSurface() const { return surface; }
    GArrayCollection* GetContours() { return &contours; }
    GArrayCollection* GetDirections() { return &directions; }
    // G3HoleData records, filled by FillHoleDataList.
    GArrayCollection* GetRecords() { return &records; }

protected:
    // One record per pair of facets, in the order the pairs are first met.
    void FillHoleDataList();
    // The ray step of one contour: the facets A and B and the contour
    // projected onto each (new lists the caller owns). False, with nothing
    // to free, when the contour is to be skipped.
    bool SurfaceGetFacetForHole(GArrayCollection* contour, G3Point* direction, G3Facet*& a, G3Facet*& b,
                                GArrayCollection** onA, GArrayCollection** onB);
    // A facet of new vertices at the points (edge flags 1, facet flags 0).
    G3Facet* AddFacet(GArrayCollection* points);
    // The same from a facet's vertices in loop order (a copy of its outline).
    G3Facet* AddFacet(G3Facet* facet);
    // The tube walls: a quad between point i and i+1 (the last closing to
    // the first) on A and the same points on B.
    void AddFacets(GArrayCollection* onA, GArrayCollection* onB);

    // Among the hits farther than *distance by more than the coincidence
    // tolerance, the nearest; *distance becomes its distance. Null when
    // there is none.
    static G3Facet* NearestHitBeyond(G3RayTraceHit* hits, double* distance);
    // Does an edge of the contour (the closing one included) touch or cross
    // an edge of the facet?
    static bool ContourCrossesFacet(GArrayCollection* contour, G3Facet* facet);

private:
    G3Surface* surface;
    GArrayCollection contours;
    GArrayCollection directions;
    GArrayCollection records;
    // The facets the first ray of each contour may meet; set only while
    // FillHoleDataList runs (without it the first ray tests every facet).
    trelvik::detail::HoleRayIndex* rayIndex = nullptr;
};

#endif
