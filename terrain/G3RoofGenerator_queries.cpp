// Roof tags and the queries with which the host finds roof facets by edge,
// by point and by tag index, and gives roof facets texture coordinates.
#include <trelvik/terrain/G3RoofGenerator.h>

#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3RoofTolerance.h>

namespace {

// Looks up the tag that the provider singleton keeps for an element; an untagged element gives
// null, and every caller here checks for that.
G3RoofFacetData* TagOf(G3Obj* element) {
    return G3RoofFacetProvider::GetInstance()->GetData(element);
}

// A facet that the queries look at: not a fascia quad, and tagged with the
// requested type (any facet for ROOF_FACET_NONE).
bool Eligible(G3Facet* f, ROOF_FACET_TYPE type) {
    // Fascia quads are rejected before the tag is read, so no query here returns one for any type,
    // ROOF_FACET_NONE included.
    if (f == nullptr || (f->GetFlags() & G3RoofGenerator::FACET_FASCIA) != 0) return false;
    if (type == ROOF_FACET_NONE) return true;
    const G3RoofFacetData* tag = TagOf(f);
    return tag != nullptr && tag->type == type;
}

bool IsFascia(const G3Facet* f) {
    return (f->GetFlags() & G3RoofGenerator::FACET_FASCIA) != 0;
}

bool IsVertical(const G3Facet* f) {
    // A facet counts as vertical when the z coefficient of its plane is within the length
    // tolerance of zero, as for a wall plane x - 2 = 0.
    return std::fabs(f->GetPlaneC()) < G3ROOF_TOL_LENGTH;
}

G3Facet* FacetAt(G3Surface* s, int i) {
    return static_cast<G3Facet*>(s->GetFacetList()->get(i));
}

}  // namespace

long G3RoofGenerator::GetFacetIndex(G3Obj* element) {
    const G3RoofFacetData* tag = TagOf(element);
    // Untagged elements report index 0.
    return tag == nullptr ? 0 : tag->index;
}

ROOF_FACET_TYPE G3RoofGenerator::GetFacetType(G3Obj* element) {
    const G3RoofFacetData* tag = TagOf(element);
    // Untagged elements report ROOF_FACET_NONE.
    return tag == nullptr ? ROOF_FACET_NONE : tag->type;
}

bool G3RoofGenerator::GetFacetbyEdge(G3Point* a, G3Point* b, G3Surface* surface, ROOF_FACET_TYPE type,
                                     G3Facet** facet) {
    if (a == nullptr || b == nullptr || surface == nullptr || facet == nullptr) return false;
    for (int i = 0; i < surface->GetVertexCount(); ++i) {
        G3Vertex* V = static_cast<G3Vertex*>(surface->GetVertexList()->get(i));
        // Vertices are matched to a by Equals, so several can match; each is tried in list order.
        if (!V->Equals(a)) continue;
        for (G3Edge* e = V->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(V)) {
            G3Vertex* W = e->GetOtherVertex(V);
            if (!W->Equals(b)) continue;
            // The edges joining V and W, in V's list order, until one names a
            // candidate facet: a vertical one first when the edge has two.
            G3Facet* candidate = nullptr;
            // The walk restarts at V's first edge and compares W by identity, so every edge
            // joining the same two vertices is considered, not only e.
            for (G3Edge* g = V->GetFirstEdge(); g != nullptr && candidate == nullptr; g = g->GetVertexLink(V)) {
                if (g->GetOtherVertex(V) != W) continue;
                G3Facet* f1 = g->GetFacet1();
                G3Facet* f2 = g->GetFacet2();
                // With two facets, a vertical non-fascia one wins and f1 is checked first; a
                // vertical fascia f1 leaves the choice to the fallback below.
                if (f1 != nullptr && f2 != nullptr) {
                    if (IsVertical(f1)) {
                        if (!IsFascia(f1)) candidate = f1;
                    } else if (IsVertical(f2) && !IsFascia(f2)) {
                        candidate = f2;
                    }
                }
                if (candidate == nullptr) {
                    if (f1 != nullptr && !IsFascia(f1)) candidate = f1;
                    else if (f2 != nullptr && !IsFascia(f2)) candidate = f2;
                }
            }
            // A rejected candidate does not end the search: it goes on with V's next edge and then
            // with later vertices. For ROOF_FACET_NONE the candidate must still carry a tag.
            if (candidate != nullptr && Eligible(candidate, type) &&
                (type != ROOF_FACET_NONE || TagOf(candidate) != nullptr)) {
                *facet = candidate;
                return true;
            }
        }
    }
    return false;
}

bool G3RoofGenerator::GetFacetbyPoint(G3Point* point, G3Surface* surface, ROOF_FACET_TYPE type, G3Facet** facet) {
    if (point == nullptr || surface == nullptr || facet == nullptr || surface->GetFacetCount() == 0) return false;
    double* p = point->GetXYZ();
    for (int k = 0; k < surface->GetFacetCount(); ++k) {
        G3Facet* f = FacetAt(surface, k);
        if (!Eligible(f, type)) continue;
        const double* e = f->GetPlane();
        // The point must lie on the facet's plane within the length tolerance; for the plane z - 3
        // = 0 and a point at z = 3.0 the residual is 0.
        if (std::fabs(e[0] * p[0] + e[1] * p[1] + e[2] * p[2] + e[3]) >= G3ROOF_TOL_LENGTH) continue;
        int i = 0, j = 1;
        f->GetMaxCoo(&i, &j);
        G3FacetContourIterator contours(f);
        // Each contour is tested on its own, and the first one that contains the point decides.
        while (contours.hasNext()) {
            G3EdgeListVertexIterator vertices(static_cast<G3EdgeList*>(contours.next()));
            if (G3Facet::PointInFacet(i, j, p, &vertices, nullptr, nullptr, G3ROOF_TOL_LENGTH)) {
                *facet = f;
                return true;
            }
        }
    }
    return false;
}

G3Facet* G3RoofGenerator::GetFacetbyPoint(G3Surface* surface, int index, ROOF_FACET_TYPE type, G3Point* point) {
    if (surface == nullptr || surface->GetFacetCount() == 0) return nullptr;
    for (int k = 0; k < surface->GetFacetCount(); ++k) {
        G3Facet* f = FacetAt(surface, k);
        if (!Eligible(f, type)) continue;
        const G3RoofFacetData* tag = TagOf(f);
        // Only tagged facets can match an index, so untagged facets never count here.
        if (tag == nullptr || tag->index != index) continue;
        // Only the first such facet is tried.
        int i = 0, j = 1;
        f->GetMaxCoo(&i, &j);
        double inside[3] = {0.0, 0.0, 0.0};
        // If no interior point can be generated, the search stops with null, even when a later
        // facet has the same index.
        if (!f->GeneratePointInFacetConcave(i, j, inside)) return nullptr;
        if (point != nullptr) point->Set(inside);
        return f;
    }
    return nullptr;
}

// Indices run cyclically from 1 to n, and index itself is never tried. An index counts only when
// GetFacetbyPoint finds a tagged non-fascia facet with an interior point.
bool G3RoofGenerator::GetNeighboringFacetID(G3Surface* surface, int n, int index, int& previous, int& next) {
    if (n <= 1) return false;
    G3Point scratch;
    bool foundNext = false, foundPrevious = false;
    for (int k = 1; k < n && !foundNext; ++k) {
        int c = index + k;
        // With n = 5 and index = 4, k = 2 gives c = 6, which wraps to 1.
        if (c > n) c -= n;
        if (GetFacetbyPoint(surface, c, ROOF_FACET_NONE, &scratch) != nullptr) {
            next = c;
            foundNext = true;
        }
    }
    for (int k = 1; k < n && !foundPrevious; ++k) {
        int d = index - k;
        // With n = 5 and index = 1, k = 1 gives d = 0, which wraps to 5.
        if (d < 1) d += n;
        if (GetFacetbyPoint(surface, d, ROOF_FACET_NONE, &scratch) != nullptr) {
            previous = d;
            foundPrevious = true;
        }
    }
    // Each output is written only when it is found, so on false one of them may already have been
    // set.
    return foundNext && foundPrevious;
}

bool G3RoofGenerator::GenerateTexCoo() {
    if (output == nullptr || output->GetFacetCount() == 0) return false;
    for (int k = 0; k < output->GetFacetCount(); ++k) {
        G3Facet* f = FacetAt(output, k);
        const double* e = f->GetPlane();
        double o[3] = {0.0, 0.0, 0.0};
        // For the plane ax + by + cz + d = 0 the origin is taken on the x axis, or else on the y
        // axis; the plane x - 2 = 0 gives o = (2, 0, 0). When both a and b are near zero, o stays
        // at (0, 0, 0).
        if (std::fabs(e[0]) > G3ROOF_TOL_LENGTH)
            o[0] = -e[3] / e[0];
        else if (std::fabs(e[1]) > G3ROOF_TOL_LENGTH)
            o[1] = -e[3] / e[1];
        double n[3] = {e[0], e[1], e[2]};
        V3Normalize(n);
        const double up[3] = {0.0, 0.0, 1.0};
        double X[3], Y[3];
        // X = n × up lies horizontally in the facet's plane, and Y = n × X lies in the plane
        // across the slope.
        V3Cross(n, up, X);
        V3Normalize(X);
        V3Cross(n, X, Y);
        V3Normalize(Y);
        double px[3], py[3], pz[3];
        V3Sum(o, X, px);
        V3Sum(o, Y, py);
        V3Sum(o, n, pz);
        double frame[4][4];
        // A horizontal facet has no X or Y: it falls back to its projection.
        const bool framed = M4BasisTo(o, px, py, pz, frame);
        int i = 0, j = 1;
        f->GetMaxCoo(&i, &j);
        G3FacetVertexIterator corners(f);
        while (corners.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(corners.next());
            G3TexCoo* t = nullptr;
            G3Normal* normal = f->GetNormal(v, &t);
            // Corners that already carry texture coordinates keep them.
            if (t != nullptr) continue;
            double uv[2];
            if (framed) {
                double q[3];
                // u and v are the corner's first two coordinates in the facet's frame.
                M4TransformPoint(q, v->GetXYZ(), frame);
                uv[0] = q[0];
                uv[1] = q[1];
            } else {
                uv[0] = v->GetXYZ(i);
                uv[1] = v->GetXYZ(j);
            }
            G3TexCoo* tex = output->AddTexCoo(uv[0], uv[1]);
            // A corner without a normal gets the plane's coefficients as its normal.
            if (normal == nullptr) normal = output->AddNormal(e[0], e[1], e[2]);
            f->SetNormal(v, normal, tex, false);
        }
    }
    // Texture coordinates that no corner references are dropped after every facet is done.
    output->RemoveUnusedTexCoo();
    return true;
}
