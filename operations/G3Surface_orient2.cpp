// The ray-parity orientation of G3Surface. It is a member of the mesh model
// but runs on the Boolean engine's work records (the facets' widened boxes),
// so it is defined here, in the solid operations, which build on the mesh
// model: the mesh headers never include the operations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>
#include <trelvik/mesh/detail/G3OrientFloodStep.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/detail/G3OrientBoxes.h>
#include <trelvik/operations/detail/G3XYTree.h>

using trelvik::detail::XYBox;
using trelvik::detail::XYRect;
using trelvik::detail::xyTree;

namespace {

G3Facet* FacetAt(GArrayCollection* pool, int i) { return static_cast<G3Facet*>(pool->get(i)); }

// Height of the facet's plane above (x, y). Precondition: the facet is not
// steep (xyTree::IsSteep), so C is not 0.
double HeightAt(const G3Facet* f, double x, double y) {
    const double* p = f->GetPlane();
    return -(p[0] * x + p[1] * y + p[3]) / p[2];
}

// --- the vertical-line search ---------------------------------------------------

// The facets over a point, as the quadtree of every facet gives them. A
// connected surface floods from its first seed and asks one or two queries,
// so the first few are answered by a scan of the facets and the tree is
// built only for the queries after them; the hits are the same either way.
//
// A facet's box is its work record's box (its bounding box grown by the
// work margin). With records attached it is read from the facet's record;
// without, it is formed afresh on each use, which gives the same box as
// long as no corner has a coordinate that is not a number (then the box
// would depend on where the facet's loop starts, which the flood changes).
class VerticalLineSearch {
public:
    VerticalLineSearch(GArrayCollection* facets, const XYRect& rect, bool records)
        : m_Facets(facets), m_Count(facets->size()), m_Rect(rect), m_Root(nullptr),
          m_ScansLeft(trelvik::detail::GetOrientScanQueries()), m_Records(records) {}
    ~VerticalLineSearch() { Release(); }
    VerticalLineSearch(const VerticalLineSearch&) = delete;
    VerticalLineSearch& operator=(const VerticalLineSearch&) = delete;

    // Takes the answer to the first query, at (x, y), from a pass of the
    // caller's over every facet: (depth, facet) for each facet that the scan
    // would report, in pool order (the scan's order reversed).
    void SetFirstAnswer(double x, double y, std::vector<std::pair<int, G3Facet*>>* found) {
        if (m_ScansLeft <= 0) return;
        m_Scratch.assign(found->rbegin(), found->rend());
        // As the scan sorts its hits: by depth, stable within one node.
        std::stable_sort(m_Scratch.begin(), m_Scratch.end(),
                         [](const std::pair<int, G3Facet*>& a, const std::pair<int, G3Facet*>& b) {
                             return a.first < b.first;
                         });
        m_FirstX = x;
        m_FirstY = y;
        m_HasFirst = true;
    }

    void Query(double x, double y, std::vector<G3Facet*>* hits) {
        if (m_HasFirst) {
            m_HasFirst = false;
            if (m_Root == nullptr && m_ScansLeft > 0 && x == m_FirstX && y == m_FirstY) {
                --m_ScansLeft;
                for (const auto& h : m_Scratch) hits->push_back(h.second);
                return;
            }
        }
        if (m_Root == nullptr && m_ScansLeft > 0) {
            --m_ScansLeft;
            xyTree::QueryByScan(
                m_Count, [this](int k) { return Inserted(k); }, [this](G3Facet* f) { return BoxOf(f); }, x, y, m_Rect,
                hits, &m_Scratch);
            return;
        }
        if (m_Root == nullptr) Build();
        m_Root->Query(x, y, m_Rect, hits);
    }

    void Release() {
        delete m_Root;
        m_Root = nullptr;
    }

private:
    // Facets go in from the last to the first.
    G3Facet* Inserted(int k) const { return FacetAt(m_Facets, m_Count - 1 - k); }

    XYBox BoxOf(G3Facet* f) const {
        if (m_Records) {
            const GEnvelope* box = G3BooleanFacetData::Of(f)->GetBox();
            return XYBox{box->GetMinX(), box->GetMinY(), box->GetMaxX(), box->GetMaxY()};
        }
        G3BooleanFacetData box(f);
        return XYBox{box.GetMinX(), box.GetMinY(), box.GetMaxX(), box.GetMaxY()};
    }

    void Build() {
        m_Root = new xyTree();
        for (int k = 0; k < m_Count; ++k) {
            G3Facet* f = Inserted(k);
            m_Root->Insert(f, BoxOf(f), m_Rect, 1);
        }
    }

    GArrayCollection* m_Facets;
    int m_Count;
    XYRect m_Rect;
    xyTree* m_Root;
    int m_ScansLeft;
    bool m_Records;
    std::vector<std::pair<int, G3Facet*>> m_Scratch;
    bool m_HasFirst = false;
    double m_FirstX = 0.0, m_FirstY = 0.0;
};

// --- the flood step -------------------------------------------------------------

// Which pairs of vertices may be joined by more than one edge with a facet.
// Each such edge sets a bit for its pair in a table of many more bits than
// edges; a bit met twice marks its pairs as possibly shared. A pair that is
// not marked has exactly one edge with facets, so the sides there are that
// edge's own, and no vertex ring has to be walked to count them.
class SharedPairs {
public:
    explicit SharedPairs(GArrayCollection* edges) {
        std::uint64_t bits = 64;
        while (bits < 16 * static_cast<std::uint64_t>(edges->size())) bits *= 2;
        m_Mask = bits - 1;
        m_Seen.assign(bits / 64, 0);
        m_Twice.assign(bits / 64, 0);
        for (int i = 0; i < edges->size(); ++i) {
            const G3Edge* e = static_cast<const G3Edge*>(edges->get(i));
            if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) continue;
            const std::uint64_t h = Slot(e);
            const std::uint64_t bit = std::uint64_t(1) << (h & 63);
            if (m_Seen[h >> 6] & bit) m_Twice[h >> 6] |= bit;
            m_Seen[h >> 6] |= bit;
        }
    }

    bool MayBeShared(const G3Edge* e) const {
        const std::uint64_t h = Slot(e);
        return (m_Twice[h >> 6] >> (h & 63)) & 1;
    }

private:
    std::uint64_t Slot(const G3Edge* e) const {
        std::uint64_t a = reinterpret_cast<std::uintptr_t>(e->GetVertex1());
        std::uint64_t b = reinterpret_cast<std::uintptr_t>(e->GetVertex2());
        if (a > b) std::swap(a, b);
        std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return h & m_Mask;
    }

    std::uint64_t m_Mask;
    std::vector<std::uint64_t> m_Seen, m_Twice;
};

// Whether more than two facet sides meet at e's pair of vertices
// (G3Vertex::GetEdgeCount2 > 2), where e joins facet and a neighbour of the
// same kind: two double-sided facets give four sides at e alone.
bool MoreThanTwoSides(const G3Edge* e, const G3Facet* facet, const SharedPairs& pairs) {
    if (facet->GetDoubleSided()) return true;
    if (e->GetVertex1() != e->GetVertex2() && !pairs.MayBeShared(e)) return false;
    return e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) > 2;
}

bool g_OrientByRecords = false;

// Whether some vertex of the pool has a coordinate that is not a number.
bool AnyNaNCorner(GArrayCollection* vertices) {
    for (int i = 0; i < vertices->size(); ++i) {
        const double* p = static_cast<G3Vertex*>(vertices->get(i))->GetXYZ();
        if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) return true;
    }
    return false;
}

// What attaching the work records and taking them off again leaves behind:
// every vertex and facet without a scratch link, and the surface without
// an element observer (the one it had, if any, is let go, not deleted).
void LeaveAsAfterRecords(G3Surface* s) {
    GArrayCollection* vertices = s->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i) static_cast<G3Obj*>(vertices->get(i))->SetExData(nullptr);
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < facets->size(); ++i) static_cast<G3Obj*>(facets->get(i))->SetExData(nullptr);
    s->SetExDataProvider(nullptr);
}

XYRect ToXYRect(const GEnvelope& box) { return XYRect{box.GetMinX(), box.GetMinY(), box.GetMaxX(), box.GetMaxY()}; }

// --- a closing facet on an oriented surface ---------------------------------------

// What the first orientation of an OrientClosingScope proved: that its
// first flood reached all of its facets and that every edge the flood may
// cross joins two facets passing it in opposite directions. It also keeps
// what the second orientation would find again on every facet: each
// facet's XY box (its work box, rounded outward to float and grown well past
// the tolerance of the point-in-facet test), and the facets that it turned,
// whose planes alone are formed again (the others' loops are the loops that
// their planes were formed from).
struct ClosingProof {
    const void* surface = nullptr;
    int facets = 0;
    int edges = 0;
    std::vector<float> boxes;  // min x, min y, max x, max y per facet, in pool order
    std::vector<G3Facet*> turned;
};

float FloatBelow(double v) {
    float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}

float FloatAbove(double v) {
    float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}

// The kept box of a facet, grown by this much on every side.
constexpr double kKeptBoxGrowth = 1e-3;

// The vertices of a large surface lie in the order they were made, which
// has little to do with the order of the facets: the plane pass and the
// flood would wait on a cache miss at nearly every corner and neighbour.
// Both fetch the loops ahead of them a link at a time.
void PrefetchAhead(GArrayCollection* facets, int i, int n, unsigned reads) {
    const auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    trelvik::detail::PrefetchLoopLinks(facetAt, i, n, reads);
}

struct PlanePass {
    int marked = 0;     // facets marked on entry
    int otherKind = 0;  // facets not of the last facet's kind (single- or double-sided)
};

// Forms every facet's plane (G3Surface::FormPlaneEquation) and, in the same
// pass, while each facet's corners are at hand, the scan's answer to the
// first vertical-line query, which otherwise walks every facet's corners
// once more. The first query is the seed's: the last unmarked facet that
// is not steep and has an interior point; its plane is formed beforehand
// (forming it again gives the same plane).
// With keep, each facet's kept box goes there too (4 floats per facet).
PlanePass FormPlanesAnsweringFirstQuery(GArrayCollection* facets, const XYRect& rect, VerticalLineSearch* search,
                                        std::vector<float>* keep) {
    PlanePass pass;
    const int n = facets->size();
    if (n == 0) return pass;
    const bool lastKind = FacetAt(facets, n - 1)->GetDoubleSided();
    auto count = [&](const G3Facet* f) {
        if (f->GetMark()) ++pass.marked;
        if (f->GetDoubleSided() != lastKind) ++pass.otherKind;
    };
    int seed = -1;
    double x = 0.0, y = 0.0;
    for (int i = n - 1; i >= 0 && seed < 0; --i) {
        G3Facet* f = FacetAt(facets, i);
        if (f->GetMark()) continue;
        f->FormPlaneEquation();
        if (xyTree::IsSteep(f->GetPlane()) || !f->GenerateXYPointInFacetConcave(x, y)) continue;
        seed = i;
    }
    if (keep != nullptr) keep->resize(4 * static_cast<std::size_t>(n));
    std::vector<std::pair<int, G3Facet*>> found;
    for (int i = 0; i < n; ++i) {
        PrefetchAhead(facets, i, n, trelvik::detail::kLoopCorners);
        G3Facet* f = FacetAt(facets, i);
        f->FormPlaneEquation();
        count(f);
        if (seed < 0 && keep == nullptr) continue;
        const G3BooleanFacetData box(f);
        const XYBox xy{box.GetMinX(), box.GetMinY(), box.GetMaxX(), box.GetMaxY()};
        if (keep != nullptr) {
            float* k = keep->data() + 4 * static_cast<std::size_t>(i);
            k[0] = FloatBelow(xy.minX - kKeptBoxGrowth);
            k[1] = FloatBelow(xy.minY - kKeptBoxGrowth);
            k[2] = FloatAbove(xy.maxX + kKeptBoxGrowth);
            k[3] = FloatAbove(xy.maxY + kKeptBoxGrowth);
        }
        if (seed < 0) continue;
        const int depth = xyTree::PathDepth(f->GetPlane(), xy, rect, x, y);
        if (depth > 0 && trelvik::detail::HitsFacetXY(f, x, y)) found.emplace_back(depth, f);
    }
    if (seed >= 0) search->SetFirstAnswer(x, y, &found);
    return pass;
}

// Forms the planes of the facets that the first orientation turned. They
// are listed in the order its flood reached them, which is not their order
// in memory: each facet is fetched a few places before the loop hints read
// its first edge, and the loops ahead are fetched as in the plane pass.
void FormTurnedPlanes(const std::vector<G3Facet*>& turned) {
    const int n = static_cast<int>(turned.size());
    const auto facetAt = [&turned](int k) { return static_cast<const G3Facet*>(turned[static_cast<std::size_t>(k)]); };
    constexpr int kFacetAhead = 16;
    for (int i = 0; i < n; ++i) {
        if (i + kFacetAhead < n) {
            const G3Facet* ahead = turned[static_cast<std::size_t>(i + kFacetAhead)];
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead->GetPlane());
        }
        trelvik::detail::PrefetchLoopLinks(facetAt, i, n, trelvik::detail::kLoopCorners);
        turned[static_cast<std::size_t>(i)]->FormPlaneEquation();
    }
}

// The plane pass of the orientation after the closing facet, from the
// proof: the planes of the facets that the first orientation turned and of
// the closing facet (the last) are formed again, the others stand; the
// first query's answer is looked for among the facets whose kept box holds
// the point, and the closing facet. False, with nothing changed, when the
// closing facet is not the seed: then the whole pass runs.
bool FormPlanesFromProof(GArrayCollection* facets, const XYRect& rect, VerticalLineSearch* search,
                         const ClosingProof& proof, PlanePass* pass) {
    const int n = facets->size();
    G3Facet* last = FacetAt(facets, n - 1);
    if (last->GetMark()) return false;
    last->FormPlaneEquation();
    double x = 0.0, y = 0.0;
    if (xyTree::IsSteep(last->GetPlane()) || !last->GenerateXYPointInFacetConcave(x, y)) return false;
    FormTurnedPlanes(proof.turned);
    const bool lastKind = last->GetDoubleSided();
    const float* k = proof.boxes.data();
    std::vector<std::pair<int, G3Facet*>> found;
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(facets, i);
        if (f->GetMark()) ++pass->marked;
        if (f->GetDoubleSided() != lastKind) ++pass->otherKind;
        // A point outside the facet's XY box by more than the point-in-facet
        // tolerance is not in the facet.
        if (i + 1 < n) {
            const float* b = k + 4 * static_cast<std::size_t>(i);
            if (x < b[0] || y < b[1] || x > b[2] || y > b[3]) continue;
        }
        const G3BooleanFacetData box(f);
        const XYBox xy{box.GetMinX(), box.GetMinY(), box.GetMaxX(), box.GetMaxY()};
        const int depth = xyTree::PathDepth(f->GetPlane(), xy, rect, x, y);
        if (depth > 0 && trelvik::detail::HitsFacetXY(f, x, y)) found.emplace_back(depth, f);
    }
    search->SetFirstAnswer(x, y, &found);
    return true;
}

// The scope's state, per thread: scopes open, whether the next orientation
// proves, the proof, and the surface and facet that closed it.
thread_local int t_ClosingScopes = 0;
thread_local bool t_ClosingProving = false;
thread_local ClosingProof t_ClosingProof;
thread_local const void* t_ClosedSurface = nullptr;
thread_local const void* t_ClosingFacet = nullptr;
bool g_ClosingShortcut = true;
thread_local int t_ClosingShortcuts = 0;

void ForgetClosing() {
    t_ClosingProving = false;
    t_ClosingProof = ClosingProof();
    t_ClosedSurface = nullptr;
    t_ClosingFacet = nullptr;
}

// Whether the closing facet keeps the proof: every edge of its loop joins
// it to another facet only (two facet sides at the edge's pair of
// vertices), which passes the edge the other way.
bool JoinsConsistently(G3Facet* facet) {
    int joined = 0;
    for (G3Edge* e = facet->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(facet)) {
        G3Facet* other = e->GetOtherFacet(facet);
        if (other == nullptr || other == facet) return false;
        if (e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) != 2) return false;
        if (other->GetMoveDirection(e) == facet->GetMoveDirection(e)) return false;
        ++joined;
    }
    return joined > 0;
}

}  // namespace

namespace trelvik {
namespace detail {

bool SetOrientByRecords(bool on) {
    const bool old = g_OrientByRecords;
    g_OrientByRecords = on;
    return old;
}

bool SetOrientClosingShortcut(bool on) {
    const bool old = g_ClosingShortcut;
    g_ClosingShortcut = on;
    return old;
}

OrientClosingScope::OrientClosingScope() {
    if (t_ClosingScopes++ == 0) {
        ForgetClosing();
        t_ClosingProving = g_ClosingShortcut;
    }
}

OrientClosingScope::~OrientClosingScope() {
    if (--t_ClosingScopes == 0) ForgetClosing();
}

int GetOrientClosingShortcuts() { return t_ClosingShortcuts; }

void OrientClosingScope::ClosedBy(const void* surface, const void* facet) {
    t_ClosedSurface = surface;
    t_ClosingFacet = facet;
}

}  // namespace detail
}  // namespace trelvik

bool G3Surface::OrientNormals2(bool force) {
    if (HasGeometry() && !force) return OrientNormals();

    // Only the facets' boxes are read, by the first few point queries (a
    // connected surface asks one): forming them where they are read saves
    // making a record for every vertex and facet.
    const bool records = g_OrientByRecords || AnyNaNCorner(vertexList);
    const int n = GetFacetCount();
    GEnvelope all;
    std::unique_ptr<VerticalLineSearch> search;
    PlanePass pass;
    if (records) {
        FormPlaneEquation();
        FormEnvelope(&all);
        G3BooleanCalculator::OpenBoolean(this);
        search.reset(new VerticalLineSearch(facetList, ToXYRect(all), true));
    }
    // Inside an OrientClosingScope: the first orientation proves what it
    // can, the one after the closing facet may use the proof.
    const bool proving = t_ClosingProving && !records;
    t_ClosingProving = false;
    const bool proven = t_ClosedSurface == this && t_ClosingProof.surface == this && !records && n > 0 &&
                        n == t_ClosingProof.facets + 1 && GetEdgeCount() == t_ClosingProof.edges &&
                        FacetAt(facetList, n - 1) == t_ClosingFacet && JoinsConsistently(FacetAt(facetList, n - 1));
    ClosingProof proof;
    if (!records) {
        FormEnvelope(&all);
        search.reset(new VerticalLineSearch(facetList, ToXYRect(all), false));
        if (!proven || !FormPlanesFromProof(facetList, ToXYRect(all), search.get(), t_ClosingProof, &pass))
            pass = FormPlanesAnsweringFirstQuery(facetList, ToXYRect(all), search.get(), proving ? &proof.boxes : nullptr);
    }
    const bool closing = proven && pass.marked == 0 && pass.otherKind == 0;
    t_ClosedSurface = nullptr;
    t_ClosingProof = ClosingProof();
    // The plain flood step (a ring walk at every edge) goes with the records.
    std::unique_ptr<SharedPairs> pairs(records || closing ? nullptr : new SharedPairs(edgeList));

    // G3Facet::NegPlane with the loop reversed in place: its links end as
    // NegPlane's rebuild leaves them, without a list made for each facet. A
    // loop that passes one edge on both sides is left to NegPlane.
    auto turn = [](G3Facet* f) {
        G3Edge* first = f->m_FirstEdge;
        for (G3Edge* e = first; e != nullptr; e = e->GetFacetLink(f))
            if (e->GetFacet1() == e->GetFacet2()) {
                f->NegPlane();
                return;
            }
        G3Edge* back = nullptr;
        for (G3Edge* e = first; e != nullptr;) {
            G3Edge* next = e->GetFacetLink(f);
            e->SetFacetLink(f, back);
            back = e;
            e = next;
        }
        f->m_FirstEdge = back;
        f->m_LastEdge = first;
        for (double& v : f->m_Plane) v = -v;
    };
    std::vector<G3Facet*> hits;
    std::vector<std::pair<double, G3Facet*>> sorted;
    GArrayCollection front(256, 1024);
    // The proof: the first flood reaches every facet, and each edge it may
    // cross between two marked facets that it did not cross itself (those
    // it turned to agree) is passed in opposite directions. Each such edge
    // is looked at from its first facet.
    bool firstFlood = true, whole = false, consistent = true;
    bool done = false;
    for (int i = n - 1; i >= 0 && !done; --i) {
        G3Facet* f = FacetAt(facetList, i);
        if (f->GetMark() || xyTree::IsSteep(f->GetPlane())) continue;
        double x = 0.0, y = 0.0;
        // A facet without an interior point (degenerate in XY) shoots no line.
        if (!f->GenerateXYPointInFacetConcave(x, y)) continue;
        hits.clear();
        search->Query(x, y, &hits);
        sorted.clear();
        for (G3Facet* h : hits) sorted.emplace_back(HeightAt(h, x, y), h);
        // Equal heights keep the order in which the tree gave the hits.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const std::pair<double, G3Facet*>& a, const std::pair<double, G3Facet*>& b) {
                             return a.first < b.first;
                         });
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            G3Facet* h = sorted[k].second;
            if (h->GetMark()) continue;  // still counts for the parity
            const double c = h->GetPlaneC();
            const bool mustFaceDown = k % 2 == 0;
            const bool turned = mustFaceDown ? c > 0.0 : c < 0.0;
            if (turned) {
                h->NegPlane();
                if (proving && firstFlood) proof.turned.push_back(h);
            }
            h->SetMark();
            if (closing) {
                // Connected and consistent: the flood from h would turn
                // every other facet exactly when h was turned.
                ++t_ClosingShortcuts;
                if (turned)
                    for (int j = 0; j < n; ++j)
                        if (FacetAt(facetList, j) != h) turn(FacetAt(facetList, j));
                done = true;
                break;
            }
            front.clear();
            front.add(h);
            const bool check = proving && firstFlood;
            for (int m = 0; m < front.size(); ++m) {
                PrefetchAhead(&front, m, front.size(), trelvik::detail::kLoopNeighbours);
                auto* g = static_cast<G3Facet*>(front.get(m));
                if (pairs == nullptr) {
                    OrientNormal2(g, &front);
                    continue;
                }
                auto more = [&](const G3Edge* e) { return MoreThanTwoSides(e, g, *pairs); };
                if (!check) {
                    trelvik::detail::OrientFloodStep(g, &front, more, turn);
                    continue;
                }
                auto turnKept = [&](G3Facet* f) {
                    turn(f);
                    proof.turned.push_back(f);
                };
                trelvik::detail::OrientFloodStep(g, &front, more, turnKept, [&](G3Edge* e, G3Facet* other) {
                    if (!consistent || e->GetFacet1() != g) return;
                    if (other->GetMoveDirection(e) != g->GetMoveDirection(e)) return;
                    if (other->GetDoubleSided() == g->GetDoubleSided() && !more(e)) consistent = false;
                });
            }
            if (firstFlood) whole = front.size() == n;
            firstFlood = false;
        }
    }
    search->Release();
    pairs.reset();

    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK), false);
    if (records)
        G3BooleanCalculator::CloseBoolean(this);
    else
        LeaveAsAfterRecords(this);
    const int facetsBefore = GetFacetCount(), edgesBefore = GetEdgeCount();
    UnionFacets(4);
    if (proving && whole && consistent && GetFacetCount() == facetsBefore && GetEdgeCount() == edgesBefore) {
        proof.surface = this;
        proof.facets = facetsBefore;
        proof.edges = edgesBefore;
        t_ClosingProof = std::move(proof);
    }
    return true;
}
