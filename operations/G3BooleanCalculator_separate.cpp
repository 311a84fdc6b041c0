// Connected marking, the inward direction of a facet at an edge, the
// cutting of a solid by an open surface and the separation of a surface
// into its connected components.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

int G3BooleanCalculator::Separate_Surface(G3Surface* s, GArrayCollection* parts) {
    if (s == nullptr || parts == nullptr) return parts != nullptr ? parts->size() : 0;
    // A stale Mark4 would stop the marking short of the start edge and the
    // loop below would never empty s.
    s->ChangeEdgeFlags(G3OBJ_MARK4, false);
    s->ChangeFacetFlags(G3OBJ_MARK4, false);
    while (s->GetEdgeCount() > 0) {
        G3Edge* start = At<G3Edge>(s->GetEdgeList(), 0);
        MarkConnected(nullptr, s, start, G3OBJ_MARK4, 0);
        G3Surface* part = new G3Surface();
        part->Copy(s);
        for (int i = s->GetFacetCount() - 1; i >= 0; --i)
            if (At<G3Facet>(s->GetFacetList(), i)->GetMark4()) s->RemoveFacet(At<G3Facet>(s->GetFacetList(), i));
        for (int i = part->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = At<G3Facet>(part->GetFacetList(), i);
            if (f->GetMark4())
                f->ClearMark4();
            else
                part->RemoveFacet(f);
        }
        for (int i = s->GetEdgeCount() - 1; i >= 0; --i) {
            G3Edge* e = At<G3Edge>(s->GetEdgeList(), i);
            if (e->GetMark4()) s->RemoveEdge(e);
        }
        for (int i = part->GetEdgeCount() - 1; i >= 0; --i) {
            G3Edge* e = At<G3Edge>(part->GetEdgeList(), i);
            if (e->GetMark4())
                e->ClearMark4();
            else
                part->RemoveEdge(e);
        }
        if (part->GetFacetCount() < kSeparateMinFacets) {
            delete part;
        } else {
            part->RemoveUnused();
            part->RemoveNonManifoldEdges();
            part->Update(G3Surface::CHECK_LEVEL_WELD);
            parts->add(part);
        }
        s->RemoveUnused();
    }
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
