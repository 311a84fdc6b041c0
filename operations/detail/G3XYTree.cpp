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

// Whether a facet of this box is kept in the node of rectangle r rather
// than passed on to its quarters: at the deepest level, or when the box
// covers more than a share of the node.
bool StaysIn(const XYBox& box, const XYRect& r, bool deepest) {
    return deepest ||
           G3TOL_ORIENT_TREE_SHARE * (r.x1 - r.x0) * (r.y1 - r.y0) < (box.maxX - box.minX) * (box.maxY - box.minY);
}

// The quarters of r that the box reaches, in Quarter order.
void Reaches(const XYBox& box, const XYRect& r, bool reach[4]) {
    const double mx = (r.x0 + r.x1) / 2.0;
    const double my = (r.y0 + r.y1) / 2.0;
    const bool left = box.minX <= mx, right = box.maxX >= mx;
    const bool lower = box.minY <= my, upper = box.maxY >= my;
    reach[kLeftLower] = left && lower;
    reach[kLeftUpper] = left && upper;
    reach[kRightLower] = right && lower;
    reach[kRightUpper] = right && upper;
}

// The quarter of r that a point query at (x, y) descends into.
int QuarterAt(const XYRect& r, double x, double y) {
    const double mx = (r.x0 + r.x1) / 2.0;
    const double my = (r.y0 + r.y1) / 2.0;
    return (x <= mx ? 0 : 2) + (y <= my ? 0 : 1);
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
    if (depth < kMaxDepth && IsSteep(facet->GetPlane())) return;
    if (StaysIn(box, rect, depth >= kMaxDepth)) {
        if (list == nullptr) list = new CMyFacetList();
        list->Append(facet);
        return;
    }
    bool reach[4];
    Reaches(box, rect, reach);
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
            for (MyFacetListAlloc* c = node->list->GetFirst(); c != nullptr; c = c->next)
                if (HitsFacetXY(c->facet, x, y)) hits->push_back(c->facet);
        }
        const int q = QuarterAt(r, x, y);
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
    // tests (StaysIn, Reaches) on the same values, so the same node. A steep facet is dropped
    // by the root already (depth 1 is below kMaxDepth).
    if (IsSteep(plane)) return 0;
    XYRect r = rect;
    for (int depth = 1;; ++depth) {
        if (StaysIn(box, r, depth >= kMaxDepth)) return depth;
        const int q = QuarterAt(r, x, y);
        bool reach[4];
        Reaches(box, r, reach);
        if (!reach[q]) return 0;
        r = QuarterOf(r, q);
    }
}

}  // namespace detail
}  // namespace trelvik
