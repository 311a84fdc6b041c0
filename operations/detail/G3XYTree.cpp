#include <trelvik/operations/detail/G3XYTree.h>

#include <cmath>

#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Tolerance.h>

namespace trelvik {
namespace detail {

TRELVIK_DEFINE_POOL(MyFacetListAlloc, "MyFacetListAlloc", 4096);
TRELVIK_DEFINE_POOL(CMyFacetList, "CMyFacetList", 4096);
TRELVIK_DEFINE_POOL(xyTree, "xyTree", 4096);

namespace {

enum Quarter { kLeftLower = 0, kLeftUpper = 1, kRightLower = 2, kRightUpper = 3 };

XYRect QuarterOf(const XYRect& r, int q) {
    const double mx = (r.x0 + r.x1) / 2.0;
    const double my = (r.y0 + r.y1) / 2.0;
    const bool right = q >= kRightLower;
    const bool upper = (q & 1) != 0;
    return XYRect{right ? mx : r.x0, upper ? my : r.y0, right ? r.x1 : mx, upper ? r.y1 : my};
}

}  // namespace

CMyFacetList::~CMyFacetList() {
    for (MyFacetListAlloc* c = first; c != nullptr;) {
        MyFacetListAlloc* next = c->next;
        delete c;
        c = next;
    }
}

void CMyFacetList::Append(G3Facet* facet) {
    MyFacetListAlloc* c = new MyFacetListAlloc();
    c->facet = facet;
    c->previous = last;
    c->next = nullptr;
    if (last != nullptr) last->next = c;
    else first = c;
    last = c;
}

xyTree::xyTree() : list(nullptr), child{nullptr, nullptr, nullptr, nullptr} {}

xyTree::~xyTree() {
    delete list;
    for (xyTree* c : child) delete c;
}

bool xyTree::IsSteep(const double* plane) {
    const double horizontal = plane[0] * plane[0] + plane[1] * plane[1];
    const double all = horizontal + plane[2] * plane[2];
    if (!(all > 0.0)) return true;
    return std::sqrt(horizontal) / std::sqrt(all) > G3TOL_ORIENT_STEEP;
}

void xyTree::Insert(G3Facet* facet, const XYBox& box, const XYRect& rect, int depth) {
    // Depth-first descent is bounded by kMaxDepth, so the recursion is too.
    const bool stays = depth >= kMaxDepth ||
                       G3TOL_ORIENT_TREE_SHARE * (rect.x1 - rect.x0) * (rect.y1 - rect.y0) <
                           (box.maxX - box.minX) * (box.maxY - box.minY);
    if (depth < kMaxDepth && IsSteep(facet->GetPlane())) return;
    if (stays) {
        if (list == nullptr) list = new CMyFacetList();
        list->Append(facet);
        return;
    }
    const double mx = (rect.x0 + rect.x1) / 2.0;
    const double my = (rect.y0 + rect.y1) / 2.0;
    const bool left = box.minX <= mx, right = box.maxX >= mx;
    const bool lower = box.minY <= my, upper = box.maxY >= my;
    const bool reach[4] = {left && lower, left && upper, right && lower, right && upper};
    for (int q = 0; q < 4; ++q) {
        if (!reach[q]) continue;
        if (child[q] == nullptr) child[q] = new xyTree();
        child[q]->Insert(facet, box, QuarterOf(rect, q), depth + 1);
    }
}

void xyTree::Query(double x, double y, const XYRect& rect, std::vector<G3Facet*>* hits) const {
    const xyTree* node = this;
    XYRect r = rect;
    while (node != nullptr) {
        if (node->list != nullptr) {
            for (MyFacetListAlloc* c = node->list->GetFirst(); c != nullptr; c = c->next) {
                G3Facet* f = c->facet;
                if (f->GetDoubleSided()) continue;
                double p[3] = {x, y, 0.0};
                if (f->PointInFacetXY(p, nullptr, nullptr)) hits->push_back(f);
            }
        }
        const double mx = (r.x0 + r.x1) / 2.0;
        const double my = (r.y0 + r.y1) / 2.0;
        const int q = (x <= mx ? 0 : 2) + (y <= my ? 0 : 1);
        node = node->child[q];
        r = QuarterOf(r, q);
    }
}

// --- point queries without the tree -------------------------------------------

namespace {
int g_OrientScanQueries = kOrientScanQueries;
}  // namespace

int SetOrientScanQueries(int count) {
    const int old = g_OrientScanQueries;
    g_OrientScanQueries = count < 0 ? 0 : count;
    return old;
}

int GetOrientScanQueries() { return g_OrientScanQueries; }

const double* FacetPlane(const G3Facet* facet) { return facet->GetPlane(); }

bool HitsFacetXY(G3Facet* facet, double x, double y) {
    if (facet->GetDoubleSided()) return false;
    double p[3] = {x, y, 0.0};
    return facet->PointInFacetXY(p, nullptr, nullptr);
}

int xyTree::PathDepth(const double* plane, const XYBox& box, const XYRect& rect, double x, double y) {
    // Insert's descent along the one path that the query follows: the same
    // tests on the same values, so the same node. A steep facet is dropped
    // by the root already (depth 1 is below kMaxDepth).
    if (IsSteep(plane)) return 0;
    XYRect r = rect;
    for (int depth = 1;; ++depth) {
        const bool stays = depth >= kMaxDepth ||
                           G3TOL_ORIENT_TREE_SHARE * (r.x1 - r.x0) * (r.y1 - r.y0) <
                               (box.maxX - box.minX) * (box.maxY - box.minY);
        if (stays) return depth;
        const double mx = (r.x0 + r.x1) / 2.0;
        const double my = (r.y0 + r.y1) / 2.0;
        const int q = (x <= mx ? 0 : 2) + (y <= my ? 0 : 1);
        const bool left = box.minX <= mx, right = box.maxX >= mx;
        const bool lower = box.minY <= my, upper = box.maxY >= my;
        const bool reach[4] = {left && lower, left && upper, right && lower, right && upper};
        if (!reach[q]) return 0;
        r = QuarterOf(r, q);
    }
}

}  // namespace detail
}  // namespace trelvik
