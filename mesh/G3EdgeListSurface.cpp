// The planar edge graph of contour extraction and the crossing collector.
#include <trelvik/mesh/G3EdgeListSurface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3SplitAlongEdge.h>

// --- G3EdgeListSurface --------------------------------------------------------

namespace {

// Pool capacity for the graph of a contour: one vertex per edge end at most
// (the bound, so the pool never grows), one per edge is the common case; the
// edge pool is twice that. Most contours are a facet's few edges and its cut
// segments, so the pools are sized to the contour rather than to a fixed
// minimum.
constexpr int kMinGraphCapacity = 16;
int GraphCapacity(G3EdgeList* owner) {
    const int n = owner != nullptr ? owner->size() : 0;
    return std::max(2 * n + 1, kMinGraphCapacity);
}

}  // namespace

G3EdgeListSurface::G3EdgeListSurface(int x, int y, G3EdgeList* ownerContour)
    : G3Surface(GraphCapacity(ownerContour), 0), owner(ownerContour), xCoo(x), yCoo(y) {}

G3EdgeListSurface::~G3EdgeListSurface() = default;

int G3EdgeListSurface::CountEdgesBetween(G3Vertex* a, G3Vertex* b) {
    int n = 0;
    for (G3Edge* e = a->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(a))
        if (e->GetOtherVertex(a) == b) ++n;
    return n;
}

void G3EdgeListSurface::RemoveGraphEdge(G3Edge* e) {
    // Graph edges have no facets, so the shell unlinks them from both
    // vertices before it drops them.
    RemoveEdge(e);
}

G3Edge* G3EdgeListSurface::AddUnionEdge(G3Vertex* a, G3Vertex* b, G3EdgeGeometry* corners, int flags,
                                        UNION_EDGE_ALG mode) {
    if (a == b) return nullptr;
    if (mode == UNION_EDGE_REPLACE_PAIR) {
        if (CountEdgesBetween(a, b) == 2) {
            G3Edge* found[2] = {nullptr, nullptr};
            int n = 0;
            for (G3Edge* e = a->GetFirstEdge(); e != nullptr && n < 2; e = e->GetVertexLink(a))
                if (e->GetOtherVertex(a) == b) found[n++] = e;
            RemoveGraphEdge(found[0]);
            RemoveGraphEdge(found[1]);
        }
    } else if (mode == UNION_EDGE_CANCEL_PAIR) {
        for (G3Edge* e = a->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(a)) {
            if (e->GetOtherVertex(a) == b) {
                RemoveGraphEdge(e);
                return nullptr;
            }
        }
    }
    G3Edge* e = new G3Edge(a, b);
    a->AddEdge(e);
    b->AddEdge(e);
    e->SetGeometry(corners);
    e->SetFlags(flags);
    // The walks through the graph read both marks: a stale one on the
    // source edge would end them at once.
    e->ClearMark();
    e->ClearMark2();
    AddEdgeToCollection(e);
    return e;
}

void G3EdgeListSurface::RemoveOverlappedEdges() {
    GArrayCollection* pool = GetEdgeList();
    if (pool == nullptr || owner == nullptr) return;
    GArrayCollection group(8, 64);
    int i = 0;
    while (i < pool->size()) {
        G3Edge* e = static_cast<G3Edge*>(pool->get(i));
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        a->GetEdges(b, &group);
        const int n = group.size();
        if (n <= 1) {
            ++i;
            continue;
        }
        if (n % 2 == 0) {
            double centre[3];
            G3Edge::CalcCentrePoint(a, b, centre);
            const double dx = b->GetXYZ(xCoo) - a->GetXYZ(xCoo);
            const double dy = b->GetXYZ(yCoo) - a->GetXYZ(yCoo);
            const double length = std::sqrt(dx * dx + dy * dy);
            double nx = 0.0, ny = 0.0;
            if (length >= G3TOL_GRAPH_EDGE_LENGTH) {
                nx = -dy / length;
                ny = dx / length;
            }
            double probe1[3] = {0.0, 0.0, 0.0};
            double probe2[3] = {0.0, 0.0, 0.0};
            probe1[xCoo] = centre[xCoo] + nx * G3TOL_GRAPH_PROBE_OFFSET;
            probe1[yCoo] = centre[yCoo] + ny * G3TOL_GRAPH_PROBE_OFFSET;
            probe2[xCoo] = centre[xCoo] - nx * G3TOL_GRAPH_PROBE_OFFSET;
            probe2[yCoo] = centre[yCoo] - ny * G3TOL_GRAPH_PROBE_OFFSET;
            G3Vertex* hit1 = nullptr;
            G3Vertex* hit2 = nullptr;
            G3EdgeListVertexIterator it1(owner);
            const bool in1 = G3Facet::PointInFacet(xCoo, yCoo, probe1, &it1, &hit1, &hit2, G3TOL_FACET_QUERY);
            G3EdgeListVertexIterator it2(owner);
            const bool in2 = G3Facet::PointInFacet(xCoo, yCoo, probe2, &it2, &hit1, &hit2, G3TOL_FACET_QUERY);
            if (in1 == in2) {
                // Material on neither or both sides: the group bounds nothing.
                for (int k = 0; k < n; ++k) RemoveGraphEdge(static_cast<G3Edge*>(group.get(k)));
                continue;  // the pool was compacted: index i holds another edge
            }
        }
        // Every other member of the group lies after e in the pool (an earlier
        // member would have resolved the group already), so e keeps index i.
        bool visible = false;
        for (int k = 0; k < n; ++k) {
            G3Edge* other = static_cast<G3Edge*>(group.get(k));
            if (other == e) continue;
            if (other->GetVisible()) visible = true;
            RemoveGraphEdge(other);
        }
        if (visible) e->SetVisible();
        ++i;
    }
}

// --- G3EdgeListIntersectionLoader -----------------------------------------------

G3EdgeListIntersectionLoader::G3EdgeListIntersectionLoader(G3EdgeList* contour)
    : slots(nullptr), slotCount(contour ? contour->size() : 0) {
    if (slotCount > 0) {
        slots = new GArrayCollection*[slotCount];
        for (int i = 0; i < slotCount; ++i) slots[i] = nullptr;
    }
}

G3EdgeListIntersectionLoader::~G3EdgeListIntersectionLoader() {
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i] == nullptr) continue;
        slots[i]->clear(true);
        delete slots[i];
    }
    delete[] slots;
}

void G3EdgeListIntersectionLoader::LoadPoint(const double* point, void* datum1, void* datum2, double, double) {
    const std::intptr_t ids[2] = {reinterpret_cast<std::intptr_t>(datum1),
                                  reinterpret_cast<std::intptr_t>(datum2)};
    for (std::intptr_t id : ids) {
        if (id < 0 || id >= slotCount) continue;
        GArrayCollection*& slot = slots[id];
        if (slot == nullptr) slot = new GArrayCollection(4, 16);
        slot->add(new G3IntersectionPointItem(point));
    }
}

void G3EdgeListIntersectionLoader::SplitEdges(G3EdgeList* contour, G3Surface* surface, int x, int y) {
    const int n = std::min(contour->size(), slotCount);
    bool anySplit = false;
    for (int i = 0; i < n && !anySplit; ++i) anySplit = slots[i] != nullptr && slots[i]->size() > 0;
    if (!anySplit) return;

    int pieces = contour->size() + 1;
    for (int i = 0; i < n; ++i) pieces += slots[i] != nullptr ? slots[i]->size() : 0;
    GArrayCollection result(pieces, 1024);
    std::vector<G3Vertex*> vertices;
    std::vector<G3Edge*> split;
    for (int i = 0; i < contour->size(); ++i) {
        G3Edge* edge = contour->GetEdge(i);
        GArrayCollection* slot = i < n ? slots[i] : nullptr;
        if (slot == nullptr || slot->size() == 0) {
            result.add(edge);
            continue;
        }
        const int m = slot->size();
        vertices.resize(m);
        for (int k = 0; k < m; ++k)
            vertices[k] = surface->AddVertex(static_cast<G3IntersectionPointItem*>(slot->get(k))->GetPoint(), 0);
        trelvik::detail::SplitAlongEdge(surface, edge, vertices, x, y, split, result);
    }
    contour->clear();
    contour->add(result.size(), result.toArray());  // one growth at most
}
