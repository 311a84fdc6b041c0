// Surface: the polygon mesh or closed solid that every operation of the
// kernel takes and returns. The shell owns the element pools; the surface
// builds topology on them (edges shared by two facets, facets from vertex
// cycles or edge lists, poly-edges, edge splitting), copies by appending,
// and writes itself as VRML 2.0 or as a text dump of its edge structure.
#ifndef TRELVIK_MESH_G3SURFACE_H
#define TRELVIK_MESH_G3SURFACE_H

#include <cstddef>
#include <cstdio>

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Shell.h>

class GArrayCollection;
class GEnvelope;
class GMemoryAllocator;
class G3Edge;
class G3EdgeList;
class G3Facet;
class G3Normal;
class G3PointHash;
class G3PolyEdge;
class G3TexCoo;
class G3Vertex;

// Event code that the event form of the Boolean difference hands on to
// G3Surface::AddFacetsEx with the replacement facets. The kernel passes
// GEVENT_NONE and AddFacetsEx does not read it.
enum GEVENT { GEVENT_NONE = 0 };

// How G3Surface::GenerateTexCoo projects positions onto texture
// coordinates. The value is not read: every facet is projected onto its own
// projection axes.
enum TEXTURE_PROJECTION_MODE { TEXTURE_PROJECTION_FACET_AXES = 0 };

// Invariants (besides those of G3Shell and of the winged structure, see
// G3Edge):
//  1. Two facets share an edge only through its two sides: AddEdge reuses an
//     edge joining the same two vertices while one of its sides is free, and
//     makes a new edge otherwise. A loop that passes one vertex pair twice
//     (a bridge to a hole) holds two distinct edges for it.
//  2. `edgeFlags` is a setting that facet building overwrites as it goes:
//     after any AddFacet it holds the flags of the last edge made. A caller
//     that needs a particular value for a following AddEdge sets it first.
//  3. `nextSurface` grows only through GetNextSurface and Copy.
//  4. While the scratch link of the surface is set (between
//     BeginComplexFacet and EndComplexFacet), it holds a GArrayCollection to
//     which the vertex-array forms of AddFacet append every facet they make.
//
// Not copyable by construction or assignment (the pools would be shared and
// deleted twice): Duplicate makes a full copy, Copy appends another surface.
class TRELVIK_API G3Surface : public G3Shell {
    TRELVIK_POOLED_CLASS(G3Surface)

public:
    // Facet, edge, normal and texture-coordinate pools with the collection
    // defaults (capacity 256, growth 1024) besides the shell's vertex pool.
    G3Surface();
    // Vertex pool of capacity `vertices`, edge pool twice that, normal pool
    // of capacity `normals` (and facet pool of capacity `facets`); growth
    // 1024 everywhere.
    G3Surface(int vertices, int normals);
    G3Surface(int vertices, int normals, int facets);
    G3Surface(const G3Surface&) = delete;
    G3Surface& operator=(const G3Surface&) = delete;
    // Releases the default facet data, then the shell deletes every element.
    ~G3Surface() override;

    // Does nothing.
    void print() override;
    // Appends the surface `other` to this one (ids mapped by the counts this
    // surface had before); see the implementation for the exact steps.
    void Copy(GObj* other) override;
    // A full copy: a new surface sized like this one, then Copy(this).
    GObj* Duplicate() override;
    // 2 for a surface.
    int GetObjectType() override;
    // The shell's transformation, then every facet re-forms its plane.
    void RealTransformation(const double matrix[4][4]) override;

    // --- settings and counters ---
    int GetEdgeFlags() const { return edgeFlags; }
    void SetEdgeFlags(int flags) { edgeFlags = flags; }
    int GetSurface() const { return surface; }
    void SetSurface(int s) { surface = s; }
    void SetNextSurface(int n) { nextSurface = n; }
    // Increments the counter of surface numbers and returns the new value.
    int GetNextSurface() { return nextSurface = WrapAdd(nextSurface, 1); }
    // The data every facet receives when it is added. Operations that make
    // facets from an existing facet assign that facet's data here for the
    // time of the creation and restore it afterwards.
    CExData& GetExtendedDataFacetDefault() { return extendedDataFacetDefault; }

    int GetMaterialFacetsCount() const { return materialFacetsCount; }
    void SetMaterialFacetsCount(int n) { materialFacetsCount = n; }
    int IncMaterialFacetsCount() { return materialFacetsCount = WrapAdd(materialFacetsCount, 1); }
    // Always subtracts 1 (the count may go below 0).
    int DecMaterialFacetsCount() { return materialFacetsCount = WrapAdd(materialFacetsCount, -1); }
    int GetSelectesFacetsCount() const { return selectesFacetsCount; }
    void SetSelectesFacetsCount(int n) { selectesFacetsCount = n; }
    int IncSelectesFacetsCount() { return selectesFacetsCount = WrapAdd(selectesFacetsCount, 1); }
    // Subtracts 1 only while the count is above 0.
    int DecSelectesFacetsCount() {
        if (selectesFacetsCount > 0) --selectesFacetsCount;
        return selectesFacetsCount;
    }

    // False without facets, else whether the first facet carries corner
    // normals and texture coordinates.
    bool HasGeometry();

    // --- adding to the pools ---
    // id := pool size, append, announce to the observer. Returns the edge.
    G3Edge* AddEdgeToCollection(G3Edge* edge);
    // id := pool size, append, parent surface set, announce (the registered
    // providers attach their current values), and last the facet's data :=
    // the default facet data (shared store). Returns the facet.
    G3Facet* AddFacetToCollection(G3Facet* facet);

    // --- edges and facets ---
    // Without a facet: a new edge a-b in both vertex lists. With a facet: the
    // first edge joining a and b (either way) with a free side is reused
    // unless the side it would give is held by this facet already; otherwise
    // a new edge with the facet as its first facet. The edge joins the
    // facet's loop. Null only when a and b are the same vertex.
    G3Edge* AddEdge(G3Vertex* a, G3Vertex* b, G3Facet* facet);
    // The facet through the vertex cycle with its plane formed; null when
    // n < 3 or fewer than three edges were made. flags[i] belongs to the
    // edge from vertex i to vertex i+1. Corner data is set only when a normal
    // array is given.
    G3Facet* AddFacet(int n, G3Vertex** vertices, int* flags, G3Normal** normals = nullptr,
                      G3TexCoo** texCoos = nullptr);
    G3Facet* AddFacet(int n, G3Vertex** vertices, int flags, G3Normal** normals = nullptr,
                      G3TexCoo** texCoos = nullptr);
    // The same with pool indexes (not tested against the pool sizes); the
    // normal and texture-coordinate index arrays may be null.
    G3Facet* AddFacet(int n, int* vertexIds, int* flags, int* normalIds = nullptr,
                      int* texCooIds = nullptr);
    G3Facet* AddFacet(int n, int* vertexIds, int flags, int* normalIds = nullptr,
                      int* texCooIds = nullptr);
    // A facet whose boundary repeats a list of edges (of another surface or a
    // contour) whose vertices belong to this surface; each edge's flags and
    // first-side corner data are taken over. Null for 2 edges or fewer.
    G3Facet* AddFacet(GArrayCollection* edges, int facetFlags, int surfaceNumber);
    // Adds every edge of the contour to an existing facet in the same way
    // (no count test, no plane). Returns facet.
    G3Facet* AddFacetEdges(G3Facet* facet, G3EdgeList* contour);
    // Appends a new vertex at each of the n consecutive vertices of the array
    // and, for n > 2, one facet through them (edge flags 1). Answers the
    // vertex count after the call when the facet was made, 0 when it was
    // refused, and the count from before the call when n <= 2.
    int AddOneFacetFromVertices(G3Vertex* vertices, int n);
    // Fills scratch with the edges joining a and b and answers the number of
    // facet sides on them (a double-sided facet counting 2).
    static int GetCountEdges(G3Vertex* a, G3Vertex* b, GArrayCollection* scratch);

    // --- poly-edges ---
    // Null when n < 2. The vertices are appended to the poly-edge vertex
    // array (made with the pool on first use).
    G3PolyEdge* AddPolyEdge(int n, G3Vertex** vertices);
    G3PolyEdge* AddPolyEdge(int n, int* vertexIds);
    // Vertex count of poly-edge `index` and its run of vertices.
    void GetPolyEdge(int index, int* count, G3Vertex*** vertices);
    // Ends of segment `segment`: run[segment] and run[(segment+1) mod count].
    void GetPolyEdge(int index, int segment, G3Vertex** a, G3Vertex** b);

    // --- edge splitting ---
    // Replaces edge by the chain vertex1 -> vertices[0..n-1] -> vertex2 in
    // both its facets' loops (n >= 1); corner data at the inserted vertices
    // is interpolated into new normals and texture coordinates. With reverse
    // the caller's array is reversed in place first. The edge is deleted.
    void SplitEdge(G3Edge* edge, int n, G3Vertex** vertices, bool reverse);
    void SplitEdge(G3Edge* edge, G3Vertex* vertex);

    // --- whole-surface operations ---
    // Every vertex pair joined by an edge carries an even number of facet
    // sides (a double-sided facet counting twice). True without edges.
    bool GetClosed();
    void ExtendDoubleSidedFacets();
    void FormPlaneEquation();
    void NegPlane();
    // Multiplies every vertex's coordinates; planes, normals and texture
    // coordinates are not touched.
    void ScaleCoo(double factor);
    // A new surface holding a copy of one facet (corner data included); its
    // plane is not formed and its flags are 0.
    static G3Surface* FormFacetSurface(G3Facet* facet);

    // --- host hit data ---
    // Makes (first, second) the current pair of the hit-data provider,
    // registering it on first use. This surface is not touched: the pair
    // reaches every surface opened afterwards.
    void SetExtAcisHitData(void* first, void* second);
    // This surface's pair when it has one, else the provider's current pair.
    void GetExtAcisHitData(void** first, void** second);

    // --- facets with holes (contour extraction) ---
    // Starts collecting every facet that the vertex-array forms of AddFacet
    // make (invariant 4).
    void BeginComplexFacet();
    // Merges the collected facets into facets with holes (edges shared by
    // two collected facets cancel) and ends the bracket. Nothing without a
    // preceding BeginComplexFacet.
    void EndComplexFacet();
    // A facet per contour (the edge-list form of AddFacet with the contour's
    // facet flags and surface number); every contour is deleted and the
    // collection emptied.
    void AddFacets(GArrayCollection* contours);
    // Exactly AddFacets; the facet and the event are not read.
    void AddFacetsEx(GArrayCollection* contours, G3Facet* facet, GEVENT event);

    // ===== Orientation, corner normals, coplanar merging, triangulation and
    // ===== contours (G3Surface_orient.cpp, G3Surface_merge.cpp; OrientNormals2
    // ===== lives in operations/G3Surface_orient2.cpp, for it runs on the
    // ===== Boolean engine's work records) =====
    // Orients facets by their corner normals: FormPlaneEquation, then every
    // facet whose plane normal points against the sum of its corner normals
    // (dot product below -G3TOL_ORIENT_NORMALS) is reversed. False, and
    // nothing changes, without corner data (HasGeometry).
    bool OrientNormals();
    // With corner data and without force: OrientNormals(). Otherwise orients
    // by vertical-line parity (facets met along a vertical line alternate
    // between facing down and facing up, the lowest facing down) and spreads
    // each orientation across edges shared by two facet sides; then merges
    // the pairs across new edges (UnionFacets(4)). True.
    bool OrientNormals2(bool force);
    // Corner normals averaged over smoothing groups: facets joined across
    // edges that are not visible (and of the same double-sidedness).
    void AverageNormalsByPlanes2();
    // With a list: each listed facet's corners get the mean plane normal of
    // the listed facets around the vertex. With null: every vertex gets one
    // normal, the mean over all its facets.
    void AverageNormalsByPlanes(GArrayCollection* facets);
    // Corners without a normal get their facet's plane normal (one new
    // normal per facet). Nothing when the surface has no normal.
    void HealNormals();
    // Every facet without corner data gets its plane normal at all corners.
    void AssignNormalsByPlane();
    // Negates every normal, then reverses every facet.
    void NegNormals();

    // Clears the flags of every visible or form-making edge that lies inside
    // one plane with facets on both sides of its line.
    void MarkInPlaneEdgesAsInvisible();
    // The same comparing planes component by component, without the side
    // test.
    void MarkInPlaneEdgesAsInvisible2();
    // Merges groups of coplanar neighbouring facets of the same
    // double-sidedness joined across edges that are invisible, or share a
    // bit with mask, or any edge when mask is -1.
    void UnionInPlaneFacets(int mask);
    // Merges the two facets of every edge whose flags share a bit with mask,
    // when the edge is their only pair of sides and CExData::MergeIds
    // accepts their data.
    void UnionFacets(int mask);
    // Splits facets of more than three edges into triangles (flags: 4 all,
    // 8 those of more than four edges, 2 those not flat, 1 the concave
    // ones). A facet for which the tessellator gives no triangle is kept as
    // it is. True when at least one facet was split.
    bool Triangulate(int flags, int newEdgeFlags);
    // Every corner without a texture coordinate gets one made from its
    // vertex's position on the facet's projection axes.
    void GenerateTexCoo(TEXTURE_PROJECTION_MODE mode);
    // A new surface with one facet per closed contour of each plane of this
    // surface (this surface's facets are sorted by plane and renumbered).
    // The new surface owns copies of what it uses; nothing of it points into
    // this surface.
    G3Surface* FormContourSurface();
    // Appends the vertex loop of the first boundary of an open surface.
    // False for a closed surface, without a boundary, when the boundary
    // branches or when the walk cannot continue.
    bool GetContour(GArrayCollection& vertices);

protected:
    // One step of the orientation flood: every neighbour across an edge
    // with exactly two facet sides, without Mark and of the same
    // double-sidedness, is made to run the other way through the edge, gets
    // Mark and joins the front.
    void OrientNormal2(G3Facet* facet, GArrayCollection* front);
    // Replaces f1 and f2 by one facet whose loop is f1's and f2's joined
    // across e (e's copies left out).
    void MergeFacets(G3Edge* e, G3Facet* f1, G3Facet* f2);
    // Adds to target one facet per closed contour of the edges in plane;
    // clears the edges' Mark and empties the collection.
    void FormContours(GArrayCollection* edges, const double* plane, G3Surface* target);

public:
    // ===== end of orientation, merging, triangulation and contours =====

    // ===== Coplanar merging of facet pairs (G3Surface_merge.cpp) =====
protected:
    // UnionInPlaneFacets with a choice of how a group of two facets is
    // joined. pairShortcut = true is what UnionInPlaneFacets does: a pair of
    // simple loops sharing one edge whose joined outline is a strictly
    // convex polygon, every vertex clear of the other sides' lines by a
    // margin well above the rebuild's tolerances, is joined by walking that
    // outline as the contour rebuild would; every other group goes through
    // the rebuild. pairShortcut = false sends every group through the
    // rebuild (the reference form). earlyEdgeDrop = true drops the edges
    // left without facets ahead of the clean-up (DropEdgesLeftWithoutFacets);
    // UnionInPlaneFacets asks for it on a plain G3Surface only, since a
    // subclass may watch the clean-up's removals through its overrides.
    // Every form leaves the same elements, order, ids, flags and corner data.
    void UnionInPlaneFacetsWith(int mask, bool pairShortcut, bool earlyEdgeDrop);
    // The edge sweep of RemoveUnused run ahead of RemoveNonManifoldEdges,
    // when no edge has exactly one facet (the sweep then leaves what
    // RemoveNonManifoldEdges would); edges that have left their vertices'
    // lists go without a search of those lists. False, nothing dropped,
    // when some edge has exactly one facet.
    bool DropEdgesLeftWithoutFacets();

public:
    // ===== end of coplanar merging of facet pairs =====

    // ===== Two-triangle join of the coplanar pair merge (G3Surface_merge.cpp) =====
protected:
    // UnionInPlaneFacetsWith with a choice of how a pair of two triangles is
    // joined: trianglePairs = true (what the three-argument form does) sets
    // out the pair shortcut's tests and graph for three edges a side;
    // false sends the pair through the shortcut's general form (its
    // reference). Both leave the same elements, order, ids, flags and
    // corner data.
    void UnionInPlaneFacetsWith(int mask, bool pairShortcut, bool earlyEdgeDrop, bool trianglePairs);

public:
    // ===== end of the two-triangle join =====

    // ===== Appending a surface that is deleted next (G3Surface_copy.cpp) =====
    // Copy(other) for an other surface that is deleted right afterwards with
    // nothing read from it meanwhile: where taking its elements over gives
    // this surface exactly what Copy would (the same elements, order, ids,
    // flags, links, corner data, planes, surface numbers and extended data),
    // they move into this surface's pools and other's pools are left empty;
    // answers false, with nothing changed, where it would not (another
    // dynamic type than G3Surface on either side, a shell observer, poly-
    // edges, provider records or a lock on an element, a nonzero tag, a
    // coordinate Copy would store differently, an edge whose corner record
    // holds no corner), and the caller copies instead.
    bool AppendConsumed(G3Surface* other);

private:
    // The last steps of Copy(from) and AppendConsumed(from), once the
    // elements are in: from's provider data attached to this surface and the
    // counters advanced by from's, as they stood before the elements came.
    void FinishCopyFrom(G3Surface* from, int surfaceOff, int fromNextSurface, int fromMaterial, int fromSelected);

public:
    // ===== end of appending a surface that is deleted next =====

    // ===== Update (operations/G3Surface_update.cpp, for level 1003 runs the
    // ===== Boolean engine's self-intersection removal) =====
    // The repair levels: 1001 welds vertices and normals and joins doubled
    // edges; 1002 replaces self-crossing facets and removes repeated ones;
    // 1003 replaces self-crossing facets and cuts the facets along their
    // mutual intersections. Each level then orients the facets
    // (OrientNormals2(false)). Any level, other values included, then
    // trims the pools and, when the surface is not closed, makes every
    // facet double-sided.
    enum CHECK_LEVEL { CHECK_LEVEL_WELD = 1001, CHECK_LEVEL_SELF_CROSSING = 1002, CHECK_LEVEL_INTERSECTION = 1003 };
    void Update(CHECK_LEVEL level);
    // ===== end of Update =====

    // --- VRML 2.0 output ---
    // Opens path for writing and writes the scene header. False, with *file
    // untouched, when the file cannot be opened.
    static bool VRMLWriteBegin(const char* path, FILE** file);
    // One shape for the surface with the diffuse colour rgb[0..2]. False for
    // a null file, surface or colour, or as soon as a write fails (the shape
    // is then incomplete).
    static bool VRMLWrite(FILE* file, G3Surface* surface, const double* rgb);
    // Closes the file; false for a null file or when closing fails (buffered
    // write errors show there).
    static bool VRMLWriteEnd(FILE* file);

    // --- text dump of the edge structure ---
    // Writes the dump; false when the file cannot be opened or written.
    bool Save(const char* path);
    // Reads a dump into this surface, which must be empty. The file is
    // untrusted: every count and reference is checked, and on any failure
    // the surface is left empty and the answer is false. The loaded facets
    // have no planes: run FormPlaneEquation before any geometric use.
    bool Load(const char* path);

    // --- repair: vertex welding, T-junctions, duplicates, holes ---
    // Merges coincident vertices (distance below 1e-6): every vertex in pool
    // order finds the most recently kept vertex equal to it, or is kept;
    // edges collapsing into one vertex leave their facets, facets left with
    // fewer than three edges are removed, the other edges move onto the kept
    // vertices, and RemoveUnused deletes what was merged. Goes through an
    // index sized to the input; the answers are those of a 24-cell point
    // hash over the vertices' box, except that a vertex with a NaN
    // coordinate is kept apart (a hash merges it with whatever its cell
    // holds).
    void RemoveEqualsVertex();
    // The same steps over a hash the caller made over the vertices, but
    // without RemoveUnused: every vertex's scratch link names the kept vertex
    // it was merged into, or is null for a kept vertex.
    void RemoveEqualsVertex(G3PointHash* hash);
    // The steps after the links are set (the hash is not read): facets drop
    // the edges whose two ends stand for one kept vertex, and every edge
    // moves its ends onto the kept vertices or, without facets, is removed.
    void RemoveEqualsVertex2(G3PointHash* hash);
    // Merges coincident vertices as RemoveEqualsVertex() does, then splits
    // every edge at the kept vertices lying on it (T-junctions), then
    // RemoveUnused. Same results as the steps below over a 24-cell hash.
    void RemoveEqualsVertexAndDivideEdges();
    // DivideEdgeByVertex for every edge of a snapshot of the edge pool, with
    // the candidates that the hash lists in the cells of the edge's box; the
    // edges that splits make are not visited.
    void DivideEdgesByVertex(G3PointHash* hash);
    // The same over a list of distinct edges of this surface.
    void DivideEdgesByVertex(GArrayCollection* edges, G3PointHash* hash);
    // Splits the edge at the candidates lying inside its span (by more than
    // 1e-6 on the main axis of `box`, the edge's box) within 1e-6 of its
    // line, in order along the edge; candidates already on one of the
    // edge's facets are passed over. False when nothing was split. Ties on
    // the axis are ordered by vertex id.
    bool DivideEdgeByVertex(G3Edge* edge, GEnvelope* box, GArrayCollection* candidates);
    // Nothing without normals. Otherwise scales every normal longer than
    // 1e-6 to unit length and merges equal normals (distance below 1e-6),
    // then equal texture coordinates: every edge corner is re-pointed to the
    // kept element, also a corner with a texture coordinate and no normal,
    // and the merged elements are removed.
    void RemoveEqualsNormal();
    // Moves every edge of `from` onto `to`; edges joining the two collapse
    // (their facets drop them; they are collected in `collapsed`, which may
    // be null) and `from` is removed. A collapsed edge stays in the pool,
    // without facets, in no vertex list and naming `to` at both ends, until
    // RemoveUnused. True.
    bool ChangeVertex(G3Vertex* from, G3Vertex* to, GArrayCollection* collapsed);
    // Rebuilds the loop of every facet at `from` with `to` in its place
    // (edges that become a point are dropped; a facet left with two edges
    // or fewer keeps none). The old edges and `from` stay in the pools until
    // RemoveUnused. True.
    bool ChangeVertex(G3Vertex* from, G3Vertex* to);
    // Removes every facet whose whole vertex cycle repeats an earlier
    // facet's (in the same or the opposite direction); the facet kept
    // becomes double-sided, or single-sided when exactly one of the two was
    // double-sided. RemoveUnused when any facet went.
    void RemoveEqualsFacets();
    // Joins doubled boundary edges: an edge with one facet whose vertex pair
    // carries another edge with one (other) facet takes that facet's side,
    // and a facet of two edges doubling one pair is dissolved. Ends with
    // RemoveUnused.
    void RemoveNonManifoldEdges();
    // Closes boundary gaps with triangles: every edge with a free side on a
    // vertex pair with an odd number of facet sides (edges added on the way
    // included) gets a triangle with its nearest partner edge
    // (FindNearestEdge). True when at least one triangle was added.
    bool EncloseHoles();
    // On the axis of largest extent of the box of both edges, whether each
    // edge's second vertex lies strictly above its first.
    void FindEdgeOrientation(G3Edge* a, G3Edge* b, bool* aRising, bool* bRising);
    // Replaces every facet whose outline crosses itself by simple facets
    // (working at 1000 times the coordinates, with the facet's data on the
    // new facets); true when any facet was replaced. Runs RemoveEqualsVertex
    // first and RemoveNonManifoldEdges, RemoveEqualsNormal and RemoveUnused
    // after; planes are formed again at the end.
    bool RemoveSelfIntersections();
    // Removes every facet without a plane (G3Facet::IsTrivial) or with
    // fewer than three edges; when any went, RemoveUnused and true.
    bool RemoveTrivialFacets();
    // Appends one new surface per connected component (facets joined
    // through shared edges) to `out`; answers out's size. This surface is
    // not changed and keeps no marks.
    int Explode(GArrayCollection* out);
    // Appends `start` and every facet joined to it through shared edges to
    // `out`, breadth first, setting Mark3 and Mark4 on each; facets already
    // carrying Mark3 count as visited. The marks stay for the caller to
    // clear.
    void GetAllAdjacentFaces(G3Facet* start, GArrayCollection* out);

protected:
    // The facet through the vertex cycle, without plane; null (the facet
    // dissolved, edges made on the way left without a facet) when fewer than
    // three edges were made.
    G3Facet* _AddFacet(int n, G3Vertex** vertices, int* flags, G3Normal** normals, G3TexCoo** texCoos);

    // --- repair steps ---
    // Both facets of the edge, in turn, rebuild their loops with `to` in
    // place of `from` (ChangeVertex(from, to)).
    void ChangeVertexInEdge(G3Edge* edge, G3Vertex* from, G3Vertex* to);
    // Puts `to` in place of `from` in the free-standing edges of the list
    // and deletes those that join a vertex to itself, keeping the order.
    void ChangeVertexInEdgeList(GArrayCollection* edges, G3Vertex* from, G3Vertex* to);
    // The partner of a boundary edge for EncloseHoles: of the edges at
    // either end that have a free side, are not the edge and whose facet is
    // not the edge's, the one spanning the triangle of least area with it
    // (the first met on a tie); null when there is none.
    G3Edge* FindNearestEdge(G3Edge* edge);

    // --- components ---
    // Explode's work. indexed: each component's surface is built from the
    // component's own elements; otherwise (the reference form) from a whole
    // copy of this surface without the other facets. Both give the same
    // surfaces.
    int ExplodeComponents(GArrayCollection* out, bool indexed);
    // Builds one component's surface from the component's own elements.
    class ComponentBuilder;

    int nextSurface;
    int surface;
    int edgeFlags;
    CExData extendedDataFacetDefault;
    int materialFacetsCount;
    int selectesFacetsCount;

private:
    // Surface numbers and counters are 32-bit values that wrap around (a
    // dump may carry any value); the sum without signed overflow.
    static int WrapAdd(int a, int b) {
        return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
    }
    void InitSurface();
    // Load's work, without the clean-up on failure; bytes is the file's
    // size, or -1 when unknown.
    bool LoadDump(std::FILE* file, long bytes);
    // Deletes every element and leaves the pools empty (a failed Load).
    void ClearAll();
};

#endif
