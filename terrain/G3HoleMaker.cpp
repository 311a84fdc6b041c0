/*
 * Cuts holes through a surface along given contours and lines each hole with walls. AddHoleContour
 * stores copies of a contour and its direction. MakeHoles runs FillHoleDataList, which shoots a
 * ray through every contour point and groups the contours by the facet pair that all their rays
 * hit nearest and second nearest, keeping the hit points on each facet. Each pierced facet is then
 * rebuilt as one complex facet with its holes, and quads joining the two outlines are added as
 * walls. The maker frees its copied contours, directions and records when it is destroyed.
 */
#include <trelvik/terrain/G3HoleMaker.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3RayTraceResult.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofGenerator.h>
#include <trelvik/terrain/detail/G3HoleMakerIndex.h>
#include <trelvik/terrain/detail/G3HoleMakerTolerance.h>
#include <trelvik/terrain/detail/G3RoofFacetTag.h>

namespace {

// Edge flags of every edge the hole maker makes: visible.
constexpr int kHoleEdgeFlags = 1;

G3Point* CopyPoint(const G3Point* p) { return new G3Point(p->GetX(), p->GetY(), p->GetZ()); }

// Empties the collection with clear(true) and skips a null one; the collection object itself is
// left for the caller to delete.
void DeletePoints(GArrayCollection* points) {
    if (points == nullptr) return;
    points->clear(true);
}

// Keeps a complex-facet bracket of the surface from outliving an exception:
// the collection that the surface's scratch link holds while the bracket is
// open is freed and the link cleared.
class ComplexFacetBracket {
public:
    explicit ComplexFacetBracket(G3Surface* s) : surface(s) { surface->BeginComplexFacet(); }
    ~ComplexFacetBracket() {
        if (!open) return;
        GObj* recorded = surface->GetExData();
        surface->SetExData(nullptr);
        delete recorded;
    }
    // open is cleared here, so the destructor's cleanup runs only when the scope is left without
    // End, such as by an exception from AddFacet.
    void End() {
        open = false;
        surface->EndComplexFacet();
    }
    ComplexFacetBracket(const ComplexFacetBracket&) = delete;
    ComplexFacetBracket& operator=(const ComplexFacetBracket&) = delete;

private:
    G3Surface* surface;
    bool open = true;
};

}  // namespace

// ---------------------------------------------------------------- G3HoleData

G3HoleData::G3HoleData(G3Facet* a, G3Facet* b, GArrayCollection* onA, GArrayCollection* onB)
    : facetA(a), facetB(b), contoursOnA(onA), contoursOnB(onB) {}

G3HoleData::~G3HoleData() {
    // Each outer list holds one point list per contour grouped into this record. The point lists
    // and both outer collections are deleted, and a null outer list is skipped.
    for (GArrayCollection* lists : {contoursOnA, contoursOnB}) {
        if (lists == nullptr) continue;
        for (int j = 0; j < lists->size(); ++j) DeletePointList(static_cast<GArrayCollection*>(lists->get(j)));
        delete lists;
    }
}

void G3HoleData::DeletePointList(GArrayCollection* points) {
    DeletePoints(points);
    delete points;
}

// ---------------------------------------------------------------- G3HoleMaker

G3HoleMaker::G3HoleMaker(G3Surface* s) : surface(s) {}

G3HoleMaker::~G3HoleMaker() {
    // Each contour's points and list are freed here, so contours is afterwards only emptied,
    // without a second delete.
    for (int i = 0; i < contours.size(); ++i)
        G3HoleData::DeletePointList(static_cast<GArrayCollection*>(contours.get(i)));
    contours.clear();
    directions.clear(true);
    records.clear(true);
}

// Copies every point and the direction, so the caller keeps its own objects; a null argument
// stores nothing. Contours and directions are paired by position later.
bool G3HoleMaker::AddHoleContour(GArrayCollection* points, G3Point* direction) {
    if (points == nullptr || direction == nullptr) return false;
    GArrayCollection* copy = new GArrayCollection();
    for (int i = 0; i < points->size(); ++i) copy->add(CopyPoint(static_cast<G3Point*>(points->get(i))));
    contours.add(copy);
    directions.add(CopyPoint(direction));
    return false;
}

void G3HoleMaker::MakeHoles() {
    if (surface == nullptr) return;
    // Whatever way this call is left, no later facet picks up a roof tag.
    trelvik::detail::RoofTagScope tags;

    FillHoleDataList();

    // Every pierced facet once, with the holes of every record and side that
    // name it, in the order the facets are first met.
    std::vector<std::pair<G3Facet*, std::vector<GArrayCollection*>>> pierced;
    std::unordered_map<G3Facet*, std::size_t> slot;
    // Makes a facet's entry the first time the facet is seen. The map keeps a single entry for a
    // facet that is facet A of one record and facet B of another, so all its holes go into one
    // rebuild.
    auto addHoles = [&](G3Facet* facet, GArrayCollection* lists) {
        auto found = slot.emplace(facet, pierced.size());
        if (found.second) pierced.emplace_back(facet, std::vector<GArrayCollection*>());
        std::vector<GArrayCollection*>& holes = pierced[found.first->second].second;
        for (int j = 0; j < lists->size(); ++j) holes.push_back(static_cast<GArrayCollection*>(lists->get(j)));
    };
    for (int r = 0; r < records.size(); ++r) {
        G3HoleData* record = static_cast<G3HoleData*>(records.get(r));
        addHoles(record->GetFacetA(), record->GetContoursOnA());
        addHoles(record->GetFacetB(), record->GetContoursOnB());
    }

    for (auto& entry : pierced) {
        G3Facet* facet = entry.first;
        // The pierced facet's roof index and type are set before its replacement and holes are
        // made. The reset to none after the loop comes before any wall is made.
        tags.Set(G3RoofGenerator::GetFacetIndex(facet), G3RoofGenerator::GetFacetType(facet));
        // The copied outline and each hole become one complex facet. The old facet is removed only
        // after End, once its replacement exists.
        ComplexFacetBracket bracket(surface);
        AddFacet(facet);
        for (GArrayCollection* hole : entry.second) AddFacet(hole);
        bracket.End();
        surface->RemoveFacet(facet);
    }
    tags.Set(0, ROOF_FACET_NONE);

    for (int r = 0; r < records.size(); ++r) {
        G3HoleData* record = static_cast<G3HoleData*>(records.get(r));
        GArrayCollection* onA = record->GetContoursOnA();
        GArrayCollection* onB = record->GetContoursOnB();
        // onA and onB were filled pairwise, so index j names the two outlines of the same contour.
        for (int j = 0; j < onB->size(); ++j)
            AddFacets(static_cast<GArrayCollection*>(onA->get(j)), static_cast<GArrayCollection*>(onB->get(j)));
    }
    // The records name facets that are gone now.
    records.clear(true);

    surface->RemoveEqualsVertexAndDivideEdges();
    surface->RemoveTrivialFacets();
    surface->Update(G3Surface::CHECK_LEVEL_SELF_CROSSING);
}

void G3HoleMaker::FillHoleDataList() {
    records.clear(true);
    if (surface == nullptr) return;
    // One index for all contours: each first ray then costs the cells it
    // passes rather than a test of every facet.
    std::unique_ptr<trelvik::detail::HoleRayIndex> index;
    // No index is made without contours or facets, and every facet is then a candidate of the
    // first ray.
    if (contours.size() > 0 && surface->GetFacetCount() > 0) index.reset(new trelvik::detail::HoleRayIndex(surface));
    // Reset is declared after index, so it is destroyed first: rayIndex is cleared before the
    // index is freed, on return or on exception.
    struct Reset {
        trelvik::detail::HoleRayIndex*& slot;
        ~Reset() { slot = nullptr; }
    } reset{rayIndex};
    rayIndex = index.get();
    std::map<std::pair<G3Facet*, G3Facet*>, G3HoleData*> byPair;
    for (int i = 0; i < contours.size() && i < directions.size(); ++i) {
        G3Facet* a = nullptr;
        G3Facet* b = nullptr;
        GArrayCollection* onA = nullptr;
        GArrayCollection* onB = nullptr;
        if (!SurfaceGetFacetForHole(static_cast<GArrayCollection*>(contours.get(i)),
                                    static_cast<G3Point*>(directions.get(i)), a, b, &onA, &onB))
            continue;
        // The key is the ordered pair, so a contour hitting the same facets in the same near-far
        // order joins the existing record.
        auto found = byPair.find(std::make_pair(a, b));
        if (found != byPair.end()) {
            found->second->GetContoursOnA()->add(onA);
            found->second->GetContoursOnB()->add(onB);
            continue;
        }
        GArrayCollection* listsA = new GArrayCollection();
        GArrayCollection* listsB = new GArrayCollection();
        listsA->add(onA);
        listsB->add(onB);
        G3HoleData* record = new G3HoleData(a, b, listsA, listsB);
        records.add(record);
        byPair.emplace(std::make_pair(a, b), record);
    }
}

bool G3HoleMaker::SurfaceGetFacetForHole(GArrayCollection* contour, G3Point* direction, G3Facet*& a,
                                         G3Facet*& b, GArrayCollection** onA, GArrayCollection** onB) {
    if (surface == nullptr || contour == nullptr || direction == nullptr) return false;
    if (surface->GetFacetCount() == 0) return false;
    // The first point only selects the facets; the others outline the hole.
    if (contour->size() - 1 < G3HOLE_MIN_HOLE_POINTS) return false;

    GEnvelope box;
    surface->FormEnvelope(&box);
    for (int i = 0; i < contour->size(); ++i) box.Add(static_cast<G3Point*>(contour->get(i))->GetXYZ());
    // L is the diagonal of the box around the surface and the contour. Each ray runs from p - L d
    // to p + L d and spans the whole box when d has length at least 1.
    const double L = std::sqrt(box.XSize() * box.XSize() + box.YSize() * box.YSize() + box.ZSize() * box.ZSize());
    const double* d = direction->GetXYZ();

    // Later rays are tested only against the facets the previous ray met.
    GArrayCollection candidates;
    bool firstRay = true;
    GArrayCollection* all = surface->GetFacetList();
    if (rayIndex == nullptr)
        for (int i = 0; i < all->size(); ++i) candidates.add(all->get(i));

    std::vector<std::unique_ptr<G3RayTraceMetricResult>> rays;
    bool ok = true;
    for (int i = 0; i < contour->size() && ok; ++i) {
        const double* p = static_cast<G3Point*>(contour->get(i))->GetXYZ();
        double start[3], end[3];
        for (int k = 0; k < 3; ++k) {
            start[k] = p[k] - L * d[k];
            end[k] = start[k] + 2.0 * L * d[k];
        }
        // Only the first ray uses the index. After each ray, the candidates are replaced by the
        // facets that ray hit.
        if (firstRay && rayIndex != nullptr) rayIndex->Candidates(start, end, &candidates);
        firstRay = false;
        std::unique_ptr<G3RayTraceMetricResult> result(new G3RayTraceMetricResult(start));
        // A throwing ray test fails only this contour; the rays made so far are freed by their
        // unique_ptr.
        try {
            G3BooleanCalculator::TestRayAndFacetList(start, end, &candidates, result.get());
        } catch (...) {
            ok = false;
            break;
        }
        candidates.clear();
        G3RayTraceHit* first = result->GetFirstHit();
        if (first == nullptr) {
            ok = false;
            break;
        }
        int hits = 0;
        for (G3RayTraceHit* h = first; h != nullptr; h = h->next) {
            if (h->facet != nullptr) candidates.add(h->facet);
            ++hits;
        }
        rays.push_back(std::move(result));
        // With fewer than two hits there is no facet pair to cut between.
        if (hits < 2) ok = false;
    }
    if (!ok) return false;

    a = nullptr;
    b = nullptr;
    // The two calls share distance, so they give the nearest hit and then the nearest one beyond
    // it by more than the tolerance. Every ray, the first included, must give the same pair.
    for (std::size_t r = 0; r < rays.size(); ++r) {
        double distance = -1;
        G3Facet* nearest = NearestHitBeyond(rays[r]->GetFirstHit(), &distance);
        G3Facet* second = NearestHitBeyond(rays[r]->GetFirstHit(), &distance);
        if (r == 0) {
            a = nearest;
            b = second;
        } else if (nearest != a || second != b) {
            return false;
        }
    }
    if (a == nullptr || b == nullptr) return false;

    GArrayCollection* listA = new GArrayCollection();
    GArrayCollection* listB = new GArrayCollection();
    // Ray 0 only selected the facets. Each later ray's first two hits must be a and b in either
    // order, and each point goes to the outline of its facet.
    for (std::size_t r = 1; r < rays.size() && ok; ++r) {
        G3RayTraceHit* h1 = rays[r]->GetFirstHit();
        G3RayTraceHit* h2 = h1->next;
        if (h1->facet == a && h2->facet == b) {
            listA->add(new G3Point(h1->point));
            listB->add(new G3Point(h2->point));
        } else if (h1->facet == b && h2->facet == a) {
            listA->add(new G3Point(h2->point));
            listB->add(new G3Point(h1->point));
        } else {
            ok = false;
        }
    }
    // The hole must lie inside both facets' outlines.
    if (ok && (ContourCrossesFacet(listA, a) || ContourCrossesFacet(listB, b))) ok = false;
    if (!ok) {
        G3HoleData::DeletePointList(listA);
        G3HoleData::DeletePointList(listB);
        return false;
    }
    *onA = listA;
    *onB = listB;
    return true;
}

// Returns the facet of the nearest hit that lies farther than *distance by more than
// G3HOLE_TOL_HIT_DISTANCE, and moves *distance to that hit. With no such hit it returns null and
// leaves *distance unchanged. A later hit within the tolerance of the best so far does not replace
// it. Example: hits at 3 and 5 with *distance = -1 give 3, and a second call then gives 5.
G3Facet* G3HoleMaker::NearestHitBeyond(G3RayTraceHit* hits, double* distance) {
    G3RayTraceHit* best = nullptr;
    double bestDistance = G3HOLE_FAR_DISTANCE;
    for (G3RayTraceHit* h = hits; h != nullptr; h = h->next) {
        if (h->distance - *distance <= G3HOLE_TOL_HIT_DISTANCE) continue;
        if (bestDistance - h->distance > G3HOLE_TOL_HIT_DISTANCE) {
            best = h;
            bestDistance = h->distance;
        }
    }
    if (best == nullptr) return nullptr;
    *distance = best->distance;
    return best->facet;
}

bool G3HoleMaker::ContourCrossesFacet(GArrayCollection* contour, G3Facet* facet) {
    const int n = contour->size();
    if (n < 2) return false;
    // The facet's boundary: its loop without the bridges to holes it has
    // already. A bridge is passed once each way, so its vertex pair comes
    // twice in the loop (by two edges, or by one edge with the facet on both
    // sides); it bounds nothing, and a new hole may lie across it.
    std::vector<G3Edge*> loop;
    std::map<std::pair<G3Vertex*, G3Vertex*>, int> passes;
    G3FacetEdgeIterator it(facet);
    while (it.hasNext()) {
        G3Edge* e = static_cast<G3Edge*>(it.next());
        loop.push_back(e);
        ++passes[std::minmax(e->GetVertex1(), e->GetVertex2())];
    }
    for (G3Edge* e : loop) {
        if (e->GetFacet1() == facet && e->GetFacet2() == facet) continue;
        if (passes[std::minmax(e->GetVertex1(), e->GetVertex2())] > 1) continue;
        // The contour is closed: through the wrap of i + 1, the last point joins the first.
        for (int i = 0; i < n; ++i) {
            G3Point* p = static_cast<G3Point*>(contour->get(i));
            G3Point* q = static_cast<G3Point*>(contour->get((i + 1) % n));
            if (SegmentsCross(p, q, e->GetVertex1(), e->GetVertex2())) return true;
        }
    }
    return false;
}

// The edges carry kHoleEdgeFlags and the facet's own flags are reset to 0. Returns null when the
// surface makes no facet.
G3Facet* G3HoleMaker::AddFacet(GArrayCollection* points) {
    const int n = points->size();
    std::vector<G3Vertex*> vertices(n);
    for (int i = 0; i < n; ++i) vertices[i] = surface->AddVertex(static_cast<G3Point*>(points->get(i))->GetXYZ());
    G3Facet* facet = surface->AddFacet(n, vertices.data(), kHoleEdgeFlags);
    if (facet != nullptr) facet->SetFlags(0);
    return facet;
}

G3Facet* G3HoleMaker::AddFacet(G3Facet* facet) {
    std::vector<G3Vertex*> old(facet->GetVertexCount());
    const int n = facet->GetVertices(old.data());
    // One new vertex per old one, so that a loop through bridge edges (a
    // facet that has holes already) passes its bridge vertices again.
    std::unordered_map<G3Vertex*, G3Vertex*> copies;
    std::vector<G3Vertex*> vertices(n);
    for (int i = 0; i < n; ++i) {
        auto found = copies.find(old[i]);
        if (found == copies.end()) found = copies.emplace(old[i], surface->AddVertex(old[i]->GetXYZ())).first;
        vertices[i] = found->second;
    }
    G3Facet* copy = surface->AddFacet(n, vertices.data(), kHoleEdgeFlags);
    if (copy != nullptr) copy->SetFlags(0);
    return copy;
}

// Quad i runs A[i], A[i+1], B[i+1], B[i], and the last one wraps to 0. For three points the quads
// join 0-1, 1-2 and 2-0. Only the shorter list's length is used.
void G3HoleMaker::AddFacets(GArrayCollection* onA, GArrayCollection* onB) {
    const int n = onA->size() < onB->size() ? onA->size() : onB->size();
    for (int i = 0; i < n; ++i) {
        const int k = i + 1 < n ? i + 1 : 0;
        G3Vertex* quad[4] = {surface->AddVertex(static_cast<G3Point*>(onA->get(i))->GetXYZ()),
                             surface->AddVertex(static_cast<G3Point*>(onA->get(k))->GetXYZ()),
                             surface->AddVertex(static_cast<G3Point*>(onB->get(k))->GetXYZ()),
                             surface->AddVertex(static_cast<G3Point*>(onB->get(i))->GetXYZ())};
        G3Facet* wall = surface->AddFacet(4, quad, kHoleEdgeFlags);
        if (wall != nullptr) wall->SetFlags(0);
    }
}
