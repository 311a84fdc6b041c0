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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3ContourBoxIndex.h>
#include <trelvik/mesh/detail/G3ContourRay.h>
#include <trelvik/mesh/detail/G3LinkIndex.h>

namespace {

// The bridge ray is this many times the largest extent of the set's box,
// so it leaves every contour of the set.
constexpr double kLinkRayLengthFactor = 2.0 * 1.5;
// The next contour to search is looked for among this many places after
// the current one (absorbed contours leave gaps).
constexpr int kLinkPrefetchLookahead = 8;

using trelvik::detail::RayDistance2;
using trelvik::detail::RayUnit2;

G3EdgeList* ContourAt(GArrayCollection* contours, int i) {
    return static_cast<G3EdgeList*>(contours->get(i));
}

// Every edge ends where the next one begins, the last where the first does.
bool IsClosedHeadToTail(G3EdgeList* c) {
    const int n = c->size();
    if (n < 3) return false;
    for (int i = 0; i < n; ++i)
        if (c->GetEdge(i)->GetVertex2() != c->GetEdge((i + 1) % n)->GetVertex1()) return false;
    return true;
}

// Twice the signed area of a closed contour in the projection (x, y).
double TwiceSignedArea(G3EdgeList* c, int x, int y) {
    double a = 0.0;
    for (int i = 0; i < c->size(); ++i) {
        const double* p = c->GetEdge(i)->GetVertex1()->GetXYZ();
        const double* q = c->GetEdge(i)->GetVertex2()->GetXYZ();
        a += p[x] * q[y] - q[x] * p[y];
    }
    return a;
}

// The vertices through which more than one contour of the set passes.
std::unordered_set<const G3Vertex*> VerticesOfSeveralContours(GArrayCollection* contours) {
    std::unordered_map<const G3Vertex*, const G3EdgeList*> owner;
    std::unordered_set<const G3Vertex*> shared;
    for (int i = 0; i < contours->size(); ++i) {
        G3EdgeList* c = ContourAt(contours, i);
        for (int k = 0; k < c->size(); ++k) {
            G3Edge* e = c->GetEdge(k);
            for (const G3Vertex* v : {e->GetVertex1(), e->GetVertex2()}) {
                auto it = owner.emplace(v, c).first;
                if (it->second != c) shared.insert(v);
            }
        }
    }
    return shared;
}

// Joins `other` into S at the vertex V through which both pass, without
// bridge edges: S up to its first edge ending at V, all of `other` from its
// edge beginning at V round to V, the rest of S. A bridge from V would start
// on `other` itself and run along or inside it, and the walk direction that
// the angles at its ends give is then undefined. Here the direction follows
// from the turns instead: two holes of the same depth keep one turn, a hole
// and the contour around it opposite turns, so the material stays on one
// side of the joined contour. False (nothing changed) unless both contours
// are closed, head to tail, and meet at V.
bool JoinAtSharedVertex(G3EdgeList* S, G3Vertex* V, G3EdgeList* other, int x, int y) {
    if (!IsClosedHeadToTail(S) || !IsClosedHeadToTail(other)) return false;
    const int n = S->size();
    const int m = other->size();
    int iE = -1;
    for (int i = 0; i < n && iE < 0; ++i)
        if (S->GetEdge(i)->GetVertex2() == V) iE = i;
    int k = -1;
    for (int i = 0; i < m && k < 0; ++i)
        if (other->GetEdge(i)->GetVertex1() == V) k = i;
    if (iE < 0 || k < 0) return false;
    const bool sameTurn = (TwiceSignedArea(S, x, y) > 0.0) == (TwiceSignedArea(other, x, y) > 0.0);
    const bool wantSameTurn = other->GetContourType() == CONTOUR_TYPE_INNER;
    const bool forward = sameTurn == wantSameTurn;
    std::vector<G3Edge*> sequence;
    sequence.reserve(static_cast<std::size_t>(n + m));
    for (int i = 0; i <= iE; ++i) sequence.push_back(S->GetEdge(i));
    for (int s = 0; s < m; ++s) {
        if (forward) {
            sequence.push_back(other->GetEdge((k + s) % m));
        } else {
            // Backward from the edge that ends at V, each edge turned.
            G3Edge* e = other->GetEdge((k - 1 - s + 2 * m) % m);
            e->SwapVertex();
            sequence.push_back(e);
        }
    }
    for (int i = iE + 1; i < n; ++i) sequence.push_back(S->GetEdge(i));
    S->clear();
    for (G3Edge* e : sequence) S->add(e);
    S->GetEnvelope()->Add(other->GetEnvelope());
    // The other's edges now belong to S.
    other->clear();
    return true;
}

// The vertices that lie, within the tolerance in the projection (x, y), on a
// distinct vertex of another contour of the set: two contours touching
// there through separate vertices. Points within the tolerance lie in the
// same or adjacent cells of a grid of that cell size.
std::unordered_set<const G3Vertex*> VerticesCoincidingAcrossContours(GArrayCollection* contours, int x,
                                                                     int y) {
    struct Entry {
        const G3Vertex* v;
        int contour;
    };
    // Cells beyond the range of the key are clamped to its ends: points that
    // far out share a cell, which keeps every close pair adjacent.
    auto cellOf = [](double c) {
        constexpr double kCellLimit = 1e18;
        const double d = std::floor(c / G3TOL_CONTOUR);
        if (!(d > -kCellLimit)) return static_cast<long long>(-kCellLimit);
        if (!(d < kCellLimit)) return static_cast<long long>(kCellLimit);
        return static_cast<long long>(d);
    };
    auto key = [](long long i, long long j) {
        return static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(j);
    };
    std::unordered_map<unsigned long long, std::vector<Entry>> grid;
    for (int i = 0; i < contours->size(); ++i) {
        G3EdgeList* c = ContourAt(contours, i);
        for (int k = 0; k < c->size(); ++k) {
            const G3Vertex* v = c->GetEdge(k)->GetVertex1();
            grid[key(cellOf(v->GetXYZ(x)), cellOf(v->GetXYZ(y)))].push_back({v, i});
        }
    }
    std::unordered_set<const G3Vertex*> coinciding;
    for (const auto& cell : grid) {
        for (const Entry& e : cell.second) {
            const double* p = e.v->GetXYZ();
            const long long ci = cellOf(p[x]), cj = cellOf(p[y]);
            for (long long di = -1; di <= 1; ++di) {
                for (long long dj = -1; dj <= 1; ++dj) {
                    auto it = grid.find(key(ci + di, cj + dj));
                    if (it == grid.end()) continue;
                    for (const Entry& f : it->second) {
                        if (f.contour == e.contour || f.v == e.v) continue;
                        if (RayDistance2(p, f.v->GetXYZ(), x, y) < G3TOL_CONTOUR) coinciding.insert(e.v);
                    }
                }
            }
        }
    }
    return coinciding;
}

// V lies within the tolerance of the envelope of `c` in the projection,
// as every vertex of `c` does.
bool NearEnvelope(G3EdgeList* c, G3Vertex* V, int x, int y) {
    const double* lo = c->GetEnvelope()->GetMin();
    const double* hi = c->GetEnvelope()->GetMax();
    for (int axis : {x, y}) {
        const double v = V->GetXYZ(axis);
        if (v < lo[axis] - G3TOL_CONTOUR || v > hi[axis] + G3TOL_CONTOUR) return false;
    }
    return true;
}

// The first vertex of `c`, other than V, that lies within the tolerance of
// V in the projection; null when there is none.
G3Vertex* VertexCoincidingWith(G3EdgeList* c, G3Vertex* V, int x, int y) {
    for (int k = 0; k < c->size(); ++k) {
        G3Vertex* w = c->GetEdge(k)->GetVertex1();
        if (w != V && RayDistance2(V->GetXYZ(), w->GetXYZ(), x, y) < G3TOL_CONTOUR) return w;
    }
    return nullptr;
}

// Joins `other` into S where S's vertex V and the other's distinct vertex W
// coincide: the other's edges at W are moved onto V, and the two contours
// then share V and are joined there. A bridge from V would start on the
// other contour and, its edges at W being passed over by the ray, could run
// through it. False (nothing changed) unless both contours are closed, head
// to tail.
bool JoinAtCoincidingVertex(G3EdgeList* S, G3Vertex* V, G3EdgeList* other, G3Vertex* W, int x, int y) {
    if (!IsClosedHeadToTail(S) || !IsClosedHeadToTail(other)) return false;
    for (int k = 0; k < other->size(); ++k) {
        G3Edge* e = other->GetEdge(k);
        if (e->GetVertex1() == W) e->SetVertex1(V);
        if (e->GetVertex2() == W) e->SetVertex2(V);
    }
    return JoinAtSharedVertex(S, V, other, x, y);
}
}  // namespace

// --- classification --------------------------------------------------------

void G3EdgeList::FormContourTypes(GArrayCollection* contours) { ClassifyContours(contours, true); }

void G3EdgeList::ClassifyContours(GArrayCollection* contours, bool indexed) {
    const int n = contours->size();
    if (n == 0) return;
    // A lone contour lies in no other.
    if (n == 1) {
        ContourAt(contours, 0)->SetContourType(CONTOUR_TYPE_OUTER);
        return;
    }
    std::unique_ptr<trelvik::detail::ContourBoxIndex> index;
    if (indexed) {
        G3EdgeList* first = ContourAt(contours, 0);
        index = std::make_unique<trelvik::detail::ContourBoxIndex>(contours, first->GetXCoo(),
                                                                    first->GetYCoo());
        if (!index->Usable()) index.reset();
    }
    for (int i = 0; i < n; ++i) {
        G3EdgeList* a = ContourAt(contours, i);
        int inside = 0;
        auto count = [&](int j) {
            if (j == i) return;
            G3EdgeList* b = ContourAt(contours, j);
            // Of two equal contours only the one at the lower index counts
            // the other, so exactly one of them becomes a hole of the other.
            if (j < i && a->Equals(b)) return;
            if (a->IsIn(b)) ++inside;
        };
        // A contour that holds this one holds its first vertex, so its box
        // does; a contour without edges is decided by the pairwise test.
        if (index && a->size() > 0) {
            index->ForEachHolding(a->GetEdge(0)->GetVertex1()->GetXYZ(), count);
        } else {
            for (int j = 0; j < n; ++j) count(j);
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
        RayUnit2(prev->GetXYZ(), v->GetXYZ(), x, y, a);
        RayUnit2(next->GetXYZ(), v->GetXYZ(), x, y, b);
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
    // Box rejection, then the nearest crossing or vertex walking the edges
    // from the last; a hit inside an edge moves to the end of that edge that
    // lies nearer to the direction of the first ray.
    const trelvik::detail::ContourRay ray(P, Q, R, xCoo, yCoo);
    return trelvik::detail::ContourRayHit(this, ray, hit);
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
    // Where either contour passes its bridge end more than once, the pass
    // whose corner holds the bridge is taken.
    std::vector<int> atV, atH;
    std::vector<std::pair<G3Vertex*, G3Vertex*>> corners;
    for (int i = 0; i < n; ++i)
        if (GetEdge(i)->GetVertex2() == V) atV.push_back(i);
    for (int i = 0; i < m; ++i)
        if (other->GetEdge(i)->GetVertex1() == H) atH.push_back(i);
    if (atV.empty() || atH.empty()) return false;
    for (int i : atV) corners.push_back({GetEdge(i)->GetVertex1(), GetEdge((i + 1) % n)->GetVertex2()});
    const int iE = atV[trelvik::detail::BridgeCorner(V, H, corners, xCoo, yCoo)];
    corners.clear();
    for (int i : atH)
        corners.push_back({other->GetEdge((i + m - 1) % m)->GetVertex1(), other->GetEdge(i)->GetVertex2()});
    const int k = atH[trelvik::detail::BridgeCorner(H, V, corners, xCoo, yCoo)];
    JoinContour(V, other, hit, edgeFlags, iE, k, false);
    return true;
}

void G3EdgeList::MakeBridges(G3Vertex* V, G3Edge* E, GContourIntersectPoint* hit, int edgeFlags,
                             G3Edge** bridge1, G3Edge** bridge2) {
    G3Vertex* H = hit->GetVertex();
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
    G3Edge* b1 = new G3Edge(V, H);
    b1->SetFlags(edgeFlags);
    b1->SetFacet1V1(nV1, tV1);
    b1->SetFacet2V1(nV2, tV2);
    b1->SetFacet1V2(nH1, tH1);
    b1->SetFacet2V2(nH2, tH2);
    G3Edge* b2 = new G3Edge(H, V);
    b2->SetFlags(edgeFlags);
    b2->SetFacet1V1(nH1, tH1);
    b2->SetFacet2V1(nH2, tH2);
    b2->SetFacet1V2(nV1, tV1);
    b2->SetFacet2V2(nV2, tV2);
    *bridge1 = b1;
    *bridge2 = b2;
}

void G3EdgeList::JoinContour(G3Vertex* V, G3EdgeList* other, GContourIntersectPoint* hit,
                             int edgeFlags, int iE, int k, bool closedPair) {
    const int n = count;
    const int m = other->count;
    G3Edge* E = GetEdge(iE);
    G3Edge* bridge1 = nullptr;
    G3Edge* bridge2 = nullptr;
    MakeBridges(V, E, hit, edgeFlags, &bridge1, &bridge2);

    G3Edge *o1 = nullptr, *o2 = nullptr, *o3 = nullptr, *o4 = nullptr;
    const bool forward =
        CalculateEdgePair(E, GetEdge((iE + 1) % n), bridge1, other->GetEdge(k),
                          other->GetEdge((k + m - 1) % m), bridge2, &o1, &o2, &o3, &o4);

    envelope.Add(&other->envelope);
    // The new sequence, built in place: this contour up to E, bridge 1, the
    // other contour from H, bridge 2, the rest of this contour. The array
    // grows once to the capacity that appending the edges one at a time
    // would reach.
    const int total = n + m + 2;
    const int step = growBy > 1 ? growBy : 1;
    if (total > capacity) reallocList((total - capacity + step - 1) / step * step);
    GObj** a = items;
    GObj** o = other->toArray();
    std::memmove(a + iE + 3 + m, a + iE + 1, static_cast<std::size_t>(n - iE - 1) * sizeof(GObj*));
    a[iE + 1] = bridge1;
    GObj** walk = a + iE + 2;
    if (forward) {
        std::memcpy(walk, o + k, static_cast<std::size_t>(m - k) * sizeof(GObj*));
        std::memcpy(walk + (m - k), o, static_cast<std::size_t>(k) * sizeof(GObj*));
    } else {
        for (int s = 0; s < m; ++s) walk[s] = o[(k - 1 - s + 2 * m) % m];
    }
    a[iE + 2 + m] = bridge2;
    count = total;
    if (closedPair && !GetEdge(1)->HasVertex(GetEdge(0)->GetVertex1())) {
        // The orientation, knowing that both contours were closed and head
        // to tail and that the first edge keeps its direction: the edges up
        // to E and a forward walk keep theirs, and the rest of this contour
        // keeps its directions from its first edge that is not turned.
        auto orient = [&](int i) {
            G3Edge* e = GetEdge(i);
            if (e->GetVertex1() == GetEdge(i - 1)->GetVertex2()) return false;
            e->SwapVertex();
            return true;
        };
        orient(iE + 1);
        if (forward) {
            orient(iE + 2 + m);
        } else {
            for (int i = iE + 2; i <= iE + 2 + m; ++i) orient(i);
        }
        for (int i = iE + 3 + m; i < total; ++i)
            if (!orient(i)) break;
    } else {
        Normalize();
    }
    // The other's edges now belong to this contour.
    other->clear();
}

// --- the bridging ----------------------------------------------------------

void G3EdgeList::Link(GArrayCollection* contours, G3Surface* surface, int edgeFlags) {
    LinkContours(contours, surface, edgeFlags, true);
}

void G3EdgeList::LinkContours(GArrayCollection* contours, G3Surface* surface, int edgeFlags,
                              bool indexed) {
    if (contours->size() < 2) return;
    G3EdgeList* first = ContourAt(contours, 0);
    GEnvelope box(first->GetEnvelope());
    for (int i = 1; i < contours->size(); ++i) box.Add(ContourAt(contours, i)->GetEnvelope());
    const double L = kLinkRayLengthFactor * box.GetMaxSize();
    const int x = first->GetXCoo(), y = first->GetYCoo();
    std::unique_ptr<trelvik::detail::LinkIndex> index;
    if (indexed) index = std::make_unique<trelvik::detail::LinkIndex>(contours, x, y);
    // The vertices where contours of the set as given touch: told by the
    // index where it was built, else found for every vertex at once.
    const bool touchIndexed = index && index->Usable();
    std::unordered_set<const G3Vertex*> touchingAt, coincidingAt;
    if (!touchIndexed) {
        touchingAt = VerticesOfSeveralContours(contours);
        coincidingAt = VerticesCoincidingAcrossContours(contours, x, y);
    }
    auto touching = [&](const G3Vertex* v) {
        return touchIndexed ? index->VertexOfSeveralContours(v) : touchingAt.count(v) != 0;
    };
    auto coinciding = [&](const G3Vertex* v) {
        return touchIndexed ? index->VertexCoincidingAcrossContours(v) : coincidingAt.count(v) != 0;
    };

    // While the index answers, an absorbed contour leaves a gap (null) in
    // the set instead of shifting the contours after it, so that a join
    // costs no pass over the set; positions in the set are then the
    // original ones. The gaps are closed once: when the index stops
    // answering (r and the best contour's index follow) or at the end.
    bool gaps = index && index->Usable();
    // A Fenwick tree over the positions counts the gaps before a position.
    std::vector<int> gapTree(gaps ? static_cast<std::size_t>(contours->size()) + 1 : 0, 0);
    auto addGap = [&](int i) {
        for (std::size_t k = static_cast<std::size_t>(i) + 1; k < gapTree.size(); k += k & (~k + 1)) ++gapTree[k];
    };
    auto gapsBefore = [&](int i) {
        int n = 0;
        for (std::size_t k = static_cast<std::size_t>(i); k > 0; k -= k & (~k + 1)) n += gapTree[k];
        return n;
    };
    auto closeGaps = [&](int* r, int* b) {
        int w = 0, newR = r ? *r : 0, newB = b ? *b : 0;
        for (int k = 0; k < contours->size(); ++k) {
            GObj* c = contours->get(k);
            if (r && k == *r) newR = w - (c == nullptr ? 1 : 0);
            if (b && k == *b) newB = w;
            if (c != nullptr) contours->put(w++, c);
        }
        contours->size(w);
        if (r) *r = newR;
        if (b) *b = newB;
        gaps = false;
    };
    // The index of contour r in the set without gaps, for the traces.
    auto setIndex = [&](int r) { return gaps ? r - gapsBefore(r) : r; };

    // The absorbed contours, now empty, are deleted once the run is over, in
    // the order of their edge arrays in memory: freed one after another at
    // random places, each array would cost the allocator a cache miss or two.
    std::vector<G3EdgeList*> absorbed;
    absorbed.reserve(static_cast<std::size_t>(contours->size()));
    for (int r = 0; r < contours->size(); ++r) {
        G3EdgeList* S = ContourAt(contours, r);
        if (S == nullptr) continue;
        if (S->GetContourType() != CONTOUR_TYPE_INNER) continue;
        // The data of the contour searched next (usually the next one in the
        // set) comes in while this search runs.
        if (gaps && index->Usable()) {
            int next = r + 1;
            for (int k = 0; k < kLinkPrefetchLookahead && next < contours->size() && contours->get(next) == nullptr; ++k)
                ++next;
            if (next < contours->size() && contours->get(next) != nullptr) index->PrefetchBegin(next);
        }
        double d[3] = {0.0, 0.0, 0.0};
        // The index follows the extremal vertices through the joins, so a
        // hole that absorbed another is not walked whole again.
        G3Vertex* V = nullptr;
        if (!(index && index->Usable() && index->ExtremalRay(S, d, &V))) V = S->GetExtremalRay(d);
        if (V == nullptr) {
            GTrace("Not linked inner contour %d: no extremal vertex. Skip.", setIndex(r));
            continue;
        }
        double P[3], Q[3], R[3];
        for (int a = 0; a < 3; ++a) P[a] = Q[a] = V->GetXYZ(a);
        Q[x] = P[x] + L * d[x];
        Q[y] = P[y] + L * d[y];
        for (int a = 0; a < 3; ++a) R[a] = Q[a];

        if (index) {
            index->PrefetchStep();
            index->BeginSearch(S);
        }
        if (gaps && !index->Usable()) closeGaps(&r, nullptr);
        const bool fast = index && index->Usable();
        // The plain walk decides the candidates once: they do not change
        // during the search (sibling holes of the same depth, and the
        // contours that contain S). The index decides them only for the
        // contours whose hits matter.
        const int n = contours->size();
        std::vector<char> candidate;
        if (!fast) {
            candidate.assign(static_cast<std::size_t>(n), 0);
            for (int i = 0; i < n; ++i) {
                G3EdgeList* C = ContourAt(contours, i);
                if (C->Equals(S)) continue;
                candidate[static_cast<std::size_t>(i)] =
                    C->GetContourType() == CONTOUR_TYPE_INNER
                        ? C->GetInCount() == S->GetInCount()
                        : S->IsIn(C);
            }
        }

        // Each pass must find a hit nearer by more than the tolerance, so the
        // search ends with a bridge P-H that no candidate edge crosses.
        trelvik::detail::LinkBest best;
        int bestIndex = -1;
        for (;;) {
            const double t0 = best.t;
            if (fast) {
                index->Pass(P, Q, R, &best);
                index->PrefetchStep();
            } else {
                for (int i = 0; i < n; ++i) {
                    if (!candidate[static_cast<std::size_t>(i)]) continue;
                    G3EdgeList* C = ContourAt(contours, i);
                    GContourIntersectPoint hit;
                    const double t = C->FindIntersectionPoint(P, Q, R, &hit);
                    if (t > 0.0 && (best.t < 0.0 || t < best.t - G3TOL_CONTOUR)) {
                        best.t = t;
                        best.hit.Copy(&hit);
                        best.contour = C;
                        bestIndex = i;
                    }
                }
            }
            if (best.t == t0) break;
            const double* H = best.hit.GetPoint();
            const double len = RayDistance2(P, H, x, y);
            Q[x] = P[x] + L * (H[x] - P[x]) / len;
            Q[y] = P[y] + L * (H[y] - P[y]) / len;
        }
        // A hole whose extremal vertex coincides with a vertex of a candidate
        // contour touches it there: the ray passes over that contour's edges
        // at the vertex, so its hit may lie beyond or inside that contour.
        // The first such candidate in the order of the set is joined at the
        // vertex instead, whatever the search found.
        bool joined = false;
        // Whether contours of the set as given pass through V: fixed for
        // the run, so asked once.
        const bool touchesAtV = touching(V);
        if (!touchesAtV && coinciding(V)) {
            if (index && index->Usable()) index->Disable();
            for (int i = 0; i < contours->size() && !joined; ++i) {
                G3EdgeList* C = ContourAt(contours, i);
                if (C == nullptr || C == S || !NearEnvelope(C, V, x, y) || C->Equals(S)) continue;
                G3Vertex* W = VertexCoincidingWith(C, V, x, y);
                if (W == nullptr) continue;
                const bool isCandidate = C->GetContourType() == CONTOUR_TYPE_INNER
                                             ? C->GetInCount() == S->GetInCount()
                                             : S->IsIn(C);
                if (!isCandidate || !JoinAtCoincidingVertex(S, V, C, W, x, y)) continue;
                best.contour = C;
                bestIndex = i;
                joined = true;
            }
        }
        // What the join reads of the contour found and of the edge hit.
        if (best.contour != nullptr) {
            trelvik::detail::LinkIndex::TouchRecord(best.contour, sizeof(G3EdgeList));
            if (best.hit.GetEdge() != nullptr)
                trelvik::detail::LinkIndex::TouchRecord(best.hit.GetEdge(), sizeof(G3Edge));
        }
        if (!joined && best.contour == nullptr) {
            GTrace("Not linked inner contour %d: no contour hit. Skip.", setIndex(r));
            continue;
        }
        // Each contour appears once in an indexed set, still at its
        // original position.
        if (fast && !joined) bestIndex = index->OrderOf(best.contour);
        // A hole whose extremal vertex lies on the contour it is to be
        // joined with (two holes, or a hole and its outline, touching there)
        // is joined at that vertex. Touching contours are rare: their join
        // is done on up-to-date arrays and the rest of the run does without
        // the index.
        if (!joined && touchesAtV) {
            if (index && index->Usable()) index->Disable();
            joined = JoinAtSharedVertex(S, V, best.contour, x, y);
        }
        if (!joined && index) {
            index->PrepareMerge(S, best.contour, V, best.hit.GetVertex());
            index->PrefetchStep();
        }
        if (joined) {
            // Joined at the shared vertex.
        } else if (index && index->MergeReady()) {
            // The same checks and join as LinkToAnother, with the edges at V
            // and H found through the index. The join of two closed contours
            // is spliced in the index; any other join is done on the arrays.
            if (!G3Point::Equals(V->GetXYZ(), best.hit.GetPoint())) {
                G3Edge *E = nullptr, *afterE = nullptr, *K = nullptr, *beforeK = nullptr;
                index->MergeEdges(&E, &afterE, &K, &beforeK);
                G3Edge *bridge1 = nullptr, *bridge2 = nullptr;
                S->MakeBridges(V, E, &best.hit, edgeFlags, &bridge1, &bridge2);
                G3Edge *o1 = nullptr, *o2 = nullptr, *o3 = nullptr, *o4 = nullptr;
                const bool forward =
                    S->CalculateEdgePair(E, afterE, bridge1, K, beforeK, bridge2, &o1, &o2, &o3, &o4);
                if (index->MergeSplices(bridge1, forward)) {
                    S->envelope.Add(&best.contour->envelope);
                    index->Splice(bridge1, bridge2, forward);
                    best.contour->clear();
                } else {
                    delete bridge1;
                    delete bridge2;
                    int iE = -1, k = -1;
                    const bool closedPair = index->MergeClosedPair();
                    index->PrepareArrayJoin(&iE, &k);
                    S->JoinContour(V, best.contour, &best.hit, edgeFlags, iE, k, closedPair);
                    index->CommitArrayJoin();
                }
                joined = true;
            }
        } else {
            // Whatever the index cannot join is joined on up-to-date arrays,
            // and the rest of the run does without the index.
            if (index && index->Usable()) index->Disable();
            joined = S->LinkToAnother(V, best.contour, &best.hit, surface, edgeFlags);
        }
        if (gaps && !index->Usable()) closeGaps(&r, &bestIndex);
        if (index) index->PrefetchStep();
        if (!joined) {
            GTrace("Not linked inner contour %d: bridge of zero length. Skip.", setIndex(r));
            continue;
        }
        if (best.contour->GetContourType() != CONTOUR_TYPE_INNER)
            S->SetContourType(CONTOUR_TYPE_OUTER);
        absorbed.push_back(best.contour);
        // A hole that absorbed a sibling is walked again at its new index; an
        // outline is followed by the contour after it.
        if (gaps) {
            contours->put(bestIndex, nullptr);
            addGap(bestIndex);
            if (S->GetContourType() == CONTOUR_TYPE_INNER) r = r - 1;
            continue;
        }
        contours->ShiftLeft(bestIndex);
        if (S->GetContourType() == CONTOUR_TYPE_INNER)
            r = bestIndex < r ? r - 2 : r - 1;
        else if (bestIndex < r)
            r = r - 1;
    }
    if (gaps) closeGaps(nullptr, nullptr);
    if (index) index->MaterializeAll();
    // The arrays' addresses are read once, not at every comparison.
    std::vector<std::pair<std::uintptr_t, G3EdgeList*>> byArray;
    byArray.reserve(absorbed.size());
    for (G3EdgeList* c : absorbed) byArray.emplace_back(reinterpret_cast<std::uintptr_t>(c->toArray()), c);
    std::sort(byArray.begin(), byArray.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : byArray) delete entry.second;
}
