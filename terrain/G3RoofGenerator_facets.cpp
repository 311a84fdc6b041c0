// From the sweep to facets: trapezoids collected into the pitch polygons,
// the polygons output as tagged facets, and the fascia and gable quads of a
// thick roof.
#include <trelvik/terrain/G3RoofGenerator.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3RoofTolerance.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofFacetTag.h>
#include <trelvik/terrain/detail/G3RoofIndex.h>
#include <trelvik/terrain/detail/G3RoofRing.h>

using namespace trelvik::detail;

namespace {

// Pitches steeper than this give no roof face (their faces are vertical).
constexpr double kSteepestRoofFace = M_PI / 2.0 - G3ROOF_TOL_ANGLE;
// Pitches at least this steep are walls: their eaves get no fascia.
constexpr double kWallPitch = M_PI / 2.0 + G3ROOF_TOL_ANGLE;

}  // namespace

void G3RoofGenerator::MakeNextRoofSectionEx(G3RoofVertex* section) {
    if (section == nullptr) return;
    G3RoofVertex* v = section;
    do {
        const int index = GetPitchIndex(v->GetPlane());
        if (index >= 0) AddFacetToRoofPitch(GetPitch(index), v);
        v = v->GetNext();
    } while (v != section);
}

bool G3RoofGenerator::AddFacetToRoofPitch(G3RoofPitch* pitch, G3RoofVertex* v) {
    MergePitchPolygons(pitch);
    GArrayCollection* list = pitch->GetPolygons();
    for (int i = 0; i < list->size(); ++i) {
        G3RoofVertex* polygon = pitch->GetPolygon(i);
        if (polygon == nullptr) continue;
        if (AddFacetToRoofPitchEx(&polygon, v)) {
            list->put(i, polygon);
            MergePitchPolygons(pitch);
            return true;
        }
    }
    // A trapezoid whose base overlaps no polygon of its pitch is dropped.
    return false;
}

bool G3RoofGenerator::AddFacetToRoofPitchEx(G3RoofVertex** polygon, G3RoofVertex* v) {
    G3RoofVertex* s = v->GetPrev();
    G3RoofVertex* vUp = v->GetUpper();
    G3RoofVertex* sUp = s->GetUpper();
    if (vUp == nullptr || sUp == nullptr) return true;
    const double z = v->GetZ();
    bool added = false;
    // Where the trapezoid went in: the polygon is clean elsewhere.
    G3RoofVertex* changedFrom = nullptr;
    int changedSpan = 0;
    // Every corner of the trapezoid belongs to v's edge, so the polygon's
    // tag does not depend on which corner ends up as its head.
    auto corner = [v](G3RoofVertex* c) {
        G3RoofVertex* copy = DetachedCopy(c);
        copy->SetEdgeIndex(v->GetEdgeIndex());
        return copy;
    };
    if (*polygon == nullptr) {
        G3RoofVertex* ring = nullptr;
        for (G3RoofVertex* c : {s, v, vUp, sUp}) AppendToRing(&ring, corner(c), nullptr, 0);
        *polygon = ring;
        added = true;
    } else {
        // The polygon edge C-D that ends at p3 takes the trapezoid when it
        // holds the base s-v or the base holds it. The edges ending at the
        // base's height are tried first. A polygon whose top is a sliver
        // may have lost its corner at that height to the clean-up (it lay
        // on the line of its neighbours), leaving an edge that only starts
        // there: those edges are tried next, so the sliver's trapezoids
        // still find the band below them.
        for (int pass = 0; pass < 2 && !added; ++pass) {
            G3RoofVertex* p3 = *polygon;
            do {
                const bool endsAtBase = std::fabs(p3->GetZ() - z) < G3ROOF_TOL_LENGTH;
                const bool startsAtBase = std::fabs(p3->GetPrev()->GetZ() - z) < G3ROOF_TOL_LENGTH;
                if (pass == 0 ? endsAtBase : !endsAtBase && startsAtBase) {
                    G3Point* C = &p3->GetPrev()->GetPoint();
                    G3Point* D = &p3->GetPoint();
                    G3Point* S = &s->GetPoint();
                    G3Point* V = &v->GetPoint();
                    if ((PtOnSegment(S, C, D) && PtOnSegment(V, C, D)) ||
                        (PtOnSegment(C, S, V) && PtOnSegment(D, S, V))) {
                        // C ... s  s'  v'  v ... D: the trapezoid replaces
                        // its base on the polygon's boundary.
                        G3RoofVertex* before = p3->GetPrev();
                        for (G3RoofVertex* c : {s, sUp, vUp, v}) InsertBefore(p3, corner(c));
                        changedFrom = before;
                        changedSpan = 6;  // before, the four corners, p3
                        added = true;
                        break;
                    }
                }
                p3 = p3->GetNext();
            } while (p3 != *polygon);
        }
    }
    if (added && RingLongerThan(*polygon, 3)) {
        if (changedFrom != nullptr)
            DeleteUselessVerticesNear(polygon, changedFrom, changedSpan);
        else
            DeleteUselessVertices(nullptr, polygon);
    }
    return added;
}

void G3RoofGenerator::MergePitchPolygons(G3RoofPitch* pitch) {
    GArrayCollection* list = pitch->GetPolygons();
    int i = 0;
    while (i + 1 < list->size()) {
        G3RoofVertex* a = pitch->GetPolygon(i);
        G3RoofVertex* b = pitch->GetPolygon(i + 1);
        if (a != nullptr && b != nullptr && JoinRingsAtCommonPoint(&a, &b)) {
            list->put(i, a);
            list->RemoveWithShift(i + 1);
            continue;  // try the joined ring with its new neighbour
        }
        ++i;
    }
}

bool G3RoofGenerator::JoinRingsAtCommonPoint(G3RoofVertex** a, G3RoofVertex** b) {
    G3RoofVertex* r = nullptr;
    G3RoofVertex* s = nullptr;
    if (!FirstCommonPoint(*a, *b, &r, &s)) return false;
    //   r -> rn        r    rn         r  -> sn ... s -> rn
    //   s -> sn   =>     \/      i.e.  one ring through both
    //                    /\             .
    G3RoofVertex* rn = r->GetNext();
    G3RoofVertex* sn = s->GetNext();
    r->SetNext(sn);
    sn->SetPrev(r);
    s->SetNext(rn);
    rn->SetPrev(s);
    (*b)->SetHead(false);
    *b = nullptr;
    DeleteUselessVertices(nullptr, a);
    return true;
}

G3Facet* G3RoofGenerator::FacetAddEx(G3RoofVertex* ring, int facetFlags, int edgeFlags, double dz) {
    // Fewer than three corners make no facet (and leave no stray vertex).
    if (output == nullptr || ring == nullptr || CountRing(ring) < 3) return nullptr;
    std::vector<G3Vertex*> vertices;
    G3RoofVertex* v = ring;
    do {
        G3Vertex* w = output->AddVertex(v->GetX(), v->GetY(), v->GetZ());
        w->SetZ(w->GetZ() + dz);
        vertices.push_back(w);
        v = v->GetNext();
    } while (v != ring);
    G3Facet* facet = output->AddFacet(static_cast<int>(vertices.size()), vertices.data(), edgeFlags);
    if (facet != nullptr) facet->SetFlags(facetFlags);
    return facet;
}

void G3RoofGenerator::AddRoofFacets(double dz, ROOF_FACET_TYPE type) {
    RoofTagScope tags;
    for (int i = 0; i < pitches.size(); ++i) {
        G3RoofPitch* pitch = GetPitch(i);
        if (pitch->GetAngle() > kSteepestRoofFace) continue;
        for (int k = 0; k < pitch->GetPolygonCount(); ++k) {
            G3RoofVertex* polygon = pitch->GetPolygon(k);
            if (polygon == nullptr) continue;
            tags.Set(polygon->GetEdgeIndex() + 1, type);
            FacetAddEx(polygon, 0, 1, dz);
        }
    }
}

bool G3RoofGenerator::EdgeOnPolygon(G3Point* a, G3Point* b, G3RoofVertex* polygon) {
    if (polygon == nullptr) return false;
    G3RoofVertex* v = polygon;
    do {
        G3Point* c = &v->GetPrev()->GetPoint();
        G3Point* d = &v->GetPoint();
        if (PtOnSegment(a, c, d) && PtOnSegment(b, c, d)) return true;
        v = v->GetNext();
    } while (v != polygon);
    return false;
}

void G3RoofGenerator::AddQuad(G3Vertex* p, G3Vertex* q, int facetFlags) {
    if (output == nullptr) return;
    G3Vertex* corners[4] = {output->AddVertex(p->GetX(), p->GetY(), p->GetZ()),
                            output->AddVertex(q->GetX(), q->GetY(), q->GetZ()),
                            output->AddVertex(q->GetX(), q->GetY(), q->GetZ() + thickness),
                            output->AddVertex(p->GetX(), p->GetY(), p->GetZ() + thickness)};
    G3Facet* facet = output->AddFacet(4, corners, 1);
    if (facet != nullptr) facet->SetFlags(facetFlags);
}

bool G3RoofGenerator::MakeFasciaFacets(G3Surface* scratch) {
    // The host may run the steps one by one: the quads are tagged even
    // when MakeRoof has not registered the provider yet.
    G3RoofFacetProvider::Register();
    RoofTagScope tags;
    if (scratch == nullptr) return false;
    double zmin = 1e38;
    for (int i = 0; i < scratch->GetVertexCount(); ++i)
        zmin = std::fmin(zmin, static_cast<G3Vertex*>(scratch->GetVertexList()->get(i))->GetZ());
    for (int i = 0; i < scratch->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(scratch->GetEdgeList()->get(i));
        if (e->GetFacet1() != nullptr && e->GetFacet2() != nullptr) continue;
        G3Vertex* p = e->GetVertex1();
        G3Vertex* q = e->GetVertex2();
        const bool eaves = std::fabs(p->GetZ() - zmin) < G3ROOF_TOL_LENGTH && std::fabs(q->GetZ() - zmin) < G3ROOF_TOL_LENGTH;
        for (int k = 0; k < pitches.size(); ++k) {
            G3RoofPitch* pitch = GetPitch(k);
            if (eaves ? pitch->GetAngle() >= kWallPitch : pitch->GetAngle() <= kSteepestRoofFace) continue;
            for (int m = 0; m < pitch->GetPolygonCount(); ++m) {
                G3RoofVertex* polygon = pitch->GetPolygon(m);
                if (polygon == nullptr) continue;
                tags.Set(polygon->GetEdgeIndex() + 1, eaves ? ROOF_FACET_FASCIA : ROOF_FACET_GABLE);
                if (EdgeOnPolygon(q, p, polygon)) AddQuad(p, q, eaves ? FACET_FASCIA : 0);
            }
        }
    }
    return false;
}

void G3RoofGenerator::MakeNextRoofSection(G3RoofVertex* section) {
    if (section == nullptr) return;
    G3RoofVertex* q = section;
    do {
        G3RoofVertex* s = q->GetNext();
        if (s->GetAngle() <= kSteepestRoofFace && q->GetUpper() != nullptr && s->GetUpper() != nullptr) {
            double xyz[12];
            G3RoofVertex* corners[4] = {q, q->GetUpper(), s->GetUpper(), s};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c) xyz[3 * k + c] = corners[k]->GetPoint().GetXYZ(c);
            FacetAdd(2, 4, xyz, 1);
        }
        q = q->GetNext();
    } while (q != section);
}

void G3RoofGenerator::FacetAdd(int facetFlags, int count, double* coordinates, int edgeFlags) {
    if (output == nullptr || count < 3 || coordinates == nullptr) return;
    std::vector<G3Vertex*> vertices;
    for (int k = 0; k < count; ++k) vertices.push_back(output->AddVertex(&coordinates[3 * k]));
    G3Facet* facet = output->AddFacet(count, vertices.data(), edgeFlags);
    if (facet != nullptr) facet->SetFlags(facetFlags);
}

bool G3RoofGenerator::PrepareFasciaScratch(G3Surface* scratch) {
    if (scratch == nullptr || output == nullptr) return false;
    // The undersides as one surface: coincident corners welded and edges
    // split where a neighbouring face has a corner, trivial facets dropped,
    // then the surface's self-crossing check (crossing loops split, repeated
    // faces merged, orientation), so that exactly the roof's eaves and
    // verges are left with one facet.
    scratch->Copy(output);
    scratch->RemoveEqualsVertexAndDivideEdges();
    scratch->RemoveTrivialFacets();
    scratch->Update(G3Surface::CHECK_LEVEL_SELF_CROSSING);
    return true;
}
