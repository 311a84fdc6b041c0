// Random rays and the ray tests of the Boolean engine.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/G3RayTraceResult.h>
#include <trelvik/operations/detail/G3KernelRandom.h>
#include <trelvik/operations/detail/G3RayFacetGrid.h>
#include <trelvik/operations/detail/G3RaySide.h>

using trelvik::detail::KernelRand;
using trelvik::detail::kKernelRandMax;
using trelvik::detail::PlaneIsZero;
using trelvik::detail::PlaneValue;
using trelvik::detail::RayFacetGrid;
using trelvik::detail::Side;

namespace {

void RandomDirection(double* d) {
    const double pi = std::acos(-1.0);
    const int r1 = KernelRand();
    const int r2 = KernelRand();
    const double z = 2.0 * r1 / kKernelRandMax - 1.0;
    const double phi = r2 * 2.0 * pi / kKernelRandMax;
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
    d[0] = std::cos(phi) * s;
    d[1] = std::sin(phi) * s;
    d[2] = z;
}

// The facet's work box, or, without a work record, its own box grown by the
// same margin.
bool WorkBoxMeets(G3Facet* f, const GEnvelope& segment) {
    if (f->GetExData() != nullptr) return G3BooleanFacetData::Of(f)->GetBox()->IsIntersectXYZ(&segment);
    GEnvelope own;
    if (f->FormEnvelope(&own) == nullptr) return false;
    own.Extend(G3TOL_WORK_BOX_MARGIN);
    return own.IsIntersectXYZ(&segment);
}

GEnvelope SegmentBox(const double* p, const double* q) {
    GEnvelope box;
    box.Init(p, q);
    box.Extend(G3TOL_RAY_ACCEPT);
    return box;
}

// Where the kind of a point in a facet is told by the hits of PointInFacet.
enum class InFacet { No, Inside, OnEdge, OnVertex };

InFacet Locate(G3Facet* f, double* x, G3Vertex** a, G3Vertex** b) {
    int i = 0, j = 1;
    f->GetMaxCoo(&i, &j);
    *a = *b = nullptr;
    if (!f->PointInFacet(i, j, x, a, b, G3TOL_RAY_SIDE)) return InFacet::No;
    if (*a != nullptr && *b != nullptr) return InFacet::OnEdge;
    if (*a != nullptr) return InFacet::OnVertex;
    return InFacet::Inside;
}

// The crossing of p-q with the plane where the plane values are vp and vq.
void Crossing(const double* p, const double* q, double vp, double vq, double* x) {
    const double t = std::fabs(vp / (vp - vq));
    for (int k = 0; k < 3; ++k) x[k] = p[k] + t * (q[k] - p[k]);
}

unsigned int CrossingWeight(const G3Facet* f) { return f->GetDoubleSided() ? 2u : 1u; }

}  // namespace

// --- random rays -----------------------------------------------------------------

void G3BooleanCalculator::GenerateRandomRay(double* const p, double* const out, double length) {
    double d[3];
    RandomDirection(d);
    for (int k = 0; k < 3; ++k) out[k] = p[k] + length * d[k];
}

void G3BooleanCalculator::GenerateRandomRay(double* const p, double* const out, double* plane, int sign,
                                            double length) {
    for (int attempt = 0; attempt < G3RAY_PLANE_TRIES; ++attempt) {
        double d[3];
        RandomDirection(d);
        for (int k = 0; k < 3; ++k) out[k] = p[k] + length * d[k];
        const double v = sign * PlaneValue(plane, out);
        if (v > G3TOL_RAY_ACCEPT) return;
        if (v < -G3TOL_RAY_ACCEPT) {
            for (int k = 0; k < 3; ++k) out[k] = p[k] - length * d[k];
            return;
        }
    }
}

void G3BooleanCalculator::GenerateRandomRay(const double* const p, double* const out,
                                            const double* const dir, double length) {
    double d[3];
    RandomDirection(d);
    const double along = length * (d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2]);
    const double s = along > G3TOL_RAY_SIDE ? length : -length;
    for (int k = 0; k < 3; ++k) out[k] = p[k] + s * d[k];
}

// --- parity tests ----------------------------------------------------------------

namespace {

// Whether the segment p-q itself passes through the facet's work box (its
// own box grown by the work margin when it has no work record).
bool SegmentMeetsWorkBox(G3Facet* f, const double* p, const double* q) {
    GEnvelope own;
    const GEnvelope* box = nullptr;
    if (f->GetExData() != nullptr) {
        box = G3BooleanFacetData::Of(f)->GetBox();
    } else if (f->FormEnvelope(&own) != nullptr) {
        own.Extend(G3TOL_WORK_BOX_MARGIN);
        box = &own;
    }
    if (box == nullptr) return false;
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double lo = box->GetMin()[k], hi = box->GetMax()[k], d = q[k] - p[k];
        if (!(lo <= hi)) return false;
        if (d == 0.0) {
            if (p[k] < lo || p[k] > hi) return false;
            continue;
        }
        double u = (lo - p[k]) / d, v = (hi - p[k]) / d;
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (!(a <= b)) return false;
    }
    return true;
}

// The facets a parity test walks: the whole list in order, or the listed
// positions (ascending) of a candidate set.
struct FacetWalk {
    GArrayCollection* list;
    const std::vector<int>* positions;
    int size() const { return positions != nullptr ? static_cast<int>(positions->size()) : list->size(); }
    int position(int k) const { return positions != nullptr ? (*positions)[k] : k; }
    G3Facet* at(int k) const { return static_cast<G3Facet*>(list->get(position(k))); }
};

// A segment lying in a facet's plane (both ends on it) cannot tell the
// parity when it touches the facet: it answers SURF_UNKNOWN then. A facet
// of that plane that the segment does not come near plays no part in the
// crossings and is passed over; the same holds for a facet whose plane the
// segment only reaches at its end.
SURF_CLASSIFY PointParityOver(double* const p, double* const q, const FacetWalk& walk, unsigned int* count) {
    unsigned int crossings = 0;
    auto answer = [&](SURF_CLASSIFY c) {
        if (count != nullptr) *count = crossings;
        return c;
    };
    const GEnvelope segment = SegmentBox(p, q);
    const int size = walk.size();
    for (int n = 0; n < size; ++n) {
        G3Facet* f = walk.at(n);
        if (PlaneIsZero(f) || !WorkBoxMeets(f, segment)) continue;
        const double vp = PlaneValue(f->GetPlane(), p), vq = PlaneValue(f->GetPlane(), q);
        const int sp = Side(vp), sq = Side(vq);
        G3Vertex *a, *b;
        if (sp == 0) {
            if (Locate(f, p, &a, &b) != InFacet::No) return answer(SURF_ON);
            if (sq == 0) {
                if (SegmentMeetsWorkBox(f, p, q)) return answer(SURF_UNKNOWN);
                continue;
            }
        }
        if (sp == sq) continue;
        double x[3];
        Crossing(p, q, vp, vq, x);
        switch (Locate(f, x, &a, &b)) {
            case InFacet::No:
                break;
            case InFacet::OnEdge:
            case InFacet::OnVertex:
                return answer(SURF_UNKNOWN);
            case InFacet::Inside:
                crossings += CrossingWeight(f);
                break;
        }
    }
    return answer(crossings % 2 == 1 ? SURF_IN : SURF_OUT);
}

SURF_CLASSIFY RayParityOver(double* const p, double* const q, const FacetWalk& walk) {
    unsigned int crossings = 0;
    const GEnvelope segment = SegmentBox(p, q);
    const int size = walk.size();
    for (int n = 0; n < size; ++n) {
        G3Facet* f = walk.at(n);
        if (PlaneIsZero(f) || !WorkBoxMeets(f, segment)) continue;
        const double vp = PlaneValue(f->GetPlane(), p), vq = PlaneValue(f->GetPlane(), q);
        const int sp = Side(vp), sq = Side(vq);
        if (sq == 0) {
            // The ray ends on the plane, or runs in it: inconclusive where it
            // comes near the facet.
            if (SegmentMeetsWorkBox(f, p, q)) return SURF_UNKNOWN;
            continue;
        }
        // A facet through the starting point is not counted.
        if (sp == 0 || sp == sq) continue;
        double x[3];
        Crossing(p, q, vp, vq, x);
        G3Vertex *a, *b;
        switch (Locate(f, x, &a, &b)) {
            case InFacet::No:
                break;
            case InFacet::OnEdge:
            case InFacet::OnVertex:
                GTrace("return unknown.");
                return SURF_UNKNOWN;
            case InFacet::Inside:
                crossings += CrossingWeight(f);
                break;
        }
    }
    return crossings % 2 == 1 ? SURF_IN : SURF_OUT;
}

}  // namespace

SURF_CLASSIFY G3BooleanCalculator::TestPointAndFacetList(double* const p, double* const q,
                                                         GArrayCollection* facets, unsigned int* count) {
    if (facets == nullptr) {
        if (count != nullptr) *count = 0;
        return SURF_OUT;
    }
    return PointParityOver(p, q, FacetWalk{facets, nullptr}, count);
}

SURF_CLASSIFY G3BooleanCalculator::TestRayAndFacetList(double* const p, double* const q,
                                                       GArrayCollection* facets) {
    if (facets == nullptr) return SURF_OUT;
    return RayParityOver(p, q, FacetWalk{facets, nullptr});
}

// --- the ray index of a classification pass --------------------------------------

// A list's first few rays scan it whole: the index costs a walk of every
// facet's loop and corners, some ten times what one scan of the facets and
// their boxes costs, and a pass often casts only a ray or two at a large
// list (the few vertices of a small operand against a large one). The index
// is made on the next ray, so that a list that takes many rays costs at
// most these scans more. Both ways give the same answers.
constexpr int kScansBeforeIndex = 4;
// Where a facet pass has told how many rays a list is about to take: the
// index is made at once for at least this many (it costs about as much as
// this many scans, less the queries), else the list is scanned per ray.
constexpr int kRaysWorthAnIndex = 12;

struct G3BooleanCalculator::RayIndexes {
    struct Held {
        GArrayCollection* list;
        int unforeseen;  // rays that came unannounced and were answered by a scan
        int ahead;       // announced rays still to come
        std::unique_ptr<RayFacetGrid> index;
    };
    std::vector<Held> held;
    std::vector<int> candidates;

    Held& Of(GArrayCollection* list) {
        for (Held& h : held)
            if (h.list == list) return h;
        held.push_back(Held{list, 0, 0, nullptr});
        return held.back();
    }

    // The index over the list for the next ray (made when it pays, again
    // when the list's size has changed since); null while the ray is to
    // scan the list.
    RayFacetGrid* For(GArrayCollection* list, bool workBoxesHoldLoops) {
        Held& h = Of(list);
        if (h.index != nullptr) {
            if (h.index->ListSize() == list->size()) return h.index.get();
        } else {
            bool make = false;
            if (h.ahead > 0) {
                make = h.ahead >= kRaysWorthAnIndex;
                --h.ahead;
            } else {
                make = h.unforeseen++ >= kScansBeforeIndex;
            }
            if (!make) return nullptr;
        }
        h.index.reset();
        h.index.reset(new RayFacetGrid(list, workBoxesHoldLoops));
        return h.index.get();
    }
};

void G3BooleanCalculator::ForeseeRays(GArrayCollection* list, int rays) {
    if (list == nullptr || rays <= 0 || !rayIndexes) return;
    rayIndexes->Of(list).ahead += rays;
}

void G3BooleanCalculator::DropRayIndexes(RayIndexes* held) { delete held; }

void G3BooleanCalculator::BeginRayIndexes() {
    if (rayIndexDepth++ == 0) rayIndexes.reset(new RayIndexes());
}

void G3BooleanCalculator::EndRayIndexes() {
    if (rayIndexDepth == 0) return;
    if (--rayIndexDepth == 0) rayIndexes.reset();
}

SURF_CLASSIFY G3BooleanCalculator::PointParity(double* const p, double* const q, GArrayCollection* facets,
                                               unsigned int* count) {
    RayFacetGrid* index =
        facets != nullptr && classifyIndexed && rayIndexes ? rayIndexes->For(facets, rayReachFromWorkBoxes) : nullptr;
    if (index == nullptr) return TestPointAndFacetList(p, q, facets, count);
    index->Candidates(p, q, &rayIndexes->candidates);
    return PointParityOver(p, q, FacetWalk{facets, &rayIndexes->candidates}, count);
}

SURF_CLASSIFY G3BooleanCalculator::RayParity(double* const p, double* const q, GArrayCollection* facets) {
    RayFacetGrid* index =
        facets != nullptr && classifyIndexed && rayIndexes ? rayIndexes->For(facets, rayReachFromWorkBoxes) : nullptr;
    if (index == nullptr) return TestRayAndFacetList(p, q, facets);
    index->Candidates(p, q, &rayIndexes->candidates);
    return RayParityOver(p, q, FacetWalk{facets, &rayIndexes->candidates});
}

// --- hit reports -----------------------------------------------------------------

namespace {

// Normal of an edge: the normalised sum of its facets' plane normals, the
// one facet's normal, or zero without facets.
void EdgeNormal(G3Edge* e, double* n) {
    V3Zero(n);
    for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()})
        if (f != nullptr) V3Add(n, f->GetPlane());
    if (V3Length(n) > 0) V3Normalize(n);
}

}  // namespace

void G3BooleanCalculator::EdgeFilter(G3RayTraceResult* result, double* point, G3Vertex* a, G3Vertex* b,
                                     GArrayCollection* visitedEdges) {
    GArrayCollection joining(8, 8);
    a->GetEdges(b, &joining);
    for (int k = 0; k < joining.size(); ++k) {
        G3Edge* e = static_cast<G3Edge*>(joining.get(k));
        if (e->GetMark()) continue;
        e->SetMark();
        visitedEdges->add(e);
        double n[3];
        EdgeNormal(e, n);
        result->FindEdge(point, n, e);
    }
}

void G3BooleanCalculator::VertexFilter(G3RayTraceResult* result, double* point, G3Vertex* v,
                                       GArrayCollection* visitedEdges, GArrayCollection* visitedVertices) {
    if (v->GetMark()) return;
    v->SetMark();
    visitedVertices->add(v);
    double n[3] = {0, 0, 0};
    G3VertexEdgeIterator it(v);
    while (it.hasNext()) {
        G3Edge* e = static_cast<G3Edge*>(it.next());
        if (e->GetMark()) continue;
        e->SetMark();
        visitedEdges->add(e);
        for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()})
            if (f != nullptr) V3Add(n, f->GetPlane());
    }
    if (V3Length(n) > 0) V3Normalize(n);
    result->FindVertex(point, n, v);
}

void G3BooleanCalculator::FacetFilter(G3RayTraceResult* result, double* point, double* axis1, double* axis2,
                                      G3Facet* f) {
    result->FindFacet(point, f->GetPlane(), axis1, axis2, f);
}

void G3BooleanCalculator::TestRayAndFacetList(double* const p, double* const q, GArrayCollection* facets,
                                              G3RayTraceResult* result) {
    if (facets == nullptr || result == nullptr) return;
    GArrayCollection visitedEdges(64, 64), visitedVertices(64, 64);
    auto report = [&](G3Facet* f, double* x) {
        G3Vertex *a, *b;
        switch (Locate(f, x, &a, &b)) {
            case InFacet::No:
                break;
            case InFacet::OnEdge:
                EdgeFilter(result, x, a, b, &visitedEdges);
                break;
            case InFacet::OnVertex:
                VertexFilter(result, x, a, &visitedEdges, &visitedVertices);
                break;
            case InFacet::Inside:
                FacetFilter(result, x, nullptr, nullptr, f);
                break;
        }
    };
    for (int n = 0; n < facets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        if (PlaneIsZero(f)) continue;
        const double vp = PlaneValue(f->GetPlane(), p), vq = PlaneValue(f->GetPlane(), q);
        const int sp = Side(vp), sq = Side(vq);
        if (sp != 0 && sq != 0 && sp != sq) {
            double x[3];
            Crossing(p, q, vp, vq, x);
            report(f, x);
        } else if (sp == 0 && sq != 0) {
            report(f, p);
        }
    }
    for (int k = 0; k < visitedVertices.size(); ++k) static_cast<G3Vertex*>(visitedVertices.get(k))->ClearMark();
    for (int k = 0; k < visitedEdges.size(); ++k) static_cast<G3Edge*>(visitedEdges.get(k))->ClearMark();
}
