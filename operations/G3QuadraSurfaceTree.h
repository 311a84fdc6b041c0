// Eight-way tree over the facets of one surface, for picking.
#ifndef TRELVIK_OPERATIONS_G3QUADRASURFACETREE_H
#define TRELVIK_OPERATIONS_G3QUADRASURFACETREE_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>

class G3Facet;
class G3Surface;

// One cell of the tree. Child i covers the octant of the cell split at its
// centre: the upper half in x when bit 2 of i is set, in y when bit 1 is
// set, in z when bit 0 is set (child 0 touches the minimum corner, child 7
// the maximum corner).
//
// Invariants:
//  1. A node has either no children or all eight, with their eight cells.
//  2. The root has depth 1; a child has its parent's depth + 1; no node is
//     deeper than kMaxDepth.
//  3. The node owns its children and their cells; its own cell belongs to
//     its parent (or to the tree, for the root).
//
// Not copyable: a copy would share the children that both delete.
class TRELVIK_API G3QuadraSurfaceTreeNode : public GObj {
    TRELVIK_POOLED_CLASS(G3QuadraSurfaceTreeNode)
public:
    // Deepest level a node may have (8 x 8 x 8 leaf cells at most).
    static constexpr int kMaxDepth = 4;
    // A leaf holding more facets than this is split.
    static constexpr int kLeafCapacity = 200;

    G3QuadraSurfaceTreeNode(GEnvelope* cell, int depth);
    G3QuadraSurfaceTreeNode(const G3QuadraSurfaceTreeNode&) = delete;
    G3QuadraSurfaceTreeNode& operator=(const G3QuadraSurfaceTreeNode&) = delete;
    // Deletes the eight child cells and the eight children (recursively).
    ~G3QuadraSurfaceTreeNode() override;

    GEnvelope* GetCell() const { return cell; }
    int GetDepth() const { return depth; }
    bool IsLeaf() const { return children[0] == nullptr; }
    G3QuadraSurfaceTreeNode* GetChild(int i) const { return children[i]; }
    // Facets stored at this node (not owned).
    GArrayCollection* GetFacets() { return &facets; }

    // Stores facet f, whose box is `box`, below this node. An inner node
    // whose cell is smaller in every direction than the box keeps f itself
    // and sets f's Mark; otherwise f goes into every child whose cell meets
    // the box. A leaf appends f and splits once it holds too many facets.
    void Insert(G3Facet* f, const GEnvelope& box);
    // Trims every facet array of the subtree to its size.
    void ShrinkToFit();
    // Appends the facets without Mark of every node whose cell the segment
    // p-q passes through, and sets their Mark.
    void CollectBySegment(const double* p, const double* q, GArrayCollection* out);
    // The same for every node whose cell, mapped by `toFrame`, meets `prism`.
    void CollectByPrism(const double toFrame[4][4], const GEnvelope& prism,
                        GArrayCollection* out);

private:
    // Inserts f into every child whose cell meets the box; true when at
    // least one did.
    bool Distribute(G3Facet* f, const GEnvelope& box);
    void Split();
    void AppendUnmarked(GArrayCollection* out);

    GEnvelope* cell;
    G3QuadraSurfaceTreeNode* children[8];
    GEnvelope* childCells[8];
    int depth;
    GArrayCollection facets;
};

// The tree of one surface: built once with MakeTree, then queried with a
// segment or with a square prism around a segment. Answers are candidates
// by cell, not exact intersections; the tree does not follow later changes
// of the surface.
//
// The facets' Mark bit is the visited flag of MakeTree and of every query,
// so none of them may run beside another user of Mark on the same surface.
//
// Not copyable: copies would share the nodes and the box.
class TRELVIK_API G3QuadraSurfaceTree : public GObj {
public:
    explicit G3QuadraSurfaceTree(G3Surface* surface);
    G3QuadraSurfaceTree(const G3QuadraSurfaceTree&) = delete;
    G3QuadraSurfaceTree& operator=(const G3QuadraSurfaceTree&) = delete;
    ~G3QuadraSurfaceTree() override;

    // Builds the tree over the surface's facets in pool order. A second
    // call drops the earlier tree and builds anew.
    void MakeTree();
    // False before MakeTree (out untouched). Otherwise appends to out, once
    // each, the facets stored in nodes whose cell the segment p-q passes
    // through (at least partly inside) and answers true.
    bool FindIntersection(double* const p, double* const q, GArrayCollection* out);
    // False before MakeTree (out untouched). Otherwise appends to out, once
    // each, the facets stored in nodes whose cell, seen in the segment's own
    // frame, overlaps the square prism of side `width` around p-q. When p
    // and q nearly coincide the frame is the identity.
    bool FindIntersectionInApertura(double* const p, double* const q, double width,
                                    GArrayCollection* out);

    G3QuadraSurfaceTreeNode* GetRoot() const { return root; }
    GEnvelope* GetBox() const { return box; }
    G3Surface* GetSurface() const { return surface; }

private:
    void Clear();

    G3QuadraSurfaceTreeNode* root;
    G3Surface* surface;
    GEnvelope* box;
};

#endif
