// The ray-parity orientation of G3Surface. It is a member of the mesh model
// but runs on the Boolean engine's work records (the facets' widened boxes),
// so it is defined here, in the solid operations, which build on the mesh
// model: the mesh headers never include the operations.
#include <algorithm>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3BooleanRecords.h>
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
class VerticalLineSearch {
public:
    VerticalLineSearch(GArrayCollection* facets, const XYRect& rect)
        : m_Facets(facets), m_Count(facets->size()), m_Rect(rect), m_Root(nullptr),
          m_ScansLeft(trelvik::detail::GetOrientScanQueries()) {}
    ~VerticalLineSearch() { Release(); }
    VerticalLineSearch(const VerticalLineSearch&) = delete;
    VerticalLineSearch& operator=(const VerticalLineSearch&) = delete;

    void Query(double x, double y, std::vector<G3Facet*>* hits) {
        if (m_Root == nullptr && m_ScansLeft > 0) {
            --m_ScansLeft;
            xyTree::QueryByScan(m_Count, [this](int k) { return Inserted(k); }, BoxOf, x, y, m_Rect, hits, &m_Scratch);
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

    static XYBox BoxOf(G3Facet* f) {
        const GEnvelope* box = G3BooleanFacetData::Of(f)->GetBox();
        return XYBox{box->GetMinX(), box->GetMinY(), box->GetMaxX(), box->GetMaxY()};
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
    std::vector<std::pair<int, G3Facet*>> m_Scratch;
};

}  // namespace

bool G3Surface::OrientNormals2(bool force) {
    if (HasGeometry() && !force) return OrientNormals();

    FormPlaneEquation();
    GEnvelope all;
    FormEnvelope(&all);
    const XYRect rect{all.GetMinX(), all.GetMinY(), all.GetMaxX(), all.GetMaxY()};
    G3BooleanCalculator::OpenBoolean(this);

    const int n = GetFacetCount();
    VerticalLineSearch search(facetList, rect);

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
            for (int m = 0; m < front.size(); ++m) OrientNormal2(static_cast<G3Facet*>(front.get(m)), &front);
        }
    }
    search.Release();

    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK), false);
    G3BooleanCalculator::CloseBoolean(this);
    UnionFacets(4);
    return true;
}
