/*
 * Checks and measures a surface's linked structure for tests. CheckTopology checks that ids match
 * pool indices, then walks every facet loop while counting side visits, then every vertex edge
 * list while counting end visits. Its final edge pass checks each edge against those counts and
 * its corner data. It stops at the first fault and returns its text, or an empty string when there
 * is none. Measure derives pair counts, components, fans and orientation with union-find and the
 * same head-to-tail walk, and LoopMeasures supplies area and volume. The assertion wrappers run
 * CheckTopology first, so the measures only run on a structure that passed it.
 */
#include "support/SurfaceChecker.h"

#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

namespace {

template <class T>
T* At(GArrayCollection* pool, int i) {
    return static_cast<T*>(pool->get(i));
}

// A missing pool counts as empty; IdsMatch and InPool rely on this for absent normal or texture
// pools.
int Size(GArrayCollection* pool) { return pool ? pool->size() : 0; }

// The element at its id in the pool, i.e. a member of that pool.
template <class T>
bool InPool(GArrayCollection* pool, const T* element) {
    // Null counts as a member, so free sides and absent corners pass.
    if (element == nullptr) return true;
    const long id = element->GetId();
    // The id is range-checked before get. The slot must then hold this very pointer, which catches
    // an element carrying the id of another.
    return id >= 0 && id < Size(pool) && pool->get(static_cast<int>(id)) == element;
}

std::string IdsMatch(GArrayCollection* pool, const char* kind) {
    for (int i = 0; i < Size(pool); ++i) {
        if (At<G3Obj>(pool, i)->GetId() != i) {
            std::ostringstream out;
            out << kind << " at index " << i << " has id " << At<G3Obj>(pool, i)->GetId();
            return out.str();
        }
    }
    return std::string();
}

// One pass of a facet loop: the edge and the vertex the loop enters it at.
struct Step {
    G3Edge* edge;
    G3Vertex* from;
};

// Orders the loop's edges head to tail: each edge starts where the previous
// one ended and the last ends where the first started. The loop's direction
// is the one in which the first edge leads on to the second; when both
// directions walk (a degenerate loop), the one from the first edge's first
// vertex is taken. Empty when it walks, else the fault.
std::string WalkHeadToTail(int facetId, const std::vector<G3Edge*>& edges, std::vector<Step>* steps) {
    // best keeps the longer head-to-tail run of the two starts, so the fault can name where the
    // loop breaks.
    std::size_t best = 0;
    G3Vertex* bestEnd = nullptr;
    for (G3Vertex* start : {edges[0]->GetVertex1(), edges[0]->GetVertex2()}) {
        steps->clear();
        G3Vertex* at = start;
        std::size_t k = 0;
        // The walk stops at the first edge that does not touch the current vertex. For the edges
        // (A,B), (B,C), (C,A), starting at A gives A->B->C->A with k = 3 and a return. Starting at
        // B moves to A, then fails at (B,C) with k = 1.
        for (; k < edges.size() && edges[k]->HasVertex(at); ++k) {
            steps->push_back(Step{edges[k], at});
            at = edges[k]->GetOtherVertex(at);
        }
        if (k == edges.size() && at == start) return std::string();
        // The first start is always recorded. On a tie the first start is kept.
        if (k > best || bestEnd == nullptr) {
            best = k;
            bestEnd = at;
        }
    }
    steps->clear();
    std::ostringstream fault;
    // best is at least 1, since edge 0 holds either start. best equal to the size means every edge
    // chained but the walk ended away from its start.
    if (best == edges.size())
        fault << "facet " << facetId << " loop does not close";
    else
        fault << "facet " << facetId << " loop breaks between edges " << edges[best - 1]->GetId() << " and "
              << edges[best]->GetId();
    return fault.str();
}

// A loop that passes two vertices twice in a row (two consecutive edges,
// the last and the first included, joining the same pair) runs straight
// back along the edge it came by: the facet lies on both sides of that
// pair and the direction of the second edge cannot be read from the loop.
// A bridge to a hole passes its pair twice, but never in a row.
std::string CheckNoTurnBack(int facetId, const std::vector<G3Edge*>& edges) {
    const std::size_t n = edges.size();
    for (std::size_t k = 0; k < n; ++k) {
        const G3Edge* a = edges[k];
        const G3Edge* b = edges[(k + 1) % n];
        // Both ends of b lie on a, so the two edges join the same pair. The wrap at k = n - 1
        // compares the last edge with the first.
        if (a->HasVertex(b->GetVertex1()) && a->HasVertex(b->GetVertex2())) {
            std::ostringstream fault;
            fault << "facet " << facetId << " lies on both sides of edges " << a->GetId() << " and " << b->GetId()
                  << ", which follow each other between the same two vertices";
            return fault.str();
        }
    }
    return std::string();
}

// The facet's vertex iterator must yield one vertex per edge, the one at
// which the loop enters it: edge k joins yields k and k + 1 (the last edge
// the last yield and the first), so no vertex comes twice in a row.
std::string CheckVertexIterator(G3Facet* f, const std::vector<G3Edge*>& edges) {
    std::vector<G3Vertex*> yields;
    G3FacetVertexIterator it(f);
    while (it.hasNext() && yields.size() <= edges.size()) yields.push_back(static_cast<G3Vertex*>(it.next()));
    std::ostringstream fault;
    if (yields.size() != edges.size()) {
        fault << "facet " << f->GetId() << " vertex iterator yields " << yields.size() << " vertices for "
              << edges.size() << " edges";
        return fault.str();
    }
    const std::size_t n = edges.size();
    for (std::size_t k = 0; k < n; ++k) {
        G3Vertex* from = yields[k];
        G3Vertex* to = yields[(k + 1) % n];
        // Consecutive yields must differ and both lie on edge k.
        if (from == to || !edges[k]->HasVertex(from) || !edges[k]->HasVertex(to)) {
            fault << "facet " << f->GetId() << " vertex iterator yields vertex " << from->GetId() << " then "
                  << to->GetId() << " along edge " << edges[k]->GetId();
            return fault.str();
        }
    }
    return std::string();
}

// The edges of a facet's loop in order; false when the loop is longer than
// `limit` (it does not end).
bool LoopEdges(G3Facet* f, int limit, std::vector<G3Edge*>* out) {
    out->clear();
    // Follows the link of the side f holds. The limit is the edge count, so a cycling loop ends
    // with false.
    for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) {
        if (static_cast<int>(out->size()) >= limit) return false;
        out->push_back(e);
    }
    return true;
}

// Sum over the loop of p_i x p_(i+1) (twice the vector area) and of
// p_0 . (p_i x p_(i+1)) (six times the signed cone volume from the origin).
void LoopMeasures(G3Facet* f, double area[3], double* volume6) {
    std::vector<const double*> p;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) p.push_back(static_cast<G3Vertex*>(it.next())->GetXYZ());
    area[0] = area[1] = area[2] = 0.0;
    *volume6 = 0.0;
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = p[i];
        const double* b = p[(i + 1) % n];
        // The cross product a x b.
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        area[0] += c[0];
        area[1] += c[1];
        area[2] += c[2];
    }
    // Divergence theorem with the field x/3: the facet contributes
    // (1/3) (a . n A) = (1/6) p_0 . (sum of p_i x p_(i+1)) for any point a
    // of its plane; any vertex will do.
    if (n > 0) *volume6 = p[0][0] * area[0] + p[0][1] * area[1] + p[0][2] * area[2];
}

// Union-find over small dense index ranges.
class Groups {
public:
    // Each index starts as its own root.
    explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
    std::size_t Find(std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    // Count below counts the remaining roots, one per group.
    void Join(std::size_t a, std::size_t b) { parent[Find(a)] = Find(b); }
    std::size_t Count() {
        std::size_t n = 0;
        for (std::size_t i = 0; i < parent.size(); ++i) n += Find(i) == i ? 1 : 0;
        return n;
    }

private:
    std::vector<std::size_t> parent;
};

}  // namespace

std::string CheckTopology(G3Surface* s, const CheckOptions& options) {
    std::ostringstream fault;
    GArrayCollection* vertices = s->GetVertexList();
    GArrayCollection* edges = s->GetEdgeList();
    GArrayCollection* facets = s->GetFacetList();
    GArrayCollection* normals = s->GetNormalList();
    GArrayCollection* texCoos = s->GetTexCooList();
    const int nv = Size(vertices), ne = Size(edges), nf = Size(facets);

    // The poly-edge pool is checked for ids too; an id fault in any pool ends the check before
    // loops are read.
    for (auto [pool, kind] : {std::pair<GArrayCollection*, const char*>{vertices, "vertex"},
                              {edges, "edge"},
                              {facets, "facet"},
                              {normals, "normal"},
                              {texCoos, "texture coordinate"},
                              {s->GetPolyEdgeList(), "poly-edge"}}) {
        std::string m = IdsMatch(pool, kind);
        if (!m.empty()) return m;
    }

    // Facet loops. sideVisits counts the loop passes through each side.
    std::vector<int> sideVisits(static_cast<std::size_t>(ne) * 2, 0);
    std::vector<G3Edge*> loop;
    std::vector<Step> steps;
    // Each loop pass adds one to sideVisits at 2 * id, plus 1 when the facet is on side 2. The
    // edge pass later requires exactly one pass per held side.
    for (int i = 0; i < nf; ++i) {
        G3Facet* f = At<G3Facet>(facets, i);
        if (f->GetParentSurface() != s) return "facet " + std::to_string(i) + " has another parent surface";
        if (!f->HasEdges()) {
            // An empty facet is accepted only under allowUnreferenced and only when its last edge
            // is also null.
            if (options.allowUnreferenced && f->GetLastEdge() == nullptr) continue;
            return "facet " + std::to_string(i) + " has no edges";
        }
        if (!LoopEdges(f, ne, &loop)) return "facet " + std::to_string(i) + " loop does not end";
        for (G3Edge* e : loop) {
            // Pool membership is checked before the edge's id indexes sideVisits.
            if (!InPool(edges, e)) return "facet " + std::to_string(i) + " loop leaves the edge pool";
            const bool on1 = e->GetFacet1() == f, on2 = e->GetFacet2() == f;
            // on1 == on2 means the edge holds f on both sides or on neither.
            if (on1 == on2) {
                fault << "edge " << e->GetId() << " in the loop of facet " << i << " holds it on "
                      << (on1 ? "both sides" : "no side");
                return fault.str();
            }
            ++sideVisits[static_cast<std::size_t>(e->GetId()) * 2 + (on1 ? 0 : 1)];
        }
        // The walked loop must end at the facet's stored last edge.
        if (loop.back() != f->GetLastEdge())
            return "facet " + std::to_string(i) + " loop does not end at its last edge";
        if (loop.size() < 3) return "facet " + std::to_string(i) + " has fewer than three edges";
        // The head-to-tail walk runs before the iterator and turn-back checks, which assume each
        // edge meets the next.
        std::string walk = WalkHeadToTail(i, loop, &steps);
        if (!walk.empty()) return walk;
        std::string yields = CheckVertexIterator(f, loop);
        if (!yields.empty()) return yields;
        std::string turn = CheckNoTurnBack(i, loop);
        if (!turn.empty()) return turn;
    }

    // Vertex edge lists.
    std::vector<int> endVisits(static_cast<std::size_t>(ne) * 2, 0);
    // Vertices used only by poly-edges may have no edges.
    std::set<const G3Vertex*> onPolyEdges;
    for (int i = 0; i < Size(s->GetPolyEdgeVertexList()); ++i)
        onPolyEdges.insert(At<G3Vertex>(s->GetPolyEdgeVertexList(), i));
    for (int i = 0; i < nv; ++i) {
        G3Vertex* v = At<G3Vertex>(vertices, i);
        if (!v->HasEdges()) {
            if (v->GetLastEdge() != nullptr) return "vertex " + std::to_string(i) + " has a last edge but no first";
            if (!options.allowUnreferenced && onPolyEdges.count(v) == 0)
                return "vertex " + std::to_string(i) + " has no edges";
            continue;
        }
        int count = 0;
        G3Edge* previous = nullptr;
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
            if (!InPool(edges, e)) return "vertex " + std::to_string(i) + " list leaves the edge pool";
            // More entries than edges in the pool means the list cycles.
            if (++count > ne) return "vertex " + std::to_string(i) + " list does not end";
            if (!e->HasVertex(v)) {
                fault << "edge " << e->GetId() << " in the list of vertex " << i << " does not end there";
                return fault.str();
            }
            // End 0 is vertex1. A second visit to the same end means the edge appears twice in
            // this list.
            const int end = e->GetVertex1() == v ? 0 : 1;
            if (++endVisits[static_cast<std::size_t>(e->GetId()) * 2 + end] > 1) {
                fault << "edge " << e->GetId() << " is twice in the list of vertex " << i;
                return fault.str();
            }
            previous = e;
        }
        // previous is non-null here because HasEdges held.
        if (previous != v->GetLastEdge()) return "vertex " + std::to_string(i) + " list does not end at its last edge";
    }

    // Edges.
    std::set<const G3Obj*> usedNormals, usedTexCoos;
    for (int i = 0; i < ne; ++i) {
        G3Edge* e = At<G3Edge>(edges, i);
        const std::string name = "edge " + std::to_string(i);
        // Self-joins are rejected first; InPool lets null through, hence the explicit null tests.
        if (e->GetVertex1() == e->GetVertex2()) return name + " joins a vertex to itself";
        if (!InPool(vertices, e->GetVertex1()) || !InPool(vertices, e->GetVertex2()) || !e->GetVertex1() ||
            !e->GetVertex2())
            return name + " names a vertex outside the pool";
        if (!InPool(facets, e->GetFacet1()) || !InPool(facets, e->GetFacet2()))
            return name + " names a facet outside the pool";
        const bool hasFacet = e->GetFacet1() || e->GetFacet2();
        const std::size_t ends = static_cast<std::size_t>(i) * 2;
        // Each end must sit exactly once in its vertex's list.
        const bool inLists = endVisits[ends] == 1 && endVisits[ends + 1] == 1;
        // A facetless edge may stay out of the lists only under allowUnreferenced.
        if (!inLists && (hasFacet || !options.allowUnreferenced)) return name + " is not in both vertices' lists";
        if (!hasFacet && !options.allowUnreferenced) return name + " has no facet";
        G3Facet* sides[2] = {e->GetFacet1(), e->GetFacet2()};
        G3Edge* links[2] = {e->GetFacet1Edge(), e->GetFacet2Edge()};
        for (int k = 0; k < 2; ++k) {
            const int visits = sideVisits[static_cast<std::size_t>(i) * 2 + k];
            // A held side must be passed exactly once by its facet's loop.
            if (sides[k] != nullptr && visits != 1) {
                fault << name << " side " << k + 1 << " is passed " << visits << " times by its facet's loop";
                return fault.str();
            }
            // A free side may carry no loop link.
            if (sides[k] == nullptr && links[k] != nullptr) return name + " has a loop link on a free side";
        }
        if (e->HasGeometry()) {
            G3Normal* n[4];
            G3TexCoo* t[4] = {};
            n[0] = e->GetFacet1V1(&t[0]);
            n[1] = e->GetFacet1V2(&t[1]);
            n[2] = e->GetFacet2V1(&t[2]);
            n[3] = e->GetFacet2V2(&t[3]);
            for (int k = 0; k < 4; ++k) {
                if (!InPool(normals, n[k])) return name + " names a normal outside the pool";
                if (!InPool(texCoos, t[k])) return name + " names a texture coordinate outside the pool";
                if (n[k]) usedNormals.insert(n[k]);
                if (t[k]) usedTexCoos.insert(t[k]);
            }
        }
    }
    // All named corners passed InPool, so set size equals pool size only when every element is
    // named at least once.
    if (!options.allowUnreferenced) {
        if (static_cast<int>(usedNormals.size()) != Size(normals)) return "a normal is named by no corner";
        if (static_cast<int>(usedTexCoos.size()) != Size(texCoos)) return "a texture coordinate is named by no corner";
    }
    return std::string();
}

std::string CheckPlanes(G3Surface* s, double tolerance) {
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = At<G3Facet>(s->GetFacetList(), i);
        const double* p = f->GetPlane();
        std::ostringstream fault;
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Written as !(x <= tol) so NaN fails too.
        if (!(std::fabs(length - 1.0) <= tolerance)) {
            fault << "facet " << i << " plane normal has length " << length;
            return fault.str();
        }
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            const double* x = static_cast<G3Vertex*>(it.next())->GetXYZ();
            const double d = p[0] * x[0] + p[1] * x[1] + p[2] * x[2] + p[3];
            if (!(std::fabs(d) <= tolerance)) {
                fault << "facet " << i << " plane misses a vertex by " << d;
                return fault.str();
            }
        }
        double area[3], v6;
        LoopMeasures(f, area, &v6);
        const double a = std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]);
        // Loops with almost no area are skipped, since their turn has no usable direction.
        if (a <= tolerance) continue;
        // Cosine between the plane normal and the twice-area vector. Near 1 means the normal
        // points the way the loop turns counter-clockwise.
        const double cosine = (p[0] * area[0] + p[1] * area[1] + p[2] * area[2]) / (length * a);
        if (!(cosine >= 1.0 - tolerance)) {
            fault << "facet " << i << " plane normal makes cosine " << cosine << " with its loop's turn";
            return fault.str();
        }
    }
    return std::string();
}

int EulerCharacteristic(G3Surface* s) { return s->GetVertexCount() - s->GetEdgeCount() + s->GetFacetCount(); }

double SignedVolume(G3Surface* s) {
    double sum = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        double area[3], v6;
        LoopMeasures(At<G3Facet>(s->GetFacetList(), i), area, &v6);
        sum += v6;
    }
    // For the unit cube, the three faces at x, y, z = 1 give 2 each and the others 0, so 6 / 6 =
    // 1.
    return sum / 6.0;
}

double SurfaceArea(G3Surface* s) {
    double sum = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        double area[3], v6;
        LoopMeasures(At<G3Facet>(s->GetFacetList(), i), area, &v6);
        // Half the length of the twice-area vector.
        sum += 0.5 * std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]);
    }
    return sum;
}

SurfaceMeasures Measure(G3Surface* s) {
    SurfaceMeasures m;
    GArrayCollection* vertexPool = s->GetVertexList();
    GArrayCollection* edgePool = s->GetEdgeList();
    GArrayCollection* facetPool = s->GetFacetList();
    m.vertices = Size(vertexPool);
    m.edges = Size(edgePool);
    m.facets = Size(facetPool);
    m.euler = m.vertices - m.edges + m.facets;

    struct Pair {
        int sides = 0;   // a double-sided facet counting 2
        int facets = 0;  // each facet side once
        // A loop pass from the lower vertex id to the higher adds 1; the other way subtracts 1.
        int turns = 0;  // passes from the lower to the higher id minus the other way
    };
    // The key ignores edge direction, so all edges of one vertex pair share an entry.
    auto key = [](const G3Edge* e) {
        const long a = e->GetVertex1()->GetId(), b = e->GetVertex2()->GetId();
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    };
    std::map<std::pair<long, long>, Pair> pairs;
    Groups components(static_cast<std::size_t>(m.vertices));
    for (int i = 0; i < m.edges; ++i) {
        G3Edge* e = At<G3Edge>(edgePool, i);
        Pair& p = pairs[key(e)];
        for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()}) {
            if (f == nullptr)
                ++m.freeSides;
            else {
                // A double-sided facet counts 2, so on its own it leaves the pair even.
                p.sides += f->GetDoubleSided() ? 2 : 1;
                ++p.facets;
            }
        }
        // Components come from edges only; a vertex with no edges is a component of its own.
        components.Join(static_cast<std::size_t>(e->GetVertex1()->GetId()),
                        static_cast<std::size_t>(e->GetVertex2()->GetId()));
    }
    std::vector<G3Edge*> loop;
    std::vector<Step> steps;
    for (int i = 0; i < m.facets; ++i) {
        G3Facet* f = At<G3Facet>(facetPool, i);
        // Double-sided facets and loops that fail the walk add no turns.
        if (f->GetDoubleSided() || !f->HasEdges() || !LoopEdges(f, m.edges, &loop)) continue;
        if (!WalkHeadToTail(i, loop, &steps).empty()) continue;
        for (const Step& step : steps) {
            const G3Edge* e = step.edge;
            const bool forward = step.from == e->GetVertex1();
            const bool lowFirst = e->GetVertex1()->GetId() < e->GetVertex2()->GetId();
            // For an edge whose vertex ids are 3 then 7, a pass from vertex1 gives +1. A neighbour
            // passing 7 to 3 gives -1, and the pair totals 0.
            pairs[key(e)].turns += forward == lowFirst ? 1 : -1;
        }
    }
    for (const auto& entry : pairs) {
        const Pair& p = entry.second;
        // Orientation is judged only on pairs with an even number of sides.
        if (p.sides % 2 != 0)
            ++m.openPairs;
        else if (p.turns != 0)
            ++m.misorientedPairs;
        // More than two facet sides meet at the pair.
        if (p.facets > 2) ++m.nonManifoldPairs;
    }
    m.vertexPairs = static_cast<int>(pairs.size());
    // V - P + F, with P the number of distinct joined vertex pairs.
    m.pairEuler = m.vertices - m.vertexPairs + m.facets;
    m.components = static_cast<int>(components.Count());

    // Fans at each vertex: its facets joined through the edges there that
    // carry two facets.
    for (int i = 0; i < m.vertices; ++i) {
        G3Vertex* v = At<G3Vertex>(vertexPool, i);
        std::map<const G3Facet*, std::size_t> index;
        std::vector<std::pair<std::size_t, std::size_t>> joins;
        int count = 0;
        // The count caps the walk in case the list cycles.
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr && count <= m.edges; e = e->GetVertexLink(v), ++count) {
            G3Facet* f1 = e->GetFacet1();
            G3Facet* f2 = e->GetFacet2();
            for (G3Facet* f : {f1, f2})
                if (f != nullptr) index.emplace(f, index.size());
            // Only edges with a facet on each side join fans. A bridge edge joins a facet to
            // itself.
            if (f1 != nullptr && f2 != nullptr) joins.emplace_back(index[f1], index[f2]);
        }
        Groups fans(index.size());
        for (const auto& j : joins) fans.Join(j.first, j.second);
        // More than one fan means the facets pinch at v, as at the shared corner of
        // MakeTwoBoxesSharingVertex.
        if (fans.Count() > 1) ++m.nonManifoldVertices;
    }

    m.volume = SignedVolume(s);
    m.area = SurfaceArea(s);
    return m;
}

::testing::AssertionResult IsConsistent(G3Surface* s, const CheckOptions& options) {
    // Uses the given options; the closed-solid checks below use the defaults.
    const std::string fault = CheckTopology(s, options);
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

::testing::AssertionResult IsClosedSolid(G3Surface* s, double volume, int euler, double tolerance) {
    const std::string fault = CheckTopology(s);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    // The kernel's own closed flag must also agree.
    if (!s->GetClosed()) return ::testing::AssertionFailure() << "the surface is not closed";
    // Plain V - E + F, so expected values must allow one less per bridge.
    if (EulerCharacteristic(s) != euler)
        return ::testing::AssertionFailure() << "V - E + F is " << EulerCharacteristic(s) << ", expected " << euler;
    const double v = SignedVolume(s);
    if (!(std::fabs(v - volume) <= tolerance))
        return ::testing::AssertionFailure() << "volume is " << v << ", expected " << volume;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsClosedManifold(G3Surface* s, int genus, double volume, double tolerance) {
    const std::string fault = CheckTopology(s);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    // The tests run in order: closure, flag, pair and vertex manifoldness, orientation, one
    // component, V - P + F, then volume.
    const SurfaceMeasures m = Measure(s);
    if (!m.Closed()) return ::testing::AssertionFailure() << m.openPairs << " vertex pairs have an odd number of sides";
    if (!s->GetClosed()) return ::testing::AssertionFailure() << "the surface does not report itself closed";
    if (m.nonManifoldPairs != 0)
        return ::testing::AssertionFailure() << m.nonManifoldPairs << " vertex pairs have more than two sides";
    if (m.nonManifoldVertices != 0)
        return ::testing::AssertionFailure() << m.nonManifoldVertices << " vertices have more than one fan";
    if (m.misorientedPairs != 0)
        return ::testing::AssertionFailure() << m.misorientedPairs << " vertex pairs are passed one way by both sides";
    if (m.components != 1) return ::testing::AssertionFailure() << m.components << " components";
    if (m.pairEuler != 2 - 2 * genus)
        return ::testing::AssertionFailure() << "V - P + F is " << m.pairEuler << ", expected " << 2 - 2 * genus;
    if (!(std::fabs(m.volume - volume) <= tolerance))
        return ::testing::AssertionFailure() << "volume is " << m.volume << ", expected " << volume;
    return ::testing::AssertionSuccess();
}

}  // namespace trelvik_test
