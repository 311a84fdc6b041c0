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

}  // namespace

bool G3Surface::OrientNormals2(bool force) {
    if (HasGeometry() && !force) return OrientNormals();

    FormPlaneEquation();
    GEnvelope all;
    FormEnvelope(&all);
    const XYRect rect{all.GetMinX(), all.GetMinY(), all.GetMaxX(), all.GetMaxY()};
    G3BooleanCalculator::OpenBoolean(this);

    const int n = GetFacetCount();
    xyTree* root = new xyTree();
    for (int i = n - 1; i >= 0; --i) {
        G3Facet* f = FacetAt(facetList, i);
        const GEnvelope* box = G3BooleanFacetData::Of(f)->GetBox();
        root->Insert(f, XYBox{box->GetMinX(), box->GetMinY(), box->GetMaxX(), box->GetMaxY()}, rect, 1);
    }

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
        root->Query(x, y, rect, &hits);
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
    delete root;

    ChangeFacetFlags(static_cast<int>(G3OBJ_MARK), false);
    G3BooleanCalculator::CloseBoolean(this);
    UnionFacets(4);
    return true;
}
