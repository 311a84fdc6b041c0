// Connected marking, the inward direction of a facet at an edge, the
// cutting of a solid by an open surface and the separation of a surface
// into its connected components.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// Facets a separated part must hold to be kept.
constexpr int kSeparateMinFacets = 4;

// Removal masks of the cut by a surface: every classed facet (55), and
// the cutter's facets outside or on the solid's boundary with either
// orientation (50).
constexpr int kSliceAllClassed = SURF_ON | SURF_OUT | SURF_IN | SURF_ON_SAME | SURF_ON_OPPOSITE;
constexpr int kSliceCutterOutside = SURF_OUT | SURF_ON_SAME | SURF_ON_OPPOSITE;

using Cell3 = std::array<std::int64_t, 3>;

// Cell size of the vertex index that pairs the cut face's edges with the
// solid's: twice the point tolerance, so that every vertex equal to a point
// lies in the point's cell or in one of its neighbours.
constexpr double kSeamCell = 2e-6;

// The vertices of a surface by position, for the equal-point lookups of the
// seam (G3Point::Equals: distance below the point tolerance).
class VertexIndex {
public:
    explicit VertexIndex(G3Surface* s) {
        GArrayCollection* vertices = s->GetVertexList();
        for (int i = 0; i < s->GetVertexCount(); ++i) {
            G3Vertex* v = static_cast<G3Vertex*>(vertices->get(i));
            cells[Key(Cell(v->GetXYZ()))].push_back(v);
        }
    }
    // Every vertex equal to p.
    void Equal(const G3Vertex* p, std::vector<G3Vertex*>* out) const {
        out->clear();
        const Cell3 c = Cell(p->GetXYZ());
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(Key({c[0] + dx, c[1] + dy, c[2] + dz}));
                    if (it == cells.end()) continue;
                    for (G3Vertex* v : it->second)
                        if (v->Equals(static_cast<const GObj*>(p))) out->push_back(v);
                }
    }

private:
    static Cell3 Cell(const double* p) {
        Cell3 c;
        for (int k = 0; k < 3; ++k) {
            const double x = std::floor(p[k] / kSeamCell);
            // Far or not-a-number coordinates share the border cells.
            c[k] = std::isfinite(x) ? static_cast<std::int64_t>(std::clamp(x, -4e18, 4e18)) : 0;
        }
        return c;
    }
    static std::uint64_t Key(const Cell3& c) {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t v : c) h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
        return h;
    }
    std::unordered_map<std::uint64_t, std::vector<G3Vertex*>> cells;
};

bool Carries(const G3Obj* o, int bits) { return (o->GetFlags() & bits) != 0; }
void Put(G3Obj* o, int bits) { o->SetFlags(o->GetFlags() | bits); }

template <class T>
T* At(GArrayCollection* list, int i) {
    return static_cast<T*>(list->get(i));
}

// The last edge of s's edge list with an end at p.
G3Edge* LastEdgeAt(G3Surface* s, const double* p) {
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = s->GetEdgeCount() - 1; i >= 0; --i) {
        G3Edge* e = At<G3Edge>(edges, i);
        if (e->GetVertex1()->Equals(p) || e->GetVertex2()->Equals(p)) return e;
    }
    return nullptr;
}

}  // namespace

void G3BooleanCalculator::MarkConnected(const double* p, G3Surface* s, G3Edge* e, int flag, int stop) {
    if (e == nullptr) {
        if (s == nullptr || p == nullptr) return;
        e = LastEdgeAt(s, p);
        if (e == nullptr) return;
    }
    const int blocked = flag | stop;
    // Depth-first over an explicit stack: every edge pushed is tested again
    // when it is popped, so an edge reached twice is marked once.
    std::vector<G3Edge*> pending{e};
    GArrayCollection sides(16, 64);
    while (!pending.empty()) {
        G3Edge* edge = pending.back();
        pending.pop_back();
        if (Carries(edge, blocked)) continue;
        Put(edge, flag);
        for (G3Facet* f : {edge->GetFacet1(), edge->GetFacet2()}) {
            if (f == nullptr || Carries(f, blocked)) continue;
            Put(f, flag);
            sides.clear();
            f->GetEdges(&sides);
            for (int k = sides.size() - 1; k >= 0; --k) {
                G3Edge* next = At<G3Edge>(&sides, k);
                if (!Carries(next, blocked)) pending.push_back(next);
            }
        }
    }
}

bool G3BooleanCalculator::FacetInwardDirection(G3Edge* e, G3Facet* f, double* dir) {
    if (e == nullptr || f == nullptr || dir == nullptr) return false;
    double* a = e->GetVertex1()->GetXYZ();
    double* b = e->GetVertex2()->GetXYZ();
    // The plane through a normal to the edge.
    double normalPlane[4];
    V3Diff(b, a, normalPlane);
    normalPlane[3] = -V3Dot(normalPlane, a);
    double unit[4];
    if (NormalizePlaneEquation(normalPlane, unit))
        for (int k = 0; k < 4; ++k) normalPlane[k] = unit[k];
    if (!Plane2Intersect(normalPlane, f->GetPlane(), dir)) return false;
    if (V3Length(dir) <= 0.0) return false;
    V3Normalize(dir);
    // From the edge's middle, a ray into the facet leaves it through an odd
    // number of the other edges.
    double m[3], ahead[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = 0.5 * (a[k] + b[k]);
        ahead[k] = m[k] + dir[k];
    }
    if (FacetLineIntersect(f, m, ahead, e, nullptr, true) % 2 == 0) V3Negate(dir);
    return true;
}

namespace {

// The connected components of a surface's edges and facets (reached from
// an edge by alternating between an edge and its facets), labelled in the
// order of their first edge. Facets without edges get -1.
struct Components {
    std::vector<int> facetLabel;
    std::vector<int> edgeLabel;
    std::vector<std::vector<int>> edges;  // edge indexes per label
    std::vector<int> facets;              // facet count per label

    explicit Components(G3Surface* s)
        : facetLabel(static_cast<size_t>(s->GetFacetCount()), -1),
          edgeLabel(static_cast<size_t>(s->GetEdgeCount()), -1) {
        GArrayCollection* list = s->GetEdgeList();
        std::vector<G3Edge*> pending;
        GArrayCollection sides(16, 64);
        for (int i = 0; i < s->GetEdgeCount(); ++i) {
            if (edgeLabel[static_cast<size_t>(i)] >= 0) continue;
            const int label = static_cast<int>(facets.size());
            edges.emplace_back();
            facets.push_back(0);
            edgeLabel[static_cast<size_t>(i)] = label;
            pending.push_back(At<G3Edge>(list, i));
            while (!pending.empty()) {
                G3Edge* e = pending.back();
                pending.pop_back();
                edges[static_cast<size_t>(label)].push_back(static_cast<int>(e->GetId()));
                for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()}) {
                    if (f == nullptr || facetLabel[static_cast<size_t>(f->GetId())] >= 0) continue;
                    facetLabel[static_cast<size_t>(f->GetId())] = label;
                    ++facets[static_cast<size_t>(label)];
                    sides.clear();
                    f->GetEdges(&sides);
                    for (int k = 0; k < sides.size(); ++k) {
                        G3Edge* next = At<G3Edge>(&sides, k);
                        if (edgeLabel[static_cast<size_t>(next->GetId())] >= 0) continue;
                        edgeLabel[static_cast<size_t>(next->GetId())] = label;
                        pending.push_back(next);
                    }
                }
            }
        }
    }
};

// The order in which the component-by-component separation takes the
// components: each time the one of the first edge of the edge list, after
// the edges taken before were removed from the list (each removal moves the
// last edge into the freed slot, from the highest slot down) and, after the
// first one, the edges without facets were dropped (from the lowest slot
// up). The list is simulated on edge indexes, at a cost of the edges taken.
std::vector<int> TakingOrder(G3Surface* s, const Components& c) {
    const int m = s->GetEdgeCount();
    std::vector<int> list(static_cast<size_t>(m)), slot(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) list[static_cast<size_t>(i)] = slot[static_cast<size_t>(i)] = i;
    auto moveLastTo = [&](int p) {
        const int last = list.back();
        list[static_cast<size_t>(p)] = last;
        slot[static_cast<size_t>(last)] = p;
        list.pop_back();
    };
    std::vector<int> order;
    std::vector<int> slots;
    bool first = true;
    while (!list.empty()) {
        const int label = c.edgeLabel[static_cast<size_t>(list[0])];
        order.push_back(label);
        slots.clear();
        for (int e : c.edges[static_cast<size_t>(label)]) slots.push_back(slot[static_cast<size_t>(e)]);
        std::sort(slots.begin(), slots.end(), std::greater<int>());
        for (int p : slots) moveLastTo(p);
        if (!first) continue;
        first = false;
        // Edges without facets, from the lowest slot up: an edge moved into
        // a freed slot is looked at there again.
        std::set<int> loose;
        GArrayCollection* edges = s->GetEdgeList();
        for (size_t p = 0; p < list.size(); ++p) {
            G3Edge* e = At<G3Edge>(edges, list[p]);
            if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) loose.insert(static_cast<int>(p));
        }
        while (!loose.empty()) {
            const int p = *loose.begin();
            loose.erase(loose.begin());
            const int last = static_cast<int>(list.size()) - 1;
            if (p != last && loose.erase(last) > 0) loose.insert(p);
            moveLastTo(p);
        }
    }
    return order;
}

// Removes from s the facets and edges whose rank in `facetRank`,
// `edgeRank` (parallel to the pools) does not satisfy keep, from the last
// index down, carrying each removal over to the rank lists.
template <class Keep>
void KeepRanks(G3Surface* s, std::vector<int>* facetRank, std::vector<int>* edgeRank, Keep keep) {
    GArrayCollection* facets = s->GetFacetList();
    for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
        if (keep((*facetRank)[static_cast<size_t>(i)])) continue;
        s->RemoveFacet(At<G3Facet>(facets, i));
        (*facetRank)[static_cast<size_t>(i)] = facetRank->back();
        facetRank->pop_back();
    }
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = s->GetEdgeCount() - 1; i >= 0; --i) {
        if (keep((*edgeRank)[static_cast<size_t>(i)])) continue;
        s->RemoveEdge(At<G3Edge>(edges, i));
        (*edgeRank)[static_cast<size_t>(i)] = edgeRank->back();
        edgeRank->pop_back();
    }
    s->RemoveUnused();
}

// Splits x, holding the parts of ranks lo .. hi - 1, in halves until each
// holds one part, which is repaired and stored in its slot. Each level
// copies what it splits once, so the whole costs the surface's size times
// the depth, log2 of the number of parts.
void SplitByRank(G3Surface* x, std::vector<int> facetRank, std::vector<int> edgeRank, int lo, int hi,
                 std::vector<G3Surface*>* out) {
    if (hi - lo == 1) {
        x->RemoveNonManifoldEdges();
        x->Update(G3Surface::CHECK_LEVEL_WELD);
        (*out)[static_cast<size_t>(lo)] = x;
        return;
    }
    const int mid = lo + (hi - lo) / 2;
    G3Surface* low = new G3Surface();
    low->Copy(x);
    std::vector<int> lowFacets = facetRank, lowEdges = edgeRank;
    KeepRanks(low, &lowFacets, &lowEdges, [mid](int r) { return r < mid; });
    KeepRanks(x, &facetRank, &edgeRank, [mid](int r) { return r >= mid; });
    SplitByRank(low, std::move(lowFacets), std::move(lowEdges), lo, mid, out);
    SplitByRank(x, std::move(facetRank), std::move(edgeRank), mid, hi, out);
}

}  // namespace

int G3BooleanCalculator::Separate_Surface(G3Surface* s, GArrayCollection* parts) {
    if (s == nullptr || parts == nullptr) return parts != nullptr ? parts->size() : 0;
    // The parts come out as taking one component after another would give
    // them: the components in the order that the edge list presents them,
    // those of fewer than kSeparateMinFacets facets dropped, each part
    // holding its component's elements, cleaned and repaired on its own.
    // A stale Mark4 is cleared first, as the component-by-component form
    // needs.
    s->ChangeEdgeFlags(G3OBJ_MARK4, false);
    s->ChangeFacetFlags(G3OBJ_MARK4, false);
    if (s->GetEdgeCount() == 0) return parts->size();

    const Components components(s);
    std::vector<int> rank(components.facets.size(), -1);
    int kept = 0;
    for (int label : TakingOrder(s, components))
        if (components.facets[static_cast<size_t>(label)] >= kSeparateMinFacets) rank[static_cast<size_t>(label)] = kept++;

    if (kept > 0) {
        std::vector<int> facetRank(components.facetLabel.size()), edgeRank(components.edgeLabel.size());
        for (size_t i = 0; i < facetRank.size(); ++i)
            facetRank[i] = components.facetLabel[i] < 0 ? -1 : rank[static_cast<size_t>(components.facetLabel[i])];
        for (size_t i = 0; i < edgeRank.size(); ++i) edgeRank[i] = rank[static_cast<size_t>(components.edgeLabel[i])];
        G3Surface* all = new G3Surface();
        all->Copy(s);
        KeepRanks(all, &facetRank, &edgeRank, [](int r) { return r >= 0; });
        std::vector<G3Surface*> out(static_cast<size_t>(kept), nullptr);
        SplitByRank(all, std::move(facetRank), std::move(edgeRank), 0, kept, &out);
        for (G3Surface* part : out) parts->add(part);
    }

    // s keeps no edge and no facet.
    GArrayCollection* facets = s->GetFacetList();
    for (int i = s->GetFacetCount() - 1; i >= 0; --i) s->RemoveFacet(At<G3Facet>(facets, i));
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = s->GetEdgeCount() - 1; i >= 0; --i) s->RemoveEdge(At<G3Edge>(edges, i));
    s->RemoveUnused();
    s->Update(G3Surface::CHECK_LEVEL_WELD);
    return parts->size();
}

namespace {

// The first edge of f's loop, taken from the last to the first, that
// carries none of the bits.
G3Edge* LastFreeEdge(G3Facet* f, int bits) {
    GArrayCollection edges(16, 64);
    f->GetEdges(&edges);
    for (int k = edges.size() - 1; k >= 0; --k) {
        G3Edge* e = At<G3Edge>(&edges, k);
        if (!Carries(e, bits)) return e;
    }
    return nullptr;
}

// Removes every facet carrying `drop` and clears `keep` on the others.
void KeepSide(G3Surface* s, int keep, int drop) {
    GArrayCollection* facets = s->GetFacetList();
    for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
        G3Facet* f = At<G3Facet>(facets, i);
        f->SetFlags(f->GetFlags() & ~static_cast<long>(keep));
        if (Carries(f, drop)) s->RemoveFacet(f);
    }
}

}  // namespace

bool G3BooleanCalculator::SliceBySurface(G3Surface* s, G3Surface* cutter, G3Surface** firstPart,
                                         G3Surface** secondPart) {
    if (firstPart != nullptr) *firstPart = nullptr;
    if (secondPart != nullptr) *secondPart = nullptr;
    if (s == nullptr || cutter == nullptr || s == cutter || firstPart == nullptr || secondPart == nullptr)
        return false;
    if (cutter->GetClosed()) return false;

    // Everything below runs on copies: s and the cutter are given up only
    // once both parts exist.
    //
    // The cut face: the cutter's facets inside s (and on its boundary or
    // unclassed), with s's facets all gone.
    first = static_cast<G3Surface*>(s->Duplicate());
    second = static_cast<G3Surface*>(cutter->Duplicate());
    second->NegNormals();
    G3Surface* face = BinaryOperation(kSliceAllClassed, kSliceCutterOutside, 1);
    first = nullptr;
    if (face == nullptr) return false;

    // The solid split along the cutter, losing nothing.
    first = static_cast<G3Surface*>(s->Duplicate());
    second = static_cast<G3Surface*>(cutter->Duplicate());
    second->NegNormals();
    G3Surface* split = BinaryOperation(0, kSliceAllClassed, 0);
    first = nullptr;
    if (split == nullptr) {
        delete face;
        return false;
    }
    split->ChangeEdgeFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);

    // Sides of the seam: the edges of the split solid joining the ends of a
    // cut face edge carry Mark4; their facets are placed on the positive or
    // negative side of the cut face's first facet by the direction into
    // them. The last seam edge gives the facets the floods start from.
    bool failed = false;
    bool haveReference = false;
    double reference[3] = {0, 0, 0};
    G3Facet* positive = nullptr;
    G3Facet* negative = nullptr;
    {
        const VertexIndex index(split);
        std::vector<G3Vertex*> ends;
        std::vector<G3Edge*> seam;
        std::unordered_set<G3Edge*> seen;
        GArrayCollection* faceEdges = face->GetEdgeList();
        for (int i = 0; i < face->GetEdgeCount() && !failed; ++i) {
            G3Edge* r = At<G3Edge>(faceEdges, i);
            if (!haveReference) {
                G3Facet* ref = r->GetFacet1() != nullptr ? r->GetFacet1() : r->GetFacet2();
                if (ref == nullptr) {
                    failed = true;
                    break;
                }
                for (int k = 0; k < 3; ++k) reference[k] = ref->GetPlane()[k];
                haveReference = true;
            }
            // The split solid's edges joining r's two ends, in list order.
            seam.clear();
            seen.clear();
            index.Equal(r->GetVertex1(), &ends);
            for (G3Vertex* v : ends) {
                G3VertexEdgeIterator around(v);
                while (around.hasNext()) {
                    G3Edge* k = static_cast<G3Edge*>(around.next());
                    if (k->GetOtherVertex(v)->Equals(static_cast<const GObj*>(r->GetVertex2())) &&
                        seen.insert(k).second)
                        seam.push_back(k);
                }
            }
            std::sort(seam.begin(), seam.end(), [](G3Edge* a, G3Edge* b) { return a->GetId() < b->GetId(); });
            for (G3Edge* k : seam) {
                G3Facet* f1 = k->GetFacet1();
                G3Facet* f2 = k->GetFacet2();
                bool placed = false;
                bool f1Positive = false;
                if (f1 != nullptr) {
                    double d[3];
                    if (!FacetInwardDirection(k, f1, d)) {
                        failed = true;
                        break;
                    }
                    f1Positive = V3Dot(d, reference) > 0;
                    (f1Positive ? positive : negative) = f1;
                    placed = true;
                }
                if (f2 != nullptr) {
                    double d[3];
                    if (!FacetInwardDirection(k, f2, d)) {
                        failed = true;
                        break;
                    }
                    const bool f2Positive = placed ? !f1Positive : V3Dot(d, reference) > 0;
                    (f2Positive ? positive : negative) = f2;
                }
                k->SetMark4();
            }
        }
    }

    G3Surface* other = nullptr;
    G3Surface* partA = nullptr;
    G3Surface* partB = nullptr;
    if (!failed && positive != nullptr && negative != nullptr) {
        // The negative side up to the seam carries Mark3, the positive side
        // Mark4.
        if (G3Edge* e = LastFreeEdge(negative, G3OBJ_MARK3 | G3OBJ_MARK4))
            MarkConnected(nullptr, split, e, G3OBJ_MARK3, G3OBJ_MARK4);
        if (G3Edge* e = LastFreeEdge(positive, G3OBJ_MARK3 | G3OBJ_MARK4))
            MarkConnected(nullptr, split, e, G3OBJ_MARK4, G3OBJ_MARK3);
        other = new G3Surface();
        other->Copy(split);
        KeepSide(split, G3OBJ_MARK4, G3OBJ_MARK3);
        KeepSide(other, G3OBJ_MARK3, G3OBJ_MARK4);
        if (split->GetFacetCount() > 0 && other->GetFacetCount() > 0) {
            split->ChangeEdgeFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);
            other->ChangeEdgeFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);
            // The cut face points to the positive side: it caps the negative
            // part as it is, and the positive part turned round, so that
            // each cap faces out of its own material.
            G3Surface* turned = static_cast<G3Surface*>(face->Duplicate());
            turned->NegNormals();
            partA = new G3Surface();
            partA->Copy(turned);
            MergeFacets(partA, split);
            partB = new G3Surface();
            partB->Copy(face);
            MergeFacets(partB, other);
            delete turned;
            for (G3Surface* part : {partA, partB}) {
                // The cap's outline and the seam are two edges on one vertex
                // pair, each with one free side: joined into one.
                part->RemoveEqualsVertex();
                part->RemoveNonManifoldEdges();
                part->RemoveUnused();
                part->FormPlaneEquation();
            }
        }
    }
    delete split;
    delete other;
    delete face;
    first = second = nullptr;

    if (partA == nullptr || partA->GetVertexCount() == 0 || partB == nullptr || partB->GetVertexCount() == 0) {
        delete partA;
        delete partB;
        return false;
    }
    *firstPart = partA;
    *secondPart = partB;
    delete s;
    delete cutter;
    return true;
}
