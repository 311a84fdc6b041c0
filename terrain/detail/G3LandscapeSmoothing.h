// Internal helpers of the terrain smoothing: vertex normals and gradients,
// predicted heights from tangent planes, Hermite curves and second-order
// Taylor expansions, and the recursive triangle subdivision.
#ifndef TRELVIK_TERRAIN_DETAIL_G3LANDSCAPESMOOTHING_H
#define TRELVIK_TERRAIN_DETAIL_G3LANDSCAPESMOOTHING_H

#include <vector>

#include <trelvik/terrain/G3Derivative.h>

class GArrayCollection;
class GObj;
class G3DerivativeTriangle;
class G3Point;
class G3Surface;
class G3Vertex;

namespace trelvik {
namespace detail {

// The scratch objects that the vertices of a surface name, as a sorted
// array: membership by binary search, without the random probes of a hash
// of millions of pointers.
class LinkedObjects {
public:
    // Every vertex's link (null included) of surface, or none for null.
    explicit LinkedObjects(G3Surface* surface);
    bool Contains(const GObj* object) const;

private:
    std::vector<const GObj*> m_Sorted;
};

// Fetches ahead, in stages by distance, what a walk of the loops of the
// facets in pool order reads, for the walk now at facet i: a facet, its
// first edge, that edge's ends and the edges after it, the second edge's
// ends and the third edge; with links, also the scratch objects of the
// first edge's ends. The walks over every facet of a large terrain would
// otherwise wait on each element in turn.
void PrefetchFacetWalk(GArrayCollection* facets, int i, bool links);

// Sum of the unit plane normals of the distinct facets on v's edges. False
// when v has no facet.
bool SumFacetNormals(G3Vertex* v, double sum[3]);
// v's averaged normal scaled to a z of 1, (0, 0, 1) when the sum is
// horizontal. False (nothing written) when v has no facet.
bool ScaledVertexNormal(G3Vertex* v, double n[3]);

// Deletes every vertex's scratch object and clears the link.
void ClearVertexExData(G3Surface* surface);
// Clears every vertex's scratch link without deleting what it names.
void ResetVertexExData(G3Surface* surface);

// Middle of the cubic Hermite curve over a-b whose end slopes come from the
// normals na and nb. A new point.
G3Point* NormalMidpoint(const G3Point* a, const G3Point* b, const G3Point* na, const G3Point* nb);
// Height at the x-y position p of the plane through a with normal n.
double EvalTangentPlane(const G3Point* a, const G3Point* n, const double* p);
// The centroid of a, b, c raised to the mean of the corners' tangent planes,
// never below 0. A new point.
G3Point* TangentCentroid(const G3Point* a, const G3Point* b, const G3Point* c, const G3Point* na,
                         const G3Point* nb, const G3Point* nc);

// Estimates d1 and d2 of every vertex's G3Derivative record; boundary
// vertices keep a slope that is already set.
void EstimateDerivatives(G3Surface* surface);
// Gives every vertex without a link a new G3Derivative and estimates every
// record as EstimateDerivatives does, with the same results when no two
// vertices share a record: each estimate then reads and writes its own
// vertex's record only, so the vertices may go in any order. They go in
// the order the facets (in pool order) first reach them, so that the rings
// and records walked one after another lie close together on a terrain,
// whose vertex pool runs in survey order while its facets run across the
// plan; the records are made in that order too, and several rings are
// walked side by side, each a step at a time. With store, the new
// records are slots appended to it instead of pooled objects: the caller
// clears the links before store goes. Its slots may not move once a link
// points at one, so store comes either empty (room is made here) or with
// room for a slot per vertex. The facets' planes are formed first
// (G3Surface::FormPlaneEquation), on the same walk.
void RecordAndEstimateByFacets(G3Surface* surface, std::vector<G3Derivative>* store = nullptr);
// Second-order Taylor expansion of the height about a, at x-y position p.
double EvalTaylor(const G3Point* a, const G3Derivative* r, const double* p);
// Taylor-predicted midpoint, never below 0. A new point.
G3Point* TaylorMidpoint(const G3Point* a, const G3Point* b, const G3Derivative* ra, const G3Derivative* rb);
// Taylor-predicted centroid and midpoint, never below 0, written to xyz
// without making a point object.
void TaylorCentroidXYZ(const G3Point* a, const G3Point* b, const G3Point* c, const G3Derivative* ra,
                       const G3Derivative* rb, const G3Derivative* rc, double xyz[3]);
void TaylorMidpointXYZ(const G3Point* a, const G3Point* b, const G3Derivative* ra, const G3Derivative* rb,
                       double xyz[3]);

// One pass of G3LandscapeHandler::SecondOrderSmoothSurface. Without
// recordResult the result's vertices get no records (each link stays
// null), and the records of the new points are never made: the pass after
// which the records are all deleted needs none on its result.
// With ownRecords, every link of the input's vertices is null or a
// G3Derivative that no other vertex names (the caller made them all, or
// the input has no links). With store as well, the records the pass makes
// for the input are slots of store, not pooled objects (the result must
// then carry none: recordResult false), and the caller clears the input's
// links before store goes.
G3Surface* SecondOrderPass(G3Surface* surface, int method, bool recordResult, bool ownRecords,
                           std::vector<G3Derivative>* store = nullptr);

// Splits t into four at its Taylor midpoints, keeping t's orientation, and
// recurses until depth + 1 reaches maxDepth; the leaves go to out (new
// triangles, the caller's). Every midpoint vertex made, each carrying a new
// G3Derivative, goes to made: the caller deletes their records and them
// once it is done with the leaves.
void SubdivideTriangle(G3DerivativeTriangle* t, GArrayCollection* out, int depth, int maxDepth,
                       std::vector<G3Vertex*>* made);

}  // namespace detail
}  // namespace trelvik

#endif
