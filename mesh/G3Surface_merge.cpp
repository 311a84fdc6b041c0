// How G3Surface divides its shape into facets: hiding the edges inside a
// plane, merging groups of coplanar neighbours and facet pairs whose
// extended data allows it, splitting facets into triangles with GLU's
// tessellator, texture coordinates from positions, and contours (one facet
// per closed outline of each plane, or the boundary loop of an open
// surface).
#include <trelvik/mesh/G3Surface.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetTriangulator.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>
#include <trelvik/mesh/detail/G3NewellPlane.h>

namespace {

G3Edge* EdgeAt(GArrayCollection* c, int i) { return static_cast<G3Edge*>(c->get(i)); }

// Calls visit(facet) for every facet side of the edges in `edges`: first
// facet, then second, edge by edge. Stops early when visit answers false;
// answers whether every call answered true.
template <class Visit>
bool ForEachSide(GArrayCollection* edges, Visit visit) {
    for (int i = 0; i < edges->size(); ++i) {
        G3Edge* e = EdgeAt(edges, i);
        if (e->GetFacet1() != nullptr && !visit(e->GetFacet1())) return false;
        if (e->GetFacet2() != nullptr && !visit(e->GetFacet2())) return false;
    }
    return true;
}

bool ComponentsClose(const double* a, const double* b) {
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a[k] - b[k]) < G3TOL_LENGTH)) return false;
    return true;
}

// Makes room for `extra` more entries in one step. The pools grow by a
// fixed step; filling them one triangle at a time would copy a large pool
// once per step, a cost quadratic in its size.
void Reserve(GArrayCollection* pool, long extra) {
    if (pool == nullptr || extra <= 0) return;
    const long room = static_cast<long>(pool->GetCapacity()) - pool->size();
    if (room >= extra) return;
    pool->Reserve(static_cast<int>(extra));
}

bool Examined(const G3Edge* e) { return (e->GetFlags() & (G3Edge::FLAG_VISIBLE | G3Edge::FLAG_FORM_MAKING)) != 0; }

// --- the pair shortcut of UnionInPlaneFacets ---------------------------------------
//
// The contour rebuild joins two facets by copying both loops into one
// contour (the first facet's copies turned head to tail, the second's as
// its edges lie), splitting the copies where they meet, building a planar
// graph in which coincident ends share a node (numbered in the order the
// copies name them) and the two copies of the shared edge cancel, and
// walking that graph from its top node along the edge the start rule picks.
// The walked contour is turned round when it runs against the first
// facet's plane. When the two loops are simple, share exactly one edge
// that they pass in opposite directions, and their joined outline is a
// strictly convex polygon whose every vertex lies clear of every side's
// line (and of the shared edge's) by the margin below, none of the copies
// meets another but at shared ends and no two ends coincide: the graph is
// the outline itself, a cycle of nodes of two edges each, and the walk has
// one way on at every node. What is left of the rebuild is then the start
// rule, the edge order at the top node, and the turn test; the shortcut
// runs exactly those on the outline and makes the same contour edges.

// Longest loop the shortcut takes; longer ones go through the rebuild.
constexpr int kPairMaxLoop = 8;
constexpr int kPairMaxOutline = 2 * kPairMaxLoop;

// How far every vertex must lie from the other sides' lines (and every side
// must be long), on the projection axes: many times the tolerances at which
// the segment intersector reports a touch and the graph merges ends, plus
// room for rounding at large coordinates.
constexpr double kPairMarginTolerances = 16.0;
constexpr double kPairMarginRelative = 1e-12;

// Key of a start edge whose far end lies level with the start node and to
// its right: below every slope.
constexpr double kPairLevelRightKey = -1e308;

// One edge copy as the rebuild enters it into the graph: from a to b, with
// the corner data of the source edge's side `side1` (first or second).
struct PairCopy {
    G3Edge* source;
    G3Vertex* a;
    G3Vertex* b;
    bool side1;
};

// The copies of f's loop in loop order, each from its edge's first vertex
// to its second; false when the loop has more than kPairMaxLoop edges or
// fewer than three.
bool LoopCopies(G3Facet* f, PairCopy* out, int* n) {
    int k = 0;
    for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) {
        if (k == kPairMaxLoop) return false;
        out[k++] = PairCopy{e, e->GetVertex1(), e->GetVertex2(), e->GetFacet1() == f};
    }
    *n = k;
    return k >= 3;
}

// G3EdgeList::Normalize on copies.
void NormalizeCopies(PairCopy* c, int n) {
    auto has = [](const PairCopy& e, G3Vertex* v) { return e.a == v || e.b == v; };
    if (n < 2) return;
    if (has(c[1], c[0].a)) std::swap(c[0].a, c[0].b);
    for (int i = 1; i < n; ++i)
        if (c[i].a != c[i - 1].b) std::swap(c[i].a, c[i].b);
}

// The loop's vertices in walking order when the copies (head to tail after
// NormalizeCopies) close into a simple loop: each vertex once.
bool SimpleLoop(const PairCopy* c, int n, G3Vertex** vertices) {
    for (int i = 0; i < n; ++i) {
        if (c[i].b != c[i + 1 < n ? i + 1 : 0].a) return false;
        vertices[i] = c[i].a;
        for (int k = 0; k < i; ++k)
            if (vertices[k] == vertices[i]) return false;
    }
    return true;
}

int IndexOf(G3Vertex* const* vertices, int n, const G3Vertex* v) {
    for (int i = 0; i < n; ++i)
        if (vertices[i] == v) return i;
    return -1;
}

// The corner data of the copy at v (one of its ends), read from the source
// edge's side as the copy took it.
G3Normal* CopyCorner(const PairCopy& c, const G3Vertex* v, G3TexCoo** t) {
    if (!c.source->HasGeometry()) {
        *t = nullptr;
        return nullptr;
    }
    const bool atV1 = v == c.source->GetVertex1();
    if (c.side1) return atV1 ? c.source->GetFacet1V1(t) : c.source->GetFacet1V2(t);
    return atV1 ? c.source->GetFacet2V1(t) : c.source->GetFacet2V2(t);
}

// The line a -> b on the axes (x, y): its length there, and the signed
// distance of a point from it.
struct ProjectedLine {
    ProjectedLine(const double* from, const double* to, int x, int y)
        : a(from), x(x), y(y), dx(to[x] - from[x]), dy(to[y] - from[y]), length(std::sqrt(dx * dx + dy * dy)) {}
    double Distance(const double* v) const { return ((v[x] - a[x]) * dy - (v[y] - a[y]) * dx) / length; }

    const double* a;
    int x, y;
    double dx, dy, length;
};

// The outline (m vertices in order) is strictly convex on (x, y) with every
// vertex at least margin from the line of every side it is not on, every
// side at least margin long, and every vertex but the chord's ends at least
// margin from the chord's line.
bool ClearConvexOutline(G3Vertex* const* outline, int m, const G3Vertex* c0, const G3Vertex* c1, int x, int y,
                        double margin) {
    int turn = 0;
    // Every test stands on its own and all must hold, so the order in which
    // they are made does not change the answer: a quadrilateral (the join of
    // two triangles) takes each side's two other corners straight away.
    if (m == 4) {
        static const int kOthers[4][2] = {{2, 3}, {3, 0}, {0, 1}, {1, 2}};
        for (int i = 0; i < 4; ++i) {
            const ProjectedLine side(outline[i]->GetXYZ(), outline[(i + 1) & 3]->GetXYZ(), x, y);
            if (!(side.length >= margin)) return false;
            for (int k : kOthers[i]) {
                const double d = side.Distance(outline[k]->GetXYZ());
                if (!(std::fabs(d) >= margin)) return false;
                const int sign = d > 0.0 ? 1 : -1;
                if (turn == 0) turn = sign;
                else if (sign != turn) return false;
            }
        }
    } else {
        for (int i = 0; i < m; ++i) {
            const int next = i + 1 < m ? i + 1 : 0;
            const ProjectedLine side(outline[i]->GetXYZ(), outline[next]->GetXYZ(), x, y);
            for (int k = 0; k < m; ++k) {
                if (k == i || k == next) continue;
                const double d = side.Distance(outline[k]->GetXYZ());
                if (!(side.length >= margin) || !(std::fabs(d) >= margin)) return false;
                const int sign = d > 0.0 ? 1 : -1;
                if (turn == 0) turn = sign;
                else if (sign != turn) return false;
            }
        }
    }
    const ProjectedLine chord(c0->GetXYZ(), c1->GetXYZ(), x, y);
    for (int k = 0; k < m; ++k) {
        if (outline[k] == c0 || outline[k] == c1) continue;
        const double d = chord.Distance(outline[k]->GetXYZ());
        if (!(chord.length >= margin) || !(std::fabs(d) >= margin)) return false;
    }
    return true;
}

// The start rule of the contour walk: v replaces the candidate c when it
// lies higher by more than the tolerance, or level within it and farther
// right by more than it.
bool IsBetterWalkStart(const double* v, const double* c, int x, int y) {
    const double dy = v[y] - c[y];
    if (dy > G3TOL_GRAPH_START) return true;
    return std::fabs(dy) <= G3TOL_GRAPH_START && v[x] - c[x] > G3TOL_GRAPH_START;
}

// Sorts the few ints of a[0 .. n-1] by `before`, a strict total order, so
// that the result is the one any sort gives.
template <class Before>
void InsertionSort(int* a, int n, Before before) {
    for (int i = 1; i < n; ++i) {
        const int v = a[i];
        int k = i;
        for (; k > 0 && before(v, a[k - 1]); --k) a[k] = a[k - 1];
        a[k] = v;
    }
}

// Descending order with NaN after every number (the walk's start order).
bool AboveForWalk(double a, double b) { return a > b || (!std::isnan(a) && std::isnan(b)); }

// One side of a joined outline as the contour rebuild hands it to the
// facet: from a to b, with the corner data at each end and the edge flags.
struct OutlineSide {
    G3Vertex* a;
    G3Vertex* b;
    G3Normal* na;
    G3Normal* nb;
    G3TexCoo* ta;
    G3TexCoo* tb;
    int flags;

    // G3Edge::SwapVertex on a contour copy: the corners follow their ends.
    void Swap() {
        std::swap(a, b);
        std::swap(na, nb);
        std::swap(ta, tb);
    }
};

// The contour the rebuild makes of a pair, held by value: its sides in
// contour order and the facet flags and surface number it passes on.
struct PairOutline {
    OutlineSide sides[kPairMaxOutline];
    int count = 0;
    int facetFlags = 0;
    int facetSurface = 0;
    // The plane formed from the sides' first ends in their final order, set
    // by FaceOutlineAlongPlane: it is the plane that
    // G3Facet::FormPlaneEquation forms of a facet made of all the sides, in
    // order, since that facet's vertex walk yields the same points in the
    // same order.
    double plane[4] = {0.0, 0.0, 0.0, 0.0};

    // G3EdgeList::Normalize: every side turned to start where the one before
    // it ends.
    void Normalize() {
        if (count < 2) return;
        if (sides[1].a == sides[0].a || sides[1].b == sides[0].a) sides[0].Swap();
        for (int i = 1; i < count; ++i)
            if (sides[i].a != sides[i - 1].b) sides[i].Swap();
    }
};

// The plane formed from the outline's sides' first ends in their order, as
// G3EdgeListVertexIterator walks a contour and as a facet made of the sides
// walks its corners.
void OutlinePlane(const PairOutline& outline, double* formed) {
    const double* starts[kPairMaxOutline];
    for (int k = 0; k < outline.count; ++k) starts[k] = outline.sides[k].a->GetXYZ();
    trelvik::detail::NewellPlaneInline(starts, outline.count, formed);
}

// FaceAlongPlane on the outline: the outline's own plane formed from its
// sides' first ends; when it faces against `plane`, the side order is
// reversed and normalised again, and the plane formed anew from the new
// order (the one the facet would form of its loop).
void FaceOutlineAlongPlane(PairOutline* outline, const double* plane) {
    const double* formed = outline->plane;
    OutlinePlane(*outline, outline->plane);
    if (formed[0] * plane[0] + formed[1] * plane[1] + formed[2] * plane[2] < 0.0) {
        std::reverse(outline->sides, outline->sides + outline->count);
        outline->Normalize();
        OutlinePlane(*outline, outline->plane);
    }
}

// The planar graph of a pair's edge copies as the contour rebuild builds it,
// once the shared edge's copies have cancelled: a cycle of nodes of two
// edges each when the shortcut takes the pair.
struct PairGraph {
    struct Edge {
        int copy;
        int a, b;
    };
    G3Vertex* nodes[kPairMaxOutline];
    int nodeCount = 0;
    Edge edges[2 * kPairMaxLoop];
    // The edges at each node, in the order they joined it.
    int around[kPairMaxOutline][2 * kPairMaxLoop];
    int aroundCount[kPairMaxOutline] = {};
};

// The rebuild's walk of the graph (a cycle of nodes of two edges each) into
// outline: its start node and edge, the contour edges it makes from the
// copies in walking order, and the contour turned along f's plane.
void WalkPairGraph(const PairGraph& graph, const PairCopy* copies, G3Facet* f, int x, int y, const double* plane,
                   PairOutline* outline) {
    G3Vertex* const* nodes = graph.nodes;
    const int nodeCount = graph.nodeCount;
    const PairGraph::Edge* edges = graph.edges;
    const auto& around = graph.around;
    const int* aroundCount = graph.aroundCount;
    // The top node: the nodes ordered by height, then by the other axis,
    // then by number; the chain of nodes reached from the top through
    // height gaps within the tolerance, in number order, under the start
    // rule.
    int order[kPairMaxOutline];
    for (int k = 0; k < nodeCount; ++k) order[k] = k;
    InsertionSort(order, nodeCount, [&](int p, int q) {
        const double* a = nodes[p]->GetXYZ();
        const double* b = nodes[q]->GetXYZ();
        if (AboveForWalk(a[y], b[y])) return true;
        if (AboveForWalk(b[y], a[y])) return false;
        if (AboveForWalk(a[x], b[x])) return true;
        if (AboveForWalk(b[x], a[x])) return false;
        return p < q;
    });
    int chain[kPairMaxOutline];
    int chainCount = 0;
    double lastY = nodes[order[0]]->GetXYZ(y);
    for (int k = 0; k < nodeCount; ++k) {
        const double vy = nodes[order[k]]->GetXYZ(y);
        if (lastY - vy > G3TOL_GRAPH_START) break;
        lastY = vy;
        chain[chainCount++] = order[k];
    }
    InsertionSort(chain, chainCount, [](int p, int q) { return p < q; });
    int top = chain[0];
    for (int k = 1; k < chainCount; ++k)
        if (IsBetterWalkStart(nodes[chain[k]]->GetXYZ(), nodes[top]->GetXYZ(), x, y)) top = chain[k];

    // The start edge at the top node: a level edge to the left at once,
    // otherwise the greatest dx / dy (the first on a tie).
    int startEdge = -1;
    double bestKey = 0.0;
    const double* p = nodes[top]->GetXYZ();
    for (int k = 0; k < aroundCount[top]; ++k) {
        const PairGraph::Edge& e = edges[around[top][k]];
        const double* o = nodes[e.a == top ? e.b : e.a]->GetXYZ();
        const double dx = o[x] - p[x];
        const double dy = o[y] - p[y];
        if (std::fabs(dy) < G3TOL_GRAPH_START && dx < 0.0) {
            startEdge = around[top][k];
            break;
        }
        const double key = std::fabs(dy) < G3TOL_GRAPH_START ? kPairLevelRightKey : dx / dy;
        if (startEdge < 0 || key > bestKey) {
            startEdge = around[top][k];
            bestKey = key;
        }
    }

    // The walk: round the cycle from the top node along the start edge. Each
    // walked edge becomes a contour edge in its graph direction, with its
    // copy's corner data and its flags less the walk's marks.
    outline->count = 0;
    outline->facetFlags = static_cast<int>(f->GetFlags());
    outline->facetSurface = static_cast<int>(f->GetSurface());
    int at = top;
    int e = startEdge;
    for (int k = 0; k < nodeCount; ++k) {
        const PairGraph::Edge& walked = edges[e];
        const PairCopy& copy = copies[walked.copy];
        G3TexCoo* ta = nullptr;
        G3TexCoo* tb = nullptr;
        G3Normal* na = CopyCorner(copy, copy.a, &ta);
        G3Normal* nb = CopyCorner(copy, copy.b, &tb);
        // The copy carries the source's flags as an int; the graph edge and
        // the contour edge made from it lose the walk's marks.
        const long flags = static_cast<long>(static_cast<int>(copy.source->GetFlags())) & ~(G3OBJ_MARK | G3OBJ_MARK2);
        outline->sides[outline->count++] = OutlineSide{copy.a, copy.b, na, nb, ta, tb, static_cast<int>(flags)};
        at = walked.a == at ? walked.b : walked.a;
        e = around[at][0] == e ? around[at][1] : around[at][0];
    }
    outline->Normalize();
    FaceOutlineAlongPlane(outline, plane);
}

// The joined outline ring[0 .. m-1] of a pair, whose shared edge runs from
// b to c, has finite corners and is clearly convex (ClearConvexOutline) on
// the projection axes of plane, which *x and *y receive.
bool ClearPairOutline(G3Vertex* const* ring, int m, const G3Vertex* b, const G3Vertex* c, const double* plane,
                      int* x, int* y) {
    double scale = 0.0;
    for (int k = 0; k < m; ++k)
        for (int a = 0; a < 3; ++a) {
            const double v = ring[k]->GetXYZ(a);
            if (!std::isfinite(v)) return false;
            scale = std::max(scale, std::fabs(v));
        }
    G3Math::GetMaxCoo(plane, x, y);
    const double margin = kPairMarginTolerances * std::max(G3TOL_SWEEP, G3TOL_GRAPH_MERGE) +
                          kPairMarginRelative * scale;
    return ClearConvexOutline(ring, m, b, c, *x, *y, margin);
}

// The copies of f's loop as LoopCopies makes them, when the loop has
// exactly three edges.
bool TriangleCopies(G3Facet* f, PairCopy* out) {
    G3Edge* e[3];
    e[0] = f->GetFirstEdge();
    if (e[0] == nullptr || (e[1] = e[0]->GetFacetLink(f)) == nullptr || (e[2] = e[1]->GetFacetLink(f)) == nullptr ||
        e[2]->GetFacetLink(f) != nullptr)
        return false;
    for (int k = 0; k < 3; ++k) out[k] = PairCopy{e[k], e[k]->GetVertex1(), e[k]->GetVertex2(), e[k]->GetFacet1() == f};
    return true;
}

// JoinPairOutline for two triangles, the pair nearly every solid of
// triangles is made of: the same tests and the same graph, set out for
// three edges a side. Two corners of a triangle that the other shares are
// neighbours in its loop, the corner it does not share becomes the fourth
// node, and only the shared edge's copies meet. Answers 1 when the pair is
// joined, 0 when JoinPairOutline would refuse it, -1 when either loop does
// not have three edges (JoinPairOutline then decides).
int JoinTrianglePair(G3Facet* f, G3Facet* g, PairOutline* outline) {
    PairCopy copies[6];
    if (!TriangleCopies(f, copies) || !TriangleCopies(g, copies + 3)) return -1;
    PairCopy* fc = copies;
    const PairCopy* gc = copies + 3;
    NormalizeCopies(fc, 3);
    PairCopy gLoop[3] = {gc[0], gc[1], gc[2]};
    NormalizeCopies(gLoop, 3);
    G3Vertex* fv[3];
    G3Vertex* gv[3];
    if (!SimpleLoop(fc, 3, fv) || !SimpleLoop(gLoop, 3, gv)) return 0;

    int inG[3];
    int common = 0;
    for (int i = 0; i < 3; ++i) {
        inG[i] = fv[i] == gv[0] ? 0 : fv[i] == gv[1] ? 1 : fv[i] == gv[2] ? 2 : -1;
        if (inG[i] >= 0) ++common;
    }
    if (common != 2) return 0;
    const int fs = inG[0] < 0 ? 1 : inG[1] < 0 ? 2 : inG[2] < 0 ? 0 : -1;
    if (fs < 0) return 0;
    const int fn = fs == 2 ? 0 : fs + 1;
    const int fa = fn == 2 ? 0 : fn + 1;
    G3Vertex* b = fv[fs];
    G3Vertex* c = fv[fn];
    const int gb = inG[fs];
    if (gv[(gb + 2) % 3] != c) return 0;
    const G3Edge* sharedEdge = fc[fs].source;
    int shared = 0;
    for (int i = 0; i < 6; ++i)
        if (copies[i].source == sharedEdge) ++shared;
    if (shared != 2) return 0;

    G3Vertex* ring[4] = {c, fv[fa], b, gv[(gb + 1) % 3]};
    const double* plane = f->GetPlane();
    int x = 0, y = 0;
    if (!ClearPairOutline(ring, 4, b, c, plane, &x, &y)) return 0;

    // f's copies join nodes 0 -> 1 -> 2 -> 0 as edges 0, 1, 2; g's corner
    // off f is node 3. g's copy of the shared edge cancels f's (edge fs
    // leaves the lists of its ends); its other two join the graph in g's
    // loop order as edges 3 and 4.
    PairGraph graph;
    graph.nodeCount = 4;
    for (int k = 0; k < 3; ++k) {
        graph.nodes[k] = fv[k];
        graph.edges[k] = PairGraph::Edge{k, k, k == 2 ? 0 : k + 1};
    }
    graph.nodes[3] = ring[3];
    static const int kFirstAround[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        int n = 0;
        for (int e : kFirstAround[k])
            if (e != fs) graph.around[k][n++] = e;
        graph.aroundCount[k] = n;
    }
    auto node = [&fv](const G3Vertex* v) { return v == fv[0] ? 0 : v == fv[1] ? 1 : v == fv[2] ? 2 : 3; };
    int edgeCount = 3;
    for (int j = 0; j < 3; ++j) {
        const int na = node(gc[j].a), nb = node(gc[j].b);
        if (na != 3 && nb != 3) continue;
        graph.edges[edgeCount] = PairGraph::Edge{3 + j, na, nb};
        graph.around[na][graph.aroundCount[na]++] = edgeCount;
        graph.around[nb][graph.aroundCount[nb]++] = edgeCount;
        ++edgeCount;
    }
    WalkPairGraph(graph, copies, f, x, y, plane, outline);
    return 1;
}

// Builds in outline the contour that the rebuild makes of f and g (f the
// group's first facet); false, outline untouched, when the pair is not one
// the shortcut takes. Reads the two facets only.
bool JoinPairOutline(G3Facet* f, G3Facet* g, PairOutline* outline) {
    PairCopy copies[2 * kPairMaxLoop];
    int nf = 0, ng = 0;
    if (!LoopCopies(f, copies, &nf) || !LoopCopies(g, copies + nf, &ng)) return false;
    PairCopy* fc = copies;
    PairCopy* gc = copies + nf;
    // The first facet's copies are turned head to tail; the second's go in
    // as they lie, so its loop is read from a normalised view.
    NormalizeCopies(fc, nf);
    PairCopy gLoop[kPairMaxLoop];
    for (int i = 0; i < ng; ++i) gLoop[i] = gc[i];
    NormalizeCopies(gLoop, ng);
    G3Vertex* fv[kPairMaxLoop];
    G3Vertex* gv[kPairMaxLoop];
    if (!SimpleLoop(fc, nf, fv) || !SimpleLoop(gLoop, ng, gv)) return false;

    // Exactly two common vertices, joined in both loops by one shared edge
    // that the loops pass in opposite directions.
    // On simple loops fc[i] runs from fv[i] to fv[i + 1]: where each of f's
    // vertices lies in g's loop, looked up once, tells both.
    int inG[kPairMaxLoop];
    int common = 0;
    for (int i = 0; i < nf; ++i) {
        inG[i] = IndexOf(gv, ng, fv[i]);
        if (inG[i] >= 0) ++common;
    }
    if (common != 2) return false;
    int fs = -1;
    for (int i = 0; i < nf; ++i)
        if (inG[i] >= 0 && inG[(i + 1) % nf] >= 0) fs = i;
    if (fs < 0) return false;
    G3Vertex* b = fc[fs].a;
    G3Vertex* c = fc[fs].b;
    const int gb = inG[fs];
    if (gv[(gb + ng - 1) % ng] != c) return false;
    int shared = 0;
    for (int i = 0; i < nf; ++i)
        if (fc[i].source == fc[fs].source) ++shared;
    for (int i = 0; i < ng; ++i)
        if (gc[i].source == fc[fs].source) ++shared;
    if (shared != 2) return false;

    // The joined outline: f's loop from c round to b, then g's from b round
    // to c.
    G3Vertex* ring[kPairMaxOutline];
    int m = 0;
    for (int i = 1; i <= nf; ++i) ring[m++] = fv[(fs + i) % nf];
    for (int i = 1; i < ng - 1; ++i) ring[m++] = gv[(gb + i) % ng];

    const double* plane = f->GetPlane();
    int x = 0, y = 0;
    if (!ClearPairOutline(ring, m, b, c, plane, &x, &y)) return false;

    // The graph as the rebuild builds it: nodes in the order the copies name
    // their ends, each copy joining its ends unless an edge already joins
    // them, which then goes (the shared edge's two copies cancel).
    PairGraph graph;
    G3Vertex** nodes = graph.nodes;
    int& nodeCount = graph.nodeCount;
    PairGraph::Edge* edges = graph.edges;
    int edgeCount = 0;
    auto& around = graph.around;
    int* aroundCount = graph.aroundCount;
    auto node = [&](G3Vertex* v) {
        int i = IndexOf(nodes, nodeCount, v);
        if (i < 0) {
            i = nodeCount++;
            nodes[i] = v;
        }
        return i;
    };
    auto drop = [&](int at, int e) {
        int* list = around[at];
        int& count = aroundCount[at];
        for (int k = 0; k < count; ++k)
            if (list[k] == e) {
                for (int j = k + 1; j < count; ++j) list[j - 1] = list[j];
                --count;
                return;
            }
    };
    for (int i = 0; i < nf + ng; ++i) {
        const int na = node(copies[i].a), nb = node(copies[i].b);
        int joined = -1;
        for (int k = 0; k < aroundCount[na] && joined < 0; ++k) {
            const PairGraph::Edge& e = edges[around[na][k]];
            if ((e.a == na ? e.b : e.a) == nb) joined = around[na][k];
        }
        if (joined >= 0) {
            drop(edges[joined].a, joined);
            drop(edges[joined].b, joined);
            continue;
        }
        edges[edgeCount] = PairGraph::Edge{i, na, nb};
        around[na][aroundCount[na]++] = edgeCount;
        around[nb][aroundCount[nb]++] = edgeCount;
        ++edgeCount;
    }
    if (nodeCount != m) return false;
    for (int k = 0; k < nodeCount; ++k)
        if (aroundCount[k] != 2) return false;

    WalkPairGraph(graph, copies, f, x, y, plane, outline);
    return true;
}

}  // namespace

void G3Surface::MarkInPlaneEdgesAsInvisible() {
    GArrayCollection joining(8, 8);
    const int n = GetEdgeCount();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if (!Examined(e)) continue;
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        a->GetEdges(b, &joining);
        const double* reference = nullptr;
        int sides = 0, negative = 0, positive = 0;
        const bool coplanar = ForEachSide(&joining, [&](G3Facet* f) {
            if (reference == nullptr) reference = f->GetPlane();
            else if (!f->PlaneEquals(reference)) return false;
            ++sides;
            int x = 0, y = 1;
            f->GetMaxCoo(&x, &y);
            const int sign = f->GetIntersectionSignByEdge(a, b, x, y);
            if (sign < 0) ++negative;
            else if (sign > 0) ++positive;
            return true;
        });
        if (coplanar && sides != 0 && sides % 2 == 0 && negative > 0 && positive > 0) e->SetFlags(0);
    }
}

void G3Surface::MarkInPlaneEdgesAsInvisible2() {
    GArrayCollection joining(8, 8);
    const int n = GetEdgeCount();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if (!Examined(e)) continue;
        e->GetVertex1()->GetEdges(e->GetVertex2(), &joining);
        const double* reference = nullptr;
        int sides = 0;
        const bool coplanar = ForEachSide(&joining, [&](G3Facet* f) {
            if (reference == nullptr) reference = f->GetPlane();
            else if (!ComponentsClose(f->GetPlane(), reference)) return false;
            ++sides;
            return true;
        });
        if (coplanar && sides != 0 && sides % 2 == 0) e->SetFlags(0);
    }
}

void G3Surface::UnionInPlaneFacets(int mask) {
    UnionInPlaneFacetsWith(mask, true, typeid(*this) == typeid(G3Surface));
}

void G3Surface::UnionInPlaneFacetsWith(int mask, bool pairShortcut, bool earlyEdgeDrop) {
    UnionInPlaneFacetsWith(mask, pairShortcut, earlyEdgeDrop, true);
}

void G3Surface::UnionInPlaneFacetsWith(int mask, bool pairShortcut, bool earlyEdgeDrop, bool trianglePairs) {
    const int n = GetFacetCount();
    std::vector<G3Facet*> snapshot;
    snapshot.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) snapshot.push_back(static_cast<G3Facet*>(facetList->get(i)));

    int links = 0;
    GArrayCollection group(64, 256);
    // The joined outline of a pair, reused from pair to pair.
    PairOutline outline;
    // AddFacet on the outline's contour, which would copy each side into an
    // edge of its own first. The outline's ends are distinct vertices, so it
    // never runs back along an edge and no side joins a vertex to itself.
    auto addOutlineFacet = [this](const PairOutline& o) {
        G3Facet* facet = new G3Facet();
        facet->SetFlags(o.facetFlags);
        facet->SetSurface(o.facetSurface);
        int made = 0;
        for (int i = 0; i < o.count; ++i) {
            const OutlineSide& side = o.sides[i];
            edgeFlags = side.flags;
            G3Edge* e = AddEdge(side.a, side.b, facet);
            if (e == nullptr) continue;
            // Without corner data on either side there is nothing to set.
            if (e->HasGeometry() || side.na || side.ta || side.nb || side.tb)
                e->SetNormals(facet, side.a, side.na, side.ta, side.b, side.nb, side.tb);
            ++made;
        }
        if (made > 2) {
            // The outline's own plane serves when every side became an edge
            // and it is not the zero plane that FormPlaneEquation replaces.
            if (made == o.count) facet->SetPlane(o.plane);
            if (made != o.count || facet->IsPlaneZero()) facet->FormPlaneEquation();
            AddFacetToCollection(facet);
            return;
        }
        facet->RemoveEdges();
        delete facet;
    };
    // A facet that a pair join has left without edges is only removed by
    // the clean-up, which deletes it with nothing else to do when no
    // observer watches the shell and the facet holds no provider records
    // (its destructor then only gives back its memory and its data's
    // share). Such a facet is deleted at once instead, so that the joined
    // facets made next take its memory rather than memory not yet touched;
    // its pool entry (at its id, which nothing changes before the clean-up)
    // and its snapshot entry become null, and the clean-up takes the empty
    // slots as the facets' own removal would.
    const bool releaseEarly = earlyEdgeDrop && GetExDataProvider() == nullptr;
    bool anyReleased = false;
    auto release = [&](G3Facet* f) {
        if (!releaseEarly || f->IsOutExDataExist()) return;
        const int id = static_cast<int>(f->GetId());
        facetList->put(id, nullptr);
        snapshot[static_cast<std::size_t>(id)] = nullptr;
        delete f;
        anyReleased = true;
    };
    // The group search reads each start facet's loop and the facets across
    // it; the starts ahead are fetched a link at a time.
    const auto snapshotAt = [&snapshot](int k) { return snapshot[static_cast<std::size_t>(k)]; };
    const int starts = static_cast<int>(snapshot.size());
    for (std::size_t at = 0; at < snapshot.size(); ++at) {
        trelvik::detail::PrefetchLoopLinks(snapshotAt, static_cast<int>(at), starts, trelvik::detail::kLoopNeighbours);
        G3Facet* start = snapshot[at];
        if (start == nullptr || start->GetMark3() || start->IsPlaneZero()) continue;
        const double* plane = start->GetPlane();
        group.clear();
        start->SetMark3();
        group.add(start);
        for (int m = 0; m < group.size(); ++m) {
            G3Facet* g = static_cast<G3Facet*>(group.get(m));
            for (G3Edge* e = g->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(g)) {
                if (!(e->IsInvisible() || mask == -1 || (mask & e->GetFlags()) != 0)) continue;
                // The tests only read: the facet's own ones go first, as
                // most neighbours fail them, before the walk round the
                // vertex that counts the sides between e's ends.
                G3Facet* other = e->GetOtherFacet(g);
                if (other == nullptr || other->GetMark3() || other->GetDoubleSided() != g->GetDoubleSided()) continue;
                if (!other->IsPlaneZero() && !other->PlaneEquals(plane)) continue;
                if (e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) != 2) continue;
                other->SetMark3();
                group.add(other);
            }
        }
        if (group.size() < 2) continue;

        auto joinPair = [trianglePairs, &outline](G3Facet* f, G3Facet* g) {
            const int joined = trianglePairs ? JoinTrianglePair(f, g, &outline) : -1;
            return joined >= 0 ? joined == 1 : JoinPairOutline(f, g, &outline);
        };
        if (pairShortcut && group.size() == 2 && joinPair(start, static_cast<G3Facet*>(group.get(1)))) {
            G3Facet* partner = static_cast<G3Facet*>(group.get(1));
            start->RemoveEdges();
            partner->RemoveEdges();
            ProviderSetExData(start);
            const CExData saved = extendedDataFacetDefault;
            extendedDataFacetDefault = start->GetExtendedData();
            // The partner is read no more: its slot serves the joined facet.
            release(partner);
            addOutlineFacet(outline);
            extendedDataFacetDefault = saved;
            ProviderSetExData(nullptr);
            release(start);
            ++links;
            continue;
        }

        // The members' loops are copied into one contour; the edges they
        // share appear there twice and cancel in the rebuild.
        G3EdgeList contour(start);
        start->RemoveEdges();
        long total = 0;
        for (int m = 1; m < group.size(); ++m) total += static_cast<G3Facet*>(group.get(m))->GetEdgeCount();
        Reserve(&contour, total);
        for (int m = 1; m < group.size(); ++m) {
            G3Facet* member = static_cast<G3Facet*>(group.get(m));
            contour.AddEdges(member);
            member->RemoveEdges();
        }
        GArrayCollection result(16, 64);
        contour.RemoveSelfIntersections(&result, this, true, UNION_EDGE_CANCEL_PAIR, 0);
        ProviderSetExData(start);
        const CExData saved = extendedDataFacetDefault;
        extendedDataFacetDefault = start->GetExtendedData();
        AddFacets(&result);
        extendedDataFacetDefault = saved;
        ProviderSetExData(nullptr);
        ++links;
    }
    GTrace("UnionInPlaneFacets  links_count=%d", links);
    // The merged facets stay without edges until the clean-up removes them.
    // The fast form drops the edges the merges left without facets first,
    // without a search of the vertices' lists they have left. When it could
    // (no edge has exactly one facet), RemoveNonManifoldEdges would join
    // nothing and RemoveUnused's edge sweep would find nothing left: the
    // other sweeps are what remains of the clean-up, and the facet sweep
    // clears the group marks on its way instead of a pass of its own (no
    // observer on the shell could see them meanwhile; a facet that goes is
    // cleared before it goes, as it was).
    const bool fused = links > 0 && earlyEdgeDrop && GetExDataProvider() == nullptr;
    if (fused && DropEdgesLeftWithoutFacets()) {
        RemoveUnusedVertex();
        GArrayCollection* facets = GetFacetList();
        for (int i = 0;;) {
            // A released facet at the end would be moved into a hole and
            // removed there, or removed where it is: either way it only goes.
            while (facets->size() > 0 && facets->getLast() == nullptr) facets->removeLast();
            if (i >= facets->size()) break;
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
            if (f == nullptr) {
                // RemoveFacet's move of the last facet into the slot (no
                // observer to tell).
                G3Facet* moved = static_cast<G3Facet*>(facets->getLast());
                moved->SetId(i);
                facets->put(i, moved);
                facets->removeLast();
                continue;
            }
            f->ClearMark3();
            if (!f->HasEdges())
                RemoveFacet(f);
            else
                ++i;
        }
        RemoveUnusedNormal();
        RemoveUnusedTexCoo();
        return;
    }
    // The plain clean-up removes the facets left without edges itself: each
    // released one is stood in for by an edgeless facet of its id.
    for (int i = 0; anyReleased && i < facetList->size(); ++i) {
        if (facetList->get(i) != nullptr) continue;
        G3Facet* stand = new G3Facet();
        stand->SetId(i);
        stand->SetParentSurface(this);
        facetList->put(i, stand);
    }
    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK3), false);
    if (links > 0) {
        // (When the fused form tried the drop, it found an edge of one facet.)
        if (earlyEdgeDrop && !fused) DropEdgesLeftWithoutFacets();
        RemoveNonManifoldEdges();
    }
}

// RemoveNonManifoldEdges joins doubled boundary edges, visiting the edges in
// pool order, and then drops every unreferenced element, the edges first in
// RemoveUnusedEdge's sweep. Without a boundary edge there is nothing to join,
// so the same edges go in the same order when that sweep runs first, here:
// an edge that has left both its vertices' lists goes without the search of
// those lists that G3Shell::RemoveEdge makes.
bool G3Surface::DropEdgesLeftWithoutFacets() {
    const int n = GetEdgeCount();
    for (int i = 0; i < n; ++i) {
        const G3Edge* e = EdgeAt(edgeList, i);
        if ((e->GetFacet1() == nullptr) != (e->GetFacet2() == nullptr)) return false;
    }
    // Whether e may be in v's list: an edge in it is linked to a next one or
    // is the list's last.
    auto listedAt = [](const G3Edge* e, const G3Vertex* v) {
        return v != nullptr && (e->GetVertexLink(v) != nullptr || v->GetLastEdge() == e);
    };
    for (int i = 0; i < edgeList->size();) {
        G3Edge* e = EdgeAt(edgeList, i);
        if (e->GetFacet1() != nullptr || e->GetFacet2() != nullptr) {
            ++i;
            continue;
        }
        // Either way the last edge moves to index i.
        if (listedAt(e, e->GetVertex1()) || listedAt(e, e->GetVertex2())) {
            RemoveEdge(e);
        } else {
            RemoveEdgeFromCollection(e);
            delete e;
        }
    }
    return true;
}

void G3Surface::UnionFacets(int mask) {
    int merged = 0;
    // Edges added by the merges join the pool's end and are visited too.
    for (int i = 0; i < GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(edgeList, i);
        if ((e->GetFlags() & mask) == 0) continue;
        if (e->GetVertex1()->GetEdgeCount(e->GetVertex2()) != 2) continue;
        G3Facet* f1 = e->GetFacet1();
        G3Facet* f2 = e->GetFacet2();
        if (f1 == nullptr || f2 == nullptr || f1 == f2) continue;
        CExData data;
        if (!data.MergeIds(f1->GetExtendedData(), f2->GetExtendedData())) continue;
        const CExData saved = extendedDataFacetDefault;
        extendedDataFacetDefault = data;
        MergeFacets(e, f1, f2);
        extendedDataFacetDefault = saved;
        ++merged;
    }
    if (merged == 0) return;
    GTrace("UnionFacets: %d", merged);
    RemoveUnused();
    trelvik::detail::FormFacetPlanes(facetList);
}

//   f1: ... x -> a  [e: a -> b]  b -> y ...
//   f2: ... z -> b  [e: b -> a]  a -> w ...
//   merged: ... x -> a, a -> w ... z -> b, b -> y ...
void G3Surface::MergeFacets(G3Edge* e, G3Facet* f1, G3Facet* f2) {
    G3EdgeList first(f1);
    G3EdgeList second(f2);
    const int flags = static_cast<int>(f1->GetFlags());
    const int surfaceNumber = static_cast<int>(f1->GetSurface());
    RemoveFacet(f1);
    RemoveFacet(f2);

    auto find = [e](G3EdgeList& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list.GetEdge(i)->IsVertexEquals(e)) return i;
        return -1;
    };
    const int at1 = find(first);
    const int at2 = find(second);
    GArrayCollection loop(first.size() + second.size(), 64);
    const int n1 = first.size();
    const int n2 = second.size();
    for (int i = 0; i < (at1 < 0 ? n1 : at1); ++i) loop.add(first.GetEdge(i));
    if (at2 >= 0)
        for (int k = 1; k < n2; ++k) loop.add(second.GetEdge((at2 + k) % n2));
    if (at1 >= 0)
        for (int i = at1 + 1; i < n1; ++i) loop.add(first.GetEdge(i));
    AddFacet(&loop, flags, surfaceNumber);
}

// --- triangulation ---------------------------------------------------------------------

namespace {

// Whether Triangulate splits a facet of more than three edges.
bool WantsSplit(G3Facet* f, int flags, int edges) {
    if (flags & 4) return true;
    if ((flags & 8) && edges > 4) return true;
    if ((flags & 2) && !f->IsFlat()) return true;
    if (flags & 1) {
        int x = 0, y = 1;
        f->GetMaxCoo(&x, &y);
        G3FacetVertexIterator it(f);
        if (G3Math::ConvexTest(&it, x, y) == 2) return true;
    }
    return false;
}

// Flags of the side a -> b of a new triangle: those of the first edge that
// already joins a and b, or the new-edge flags.
int SideFlags(G3Vertex* a, G3Vertex* b, int newEdgeFlags, GArrayCollection* scratch) {
    a->GetEdges(b, scratch);
    return scratch->size() > 0 ? static_cast<int>(EdgeAt(scratch, 0)->GetFlags()) : newEdgeFlags;
}


}  // namespace

bool G3Surface::Triangulate(int flags, int newEdgeFlags) {
    const int n = GetFacetCount();
    std::vector<G3Facet*> snapshot;
    snapshot.reserve(static_cast<std::size_t>(n));
    long triangles = 0;
    // The loops are read wherever the pools put them: those of the facets
    // ahead are fetched a link at a time (hints only).
    const auto facetAt = [this](int k) { return static_cast<const G3Facet*>(facetList->get(k)); };
    for (int i = 0; i < n; ++i) {
        trelvik::detail::PrefetchLoopLinks(facetAt, i, n, trelvik::detail::kLoopEdges);
        G3Facet* f = static_cast<G3Facet*>(facetList->get(i));
        const int edges = f->GetEdgeCount();
        if (edges <= 3 || !WantsSplit(f, flags, edges)) continue;
        snapshot.push_back(f);
        triangles += edges - 2;
    }
    // A facet of k edges gives k - 2 triangles and at most k - 3 new edges
    // (more when a boundary edge is remade).
    Reserve(facetList, triangles);
    Reserve(edgeList, 2 * triangles);

    bool split = false;
    GArrayCollection scratch(8, 8);
    G3FacetTriangulator triangulator;
    for (G3Facet* f : snapshot) {
        // The contour's copies carry F's corner data on their first side and
        // stand for their first vertex; they stay alive until the triangles
        // are made.
        G3EdgeList contour(f);
        GArrayCollection* corners = triangulator.GetCorners();
        corners->clear();
        int x = 0, y = 1;
        f->GetMaxCoo(&x, &y);
        triangulator.BeginPolygon(x, y);
        for (int i = 0; i < contour.size(); ++i) {
            G3Edge* copy = contour.GetEdge(i);
            triangulator.AddVertex(copy->GetVertex1(), static_cast<GObj*>(copy));
        }
        triangulator.EndPolygon();
        const int triangles = corners->size() / 3;
        // No triangle (a loop that crosses itself, or without area): the
        // facet stays as it is.
        if (triangles == 0) continue;

        std::vector<int> sideFlags(static_cast<std::size_t>(triangles) * 3);
        for (int t = 0; t < triangles; ++t)
            for (int k = 0; k < 3; ++k) {
                G3Vertex* a = EdgeAt(corners, 3 * t + k)->GetVertex1();
                G3Vertex* b = EdgeAt(corners, 3 * t + (k + 1) % 3)->GetVertex1();
                sideFlags[3 * t + k] = SideFlags(a, b, newEdgeFlags, &scratch);
            }

        const long facetFlags = f->GetFlags();
        const long surfaceNumber = f->GetSurface();
        ProviderSetExData(f);
        const CExData saved = extendedDataFacetDefault;
        extendedDataFacetDefault = f->GetExtendedData();
        RemoveFacet(f);
        for (int t = 0; t < triangles; ++t) {
            G3Vertex* v[3];
            G3Normal* normals[3];
            G3TexCoo* texCoos[3];
            bool corner = false;
            for (int k = 0; k < 3; ++k) {
                G3Edge* copy = EdgeAt(corners, 3 * t + k);
                v[k] = copy->GetVertex1();
                texCoos[k] = nullptr;
                normals[k] = copy->GetFacet1V1(&texCoos[k]);
                corner = corner || normals[k] != nullptr || texCoos[k] != nullptr;
            }
            G3Facet* made = AddFacet(3, v, &sideFlags[3 * t], corner ? normals : nullptr, corner ? texCoos : nullptr);
            if (made != nullptr) {
                made->SetSurface(surfaceNumber);
                made->SetFlags(facetFlags);
            }
        }
        extendedDataFacetDefault = saved;
        ProviderSetExData(nullptr);
        split = true;
    }
    if (split) RemoveUnused();
    return split;
}

// --- texture coordinates ---------------------------------------------------------------

void G3Surface::GenerateTexCoo(TEXTURE_PROJECTION_MODE) {
    const int n = GetFacetCount();
    for (int i = 0; i < n; ++i) {
        G3Facet* f = static_cast<G3Facet*>(facetList->get(i));
        int x = 0, y = 1;
        f->GetMaxCoo(&x, &y);
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3TexCoo* t = nullptr;
            G3Normal* normal = f->GetNormal(v, &t);
            if (t != nullptr) continue;
            G3TexCoo* made = AddTexCoo(v->GetXYZ(x), v->GetXYZ(y));
            if (made != nullptr) f->SetNormal(v, normal, made, false);
        }
    }
    RemoveUnusedTexCoo();
}

// --- contours --------------------------------------------------------------------------

namespace {

// Orders planes by D, then A, B, C: the first component in which the two
// differ by G3TOL_LENGTH or more decides.
int ComparePlanes(const void* pa, const void* pb) {
    const G3Facet* a = *static_cast<G3Facet* const*>(pa);
    const G3Facet* b = *static_cast<G3Facet* const*>(pb);
    static const int order[4] = {3, 0, 1, 2};
    for (int k : order) {
        const double d = a->GetPlane()[k] - b->GetPlane()[k];
        if (std::fabs(d) >= G3TOL_LENGTH) return d >= 0.0 ? 1 : -1;
    }
    return 0;
}

// Points the four corners of a contour edge at the target's normals and
// texture coordinates of the same ids.
void MapCorners(G3Edge* e, G3Surface* target) {
    G3EdgeGeometry* g = e->GetGeometry();
    if (g == nullptr) return;
    auto normal = [target](G3Normal* n) {
        return n ? static_cast<G3Normal*>(target->GetNormalList()->get(static_cast<int>(n->GetId()))) : nullptr;
    };
    auto tex = [target](G3TexCoo* t) {
        return t ? static_cast<G3TexCoo*>(target->GetTexCooList()->get(static_cast<int>(t->GetId()))) : nullptr;
    };
    G3TexCoo* t = nullptr;
    G3Normal* n = g->GetFacet1V1(&t);
    g->SetFacet1V1(normal(n), tex(t));
    n = g->GetFacet1V2(&t);
    g->SetFacet1V2(normal(n), tex(t));
    n = g->GetFacet2V1(&t);
    g->SetFacet2V1(normal(n), tex(t));
    n = g->GetFacet2V2(&t);
    g->SetFacet2V2(normal(n), tex(t));
}

}  // namespace

G3Surface* G3Surface::FormContourSurface() {
    if (GetFacetCount() == 0) return new G3Surface(0, 0, 0);
    facetList->qsort(ComparePlanes);
    AssignFacetIds();

    G3Surface* target = new G3Surface(GetVertexCount(), GetNormalCount(), GetFacetCount());
    for (int i = 0; i < GetVertexCount(); ++i)
        target->AddVertex(static_cast<G3Vertex*>(vertexList->get(i))->GetXYZ(), 0);
    // The new surface gets its own copies of the corner data (ids kept, so
    // the corners can be mapped); those no facet uses go again below.
    for (int i = 0; i < GetNormalCount(); ++i) target->AddNormal(static_cast<G3Normal*>(normalList->get(i)));
    for (int i = 0; i < GetTexCooCount(); ++i) target->AddTexCoo(static_cast<G3TexCoo*>(texCooList->get(i)));

    const int n = GetFacetCount();
    double reference[4];
    const double* last = static_cast<G3Facet*>(facetList->get(n - 1))->GetPlane();
    for (int k = 0; k < 4; ++k) reference[k] = last[k];
    GArrayCollection collected(256, 1024);
    for (int i = 0; i < n; ++i) {
        G3Facet* f = static_cast<G3Facet*>(facetList->get(i));
        if (!f->PlaneEquals(reference)) {
            if (collected.size() > 0) FormContours(&collected, reference, target);
            for (int k = 0; k < 4; ++k) reference[k] = f->GetPlane()[k];
        }
        for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) collected.add(e);
    }
    if (collected.size() > 0) FormContours(&collected, reference, target);
    target->RemoveUnused();
    target->ReallocByRealSize();
    return target;
}

void G3Surface::FormContours(GArrayCollection* edges, const double* plane, G3Surface* target) {
    G3EdgeList all(edges);
    all.SetPlane(plane);
    GArrayCollection contours(16, 64);
    all.FormContours(&contours);
    for (int c = 0; c < contours.size(); ++c) {
        G3EdgeList* contour = static_cast<G3EdgeList*>(contours.get(c));
        for (int i = 0; i < contour->size(); ++i) {
            G3Edge* e = contour->GetEdge(i);
            e->SetVertex1(static_cast<G3Vertex*>(target->GetVertexList()->get(static_cast<int>(e->GetVertex1()->GetId()))));
            e->SetVertex2(static_cast<G3Vertex*>(target->GetVertexList()->get(static_cast<int>(e->GetVertex2()->GetId()))));
            MapCorners(e, target);
        }
        // The walk turns every contour the same way in the projection, which
        // is against the plane for half of the normals: the facet is turned
        // to face along the plane its edges came from.
        G3Facet* made = target->AddFacet(contour, 0, surface);
        if (made != nullptr && V3Dot(made->GetPlane(), plane) < 0.0) made->NegPlane();
        delete contour;
    }
    for (int i = 0; i < edges->size(); ++i) EdgeAt(edges, i)->ClearMark();
    edges->clear();
}

// --- boundary loop ---------------------------------------------------------------------

namespace {

// The first edge around v with a free side whose other end is not `not`.
G3Edge* BoundaryEdge(G3Vertex* v, const G3Vertex* not_) {
    for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v))
        if ((e->GetFacet1() == nullptr || e->GetFacet2() == nullptr) && e->GetOtherVertex(v) != not_) return e;
    return nullptr;
}

}  // namespace

bool G3Surface::GetContour(GArrayCollection& vertices) {
    if (GetClosed()) return false;
    RemoveEqualsVertexAndDivideEdges();
    G3Vertex* start = nullptr;
    G3Edge* first = nullptr;
    for (int i = 0; i < GetVertexCount() && start == nullptr; ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(vertexList->get(i));
        if ((first = BoundaryEdge(v, nullptr)) != nullptr) start = v;
    }
    if (start == nullptr) return false;

    // What the collection held before counts as visited too.
    std::unordered_set<const GObj*> visited(vertices.toArray(), vertices.toArray() + vertices.size());
    vertices.add(start);
    visited.insert(start);
    G3Vertex* previous = start;
    G3Vertex* current = first->GetOtherVertex(start);
    while (current != start) {
        // A vertex met twice: the boundary branches.
        if (!visited.insert(current).second) return false;
        vertices.add(current);
        G3Edge* next = BoundaryEdge(current, previous);
        // A boundary that stops here has no loop to close.
        if (next == nullptr) return false;
        previous = current;
        current = next->GetOtherVertex(current);
    }
    return true;
}
