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

    void Query(double x, double y, std::vector<G3Facet*>* hits) {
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

}  // namespace

namespace trelvik {
namespace detail {

bool SetOrientByRecords(bool on) {
    const bool old = g_OrientByRecords;
    g_OrientByRecords = on;
    return old;
}

}  // namespace detail
}  // namespace trelvik

bool G3Surface::OrientNormals2(bool force) {
    if (HasGeometry() && !force) return OrientNormals();

    FormPlaneEquation();
    GEnvelope all;
    FormEnvelope(&all);
    const XYRect rect{all.GetMinX(), all.GetMinY(), all.GetMaxX(), all.GetMaxY()};
    // Only the facets' boxes are read, by the first few point queries (a
    // connected surface asks one): forming them where they are read saves
    // making a record for every vertex and facet.
    const bool records = g_OrientByRecords || AnyNaNCorner(vertexList);
    if (records) G3BooleanCalculator::OpenBoolean(this);

    const int n = GetFacetCount();
    VerticalLineSearch search(facetList, rect, records);
    // The plain flood step (a ring walk at every edge) goes with the records.
    std::unique_ptr<SharedPairs> pairs(records ? nullptr : new SharedPairs(edgeList));

    std::vector<G3Facet*> hits;
    std::vector<std::pair<double, G3Facet*>> sorted;
    GArrayCollection front(256, 1024);
    for (int i = n - 1; i >= 0; --i) {
        G3Facet* f = FacetAt(facetList, i);
        if (f->GetMark() || xyTree::IsSteep(f->GetPlane())) continue;
        double x = 0.0, y = 0.0;
        // A facet without an interior point (degenerate in XY) shoots no line.
        if (!f->GenerateXYPointInFacetConcave(x, y)) continue;
        hits.clear();
        search.Query(x, y, &hits);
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
            if (mustFaceDown ? c > 0.0 : c < 0.0) h->NegPlane();
            h->SetMark();
            front.clear();
            front.add(h);
            for (int m = 0; m < front.size(); ++m) {
                auto* g = static_cast<G3Facet*>(front.get(m));
                if (pairs != nullptr)
                    trelvik::detail::OrientFloodStep(
                        g, &front, [&](const G3Edge* e) { return MoreThanTwoSides(e, g, *pairs); });
                else
                    OrientNormal2(g, &front);
            }
        }
    }
    search.Release();
    pairs.reset();

    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK), false);
    if (records)
        G3BooleanCalculator::CloseBoolean(this);
    else
        LeaveAsAfterRecords(this);
    UnionFacets(4);
    return true;
}
