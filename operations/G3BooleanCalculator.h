// The Boolean engine of the solid operations: union, difference and
// intersection of solids, their cutting and classification. This header
// holds the classification codes and the attachment of the per-element work
// records that every operation of the engine (and the ray-parity
// orientation of the mesh model) runs on.
#ifndef TRELVIK_OPERATIONS_G3BOOLEANCALCULATOR_H
#define TRELVIK_OPERATIONS_G3BOOLEANCALCULATOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Surface.h>

class GArrayCollection;
class G3Grid;
class G3IntervalList;
class G3BCPointWriter;
class G3Edge;
class G3Facet;
class G3IntervalList;
class G3RayTraceResult;
class G3Vertex;

// Classification of a point or facet against a solid. The values are bits,
// so that the masks naming which facets an operation removes are ORs of
// them.
enum SURF_CLASSIFY : std::int32_t {
    // Not classified yet, or every test was inconclusive.
    SURF_UNKNOWN = 0,
    // On the other solid's boundary (cut vertices; an on-boundary point whose
    // side was not settled).
    SURF_ON = 1,
    // Outside the other solid.
    SURF_OUT = 2,
    // Inside the other solid.
    SURF_IN = 4,
    // A facet lying on the other solid's boundary, both solids' material on
    // the same side of it.
    SURF_ON_SAME = 16,
    // A facet lying on the other solid's boundary, the material on opposite
    // sides.
    SURF_ON_OPPOSITE = 32
};

// The Boolean engine. A plain class without virtual operations.
class TRELVIK_API G3BooleanCalculator {
public:
    // --- work records (see G3BooleanRecords.h) ---
    // Plugs a new G3BooleanExDataProvider into s and opens it, so that every
    // vertex and facet of s gets a fresh work record in its scratch link (and
    // every element that s gains while the records are attached gets one
    // too). Precondition: s has no observer plugged in (a previous one would
    // be neither closed nor deleted); attach once, close once. Nothing for a
    // null surface.
    static void OpenBoolean(G3Surface* s);
    // Clears every scratch link of s's vertices and facets that still points
    // at one of the records, then deletes the provider plugged into s (with
    // its arena, every record goes). Nothing for a null surface.
    static void CloseBoolean(G3Surface* s);

    // --- random rays and ray tests ---
    // Random directions come from the kernel's own generator: two draws r1,
    // r2 give z = 2 r1 / 32767 - 1, phi = r2 2 pi / 32767 and the unit
    // direction (cos phi s, sin phi s, z), s = sqrt(1 - z^2).
    //
    // out := p + length * a random direction.
    static void GenerateRandomRay(double* const p, double* const out, double length);
    // A ray leaving the plane on the side `sign`: up to 100 directions, each
    // accepted when sign * (plane value at p + length d) exceeds 1e-5 (out
    // := that end) or falls below -1e-5 (out := p - length d). When none is
    // accepted out keeps the last candidate.
    static void GenerateRandomRay(double* const p, double* const out, double* plane, int sign,
                                  double length);
    // One random direction d, turned to the side of dir: out := p + length d
    // when (length d) . dir exceeds 1e-6, else p - length d.
    static void GenerateRandomRay(const double* const p, double* const out, const double* const dir,
                                  double length);

    // The class of point p by the parity of the crossings of p-q with the
    // facets: SURF_ON when p lies in a facet, SURF_UNKNOWN when the segment
    // runs in a facet's plane through the facet's work box or passes through
    // a vertex or an edge (a facet of that plane that the segment does not
    // come near is passed over), else SURF_IN for an odd count (a
    // double-sided facet counts 2) and SURF_OUT for an even one. count, when
    // given, receives the crossings counted so far. Facets
    // are filtered by their work boxes (their own box grown by the work
    // margin when they have no work record); all-zero planes take no part.
    static SURF_CLASSIFY TestPointAndFacetList(double* const p, double* const q, GArrayCollection* facets,
                                               unsigned int* count);
    // The class of the far side of a ray p-q starting on a surface: facets
    // through p are not counted; SURF_UNKNOWN when q lies on a facet's plane
    // and the ray passes through the facet's work box, or the ray meets a
    // vertex or an edge.
    static SURF_CLASSIFY TestRayAndFacetList(double* const p, double* const q, GArrayCollection* facets);
    // Reports every hit of p-q on the facets to result: a facet, edge or
    // vertex hit, each element at most once per call. Needs no work
    // records; leaves no Mark set.
    static void TestRayAndFacetList(double* const p, double* const q, GArrayCollection* facets,
                                    G3RayTraceResult* result);
    // The reporting steps: every unmarked edge joining a and b, with the
    // mean normal of its facets; the vertex (once) with the mean normal of
    // the facets of its unmarked edges; a point strictly inside a facet.
    // Visited elements get Mark and are appended to the lists.
    static void EdgeFilter(G3RayTraceResult* result, double* point, G3Vertex* a, G3Vertex* b,
                           GArrayCollection* visitedEdges);
    static void VertexFilter(G3RayTraceResult* result, double* point, G3Vertex* v,
                             GArrayCollection* visitedEdges, GArrayCollection* visitedVertices);
    static void FacetFilter(G3RayTraceResult* result, double* point, double* axis1, double* axis2,
                            G3Facet* f);

    // --- sections by planes (G3BooleanCalculator_slice.cpp) ---
    // The section facets of s by n planes (four doubles each, the plane
    // A x + B y + C z + D = 0), in s's own coordinates: for each plane, the
    // pieces where the facets of s (double-sided ones passed over) meet it,
    // and the whole boundary of facets lying in it, are joined into simple
    // contours and made facets of one new surface, whose facet data is the
    // data s's own extended data gives a part divided by that plane. s is
    // only read. True with *sections the new surface when any facet was
    // made; false with *sections null otherwise.
    static bool Divide(G3Surface* s, int n, const double* planes, G3Surface** sections);
    // The section segments of s (double-sided facets included) by n planes,
    // appended to list with AddInterval in plane order, each plane's facets
    // from the last to the first. The list is not emptied first. True when
    // the list is not empty afterwards; false without a list.
    static bool Divide(G3Surface* s, int n, const double* planes, G3IntervalList* list);

    // ===== Edge and corner blending (G3BooleanCalculator_blend.cpp,
    // ===== G3BooleanCalculator_corner.cpp) =====
public:
    // Rounds the edge p1-p2 of the closed solid s (ends in either order)
    // with an arc of n segments whose radius runs from r1 at p1 to r2 at p2
    // (n = 1: a chamfer). A convex edge loses the wedge between the edge and
    // the arc (Sub), a concave one is filled (Add); s is handed to that
    // Boolean and the Boolean's result is returned (null when nothing is
    // left). Null without touching s when an argument is null, n < 1, a
    // radius is not a positive finite number, the edge has not two facets
    // or its facets are coplanar or fold onto each other, or the piece
    // cannot be made. p1 and p2 are read through copies; when the piece is
    // stretched past slanted end faces, the moved ends are written back
    // only after a Boolean ran and only into arrays that are not a vertex's
    // own coordinates of s.
    G3Surface* Blend(G3Surface* s, double* const p1, double* const p2, double r1, double r2, int n);
    // Cuts the convex corner p of the closed solid s (three or more visible
    // edges) flat (n <= 2) or rounds it with a sphere of radius r and
    // 2n + 2 divisions (n >= 3), by subtracting the corner's tip from s.
    // Null with s untouched when the corner is rejected (fewer than three
    // edges, not convex, an edge along the axis or shorter than the
    // tangent distance, a ring that misses an edge, nothing cut off), and
    // when an argument is null, r is not a positive finite number or 2n + 2
    // does not fit an int.
    G3Surface* BlendCorner(G3Surface* s, double* const p, double r, int n);
    // True when the last Blend or BlendCorner handed its solid to a
    // Boolean: the solid then belongs to the result (and is gone when the
    // result is null). False after a rejection: the solid is the caller's.
    bool IsSolidConsumed() const { return solidConsumed; }

protected:
    // The closed wedge between the edge p1-p2 (of facets f1, f2 of s) and
    // the arcs arc1 (at p1) and arc2 (at p2), both of the same count of
    // G3Point; owned by the caller, or null. s is only read (Mark4 is set
    // and cleared on its facets). When convex, the ends are stretched past
    // the faces around them: p1, p2 and the arc points may move.
    G3Surface* CreateBlendFacets(double* const p1, double* const p2, GArrayCollection* arc1,
                                 GArrayCollection* arc2, G3Surface* s, G3Facet* f1, G3Facet* f2, double r1,
                                 double r2, bool convex);
    // in: centre, first tangent point, second tangent point, edge point (four
    // G3Point). Appends n + 1 new G3Point (the caller's) on the circle about
    // the centre through the tangent points, running between them on the
    // side of the edge point; returns n + 1 (0 for n < 1). When the tangent
    // points coincide the arc is a full turn and the second tangent point
    // takes the edge point's coordinates.
    static int BlendArcPoints(GArrayCollection* in, int n, GArrayCollection* out);
    // Appends to out the facets of s reachable from start through shared
    // vertex positions lying within radius of p, leaving out start and the
    // facets in the plane (either orientation) of start or of other. Top
    // level call: other given. Leaves no Mark4 set. Looks only at facets
    // whose boxes reach the ball about p.
    static void CollectBlendNeighbours(double* p, G3Surface* s, G3Facet* start, G3Facet* other, double radius,
                                       GArrayCollection* out);
    // The same answer and order by rescanning every facet of s for each
    // facet collected (the reference form of the indexed search).
    static void CollectBlendNeighboursByScan(double* p, G3Surface* s, G3Facet* start, G3Facet* other,
                                             double radius, GArrayCollection* out);
    // Parity count of the ray from `from` through `through` (and beyond)
    // against the facets of s: a hit inside a facet counts one, a hit on a
    // facet's boundary counts one unless an earlier boundary hit lies within
    // the point tolerance. e1, e2 (may be null) name an edge whose hits do
    // not count as boundary hits; facets with Mark4 are passed over when
    // skipMark4. Only facets whose boxes the ray reaches are tested.
    static int CountBlendCrossings(G3Surface* s, double* from, double* through, double* e1, double* e2,
                                   bool skipMark4);
    // The facet test of the parity count: GetPlaneIntersect's code for the
    // line from `from` through `through`, except that a point in a hole
    // gives 3 as well. Where the facet's edges (pairs along the same two
    // vertices cancelled) form separate simple loops through vertices that
    // lie apart, and no edge or vertex lies at the point, the crossings of
    // the edges decide without forming the facet's contours.
    static int BlendFacetCode(G3Facet* f, double* from, double* through, double* hit, double* e1, double* e2);
    // The same count over every facet of s (the reference form).
    static int CountBlendCrossingsByScan(G3Surface* s, double* from, double* through, double* e1, double* e2,
                                         bool skipMark4);
    // The pyramid from apex over the ring (G3Point; points equal to their
    // predecessor, or a last point equal to the first, are skipped): one
    // triangle per ring side and a base through the kept points, oriented.
    // Null when fewer than three ring points are kept or a facet fails.
    static G3Surface* BuildCornerPyramid(double* apex, GArrayCollection* ring);
    // The component of cut that holds the corner p (MarkConnected from the
    // last edge at p) copied into a new surface, once the rest is removed
    // facet by facet, then edge by edge, and unreferenced elements are
    // dropped; null when that removes no facet or no edge. Deletes cut.
    // Unless byRemoval, a component that meets the rest nowhere is copied
    // without removing the rest, into the same piece.
    static G3Surface* CopyCornerTip(const double* p, G3Surface* cut, bool byRemoval);
    // How far inside the true sphere the flat facets of the unit sphere of
    // BuildSphere with `divisions` rows and points per ring lie: the least
    // length of the mean of one facet's vertices (1 when none is shorter).
    // Worked out from the rings; byBuild measures the built sphere instead,
    // which gives the same value.
    static double CornerSphereRatio(int divisions, bool byBuild);
    // The visible edges of s with an end at p (within the point tolerance),
    // each pair of end positions once, in pool order, and in mean the
    // running mean of the points p + unit(far end - p); at receives the
    // vertices at p in pool order. The edges come from the rings of those
    // vertices; byScan walks every edge of s instead (the reference form).
    static void CollectCornerEdges(G3Surface* s, const double* p, std::vector<G3Edge*>* edges, double* mean,
                                   std::vector<G3Vertex*>* at, bool byScan);

    // Set by Blend and BlendCorner: whether s went to a Boolean.
    bool solidConsumed = false;
    // ===== end of blending =====

    // ===== Boolean operations and plane slices
    // ===== (G3BooleanCalculator_boolean.cpp, _slice.cpp) =====
public:
    // The union of the solids a and b, consumed both: the operand with more
    // facets (a on a tie) is changed in place into the result and returned,
    // keeping its own id, flags and surface data; the other one is deleted.
    // Null when no facet is left (both deleted), and null without deleting
    // anything when an operand is null or a and b are one surface.
    G3Surface* Add(G3Surface* a, G3Surface* b);
    // The intersection of a and b, with the ownership rules of Add.
    G3Surface* Common(G3Surface* a, G3Surface* b);
    // a minus b: b is turned inside out and cut away from a, which survives
    // (or is deleted with b when nothing is left: null). Null without
    // deleting anything for a null operand or a == b.
    G3Surface* Sub(G3Surface* a, G3Surface* b);
    // The same, the replaced facets and e handed to G3Surface::AddFacetsEx;
    // a is returned also when no facet is left; the intersection list is
    // not filled.
    G3Surface* Sub(G3Surface* a, G3Surface* b, GEVENT e);

    // From the next Add, Sub or Common on, the cut segments of the second
    // operand's facets are merged into list (not owned; in the working
    // scale, kBooleanScale times the caller's coordinates). Null stops it.
    void SetIntersectionList(G3IntervalList* list) { intersectionList = list; }
    // Cuts b's facets against a's and merges b's cut segments into list
    // (may be null), in the working scale. Both surfaces are left scaled and
    // without facets. False only for a null operand or a == b.
    bool SurfaceSurfaceIntersect(G3Surface* a, G3Surface* b, G3IntervalList* list);

    // Cuts s by the plane u . x = p[3], u = (p[0], p[1], p[2]) made unit.
    // With doIt, s is consumed: *below receives the part where u . x <=
    // p[3], *above the part where u . x >= p[3]. True when both parts have
    // vertices; otherwise the one non-empty part (if any) is in *below and
    // *above is null. With onPlane, facets of s lying in the plane leave both
    // parts. Without doIt nothing is cut and false comes back with both
    // outputs null. A normal shorter than the vector tolerance: false, both
    // outputs null, s untouched.
    bool Slice(G3Surface* s, double* const p, bool doIt, G3Surface** below, G3Surface** above, bool onPlane);
    // Slice by the plane p[0] x + p[1] y + p[2] z + p[3] = 0 (for a unit
    // normal), onPlane false.
    bool CutUpByPlane(G3Surface* s, const double (&p)[4], bool doIt, G3Surface** below, G3Surface** above);
    // Slice whose cut faces carry s's default facet data, through the event
    // form of Sub; facets in the plane are not singled out.
    bool SliceED(G3Surface* s, double* const p, bool doIt, G3Surface** below, G3Surface** above);

protected:
    // The two operands change places.
    void ChangeSurface();
    // The Boolean operation on the operands set: cut, classify, remove the
    // facets whose class shares a bit with maskA (first operand) or maskB
    // (second), merge the second into the first, scale back and clean up.
    // Deletes the second operand; returns the first, or deletes it and
    // returns null when it has no facet. Coplanar neighbours are merged
    // when unionFacets is not 0.
    G3Surface* BinaryOperation(int maskA, int maskB, int unionFacets);
    // The event form: the intersection list is not filled, e goes to the
    // rebuild, coplanar neighbours are always merged and the first operand
    // is returned whatever is left of it.
    G3Surface* BinaryOperation(int maskA, int maskB, GEVENT e);
    // The work records of the first operand, then of the second, removed.
    void CloseBoolean();
    // Appends b's elements to a, a keeping its own id, flags and surface
    // data; unless the operands were disjoint, coincident vertices are
    // welded, which joins the two along the cut curve.
    void MergeFacets(G3Surface* a, G3Surface* b);

    // Cells per axis of the cutting passes' facet grid when above 0;
    // otherwise the count grows with the operands' facet count (12 for
    // small operands). The candidates are taken in facet order either way,
    // so the cuts do not depend on it: the fixed count is the reference
    // that tests and benchmarks compare with.
    int fixedGridCells = 0;

private:
    // The steps both BinaryOperation forms share after the cutting: classify
    // and remove facets, drop the work records, merge the second operand
    // into the first (deleting it), scale back, drop unused elements and
    // join doubled edges.
    void ClassifyAndMerge(int maskA, int maskB);
    // The last clean-up of a result: neighbours joined across marked edges,
    // the work bits of the edge flags cleared, the solid flag dropped when
    // the result is open.
    void TidyResult();
    // The common body of Slice and SliceED.
    bool SliceBy(G3Surface* s, const double* p, bool doIt, G3Surface** below, G3Surface** above, bool onPlane,
                 bool withData);
    // ===== end of Boolean operations and plane slices =====

    // ===== Cutting: state, preparation, facet intersection, rebuild
    // ===== (G3BooleanCalculator_prepare.cpp, _cut.cpp, _rebuild.cpp) =====
public:
    // Makes the candidate list and the edge stack; no grid, slice plane or
    // intersection list.
    G3BooleanCalculator();
    // Deletes the grid (when one is left) and the two collections.
    ~G3BooleanCalculator();
    G3BooleanCalculator(const G3BooleanCalculator&) = delete;
    G3BooleanCalculator& operator=(const G3BooleanCalculator&) = delete;

    // Cuts the facets of s along their mutual intersections and rebuilds
    // them, in s's own coordinates; s is changed in place. Welds coincident
    // vertices, joins doubled edges (again after the weld, which is where
    // they appear), merges the pieces across the new edges and drops what
    // is left unreferenced; an open result loses its solid flag.
    void RemoveSelfIntersection(G3Surface* s);

    // 1.5 times the largest extent of the union box (set by the
    // preparation).
    double GetRadius() const { return rayLength; }

protected:
    // Gives the operand without corner geometry its facet planes as corner
    // normals when the other one has corner geometry.
    void AssignNormalsByPlane();
    // Prepares both operands: coplanar facets merged, non-flat facets
    // triangulated, corner normals matched, coordinates multiplied by the
    // Boolean scale and planes formed again, boxes, work records, ray
    // length.
    void OpenBoolean();
    // The cutting pass between the two operands over the facet grid.
    void Divide();
    // The cutting pass of the first operand against itself.
    void DivideSelf();
    // Cuts f against every candidate facet: the common segments go into the
    // cut lists of both facets.
    void IntersectFacetProcessor(G3Facet* f);
    // Replaces every cut facet of s by the facets of its contour split along
    // its cut segments (the box is not read); the vertices on the cuts are
    // classed SURF_ON.
    void MergeSurfaceAndIntersectionTree(G3Surface* s, GEnvelope* box);
    // The same, handing each replaced facet and the event to
    // G3Surface::AddFacetsEx.
    void MergeSurfaceAndIntersectionTree(G3Surface* s, GEnvelope* box, GEVENT e);

    // ===== Classification (G3BooleanCalculator_classify.cpp) =====
    // Up to 100 random rays from p reaching past the union box, the first
    // conclusive TestPointAndFacetList answer; SURF_UNKNOWN otherwise.
    SURF_CLASSIFY ClassifyVertex(double* p, GArrayCollection* facets);
    // Classes v and floods c over every SURF_UNKNOWN vertex reachable
    // through edges (the curve's SURF_ON vertices stop it); the flood keeps
    // its front on the edge stack and goes no deeper than 4096 steps.
    void SetClassify(G3Vertex* v, SURF_CLASSIFY c);
    // Every vertex of s against the other operand's facets.
    void ClassifyVertices(G3Surface* s, GArrayCollection* otherFacets);
    // Every facet of s, stored in its work record.
    void ClassifyFacets(G3Surface* s, GArrayCollection* otherFacets);
    // The class of f from its vertices, or from a point inside it.
    SURF_CLASSIFY FindFacetClassify(G3Surface* s, G3Facet* f, GArrayCollection* otherFacets);
    // For p on both boundaries: SURF_ON_SAME when rays leaving the plane's
    // positive side see both operands alike, SURF_ON_OPPOSITE when not,
    // SURF_UNKNOWN when 100 rays leave either unsettled.
    SURF_CLASSIFY TestOnOpposite(double* const p, double* plane);
    // Removes every facet of s whose class shares a bit with mask.
    void RemoveFacetsByClassify(G3Surface* s, int mask);

    // Length of a random ray from p: at least the ray length, and past the
    // farthest corner of the union box, so that its end lies outside both
    // operands.
    double CastLength(const double* p) const;

    G3Surface* first;
    G3Surface* second;
    GEnvelope firstBox;
    GEnvelope secondBox;
    GEnvelope commonBox;
    GEnvelope unionBox;
    GArrayCollection* candidates;
    GArrayCollection* edgeStack;
    std::uint32_t clipCode;
    double rayLength;
    G3Grid* grid;
    int floodDepth;
    const double* slicePlane;
    G3IntervalList* intersectionList;
    // ===== end of cutting and classification =====

    // ===== Flood through index arrays (G3BooleanCalculator_classify.cpp) =====
protected:
    // Whether ClassifyVertices floods a large surface through arrays of its
    // vertex and edge indices (true) or through the edges themselves with
    // SetClassify (false, the reference). Both visit the same vertices in
    // the same order and leave the same classes.
    bool floodIndexed = true;
    // ===== end of flood through index arrays =====

    // ===== Ray index of the classification passes
    // ===== (G3BooleanCalculator_rays.cpp, _classify.cpp) =====
protected:
    // Whether the rays of a classification pass reach the facets of a list
    // through an index over their boxes (true) or by a scan of the whole list
    // per ray (false, the reference). Both give the same answers and draw
    // the same random rays.
    bool classifyIndexed = true;
    // Set by ClassifyOperands for its passes (plain surfaces only): the
    // work boxes of the operands' facets hold their loops, so that the
    // ray index takes them as the facets' reaches (RayFacetGrid's
    // workBoxesHoldLoops). Same answers either way.
    bool rayReachFromWorkBoxes = false;
    // From BeginRayIndexes to the matching EndRayIndexes the parity tests
    // below keep one index per facet list, made once the list has taken a
    // few rays by whole-list scans, and dropped at the end. The calls nest;
    // only the outermost pair makes and drops. The lists and their facets
    // must not change in between.
    void BeginRayIndexes();
    void EndRayIndexes();
    // TestPointAndFacetList and the parity form of TestRayAndFacetList, over
    // the held index of the list when there is one (and classifyIndexed is
    // set), else over the whole list.
    SURF_CLASSIFY PointParity(double* const p, double* const q, GArrayCollection* facets,
                              unsigned int* count);
    SURF_CLASSIFY RayParity(double* const p, double* const q, GArrayCollection* facets);

private:
    struct RayIndexes;
    static void DropRayIndexes(RayIndexes* held);
    // The indexes being held, and how deep the Begin calls are nested.
    std::unique_ptr<RayIndexes, void (*)(RayIndexes*)> rayIndexes{nullptr, &DropRayIndexes};
    int rayIndexDepth = 0;
    // ===== end of ray index =====

    // ===== Scratch of the cutting pass (G3BooleanCalculator_cut.cpp) =====
private:
    // The interval lists that each facet's pairs are cut into, made on the
    // first facet and kept for the calculator's life; set back to the state
    // of new lists before every facet.
    struct CutScratch;
    static void DropCutScratch(CutScratch* held);
    std::unique_ptr<CutScratch, void (*)(CutScratch*)> cutScratch{nullptr, &DropCutScratch};
    // ===== end of cutting scratch =====

    // ===== Appending the consumed second operand (G3BooleanCalculator_boolean.cpp) =====
protected:
    // MergeFacets(a, b); with `consumed` (b is deleted right afterwards and
    // nothing reads it meanwhile) b's elements may move into a instead of
    // being copied (G3Surface::AppendConsumed), with the same result.
    void MergeFacets(G3Surface* a, G3Surface* b, bool consumed);
    // ===== end of appending the consumed second operand =====

    // ===== Point queries (G3BooleanCalculator_query.cpp), cutting by a
    // ===== surface and separation (G3BooleanCalculator_separate.cpp) =====
public:
    // Opens the queries on s: work records attached, a 32-cell facet grid
    // over s's box grown by the work margin for the segment and facet
    // queries, a box tree over the facets for the classification rays, and
    // rays reaching past that box's farthest corner from the queried point. The queries work in s's own
    // coordinates; s must not change until CloseFindIntersection. Refused
    // (false, nothing changes) for a null surface or while another surface
    // is open.
    bool OpenFindIntersection(G3Surface* s);
    // The class of p against the open surface by random rays: SURF_IN,
    // SURF_OUT, SURF_ON, or SURF_UNKNOWN after 100 inconclusive rays or when
    // nothing is open.
    SURF_CLASSIFY FindVertexClassify(const double* const p);
    // What lies beyond the surface point p towards q: SURF_IN or SURF_OUT,
    // SURF_UNKNOWN when undecided or nothing is open. facet is not read.
    SURF_CLASSIFY FindRayClassify(const double* const p, const double* const q, G3Facet* facet);
    // Writes every point where the segment p-q meets a facet of the open
    // surface, facet by facet from the end of the grid's candidate list. A
    // segment lying in a facet's plane reports where the facet's outline
    // crosses the segment's line, also beyond its ends; a segment ending on
    // a facet reports nothing for that facet, one starting on it its start.
    // Nothing without an open surface or a writer.
    void FindIntersections(const double* const p, const double* const q, G3BCPointWriter* writer);
    // A facet of the open surface containing p (within 1e-6 of its plane,
    // boundary included), or null.
    G3Facet* FindFacet(const double* const p);
    // Ends the queries on s: the grid and the work records go. Refused
    // (false, nothing changes) when s is not the open surface.
    bool CloseFindIntersection(G3Surface* s);
    // True while a surface is open for the queries.
    bool IsFindIntersectionOpen() const { return queried != nullptr; }

    // Cuts the solid s by the open surface cutter into two closed parts,
    // each capped by the piece of cutter inside s, its cap facing out of its
    // own material and welded to it. True: s and cutter are deleted and
    // *first, *second are new surfaces owned by the caller. False: both
    // outputs null and s and cutter untouched (a closed cutter, a cutter
    // that does not cross s, or one that does not separate it).
    bool SliceBySurface(G3Surface* s, G3Surface* cutter, G3Surface** first, G3Surface** second);
    // Moves every connected component of s (facets joined through edges)
    // with at least 4 facets into a new surface appended to parts; smaller
    // ones are dropped. s is left without edges and facets. Answers the
    // size of parts afterwards.
    int Separate_Surface(G3Surface* s, GArrayCollection* parts);

protected:
    // Sets flag on e and on every facet and edge reachable from it by
    // alternating between an edge and its facets through elements carrying
    // no bit of flag or stop. Without e, the start is the last edge of s's
    // edge list with an end equal to p (none: nothing happens). Runs on an
    // explicit stack.
    static void MarkConnected(const double* p, G3Surface* s, G3Edge* e, int flag, int stop);
    // The unit vector in f's plane, perpendicular to e, pointing from e into
    // f. False when f's plane is parallel to the plane normal to e.
    static bool FacetInwardDirection(G3Edge* e, G3Facet* f, double* dir);

private:
    // Length of a query ray from p: at least the query ray length and past
    // the farthest corner of the queried box.
    double QueryCastLength(const double* p) const;

    // State of the point queries, kept apart from the operands and grid of
    // the Boolean operations so that an operation run between open and
    // close does not disturb it.
    G3Surface* queried = nullptr;
    // Owned; deleted with the calculator when the queries are left open.
    std::unique_ptr<G3Grid> queryGrid;
    // The classification rays, whose answers do not depend on the order of
    // their candidates, take them from a bounding-box tree over the facets'
    // work boxes: the facets whose boxes the ray meets. Node k spans the
    // facets rayFacets[begin .. end); an inner node's children are k + 1
    // and `second`.
    struct RayNode {
        double min[3];
        double max[3];
        int begin;
        int end;
        int second;
    };
    std::vector<RayNode> rayNodes;
    std::vector<G3Facet*> rayFacets;
    // Appends to candidates the facets whose work boxes the segment p-q
    // meets.
    void RayCandidates(const double* p, const double* q);
    // Builds the subtree over rayFacets[begin .. end); answers its index.
    int BuildRayNode(int begin, int end);
    GEnvelope queryBox;
    double queryRayLength = 0.0;
    // ===== end of point queries, cutting by a surface and separation =====

    // ===== Facet passes in two steps (G3BooleanCalculator_classify.cpp,
    // ===== _rays.cpp) =====
protected:
    // The first step of ClassifyFacets: every facet of s that its corners'
    // classes decide gets its class; the others (the positions in s's pool,
    // ascending) are answered, and the held ray indexes are told how many
    // rays each list is about to take for them.
    std::vector<int> ClassifyFacetsByCorners(G3Surface* s, GArrayCollection* otherFacets);
    // The second step: the facets left, in that order, by rays.
    void ClassifyFacetsByRays(G3Surface* s, GArrayCollection* otherFacets, const std::vector<int>& left);
    // Tells the held index of the list that about this many more rays are
    // coming; an index is then made at once when they are worth it, and not
    // at all when a scan per ray is cheaper. Answers are the same either way.
    void ForeseeRays(GArrayCollection* list, int rays);
    // The vertex and facet passes of both operands, each against the other,
    // under one ray index per operand: what ClassifyAndMerge runs before it
    // removes facets.
    void ClassifyOperands();
    // ===== end of facet passes in two steps =====
};

#endif
