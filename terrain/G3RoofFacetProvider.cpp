/*
 * Keeps one never-deleted roof-tag provider and moves tags between facets: OnOpen stamps each
 * opened element with the current (index, type) while the index is non-zero, and OnSet reloads
 * that current value from a facet, clearing it for a null element or an untagged facet.
 */
#include <trelvik/terrain/G3RoofFacetProvider.h>

namespace {
// Made at load time and deliberately never deleted: tagged facets may be
// destroyed by static destructors after this file's statics are gone.
G3RoofFacetProvider* g_RoofFacetProvider = G3RoofFacetProvider::GetInstance();
}  // namespace

G3RoofFacetProvider* G3RoofFacetProvider::GetInstance() {
    static G3RoofFacetProvider* instance = new G3RoofFacetProvider();
    return instance;
}

void G3RoofFacetProvider::Register() {
    G3RoofFacetProvider* p = GetInstance();
    // An id of -1 means not yet registered, so repeated calls add the instance once.
    if (G3Obj::GetProviderId(p) == -1) G3Obj::AddProvider(p);
}

void G3RoofFacetProvider::DeleteData(void* record) {
    delete static_cast<G3RoofFacetData*>(record);
}

void G3RoofFacetProvider::OnOpen(G3Obj* element) {
    // Index 0 names no edge, so nothing is written.
    if (currentIndex == 0 || element == nullptr) return;
    G3RoofFacetData* data = GetData(element);
    if (data == nullptr) {
        data = new G3RoofFacetData;
        element->SetOutExData(this, data);
    }
    data->index = currentIndex;
    data->type = currentType;
}

void G3RoofFacetProvider::OnSet(G3Obj* element) {
    if (element == nullptr) {
        SetCurrent(0, ROOF_FACET_NONE);
        return;
    }
    // Non-facet elements leave the current value untouched.
    if (element->GetObjectType() != G3OBJ_TYPE_FACET) return;
    const G3RoofFacetData* data = GetData(element);
    if (data == nullptr)
        SetCurrent(0, ROOF_FACET_NONE);
    else
        SetCurrent(data->index, data->type);
}

G3RoofFacetData* G3RoofFacetProvider::GetData(const G3Obj* element) {
    if (element == nullptr) return nullptr;
    return static_cast<G3RoofFacetData*>(element->GetOutExData(this));
}
