// G3Surface::Update: the repair entry point. It lives with the solid
// operations because its deepest level runs the Boolean engine's
// self-intersection removal.
#include <trelvik/mesh/G3Surface.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/detail/G3SurfaceClosed.h>

namespace trelvik {
namespace detail {

bool IsSurfaceClosed(G3Surface* surface) {
    GArrayCollection* edges = surface->GetEdgeList();
    auto oddSides = [](const G3Facet* f) { return f != nullptr && !f->GetDoubleSided(); };
    for (int i = edges->size() - 1; i >= 0; --i) {
        const G3Edge* e = static_cast<const G3Edge*>(edges->get(i));
        G3Vertex* v1 = e->GetVertex1();
        G3Vertex* v2 = e->GetVertex2();
        if (v1 != v2 && oddSides(e->GetFacet1()) == oddSides(e->GetFacet2())) continue;
        if (v1->GetEdgeCount2(v2) % 2 != 0) return false;
    }
    return true;
}

}  // namespace detail
}  // namespace trelvik

void G3Surface::Update(CHECK_LEVEL level) {
    switch (level) {
        case CHECK_LEVEL_WELD:
            RemoveEqualsVertex();
            RemoveEqualsNormal();
            RemoveNonManifoldEdges();
            OrientNormals2(false);
            break;
        case CHECK_LEVEL_SELF_CROSSING:
            RemoveSelfIntersections();
            RemoveEqualsFacets();
            OrientNormals2(false);
            break;
        case CHECK_LEVEL_INTERSECTION: {
            RemoveSelfIntersections();
            G3BooleanCalculator calculator;
            calculator.RemoveSelfIntersection(this);
            OrientNormals2(false);
            break;
        }
        default:
            break;
    }
    ReallocByRealSize();
    if (!trelvik::detail::IsSurfaceClosed(this)) ExtendDoubleSidedFacets();
}
