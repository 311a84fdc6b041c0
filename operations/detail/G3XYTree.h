// Quadtree of facets over the XY plane: the vertical-line search of the
// ray-parity orientation (G3Surface::OrientNormals2).
#ifndef TRELVIK_OPERATIONS_DETAIL_G3XYTREE_H
#define TRELVIK_OPERATIONS_DETAIL_G3XYTREE_H

#include <algorithm>
#include <utility>
#include <vector>

#include <trelvik/foundation/GHeap.h>

class G3Facet;

namespace trelvik {
namespace detail {

// One cell of a CMyFacetList: next, previous, facet.
struct MyFacetListAlloc {
    TRELVIK_POOLED_CLASS(MyFacetListAlloc)

    MyFacetListAlloc* next;
    MyFacetListAlloc* previous;
    G3Facet* facet;
};

// Doubly linked list of facets in insertion order; its cells come from the
// "MyFacetListAlloc" pool. Owns its cells, not the facets.
class CMyFacetList {
    TRELVIK_POOLED_CLASS(CMyFacetList)

public:
    CMyFacetList() : first(nullptr), last(nullptr) {}
    CMyFacetList(const CMyFacetList&) = delete;
    CMyFacetList& operator=(const CMyFacetList&) = delete;
    ~CMyFacetList();

    void Append(G3Facet* facet);
    MyFacetListAlloc* GetFirst() const { return first; }

private:
    MyFacetListAlloc* first;
    MyFacetListAlloc* last;
};

// Rectangle of a node; nodes do not store theirs: it is handed down.
struct XYRect {
    double x0, y0, x1, y1;
};

// XY box of a facet as the orientation reads it (from its work box).
struct XYBox {
    double minX, minY, maxX, maxY;
};

// A node of the quadtree: its facet list (made when the first facet stays
// here) and four children, left-lower, left-upper, right-lower,
// right-upper (left: x at or below the middle; lower: y at or below it),
// each made when the first facet goes there. Deleting a node deletes its
// list and its children.
//
// Placement: a facet stays in the highest node whose rectangle times
// G3TOL_ORIENT_TREE_SHARE is smaller than its XY box, or at depth 8;
// otherwise it goes into every child its box reaches. Along one root-to-leaf
// path a facet is therefore stored at most once, and a point query, which
// follows one path, meets each facet at most once.
class xyTree {
    TRELVIK_POOLED_CLASS(xyTree)

public:
    static constexpr int kMaxDepth = 8;

    xyTree();
    xyTree(const xyTree&) = delete;
    xyTree& operator=(const xyTree&) = delete;
    ~xyTree();

    // Inserts facet (with its XY box) into this node, whose rectangle is
    // rect and depth is depth (the root has depth 1). Steep facets (see
    // IsSteep) are dropped, except at the deepest level.
    void Insert(G3Facet* facet, const XYBox& box, const XYRect& rect, int depth);
    // Appends to hits every facet on the path to the point whose XY
    // projection contains the point and which is not double-sided, node by
    // node from this one down, each list in insertion order.
    void Query(double x, double y, const XYRect& rect, std::vector<G3Facet*>* hits) const;

    // A plane whose normal leans more than G3TOL_ORIENT_STEEP towards the XY
    // plane; a plane without a normal counts as steep too (it has no height
    // to sort by).
    static bool IsSteep(const double* plane);

private:
    CMyFacetList* list;
    xyTree* child[4];

    // --- point queries without the tree --------------------------------------
    // The orientation of a connected surface floods from its first seed and
    // asks one or two queries, for which building the tree over every facet
    // costs far more than looking at each facet once. These give a tree's
    // answers without it.
public:
    // The depth of the node on the path to (x, y) in which Insert (facet,
    // box, rect, 1) stores a facet with this plane and box; 0 when it is in
    // no node of that path.
    static int PathDepth(const double* plane, const XYBox& box, const XYRect& rect, double x, double y);

    // Query (x, y, rect, hits) of the tree that inserting the facets
    // facetAt(0), ..., facetAt(count - 1) in that order into an empty root of
    // rectangle rect would make, each with boxOf(facet) (and its plane then
    // as now; steepness does not change when a plane is negated). Hits are
    // appended in the tree's order: by the depth of their node, then in
    // insertion order. scratch is working space of the caller.
    template <class FacetAt, class BoxOf>
    static void QueryByScan(int count, FacetAt facetAt, BoxOf boxOf, double x, double y, const XYRect& rect,
                            std::vector<G3Facet*>* hits, std::vector<std::pair<int, G3Facet*>>* scratch);
};

// How many point queries of one orientation are answered by QueryByScan
// before it builds the tree (0: the tree from the first query on); returns
// the count it replaces. The default keeps the scans' cost to a few passes
// over the facets however many queries follow.
constexpr int kOrientScanQueries = 4;
int SetOrientScanQueries(int count);
int GetOrientScanQueries();

// The plane of a facet (out of line, so that this header needs no facet).
const double* FacetPlane(const G3Facet* facet);

// Whether a point query is answered on the facet as the tree's query does:
// not double-sided, and (x, y) within its projection.
bool HitsFacetXY(G3Facet* facet, double x, double y);

template <class FacetAt, class BoxOf>
void xyTree::QueryByScan(int count, FacetAt facetAt, BoxOf boxOf, double x, double y, const XYRect& rect,
                         std::vector<G3Facet*>* hits, std::vector<std::pair<int, G3Facet*>>* scratch) {
    scratch->clear();
    for (int k = 0; k < count; ++k) {
        G3Facet* f = facetAt(k);
        const int depth = PathDepth(FacetPlane(f), boxOf(f), rect, x, y);
        if (depth > 0 && HitsFacetXY(f, x, y)) scratch->emplace_back(depth, f);
    }
    // Stable: within one node the insertion order stays.
    std::stable_sort(scratch->begin(), scratch->end(),
                     [](const std::pair<int, G3Facet*>& a, const std::pair<int, G3Facet*>& b) { return a.first < b.first; });
    for (const auto& h : *scratch) hits->push_back(h.second);
}

}  // namespace detail
}  // namespace trelvik

#endif
