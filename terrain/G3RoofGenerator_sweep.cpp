// The roof sweep: from the prepared outline the slope planes are sliced
// level by level at the event heights (an edge vanishes, or a reflex corner
// reaches an opposite edge), each level is split into simple sections, and
// the band between a section and its next level goes into the pitches.
#include <trelvik/terrain/G3RoofGenerator.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofTolerance.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofFacetTag.h>
#include <trelvik/terrain/detail/G3RoofIndex.h>
#include <trelvik/terrain/detail/G3RoofRing.h>
#include <trelvik/terrain/detail/G3RoofSweepBudget.h>

using namespace trelvik::detail;

namespace {

// Frees a ring on every exit unless released.
struct RingHolder {
    G3RoofVertex* ring = nullptr;
    ~RingHolder() { DeleteRing(ring); }
    G3RoofVertex* Release() {
        G3RoofVertex* r = ring;
        ring = nullptr;
        return r;
    }
};

double PlanesMeetHeight(const G3RoofVertex* p, const G3RoofVertex* q, const G3RoofVertex* r) {
    G3Point c;
    if (!Plane3Intersect(p->GetPlane(), q->GetPlane(), r->GetPlane(), &c)) return HUGE_VAL;
    return c.GetZ();
}

// A candidate event height x replaces the best one when it is clearly lower
// and clearly above the level z0.
void Accept(double x, double z0, double* best) {
    if (x + G3ROOF_TOL_LENGTH < *best && x - G3ROOF_TOL_LENGTH > z0) *best = x;
}

bool SamePoint(const G3RoofVertex* a, const G3RoofVertex* b) {
    return G3Point::Equals(a->GetPoint().GetXYZ(), b->GetPoint().GetXYZ(), G3ROOF_TOL_LENGTH);
}

// Two edges of a level that SegmentsCross accepts pass through each other:
// no end of either lies on the other. A level is simple when its edges at
// most touch (a corner on another edge, the split events), never this.
bool PassThrough(G3RoofVertex* p, G3RoofVertex* q) {
    G3Point* a = &p->GetPrev()->GetPoint();
    G3Point* b = &p->GetPoint();
    G3Point* c = &q->GetPrev()->GetPoint();
    G3Point* d = &q->GetPoint();
    return !PtOnSegment(a, c, d) && !PtOnSegment(b, c, d) && !PtOnSegment(c, a, b) && !PtOnSegment(d, a, b);
}

bool AnyPassThrough(const RoofEdgePairs& pairs) {
    for (const auto& pq : pairs)
        if (PassThrough(pq.first, pq.second)) return true;
    return false;
}

// p's edge, taken to the next level through the upper links, runs against
// its direction at p's level by more than the length tolerance: it has
// vanished between the two levels. An edge that merely shrank to a point
// (its event at the next level) is not.
bool RunsBackwards(const G3RoofVertex* p) {
    const G3RoofVertex* q = p->GetPrev();
    const G3RoofVertex* pu = p->GetUpper();
    const G3RoofVertex* qu = q->GetUpper();
    if (pu == nullptr || qu == nullptr || pu == qu) return false;
    const double* a = q->GetPoint().GetXYZ();
    const double* b = p->GetPoint().GetXYZ();
    const double* c = qu->GetPoint().GetXYZ();
    const double* d = pu->GetPoint().GetXYZ();
    const double below[2] = {b[0] - a[0], b[1] - a[1]};
    const double above[2] = {d[0] - c[0], d[1] - c[1]};
    if (below[0] * above[0] + below[1] * above[1] >= 0.0) return false;
    return std::hypot(above[0], above[1]) > G3ROOF_TOL_LENGTH;
}

}  // namespace

bool G3RoofGenerator::Regen(GArrayCollection* points, GArrayCollection* angles) {
    try {
        RingHolder ring;
        if (!PrepareContour(points, angles, &ring.ring)) return false;
        if (IsSelfCrossing(ring.ring)) return false;
        if (overhang > 0.0) {
            double angle = ring.ring->GetAngle();
            for (G3RoofVertex* v = ring.ring->GetNext(); v != ring.ring; v = v->GetNext())
                angle = std::fmin(angle, v->GetAngle());
            RingHolder moved;
            if (!Offset(ring.ring, angle, overhang, &moved.ring) || IsSelfCrossing(moved.ring)) return false;
            DeleteRing(ring.Release());
            ring.ring = moved.Release();
        }
        if (!FirstLevelInitialization(ring.ring)) return false;
        G3Surface scratch;
        // From here on the ring belongs to the generator (rings).
        const bool result = MakeRoof(ring.Release(), &scratch);
        if (result && thickness > 0.0) MakeFasciaFacets(&scratch);
        return result;
    } catch (...) {
        return false;
    }
}

bool G3RoofGenerator::MakeRoof(G3RoofVertex* ring, G3Surface* scratch) {
    G3RoofFacetProvider::Register();
    RoofTagScope tags;
    sweepFailed = false;
    const bool thick = thickness > G3ROOF_TOL_THICKNESS;
    if (!MakeRoofEx(nullptr, ring)) return false;
    AddRoofFacets(0.0, thick ? ROOF_FACET_UNDERSIDE : ROOF_FACET_TOP);
    if (thick) {
        PrepareFasciaScratch(scratch);
        AddRoofFacets(thickness, ROOF_FACET_TOP);
    }
    return true;
}

bool G3RoofGenerator::MakeRoofEx(G3RoofVertex* /*lower*/, G3RoofVertex* ring) {
    if (ring == nullptr) return true;
    rings.add(ring);
    std::vector<G3RoofVertex*> sections;
    std::vector<G3RoofVertex*> levels;
    {
        RoofLevelIndex index(ring);
        while (G3RoofVertex* section = ExtractSection(ring, &index)) {
            sections.push_back(section);
            rings.add(section);
            levels.push_back(NextLevel(section));
        }
    }
    if (sweepFailed) {
        for (G3RoofVertex* level : levels) DeleteRing(level);
        return false;
    }
    for (G3RoofVertex* section : sections) MakeNextRoofSectionEx(section);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (levels[i] == nullptr) continue;
        if (!MakeRoofEx(sections[i], levels[i])) {
            // Levels not yet handed to the recursion are still ours.
            for (std::size_t j = i + 1; j < levels.size(); ++j) DeleteRing(levels[j]);
            return false;
        }
    }
    return true;
}

G3RoofVertex* G3RoofGenerator::NextLevel(G3RoofVertex* section) {
    const double z0 = section->GetZ();
    bool passed = false;
    double h = mode ? FindAnyEventHeight(section, z0) : FindEventHeight(section, z0, &passed);
    if (h == HUGE_VAL) return nullptr;
    // The event search takes no height within the level tolerance above z0,
    // and among candidates that close to each other it keeps the first. An
    // event there is still to come when the corners it joins are farther
    // apart at z0 than the length tolerance (fast corners do that), and
    // then the level at h is not sound: an edge of the section has vanished
    // below h and runs backwards, or two edges pass through each other. The
    // height passed over is among the candidates of the faulty edges: the
    // lowest one above z0 is taken, and again while the level is not sound.
    // Sound levels (every level of a sweep without such events) stay as
    // they were found.
    // The default search has already told whether edges pass through each
    // other at its h; a level sliced again is asked anew.
    bool told = !mode;
    RoofEdgePairs pairs;
    for (;;) {
        G3RoofVertex* level = SliceRing(section, h, true);
        if (level == nullptr) return nullptr;
        if (!told || passed) CrossingEdgePairs(level, &pairs);
        if (!told) passed = AnyPassThrough(pairs);
        told = false;
        double lower = HUGE_VAL;
        bool sound = true;
        auto take = [&](double x) {
            if (x > z0 + G3ROOF_TOL_LEVEL_GAP && x < h && x < lower) lower = x;
        };
        G3RoofVertex* p = section;
        do {
            if (RunsBackwards(p)) {
                sound = false;
                take(PlanesMeetHeight(p, p->GetPrev(), p->GetNext()));
            }
            p = p->GetNext();
        } while (p != section);
        if (passed) {
            sound = false;
            for (const auto& pq : pairs) {
                G3RoofVertex* a = pq.first;
                G3RoofVertex* b = pq.second;
                if (!PassThrough(a, b)) continue;
                for (G3RoofVertex* r : {a->GetPrev(), a->GetNext(), b->GetPrev(), b->GetNext()})
                    take(PlanesMeetHeight(a, b, r));
            }
        }
        if (sound) return level;
        DeleteRing(level);
        if (lower == HUGE_VAL) {
            // No height gives a sound level: this section has no sound roof.
            // Its upper links named the level just deleted.
            p = section;
            do {
                p->SetUpper(nullptr);
                p = p->GetNext();
            } while (p != section);
            sweepFailed = true;
            return nullptr;
        }
        h = lower;  // slicing again sets the section's upper links anew
    }
}

G3RoofVertex* G3RoofGenerator::SliceRing(G3RoofVertex* ring, double h, bool link) {
    if (ring == nullptr) return nullptr;
    const double level[4] = {0.0, 0.0, 1.0, -h};
    G3RoofVertex* out = nullptr;
    G3RoofVertex* p = ring;
    do {
        p->SetUpper(nullptr);
        G3Point corner;
        if (Plane3Intersect(p->GetPlane(), p->GetNext()->GetPlane(), level, &corner)) {
            G3RoofVertex* v = new G3RoofVertex(corner);
            AppendToRing(&out, v, p->GetPlane(), p->GetPitchIndex());
            v->SetEdgeIndex(p->GetEdgeIndex());
            if (link) p->SetUpper(v);
        }
        p = p->GetNext();
    } while (p != ring);
    return out;
}

double G3RoofGenerator::FindEdgeEventHeight(G3RoofVertex* ring, double z0) {
    double best = HUGE_VAL;
    G3RoofVertex* p = ring;
    do {
        G3RoofVertex* a = p->GetPrev();
        G3RoofVertex* b = p->GetNext();
        if (a != p && b != p && a != b) Accept(PlanesMeetHeight(p, a, b), z0, &best);
        p = p->GetNext();
    } while (p != ring);
    return best;
}

double G3RoofGenerator::FindSplitEventHeight(G3RoofVertex* sliced, double d, double z0, bool* passed) {
    double best = d;
    // Ordered pairs (p, q) of touching edges in ring order of p, then of q.
    std::vector<std::pair<G3RoofVertex*, G3RoofVertex*>> pairs;
    CrossingEdgePairs(sliced, &pairs);
    if (passed != nullptr) *passed = AnyPassThrough(pairs);
    for (const auto& pq : pairs) {
        G3RoofVertex* p = pq.first;
        G3RoofVertex* q = pq.second;
        Accept(PlanesMeetHeight(p, q, p->GetPrev()), z0, &best);
        Accept(PlanesMeetHeight(p, q, p->GetNext()), z0, &best);
        Accept(PlanesMeetHeight(p, q, q->GetPrev()), z0, &best);
        Accept(PlanesMeetHeight(p, q, q->GetNext()), z0, &best);
    }
    return best;
}

double G3RoofGenerator::FindEventHeight(G3RoofVertex* ring, double z0, bool* passed) {
    double d = FindEdgeEventHeight(ring, z0);
    double result = HUGE_VAL;
    if (passed != nullptr) *passed = false;
    // The edge events give a first height; when the ring sliced there
    // crosses itself a split came first, and the height is lowered until the
    // slice no longer crosses itself.
    while (result != d) {
        G3RoofVertex* s = SliceRing(ring, d, false);
        result = d;
        // The last slice is the one at the result.
        if (passed != nullptr) *passed = false;
        if (s != nullptr) {
            d = FindSplitEventHeight(s, d, z0, passed);
            DeleteRing(s);
        }
    }
    return result;
}

double G3RoofGenerator::FindAnyEventHeight(G3RoofVertex* ring, double z0) {
    double best = HUGE_VAL;
    G3RoofVertex* p = ring;
    do {
        G3RoofVertex* q = ring;
        do {
            G3RoofVertex* r = ring;
            if (q != p) do {
                    if (r != p && r != q) Accept(PlanesMeetHeight(p, q, r), z0, &best);
                    r = r->GetNext();
                } while (r != ring);
            q = q->GetNext();
        } while (q != ring);
        p = p->GetNext();
    } while (p != ring);
    return best;
}

G3RoofVertex* G3RoofGenerator::FindSectionStart(G3RoofVertex* ring, RoofLevelIndex* index) {
    G3RoofVertex* p = ring;
    do {
        if (!p->IsConsumed() && !index->PointOnOtherEdge(p)) return p;
        p = p->GetNext();
    } while (p != ring);
    return nullptr;
}

G3RoofVertex* G3RoofGenerator::ExtractSection(G3RoofVertex* ring, RoofLevelIndex* index) {
    G3RoofVertex* start = FindSectionStart(ring, index);
    if (start == nullptr) return nullptr;
    const long n = CountRing(ring);
    const long limit = trelvik::detail::RoofSectionStepLimit(n);
    long steps = 0;

    G3RoofVertex* cur = start;
    G3RoofVertex* out = nullptr;
    G3RoofVertex* last = nullptr;
    G3RoofVertex* first = nullptr;
    double travelled = -1.0;
    std::vector<G3RoofVertex*> candidates;

    // Adds a copy to the section; false when it closes the section (its
    // point is the first one's).
    auto add = [&](G3RoofVertex* copy, const double* plane, int pitchIndex) {
        if (first == nullptr) {
            first = copy;
            AppendToRing(&out, copy, plane, pitchIndex);
            last = copy;
            return true;
        }
        if (SamePoint(copy, first)) {
            delete copy;
            return false;
        }
        AppendToRing(&out, copy, plane, pitchIndex);
        last = copy;
        return true;
    };

    do {
        if (++steps > limit) {
            // The walk goes round in circles: this level has no section.
            DeleteRing(out);
            sweepFailed = true;
            return nullptr;
        }
        enum { NONE, Q_ON_CUR_EDGE, CUR_ON_Q_EDGE } kind = NONE;
        G3RoofVertex* best = nullptr;
        double bestDist = HUGE_VAL;
        if (cur != start) {
            G3Point* A = &cur->GetPrev()->GetPoint();
            G3Point* B = &cur->GetPoint();
            G3Point* P = B;
            index->Candidates(cur, &candidates);
            for (G3RoofVertex* q : candidates) {
                G3Point* Q = &q->GetPoint();
                G3Point* C = &q->GetPrev()->GetPoint();
                G3Point* D = Q;
                if (PtOnSegment(Q, A, B)) {
                    if (TurnsClockwise(A, B, Q, &q->GetNext()->GetPoint())) {
                        const double dist = V3Distance(Q->GetXYZ(), A->GetXYZ());
                        if (dist < bestDist && travelled + G3ROOF_TOL_LENGTH < dist) {
                            kind = Q_ON_CUR_EDGE;
                            best = q;
                            bestDist = dist;
                        }
                    }
                    C = Q;
                    D = &q->GetNext()->GetPoint();
                }
                if (PtOnSegment(P, C, D)) {
                    const double dist = V3Distance(A->GetXYZ(), P->GetXYZ());
                    const double along = V3Distance(P->GetXYZ(), C->GetXYZ());
                    if (dist < bestDist && travelled + G3ROOF_TOL_LENGTH < along) {
                        kind = CUR_ON_Q_EDGE;
                        best = q;
                        bestDist = dist;
                    }
                }
            }
        }
        if (kind != NONE && last != nullptr) {
            G3RoofVertex* at = kind == Q_ON_CUR_EDGE ? best : cur;
            if (SamePoint(at, last)) kind = NONE;
        }
        if (kind == NONE) {
            if (cur->IsConsumed()) break;
            if (last == nullptr || !SamePoint(cur, last))
                if (!add(DetachedCopy(cur), cur->GetPlane(), cur->GetPitchIndex())) break;
            cur->SetConsumed(true);
            travelled = -1.0;
            cur = cur->GetNext();
            continue;
        }
        // The copy's edge runs along cur's edge: it takes cur's per-edge
        // values (plane, pitch and outline edge), whichever point it has.
        G3RoofVertex* copy = DetachedCopy(kind == Q_ON_CUR_EDGE ? best : cur);
        copy->SetEdgeIndex(cur->GetEdgeIndex());
        if (!add(copy, cur->GetPlane(), cur->GetPitchIndex())) break;
        if (kind == Q_ON_CUR_EDGE) {
            // The walk turns onto the other branch at the touching point.
            cur = best->GetNext();
            travelled = -1.0;
        } else {
            // The walk continues along q's edge beyond the touching point.
            // When the touching point was q's own point, q's edge is thereby
            // travelled to its end and the next step leaves q.
            cur = best;
            travelled = V3Distance(copy->GetPoint().GetXYZ(), best->GetPrev()->GetPoint().GetXYZ());
        }
    } while (cur != start);
    DeleteUselessVertices(nullptr, &out);
    return out;
}
