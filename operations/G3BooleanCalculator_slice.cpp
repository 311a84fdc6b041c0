// Sections of a surface by planes.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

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

}  // namespace

bool G3BooleanCalculator::Divide(G3Surface* s, int n, const double* planes, G3Surface** sections) {
    if (sections != nullptr) *sections = nullptr;
    if (s == nullptr || planes == nullptr || sections == nullptr) return false;

    G3Surface* result = new G3Surface();
    *sections = result;
    GArrayCollection* facets = s->GetFacetList();
    G3IntervalList cut;
    GArrayCollection collected;
    for (int k = 0; k < n; ++k) {
        double plane[4] = {planes[4 * k], planes[4 * k + 1], planes[4 * k + 2], planes[4 * k + 3]};
        for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
            if (f->GetDoubleSided()) continue;
            const int r = f->IntersectByPlaneConcave(plane, &cut);
            if (r == 0) continue;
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
        if (collected.size() == 0) continue;

        G3EdgeList* contour = new G3EdgeList(&collected, kSectionFacetFlags, kSectionSurface);
        collected.clear(true);
        contour->SetPlane(plane);
        GArrayCollection out;
        contour->RemoveSelfIntersections(&out, result, false, UNION_EDGE_REPLACE_PAIR, 0);
        delete contour;
        CExData saved = result->GetExtendedDataFacetDefault();
        s->GetExtendedData().NewIdsByPlaneDivide(result->GetExtendedDataFacetDefault(), s, plane);
        result->AddFacets(&out);
        result->GetExtendedDataFacetDefault() = saved;
    }

    if (result->GetFacetCount() == 0) {
        delete result;
        *sections = nullptr;
        return false;
    }
    result->RemoveUnused();
    result->ReallocByRealSize();
    return true;
}

bool G3BooleanCalculator::Divide(G3Surface* s, int n, const double* planes, G3IntervalList* list) {
    if (s == nullptr || planes == nullptr || list == nullptr) return false;
    GArrayCollection* facets = s->GetFacetList();
    G3IntervalList cut;
    for (int k = 0; k < n; ++k) {
        double plane[4] = {planes[4 * k], planes[4 * k + 1], planes[4 * k + 2], planes[4 * k + 3]};
        for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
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
