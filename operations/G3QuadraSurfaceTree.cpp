/*
 * Builds an eight-way tree over one surface's facets and answers segment and prism queries with
 * candidate facets. MakeTree inserts each facet, by its box, from the root down. A leaf splits
 * into eight octant children once it holds more than kLeafCapacity facets, and an inner node keeps
 * any facet that is larger than its whole cell. Queries walk the nodes whose cell meets the
 * segment or the prism. They use each facet's Mark to report it once, then clear the marks on the
 * output.
 */
#include <trelvik/operations/G3QuadraSurfaceTree.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTolerance.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>

TRELVIK_DEFINE_POOL(G3QuadraSurfaceTreeNode, "G3QuadraSurfaceTreeNode", 4096);

namespace {

// Smallest absolute axis size of the box; LargestExtent below is its counterpart, and Insert
// compares the two.
double SmallestExtent(const GEnvelope& b) {
    return std::min(std::fabs(b.XSize()), std::min(std::fabs(b.YSize()), std::fabs(b.ZSize())));
}

double LargestExtent(const GEnvelope& b) {
    return std::max(std::fabs(b.XSize()), std::max(std::fabs(b.YSize()), std::fabs(b.ZSize())));
}

G3Facet* FacetAt(GArrayCollection* list, int i) { return static_cast<G3Facet*>(list->get(i)); }

// Clears Mark on every entry of the list, including entries that were already in it before the
// query appended its own.
void ClearMarks(GArrayCollection* list) {
    const int n = list->size();
    for (int i = 0; i < n; ++i) FacetAt(list, i)->ClearMark();
}

}  // namespace

// --- nodes --------------------------------------------------------------------

G3QuadraSurfaceTreeNode::G3QuadraSurfaceTreeNode(GEnvelope* cell_, int depth_)
    : GObj(0), cell(cell_), children{}, childCells{}, depth(depth_) {}

// Leaves hold null in both arrays, and deleting a null pointer does nothing, so this one loop
// serves leaves and inner nodes alike; each child deletes its own subtree.
G3QuadraSurfaceTreeNode::~G3QuadraSurfaceTreeNode() {
    for (int i = 0; i < 8; ++i) {
        delete childCells[i];
        delete children[i];
    }
}

// Called by Insert on a leaf that has outgrown kLeafCapacity. It makes the eight octant cells and
// children one level deeper, then pushes the facets down through Distribute, which may split the
// children again until kMaxDepth.
void G3QuadraSurfaceTreeNode::Split() {
    const double* lo = cell->GetMin();
    const double* hi = cell->GetMax();
    double mid[3];
    for (int a = 0; a < 3; ++a) mid[a] = (lo[a] + hi[a]) / 2;
    for (int i = 0; i < 8; ++i) {
        // Bit 2 selects the upper half in x, bit 1 in y, bit 0 in z.
        const bool up[3] = {(i & 4) != 0, (i & 2) != 0, (i & 1) != 0};
        GEnvelope* c = new GEnvelope();
        c->Set(up[0] ? mid[0] : lo[0], up[1] ? mid[1] : lo[1], up[2] ? mid[2] : lo[2],
               up[0] ? hi[0] : mid[0], up[1] ? hi[1] : mid[1], up[2] ? hi[2] : mid[2]);
        childCells[i] = c;
        children[i] = new G3QuadraSurfaceTreeNode(c, depth + 1);
    }
    // Facets kept here by the size rule (Mark set) stay; every other one
    // moves down. remove(i) puts the last facet at i, so the scan stays at i.
    GEnvelope b;
    for (int i = 0; i < facets.size();) {
        G3Facet* f = FacetAt(&facets, i);
        // A facet that has no box, or whose box meets no child cell, stays at this node, so a
        // split node can still hold facets of its own.
        if (!f->GetMark() && f->FormEnvelope(&b) != nullptr && Distribute(f, b))
            facets.remove(i);
        else
            ++i;
    }
}

// A facet whose box meets several child cells is stored in each of them; the Mark check of the
// queries reports it only once.
bool G3QuadraSurfaceTreeNode::Distribute(G3Facet* f, const GEnvelope& box) {
    bool reached = false;
    for (int i = 0; i < 8; ++i) {
        if (!childCells[i]->IsIntersectXYZ(&box)) continue;
        children[i]->Insert(f, box);
        reached = true;
    }
    return reached;
}

void G3QuadraSurfaceTreeNode::Insert(G3Facet* f, const GEnvelope& box) {
    if (!IsLeaf()) {
        // A facet larger than the whole cell in every direction would land in
        // all eight children: keep it here instead.
        if (LargestExtent(*cell) < SmallestExtent(box)) {
            // Example: with a cell of size 1 on every axis and a facet box of 2 x 3 x 2.5, the
            // cell's largest extent 1 is below the box's smallest extent 2, so the facet stays
            // here.
            facets.add(f);
            // While MakeTree runs, this Mark also makes a later Split of any leaf that holds the
            // same facet keep it there instead of moving it down.
            f->SetMark();
        } else {
            Distribute(f, box);
        }
        return;
    }
    facets.add(f);
    // Splitting stops at kMaxDepth, so a leaf at that depth can hold more than kLeafCapacity
    // facets.
    if (depth < kMaxDepth && facets.size() > kLeafCapacity) Split();
}

void G3QuadraSurfaceTreeNode::ShrinkToFit() {
    facets.ReallocByRealSize();
    if (IsLeaf()) return;
    for (int i = 0; i < 8; ++i) children[i]->ShrinkToFit();
}

// Mark is the visited flag of the whole query, so a facet stored in several nodes is appended only
// the first time it is met.
void G3QuadraSurfaceTreeNode::AppendUnmarked(GArrayCollection* out) {
    const int n = facets.size();
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(&facets, i);
        if (f->GetMark()) continue;
        out->add(f);
        f->SetMark();
    }
}

void G3QuadraSurfaceTreeNode::CollectBySegment(const double* p, const double* q,
                                               GArrayCollection* out) {
    // ClipTest shortens its arguments in place: clip copies.
    double a[3], b[3];
    V3Copy(a, p);
    V3Copy(b, q);
    // A nonzero ClipTest result means the segment misses the cell, and the whole subtree is
    // skipped. The children get the original p and q, not the clipped copies.
    if (cell->ClipTest(a, b) != 0) return;
    if (!IsLeaf())
        for (int i = 0; i < 8; ++i) children[i]->CollectBySegment(p, q, out);
    // This node's own facets come after those of its children.
    AppendUnmarked(out);
}

void G3QuadraSurfaceTreeNode::CollectByPrism(const double toFrame[4][4], const GEnvelope& prism,
                                             GArrayCollection* out) {
    GEnvelope mapped;
    // The mapped cell is a GEnvelope, which is a box in the frame, so the overlap test may also
    // accept cells whose rotated shape misses the prism; the answers are candidates.
    cell->Transform(&mapped, toFrame);
    if (!mapped.IsIntersectXYZ(&prism)) return;
    if (!IsLeaf())
        for (int i = 0; i < 8; ++i) children[i]->CollectByPrism(toFrame, prism, out);
    AppendUnmarked(out);
}

// --- the tree -----------------------------------------------------------------

G3QuadraSurfaceTree::G3QuadraSurfaceTree(G3Surface* surface_)
    : GObj(0), root(nullptr), surface(surface_), box(nullptr) {}

G3QuadraSurfaceTree::~G3QuadraSurfaceTree() { Clear(); }

void G3QuadraSurfaceTree::Clear() {
    delete root;
    delete box;
    root = nullptr;
    box = nullptr;
}

void G3QuadraSurfaceTree::MakeTree() {
    // Clear comes first, so a repeated call frees the earlier nodes and box. The root's cell is
    // the tree's own box, which Clear deletes; the root never deletes it.
    Clear();
    if (surface == nullptr) return;
    box = new GEnvelope();
    surface->FormEnvelope(box);
    root = new G3QuadraSurfaceTreeNode(box, 1);

    GArrayCollection* pool = surface->GetFacetList();
    // A surface without a facet list leaves an empty root, so queries still answer true with no
    // facets.
    const int n = pool ? pool->size() : 0;
    GEnvelope b;
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(pool, i);
        // A facet without a loop has no box and cannot be picked.
        if (f->FormEnvelope(&b) != nullptr) root->Insert(f, b);
    }
    root->ShrinkToFit();
    // Insert's size rule leaves Mark set on kept facets. Clearing every pool facet here lets the
    // queries start with no marks set.
    for (int i = 0; i < n; ++i) FacetAt(pool, i)->ClearMark();
}

bool G3QuadraSurfaceTree::FindIntersection(double* const p, double* const q,
                                           GArrayCollection* out) {
    if (root == nullptr || out == nullptr) return false;
    root->CollectBySegment(p, q, out);
    // Marks set during the walk are cleared so the next query starts with none.
    ClearMarks(out);
    return true;
}

bool G3QuadraSurfaceTree::FindIntersectionInApertura(double* const p, double* const q,
                                                     double width, GArrayCollection* out) {
    if (root == nullptr || out == nullptr) return false;

    // Frame whose z axis runs along the segment; its inverse maps the world
    // into that frame, where the prism is an axis-aligned box.
    double d[3];
    V3Diff(q, p, d);
    double toFrame[4][4];
    M4Identity(toFrame);
    // A segment shorter than GTOL_VECTOR_LENGTH has no usable direction, so the identity frame
    // stays.
    if (V3Length(d) >= GTOL_VECTOR_LENGTH) {
        V3Normalize(d);
        const double plane[4] = {d[0], d[1], d[2], -V3Dot(d, p)};
        double frame[4][4];
        // The identity also stays when the rotation cannot be built, and toFrame is reset to the
        // identity when the inverse fails.
        if (M4RotationMatrix(plane, frame) && !M4Inverse(frame, toFrame)) M4Identity(toFrame);
    }
    double a[3], b[3];
    M4TransformPoint(a, p, toFrame);
    M4TransformPoint(b, q, toFrame);
    const double h = width / 2;
    GEnvelope prism;
    // Example: width 2 gives h = 1; with a at (0,0,0) and b at (0,0,5), the prism spans -1..1 in x
    // and y and 0..5 in z.
    prism.Init(a[0] - h, a[1] - h, a[2], b[0] + h, b[1] + h, b[2]);

    root->CollectByPrism(toFrame, prism, out);
    ClearMarks(out);
    return true;
}
