#include <trelvik/terrain/detail/G3HoleMakerIndex.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3Grid.h>
#include <trelvik/terrain/detail/G3HoleMakerTolerance.h>

namespace trelvik {
namespace detail {

int HoleRayIndex::CellsFor(int facets) {
    // About one facet per cell, and never more cells than the memory a few
    // facets per cell would take.
    const int n = static_cast<int>(std::cbrt(static_cast<double>(facets)));
    return std::max(1, std::min(n, G3HOLE_MAX_INDEX_CELLS));
}

HoleRayIndex::HoleRayIndex(G3Surface* surface) {
    GEnvelope box;
    surface->FormEnvelope(&box);
    box.Extend(G3HOLE_TOL_INDEX_MARGIN);
    GArrayCollection* facets = surface->GetFacetList();
    grid.reset(new G3Grid(&box, CellsFor(facets->size())));
    for (int i = 0; i < facets->size(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(i));
        GEnvelope fb;
        f->FormEnvelope(&fb);
        // Widened so that a ray grazing the facet's border within the ray
        // test's tolerance still finds the facet in the cells it passes.
        fb.Extend(G3HOLE_TOL_INDEX_MARGIN);
        grid->AddFacet(f, &fb);
    }
}

HoleRayIndex::~HoleRayIndex() = default;

void HoleRayIndex::Candidates(const double* p, const double* q, GArrayCollection* out) const {
    out->clear();
    grid->GetFacetByLine(p, q, out);
    std::vector<G3Facet*> sorted(out->size());
    for (int i = 0; i < out->size(); ++i) sorted[i] = static_cast<G3Facet*>(out->get(i));
    std::sort(sorted.begin(), sorted.end(), [](G3Facet* a, G3Facet* b) { return a->GetId() < b->GetId(); });
    out->clear();
    for (G3Facet* f : sorted) out->add(f);
}

}  // namespace detail
}  // namespace trelvik
