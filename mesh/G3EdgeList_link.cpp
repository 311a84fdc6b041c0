// Classification of a set of planar contours into outlines and holes, and
// the bridging of every hole into the contour around it.
//
// A hole H inside an outline O becomes part of O through a slit: two
// opposite bridge edges between a vertex V of H and a vertex W of O. The
// merged contour runs O up to W, crosses to V, walks H all the way round
// back to V and returns to W:
//
//        O ----------- W ----------- O
//                      |^
//              bridge 1|| bridge 2
//                      v|
//             H ------ V ------ H
//
// The direction in which the absorbed contour is walked is chosen from the
// angles of the edges at both bridge ends, so the merged loop keeps the
// material on one side.
#include <trelvik/mesh/G3EdgeList.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// The bridge ray is this many times the largest extent of the set's box,
// so it leaves every contour of the set.
constexpr double kLinkRayLengthFactor = 2.0 * 1.5;

// Length of b - a in the projection (x, y).
double Distance2(const double* a, const double* b, int x, int y) {
    const double dx = b[x] - a[x];
    const double dy = b[y] - a[y];
    return std::sqrt(dx * dx + dy * dy);
}

// Unit vector from `from` to `to` in the projection; (0, 0) for coincident
// points.
void Unit2(const double* from, const double* to, int x, int y, double* out) {
    out[0] = to[x] - from[x];
    out[1] = to[y] - from[y];
    const double len = std::sqrt(out[0] * out[0] + out[1] * out[1]);
    if (len > 0.0) {
        out[0] /= len;
        out[1] /= len;
    }
}

// v lies strictly between the coordinates lo and hi (in either order).
bool StrictlyBetween(double v, double a, double b) {
    return a < b ? (a < v && v < b) : (b < v && v < a);
}

G3EdgeList* ContourAt(GArrayCollection* contours, int i) {
    return static_cast<G3EdgeList*>(contours->get(i));
}

}  // namespace

// --- classification --------------------------------------------------------

void G3EdgeList::FormContourTypes(GArrayCollection* contours) {
    const int n = contours->size();
    for (int i = 0; i < n; ++i) {
        G3EdgeList* a = ContourAt(contours, i);
        int inside = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            G3EdgeList* b = ContourAt(contours, j);
            // Of two equal contours only the one at the lower index counts
            // the other, so exactly one of them becomes a hole of the other.
            if (j < i && a->Equals(b)) continue;
            if (a->IsIn(b)) ++inside;
        }
        if (inside % 2 == 1) {
            a->SetContourType(CONTOUR_TYPE_INNER);
            a->SetInCount(inside);
        } else {
            a->SetContourType(CONTOUR_TYPE_OUTER);
        }
    }
}

void G3EdgeList::RemeshContours(G3Surface* surface, GArrayCollection* contours, bool link,
                                int edgeFlags) {
    if (contours->size() == 0) return;
    FormContourTypes(contours);
    if (link && contours->size() > 1) Link(contours, surface, edgeFlags);
}

// --- steps of the bridging -------------------------------------------------

G3Vertex* G3EdgeList::GetExtremalRay(double* direction) {
    const int n = count;
    const int x = xCoo, y = yCoo;
    G3Vertex* best = nullptr;
    double bestD[2] = {0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        G3Edge* e = GetEdge(i);
        G3Vertex* v = e->GetVertex1();
        G3Vertex* prev = GetEdge((i + n - 1) % n)->GetVertex1();
        G3Vertex* next = e->GetVertex2();
        double a[2], b[2];
        Unit2(prev->GetXYZ(), v->GetXYZ(), x, y, a);
        Unit2(next->GetXYZ(), v->GetXYZ(), x, y, b);
        const double d[2] = {a[0] + b[0], a[1] + b[1]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        // The two edges fold back on each other: no outward direction.
        if (len < G3TOL_CONTOUR) continue;
        if (best == nullptr || v->GetXYZ(x) > best->GetXYZ(x)) {
            best = v;
            bestD[0] = d[0] / len;
            bestD[1] = d[1] / len;
        }
    }
    if (best != nullptr) {
        direction[GetThirdCoo(x, y)] = 0.0;
        direction[x] = bestD[0];
        direction[y] = bestD[1];
    }
    return best;
}

double G3EdgeList::FindIntersectionPoint(const double* P, const double* Q, const double* R,
                                         GContourIntersectPoint* hit) {
    const int x = xCoo, y = yCoo;
    // 1. Box rejection on both axes.
    const double* lo = envelope.GetMin();
    const double* hi = envelope.GetMax();
    for (int axis : {x, y}) {
        const double pmin = P[axis] < Q[axis] ? P[axis] : Q[axis];
        const double pmax = P[axis] < Q[axis] ? Q[axis] : P[axis];
        if (pmin > hi[axis] || pmax < lo[axis]) return -1.0;
    }
    // 2. The ray's line a*X + b*Y + c = 0 and its range on the dominant axis.
    double a = Q[y] - P[y];
    double b = P[x] - Q[x];
    const double len = std::sqrt(a * a + b * b);
    if (len > 0.0) {
        a /= len;
        b /= len;
    }
    const double c = -(a * P[x] + b * P[y]);
    const int dom = std::fabs(P[x] - Q[x]) > std::fabs(Q[y] - P[y]) ? x : y;
    auto side = [&](const double* X) { return SignEps(a * X[x] + b * X[y] + c); };
    auto inRange = [&](const double* X) { return StrictlyBetween(X[dom], P[dom], Q[dom]); };

    // 3. The nearest crossing or vertex, walking the edges from the last.
    hit->Reset();
    double best = -1.0;
    for (int i = count - 1; i >= 0; --i) {
        G3Edge* e = GetEdge(i);
        const double* A = e->GetVertex1()->GetXYZ();
        const double* B = e->GetVertex2()->GetXYZ();
        const int sA = side(A);
        const int sB = side(B);
        if (sA == 0) {
            const double dA = Distance2(P, A, x, y);
            // The edge starts at the ray's origin: it cannot block the ray.
            if (dA < G3TOL_CONTOUR) continue;
            if (inRange(A) && (best < 0.0 || dA < best - G3TOL_CONTOUR)) {
                hit->SetVertex(e, e->GetVertex1());
                best = dA;
            }
        }
        if (sB == 0) {
            const double dB = Distance2(P, B, x, y);
            if (inRange(B) && (best < 0.0 || dB < best - G3TOL_CONTOUR)) {
                hit->SetVertex(e, e->GetVertex2());
                best = dB;
            }
        }
        if (sA != 0 && sA == -sB) {
            const double fA = a * A[x] + b * A[y] + c;
            const double fB = a * B[x] + b * B[y] + c;
            const double t = std::fabs(fA / (fA - fB));
            const double X[3] = {A[0] + (B[0] - A[0]) * t, A[1] + (B[1] - A[1]) * t,
                                 A[2] + (B[2] - A[2]) * t};
            const double dX = Distance2(P, X, x, y);
            if (dX < G3TOL_CONTOUR) continue;
            if (inRange(X) && (best < 0.0 || dX < best - G3TOL_CONTOUR)) {
                hit->SetEdge(e, X);
                best = dX;
            }
        }
    }
    // 4. A hit inside an edge moves to the end of that edge that lies nearer
    // to the direction of the first ray.
    if (best > 0.0 && hit->GetVertex() == nullptr && hit->GetEdge() != nullptr) {
        G3Edge* e = hit->GetEdge();
        double u1[2], u2[2], r[2];
        Unit2(P, e->GetVertex1()->GetXYZ(), x, y, u1);
        Unit2(P, e->GetVertex2()->GetXYZ(), x, y, u2);
        Unit2(P, R, x, y, r);
        G3Vertex* v = (u1[0] * r[0] + u1[1] * r[1] >= u2[0] * r[0] + u2[1] * r[1])
                          ? e->GetVertex1()
                          : e->GetVertex2();
        hit->SetVertex(e, v);
        return Distance2(P, v->GetXYZ(), x, y);
    }
    return best;
}

bool G3EdgeList::CalculateEdgePair(G3Edge* e1, G3Edge* e2, G3Edge* bridge1, G3Edge* e4,
                                   G3Edge* e5, G3Edge* bridge2, G3Edge** o1, G3Edge** o2,
                                   G3Edge** o3, G3Edge** o4) {
    (void)bridge2;
    const int x = xCoo, y = yCoo;
    G3Vertex* V = bridge1->GetVertex1();
    G3Vertex* H = bridge1->GetVertex2();
    // At V, measured counter-clockwise from V->H.
    const double baseV = G3Math::CalcAngle(V, H, 0.0, x, y);
    const double alphaPrev = G3Math::CalcAngle(V, e1->GetOtherVertex(V), baseV, x, y);
    const double alphaNext = G3Math::CalcAngle(V, e2->GetOtherVertex(V), baseV, x, y);
    // At H, measured counter-clockwise from H->V.
    const double baseH = G3Math::CalcAngle(H, V, 0.0, x, y);
    const double betaPrev = G3Math::CalcAngle(H, e5->GetOtherVertex(H), baseH, x, y);
    const double betaNext = G3Math::CalcAngle(H, e4->GetOtherVertex(H), baseH, x, y);

    *o1 = alphaPrev < alphaNext ? e1 : e2;
    *o3 = *o1 == e1 ? e2 : e1;
    *o2 = betaNext > betaPrev ? e4 : e5;
    *o4 = *o2 == e4 ? e5 : e4;
    return *o1 == e1 ? *o2 == e4 : *o4 == e4;
}

bool G3EdgeList::LinkToAnother(G3Vertex* V, G3EdgeList* other, GContourIntersectPoint* hit,
                               G3Surface* surface, int edgeFlags) {
    (void)surface;
    if (G3Point::Equals(V->GetXYZ(), hit->GetPoint())) return false;
    G3Vertex* H = hit->GetVertex();
    if (H == nullptr) return false;
    const int n = count;
    const int m = other->count;
    // E: this contour's first edge that ends at V; k: the other's edge that
    // begins at H. Both exist on closed, normalised contours.
    int iE = -1;
    for (int i = 0; i < n && iE < 0; ++i)
        if (GetEdge(i)->GetVertex2() == V) iE = i;
    int k = -1;
    for (int i = 0; i < m && k < 0; ++i)
        if (other->GetEdge(i)->GetVertex1() == H) k = i;
    if (iE < 0 || k < 0) return false;

    G3Edge* E = GetEdge(iE);
    G3TexCoo* tV1 = nullptr;
    G3TexCoo* tV2 = nullptr;
    G3Normal* nV1 = E->GetFacet1V2(&tV1);
    G3Normal* nV2 = E->GetFacet2V2(&tV2);
    G3TexCoo* tH1 = nullptr;
    G3TexCoo* tH2 = nullptr;
    G3Normal* nH1 = nullptr;
    G3Normal* nH2 = nullptr;
    if (G3Edge* he = hit->GetEdge()) {
        const bool atFirst = he->GetVertex1() == H;
        nH1 = atFirst ? he->GetFacet1V1(&tH1) : he->GetFacet1V2(&tH1);
        nH2 = atFirst ? he->GetFacet2V1(&tH2) : he->GetFacet2V2(&tH2);
    }
    G3Edge* bridge1 = new G3Edge(V, H);
    bridge1->SetFlags(edgeFlags);
    bridge1->SetFacet1V1(nV1, tV1);
    bridge1->SetFacet2V1(nV2, tV2);
    bridge1->SetFacet1V2(nH1, tH1);
    bridge1->SetFacet2V2(nH2, tH2);
    G3Edge* bridge2 = new G3Edge(H, V);
    bridge2->SetFlags(edgeFlags);
    bridge2->SetFacet1V1(nH1, tH1);
    bridge2->SetFacet2V1(nH2, tH2);
    bridge2->SetFacet1V2(nV1, tV1);
    bridge2->SetFacet2V2(nV2, tV2);

    G3Edge *o1 = nullptr, *o2 = nullptr, *o3 = nullptr, *o4 = nullptr;
    const bool forward =
        CalculateEdgePair(E, GetEdge((iE + 1) % n), bridge1, other->GetEdge(k),
                          other->GetEdge((k + m - 1) % m), bridge2, &o1, &o2, &o3, &o4);

    envelope.Add(&other->envelope);
    std::vector<G3Edge*> sequence;
    sequence.reserve(static_cast<std::size_t>(n + m + 2));
    for (int i = 0; i <= iE; ++i) sequence.push_back(GetEdge(i));
    sequence.push_back(bridge1);
    for (int s = 0; s < m; ++s) {
        const int idx = forward ? (k + s) % m : (k - 1 - s + 2 * m) % m;
        sequence.push_back(other->GetEdge(idx));
    }
    sequence.push_back(bridge2);
    for (int i = iE + 1; i < n; ++i) sequence.push_back(GetEdge(i));

    clear();
    for (G3Edge* e : sequence) add(e);
    Normalize();
    // The other's edges now belong to this contour.
    other->clear();
    return true;
}

// --- the bridging ----------------------------------------------------------

void G3EdgeList::Link(GArrayCollection* contours, G3Surface* surface, int edgeFlags) {
    if (contours->size() < 2) return;
    G3EdgeList* first = ContourAt(contours, 0);
    GEnvelope box(first->GetEnvelope());
    for (int i = 1; i < contours->size(); ++i) box.Add(ContourAt(contours, i)->GetEnvelope());
    const double L = kLinkRayLengthFactor * box.GetMaxSize();
    const int x = first->GetXCoo(), y = first->GetYCoo();

    for (int r = 0; r < contours->size(); ++r) {
        G3EdgeList* S = ContourAt(contours, r);
        if (S->GetContourType() != CONTOUR_TYPE_INNER) continue;
        double d[3] = {0.0, 0.0, 0.0};
        G3Vertex* V = S->GetExtremalRay(d);
        if (V == nullptr) {
            GTrace("Not linked inner contour %d: no extremal vertex. Skip.", r);
            continue;
        }
        double P[3], Q[3], R[3];
        for (int a = 0; a < 3; ++a) P[a] = Q[a] = V->GetXYZ(a);
        Q[x] = P[x] + L * d[x];
        Q[y] = P[y] + L * d[y];
        for (int a = 0; a < 3; ++a) R[a] = Q[a];

        // The candidates do not change during the search: sibling holes of
        // the same depth, and the contours that contain S.
        const int n = contours->size();
        std::vector<char> candidate(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            G3EdgeList* C = ContourAt(contours, i);
            if (C->Equals(S)) continue;
            candidate[static_cast<std::size_t>(i)] =
                C->GetContourType() == CONTOUR_TYPE_INNER ? C->GetInCount() == S->GetInCount()
                                                          : S->IsIn(C);
        }

        // Each pass must find a hit nearer by more than the tolerance, so the
        // search ends with a bridge P-H that no candidate edge crosses.
        double tBest = -1.0;
        G3EdgeList* best = nullptr;
        int bestIndex = -1;
        GContourIntersectPoint bestHit;
        for (;;) {
            const double t0 = tBest;
            for (int i = 0; i < n; ++i) {
                if (!candidate[static_cast<std::size_t>(i)]) continue;
                G3EdgeList* C = ContourAt(contours, i);
                GContourIntersectPoint hit;
                const double t = C->FindIntersectionPoint(P, Q, R, &hit);
                if (t > 0.0 && (tBest < 0.0 || t < tBest - G3TOL_CONTOUR)) {
                    tBest = t;
                    bestHit.Copy(&hit);
                    best = C;
                    bestIndex = i;
                }
            }
            if (tBest == t0) break;
            const double* H = bestHit.GetPoint();
            const double len = Distance2(P, H, x, y);
            Q[x] = P[x] + L * (H[x] - P[x]) / len;
            Q[y] = P[y] + L * (H[y] - P[y]) / len;
        }
        if (best == nullptr) {
            GTrace("Not linked inner contour %d: no contour hit. Skip.", r);
            continue;
        }
        if (!S->LinkToAnother(V, best, &bestHit, surface, edgeFlags)) {
            GTrace("Not linked inner contour %d: bridge of zero length. Skip.", r);
            continue;
        }
        if (best->GetContourType() != CONTOUR_TYPE_INNER) S->SetContourType(CONTOUR_TYPE_OUTER);
        delete best;
        contours->ShiftLeft(bestIndex);
        // A hole that absorbed a sibling is walked again at its new index; an
        // outline is followed by the contour after it.
        if (S->GetContourType() == CONTOUR_TYPE_INNER)
            r = bestIndex < r ? r - 2 : r - 1;
        else if (bestIndex < r)
            r = r - 1;
    }
}
