// Scope of the roof tag provider's current value: whatever way the scope is
// left (return or exception), the current index and type are back at 0, so
// no facet made afterwards picks up a stray roof tag.
#ifndef TRELVIK_TERRAIN_DETAIL_G3ROOFFACETTAG_H
#define TRELVIK_TERRAIN_DETAIL_G3ROOFFACETTAG_H

#include <trelvik/terrain/G3RoofFacetProvider.h>

namespace trelvik {
namespace detail {

class RoofTagScope {
public:
    RoofTagScope() { G3RoofFacetProvider::GetInstance()->SetCurrent(0, ROOF_FACET_NONE); }
    ~RoofTagScope() { G3RoofFacetProvider::GetInstance()->SetCurrent(0, ROOF_FACET_NONE); }
    void Set(long index, ROOF_FACET_TYPE type) { G3RoofFacetProvider::GetInstance()->SetCurrent(index, type); }
    RoofTagScope(const RoofTagScope&) = delete;
    RoofTagScope& operator=(const RoofTagScope&) = delete;
};

}  // namespace detail
}  // namespace trelvik

#endif
