// Spatial index of the contours of one hole-bridging run, so that a ray
// search pass looks only at the contours and edges near the ray instead of
// walking every edge of the set.
#ifndef TRELVIK_MESH_DETAIL_G3LINKINDEX_H
#define TRELVIK_MESH_DETAIL_G3LINKINDEX_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/detail/G3ContourRay.h>

namespace trelvik::detail {

// The plain pass (the reference): every contour of the set in order, with
// the candidate rule of the bridging, the nearest-by-more-than-tolerance
// replacement and the index of the best contour.
struct LinkBest {
    double t = -1.0;
    G3EdgeList* contour = nullptr;
    GContourIntersectPoint hit;
};

// A uniform grid over the edges of all contours of the set, each edge
// listed in every cell that it passes within a margin of, together with
// the contour that owns it now and its position in that contour's array.
//
// What a pass returns is exactly what the plain pass returns:
//  - A contour can only be the nearest by more than the tolerance through a
//    hit vertex H, and every hit lies in a cell near the ray or near H;
//    contours whose edges all lie farther than rho from P have no hit
//    nearer than rho.
//  - Of the hits of a pass, sorted by distance, only the cluster that
//    starts at the smallest one and ends at the first gap wider than
//    kLinkClusterGap can decide the winner: every hit beyond the gap is
//    farther than any hit of the cluster plus the tolerance, so it neither
//    wins nor changes what the cluster members compare against. The plain
//    rule is then applied to the cluster in set order. The same argument
//    holds for the hits of one contour's edges in walk order.
//  - Where the grid cannot tell (contours on other axes, open contours for
//    containment), the plain tests are used.
class LinkIndex {
public:
    LinkIndex(GArrayCollection* contours, int x, int y);

    // False when the set cannot be indexed (axes differ between contours);
    // the caller then uses the plain pass.
    bool Usable() const { return usable; }

    // Starts the search of hole S: the candidate decisions are kept for the
    // passes of one search.
    void BeginSearch(G3EdgeList* S);
    // One pass of the search for the ray P-Q (R the end of the first ray),
    // updating best exactly as the plain pass does.
    void Pass(const double* P, const double* Q, const double* R, LinkBest* best);

    // Call before S is joined with `other` at V and the hit vertex H:
    // remembers where the two contours will be joined.
    void PrepareMerge(G3EdgeList* S, G3EdgeList* other, G3Vertex* V, G3Vertex* H);
    // After PrepareMerge: whether the join can use what it found, S's first
    // edge ending at V (or -1), the other's first edge beginning at H (or
    // -1), and whether both contours are closed and head to tail.
    bool MergeReady() const { return usable && mergeS >= 0; }
    int MergeIE() const { return mergeIE; }
    int MergeK() const { return mergeK; }
    bool MergeClosedPair() const {
        return records[static_cast<std::size_t>(mergeS)].closed &&
               records[static_cast<std::size_t>(mergeO)].closed;
    }
    // Call after the join succeeded (other is now empty and about to be
    // deleted): the owner and position of every edge follow the new order.
    void CommitMerge();

private:
    struct Record {
        G3EdgeList* contour = nullptr;
        int order = 0;                  // original position in the set
        std::vector<int> edges;         // gid of each edge, in array order
        bool closed = false;            // every edge ends where the next begins
        std::uint32_t evalStamp = 0;    // pass that evaluated the hit
        std::uint32_t queueStamp = 0;   // pass that queued the evaluation
        double t = -1.0;
        GContourIntersectPoint hit;
        std::uint32_t candStamp = 0;    // search that decided candidacy
        bool candidate = false;
    };

    // The candidate rule of the bridging for contour r and the current hole.
    bool IsCandidate(Record& r);
    // S->IsIn(C) with the crossing test answered from the grid for large,
    // closed contours.
    bool IsIn(G3EdgeList* S, Record& C);
    // The crossing-number test of point p against contour C: 0 outside, 1
    // strictly inside, 2 on the boundary.
    int PointIn(const double* p, Record& C);
    // The exact hit of the ray on contour r.
    void Evaluate(Record& r, const ContourRay& ray);

    int AddEdge(G3Edge* e, int record);
    // Position of the first edge of `record` that begins (or ends) at v.
    int FirstEdgeAt(G3Vertex* v, int record, bool startsThere) const;
    void Register(int gid);
    template <class F>
    void CellsNearSegment(const double* A, const double* B, double margin, F&& f) const;
    int CellX(double v) const;
    int CellY(double v) const;
    void ClosedCheck(Record& r);
    bool SmallContour(const Record& r) const;

    bool usable = true;
    int x, y;
    double minX = 0, minY = 0, h = 1;
    int nx = 1, ny = 1;
    double margin = 0;
    std::vector<std::vector<int>> cells;
    std::vector<G3Edge*> edgePtr;
    std::vector<int> edgeOwner;  // record index
    std::vector<int> edgePos;    // position in the owner's array
    std::vector<std::uint32_t> edgeStamp;      // edges seen by the pass
    std::vector<std::uint32_t> edgeWalkStamp;  // edges seen by one walk
    std::vector<std::uint32_t> cellStamp;
    std::uint32_t stamp = 0;
    std::uint32_t walkStamp = 0;
    std::uint32_t search = 0;
    std::vector<Record> records;
    std::unordered_map<G3EdgeList*, int> recordOf;
    int holeRecord = -1;

    // The pending merge.
    int mergeS = -1, mergeO = -1, mergeIE = -1, mergeK = -1;
    G3Vertex* mergeFirstVertex = nullptr;
};

}  // namespace trelvik::detail

#endif
