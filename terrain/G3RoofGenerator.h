// Roof generation from a building outline with one slope angle per edge:
// the outline is prepared into a clockwise ring, optionally moved outwards
// by an overhang, and swept upwards level by level; the faces found in each
// slope plane become tagged facets of the host's surface.
#ifndef TRELVIK_TERRAIN_G3ROOFGENERATOR_H
#define TRELVIK_TERRAIN_G3ROOFGENERATOR_H

#include <map>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/terrain/G3RoofFacetProvider.h>

class G3Facet;
class G3Obj;
class G3Point;
class G3RoofPitch;
class G3RoofVertex;
class G3Surface;
class G3Vertex;
namespace trelvik {
namespace detail {
class RoofLevelIndex;
}
}  // namespace trelvik

// Works in the x-y plane: the outline is taken as horizontal (its z is the
// eaves height) and the slope planes rise in +z. Every facet it makes is
// tagged with its outline edge index + 1 and a ROOF_FACET_TYPE (read back
// with GetFacetIndex and GetFacetType).
//
// Ownership: the generator owns every ring it makes (rings) and every pitch
// (pitches); DeleteRoofVertices and the destructor free them. The output
// surface is the host's. Not copyable.
//
// One generator runs one roof: construct, Regen, read the output, destroy.
// The public steps may also be called one by one in the order Regen uses.
// The roof tag provider's current value is process-wide: one roof or hole
// operation at a time.
class TRELVIK_API G3RoofGenerator {
public:
    // output may be null (then no facet is made). value is stored only.
    G3RoofGenerator(G3Surface* output, double value, double thickness, double overhang);
    ~G3RoofGenerator();
    G3RoofGenerator(const G3RoofGenerator&) = delete;
    G3RoofGenerator& operator=(const G3RoofGenerator&) = delete;

    // --- the whole run ---
    // points holds G3Point*, angles pointers to double (radians), one per
    // point in outline order. False when the outline cannot be prepared,
    // touches or crosses itself, its overhang ring fails, a slope plane
    // cannot be formed, the sweep gives up, or an exception escapes; no
    // facet is added in these cases except the last. A roof thicker than
    // G3ROOF_TOL_THICKNESS gets undersides (type 2) at the slope planes, a
    // top (type 1) raised by the thickness, and fascia and gable quads.
    bool Regen(GArrayCollection* points, GArrayCollection* angles);

    // --- outline ---
    // Builds the outline ring into *ring (normally null on entry). False for
    // an empty outline, fewer angles than points, a slope angle of magnitude
    // below G3ROOF_TOL_ANGLE (nothing built) or an outline that collapses.
    // The prepared ring runs clockwise: slope i and edge index i belong to
    // the edge ending at point i for clockwise input, to the edge starting
    // at point i for counter-clockwise input.
    bool PrepareContour(GArrayCollection* points, GArrayCollection* angles, G3RoofVertex** ring);
    // Removes repeated and collinear vertices from *ring (null when the ring
    // collapses). upperOf, when given, is a ring whose upper links into
    // *ring are moved to surviving vertices.
    void DeleteUselessVertices(G3RoofVertex* upperOf, G3RoofVertex** ring);
    // The same clean-up for a ring that is clean except for the span
    // vertices from `from` on.
    void DeleteUselessVerticesNear(G3RoofVertex** ring, G3RoofVertex* from, int span);
    // 1 clockwise, -1 counter-clockwise, 0 degenerate or null.
    int GetClockWiseDirection(G3RoofVertex* head);
    // The same for a list of G3Point*, decided at the lowest point.
    static int GetClockWiseDirection(GArrayCollection* points);
    // The overhang ring into *out (normally null): every edge moved outwards
    // by overhang, lowered by overhang tan(angle). False, *out null, when two
    // neighbouring edges are parallel. Sets each ring vertex's upper link to
    // its corner.
    static bool Offset(G3RoofVertex* ring, double angle, double overhang, G3RoofVertex** out);
    // An outward ring at height -overhang following the slope planes (the
    // host's tool; Regen does not use it). Null when a plane or the slice
    // fails. The caller owns the result.
    G3RoofVertex* MakeOverhangContour(G3RoofVertex* ring);
    // Slope planes of the ring and their grouping into pitches.
    bool FirstLevelInitialization(G3RoofVertex* ring);
    int GetPitchIndex(const double* plane);
    int MakeDefaultPitch(G3RoofVertex* v);
    int AddToExistPitch(G3RoofVertex* v, int index);

    // --- sweep and facets ---
    // The sweep, then the facets; scratch receives the repaired copy of the
    // undersides of a thick roof.
    bool MakeRoof(G3RoofVertex* ring, G3Surface* scratch);
    // The sweep from one level (lower is not used). False when a level has
    // to be given up.
    bool MakeRoofEx(G3RoofVertex* lower, G3RoofVertex* ring);
    // The trapezoids between a section and its next level, into the pitches.
    void MakeNextRoofSectionEx(G3RoofVertex* section);
    bool AddFacetToRoofPitch(G3RoofPitch* pitch, G3RoofVertex* v);
    bool AddFacetToRoofPitchEx(G3RoofVertex** polygon, G3RoofVertex* v);
    // One facet of the output from a ring, raised by dz; null without output.
    G3Facet* FacetAddEx(G3RoofVertex* ring, int facetFlags, int edgeFlags, double dz);
    // Fascia and gable quads along the free edges of scratch. Always false.
    bool MakeFasciaFacets(G3Surface* scratch);
    // Direct quads from a section to its uppers (the host's tool).
    void MakeNextRoofSection(G3RoofVertex* section);
    void FacetAdd(int facetFlags, int count, double* coordinates, int edgeFlags);
    // Frees every ring and pitch.
    void DeleteRoofVertices();

    // --- tags and queries (type ROOF_FACET_NONE means any type; facets with
    // flag bit 0x2, the fascia quads, are passed over) ---
    static long GetFacetIndex(G3Obj* element);
    static ROOF_FACET_TYPE GetFacetType(G3Obj* element);
    static bool GetFacetbyEdge(G3Point* a, G3Point* b, G3Surface* surface, ROOF_FACET_TYPE type,
                               G3Facet** facet);
    static bool GetFacetbyPoint(G3Point* point, G3Surface* surface, ROOF_FACET_TYPE type, G3Facet** facet);
    static G3Facet* GetFacetbyPoint(G3Surface* surface, int index, ROOF_FACET_TYPE type, G3Point* point);
    static bool GetNeighboringFacetID(G3Surface* surface, int n, int index, int& previous, int& next);
    // Texture coordinates for every facet corner of the output without one.
    bool GenerateTexCoo();

    // --- state ---
    G3Surface* GetOutput() const { return output; }
    double GetValue() const { return value; }
    double GetThickness() const { return thickness; }
    double GetOverhang() const { return overhang; }
    bool GetMode() const { return mode; }
    // True selects the exhaustive event search (every triple of vertices).
    void SetMode(bool exhaustive) { mode = exhaustive; }
    GArrayCollection* GetRings() { return &rings; }
    GArrayCollection* GetPitches() { return &pitches; }
    int GetPitchCount() const { return pitches.size(); }
    G3RoofPitch* GetPitch(int i) const;

    // Facet flag of the fascia quads (passed over by the queries).
    static constexpr int FACET_FASCIA = 0x2;

private:
    G3RoofVertex* NextLevel(G3RoofVertex* section);
    G3RoofVertex* SliceRing(G3RoofVertex* ring, double h, bool link);
    // passed, when given, tells whether edges of the slice at the result
    // pass through each other (an event below it was passed over).
    double FindEventHeight(G3RoofVertex* ring, double z0, bool* passed = nullptr);
    double FindEdgeEventHeight(G3RoofVertex* ring, double z0);
    double FindSplitEventHeight(G3RoofVertex* sliced, double d, double z0, bool* passed = nullptr);
    double FindAnyEventHeight(G3RoofVertex* ring, double z0);
    G3RoofVertex* FindSectionStart(G3RoofVertex* ring, trelvik::detail::RoofLevelIndex* index);
    G3RoofVertex* ExtractSection(G3RoofVertex* ring, trelvik::detail::RoofLevelIndex* index);
    bool JoinRingsAtCommonPoint(G3RoofVertex** a, G3RoofVertex** b);
    static bool EdgeOnPolygon(G3Point* a, G3Point* b, G3RoofVertex* polygon);
    // The output's undersides, appended to scratch and welded into one
    // surface whose free edges are the roof's eaves and verges.
    bool PrepareFasciaScratch(G3Surface* scratch);
    void AddQuad(G3Vertex* p, G3Vertex* q, int facetFlags);
    void MergePitchPolygons(G3RoofPitch* pitch);
    void SortPitchPolygons(G3RoofPitch* pitch);
    void AddRoofFacets(double dz, ROOF_FACET_TYPE type);

    double value;
    double thickness;
    double overhang;
    GArrayCollection rings;
    GArrayCollection pitches;
    G3Surface* output;
    bool mode;
    // Set when the sweep gives up on a level; the roof is then not output.
    bool sweepFailed;
    // The pitches by the D of their plane, so that GetPitchIndex looks only
    // at pitches whose plane could be equal (the plain answer is the first
    // equal pitch in list order, which this gives too).
    std::multimap<double, int> pitchesByD;
};

#endif
