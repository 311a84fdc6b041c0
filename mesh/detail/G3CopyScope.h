// What copying an element from one surface into another carries over, shared
// by the surface copy and the component split.
#ifndef TRELVIK_MESH_DETAIL_G3COPYSCOPE_H
#define TRELVIK_MESH_DETAIL_G3COPYSCOPE_H

#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>

namespace trelvik::detail {

// Flags, scratch link and named extended data of `from`, onto `to`.
inline void TakeElementState(G3Obj* to, G3Obj* from) {
    to->SetFlags(from->GetFlags());
    to->SetExData(from->GetExData());
    to->GetExtendedData() = from->GetExtendedData();
}

// Around the creation of an element copied from `source`: the providers load
// their values from it when it has provider records; otherwise the surface's
// provider lock keeps the new element free of any.
class ProviderScope {
public:
    ProviderScope(G3Surface* target, G3Obj* source)
        : target(target), load(source->IsOutExDataExist()), wasLocked(target->IsExDataProviderLocked()) {
        if (load) G3Obj::ProviderSetExData(source);
        else target->LockExDataProvider();
    }
    ~ProviderScope() {
        if (load) G3Obj::ProviderSetExData(nullptr);
        else if (!wasLocked) target->UnLockExDataProvider();
    }
    ProviderScope(const ProviderScope&) = delete;
    ProviderScope& operator=(const ProviderScope&) = delete;

private:
    G3Surface* target;
    bool load;
    bool wasLocked;
};

}  // namespace trelvik::detail

#endif
