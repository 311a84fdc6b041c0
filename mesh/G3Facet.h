// Planar facets bounded by a loop of winged edges, and their two walkers.
#ifndef TRELVIK_MESH_G3FACET_H
#define TRELVIK_MESH_G3FACET_H

#include <cstddef>
#include <cstdint>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Obj.h>

class GArrayCollection;
class GEnvelope;
class GHeap;
class GMemoryAllocator;
class G3IntervalList;
class G3Normal;
class G3Surface;
class G3TexCoo;
class G3Vertex;

// Planar face: a loop of edges (see the invariants at G3Edge), the plane
// A, B, C, D (all zero when none could be formed), a double-sided flag, a
// sub-surface number and the parent surface.
//
// Loop order: the first edge, then each edge's link on this facet's side.
// The loop passes each edge towards the vertex it shares with the next edge
// (the last edge's successor being the first edge).
class TRELVIK_API G3Facet : public G3Obj {
    TRELVIK_POOLED_CLASS(G3Facet)

public:
    static constexpr long FLAG_DOUBLE_SIDED = 0x1;

    G3Facet();
    ~G3Facet() override;

    void print() override;
    // G3Obj copy, then first and last edge, surface number and plane of
    // other (a G3Facet); the parent surface is not copied.
    void Copy(GObj* other) override;
    const char* ToString() override;  // null
    int GetObjectType() override;

    // --- fields ---
    G3Edge* GetFirstEdge() const { return m_FirstEdge; }
    G3Edge* GetLastEdge() const { return m_LastEdge; }
    bool HasEdges() const { return m_FirstEdge != nullptr; }
    long GetSurface() const { return m_Surface; }
    void SetSurface(long s) { m_Surface = static_cast<std::int32_t>(s); }
    void SetDefSurface() { m_Surface = 0; }
    G3Surface* GetParentSurface() const { return m_ParentSurface; }
    void SetParentSurface(G3Surface* s) { m_ParentSurface = s; }

    double* GetPlane() { return m_Plane; }
    const double* GetPlane() const { return m_Plane; }
    double GetPlaneA() const { return m_Plane[0]; }
    double GetPlaneB() const { return m_Plane[1]; }
    double GetPlaneC() const { return m_Plane[2]; }
    double GetPlaneD() const { return m_Plane[3]; }
    void SetPlane(const double* plane);
    // Projection axes from the plane's normal (G3Math::GetMaxCoo).
    void GetMaxCoo(int* i, int* j) const;
    // True when A, B, C and D each compare equal to 0.0 (NaN counts as equal).
    bool IsPlaneZero() const;
    bool IsTrivial() const { return IsPlaneZero(); }

    bool GetDoubleSided() const { return (GetFlags() & FLAG_DOUBLE_SIDED) != 0; }
    void SetDoubleSided() { SetFlags(GetFlags() | FLAG_DOUBLE_SIDED); }
    void ClearDoubleSided() { ClearFlags(FLAG_DOUBLE_SIDED); }

    // --- loop walks ---
    int GetEdgeCount() const;
    int GetVertexCount() const { return GetEdgeCount(); }
    void GetEdges(GArrayCollection* out) const;
    void GetVertices(GArrayCollection* out) const;
    // Arrays large enough for GetEdgeCount() entries; return the count.
    int GetEdges(G3Edge** out) const;
    int GetVertices(G3Vertex** out) const;
    // Empties out and adds offset + id of each vertex in loop order, stored
    // as pointer-sized integers.
    void GetVerticesIds(GArrayCollection* out, int offset) const;
    bool ContainsVertex(G3Vertex* v) const;

    // --- loop edits ---
    // Appends e (which must already have this facet on one side).
    void AddEdge(G3Edge* e);
    // Unlinks e and clears its facet and link on this side; false when e is
    // not in the loop.
    bool RemoveEdge(G3Edge* e);
    // Detaches every edge's side on this facet; an edge left without any
    // facet also leaves both vertices' lists. The edges stay in the shell.
    void RemoveEdges();
    // Replaces e in the loop by the n edges of run (already given this facet
    // on one side), in whichever order keeps the loop connected. e keeps its
    // side and link: the caller detaches it.
    void DivideEdge(G3Edge* e, int n, G3Edge** run);
    void DivideEdge(G3Edge* e, G3Edge* a, G3Edge* b);
    // Reverses the loop.
    void RotateEdges();
    // Reverses the loop and negates the plane.
    void NegPlane();
    // Puts replacement in old's place, carrying old's corner data and flags.
    bool ChangeEdges(G3Edge* old, G3Edge* replacement);
    // Collapses edge e of the loop into vertex v.
    void ChangeEdgeToVertex(G3Edge* e, G3Vertex* v);
    // Drops edges whose ends were merged into one vertex; true when the facet
    // has been emptied (two edges or fewer were left) and must be removed.
    bool RemoveSmallEdges();
    // True when the loop passes e from its vertex 1 to its vertex 2.
    bool GetMoveDirection(G3Edge* e) const;

    // --- corner data ---
    bool HasGeometry() const;
    static bool HasGeometry(G3Facet* f);
    void SetNormal(G3Vertex* v, G3Normal* n, G3TexCoo* t, bool force);
    G3Normal* GetNormal(G3Vertex* v, G3TexCoo** t) const;
    // Corner data of this facet's side of e at p; n and t are new objects
    // owned by the caller. False with both null when the side lacks a normal
    // pair.
    bool Interpolate(G3Edge* e, double* p, G3Normal** n, G3TexCoo** t);
    // Scan-line interpolation at a point p of the facet: 0 nothing (normal
    // and uv zeroed), 1 normal only, 2 normal and texture coordinates.
    int Interpolate(double* p, double* normal, double* uv);
    // Gives every corner of the loop on this facet's side one new normal of
    // the surface's pool equal to the plane normal.
    void AssignNormalsByPlane(G3Surface* surface);

    // --- geometry ---
    // Newell's plane of the loop, or FormMaxPlaneCoo's when that is trivial.
    bool FormPlaneEquation();
    GEnvelope* FormEnvelope(GEnvelope* box) const;
    static GEnvelope* FormEnvelope(GIterator* vertices, GEnvelope* box);
    double CalcDepth(double x, double y) const;
    bool PlaneEquals(const double* plane) const;
    // With a distance tolerance for D and a tolerance for the angle between
    // the normals (1 - cos).
    bool PlaneEquals(const double* plane, double distanceTolerance, double normalTolerance) const;
    bool IsFlat() const;
    bool CalcDiagonalEdge(G3Vertex** a, G3Vertex** b) const;
    double CalcDeviationFromEdge(G3Vertex* v, G3Vertex* w) const;
    bool TestForEqualsVertex() { return false; }
    // Area of triangle a, b, c and its plane through the centroid; 0 with a
    // zero plane when degenerate.
    static double CalcRealSquareOfTriangle(const double* a, const double* b, const double* c, double* plane);

    // --- point and plane queries (facet queries) ---
    static bool PointInFacet(int i, int j, double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2,
                             double tolerance);
    bool PointInFacet(int i, int j, double* p, G3Vertex** hit1, G3Vertex** hit2, double tolerance);
    static bool PointInFacetXY(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2);
    static bool PointInFacetXZ(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2);
    static bool PointInFacetYZ(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2);
    bool PointInFacetXY(double* p, G3Vertex** hit1, G3Vertex** hit2);
    bool PointInFacetXZ(double* p, G3Vertex** hit1, G3Vertex** hit2);
    bool PointInFacetYZ(double* p, G3Vertex** hit1, G3Vertex** hit2);
    bool PointInFacet(double* p, G3Vertex** hit1, G3Vertex** hit2, double* depth);
    bool GeneratePointInFacetConcave(int i, int j, double* point);
    static bool GeneratePointInFacetConcave(int i, int j, double* point, GArrayCollection* vertices);
    bool GenerateXYPointInFacetConcave(double& x, double& y);
    int GetIntersectionSignByEdge(G3Vertex* a, G3Vertex* b, int i, int j);
    bool HasEdge(G3Vertex* a, G3Vertex* b);
    int IntersectByPlaneConcave(double* plane, G3IntervalList* cut);
    bool FindIntervalsLieInFacet(double* p, double* q, G3IntervalList* pieces);
    bool FindFacetsIntersection(G3Facet* other, G3IntervalList* pieces);

    // --- line against a facet with holes (contour extraction) ---
    // 0 parallel, 1 inside, -1 in a hole, 2 on the boundary (except on the
    // edge r-s when both are given), 3 outside; point receives the hit.
    int GetPlaneIntersect(double* p, double* q, double* point, double* r = nullptr, double* s = nullptr);

protected:
    void SetFirstEdge(G3Edge* e) { m_FirstEdge = e; }
    void SetLastEdge(G3Edge* e) { m_LastEdge = e; }

    friend class G3Shell;
    friend class G3Surface;
    friend class G3SurfaceEdit;

private:
    // Walks the loop to e: its predecessor (null when first) and successor.
    bool FindInLoop(G3Edge* e, G3Edge** prev, G3Edge** next) const;
    // Unlinks e (whose predecessor is prev) and clears its side here.
    void Unlink(G3Edge* e, G3Edge* prev);

    G3Edge* m_FirstEdge;
    G3Edge* m_LastEdge;
    std::int32_t m_Surface;
    G3Surface* m_ParentSurface;
    double m_Plane[4];
};

// The points where the ray from p through q meets the facet's edges (edges
// joining skip's two ends are passed over).
TRELVIK_API int FacetLineIntersect(G3Facet* facet, double* p, double* q, G3Edge* skip, double* point,
                                   bool nearest);

// Walks a facet's loop in loop order.
class TRELVIK_API G3FacetEdgeIterator : public GIterator {
public:
    explicit G3FacetEdgeIterator(G3Facet* f);
    bool hasNext() override;
    GObj* next() override;
    void remove() override {}
    void init(GCollection*) override {}

protected:
    G3Edge* m_CurrentEdge;
    G3Facet* m_Facet;
};

// Yields a facet's vertices in loop order, one per edge: the vertex where
// each edge starts. The loop must have at least two edges (a one-edge loop
// yields its vertex 1 only).
class TRELVIK_API G3FacetVertexIterator : public GIterator {
public:
    explicit G3FacetVertexIterator(G3Facet* f);
    bool hasNext() override;
    GObj* next() override;
    void remove() override {}
    void init(GCollection*) override {}
    // The edge leaving the vertex that next() returned last.
    G3Edge* GetCurrentEdge() const { return m_CurrentEdge; }

private:
    G3Edge* GetNext(G3Edge* e) const;

    G3Edge* m_CurrentEdge;
    G3Edge* m_Edge;
    G3Edge* m_NextEdge;
    G3Facet* m_Facet;
    G3Vertex* m_NextVertex;
};

#endif
