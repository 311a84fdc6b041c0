// Classification of each operand's vertices and facets against the other
// operand: random rays with parity counting, spread by a flood through the
// edges that the cut curve (vertices classed SURF_ON) stops.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>
#include <trelvik/operations/detail/G3PrefetchLoops.h>

using namespace trelvik::detail;

namespace {

SURF_CLASSIFY ClassOf(G3Vertex* v) { return G3BooleanVertexData::Of(v)->GetClass(); }

// A point strictly inside f on its projection axes; false when none is
// found.
bool PointInside(G3Facet* f, double* p) {
    int i = 0, j = 1;
    f->GetMaxCoo(&i, &j);
    return f->GeneratePointInFacetConcave(i, j, p);
}

// Below this many vertices the flood walks the edges themselves.
constexpr int kFloodGraphMinVertices = 1024;

// A surface's vertices and edges as arrays of pool indices, for the flood:
// on a large surface the edges around a vertex lie wherever the pools put
// them, and the flood, walking them one link after another in an order no
// hint can foresee, mostly waits on memory. The arrays are filled by walks
// in pool order, which can be fetched ahead, and are small enough to stay
// in the cache while the flood runs.
struct FloodGraph {
    std::vector<G3BooleanVertexData*> record;  // per vertex
    std::vector<int> first;                    // per vertex: its first edge, -1 for none
    std::vector<int> end1, end2;               // per edge: its two vertices
    std::vector<int> link1, link2;             // per edge: the next edge at each end, -1 for none

    // False when an element's id is not its pool index (the arrays would
    // not stand for the links then).
    bool Build(G3Surface* s) {
        GArrayCollection* vertices = s->GetVertexList();
        GArrayCollection* edges = s->GetEdgeList();
        const int nv = vertices != nullptr ? vertices->size() : 0;
        const int ne = edges != nullptr ? edges->size() : 0;
        auto index = [](GArrayCollection* pool, int size, const G3Obj* x, int* at) {
            if (x == nullptr) {
                *at = -1;
                return true;
            }
            const long id = x->GetId();
            if (id < 0 || id >= size || pool->get(static_cast<int>(id)) != x) return false;
            *at = static_cast<int>(id);
            return true;
        };
        constexpr int kAhead = 8;
        record.resize(static_cast<std::size_t>(nv));
        first.resize(static_cast<std::size_t>(nv));
        for (int i = 0; i < nv; ++i) {
            if (i + kAhead < nv) __builtin_prefetch(static_cast<G3Vertex*>(vertices->get(i + kAhead))->GetFirstEdge());
            G3Vertex* v = static_cast<G3Vertex*>(vertices->get(i));
            int self = 0;
            if (!index(vertices, nv, v, &self) || self != i) return false;
            if (!index(edges, ne, v->GetFirstEdge(), &first[static_cast<std::size_t>(i)])) return false;
            record[static_cast<std::size_t>(i)] = G3BooleanVertexData::Of(v);
        }
        end1.resize(static_cast<std::size_t>(ne));
        end2.resize(static_cast<std::size_t>(ne));
        link1.resize(static_cast<std::size_t>(ne));
        link2.resize(static_cast<std::size_t>(ne));
        for (int j = 0; j < ne; ++j) {
            if (j + kAhead < ne) {
                const G3Edge* ahead = static_cast<G3Edge*>(edges->get(j + kAhead));
                __builtin_prefetch(ahead->GetVertex1());
                __builtin_prefetch(ahead->GetVertex2());
                __builtin_prefetch(ahead->GetVertex1Edge());
                __builtin_prefetch(ahead->GetVertex2Edge());
            }
            const G3Edge* e = static_cast<G3Edge*>(edges->get(j));
            const std::size_t at = static_cast<std::size_t>(j);
            if (!index(vertices, nv, e->GetVertex1(), &end1[at]) || !index(vertices, nv, e->GetVertex2(), &end2[at]) ||
                !index(edges, ne, e->GetVertex1Edge(), &link1[at]) || !index(edges, ne, e->GetVertex2Edge(), &link2[at]))
                return false;
            if (end1[at] < 0 || end2[at] < 0) return false;
        }
        return true;
    }
};

// SetClassify over the arrays: the same classes set in the same order, the
// edges around v taken in the order of its edge list (G3Edge::GetVertexLink,
// G3Edge::GetOtherVertex), the same depth limit.
void FloodThrough(const FloodGraph& g, int v, SURF_CLASSIFY c, int* depth) {
    g.record[static_cast<std::size_t>(v)]->SetClass(c);
    if (*depth > kFloodMaxDepth) return;
    ++*depth;
    for (int e = g.first[static_cast<std::size_t>(v)]; e >= 0;) {
        const std::size_t at = static_cast<std::size_t>(e);
        const bool atFirstEnd = g.end1[at] == v;
        const int w = atFirstEnd ? g.end2[at] : g.end1[at];
        if (g.record[static_cast<std::size_t>(w)]->GetClass() == SURF_UNKNOWN) FloodThrough(g, w, c, depth);
        e = atFirstEnd ? g.link1[at] : g.link2[at];
    }
    --*depth;
}

}  // namespace

SURF_CLASSIFY G3BooleanCalculator::ClassifyVertex(double* p, GArrayCollection* facets) {
    const double length = CastLength(p);
    for (int attempt = 0; attempt < kClassifyRayTries; ++attempt) {
        double q[3];
        GenerateRandomRay(p, q, length);
        const SURF_CLASSIFY c = PointParity(p, q, facets, nullptr);
        if (c != SURF_UNKNOWN) return c;
    }
    return SURF_UNKNOWN;
}

void G3BooleanCalculator::SetClassify(G3Vertex* v, SURF_CLASSIFY c) {
    G3BooleanVertexData::Of(v)->SetClass(c);
    if (floodDepth > kFloodMaxDepth) return;
    ++floodDepth;
    // The edges of v sit on the stack from `base`; deeper calls push above
    // them and truncate back before they return, so indexes base .. end
    // stay v's edges.
    const int base = edgeStack->size();
    // v's edge list in G3VertexEdgeIterator's order. The flood mostly waits
    // on memory: each neighbour is fetched as its edge is met, then the
    // neighbours' records and first edges, which the tests below and the
    // floods from them read next (hints only).
    for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
        __builtin_prefetch(e->GetOtherVertex(v));
        edgeStack->add(e);
    }
    const int end = edgeStack->size();
    for (int k = base; k < end; ++k) {
        const G3Vertex* w = static_cast<G3Edge*>(edgeStack->get(k))->GetOtherVertex(v);
        __builtin_prefetch(w->GetExData());
        __builtin_prefetch(w->GetFirstEdge());
    }
    for (int k = base; k < end; ++k) {
        G3Vertex* w = static_cast<G3Edge*>(edgeStack->get(k))->GetOtherVertex(v);
        if (ClassOf(w) == SURF_UNKNOWN) SetClassify(w, c);
    }
    edgeStack->size(base);
    --floodDepth;
}

void G3BooleanCalculator::ClassifyVertices(G3Surface* s, GArrayCollection* otherFacets) {
    GTrace("Classify vertices");
    GArrayCollection* vertices = s->GetVertexList();
    if (clipCode == GCLIP_OUTSIDE) {
        for (int n = 0; n < vertices->size(); ++n)
            G3BooleanVertexData::Of(static_cast<G3Vertex*>(vertices->get(n)))->SetClass(SURF_OUT);
        return;
    }
    // The rays of the pass reach the other facets through one index, made on
    // the first ray and dropped when the pass ends.
    struct Pass {
        G3BooleanCalculator* calculator;
        ~Pass() { calculator->EndRayIndexes(); }
    } pass{this};
    BeginRayIndexes();
    // The passes change classes only, never the edges, so the arrays made
    // here serve both. Vertex n of the pool is index n of the arrays.
    FloodGraph graph;
    const bool indexed = floodIndexed && vertices->size() >= kFloodGraphMinVertices && graph.Build(s);
    auto flood = [&](int n, G3Vertex* v, SURF_CLASSIFY c) {
        floodDepth = 0;
        if (indexed)
            FloodThrough(graph, n, c, &floodDepth);
        else
            SetClassify(v, c);
    };
    // Outside the common box a vertex is outside the other solid.
    for (int n = 0; n < vertices->size(); ++n) {
        G3Vertex* v = static_cast<G3Vertex*>(vertices->get(n));
        if (ClassOf(v) != SURF_UNKNOWN || commonBox.IsIntersectXYZ(v->GetXYZ())) continue;
        flood(n, v, SURF_OUT);
    }
    for (int n = 0; n < vertices->size(); ++n) {
        G3Vertex* v = static_cast<G3Vertex*>(vertices->get(n));
        if (ClassOf(v) != SURF_UNKNOWN) continue;
        const SURF_CLASSIFY c = ClassifyVertex(v->GetXYZ(), otherFacets);
        if (c == SURF_UNKNOWN) continue;
        flood(n, v, c);
    }
}

namespace {

// What the classes of a facet's corners tell of the facet's own class.
enum class CornerVerdict {
    Decided,  // the class follows from them
    OnBoth,   // every counted corner on the other boundary: a point inside is sent rays
    Mixed,    // corners both in and out, or none counted: a point inside is sent a ray
    Unknown   // a corner not classed: a point inside is sent rays
};

CornerVerdict ReadCorners(G3Facet* f, const double* slicePlane, SURF_CLASSIFY* decided) {
    int in = 0, out = 0, on = 0;
    bool unknown = false;
    trelvik::detail::ForEachCorner(f, [&](G3Vertex* corner) {
        switch (ClassOf(corner)) {
            case SURF_UNKNOWN: unknown = true; break;
            case SURF_IN: ++in; break;
            case SURF_OUT: ++out; break;
            case SURF_ON: ++on; break;
            default: break;
        }
        return !unknown;
    });
    if (unknown) return CornerVerdict::Unknown;
    if (in == 0 && out > 0) {
        *decided = SURF_OUT;
        return CornerVerdict::Decided;
    }
    if (in > 0 && out == 0) {
        *decided = SURF_IN;
        return CornerVerdict::Decided;
    }
    if (on > 0 && in == 0 && out == 0) {
        // On the boundary of the other solid: a facet in the slice plane
        // (given in the caller's scale), either way round, is kept.
        if (slicePlane != nullptr) {
            const double a = slicePlane[0], b = slicePlane[1], c = slicePlane[2];
            const double d = kBooleanScale * slicePlane[3];
            const double planes[4][4] = {{a, b, c, d}, {-a, -b, -c, d}, {a, b, c, -d}, {-a, -b, -c, -d}};
            for (const double* plane : planes)
                if (f->PlaneEquals(plane)) {
                    *decided = SURF_IN;
                    return CornerVerdict::Decided;
                }
        }
        return CornerVerdict::OnBoth;
    }
    return CornerVerdict::Mixed;
}

}  // namespace

void G3BooleanCalculator::ClassifyFacets(G3Surface* s, GArrayCollection* otherFacets) {
    // One index per facet list that the pass's rays meet (the other
    // operand's, and both operands' for the on-boundary tests).
    struct Pass {
        G3BooleanCalculator* calculator;
        ~Pass() { calculator->EndRayIndexes(); }
    } pass{this};
    BeginRayIndexes();
    const std::vector<int> left = ClassifyFacetsByCorners(s, otherFacets);
    ClassifyFacetsByRays(s, otherFacets, left);
}

std::vector<int> G3BooleanCalculator::ClassifyFacetsByCorners(G3Surface* s, GArrayCollection* otherFacets) {
    GArrayCollection* facets = s->GetFacetList();
    std::vector<int> left;
    // Rays each facet left is expected to send: one at the other list, and
    // for a facet on both boundaries one more at each operand's list.
    int atOther = 0, onBoth = 0;
    const int size = facets->size();
    for (int n = 0; n < size; ++n) {
        trelvik::detail::PrefetchLoopsAhead(facets, n, size, true);
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        SURF_CLASSIFY c = SURF_UNKNOWN;
        const CornerVerdict verdict = ReadCorners(f, slicePlane, &c);
        if (verdict == CornerVerdict::Decided) {
            G3BooleanFacetData::Of(f)->SetClass(c);
            continue;
        }
        left.push_back(n);
        ++atOther;
        if (verdict == CornerVerdict::OnBoth) ++onBoth;
    }
    ForeseeRays(otherFacets, atOther);
    if (onBoth > 0 && first != nullptr) {
        GArrayCollection* firstFacets = first->GetFacetList();
        ForeseeRays(firstFacets, onBoth);
        ForeseeRays(second != nullptr ? second->GetFacetList() : firstFacets, onBoth);
    }
    return left;
}

void G3BooleanCalculator::ClassifyFacetsByRays(G3Surface* s, GArrayCollection* otherFacets,
                                               const std::vector<int>& left) {
    GArrayCollection* facets = s->GetFacetList();
    for (int n : left) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        G3BooleanFacetData::Of(f)->SetClass(FindFacetClassify(s, f, otherFacets));
    }
}

SURF_CLASSIFY G3BooleanCalculator::FindFacetClassify(G3Surface*, G3Facet* f, GArrayCollection* otherFacets) {
    SURF_CLASSIFY c = SURF_UNKNOWN;
    const CornerVerdict verdict = ReadCorners(f, slicePlane, &c);
    if (verdict == CornerVerdict::Decided) return c;
    double p[3];
    if (verdict == CornerVerdict::Mixed) {
        // Vertices both in and out, or none counted.
        GTrace("Bad facet classification1");
        if (!PointInside(f, p)) return SURF_UNKNOWN;
        c = ClassifyVertex(p, otherFacets);
        if (c == SURF_UNKNOWN) GTrace("Bad facet classification2");
        return c;
    }
    // The class of a point inside the facet; on the other boundary, which
    // side the two solids lie on.
    if (!PointInside(f, p)) return SURF_UNKNOWN;
    c = ClassifyVertex(p, otherFacets);
    if (c == SURF_ON) {
        GTrace("TestOnOpposite");
        c = TestOnOpposite(p, f->GetPlane());
    }
    return c;
}

SURF_CLASSIFY G3BooleanCalculator::TestOnOpposite(double* const p, double* plane) {
    GArrayCollection* firstFacets = first->GetFacetList();
    GArrayCollection* secondFacets = second != nullptr ? second->GetFacetList() : firstFacets;
    const double length = CastLength(p);
    SURF_CLASSIFY a = SURF_UNKNOWN, b = SURF_UNKNOWN;
    for (int attempt = 0; attempt < kClassifyRayTries; ++attempt) {
        double q[3];
        GenerateRandomRay(p, q, plane, 1, length);
        if (a == SURF_UNKNOWN) a = RayParity(p, q, firstFacets);
        if (b == SURF_UNKNOWN) b = RayParity(p, q, secondFacets);
        if (a != SURF_UNKNOWN && b != SURF_UNKNOWN) break;
    }
    if (a == SURF_UNKNOWN || b == SURF_UNKNOWN) return SURF_UNKNOWN;
    return a == b ? SURF_ON_SAME : SURF_ON_OPPOSITE;
}

void G3BooleanCalculator::RemoveFacetsByClassify(G3Surface* s, int mask) {
    GArrayCollection* facets = s->GetFacetList();
    int n = 0;
    // Most facets stay: the walk reads the facets and their records in
    // order, which the cache fetches ahead unasked; fetching every loop
    // ahead as well would load loops that are never read.
    while (n < facets->size()) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        // Removal moves the last facet into index n, which is looked at next.
        if ((G3BooleanFacetData::Of(f)->GetClass() & mask) != 0)
            s->RemoveFacet(f);
        else
            ++n;
    }
}
