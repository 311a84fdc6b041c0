// Array map from small integer ids to GObj*, with a search for a free id.
#ifndef TRELVIK_FOUNDATION_GIDMAP_H
#define TRELVIK_FOUNDATION_GIDMAP_H

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// A null slot is a free id. The objects are not owned.
class TRELVIK_API GIdMap : public GObj {
public:
    GIdMap();
    explicit GIdMap(int size);
    ~GIdMap() override;

    GIdMap(const GIdMap&) = delete;
    GIdMap& operator=(const GIdMap&) = delete;

    // Stores obj at id, growing the map to id + 1 slots when needed, and
    // returns the previous occupant. A negative id (or the largest int) is
    // ignored, with a null result. The storage behind the slots grows by at
    // least half, so rising ids cost amortised constant time each; the map
    // size stays id + 1.
    GObj* Put(int id, GObj* obj);
    // The occupant, or null when the slot is free or id lies outside the map.
    GObj* Get(int id) const;
    // The occupant, whose slot becomes free; null outside the map.
    GObj* Remove(int id);
    // The lowest free id; the map size when every slot is taken.
    int GetFreeId() const;
    // n slots, keeping the first min(size, n) entries and zeroing the rest.
    void Realloc(int n);
    void Clear();
    int GetMapSize() const { return size; }

protected:
    int size;
    GObj** slots;

private:
    // Replaces the storage by n > size slots, keeping the occupants.
    void Reserve(int n);

    // Slots allocated, at least size; those from size on are null.
    int capacity;
};

#endif
