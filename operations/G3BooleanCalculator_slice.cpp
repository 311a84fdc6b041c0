// Sections of a surface by planes, and the slicing of a solid by a plane
// into its two parts.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTolerance.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>

namespace {

// Flags of the section edges and of the section facets (visible, surface 1).
constexpr int kSectionEdgeFlags = 1;
constexpr int kSectionFacetFlags = 1;
constexpr int kSectionSurface = 1;

// A loose edge of `target` between new vertices at p and q, collected.
void CollectEdge(G3Surface* target, double* p, double* q, GArrayCollection* edges) {
    G3Vertex* a = target->AddVertex(p, 0);
    G3Vertex* b = target->AddVertex(q, 0);
    G3Edge* e = new G3Edge(a, b);
    e->SetFlags(kSectionEdgeFlags);
    edges->add(e);
}

// Half-width of the cutting bodies in units of the largest extent of the
// box holding the solid and the plane's foot point: the body's square face
// on the plane then reaches past every point of the solid.
constexpr double kSliceBodySize = 4.0;

// The cube standing on `plane` (unit normal, the plane n . x = plane[3]) on
// the side its normal points to, its facets carrying `data`.
G3Surface* CuttingBody(const double* plane, double size, CExDataProvider* data) {
    double m[4][4];
    if (!M4RotationMatrix(plane, m)) return nullptr;
    return G3SolidsBuilder::BuildBox(m, size, data);
}

bool HasVertices(G3Surface* s) { return s != nullptr && s->GetVertexCount() > 0; }

}  // namespace

// Forwards to SliceBy without the extended-data variant; only this entry can ask for onPlane.
bool G3BooleanCalculator::Slice(G3Surface* s, double* const p, bool doIt, G3Surface** below, G3Surface** above,
                                bool onPlane) {
    return SliceBy(s, p, doIt, below, above, onPlane, false);
}

// Takes the plane as a·x + b·y + c·z + d = 0 and turns it into SliceBy's form n·x = offset by
// negating d: {0,0,1,-5}, the plane z = 5, becomes {0,0,1,5}.
bool G3BooleanCalculator::CutUpByPlane(G3Surface* s, const double (&p)[4], bool doIt, G3Surface** below,
                                       G3Surface** above) {
    double plane[4] = {p[0], p[1], p[2], -p[3]};
    return SliceBy(s, plane, doIt, below, above, false, false);
}

// Like Slice, but the cutting bodies carry the surface's default facet data store and the
// subtractions run with GEVENT_NONE.
bool G3BooleanCalculator::SliceED(G3Surface* s, double* const p, bool doIt, G3Surface** below, G3Surface** above) {
    return SliceBy(s, p, doIt, below, above, false, true);
}

bool G3BooleanCalculator::SliceBy(G3Surface* s, const double* p, bool doIt, G3Surface** below,
                                  G3Surface** above, bool onPlane, bool withData) {
    // Both outputs are reset first, so every later false return leaves them null.
    if (below == nullptr || above == nullptr) return false;
    *below = *above = nullptr;
    if (s == nullptr || p == nullptr) return false;
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Written negated so that a not-a-number length is rejected too.
    if (!(length >= GTOL_VECTOR_LENGTH)) return false;
    // Unit normal, offset as given: the plane u . x = p[3].
    const double plane[4] = {p[0] / length, p[1] / length, p[2] / length, p[3]};
    // The same plane with its normal flipped, so the second body stands on the other side.
    const double opposite[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};

    GEnvelope box;
    GEnvelope::InitDefault(&box);
    s->FormEnvelope(&box);
    // The point of the plane nearest the origin, e.g. (0,0,5) for normal (0,0,1) and offset 5;
    // adding it and the origin to the box makes the bodies reach the plane even when it lies far
    // from the solid.
    const double foot[3] = {plane[0] * plane[3], plane[1] * plane[3], plane[2] * plane[3]};
    const double origin[3] = {0.0, 0.0, 0.0};
    box.Add(foot);
    box.Add(origin);
    // A box whose largest extent is 10 gives bodies of half-width 40.
    double size = kSliceBodySize * box.GetMaxSize();
    // An empty or degenerate box falls back to size 1.
    if (!(size > 0.0) || !std::isfinite(size)) size = 1.0;
    // With doIt false, the checks above run and the outputs stay null.
    if (!doIt) return false;

    CExDataProvider* data = withData ? s->GetExtendedDataFacetDefault().GetStore() : nullptr;
    // s is the operand of the first subtraction and this duplicate of the second, so each part
    // comes from its own copy.
    G3Surface* copy = static_cast<G3Surface*>(s->Duplicate());
    // Subtracting the body on the normal's side leaves the part below the plane; subtracting the
    // other body leaves the part above.
    G3Surface* upper = CuttingBody(plane, size, data);
    G3Surface* lower = CuttingBody(opposite, size, data);
    if (withData) {
        *below = Sub(s, upper, GEVENT_NONE);
        *above = Sub(copy, lower, GEVENT_NONE);
    } else {
        // slicePlane points at the local array, so it must be reset before this function returns.
        if (onPlane) slicePlane = plane;
        *below = Sub(s, upper);
        *above = Sub(copy, lower);
        slicePlane = nullptr;
    }

    // True only when both parts have vertices; otherwise the empty part is deleted and a lone
    // surviving part always ends up in *below.
    if (HasVertices(*below)) {
        if (HasVertices(*above)) return true;
        delete *above;
        *above = nullptr;
        return false;
    }
    delete *below;
    *below = *above;
    *above = nullptr;
    return false;
}

bool G3BooleanCalculator::Divide(G3Surface* s, int n, const double* planes, G3Surface** sections) {
    if (sections != nullptr) *sections = nullptr;
    if (s == nullptr || planes == nullptr || sections == nullptr) return false;

    // Set at once, so the caller sees the result as it grows; reset to null if no facet is made.
    G3Surface* result = new G3Surface();
    *sections = result;
    GArrayCollection* facets = s->GetFacetList();
    G3IntervalList cut;
    GArrayCollection collected;
    // planes holds n planes of four doubles each, plane k starting at index 4k.
    for (int k = 0; k < n; ++k) {
        double plane[4] = {planes[4 * k], planes[4 * k + 1], planes[4 * k + 2], planes[4 * k + 3]};
        for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
            // Double-sided facets add no section edges.
            if (f->GetDoubleSided()) continue;
            const int r = f->IntersectByPlaneConcave(plane, &cut);
            if (r == 0) continue;
            // Result 3 means the facet is coplanar; 0 means no contact; any other result leaves
            // segments in cut.
            if (r == 3) {
                // The facet lies in the plane: its whole boundary is section.
                G3FacetEdgeIterator it(f);
                while (it.hasNext()) {
                    G3Edge* e = static_cast<G3Edge*>(it.next());
                    CollectEdge(result, e->GetVertex1()->GetCoo(), e->GetVertex2()->GetCoo(), &collected);
                }
                continue;
            }
            cut.BuildIntervals();
            GArrayCollection* pieces = cut.GetIntervalList();
            for (int j = pieces->size() - 1; j >= 0; --j) {
                G3Interval* piece = static_cast<G3Interval*>(pieces->get(j));
                CollectEdge(result, piece->GetXYZ1(), piece->GetXYZ2(), &collected);
            }
        }
        // A plane that meets nothing adds no facets.
        if (collected.size() == 0) continue;

        G3EdgeList* contour = new G3EdgeList(&collected, kSectionFacetFlags, kSectionSurface);
        collected.clear(true);
        contour->SetPlane(plane);
        GArrayCollection out;
        // The segments of this plane, placed in it, are split into closed contours in out.
        contour->RemoveSelfIntersections(&out, result, false, UNION_EDGE_REPLACE_PAIR, 0);
        delete contour;
        // The default facet data is swapped for ids derived from s and the plane while the section
        // facets are added, then put back.
        CExData saved = result->GetExtendedDataFacetDefault();
        s->GetExtendedData().NewIdsByPlaneDivide(result->GetExtendedDataFacetDefault(), s, plane);
        result->AddFacets(&out);
        result->GetExtendedDataFacetDefault() = saved;
    }

    // No section at all: the result is deleted and false returned.
    if (result->GetFacetCount() == 0) {
        delete result;
        *sections = nullptr;
        return false;
    }
    result->RemoveUnused();
    result->ReallocByRealSize();
    return true;
}

// Appends to the caller's list without clearing it, so an already non-empty list makes this return
// true even when no plane meets s.
bool G3BooleanCalculator::Divide(G3Surface* s, int n, const double* planes, G3IntervalList* list) {
    if (s == nullptr || planes == nullptr || list == nullptr) return false;
    GArrayCollection* facets = s->GetFacetList();
    G3IntervalList cut;
    for (int k = 0; k < n; ++k) {
        double plane[4] = {planes[4 * k], planes[4 * k + 1], planes[4 * k + 2], planes[4 * k + 3]};
        for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
            // Unlike the other Divide, double-sided and coplanar facets are not treated apart:
            // every non-zero result is turned into intervals.
            if (f->IntersectByPlaneConcave(plane, &cut) == 0) continue;
            cut.BuildIntervals();
            GArrayCollection* pieces = cut.GetIntervalList();
            for (int j = 0; j < pieces->size(); ++j) {
                G3Interval* piece = static_cast<G3Interval*>(pieces->get(j));
                list->AddInterval(piece->GetXYZ1(), piece->GetXYZ2());
            }
        }
    }
    return !list->IsEmpty();
}
