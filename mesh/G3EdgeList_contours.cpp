// Splitting of a contour at its crossings and extraction of simple closed
// contours from the planar edge graph of its edges.
#include <trelvik/mesh/G3EdgeList.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeListSurface.h>
#include <trelvik/mesh/G3LineSegmentIntersector.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3ContourFacing.h>
#include <trelvik/mesh/detail/G3ContourShortcuts.h>
#include <trelvik/mesh/detail/G3GraphVertexIndex.h>
#include <trelvik/mesh/detail/G3QuerySign.h>
#include <trelvik/mesh/detail/G3SplitAlongEdge.h>

namespace {

// Key of a start edge whose far end lies level with the start vertex and to
// its right: below every slope.
constexpr double kLevelRightKey = -1e308;

void* IndexDatum(int i) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(i)); }

// Every edge of the contour as a segment whose datum is its index.
void AddEdgeSegments(G3EdgeList* contour, G3LineSegmentIntersector* intersector) {
    for (int i = 0; i < contour->size(); ++i) {
        G3Edge* e = contour->GetEdge(i);
        intersector->AddSegment(e->GetVertex1()->GetXYZ(), e->GetVertex2()->GetXYZ(), IndexDatum(i));
    }
}

G3Vertex* ScratchVertex(G3Vertex* graphVertex) { return static_cast<G3Vertex*>(graphVertex->GetExData()); }

// Direction of the projection's second axis, as an angle of G3Math::CalcAngle.
constexpr double kUpAngle = 1.5707963267948966;

// Up to this many contours, a split's classification tests every pair.
constexpr int kPairwiseContourLimit = 4;

// Under pair replacement a cut line crossing a facet stays as two parallel
// edges, one for the piece on each side. Where two pieces meet along it,
// each walks its copy its own way round, so once one copy has been walked
// from u to w the copy left behind may only be left from w: otherwise the
// next walk goes round the walked piece a second time. A part of the graph
// lying free inside the facet is different along its outline: there the
// copy left behind outlines the hole that the part makes in the piece
// around it, and that hole comes out walked the same way as the pieces
// inside it (the classification of nested contours pairs the two equal
// loops). So the rule holds for doubled edges inside their connected part
// of the graph only.
class DoubledEdgeRule {
public:
    // Finds the doubled edges that lie inside their connected part (not on
    // its outer boundary); the graph must be pruned of its tails.
    void Classify(G3Surface* graph, int x, int y);

    bool IsBlocked(G3Edge* e, G3Vertex* from) const {
        if (m_BlockedFrom.empty()) return false;
        G3Vertex* const* at = BlockedAt(e);
        return at != nullptr && *at == from;
    }

    // A walk took `e` from `from` and `e` leaves the graph: an inner copy
    // beside it is now one-way.
    void Taken(G3Edge* e, G3Vertex* from) {
        Unblock(e);
        if (!std::binary_search(m_Interior.begin(), m_Interior.end(), e)) return;
        G3Vertex* to = e->GetOtherVertex(from);
        for (G3Edge* f = from->GetFirstEdge(); f != nullptr; f = f->GetVertexLink(from))
            if (f != e && f->GetOtherVertex(from) == to) Block(f, from);
    }

    void Dropped(G3Edge* e) { Unblock(e); }

private:
    bool TraceOuterBoundary(G3Vertex* top, int x, int y, std::size_t edges);

    // Sorted by address once Classify is done; only looked up afterwards.
    std::vector<G3Edge*> m_Interior;
    // The one-way copies and the vertex each may not be left from: a few at
    // a time as a rule, so they are kept in a list, searched from its end.
    struct BlockedCopy {
        G3Edge* edge;
        G3Vertex* from;
    };
    std::vector<BlockedCopy> m_BlockedFrom;
    G3Vertex* const* BlockedAt(G3Edge* e) const {
        for (auto it = m_BlockedFrom.rbegin(); it != m_BlockedFrom.rend(); ++it)
            if (it->edge == e) return &it->from;
        return nullptr;
    }
    void Block(G3Edge* e, G3Vertex* from) {
        for (BlockedCopy& b : m_BlockedFrom)
            if (b.edge == e) {
                b.from = from;
                return;
            }
        m_BlockedFrom.push_back({e, from});
    }
    void Unblock(G3Edge* e) {
        for (std::size_t k = 0; k < m_BlockedFrom.size(); ++k)
            if (m_BlockedFrom[k].edge == e) {
                m_BlockedFrom[k] = m_BlockedFrom.back();
                m_BlockedFrom.pop_back();
                return;
            }
    }
    // Work set of one part: the edges on its outer boundary, flagged by pool
    // index (the graph's edge ids are their pool indexes while Classify runs).
    std::vector<char> m_Outer;
    std::vector<G3Edge*> m_OuterSet;  // the flagged edges, to clear them
    // The same flags by address, should the ids not be the pool indexes.
    bool m_OuterByIndex = true;
    std::unordered_map<G3Edge*, char> m_OuterByAddress;
    char& OuterFlag(G3Edge* e) {
        return m_OuterByIndex ? m_Outer[static_cast<std::size_t>(e->GetId())] : m_OuterByAddress[e];
    }
};

bool HasParallel(G3Edge* e) {
    G3Vertex* a = e->GetVertex1();
    G3Vertex* b = e->GetVertex2();
    for (G3Edge* f = a->GetFirstEdge(); f != nullptr; f = f->GetVertexLink(a))
        if (f != e && f->GetOtherVertex(a) == b) return true;
    return false;
}

void DoubledEdgeRule::Classify(G3Surface* graph, int x, int y) {
    GArrayCollection* vertices = graph->GetVertexList();
    const int n = vertices ? vertices->size() : 0;
    GArrayCollection* graphEdges = graph->GetEdgeList();
    const int edgeCount = graphEdges ? graphEdges->size() : 0;
    m_OuterByIndex = true;
    for (int i = 0; i < edgeCount && m_OuterByIndex; ++i)
        m_OuterByIndex = static_cast<G3Obj*>(graphEdges->get(i))->GetId() == i;
    m_Outer.assign(m_OuterByIndex ? static_cast<std::size_t>(edgeCount) : 0, 0);
    // Which vertices a part already holds, by pool index (the graph's ids
    // are its pool indexes); a set of the vertices should that not hold.
    std::vector<char> seenAt(static_cast<std::size_t>(n), 0);
    bool byIndex = true;
    for (int i = 0; i < n && byIndex; ++i) byIndex = static_cast<G3Obj*>(vertices->get(i))->GetId() == i;
    std::unordered_set<G3Vertex*> seenSet;
    auto firstVisit = [&](G3Vertex* v) {
        if (!byIndex) return seenSet.insert(v).second;
        char& seen = seenAt[static_cast<std::size_t>(v->GetId())];
        if (seen != 0) return false;
        seen = 1;
        return true;
    };
    std::vector<G3Vertex*> stack;
    stack.reserve(static_cast<std::size_t>(2 * edgeCount + 1));
    std::vector<G3Edge*> doubled;
    doubled.reserve(static_cast<std::size_t>(edgeCount));
    m_OuterSet.reserve(static_cast<std::size_t>(edgeCount));
    for (int i = 0; i < n; ++i) {
        G3Vertex* root = static_cast<G3Vertex*>(vertices->get(i));
        if (!root->HasEdges() || !firstVisit(root)) continue;
        // The connected part of `root`: its doubled edges, its number of
        // edges and its highest vertex (rightmost among the highest), which
        // lies on the part's outer boundary with the outside above it.
        doubled.clear();
        std::size_t edges = 0;
        G3Vertex* top = root;
        stack.assign(1, root);
        while (!stack.empty()) {
            G3Vertex* v = stack.back();
            stack.pop_back();
            const double vy = v->GetXYZ(y);
            const double ty = top->GetXYZ(y);
            if (vy > ty || (vy == ty && v->GetXYZ(x) > top->GetXYZ(x))) top = v;
            for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
                if (e->GetVertex1() == v) {
                    ++edges;
                    if (HasParallel(e)) doubled.push_back(e);
                }
                G3Vertex* w = e->GetOtherVertex(v);
                if (firstVisit(w)) stack.push_back(w);
            }
        }
        if (doubled.empty()) continue;
        for (G3Edge* e : m_OuterSet) OuterFlag(e) = 0;
        m_OuterSet.clear();
        // A boundary that cannot be traced leaves the part to the plain walk.
        if (!TraceOuterBoundary(top, x, y, edges)) continue;
        for (G3Edge* e : doubled)
            if (OuterFlag(e) == 0) m_Interior.push_back(e);
    }
    for (G3Edge* e : m_OuterSet) OuterFlag(e) = 0;
    m_OuterSet.clear();
    std::sort(m_Interior.begin(), m_Interior.end());
    m_Interior.erase(std::unique(m_Interior.begin(), m_Interior.end()), m_Interior.end());
}

bool FiniteOnAxes(const G3Vertex* v, int x, int y) { return std::isfinite(v->GetXYZ(x)) && std::isfinite(v->GetXYZ(y)); }

// The one edge at `at` that does not lead back to `from`, when there is
// exactly one and the angles that would choose it are numbers (each then
// lies in [0, 2 pi) and the one candidate wins). Null otherwise.
G3Edge* OnlyWayAway(G3Vertex* at, G3Vertex* from, int x, int y) {
    G3Edge* only = nullptr;
    for (G3Edge* f = at->GetFirstEdge(); f != nullptr; f = f->GetVertexLink(at)) {
        if (f->GetOtherVertex(at) == from) continue;
        if (only != nullptr) return nullptr;
        only = f;
    }
    if (only == nullptr || !FiniteOnAxes(at, x, y) || !FiniteOnAxes(from, x, y) ||
        !FiniteOnAxes(only->GetOtherVertex(at), x, y))
        return nullptr;
    return only;
}

// Walks round the outside of the part of `top`, always taking the leftmost
// turn with the outside on the left, and collects the edges passed (every
// copy of each vertex pair). False when the walk does not come back.
bool DoubledEdgeRule::TraceOuterBoundary(G3Vertex* top, int x, int y, std::size_t edges) {
    // Nothing lies above `top`: the first edge clockwise from straight up
    // has the outside on its left.
    G3Edge* start = nullptr;
    double startAngle = -1.0;
    for (G3Edge* e = top->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(top)) {
        const double angle = G3Math::CalcAngle(top, e->GetOtherVertex(top), kUpAngle, x, y);
        if (angle > startAngle) {
            start = e;
            startAngle = angle;
        }
    }
    if (start == nullptr) return false;
    G3Vertex* const startEnd = start->GetOtherVertex(top);
    G3Vertex* from = top;
    G3Edge* e = start;
    // Each side of each edge is passed at most once.
    for (std::size_t step = 0; step <= 2 * edges + 2; ++step) {
        G3Vertex* at = e->GetOtherVertex(from);
        for (G3Edge* f = from->GetFirstEdge(); f != nullptr; f = f->GetVertexLink(from))
            if (f->GetOtherVertex(from) == at) {
                char& flagged = OuterFlag(f);
                if (flagged == 0) m_OuterSet.push_back(f);
                flagged = 1;
            }
        G3Edge* next = OnlyWayAway(at, from, x, y);
        const double base = next != nullptr ? 0.0 : G3Math::CalcAngle(at, from, 0.0, x, y);
        double nextAngle = -1.0;
        for (G3Edge* f = next != nullptr ? nullptr : at->GetFirstEdge(); f != nullptr; f = f->GetVertexLink(at)) {
            if (f->GetOtherVertex(at) == from) continue;
            const double angle = G3Math::CalcAngle(at, f->GetOtherVertex(at), base, x, y);
            if (angle > nextAngle) {
                next = f;
                nextAngle = angle;
            }
        }
        if (next == nullptr) next = e;  // a dead end: back the way it came
        from = at;
        e = next;
        if (from == top && e->GetOtherVertex(top) == startEnd) return true;
    }
    return false;
}

// The start vertex rule: `v` replaces the current candidate `c` when it
// lies higher by more than the tolerance, or level within it and farther
// right by more than it.
bool IsBetterStart(G3Vertex* v, G3Vertex* c, int x, int y) {
    const double dy = v->GetXYZ(y) - c->GetXYZ(y);
    if (dy > G3TOL_GRAPH_START) return true;
    return std::fabs(dy) <= G3TOL_GRAPH_START && v->GetXYZ(x) - c->GetXYZ(x) > G3TOL_GRAPH_START;
}

// The edge at the start vertex p along which the walk leaves: a level edge
// to the left at once, otherwise the greatest dx / dy (the first on a tie).
G3Edge* SelectStartEdge(G3Vertex* p, int x, int y, G3Vertex** vertex, const DoubledEdgeRule* rule = nullptr) {
    // A copy that may not be left from p is taken only when no other edge is.
    bool anyFree = rule == nullptr;
    for (G3Edge* e = p->GetFirstEdge(); e != nullptr && !anyFree; e = e->GetVertexLink(p))
        anyFree = !rule->IsBlocked(e, p);
    G3Edge* best = nullptr;
    double bestKey = 0.0;
    for (G3Edge* e = p->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(p)) {
        if (rule != nullptr && anyFree && rule->IsBlocked(e, p)) continue;
        G3Vertex* o = e->GetOtherVertex(p);
        const double dx = o->GetXYZ(x) - p->GetXYZ(x);
        const double dy = o->GetXYZ(y) - p->GetXYZ(y);
        if (std::fabs(dy) < G3TOL_GRAPH_START && dx < 0.0) {
            best = e;
            break;
        }
        const double key = std::fabs(dy) < G3TOL_GRAPH_START ? kLevelRightKey : dx / dy;
        if (best == nullptr || key > bestKey) {
            best = e;
            bestKey = key;
        }
    }
    if (best != nullptr && vertex != nullptr) *vertex = best->GetOtherVertex(p);
    return best;
}

void ClearWalkMarks(const std::vector<G3Edge*>& walk) {
    for (G3Edge* e : walk) {
        e->ClearMark();
        e->ClearMark2();
    }
}

void NoteVertices(std::vector<G3Vertex*>* touched, G3Edge* e) {
    if (touched == nullptr) return;
    touched->push_back(e->GetVertex1());
    touched->push_back(e->GetVertex2());
}

// The one edge by which a walk that came to `vertex` along `p` can go on,
// when there is exactly one and the angles that would choose it are numbers:
// every angle then lies in [0, 2 pi] and the one candidate wins whatever the
// one-way rule says. Null otherwise, and the angles decide.
G3Edge* OnlyWayOn(G3Vertex* vertex, G3Edge* p, int x, int y) {
    G3Edge* only = nullptr;
    for (G3Edge* e = vertex->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(vertex)) {
        if (e == p) continue;
        if (e->GetVertex1() == p->GetVertex1() && e->GetVertex2() == p->GetVertex2()) continue;
        if (only != nullptr) return nullptr;
        only = e;
    }
    if (only == nullptr) return nullptr;
    for (const G3Vertex* v : {vertex, p->GetOtherVertex(vertex), only->GetOtherVertex(vertex)})
        if (!std::isfinite(v->GetXYZ(x)) || !std::isfinite(v->GetXYZ(y))) return nullptr;
    return only;
}

// The lists of one walk, kept by an extraction for all its walks.
struct WalkScratch {
    std::vector<G3Edge*> walk;
    std::vector<G3Vertex*> entered;  // where the walk entered each edge
};

// RemoveContour's walk; `touched` (may be null) receives the ends of every
// edge taken out of the graph.
G3EdgeList* WalkContour(G3Surface* graph, G3Edge* start, G3Vertex* vertex, int x, int y, int facetFlags,
                        int facetSurface, std::vector<G3Vertex*>* touched, DoubledEdgeRule* rule = nullptr,
                        WalkScratch* scratch = nullptr) {
    WalkScratch own;
    WalkScratch& lists = scratch != nullptr ? *scratch : own;
    std::vector<G3Edge*>& walk = lists.walk;
    std::vector<G3Vertex*>& entered = lists.entered;
    walk.clear();
    entered.clear();
    std::size_t first = 0;
    G3Edge* p = start;
    for (;;) {
        if (p->GetMark()) {
            // A parallel edge not taken yet stands in for the taken one.
            G3Vertex* a = p->GetVertex1();
            G3Vertex* b = p->GetVertex2();
            G3Edge* free = nullptr;
            for (G3Edge* e = a->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(a))
                if (e->GetOtherVertex(a) == b && !e->GetMark()) free = e;
            if (free != nullptr) p = free;
        }
        if (p->GetMark2()) {
            // Closed on an edge taken before: the loop runs from there.
            auto it = std::find(walk.begin(), walk.end(), p);
            ClearWalkMarks(walk);
            if (it == walk.end()) return nullptr;  // a mark this walk did not set
            first = static_cast<std::size_t>(it - walk.begin());
            break;
        }
        p->SetMark2();
        p->SetMark();
        walk.push_back(p);
        entered.push_back(p->GetOtherVertex(vertex));

        G3Edge* next = OnlyWayOn(vertex, p, x, y);
        const double base =
            next != nullptr ? 0.0 : G3Math::CalcAngle(vertex, p->GetOtherVertex(vertex), 0.0, x, y);
        double nextAngle = -1.0;
        bool nextFree = false;
        for (G3Edge* e = next != nullptr ? nullptr : vertex->GetFirstEdge(); e != nullptr;
             e = e->GetVertexLink(vertex)) {
            if (e == p) continue;
            if (e->GetVertex1() == p->GetVertex1() && e->GetVertex2() == p->GetVertex2()) continue;
            if (rule != nullptr) {
                // A copy that may not be left from here loses to every free edge.
                const bool free = !rule->IsBlocked(e, vertex);
                if (nextFree && !free) continue;
                if (free && !nextFree) {
                    nextFree = true;
                    nextAngle = -1.0;
                }
            }
            const double angle = G3Math::CalcAngle(vertex, e->GetOtherVertex(vertex), base, x, y);
            if (angle > nextAngle) {
                next = e;
                nextAngle = angle;
            }
        }
        if (next == nullptr) {
            // No way on: nothing is consumed, and the marks must not mislead
            // the walks that follow.
            ClearWalkMarks(walk);
            return nullptr;
        }
        vertex = next->GetOtherVertex(vertex);
        p = next;
        if (p == start) break;
    }

    // The walk closed on walk[first] from `vertex`'s side. Reached at the end
    // where it was entered, the loop is closed. Reached at the other end, the
    // edge has the walked face on both sides (a bridge): the closed loop is
    // the part after it, and the edge stays in the graph for the pruning.
    if (p->GetOtherVertex(vertex) != entered[first]) {
        p->ClearMark();
        p->ClearMark2();
        ++first;
    }
    const std::size_t taken = walk.size() - first;
    if (taken < 3) {
        for (std::size_t k = first; k < walk.size(); ++k) {
            NoteVertices(touched, walk[k]);
            if (rule != nullptr) rule->Dropped(walk[k]);
            graph->RemoveEdge(walk[k]);
        }
        return nullptr;
    }
    G3EdgeList* contour = new G3EdgeList(facetFlags, facetSurface);
    for (std::size_t k = first; k < walk.size(); ++k) {
        G3Edge* e = walk[k];
        // The walk's marks are transient: they must not reach the contour.
        G3TexCoo* t1 = nullptr;
        G3TexCoo* t2 = nullptr;
        G3Normal* n1 = e->GetFacet1V1(&t1);
        G3Normal* n2 = e->GetFacet1V2(&t2);
        contour->AddEdge(ScratchVertex(e->GetVertex1()), ScratchVertex(e->GetVertex2()), n1, n2, t1, t2,
                         static_cast<int>(e->GetFlags() & ~(G3OBJ_MARK | G3OBJ_MARK2)));
        e->ClearMark2();
        NoteVertices(touched, e);
        if (rule != nullptr) rule->Taken(e, entered[k]);
        graph->RemoveEdge(e);
    }
    contour->Normalize();
    return contour;
}

using trelvik::detail::GraphVertexIndex;

// Builds the graph of the contour's edges: coincident ends become one graph
// vertex (linked to the first contour vertex met there), and every edge is
// joined under `mode`.
void BuildGraph(G3EdgeList* contour, G3EdgeListSurface* graph, UNION_EDGE_ALG mode) {
    if (contour->size() == 0) return;
    contour->FormEnvelope();
    GraphVertexIndex index(*contour->GetEnvelope(), contour->size(), G3TOL_GRAPH_MERGE);
    for (int i = 0; i < contour->size(); ++i) {
        G3Edge* e = contour->GetEdge(i);
        G3Vertex* ends[2] = {e->GetVertex1(), e->GetVertex2()};
        G3Vertex* nodes[2];
        for (int k = 0; k < 2; ++k) {
            G3Vertex* found = index.Find(ends[k]->GetXYZ());
            if (found != nullptr) {
                nodes[k] = found;
            } else {
                nodes[k] = graph->AddVertex(ends[k]->GetXYZ(), 0);
                nodes[k]->SetExData(ends[k]);
                index.Add(nodes[k]);
            }
        }
        graph->AddUnionEdge(nodes[0], nodes[1], e->GetGeometry(), static_cast<int>(e->GetFlags()), mode);
    }
}

// The edges that make v a tail of the graph, in its list order: its only
// edge, or both edges of a spur of two edges to the same vertex. Returns
// their number, 0 when v is no tail.
int TailEdgesOf(G3Vertex* v, G3Edge* tail[2]) {
    G3Edge* e1 = v->GetFirstEdge();
    if (e1 == nullptr) return 0;
    G3Edge* e2 = e1->GetVertexLink(v);
    tail[0] = e1;
    if (e2 == nullptr) return 1;
    if (e2->GetVertexLink(v) != nullptr || !e1->IsVertexEquals(e2)) return 0;
    tail[1] = e2;
    return 2;
}

// Removes every dangling edge and every two-edge spur, as RemoveTailVertex
// does, but keeps a work list so that each extraction step only revisits
// the vertices that lost edges. Pruning reaches the same graph in any order:
// each rule only becomes more applicable as edges go.
class TailPruner {
public:
    explicit TailPruner(G3Surface* graph) : m_Graph(graph) {
        GArrayCollection* vertices = graph->GetVertexList();
        const int n = vertices ? vertices->size() : 0;
        m_Pending.reserve(static_cast<std::size_t>(n));
        for (int i = n - 1; i >= 0; --i) m_Pending.push_back(static_cast<G3Vertex*>(vertices->get(i)));
    }

    // Room for this many more pending vertices.
    void Reserve(std::size_t more) { m_Pending.reserve(m_Pending.size() + more); }

    void Add(const std::vector<G3Vertex*>& vertices) {
        m_Pending.insert(m_Pending.end(), vertices.begin(), vertices.end());
    }

    void Run() {
        while (!m_Pending.empty()) {
            G3Vertex* v = m_Pending.back();
            m_Pending.pop_back();
            G3Edge* tail[2];
            const int n = TailEdgesOf(v, tail);
            for (int k = 0; k < n; ++k) Remove(v, tail[k]);
        }
    }

private:
    void Remove(G3Vertex* v, G3Edge* e) {
        m_Pending.push_back(e->GetOtherVertex(v));
        m_Graph->RemoveEdge(e);
    }

    G3Surface* m_Graph;
    std::vector<G3Vertex*> m_Pending;
};

// Finds the start vertex of FindLegalEdge without scanning the whole graph
// each time. Vertices only lose edges during extraction, so a list sorted by
// height, walked by a cursor past the vertices without edges, gives the top.
// The tolerant rule is not transitive; its winner always lies in the chain
// of live vertices reached from the top through height gaps of at most the
// tolerance (a vertex lower than that by more is beaten by every vertex of
// the chain), so the rule is run on that chain, in pool order.
class StartFinder {
public:
    StartFinder(G3Surface* graph, int x, int y) : m_X(x), m_Y(y), m_Cursor(0) {
        GArrayCollection* vertices = graph->GetVertexList();
        const int n = vertices ? vertices->size() : 0;
        m_Sorted.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) m_Sorted.push_back(static_cast<G3Vertex*>(vertices->get(i)));
        std::sort(m_Sorted.begin(), m_Sorted.end(), [x, y](G3Vertex* a, G3Vertex* b) {
            if (Above(a->GetXYZ(y), b->GetXYZ(y))) return true;
            if (Above(b->GetXYZ(y), a->GetXYZ(y))) return false;
            if (Above(a->GetXYZ(x), b->GetXYZ(x))) return true;
            if (Above(b->GetXYZ(x), a->GetXYZ(x))) return false;
            return a->GetId() < b->GetId();
        });
    }

    G3Edge* Find(G3Vertex** vertex, const DoubledEdgeRule* rule) {
        while (m_Cursor < m_Sorted.size() && !m_Sorted[m_Cursor]->HasEdges()) ++m_Cursor;
        if (m_Cursor == m_Sorted.size()) return nullptr;
        m_Chain.clear();
        double lastY = m_Sorted[m_Cursor]->GetXYZ(m_Y);
        for (std::size_t k = m_Cursor; k < m_Sorted.size(); ++k) {
            G3Vertex* v = m_Sorted[k];
            if (!v->HasEdges()) continue;
            if (lastY - v->GetXYZ(m_Y) > G3TOL_GRAPH_START) break;
            lastY = v->GetXYZ(m_Y);
            m_Chain.push_back(v);
        }
        G3Vertex* top = m_Chain[0];
        if (m_Chain.size() > 1) {
            std::sort(m_Chain.begin(), m_Chain.end(), [](G3Vertex* a, G3Vertex* b) { return a->GetId() < b->GetId(); });
            top = m_Chain[0];
            for (std::size_t k = 1; k < m_Chain.size(); ++k)
                if (IsBetterStart(m_Chain[k], top, m_X, m_Y)) top = m_Chain[k];
        }
        return SelectStartEdge(top, m_X, m_Y, vertex, rule);
    }

private:
    // Descending order of coordinates with NaN after every number, so that
    // the sort sees a strict weak order whatever the coordinates.
    static bool Above(double a, double b) { return a > b || (!std::isnan(a) && std::isnan(b)); }

    int m_X;
    int m_Y;
    std::size_t m_Cursor;
    std::vector<G3Vertex*> m_Sorted;
    std::vector<G3Vertex*> m_Chain;
};

// The extraction loop shared by RemoveSelfIntersections and FormContours:
// prune, find a start, walk, until no start is left or a walk consumed
// nothing (it would meet the same start again). `doubledEdges`: the graph
// was joined under pair replacement, and its doubled edges follow the
// one-way rule.
void ExtractContours(G3EdgeListSurface* graph, int facetFlags, int facetSurface, GArrayCollection* out,
                     const double* plane, bool doubledEdges) {
    const int x = graph->GetXCoo();
    const int y = graph->GetYCoo();
    TailPruner pruner(graph);
    StartFinder finder(graph, x, y);
    // Every list below holds at most a few entries per graph edge: sized
    // once, they do not grow walk by walk.
    GArrayCollection* graphEdges = graph->GetEdgeList();
    const std::size_t edgeCount = graphEdges != nullptr ? static_cast<std::size_t>(graphEdges->size()) : 0;
    std::vector<G3Vertex*> touched;
    touched.reserve(2 * edgeCount);
    pruner.Reserve(2 * edgeCount);
    WalkScratch lists;
    lists.walk.reserve(edgeCount);
    lists.entered.reserve(edgeCount);
    DoubledEdgeRule rule;
    DoubledEdgeRule* doubled = nullptr;
    if (doubledEdges) {
        pruner.Run();
        rule.Classify(graph, x, y);
        doubled = &rule;
    }
    for (;;) {
        pruner.Run();
        G3Vertex* vertex = nullptr;
        G3Edge* start = finder.Find(&vertex, doubled);
        if (start == nullptr) break;
        touched.clear();
        G3EdgeList* contour =
            WalkContour(graph, start, vertex, x, y, facetFlags, facetSurface, &touched, doubled, &lists);
        if (contour != nullptr) {
            if (plane != nullptr) {
                contour->SetPlane(plane);
                contour->FormEnvelope();
            }
            out->add(contour);
        } else if (touched.empty()) {
            break;
        }
        pruner.Add(touched);
    }
}

// The crossings of one search in report order, each under the index of an
// edge it lies on, kept in one array: G3EdgeListIntersectionLoader's slots
// hold the same points in the same order per edge, one collection and one
// object per point.
class CrossingList : public G3IntersectionPointLoader {
public:
    explicit CrossingList(G3EdgeList* contour) : m_Contour(contour), m_Edges(contour->size()) {
        // A cut facet's contour mostly has a point at each end of each cut.
        m_Points.reserve(2 * static_cast<std::size_t>(m_Edges));
    }

    void LoadPoint(const double* point, void* datum1, void* datum2, double, double) override {
        for (void* datum : {datum1, datum2}) {
            const std::intptr_t id = reinterpret_cast<std::intptr_t>(datum);
            if (id < 0 || id >= m_Edges) continue;
            m_Points.push_back({static_cast<int>(id), {point[0], point[1], point[2]}});
        }
    }

    // What G3EdgeListIntersectionLoader::SplitEdges does with these points:
    // every edge of the contour with points is replaced by its pieces
    // through new vertices of `surface` (made edge by edge, each edge's in
    // report order), ordered stably along the edge's dominant axis among
    // x, y.
    void SplitEdges(G3Surface* surface, int x, int y) {
        if (m_Points.empty()) return;
        const std::size_t n = static_cast<std::size_t>(m_Edges);
        std::vector<int> start(n + 1, 0);
        for (const Crossing& c : m_Points) ++start[static_cast<std::size_t>(c.edge) + 1];
        for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
        std::vector<double*> byEdge(m_Points.size());
        {
            std::vector<int> fill(start.begin(), start.end() - 1);
            for (Crossing& c : m_Points) byEdge[static_cast<std::size_t>(fill[static_cast<std::size_t>(c.edge)]++)] = c.point;
        }

        GArrayCollection result(m_Edges + 1 + static_cast<int>(byEdge.size()), 1024);
        std::vector<G3Vertex*> vertices;
        std::vector<G3Edge*> split;
        for (std::size_t i = 0; i < n; ++i) {
            G3Edge* edge = m_Contour->GetEdge(static_cast<int>(i));
            const int first = start[i];
            const int m = start[i + 1] - first;
            if (m == 0) {
                result.add(edge);
                continue;
            }
            vertices.resize(static_cast<std::size_t>(m));
            for (int k = 0; k < m; ++k)
                vertices[static_cast<std::size_t>(k)] = surface->AddVertex(byEdge[static_cast<std::size_t>(first + k)], 0);
            trelvik::detail::SplitAlongEdge(surface, edge, vertices, x, y, split, result);
        }
        m_Contour->clear();
        m_Contour->add(result.size(), result.toArray());  // one growth at most
    }

private:
    struct Crossing {
        int edge;
        double point[3];
    };
    G3EdgeList* m_Contour;
    int m_Edges;
    std::vector<Crossing> m_Points;
};

// Contours up to this many edges are tested pair by pair for crossings
// before the sweep is set up.
constexpr int kPairTestMaxEdges = 16;

// Whether the sweep of FindSelfIntersections could report a point for the
// contour's edges: every pair of the segments it would be given (those
// longer than its tolerance in the projection, made by its own segment
// record) meets the conditions under which its pair test reports, computed
// by the same expressions. Every report of the sweep, the replayed ones of
// repeated segments included, comes from that pair test on one of these
// pairs, so false means the sweep reports nothing.
bool MayReportCrossing(G3EdgeList* contour, int a, int b) {
    const int n = contour->size();
    alignas(G3Segment) unsigned char storage[kPairTestMaxEdges][sizeof(G3Segment)];
    G3Segment* segments[kPairTestMaxEdges];
    int made = 0;
    for (int i = 0; i < n; ++i) {
        const double* p = contour->GetEdge(i)->GetVertex1()->GetXYZ();
        const double* q = contour->GetEdge(i)->GetVertex2()->GetXYZ();
        const double da = q[a] - p[a];
        const double db = q[b] - p[b];
        if (!(std::sqrt(da * da + db * db) > G3TOL_SWEEP)) continue;
        segments[made] = new (storage[made]) G3Segment(p, q, nullptr, a, b);
        ++made;
    }
    auto inside = [](const G3Segment* s, const double* point) {
        const int o = s->GetMajorAxis();
        return point[o] > s->GetBoxMin()[o] + G3TOL_SWEEP && point[o] < s->GetBoxMax()[o] - G3TOL_SWEEP;
    };
    using trelvik::detail::ToleranceSign;
    // The answer does not depend on the order of the pairs; the cut
    // segments come last in a cut facet's contour and are the ones that
    // cross, so the pairs are taken from the end.
    bool report = false;
    for (int i = made - 1; i > 0 && !report; --i) {
        const G3Segment* S = segments[i];
        for (int j = i - 1; j >= 0 && !report; --j) {
            const G3Segment* T = segments[j];
            if (!(S->GetBoxMax()[a] + G3TOL_SWEEP >= T->GetBoxMin()[a] &&
                  S->GetBoxMin()[a] - G3TOL_SWEEP <= T->GetBoxMax()[a]))
                continue;
            const double dT1 = S->GetNormalA() * T->GetStart()[a] + S->GetNormalB() * T->GetStart()[b] + S->GetOffset();
            const double dT2 = S->GetNormalA() * T->GetEnd()[a] + S->GetNormalB() * T->GetEnd()[b] + S->GetOffset();
            const double dS1 = T->GetNormalA() * S->GetStart()[a] + T->GetNormalB() * S->GetStart()[b] + T->GetOffset();
            const double dS2 = T->GetNormalA() * S->GetEnd()[a] + T->GetNormalB() * S->GetEnd()[b] + T->GetOffset();
            const int sT1 = ToleranceSign(dT1, G3TOL_SWEEP);
            const int sT2 = ToleranceSign(dT2, G3TOL_SWEEP);
            const int sS1 = ToleranceSign(dS1, G3TOL_SWEEP);
            const int sS2 = ToleranceSign(dS2, G3TOL_SWEEP);
            if (sT1 != 0 && sT1 == sT2) continue;
            if (sS1 != 0 && sS1 == sS2) continue;
            report = (sS1 == 0 && inside(T, S->GetStart())) || (sS2 == 0 && inside(T, S->GetEnd())) ||
                     (sT1 == 0 && inside(S, T->GetStart())) || (sT2 == 0 && inside(S, T->GetEnd())) ||
                     (sT1 != 0 && sT1 == -sT2 && sS1 != 0 && sS1 == -sS2);
        }
    }
    for (int i = 0; i < made; ++i) segments[i]->~G3Segment();
    return report;
}

bool HasInnerContour(GArrayCollection* contours) {
    for (int i = 0; i < contours->size(); ++i)
        if (static_cast<G3EdgeList*>(contours->get(i))->GetContourType() == CONTOUR_TYPE_INNER) return true;
    return false;
}

// Contours up to this many edges may be read without the graph: its
// searches scan the few graph vertices linearly.
constexpr int kReadGraphMaxEdges = 128;
// Edges a graph vertex may hold on the way: an outline vertex meets its two
// outline edges and the copies of the cut links at it, and for a moment a
// third copy before the pair rule replaces a pair.
constexpr int kReadGraphMaxDegree = 8;

bool contourShortcuts = true;

// What BuildGraph under pair replacement and ExtractContours make of the
// contour when the graph comes out as one simple loop, or as one loop with
// a doubled chain across it (a cut facet's outline and one cut running
// from a point of it to another), read without the graph: the vertices are
// merged through the same index in the same order (each graph vertex
// standing for the first contour vertex at its place), the edges are joined
// by the same pair rule, and the walks are followed on the read graph as
// the extraction makes them: the one-way copies from the same outline
// trace, each start from the same start rule, each turn from the same
// angles, the copies taken out of the rings in the same order. Such a graph
// has no tail, and every walk of it closes on its start; should a walk not
// close so, or leave a tail behind, nothing is kept. Appends the contours
// and answers true; answers false, with nothing changed but the contour's
// envelope (which BuildGraph forms as well), whenever the graph would be
// anything else, an edge carries corner data, or a coordinate is not a
// number: the graph then decides.
bool ReadLoopGraph(G3EdgeList* contour, int x, int y, int facetFlags, int facetSurface, GArrayCollection* out,
                       const double* plane) {
    const int n = contour->size();
    if (n < 3 || n > kReadGraphMaxEdges) return false;
    for (int i = 0; i < n; ++i) {
        G3Edge* e = contour->GetEdge(i);
        if (e->HasGeometry()) return false;
        for (const G3Vertex* v : {e->GetVertex1(), e->GetVertex2()})
            for (int k = 0; k < 3; ++k)
                if (!std::isfinite(v->GetXYZ(k))) return false;
    }
    contour->FormEnvelope();
    trelvik::detail::GraphVertexIndex index(*contour->GetEnvelope(), n, G3TOL_GRAPH_MERGE);

    // Graph vertices by creation order (their ids), each with the contour
    // vertex it stands for and its edges in list order.
    struct Node {
        G3Vertex* vertex;
        int ring[kReadGraphMaxDegree];
        int degree;
    };
    Node nodes[2 * kReadGraphMaxEdges];
    int nodeCount = 0;
    // Nodes are added to the index as they are made: its order is theirs.
    auto nodeOf = [&](G3Vertex* v) {
        const int found = index.FindOrder(v->GetXYZ());
        if (found >= 0) return found;
        nodes[nodeCount].vertex = v;
        nodes[nodeCount].degree = 0;
        index.Add(v);
        return nodeCount++;
    };
    // Graph edges by contour index: their ends as graph vertices.
    int from[kReadGraphMaxEdges], to[kReadGraphMaxEdges];
    auto unlink = [&](int node, int edge) {
        Node& m = nodes[node];
        int k = 0;
        while (m.ring[k] != edge) ++k;
        for (; k + 1 < m.degree; ++k) m.ring[k] = m.ring[k + 1];
        --m.degree;
    };
    for (int i = 0; i < n; ++i) {
        G3Edge* e = contour->GetEdge(i);
        const int a = nodeOf(e->GetVertex1());
        const int b = nodeOf(e->GetVertex2());
        from[i] = a;
        to[i] = b;
        if (a == b) continue;  // AddUnionEdge joins no vertex to itself
        int between[2] = {-1, -1}, count = 0;
        for (int k = 0; k < nodes[a].degree; ++k) {
            const int f = nodes[a].ring[k];
            if ((from[f] == a ? to[f] : from[f]) == b && count++ < 2) between[count - 1] = f;
        }
        if (count == 2) {
            for (int f : between) {
                unlink(from[f], f);
                unlink(to[f], f);
            }
        }
        if (nodes[a].degree == kReadGraphMaxDegree || nodes[b].degree == kReadGraphMaxDegree) return false;
        nodes[a].ring[nodes[a].degree++] = i;
        nodes[b].ring[nodes[b].degree++] = i;
    }

    // The graph is read when it is one simple loop of single edges, with
    // doubled chains across it or not (cuts that run from points of the
    // outline to others: their copies pair up, one for the piece on each
    // side), all in one connected part. Every vertex with edges meets two
    // single edges at two different neighbours, the copies of some chain
    // links, or both; a pair of vertices is joined by at most two edges.
    auto other = [&](int edge, int node) { return from[edge] == node ? to[edge] : from[edge]; };
    auto joins = [&](int e, int f) {
        return (from[e] == from[f] && to[e] == to[f]) || (from[e] == to[f] && to[e] == from[f]);
    };
    // Whether edge e of the ring of `node` has a parallel in that ring.
    auto doubledAt = [&](int node, int e) {
        const Node& m = nodes[node];
        for (int k = 0; k < m.degree; ++k)
            if (m.ring[k] != e && joins(m.ring[k], e)) return true;
        return false;
    };
    int singles = 0, anySingle = -1, liveNodes = 0, liveEdges = 0;
    for (int k = 0; k < nodeCount; ++k) {
        const Node& m = nodes[k];
        if (m.degree == 0) continue;
        ++liveNodes;
        liveEdges += m.degree;
        int single[kReadGraphMaxDegree], ns = 0, nc = 0;
        for (int r = 0; r < m.degree; ++r) {
            const int e = m.ring[r];
            int parallels = 0;
            for (int q = 0; q < m.degree; ++q)
                if (q != r && joins(m.ring[q], e)) ++parallels;
            if (parallels > 1) return false;
            if (parallels == 0)
                single[ns++] = e;
            else
                ++nc;
        }
        // An outline vertex, with chains at it or not, or a vertex inside
        // chains (no spur of one link).
        if (ns == 2 ? other(single[0], k) == other(single[1], k) : ns != 0 || nc < 4) return false;
        if (ns > 0) anySingle = k;
        singles += ns;
    }
    singles /= 2;
    liveEdges /= 2;
    if (anySingle < 0 || singles < 3) return false;
    // The single edges close into one loop through every vertex that has
    // them.
    auto nextSingle = [&](int node, int via) {
        const Node& m = nodes[node];
        for (int r = 0; r < m.degree; ++r)
            if (m.ring[r] != via && !doubledAt(node, m.ring[r])) return m.ring[r];
        return -1;
    };
    {
        int at = anySingle, via = nextSingle(anySingle, -1), steps = 0;
        do {
            at = other(via, at);
            via = nextSingle(at, via);
            ++steps;
        } while (via >= 0 && at != anySingle && steps <= singles);
        if (at != anySingle || steps != singles) return false;
    }
    const int chainLinks = (liveEdges - singles) / 2;
    if (chainLinks > 0) {
        // One part: every vertex with edges is reached from the loop.
        bool reached[2 * kReadGraphMaxEdges] = {};
        int stack[2 * kReadGraphMaxEdges];
        int depth = 0, found = 1;
        reached[anySingle] = true;
        stack[depth++] = anySingle;
        while (depth > 0) {
            const int v = stack[--depth];
            for (int r = 0; r < nodes[v].degree; ++r) {
                const int w = other(nodes[v].ring[r], v);
                if (reached[w]) continue;
                reached[w] = true;
                ++found;
                stack[depth++] = w;
            }
        }
        if (found != liveNodes) return false;
    }

    auto X = [&](int k) { return nodes[k].vertex->GetXYZ(x); };
    auto Y = [&](int k) { return nodes[k].vertex->GetXYZ(y); };
    auto angleAt = [&](int at, int to, double start) {
        return G3Math::CalcAngle(nodes[at].vertex, nodes[to].vertex, start, x, y);
    };

    // DoubledEdgeRule::Classify: the copies not on the outline traced from
    // the highest vertex (then the rightmost) are the one-way ones.
    bool interior[kReadGraphMaxEdges] = {};
    bool blocked[kReadGraphMaxEdges] = {};
    int blockedFrom[kReadGraphMaxEdges];
    if (chainLinks > 0) {
        int top = -1;
        for (int k = 0; k < nodeCount; ++k) {
            if (nodes[k].degree == 0) continue;
            if (top < 0 || Y(k) > Y(top) || (Y(k) == Y(top) && X(k) > X(top))) {
                top = k;
            } else if (Y(k) == Y(top) && X(k) == X(top)) {
                return false;  // the part's walk order would decide
            }
        }
        bool outer[kReadGraphMaxEdges] = {};
        int start = -1;
        double startAngle = -1.0;
        for (int r = 0; r < nodes[top].degree; ++r) {
            const int e = nodes[top].ring[r];
            const double angle = angleAt(top, other(e, top), kUpAngle);
            if (angle > startAngle) {
                start = e;
                startAngle = angle;
            }
        }
        if (start < 0) return false;
        const int startEnd = other(start, top);
        int at = top, e = start;
        bool traced = false;
        for (int step = 0; step <= 2 * liveEdges + 2 && !traced; ++step) {
            const int came = at;
            at = other(e, came);
            for (int r = 0; r < nodes[came].degree; ++r)
                if (other(nodes[came].ring[r], came) == at) outer[nodes[came].ring[r]] = true;
            int next = -1, candidates = 0;
            for (int r = 0; r < nodes[at].degree; ++r)
                if (other(nodes[at].ring[r], at) != came) {
                    ++candidates;
                    next = nodes[at].ring[r];
                }
            if (candidates > 1) {
                const double base = angleAt(at, came, 0.0);
                double nextAngle = -1.0;
                next = -1;
                for (int r = 0; r < nodes[at].degree; ++r) {
                    const int f = nodes[at].ring[r];
                    if (other(f, at) == came) continue;
                    const double angle = angleAt(at, other(f, at), base);
                    if (angle > nextAngle) {
                        next = f;
                        nextAngle = angle;
                    }
                }
            }
            if (next < 0) next = e;
            e = next;
            traced = at == top && other(e, top) == startEnd;
        }
        if (traced)
            for (int i = 0; i < n; ++i) interior[i] = from[i] != to[i] && !outer[i] && doubledAt(from[i], i);
    }
    auto isBlocked = [&](int e, int node) { return blocked[e] && blockedFrom[e] == node; };

    // The walks of ExtractContours, each from the start of StartFinder and
    // SelectStartEdge, turning as WalkContour turns; any walk that would not
    // close cleanly on its start, or a tail left behind, leaves the whole
    // contour to the graph.
    struct Walked {
        int first;  // into `order`
        int count;
    };
    int order[kReadGraphMaxEdges];
    int orderCount = 0;
    Walked walks[kReadGraphMaxEdges];
    int walkCount = 0;
    int sorted[2 * kReadGraphMaxEdges];
    int chain[2 * kReadGraphMaxEdges];
    int entered[kReadGraphMaxEdges];
    bool marked[kReadGraphMaxEdges] = {};
    // StartFinder: the vertices sorted once by height, then by x and
    // creation; vertices only lose edges, so each search starts at the
    // first one that still has some.
    int sortedCount = 0;
    for (int k = 0; k < nodeCount; ++k)
        if (nodes[k].degree > 0) sorted[sortedCount++] = k;
    std::sort(sorted, sorted + sortedCount, [&](int a, int b) {
        if (Y(a) > Y(b)) return true;
        if (Y(b) > Y(a)) return false;
        if (X(a) > X(b)) return true;
        if (X(b) > X(a)) return false;
        return a < b;
    });
    int cursor = 0;
    for (;;) {
        // StartFinder::Find.
        while (cursor < sortedCount && nodes[sorted[cursor]].degree == 0) ++cursor;
        if (cursor == sortedCount) break;
        int chainCount = 0;
        double lastY = Y(sorted[cursor]);
        for (int k = cursor; k < sortedCount; ++k) {
            if (nodes[sorted[k]].degree == 0) continue;
            if (lastY - Y(sorted[k]) > G3TOL_GRAPH_START) break;
            lastY = Y(sorted[k]);
            chain[chainCount++] = sorted[k];
        }
        int top = chain[0];
        if (chainCount > 1) {
            std::sort(chain, chain + chainCount);
            top = chain[0];
            for (int k = 1; k < chainCount; ++k) {
                const double dy = Y(chain[k]) - Y(top);
                if (dy > G3TOL_GRAPH_START ||
                    (std::fabs(dy) <= G3TOL_GRAPH_START && X(chain[k]) - X(top) > G3TOL_GRAPH_START))
                    top = chain[k];
            }
        }
        // SelectStartEdge at the top, a one-way copy taken only when no
        // other edge is.
        bool anyFree = false;
        for (int r = 0; r < nodes[top].degree && !anyFree; ++r) anyFree = !isBlocked(nodes[top].ring[r], top);
        int start = -1;
        double bestKey = 0.0;
        for (int r = 0; r < nodes[top].degree; ++r) {
            const int e = nodes[top].ring[r];
            if (anyFree && isBlocked(e, top)) continue;
            const int o = other(e, top);
            const double dx = X(o) - X(top);
            const double dy = Y(o) - Y(top);
            if (std::fabs(dy) < G3TOL_GRAPH_START && dx < 0.0) {
                start = e;
                break;
            }
            const double key = std::fabs(dy) < G3TOL_GRAPH_START ? kLevelRightKey : dx / dy;
            if (start < 0 || key > bestKey) {
                start = e;
                bestKey = key;
            }
        }
        if (start < 0) return false;

        // WalkContour from the start, standing at its far end.
        const int firstTaken = orderCount;
        int vertex = other(start, top);
        int p = start;
        for (;;) {
            if (marked[p]) return false;
            marked[p] = true;
            entered[orderCount] = other(p, vertex);
            order[orderCount++] = p;
            // OnlyWayOn, then the leftmost turn.
            int next = -1, ways = 0;
            for (int r = 0; r < nodes[vertex].degree; ++r) {
                const int e = nodes[vertex].ring[r];
                if (e == p || (from[e] == from[p] && to[e] == to[p])) continue;
                ++ways;
                next = e;
            }
            if (ways == 0) return false;
            if (ways > 1) {
                const double base = angleAt(vertex, other(p, vertex), 0.0);
                double nextAngle = -1.0;
                bool nextFree = false;
                next = -1;
                for (int r = 0; r < nodes[vertex].degree; ++r) {
                    const int e = nodes[vertex].ring[r];
                    if (e == p || (from[e] == from[p] && to[e] == to[p])) continue;
                    const bool free = !isBlocked(e, vertex);
                    if (nextFree && !free) continue;
                    if (free && !nextFree) {
                        nextFree = true;
                        nextAngle = -1.0;
                    }
                    const double angle = angleAt(vertex, other(e, vertex), base);
                    if (angle > nextAngle) {
                        next = e;
                        nextAngle = angle;
                    }
                }
                if (next < 0) return false;
            }
            vertex = other(next, vertex);
            p = next;
            if (p == start) break;
        }
        // Closed on the start from the side it was left by.
        if (other(p, vertex) != entered[firstTaken] || orderCount - firstTaken < 3) return false;
        // The walked edges leave the graph in walk order; an inner copy
        // taken makes the copy beside it one-way.
        for (int k = firstTaken; k < orderCount; ++k) {
            const int e = order[k];
            blocked[e] = false;
            if (interior[e]) {
                const int at = entered[k];
                for (int r = 0; r < nodes[at].degree; ++r) {
                    const int f = nodes[at].ring[r];
                    if (f != e && other(f, at) == other(e, at)) {
                        blocked[f] = true;
                        blockedFrom[f] = at;
                    }
                }
            }
            unlink(from[e], e);
            unlink(to[e], e);
        }
        // The pruning after the walk finds no tail among its vertices.
        for (int k = firstTaken; k < orderCount; ++k) {
            for (int end : {from[order[k]], to[order[k]]}) {
                const Node& m = nodes[end];
                if (m.degree == 1 || (m.degree == 2 && joins(m.ring[0], m.ring[1]))) return false;
            }
        }
        walks[walkCount++] = Walked{firstTaken, orderCount - firstTaken};
    }

    // Each walk as the graph's walk gives it: the edges as the graph joined
    // them, with the contour vertices their ends stand for and their flags
    // without the walks' marks.
    for (int w = 0; w < walkCount; ++w) {
        G3EdgeList* loop = new G3EdgeList(facetFlags, facetSurface);
        for (int k = walks[w].first; k < walks[w].first + walks[w].count; ++k) {
            const int e = order[k];
            const int flags =
                static_cast<int>(contour->GetEdge(e)->GetFlags()) & ~static_cast<int>(G3OBJ_MARK | G3OBJ_MARK2);
            loop->AddEdge(nodes[from[e]].vertex, nodes[to[e]].vertex, nullptr, nullptr, nullptr, nullptr, flags);
        }
        loop->Normalize();
        loop->SetPlane(plane);
        loop->FormEnvelope();
        out->add(loop);
    }
    return true;
}

}  // namespace

bool& trelvik::detail::ContourShortcuts() { return contourShortcuts; }

bool G3EdgeList::TestSelfIntersections() {
    if (xCoo < 0 || yCoo < 0) return false;
    G3LineSegmentIntersector intersector(xCoo, yCoo);
    AddEdgeSegments(this, &intersector);
    return intersector.IntersectionExists();
}

void G3EdgeList::FindSelfIntersections(G3Surface* surface) {
    if (xCoo < 0 || yCoo < 0 || count == 0) return;
    // A few edges that cannot cross give the sweep nothing to report.
    if (contourShortcuts && count <= kPairTestMaxEdges && !MayReportCrossing(this, xCoo, yCoo)) return;
    G3LineSegmentIntersector intersector(xCoo, yCoo);
    AddEdgeSegments(this, &intersector);
    CrossingList loader(this);
    intersector.FindIntersections(&loader);
    loader.SplitEdges(surface, xCoo, yCoo);
}

void G3EdgeList::SplitEdge(G3Surface* surface, G3Edge* edge, int n, G3Vertex** vertices, G3Edge** pieces) {
    G3Vertex* v1 = edge->GetVertex1();
    G3Vertex* v2 = edge->GetVertex2();
    const bool corners = edge->HasGeometry();
    G3Normal* n1 = nullptr;
    G3Normal* n2 = nullptr;
    G3TexCoo* t1 = nullptr;
    G3TexCoo* t2 = nullptr;
    if (corners) edge->GetNormals(1, &n1, &t1, &n2, &t2);
    for (int k = 0; k <= n; ++k) {
        G3Vertex* a = k == 0 ? v1 : vertices[k - 1];
        G3Vertex* b = k == n ? v2 : vertices[k];
        G3Edge* piece = new G3Edge(a, b);
        piece->SetFacet1(edge->GetFacet1());
        piece->SetFacet2(edge->GetFacet2());
        piece->SetFlags(edge->GetFlags());
        if (corners) {
            for (int end = 0; end < 2; ++end) {
                G3Vertex* at = end == 0 ? a : b;
                G3Normal* ni = nullptr;
                G3TexCoo* ti = nullptr;
                G3Edge::Interpolate(v1, n1, t1, v2, n2, t2, at->GetXYZ(), &ni, &ti);
                G3Normal* sn = ni != nullptr ? surface->AddNormal(ni) : nullptr;
                G3TexCoo* st = ti != nullptr ? surface->AddTexCoo(ti) : nullptr;
                if (end == 0) {
                    piece->SetFacet1V1(sn, st);
                    piece->SetFacet2V1(sn, st);
                } else {
                    piece->SetFacet1V2(sn, st);
                    piece->SetFacet2V2(sn, st);
                }
                delete ni;
                delete ti;
            }
        }
        pieces[k] = piece;
    }
}

void G3EdgeList::RemoveTailVertex(G3Surface* graph) {
    GArrayCollection* vertices = graph->GetVertexList();
    if (vertices == nullptr) return;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = vertices->size() - 1; i >= 0; --i) {
            G3Edge* tail[2];
            const int n = TailEdgesOf(static_cast<G3Vertex*>(vertices->get(i)), tail);
            for (int k = 0; k < n; ++k) graph->RemoveEdge(tail[k]);
            if (n > 0) changed = true;
        }
    }
}

G3Edge* G3EdgeList::FindLegalEdge(G3Surface* graph, int x, int y, G3Vertex** vertex) {
    GArrayCollection* vertices = graph->GetVertexList();
    if (vertices == nullptr) return nullptr;
    G3Vertex* top = nullptr;
    for (int i = 0; i < vertices->size(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(vertices->get(i));
        if (!v->HasEdges()) continue;
        if (top == nullptr || IsBetterStart(v, top, x, y)) top = v;
    }
    if (top == nullptr) return nullptr;
    return SelectStartEdge(top, x, y, vertex);
}

G3EdgeList* G3EdgeList::RemoveContour(G3Surface* graph, G3Edge* start, G3Vertex* vertex, int x, int y,
                                      int facetFlags, int facetSurface) {
    if (graph == nullptr || start == nullptr || vertex == nullptr) return nullptr;
    return WalkContour(graph, start, vertex, x, y, facetFlags, facetSurface, nullptr);
}

void G3EdgeList::RemoveSelfIntersections(GArrayCollection* out, G3Surface* surface, bool remesh,
                                         UNION_EDGE_ALG mode, int) {
    if (xCoo < 0 || yCoo < 0) return;  // no plane: no projection to work in
    FindSelfIntersections(surface);
    const bool loop = mode == UNION_EDGE_REPLACE_PAIR && contourShortcuts &&
                      ReadLoopGraph(this, xCoo, yCoo, facetFlags, facetSurface, out, plane);
    if (!loop) {
        G3EdgeListSurface graph(xCoo, yCoo, this);
        BuildGraph(this, &graph, mode);
        if (mode == UNION_EDGE_KEEP_ALL) graph.RemoveOverlappedEdges();
        ExtractContours(&graph, facetFlags, facetSurface, out, plane, mode == UNION_EDGE_REPLACE_PAIR);
    }
    if (remesh && out->size() > 0) {
        // What RemeshContours does; bridging only ever starts from a hole,
        // so a set without one is left as the classification made it. Both
        // searches of the classification answer alike; for the few pieces
        // a cut facet mostly falls into, testing every pair is cheaper than
        // building the box index.
        ClassifyContours(out, out->size() > kPairwiseContourLimit);
        if (out->size() > 1 && HasInnerContour(out)) Link(out, surface, 0);
    }
    for (int i = out->size() - 1; i >= 0; --i) {
        trelvik::detail::FaceAlongPlane(static_cast<G3EdgeList*>(out->get(i)), plane);
    }
}

void G3EdgeList::FormContours(GArrayCollection* out) {
    int x = xCoo;
    int y = yCoo;
    if (x < 0 || y < 0) {
        // No plane yet: take the axes from the vertices, leaving this contour
        // as it is.
        double formed[4] = {0.0, 0.0, 0.0, 0.0};
        G3EdgeListVertexIterator it(this);
        x = y = -1;
        G3Math::FormMaxPlaneCoo(&it, &x, &y, formed);
        if (x < 0 || y < 0) return;
    }
    G3EdgeListSurface graph(x, y, this);
    BuildGraph(this, &graph, UNION_EDGE_CANCEL_PAIR);
    ExtractContours(&graph, facetFlags, facetSurface, out, nullptr, false);
}
