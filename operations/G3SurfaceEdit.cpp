// Holes cut into facets, stuck-together facets and edge division.
#include <trelvik/operations/G3SurfaceEdit.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/detail/G3EditGeometry.h>

using trelvik::detail::DominantAxis;

G3CommonEdgeInfo::G3CommonEdgeInfo(G3Surface* s, G3Edge* e, G3Point* lo, G3Point* hi)
    : surface(s), edge(e), lower(lo), upper(hi) {}

// The surface is not owned. MakeHole, InsertFacet and RemoveStuckTogetherFacets return early when
// it is null.
G3SurfaceEdit::G3SurfaceEdit(G3Surface* s) : GObj(0), surface(s) {}

// --- holes ---------------------------------------------------------------------

void G3SurfaceEdit::MakeHole(G3Facet* F, GArrayCollection* polygon) {
    // Fewer than three points cannot outline a hole, so nothing changes.
    if (surface == nullptr || F == nullptr || polygon == nullptr || polygon->size() < 3) return;
    std::vector<G3Vertex*> hole;
    for (int i = 0; i < polygon->size(); ++i)
        hole.push_back(surface->AddVertex(static_cast<G3Point*>(polygon->get(i))->GetXYZ()));
    MakeHoleThrough(F, static_cast<int>(hole.size()), hole.data());
}

void G3SurfaceEdit::MakeHoleThrough(G3Facet* F, int n, G3Vertex** hole) {
    G3Surface* s = surface;
    const long flags = F->GetFlags();
    const long number = F->GetSurface();
    // F's flags, number and extended data are copied out now, because F is removed below.
    const CExData data = F->GetExtendedData();

    // F's contours, taken before F goes.
    std::vector<std::vector<G3Vertex*>> rings;
    {
        // Each contour becomes the ring of its edges' first vertices, so F's outline and any holes
        // it already has all carry over.
        G3FacetContourIterator contours(F);
        while (contours.hasNext()) {
            G3EdgeList* c = static_cast<G3EdgeList*>(contours.next());
            std::vector<G3Vertex*> ring;
            for (int i = 0; i < c->size(); ++i) ring.push_back(c->GetEdge(i)->GetVertex1());
            rings.push_back(ring);
        }
    }

    // The replacement inherits F's provider records through the current
    // values, or none at all when F had none.
    const bool records = F->IsOutExDataExist();
    // With records, the providers' current values are set from F, so new facets copy them;
    // without, the provider is locked and the new facets get none. Each branch is undone at the
    // end by its own counterpart.
    if (records)
        G3Obj::ProviderSetExData(F);
    else
        s->LockExDataProvider();
    // The surface default is swapped for F's data, so every facet added below takes it; the old
    // default is restored afterwards.
    const CExData savedDefault = s->GetExtendedDataFacetDefault();
    s->GetExtendedDataFacetDefault() = data;

    // F goes first, so that its edges have a free side for the new outline.
    s->RemoveFacet(F);
    // first is counted after the removal, so the loop below touches only facets added here.
    const int first = s->GetFacetCount();
    s->BeginComplexFacet();
    for (std::vector<G3Vertex*>& ring : rings)
        if (ring.size() >= 3) s->AddFacet(static_cast<int>(ring.size()), ring.data(), 1);
    s->AddFacet(n, hole, 1);
    s->EndComplexFacet();

    for (int i = first; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        f->SetFlags(flags);
        f->SetSurface(number);
    }
    s->GetExtendedDataFacetDefault() = savedDefault;
    if (records)
        G3Obj::ProviderSetExData(nullptr);
    else
        s->UnLockExDataProvider();
}

namespace {

// The point lies in the facet's plane and inside or on one of its contours.
bool PointOnFacet(G3Facet* f, double* p) {
    const double* pl = f->GetPlane();
    // The raw plane value is compared with the tolerance; for a unit normal this is the point's
    // distance from the plane.
    if (std::fabs(pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3]) >= G3TOL_POINT_EQUAL) return false;
    int i = 0, j = 1;
    // i and j, filled here and passed to PointInFacet, pick the two coordinates used by the
    // two-dimensional test.
    f->GetMaxCoo(&i, &j);
    G3FacetContourIterator contours(f);
    while (contours.hasNext()) {
        G3EdgeList* c = static_cast<G3EdgeList*>(contours.next());
        GArrayCollection ring;
        // Each contour is tested on its own. A point inside or on any of them, including a hole's
        // contour, counts as on the facet.
        for (int k = 0; k < c->size(); ++k) ring.add(c->GetEdge(k)->GetVertex1());
        GArrayCollectionIterator it(&ring);
        G3Vertex* hit1 = nullptr;
        G3Vertex* hit2 = nullptr;
        if (G3Facet::PointInFacet(i, j, p, &it, &hit1, &hit2, G3TOL_POINT_EQUAL)) return true;
    }
    return false;
}

}  // namespace

G3Facet* G3SurfaceEdit::InsertFacet(GArrayCollection* polygon, G3Point* direction, double depth,
                                     GArrayCollection* sides) {
    if (surface == nullptr || polygon == nullptr || direction == nullptr || surface->GetFacetCount() == 0)
        return nullptr;
    // The polygon's points, a point equal to its predecessor dropped.
    std::vector<double*> ring;
    for (int i = 0; i < polygon->size(); ++i) {
        double* p = static_cast<G3Point*>(polygon->get(i))->GetXYZ();
        // Consecutive repeats are dropped: A, B, B, C, A gives A, B, C, A here, and A, B, C once
        // the closing repeats are trimmed below.
        if (ring.empty() || !(V3Distance(ring.back(), p) < G3TOL_POINT_EQUAL)) ring.push_back(p);
    }
    while (ring.size() > 1 && V3Distance(ring.front(), ring.back()) < G3TOL_POINT_EQUAL) ring.pop_back();
    double offset[3];
    V3Copy(offset, direction->GetXYZ());
    V3Scale(offset, depth);
    // Checked before any change, so a rejected call leaves the surface as it was.
    if (ring.size() < 3 || !(V3Length(offset) >= G3TOL_POINT_EQUAL)) return nullptr;

    G3Facet* F = nullptr;
    // The first facet in pool order that holds every ring point is the one cut; later facets are
    // not examined.
    for (int k = 0; k < surface->GetFacetCount() && F == nullptr; ++k) {
        G3Facet* f = static_cast<G3Facet*>(surface->GetFacetList()->get(k));
        bool all = true;
        for (double* p : ring)
            if (!PointOnFacet(f, p)) {
                all = false;
                break;
            }
        if (all) F = f;
    }
    if (F == nullptr) return nullptr;

    GArrayCollection points;
    for (double* p : ring) points.add(new G3Point(p));
    // The cleaned ring, not the caller's polygon, is cut as the hole.
    MakeHole(F, &points);

    const int n = static_cast<int>(ring.size());
    // sunk[k] is ring[k] moved by depth * direction: with direction (0, 0, 1) and depth -2, (1, 1,
    // 0) becomes (1, 1, -2).
    std::vector<G3Point> sunk(n);
    for (int k = 0; k < n; ++k) {
        sunk[k] = G3Point(ring[k]);
        V3Add(sunk[k].GetXYZ(), offset);
    }
    for (int k = 0; k < n; ++k) {
        const int next = (k + 1) % n;
        // Each side quad joins polygon edge k -> next to its sunk copy, listed in the reverse of
        // the rim's order. Shared points get their own AddVertex calls for every quad.
        G3Vertex* quad[4] = {surface->AddVertex(ring[next]), surface->AddVertex(sunk[next].GetXYZ()),
                             surface->AddVertex(sunk[k].GetXYZ()), surface->AddVertex(ring[k])};
        G3Facet* side = surface->AddFacet(4, quad, 1);
        if (side == nullptr) continue;
        // Sides and cap get flags 0, while the rest of the facet keeps the flags of the facet that
        // was cut.
        side->SetFlags(0);
        if (sides != nullptr) sides->add(side);
    }
    std::vector<G3Vertex*> bottom;
    for (int k = 0; k < n; ++k) bottom.push_back(surface->AddVertex(sunk[k].GetXYZ()));
    G3Facet* cap = surface->AddFacet(n, bottom.data(), 1);
    if (cap != nullptr) cap->SetFlags(0);
    points.clear(true);

    // The welding repair runs only after every side and the cap exist.
    surface->RemoveEqualsVertexAndDivideEdges();
    surface->Update(G3Surface::CHECK_LEVEL_WELD);
    return cap;
}

bool G3SurfaceEdit::RemoveStuckTogetherFacets(G3Facet* F) {
    if (surface == nullptr || F == nullptr || surface->GetFacetCount() == 0) return false;
    std::vector<G3Vertex*> ring(F->GetVertexCount());
    // GetVertices returns how many vertices it wrote, and the vector is cut to that count.
    ring.resize(F->GetVertices(ring.data()));
    if (ring.size() < 3) return false;

    G3Facet* G = nullptr;
    G3IntervalList cut;
    for (int k = 0; k < surface->GetFacetCount() && G == nullptr; ++k) {
        G3Facet* g = static_cast<G3Facet*>(surface->GetFacetList()->get(k));
        // F itself is skipped. A candidate is taken only when the plane intersection answers 3 and
        // every vertex of F lies on it.
        if (g == F || F->IntersectByPlaneConcave(g->GetPlane(), &cut) != 3) continue;
        bool inside = true;
        for (G3Vertex* v : ring)
            if (!PointOnFacet(g, v->GetXYZ())) {
                inside = false;
                break;
            }
        if (inside) G = g;
    }
    if (G == nullptr) return false;

    // F leaves first: its rim keeps the neighbours' sides and offers the
    // free ones to the hole cut through F's own vertices.
    surface->RemoveFacet(F);
    // F's own vertices are passed as the hole, so the rim reuses them instead of new ones.
    MakeHoleThrough(G, static_cast<int>(ring.size()), ring.data());
    return true;
}

// --- edge division -------------------------------------------------------------

bool G3SurfaceEdit::DivideEdge(G3Surface* S, G3Edge* E, G3IntervalList* list) {
    if (S == nullptr || E == nullptr || list == nullptr) return false;
    double d[3];
    V3Diff(E->GetVertex2()->GetXYZ(), E->GetVertex1()->GetXYZ(), d);
    const double length = V3Length(d);
    // The negated test also rejects NaN; a degenerate edge has no direction along which to order
    // ends.
    if (!(length > G3TOL_POINT_EQUAL)) return false;
    const int k = DominantAxis(d);
    G3Vertex* P = E->GetVertex1();
    G3Vertex* Q = E->GetVertex2();
    // P is the end with the smaller coordinate on the dominant axis, so the split is the same
    // whichever way E points.
    if (Q->GetXYZ()[k] < P->GetXYZ()[k]) std::swap(P, Q);
    double u[3];
    V3Diff(Q->GetXYZ(), P->GetXYZ(), u);
    // u is the unit vector from P to Q; t below is an end's distance from P along it.
    V3Scale(u, 1.0 / length);

    // Where each interval end falls along P -> Q. Checked before anything
    // changes: every end on E and no end before the one before it.
    GArrayCollection* intervals = list->GetIntervalList();
    std::vector<double*> ends;
    std::vector<double> at;
    double previous = 0;
    for (int i = 0; i < intervals->size(); ++i) {
        G3Interval* in = static_cast<G3Interval*>(intervals->get(i));
        for (double* p : {in->GetXYZ1(), in->GetXYZ2()}) {
            double w[3], c[3];
            V3Diff(p, P->GetXYZ(), w);
            const double t = V3Dot(w, u);
            V3Cross(w, u, c);
            // |w x u| is the end's distance from E's line. An end off the line, beyond either end,
            // or behind the furthest end so far fails the whole call before anything is created.
            if (!(V3Length(c) < G3TOL_POINT_EQUAL) || t < -G3TOL_POINT_EQUAL ||
                t > length + G3TOL_POINT_EQUAL || t < previous - G3TOL_POINT_EQUAL)
                return false;
            previous = std::max(previous, t);
            ends.push_back(p);
            at.push_back(t);
        }
    }

    // The chain from P to Q: gap, inside, gap, inside, ..., gap. An end
    // within the tolerance of the chain's last vertex, or of Q, reuses that
    // vertex, so no piece is 1e-6 long or shorter.
    struct Piece {
        G3Vertex* from;
        G3Vertex* to;
        long flags;
    };
    std::vector<Piece> pieces;
    std::vector<G3Vertex*> inner;
    G3Vertex* last = P;
    double lastAt = 0;
    // Example: E from x = 0 to 10 with intervals [2, 5] and [7, 10]. Ends 2, 5 and 7 make new
    // vertices and 10 reuses Q. The pieces are P-2 gap, 2-5 inside, 5-7 gap and 7-Q inside, with
    // no tail since last is Q.
    for (std::size_t e = 0; e < ends.size(); ++e) {
        G3Vertex* v;
        if (at[e] - lastAt <= G3TOL_POINT_EQUAL)
            v = last;
        else if (length - at[e] <= G3TOL_POINT_EQUAL)
            v = Q;
        else {
            v = S->AddVertex(ends[e]);
            inner.push_back(v);
        }
        // A piece ending at an even-indexed end (an interval start) is a gap, and one ending at an
        // odd-indexed end lies inside an interval; a reused vertex adds no piece.
        if (v != last) pieces.push_back({last, v, e % 2 == 0 ? E->GetFlags() : EDGE_IN_INTERVAL});
        if (v != last) lastAt = v == Q ? length : at[e];
        last = v;
    }
    // Adds a tail gap when the last interval stopped short of Q.
    if (last != Q) pieces.push_back({last, Q, E->GetFlags()});

    const int m = static_cast<int>(pieces.size());
    G3Facet* facets[2] = {E->GetFacet1(), E->GetFacet2()};
    std::vector<G3Edge*> chain(m);
    for (int i = 0; i < m; ++i) {
        G3Edge* e = new G3Edge(pieces[i].from, pieces[i].to);
        e->SetFacet1(facets[0]);
        // Each piece takes both of E's facets, so its two sides match E's.
        e->SetFacet2(facets[1]);
        e->SetFlags(pieces[i].flags);
        chain[i] = e;
    }

    // The corners at E's ends stay with the same points; the chain runs
    // from P, which is E's vertex 2 when E points the other way.
    if (E->HasGeometry()) {
        // forward tells whether P is E's vertex 1. Otherwise the V1 and V2 getters are swapped, so
        // that chain[0] gets the corner data at P and chain[m - 1] the data at Q.
        const bool forward = P == E->GetVertex1();
        G3TexCoo* t = nullptr;
        G3Normal* n = nullptr;
        n = forward ? E->GetFacet1V1(&t) : E->GetFacet1V2(&t);
        chain[0]->SetFacet1V1(n, t);
        n = forward ? E->GetFacet2V1(&t) : E->GetFacet2V2(&t);
        chain[0]->SetFacet2V1(n, t);
        n = forward ? E->GetFacet1V2(&t) : E->GetFacet1V1(&t);
        chain[m - 1]->SetFacet1V2(n, t);
        n = forward ? E->GetFacet2V2(&t) : E->GetFacet2V1(&t);
        chain[m - 1]->SetFacet2V2(n, t);
    }

    for (G3Facet* f : facets)
        if (f != nullptr) f->DivideEdge(E, m, chain.data());
    for (int i = m - 1; i >= 0; --i) {
        // Each new edge is registered with the surface and with both of its end vertices, the
        // chain in reverse order.
        S->AddEdgeToCollection(chain[i]);
        chain[i]->GetVertex1()->AddEdge(chain[i]);
        chain[i]->GetVertex2()->AddEdge(chain[i]);
    }

    // Corner data at the new vertices, interpolated per facet along E.
    if (E->HasGeometry()) {
        for (G3Vertex* v : inner) {
            for (G3Facet* f : facets) {
                if (f == nullptr) continue;
                G3Normal* normal = nullptr;
                G3TexCoo* texCoo = nullptr;
                // Interpolate derives the corner data at v for this facet along E. Only the pooled
                // results are handed to the facet; the interpolated values are deleted once
                // pooled.
                f->Interpolate(E, v->GetXYZ(), &normal, &texCoo);
                G3Normal* pooledNormal = normal ? S->AddNormal(normal) : nullptr;
                G3TexCoo* pooledTexCoo = texCoo ? S->AddTexCoo(texCoo) : nullptr;
                f->SetNormal(v, pooledNormal, pooledTexCoo, false);
                delete normal;
                delete texCoo;
            }
        }
    }

    // E is detached from both vertices and from every facet link before the surface removes it.
    E->GetVertex1()->RemoveEdge(E);
    E->GetVertex2()->RemoveEdge(E);
    E->SetFacet1(nullptr);
    E->SetFacet2(nullptr);
    E->SetFacet1Edge(nullptr);
    E->SetFacet2Edge(nullptr);
    S->RemoveEdge(E);
    return true;
}
