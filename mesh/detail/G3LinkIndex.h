// Spatial index of the contours of one hole-bridging run, so that a ray
// search pass looks only at the contours and edges near the ray instead of
// walking every edge of the set.
#ifndef TRELVIK_MESH_DETAIL_G3LINKINDEX_H
#define TRELVIK_MESH_DETAIL_G3LINKINDEX_H

#include <cstdint>
#include <utility>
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
// the contour that owns it now and its place in that contour's order.
//
// Joins of closed contours are done in the index alone (a splice of two
// edge cycles, the absorbed one possibly reversed), so that a join costs
// time in the length of the shorter contour, not of both: a contour's
// array (and the direction of its edges) is brought up to date only when
// something outside the index is about to read it.
//
// What a pass returns is exactly what the plain pass returns:
//  - A pass walks the ray from P through the cells. A contour's hit lies
//    at one of its offers on the ray or, for a crossing inside an edge, at
//    an end of that edge, at most the edge's length nearer to P. The walk
//    meets every edge that offers the ray anything up to where it has got.
//    So a contour none of whose edges the walk has seen has no hit nearer
//    than the walked distance less the length that makes an edge long,
//    unless one of its long edges crosses the ray farther on and that
//    edge's end, where the hit moves, lies nearer: such an end lies in the
//    square round P that the hits still able to matter span, and the long
//    edges are listed again by their ends to be found there.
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
    ~LinkIndex();
    LinkIndex(const LinkIndex&) = delete;
    LinkIndex& operator=(const LinkIndex&) = delete;

    // False when the set cannot be indexed (axes differ between contours);
    // the caller then uses the plain pass.
    bool Usable() const { return usable; }

    // The position of a contour of the set in the set as it was given.
    int OrderOf(G3EdgeList* c) const { return records[static_cast<std::size_t>(RecordOf(c))].order; }

    // Starts the search of hole S: the candidate decisions are kept for the
    // passes of one search.
    void BeginSearch(G3EdgeList* S);
    // One pass of the search for the ray P-Q (R the end of the first ray),
    // updating best exactly as the plain pass does.
    void Pass(const double* P, const double* Q, const double* R, LinkBest* best);

    // Call before S is joined with `other` at V and the hit vertex H:
    // finds where the two contours will be joined.
    void PrepareMerge(G3EdgeList* S, G3EdgeList* other, G3Vertex* V, G3Vertex* H);
    // After PrepareMerge: whether the join can use what it found, i.e. S's
    // edge ending at V and the other's edge beginning at H both exist (of
    // several passes through V or H, the one whose corner holds the bridge).
    bool MergeReady() const { return usable && mergeS >= 0 && mergeE >= 0 && mergeK >= 0; }
    // The edges at both bridge ends: S's edge E ending at V and the one
    // after it, the other's edge K beginning at H and the one before it.
    void MergeEdges(G3Edge** E, G3Edge** afterE, G3Edge** K, G3Edge** beforeK);
    // Both contours are closed and head to tail.
    bool MergeClosedPair() const {
        return records[static_cast<std::size_t>(mergeS)].closed &&
               records[static_cast<std::size_t>(mergeO)].closed;
    }
    // Whether the join may be done by Splice: both contours are closed, the
    // joined contour's second edge does not touch the start of its first
    // one, and (for a backward walk) no edge of the other contour begins and
    // ends at one vertex. Then the orientation of the joined contour turns
    // exactly the edges of a backward walk and nothing else.
    bool MergeSplices(G3Edge* bridge1, bool forward);
    // The join as a splice of the edge sequences, in time independent of the
    // longer contour's length: a backward walk reverses the other contour's
    // order and directions in the index only, and the contours' arrays and
    // edges are brought up to date when something reads them
    // (Materialize). The other contour is left empty.
    void Splice(G3Edge* bridge1, G3Edge* bridge2, bool forward);
    // For a join done on the arrays: brings both arrays up to date and
    // gives E's position in S and K's in the other.
    void PrepareArrayJoin(int* iE, int* k);
    // After a join done on the arrays (other is now empty and about to be
    // deleted): the index follows the new order of S.
    void CommitArrayJoin();

    // The extremal ray of hole S (as G3EdgeList::GetExtremalRay gives it on
    // S's array brought up to date), without bringing the array up to date;
    // false when S is not in the index (its array is then current).
    bool ExtremalRay(G3EdgeList* S, double* direction, G3Vertex** vertex);

    // Starts loading, one step per call of PrefetchStep, what the search of
    // the contour at position `position` of the set (as given) reads first:
    // its record, its edges and the cells round its side of greatest first
    // coordinate, where its ray starts. Each step reads only what the step
    // before it started loading, so none waits on memory; nothing changes.
    // A search elsewhere then runs while the next one's data comes in.
    void PrefetchBegin(int position);
    // Starts loading what the reading of the set's contours after the i-th
    // reads, each level some contours ahead.
    static void PrefetchGiven(GArrayCollection* contours, int i);
    void PrefetchStep();

    // Brings the contour's array up to date with the order the index holds.
    // Every contour of the set must be up to date before anything but the
    // index reads its edges.
    void Materialize(G3EdgeList* c);
    void MaterializeAll();
    // The index stops answering: every array is brought up to date first.
    void Disable();

    // The crossing-number test of point p against contour c of the set (0
    // outside, 1 strictly inside, 2 on the boundary), as the containment
    // test of the bridging asks it of a large closed contour; -1 when the
    // index does not answer for c. `byParts` picks the search through the
    // contours that c absorbed, otherwise the walk along the grid row.
    int CrossingTest(const double* p, G3EdgeList* c, bool byParts);

    // Whether more than one contour of the set as given passes through v:
    // v ends edges of two of them.
    bool VertexOfSeveralContours(const G3Vertex* v) const;
    // Whether v is the first vertex of an edge of one contour of the set as
    // given and lies, within the tolerance on the axes, on a distinct vertex
    // that begins an edge of another. Both answer from the lists of the
    // cell of v, where every edge through a point within the margin of v is
    // listed, and hold after the index stops answering.
    bool VertexCoincidingAcrossContours(const G3Vertex* v) const;

    // Test hook: when set, called before the grid answers a containment
    // test of a large closed contour c, so that a test can compare the
    // answers of both searches with the plain test on the state the index
    // is in then.
    static void (*containmentAudit)(LinkIndex* index, G3EdgeList* c);
    // Test hook: when set, called after every join spliced in the index.
    static void (*spliceAudit)(LinkIndex* index);
    // Whether the keys of every contour's edges rise along its order from
    // its first edge, as the order of the edges is read from them.
    bool KeysFollowOrder();

private:
    // The large arrays of the last index of this thread, kept for the next
    // one (see the destructor).
    struct Scratch;
    static Scratch& ThreadScratch();
    // The large arrays, as a tuple of references (the scratch holds one
    // array of each type, in the same order).
    auto KeptArrays();
    // Swaps the large arrays with those of the scratch.
    void SwapScratch(Scratch& scratch);

    struct Record {
        G3EdgeList* contour = nullptr;
        int order = 0;                  // original position in the set
        int size = 0;                   // edges in the order the index holds
        int first = -1;                 // gid of the first edge
        std::uint64_t base = 0;         // label of the first edge
        bool closed = false;            // every edge ends where the next begins
        bool stale = false;             // the contour's array lags behind
        int loops = 0;                  // edges that begin and end at one vertex
        std::uint32_t evalStamp = 0;    // pass that evaluated the hit
        std::uint32_t deferStamp = 0;   // pass that deferred it
        double bound = 0.0;             // least hit its long edges allow
        double t = -1.0;
        // The hit when t > 0: always at a vertex of the edge.
        G3Edge* hitEdge = nullptr;
        G3Vertex* hitVertex = nullptr;
        std::uint32_t candStamp = 0;    // search that decided candidacy
        bool candidate = false;
        // The vertices that the extremal ray may choose: the first vertices
        // of edges whose bisector is long enough and whose first coordinate
        // is the greatest, by edge in the contour's order. Kept across
        // splices where that can be told from both sides; found again by a
        // walk round the contour otherwise.
        bool extremalKnown = false;
        std::vector<int> extremal;
    };

    // Materialize for a record of a contour of the set.
    void MaterializeRecord(Record& r);
    // The outward bisector of the first vertex of edge gid in its contour's
    // order, unit in d; false when it is too short to give a direction.
    bool VisitBisector(int gid, double* d);
    // Finds the record's extremal vertices by a walk round it.
    void ScanExtremal(Record& r);
    // The candidate rule of the bridging for contour r and the current hole.
    bool IsCandidate(Record& r);
    // Whether the contours of two records are equal (G3EdgeList::Equals),
    // from the order the index holds.
    bool SameCycle(Record& a, Record& b);
    // S->IsIn(C) with the crossing test answered from the grid for large,
    // closed contours.
    bool IsIn(G3EdgeList* S, Record& C);
    // The crossing-number test of point p against contour C: 0 outside, 1
    // strictly inside, 2 on the boundary.
    int PointIn(const double* p, Record& C);
    // The same test by walking the grid row of p to the nearer end.
    int PointInByRow(const double* p, Record& C);
    // The same test from the parts of C: its edges near p tell whether p
    // lies on it; otherwise the parity of the crossings is that of the
    // contours it absorbed (the bridges come in pairs that cancel), and of
    // those only the ones whose box holds p can have an odd one.
    int PointInByParts(const double* p, Record& C);
    // The parity of the crossings of the ray from p along +x with the edges
    // that contour `record` had when the index was built; 2 when one of them
    // passes through p.
    int OriginalParity(const double* p, int record);
    // The exact hit of the ray on contour r.
    void Evaluate(Record& r, const ContourRay& ray);
    // The plain walk of the ray over the edges of r in `order` (from the
    // last edge of the contour to the first), from their packed ends.
    void WalkEdges(Record& r, const ContourRay& ray, const std::vector<int>& order);

    int AddEdge(G3Edge* e, int record);
    struct Segment;
    // The same with the edge's vertices and their ends on the axes known.
    int AddEdge(G3Edge* e, G3Vertex* v1, G3Vertex* v2, int record, const Segment& ends);
    // The edge's ends on the axes, as stored, in A and B (three coordinates,
    // the third 0).
    void Ends(int gid, double* A, double* B) const;
    // The gid of the first edge of `record` that begins (or ends) at v, in
    // the record's order; where the record passes v more than once, of the
    // pass whose corner holds the direction to bridgeEnd. -1 when there is
    // none.
    int FirstEdgeAt(G3Vertex* v, int record, bool startsThere, G3Vertex* bridgeEnd);
    void Register(int gid);
    // The record that owns an edge now (records that absorb others take
    // over their edges).
    int Owner(int gid);
    int Root(int record);
    // The root record and whether the edge is reversed.
    int Root(int record, bool* reversed);
    bool Reversed(int gid);
    // The record that owns an edge now, and the edge's ends in that
    // record's order on the axes from the packed coordinates (A and B hold
    // three coordinates; the third is left alone).
    int OwnerAndEnds(int gid, double* A, double* B);
    // The edge's ends, successor, predecessor and key in its contour's
    // order, and their setters.
    G3Vertex* Start(int gid);
    // The first coordinate of the edge's start, from the packed ends.
    double StartX(int gid);
    G3Vertex* End(int gid);
    int Succ(int gid);
    int Pred(int gid);
    std::uint64_t Key(int gid);
    void SetSucc(int gid, int to);
    void SetPred(int gid, int to);
    void SetKey(int gid, std::uint64_t key);
    // Position of an edge in its owner's order, as an order-preserving key.
    std::uint64_t Position(int gid) { return Key(gid) - records[static_cast<std::size_t>(Owner(gid))].base; }
    // Gives `count` edges from `start` on keys spread evenly from 0, with
    // room for `extra` more.
    void RelabelCycle(int start, int count, int extra);
    // Takes the record's order from its contour's array.
    void FromArray(int record, const std::vector<int>& gids);
    // Spreads the labels of the record evenly, leaving room for `extra`
    // more edges anywhere.
    void Relabel(int record, int extra);
    // Makes room for need - 1 keys between the consecutive edges `from` and
    // `to` of a cycle of `count` edges by relabelling a few edges round
    // them; false (nothing changed) when that would take a good share of
    // the cycle, which is then better relabelled whole.
    bool MakeRoom(int from, int to, int count, int need);
    std::vector<int> relabelLeft, relabelRight;
    // The pending prefetch: position, next step (kLinkPrefetchSteps when done)
    // and the block of cells round the contour's ray start.
    int prefetchPos = -1;
    int prefetchStep = 0;
    int prefetchC0 = 0, prefetchC1 = -1, prefetchR0 = 0, prefetchR1 = -1;
    // Scratch of Materialize and Splice.
    std::vector<int> materializeOrder;
    std::vector<char> materializeReversed;
    std::vector<int> spliceKeptS, spliceKeptO, spliceBlock, spliceCandidates, spliceBest;
    // Scratch of FirstEdgeAt.
    std::vector<std::pair<std::uint64_t, int>> firstAtFound;
    std::vector<std::pair<double, double>> firstAtAngles;
    // The cells of a uniform grid with its lower corner at (minX, minY) and
    // cells of side `side`, nx x ny of them; cells on the border stand for
    // everything beyond it.
    struct GridShape {
        double side = 1.0;
        int nx = 1, ny = 1;
    };
    template <class F>
    void CellsNearSegment(const double* A, const double* B, double margin, F&& f) const;
    // f(cell) for the cells near the segment A-B (as CellsNearSegment
    // gives them, within the margin), after starting to load what the walks
    // of all of them read; `step` is scratch.
    template <class F>
    void CellsOfStep(const double* A, const double* B, std::vector<std::size_t>* step, F&& f);
    int CellX(double v) const;
    int CellY(double v) const;
    int CellX(const GridShape& g, double v) const;
    int CellY(const GridShape& g, double v) const;
    // Lists a long edge in the cells of its ends.
    void RegisterLong(int gid);
    // The distance along the ray from P at which it leaves the box of the
    // set (widened by the margin); the ray's length when P lies outside.
    double ExitDistance(const double* P, const double* dir, double len) const;
    void ClosedCheck(Record& r);
    bool SmallContour(const Record& r) const;

    // Whether PointIn answers from the parts: every contour was closed when
    // the index was built and the coordinates are small enough for the box
    // margins to outweigh their rounding.
    bool partsUsable = false;
    // The boxes of the contours as given, widened by the margin, in a
    // pyramid of grids over the set: each box in the finest level whose
    // cells are no smaller than the box, listed in the (at most 2 x 2) cells
    // it meets there, as entries sorted by level and cell. A point query
    // looks at one cell per level.
    struct PartBox {
        double lo[2], hi[2];
    };
    std::vector<PartBox> partBox;
    std::vector<std::pair<std::uint64_t, int>> partCells;
    int partLevels = 0;
    double partSide = 1.0, partX = 0.0, partY = 0.0;
    void BuildPartBoxes();
    std::uint64_t PartCell(int level, double px, double py) const;
    template <class F>
    void ForEachPartHolding(const double* p, F&& f) const;
    // The edges of record i when the index was built are the gids from
    // originRange[i].first up to originRange[i].second.
    std::vector<std::pair<int, int>> originRange;
    // The first and second vertex of each edge of the contours as given.
    std::vector<std::pair<const G3Vertex*, const G3Vertex*>> originEnds;
    bool usable = true;
    int x, y;
    double minX = 0, minY = 0, h = 1;
    int nx = 1, ny = 1;
    double margin = 0;
    // The edge lists of the fine grid's cells: the edges listed when the
    // index was built packed cell by cell in one array, those listed later
    // chained per cell, each list in the order of listing. Very long edges
    // listed later (bridges across many cells) are chained apart: the walk
    // of one contour's edges along a ray finds them in the coarse cells
    // instead (see CoarseHead), so that a walk along a fan of long bridges
    // that end at one vertex does not meet each of them again in every cell
    // it passes.
    struct CellLists {
        // Per cell, and one more for the end of the packed lists: where the
        // cell's packed entries start, its first late entry (-1 for none),
        // the pass that last walked it and its first very long late entry, side
        // by side so that a walk through the cells reads one place per cell.
        struct Head {
            int start;
            int lateHead;
            std::uint32_t stamp;
            int longHead;
        };
        std::vector<Head> head;
        std::vector<int> packed;
        struct Late {
            int gid;
            int next;
            int cell;
        };
        std::vector<int> lateTail;  // per cell, into late; -1 for none
        std::vector<int> longTail;  // per cell, into late; -1 for none
        std::vector<Late> late;

        int Begin(std::size_t cell) const { return head[cell].start; }
        int End(std::size_t cell) const { return head[cell + 1].start; }
        // Lists a late edge in the cell, in the chain of very long ones or
        // of the others.
        void Add(std::size_t cell, int gid, bool isLong) {
            const int k = static_cast<int>(late.size());
            late.push_back({gid, -1, static_cast<int>(cell)});
            int& tail = isLong ? longTail[cell] : lateTail[cell];
            if (tail < 0) {
                (isLong ? head[cell].longHead : head[cell].lateHead) = k;
            } else {
                late[static_cast<std::size_t>(tail)].next = k;
            }
            tail = k;
        }
        // f(gid) for the cell's edges but its very long late ones.
        template <class F>
        void ForEach(std::size_t cell, F&& f) const {
            for (int k = head[cell].start, e = head[cell + 1].start; k < e; ++k) f(packed[static_cast<std::size_t>(k)]);
            for (int k = head[cell].lateHead; k >= 0; k = late[static_cast<std::size_t>(k)].next)
                f(late[static_cast<std::size_t>(k)].gid);
        }
        // f(gid) for every edge listed in the cell.
        template <class F>
        void ForEachAll(std::size_t cell, F&& f) const {
            ForEach(cell, f);
            for (int k = head[cell].longHead; k >= 0; k = late[static_cast<std::size_t>(k)].next)
                f(late[static_cast<std::size_t>(k)].gid);
        }
    };
    CellLists cells;
    // The very long edges listed late, also listed in a pyramid of coarser
    // grids over the fine one (at most 13 levels for 4096 cells a side): the cell of level l (from 1) at (i, j) is made of
    // the fine cells (i', j') with i' >> l == i and j' >> l == j. An edge is
    // listed in the cells of the finest level whose cells are at least a
    // sixteenth of its length that hold one of its fine cells.
    // The walk of a contour's edges along a ray (Evaluate) visits, with
    // every fine cell of a step, the cells of the used levels that hold it,
    // each once per walk: it meets every very long late edge in a coarse cell
    // that holds a fine cell where it would have met it (and some earlier,
    // which the walk may always do). The passes read the fine cells whole:
    // a coarse cell holds many edges far from a ray that passes it.
    struct CoarseHead {
        int first;                  // into coarseNodes; -1 for none
        std::uint32_t walkStamp;    // walk that last walked the cell
    };
    struct CoarseNode {
        int gid;
        int next;
    };
    // Per level (index l - 1): the columns of its cells and where they
    // start in coarseHead.
    struct CoarseLevel {
        int columns = 1;
        std::size_t offset = 0;
    };
    std::vector<CoarseLevel> coarseLevels;
    std::vector<CoarseHead> coarseHead;
    std::vector<CoarseNode> coarseNodes;
    // Bit l - 1 set: an edge is listed in level l.
    std::uint32_t coarseUsed = 0;
    // Scratch of Register: the coarse cells of the edge being listed.
    std::vector<std::size_t> coarseCellsOfEdge;
    // Makes the levels, their cells empty.
    void MakeCoarseLevels();
    // The level whose cells an edge of this length is listed in.
    int CoarseLevelOf(double length) const;
    // The cell of level l that holds the fine cell.
    std::size_t CoarseCell(int level, std::size_t fineCell) const;
    // f(head) for the cell of every used level that holds the fine cell.
    template <class F>
    void ForEachCoarse(std::size_t fineCell, F&& f);
    std::vector<G3Edge*> edgePtr;
    // The first and second vertex of each edge as its G3Edge holds them now
    // (kept in step when the index turns an edge), so that the index reads
    // an edge's vertices without loading the edge record.
    struct EdgeVertices {
        G3Vertex* v1;
        G3Vertex* v2;
    };
    std::vector<EdgeVertices> vertexEnds;
    // The ends of each edge on the axes, in the order of the edge's first
    // and second vertex (kept when an edge is turned), so that the scans
    // read them packed by edge number instead of through the edge and its
    // vertices. Edges are numbered contour by contour in the order of the
    // grid cells of the contours' first vertices, so that edges near each
    // other sit near each other in every per-edge array.
    struct Segment {
        double ax, ay, bx, by;
    };
    // What the walks along a ray read of an edge (its ends, owner and
    // stamps), side by side: a walk then loads one place per edge it meets
    // instead of one in each of five arrays. The fields are reached through
    // the columns below. The links and labels that the walks round a
    // contour read stay in arrays of their own, packed tighter.
    struct EdgeData {
        Segment seg;
        int owner;                // record the edge was listed with
        std::uint32_t stamp;      // pass that saw the edge
        std::uint32_t longStamp;  // pass that saw the long edge
        std::uint32_t walkStamp;  // walk that saw the edge
    };
    std::vector<EdgeData> edgeData;
    // One field of every edge's data, indexed by edge number.
    template <class T, T EdgeData::*Field>
    class EdgeColumn {
    public:
        explicit EdgeColumn(std::vector<EdgeData>* d) : data(d) {}
        T& operator[](std::size_t gid) const { return (*data)[gid].*Field; }

    private:
        std::vector<EdgeData>* data;
    };
    EdgeColumn<Segment, &EdgeData::seg> segment{&edgeData};
    // The edges of the contours as given, read once, in the order of the
    // set: start[i] is the first of contour i (and start[n] the end).
    struct GivenEdge {
        G3Edge* e;
        G3Vertex* v1;
        G3Vertex* v2;
        Segment seg;
    };
    struct Given {
        std::vector<int> start;
        std::vector<GivenEdge> edges;
    };
    Given given;
    // Whether the edge may offer the ray a hit: its ends are not strictly on
    // one side of the ray's line (the same sign test as the offer's).
    bool MayOffer(const ContourRay& ray, int gid) const;
    // Starts loading what a walk reads of an edge: its stamps, its ends and
    // its owner.
    void TouchEdge(int gid) const;
public:
    // Starts loading the cache lines of an object of `bytes` bytes at p.
    static void TouchRecord(const void* p, std::size_t bytes);
private:
    // The fine grid's cells row by row, for the crossing walks along a row:
    // each entry an edge listed in the cell, with its lowest and highest
    // coordinate on the second axis, in the order of the columns; the edges
    // listed after the index was built follow unordered.
    //
    // The two bridges of a join run between the same two vertices in
    // opposite directions and always belong to one contour: they count the
    // same for any line and so cancel out, and only tell whether the point
    // lies on them. The second of them is not listed; the entries of the
    // first are marked.
    struct RowEntry {
        int column;
        int gid;
        double lo, hi;
        bool bridgePair = false;
    };
    std::vector<std::vector<RowEntry>> rowEntries;
    std::vector<std::vector<RowEntry>> rowExtra;
    std::vector<int> lateRows;           // rows of the last edge listed late
    int lateGid = -1;
    // The rows are built when a walk along them is first asked for.
    bool rowsBuilt = false;
    void EnsureRows();
    // Every edge of the contours as given is listed in the cells.
    bool indexBuilt = false;
    // Per edge listed late: 1 for the first bridge of a pair, 2 for the
    // second, 0 otherwise.
    std::vector<char> lateKind;
    // Scratch of the passes, kept between them.
    std::vector<int> passQueue, passDeferred, passCluster;
    std::vector<std::size_t> passCells, evalCells;
    std::vector<std::pair<double, int>> passHits;
    std::vector<int> evalGathered;
    std::vector<double> evalOffers;
    std::vector<double> evalLeast;       // least offer of each gathered edge
    std::vector<std::pair<std::uint64_t, int>> evalOrder;
    // The record each edge was listed with, for the walks round a contour
    // (the walks along a ray read the same in the edge's data).
    std::vector<int> edgeOwner;
    // The records form a forest: a record that absorbed another is its
    // parent. The flip of a record relative to its parent says that the
    // absorbed contour was walked backward; an edge is reversed (in order
    // and direction, against its G3Edge and its raw links and label) when
    // the flips on the path from its record to the root add up to one.
    std::vector<int> parent;
    std::vector<char> flip;
    std::vector<int> memberNext;         // the records of one tree, from the root
    std::vector<int> memberLast;         // last record of a root's tree
    // Each record's edges form a cycle through next and prev in its order
    // (prev and next trade places on a reversed edge); the order of two
    // edges is that of their keys (the label, negated on a reversed edge)
    // less the record's base, in unsigned arithmetic.
    std::vector<int> next;
    std::vector<int> prev;
    std::vector<std::uint64_t> label;
    EdgeColumn<std::uint32_t, &EdgeData::stamp> edgeStamp{&edgeData};
    EdgeColumn<std::uint32_t, &EdgeData::longStamp> edgeLongStamp{&edgeData};
    EdgeColumn<std::uint32_t, &EdgeData::walkStamp> edgeWalkStamp{&edgeData};
    double maxX = 0, maxY = 0;           // upper corner of the set's box
    // Edges longer than longEdge are listed once more, by their two ends,
    // in a grid of cells of side longEdge: a crossing inside such an edge
    // moves to one of its ends, so a pass that needs every contour whose
    // hit could lie within some distance of P looks at the long edges with
    // an end in the square of that half-width round P. The cells hold few
    // ends each (an edge that long passes several fine cells, which hold
    // about one edge each); where the square would cover more cells than
    // there are long edges, the pass reads the list of all of them.
    double longEdge = 0.0;
    GridShape longShape;
    std::vector<int> longAll;            // every long edge, in the order listed
    std::vector<int> longHead;           // per cell, into longNodes; -1 for none
    struct LongNode {
        int gid;
        int next;
    };
    std::vector<LongNode> longNodes;
    std::uint32_t stamp = 0;
    std::uint32_t walkStamp = 0;
    std::uint32_t search = 0;
    std::vector<Record> records;
    // Per record, the pass that queued its evaluation (read for every edge
    // a pass meets, so kept apart from the records).
    std::vector<std::uint32_t> queued;
    // The records of the contours by address: open addressing with linear
    // probing over a table of at least twice as many slots as contours, so
    // that a lookup reads one or two neighbouring slots and the table is
    // made without an allocation per contour. An absorbed contour keeps its
    // slot; its record no longer names it.
    struct RecordSlot {
        const G3EdgeList* contour;
        int record;
    };
    std::vector<RecordSlot> recordSlots;
    std::size_t SlotOf(const G3EdgeList* c) const;
    // False when c is already listed.
    bool ListRecord(const G3EdgeList* c, int record);
    // The record of a contour of the set; -1 when c is not (or no longer) in
    // the index.
    int RecordOf(const G3EdgeList* c) const;
    int holeRecord = -1;

    // The pending merge.
    int mergeS = -1, mergeO = -1, mergeE = -1, mergeK = -1;
    G3Vertex* mergeFirstVertex = nullptr;
    int mergeIE = -1, mergeKPos = -1;    // positions of an array join
    std::vector<int> mergeEs, mergeEo;   // both orders before an array join
};

}  // namespace trelvik::detail

#endif
