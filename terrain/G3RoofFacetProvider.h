// The tag that every roof facet carries (its outline edge and its kind), and
// the extended-data provider that hands it on when facets are split, merged
// or rebuilt.
#ifndef TRELVIK_TERRAIN_G3ROOFFACETPROVIDER_H
#define TRELVIK_TERRAIN_G3ROOFFACETPROVIDER_H

#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>

// Kind of a roof facet.
enum ROOF_FACET_TYPE {
    ROOF_FACET_NONE = 0,       // no tag
    ROOF_FACET_TOP = 1,        // roof surface of a thin roof, raised top of a thick one
    ROOF_FACET_UNDERSIDE = 2,  // roof surface of a thick roof
    ROOF_FACET_FASCIA = 3,     // quad along an eaves edge of a thick roof
    ROOF_FACET_GABLE = 4       // quad along a sloping edge of a vertical pitch
};

// The record of a tagged element: the outline edge index + 1 (0 never names
// an edge) and the kind.
struct TRELVIK_API G3RoofFacetData {
    long index;
    ROOF_FACET_TYPE type;
};

// Provider of the roof tags: one process-wide instance, made when the
// library is loaded and never destroyed (elements that carry its records may
// still die during static destruction). Its current value (index, type) is
// 0 except while the roof generator or the hole maker add facets.
//
// - OnOpen tags every element opened while the current index is non-zero,
//   overwriting an existing record.
// - OnSet of a facet loads the facet's tag (or 0 and 0 without one) as the
//   current value; of a null element resets it; other elements change
//   nothing. So facets made from a facet by splitting or merging inherit its
//   tag, while a facet copied whole (OnCopy, which does nothing) does not.
class TRELVIK_API G3RoofFacetProvider : public G3ExDataProvider {
public:
    static G3RoofFacetProvider* GetInstance();
    // Registers the instance with the element root unless it is registered.
    static void Register();

    void DeleteData(void* record) override;
    void OnOpen(G3Obj* element) override;
    void OnSet(G3Obj* element) override;

    void SetCurrentIndex(long index) { currentIndex = index; }
    void SetCurrentType(ROOF_FACET_TYPE type) { currentType = type; }
    void SetCurrent(long index, ROOF_FACET_TYPE type) {
        currentIndex = index;
        currentType = type;
    }
    long GetCurrentIndex() const { return currentIndex; }
    ROOF_FACET_TYPE GetCurrentType() const { return currentType; }
    // The element's record, null without one.
    G3RoofFacetData* GetData(const G3Obj* element);

    G3RoofFacetProvider(const G3RoofFacetProvider&) = delete;
    G3RoofFacetProvider& operator=(const G3RoofFacetProvider&) = delete;

private:
    G3RoofFacetProvider() = default;

    long currentIndex = 0;
    ROOF_FACET_TYPE currentType = ROOF_FACET_NONE;
};

#endif
