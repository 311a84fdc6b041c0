// The working model of the roof generator: the ring vertex and the slope
// plane (pitch) that collects the roof faces of one plane.
#ifndef TRELVIK_TERRAIN_G3ROOFVERTEX_H
#define TRELVIK_TERRAIN_G3ROOFVERTEX_H

#include <cstdint>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>

// Vertex of a roof ring: a circular doubly linked list reached through its
// head, the vertex carrying RING_HEAD. The edge of a vertex runs from its
// predecessor's point to its own point, and every per-edge value (slope
// angle, slope plane, pitch index, outline edge index) is kept on the
// vertex at the end of its edge.
//
// Invariants:
//  1. prev and next are never null; a ring of one vertex links to itself.
//  2. A ring has exactly one vertex with RING_HEAD; ring operations that
//     insert a copy into an existing ring clear the copy's head flag, and a
//     removed head passes the flag to the vertex that takes its place.
//  3. The upper link names the vertex that continues this one on the next
//     level of the sweep; it is never owned.
//
// Objects made with `new` come from the "G3RoofVertex" pool.
class TRELVIK_API G3RoofVertex : public G3Obj {
    TRELVIK_POOLED_CLASS(G3RoofVertex)
public:
    static constexpr std::uint32_t RING_HEAD = 0x4;
    static constexpr std::uint32_t RING_CONSUMED = 0x8;

    // At the point, with the defaults: angle pi/4, zero plane, pitch index
    // -1, no ring flags, linked to itself, no upper, edge index -1.
    explicit G3RoofVertex(const G3Point& point);
    // The defaults, then other's plane, pitch index, ring flags, angle,
    // point and edge index. Links are never copied: the copy is a ring of
    // its own.
    explicit G3RoofVertex(const G3RoofVertex* other);
    G3RoofVertex(const G3RoofVertex&) = delete;
    G3RoofVertex& operator=(const G3RoofVertex&) = delete;
    ~G3RoofVertex() override;

    G3Point& GetPoint() { return point; }
    const G3Point& GetPoint() const { return point; }
    double* GetXYZ() { return point.GetXYZ(); }
    double GetX() const { return point.GetX(); }
    double GetY() const { return point.GetY(); }
    double GetZ() const { return point.GetZ(); }

    double GetAngle() const { return angle; }
    void SetAngle(double a) { angle = a; }
    double* GetPlane() { return plane; }
    const double* GetPlane() const { return plane; }
    void SetPlane(const double* p);
    int GetPitchIndex() const { return pitchIndex; }
    void SetPitchIndex(int i) { pitchIndex = i; }
    int GetEdgeIndex() const { return edgeIndex; }
    void SetEdgeIndex(int i) { edgeIndex = i; }

    std::uint32_t GetRingFlags() const { return ringFlags; }
    bool IsHead() const { return (ringFlags & RING_HEAD) != 0; }
    void SetHead(bool on) { on ? ringFlags |= RING_HEAD : ringFlags &= ~RING_HEAD; }
    bool IsConsumed() const { return (ringFlags & RING_CONSUMED) != 0; }
    void SetConsumed(bool on) { on ? ringFlags |= RING_CONSUMED : ringFlags &= ~RING_CONSUMED; }

    G3RoofVertex* GetPrev() const { return prev; }
    G3RoofVertex* GetNext() const { return next; }
    void SetPrev(G3RoofVertex* v) { prev = v; }
    void SetNext(G3RoofVertex* v) { next = v; }
    G3RoofVertex* GetUpper() const { return upper; }
    void SetUpper(G3RoofVertex* v) { upper = v; }

private:
    void SetDefaults();

    G3Point point;
    double angle;
    double plane[4];
    int pitchIndex;
    std::uint32_t ringFlags;
    G3RoofVertex* prev;
    G3RoofVertex* next;
    G3RoofVertex* upper;
    int edgeIndex;
};

// One roof plane: its polygons (ring heads, owned), the plane and the slope
// angle of the edges that made it. The polygons start as two-vertex rings
// (the base edges) and grow into the pitch's roof faces during the sweep.
// Not copyable (it owns its rings).
class TRELVIK_API G3RoofPitch : public G3Obj {
public:
    G3RoofPitch(const double* plane, double angle);
    G3RoofPitch(const G3RoofPitch&) = delete;
    G3RoofPitch& operator=(const G3RoofPitch&) = delete;
    // Deletes every ring in polygons.
    ~G3RoofPitch() override;

    GArrayCollection* GetPolygons() { return &polygons; }
    int GetPolygonCount() const { return polygons.size(); }
    G3RoofVertex* GetPolygon(int i) const { return static_cast<G3RoofVertex*>(polygons.get(i)); }
    double* GetPlane() { return plane; }
    const double* GetPlane() const { return plane; }
    double GetAngle() const { return angle; }

private:
    GArrayCollection polygons;
    double plane[4];
    double angle;
};

#endif
