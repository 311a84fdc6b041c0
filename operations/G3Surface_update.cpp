// G3Surface::Update: the repair entry point. It lives with the solid
// operations because its deepest level runs the Boolean engine's
// self-intersection removal.
#include <trelvik/mesh/G3Surface.h>

#include <trelvik/operations/G3BooleanCalculator.h>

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
    if (!GetClosed()) ExtendDoubleSidedFacets();
}
