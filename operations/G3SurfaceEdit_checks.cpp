// Consistency checks of a surface and the common edges of two surfaces.
#include <trelvik/operations/G3SurfaceEdit.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/detail/G3EditGeometry.h>

using trelvik::detail::BoxGrid;
using trelvik::detail::DominantAxis;

namespace {

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

GEnvelope EmptyBox() {
    GEnvelope b;
    GEnvelope::InitDefault(&b);
    return b;
}

}  // namespace

// --- the box provider ------------------------------------------------------------

G3FacetEnvelopeProvider::G3FacetEnvelopeProvider() : current{EmptyBox(), 0} {}

void G3FacetEnvelopeProvider::DeleteData(void* record) { delete static_cast<G3FacetEnvelopeData*>(record); }

void G3FacetEnvelopeProvider::OnOpen(G3Obj* element) {
    if (element == nullptr || current.index == 0) return;
    auto* record = static_cast<G3FacetEnvelopeData*>(element->GetOutExData(this));
    if (record != nullptr)
        *record = current;
    else
        element->SetOutExData(this, new G3FacetEnvelopeData(current));
}

void G3FacetEnvelopeProvider::OnSet(G3Obj* element) {
    auto* record = element ? static_cast<G3FacetEnvelopeData*>(element->GetOutExData(this)) : nullptr;
    if (record != nullptr)
        current = *record;
    else
        current = {EmptyBox(), 0};
}

void G3FacetEnvelopeProvider::SetCurrent(int index, const GEnvelope& box) { current = {box, index}; }

G3FacetEnvelopeProvider* G3FacetEnvelopeProvider::Instance() {
    // Never destroyed: facets may be deleted during exit after statics are gone.
    static G3FacetEnvelopeProvider* provider = new G3FacetEnvelopeProvider();
    return provider;
}

// --- checks ----------------------------------------------------------------------

bool G3SurfaceEdit::CheckSurface(int flags, int& errors) {
    errors = 0;
    const bool edges = CheckEdges(flags, errors);
    const bool facets = CheckFacets(flags, errors);
    return edges && facets;
}

bool G3SurfaceEdit::CheckEdges(int flags, int& errors) {
    if (surface == nullptr || surface->GetFacetCount() == 0) return false;
    bool crossing = false, few = false, shortEdge = false;
    for (int i = 0; i < surface->GetFacetCount(); ++i) {
        G3EdgeList contour(FacetAt(surface, i));
        if ((flags & CHECK_SELF_CROSSING) && !crossing && contour.TestSelfIntersections()) crossing = true;
        if ((flags & CHECK_FEW_EDGES) && contour.size() < 3) few = true;
        if (flags & CHECK_SHORT_EDGE)
            for (int k = 0; k < contour.size() && !shortEdge; ++k)
                if (contour.GetEdge(k)->GetSizeXYZ() < G3TOL_POINT_EQUAL) shortEdge = true;
    }
    if (crossing) errors |= CHECK_SELF_CROSSING;
    if (few) errors |= CHECK_FEW_EDGES;
    if (shortEdge) errors |= CHECK_SHORT_EDGE;
    return !crossing && !few && !shortEdge;
}

bool G3SurfaceEdit::CheckFacets(int flags, int& errors) {
    if (surface == nullptr || surface->GetFacetCount() == 0) return false;
    if (!(flags & CHECK_PENETRATION)) return true;
    if (!FindPenetration(true)) return true;
    errors |= CHECK_PENETRATION;
    return false;
}

namespace {

// Facets A and B penetrate each other: each crosses the other's plane and
// their cut intervals overlap. LA and LB are reused work lists.
bool Penetrate(G3Facet* A, G3Facet* B, G3IntervalList& LA, G3IntervalList& LB) {
    if (A->IntersectByPlaneConcave(B->GetPlane(), &LA) != 1) return false;
    if (B->IntersectByPlaneConcave(A->GetPlane(), &LB) != 1) return false;
    LB.BuildIntervals();
    LA.SetMaxCoo(&LB);
    LA.BuildIntervals();
    bool hit = false;
    if (LB.GetIntersectionType(&LA) == INTERVAL_LIST_INTERSECTION) {
        G3IntervalList* common = LB.Intersect(&LA);
        hit = common != nullptr && !common->IsEmpty();
        delete common;
    }
    return hit;
}

}  // namespace

bool G3SurfaceEdit::FindPenetration(bool useIndex) {
    G3FacetEnvelopeProvider* provider = G3FacetEnvelopeProvider::Instance();
    if (G3Obj::GetProviderId(provider) == -1) G3Obj::AddProvider(provider);
    provider->SetCurrent(0, EmptyBox());

    // Each facet gets its box through this provider alone: the records of
    // the host's providers stay as they are.
    const int n = surface->GetFacetCount();
    std::vector<GEnvelope> boxes(n);
    std::vector<bool> used(n);
    for (int i = 0; i < n; ++i) {
        G3Facet* f = FacetAt(surface, i);
        used[i] = f->FormEnvelope(&boxes[i]) != nullptr;
        if (!used[i]) boxes[i] = EmptyBox();
        provider->SetCurrent(i + 1, boxes[i]);
        provider->OnOpen(f);
    }

    // The corners of every facet, for a quick test that a facet has corners
    // on both sides of another's plane, as the plane cut needs for a
    // crossing. The quick test only ever skips pairs the cut would reject.
    std::vector<int> start(n + 1, 0);
    std::vector<const double*> corners;
    for (int i = 0; i < n; ++i) {
        std::vector<G3Vertex*> ring(FacetAt(surface, i)->GetVertexCount());
        ring.resize(FacetAt(surface, i)->GetVertices(ring.data()));
        for (G3Vertex* v : ring) corners.push_back(v->GetXYZ());
        start[i + 1] = static_cast<int>(corners.size());
    }
    auto straddles = [&](int i, const double* pl) {
        bool above = false, below = false;
        for (int k = start[i]; k < start[i + 1]; ++k) {
            const double* v = corners[k];
            const double f = pl[0] * v[0] + pl[1] * v[1] + pl[2] * v[2] + pl[3];
            if (!(f < G3TOL_FACET_QUERY)) above = true;
            if (!(f > -G3TOL_FACET_QUERY)) below = true;
        }
        return above && below;
    };

    G3IntervalList LA, LB;
    auto pair = [&](int i, int j) {
        G3Facet* A = FacetAt(surface, i);
        G3Facet* B = FacetAt(surface, j);
        return boxes[i].IsIntersectXYZ(&boxes[j]) && straddles(i, B->GetPlane()) &&
               straddles(j, A->GetPlane()) && Penetrate(A, B, LA, LB);
    };
    bool found = false;
    if (!useIndex) {
        for (int i = 0; i < n && !found; ++i)
            for (int j = i + 1; j < n && !found; ++j) found = pair(i, j);
    } else {
        // Each pair of touching boxes is tested once, in the cell that holds
        // the minimum corner of their common part.
        BoxGrid grid(boxes, used);
        for (std::size_t c = 0; c < grid.CellCount() && !found; ++c) {
            const int* in = grid.Begin(c);
            const std::size_t count = grid.End(c) - in;
            for (std::size_t a = 0; a < count && !found; ++a) {
                for (std::size_t b = a + 1; b < count && !found; ++b) {
                    const int i = std::min(in[a], in[b]), j = std::max(in[a], in[b]);
                    if (!boxes[i].IsIntersectXYZ(&boxes[j])) continue;
                    int cell[3];
                    for (int k = 0; k < 3; ++k)
                        cell[k] = grid.Cell(k, std::max(boxes[i].m_Min[k], boxes[j].m_Min[k]));
                    if (grid.Index(cell[0], cell[1], cell[2]) != c) continue;
                    found = pair(i, j);
                }
            }
        }
    }

    for (int i = 0; i < n; ++i) FacetAt(surface, i)->RemoveExData(provider);
    provider->SetCurrent(0, EmptyBox());
    return found;
}

// --- common edges ----------------------------------------------------------------

namespace {

// Same plane, same orientation: normals closer than the tolerance and
// offsets within the tolerance scaled by the smaller offset (at least 1, so
// that planes through the origin can match).
bool SamePlane(const double* a, const double* b) {
    const double dn[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    if (!(V3Length(dn) < G3TOL_POINT_EQUAL)) return false;
    const double la = V3Length(a), lb = V3Length(b);
    if (!(la > 0) || !(lb > 0)) return false;
    const double da = a[3] / la, db = b[3] / lb;
    return std::fabs(da - db) < G3TOL_POINT_EQUAL * std::max(1.0, std::min(std::fabs(da), std::fabs(db)));
}

// The point lies on the line of e2: it coincides with an end (relative to
// the points' size) or lies closer than the tolerance to the line.
bool OnLineOf(const double* p, G3Edge* e2) {
    const double* a = e2->GetVertex1()->GetXYZ();
    const double* b = e2->GetVertex2()->GetXYZ();
    for (const double* end : {a, b}) {
        const double scale = std::max(V3Length(p), V3Length(end));
        if (V3Distance(p, end) < G3TOL_POINT_EQUAL * scale) return true;
    }
    double w[3], u[3], c[3];
    V3Diff(p, b, w);
    V3Diff(a, b, u);
    const double len = V3Length(u);
    if (!(len > 0)) return false;
    V3Cross(w, u, c);
    return V3Length(c) / len < G3TOL_POINT_EQUAL;
}

void AppendCommonPart(G3Surface* S1, G3Edge* e1, G3Surface* S2, G3Edge* e2, double M1[4][4],
                      double M2[4][4], GArrayCollection* out) {
    double d1[3], d2[3];
    V3Diff(e1->GetVertex2()->GetXYZ(), e1->GetVertex1()->GetXYZ(), d1);
    V3Diff(e2->GetVertex2()->GetXYZ(), e2->GetVertex1()->GetXYZ(), d2);
    const double l1 = V3Length(d1), l2 = V3Length(d2);
    if (!(l1 > G3TOL_POINT_EQUAL) || !(l2 > G3TOL_POINT_EQUAL)) return;
    if (!(std::fabs(std::fabs(V3Dot(d1, d2) / (l1 * l2)) - 1) < G3TOL_POINT_EQUAL)) return;
    if (!OnLineOf(e1->GetVertex1()->GetXYZ(), e2)) return;

    const int k = DominantAxis(d2);
    const double* lo1 = e1->GetVertex1()->GetXYZ();
    const double* hi1 = e1->GetVertex2()->GetXYZ();
    if (hi1[k] < lo1[k]) std::swap(lo1, hi1);
    const double* lo2 = e2->GetVertex1()->GetXYZ();
    const double* hi2 = e2->GetVertex2()->GetXYZ();
    if (hi2[k] < lo2[k]) std::swap(lo2, hi2);
    const double* lower = lo1[k] >= lo2[k] ? lo1 : lo2;
    const double* upper = hi1[k] <= hi2[k] ? hi1 : hi2;
    if (upper[k] - lower[k] < -G3TOL_POINT_EQUAL) return;
    const double part = V3Distance(lower, upper);
    if (part < G3TOL_POINT_EQUAL || part < G3TOL_POINT_EQUAL * std::min(l1, l2)) return;

    auto info = [](G3Surface* s, G3Edge* e, const double* p, const double* q, double M[4][4]) {
        G3Point* a = new G3Point(p);
        G3Point* b = new G3Point(q);
        V3Transform(a->GetXYZ(), M);
        V3Transform(b->GetXYZ(), M);
        return new G3CommonEdgeInfo(s, e, a, b);
    };
    out->add(reinterpret_cast<GObj*>(info(S1, e1, lower, upper, M1)));
    out->add(reinterpret_cast<GObj*>(info(S2, e2, lower, upper, M2)));
}

void AppendFacetPair(G3Surface* S1, G3Facet* f1, G3Surface* S2, G3Facet* f2, double M1[4][4],
                     double M2[4][4], GArrayCollection* out) {
    std::vector<G3Edge*> edges1(f1->GetEdgeCount()), edges2(f2->GetEdgeCount());
    edges1.resize(f1->GetEdges(edges1.data()));
    edges2.resize(f2->GetEdges(edges2.data()));
    for (G3Edge* e1 : edges1)
        for (G3Edge* e2 : edges2) AppendCommonPart(S1, e1, S2, e2, M1, M2, out);
}

// How far apart the boxes of two facets with a common edge part can lie:
// the edges' directions may differ by the parallel tolerance over the whole
// length, and an end may count as coinciding within the point tolerance
// scaled by the coordinates' size.
double PairMargin(const GEnvelope& box) {
    double size = 0;
    for (int k = 0; k < 3; ++k) size = std::max({size, std::fabs(box.m_Min[k]), std::fabs(box.m_Max[k])});
    return 2e-3 * std::max(box.GetMaxSize(), 0.0) + 2 * G3TOL_POINT_EQUAL * size + 10 * G3TOL_POINT_EQUAL;
}

}  // namespace

bool G3SurfaceEdit::FindCommonEdges(G3Surface* S1, G3Surface* S2, double M1[4][4], double M2[4][4],
                                    GArrayCollection* out) {
    return FindCommonEdges(S1, S2, M1, M2, out, true);
}

bool G3SurfaceEdit::FindCommonEdges(G3Surface* S1, G3Surface* S2, double M1[4][4], double M2[4][4],
                                    GArrayCollection* out, bool useIndex) {
    if (S1 == nullptr || S2 == nullptr || S1->GetFacetCount() == 0 || S2->GetFacetCount() == 0) return false;
    if (out == nullptr) return true;
    const int n1 = S1->GetFacetCount(), n2 = S2->GetFacetCount();
    if (!useIndex) {
        for (int i = 0; i < n1; ++i)
            for (int j = 0; j < n2; ++j)
                if (SamePlane(FacetAt(S1, i)->GetPlane(), FacetAt(S2, j)->GetPlane()))
                    AppendFacetPair(S1, FacetAt(S1, i), S2, FacetAt(S2, j), M1, M2, out);
        return true;
    }

    // S2's facets by box; each facet of S1 looks at the facets whose boxes
    // come near its own, in pool order, so the output is that of the full
    // double loop.
    std::vector<GEnvelope> boxes(n2);
    std::vector<bool> used(n2);
    for (int j = 0; j < n2; ++j) used[j] = FacetAt(S2, j)->FormEnvelope(&boxes[j]) != nullptr;
    BoxGrid grid(boxes, used);
    std::vector<int> seen(n2, -1), candidates;
    for (int i = 0; i < n1; ++i) {
        G3Facet* f1 = FacetAt(S1, i);
        GEnvelope box;
        if (f1->FormEnvelope(&box) == nullptr) continue;
        box.Extend(PairMargin(box));
        int a[3], b[3];
        grid.Range(box, a, b);
        candidates.clear();
        for (int x = a[0]; x <= b[0]; ++x)
            for (int y = a[1]; y <= b[1]; ++y)
                for (int z = a[2]; z <= b[2]; ++z)
                    for (const int* j = grid.Begin(grid.Index(x, y, z)); j != grid.End(grid.Index(x, y, z)); ++j)
                        if (seen[*j] != i) {
                            seen[*j] = i;
                            candidates.push_back(*j);
                        }
        std::sort(candidates.begin(), candidates.end());
        for (int j : candidates)
            if (SamePlane(f1->GetPlane(), FacetAt(S2, j)->GetPlane()))
                AppendFacetPair(S1, f1, S2, FacetAt(S2, j), M1, M2, out);
    }
    return true;
}
