// Editing steps and consistency checks on one surface.
#ifndef TRELVIK_OPERATIONS_G3SURFACEEDIT_H
#define TRELVIK_OPERATIONS_G3SURFACEEDIT_H

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>

class GArrayCollection;
class G3Edge;
class G3Facet;
class G3IntervalList;
class G3Point;
class G3Surface;
class G3Vertex;

// Record of G3FacetEnvelopeProvider: a facet's box and its index + 1.
struct TRELVIK_API G3FacetEnvelopeData {
    GEnvelope box;
    int index;
};

// Attaches each facet's box to the facet while the facet check runs. Its
// current value is inactive (index 0) at every other time, so facets made
// meanwhile get no record.
class TRELVIK_API G3FacetEnvelopeProvider : public G3ExDataProvider {
public:
    G3FacetEnvelopeProvider();

    void DeleteData(void* record) override;
    // With an active current value: gives the element a record holding it
    // (or overwrites the record it has).
    void OnOpen(G3Obj* element) override;
    // Loads the element's record, or index 0 and an empty box without one.
    void OnSet(G3Obj* element) override;

    void SetCurrent(int index, const GEnvelope& box);
    int GetCurrentIndex() const { return current.index; }
    const GEnvelope& GetCurrentBox() const { return current.box; }

    // The one instance; it lives until the process ends, so that elements
    // that die during exit never reach a destroyed provider.
    static G3FacetEnvelopeProvider* Instance();

private:
    G3FacetEnvelopeData current;
};

// A part that an edge of one surface has in common with an edge of another
// (FindCommonEdges). The caller owns the record and its two points.
struct TRELVIK_API G3CommonEdgeInfo {
    G3CommonEdgeInfo(G3Surface* surface, G3Edge* edge, G3Point* lower, G3Point* upper);

    G3Surface* surface;
    G3Edge* edge;
    // Ends of the common part, in the order of the dominant axis of the
    // other edge, transformed by the surface's matrix.
    G3Point* lower;
    G3Point* upper;
};

// Editing steps and checks on the surface given to the constructor (not
// owned). Copies share the surface pointer.
class TRELVIK_API G3SurfaceEdit : public GObj {
public:
    // Error bits of CheckSurface; the same values select the checks.
    static constexpr int CHECK_PENETRATION = 0x1;
    static constexpr int CHECK_SHORT_EDGE = 0x4;
    static constexpr int CHECK_SELF_CROSSING = 0x8;
    static constexpr int CHECK_FEW_EDGES = 0x10;

    // Flag of the pieces of an edge that DivideEdge puts inside the given
    // intervals.
    static constexpr long EDGE_IN_INTERVAL = 0x80;

    explicit G3SurfaceEdit(G3Surface* surface);

    G3Surface* GetSurface() const { return surface; }

    // Cuts the polygon (G3Point*s lying on F) into F as a hole. F is replaced
    // by a facet with F's flags, surface number, extended data and provider
    // records, whose outline takes the free sides of F's old edges.
    void MakeHole(G3Facet* F, GArrayCollection* polygon);

    // Sinks (or raises) the polygon (G3Point*s) into the first facet, in pool
    // order, that holds all its points: a hole through the polygon, a side
    // quad per polygon edge (appended to sides when given), and a cap at
    // depth along direction, then the welding repair. Returns the cap; null,
    // changing nothing, when no facet holds the polygon, it has fewer than
    // three distinct points, or depth times direction is shorter than 1e-6.
    G3Facet* InsertFacet(GArrayCollection* polygon, G3Point* direction, double depth,
                         GArrayCollection* sides);

    // Looks for another facet G in whose plane F lies and which holds every
    // vertex of F (the first in pool order). Then F is removed and cut out of
    // G as a hole through F's own vertices, whose rim takes F's free sides:
    // true. False otherwise (and without facets).
    bool RemoveStuckTogetherFacets(G3Facet* F);

    // Splits edge E of S at the intervals of `list`, taken in order from the
    // end P with the smaller coordinate on E's dominant axis towards the other
    // end Q: gap edges keep E's flags, pieces inside an interval get
    // EDGE_IN_INTERVAL. Interval ends within 1e-6 of P, Q or the previous end
    // reuse that vertex, so no edge is that short; E's corner data is
    // interpolated onto the pieces. False, changing nothing, when E is not
    // longer than 1e-6 or an interval leaves E or runs out of order.
    bool DivideEdge(G3Surface* S, G3Edge* E, G3IntervalList* list);

    // Appends a G3CommonEdgeInfo pair (first S1's edge, then S2's) for every
    // part that an edge of a facet of S1 shares with an edge of a coplanar,
    // equally oriented facet of S2; the points are transformed by M1 and M2.
    // False when either surface has no facet; true otherwise.
    static bool FindCommonEdges(G3Surface* S1, G3Surface* S2, double M1[4][4], double M2[4][4],
                                GArrayCollection* out);

    // errors = 0, then CheckEdges and CheckFacets (both always run); true
    // when both are.
    bool CheckSurface(int flags, int& errors);
    // Contour checks selected by flags (CHECK_SELF_CROSSING, CHECK_FEW_EDGES,
    // CHECK_SHORT_EDGE); each failed check ORs its bit into errors. False
    // without any change when the surface has no facet.
    bool CheckEdges(int flags, int& errors);
    // With CHECK_PENETRATION: false, and that bit set, when two facets
    // penetrate each other. False without any change when the surface has no
    // facet; true without checking when the flag is not given.
    bool CheckFacets(int flags, int& errors);

protected:
    // The penetration test over every pair of facets, or over the pairs
    // whose boxes share a cell of a grid (same answer).
    bool FindPenetration(bool useIndex);
    // FindCommonEdges over every pair of facets, or over the facets of S2
    // whose boxes come near each facet of S1 (same records in the same order).
    static bool FindCommonEdges(G3Surface* S1, G3Surface* S2, double M1[4][4], double M2[4][4],
                                GArrayCollection* out, bool useIndex);

private:
    // MakeHole with the hole's vertices given (new ones or F's own).
    void MakeHoleThrough(G3Facet* F, int n, G3Vertex** hole);

    G3Surface* surface;
};

#endif
