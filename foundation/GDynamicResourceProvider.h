// A tree of providers that make per-resource data and hand it on to the
// providers listening to them.
#ifndef TRELVIK_FOUNDATION_GDYNAMICRESOURCEPROVIDER_H
#define TRELVIK_FOUNDATION_GDYNAMICRESOURCEPROVIDER_H

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class GArrayCollection;
class GHashtable;

// Each provider keeps a table from resource to the data that its
// CreateResourceData made for it. A listener (a child) treats its parent's
// data objects as its own resources: AddResource and RemoveResource flow down
// the tree, visiting the listeners from the last registered to the first.
// Resources and data are compared by address.
class TRELVIK_API GDynamicResourceProvider {
public:
    // Registers with parent as one of its listeners when parent is not null.
    explicit GDynamicResourceProvider(GDynamicResourceProvider* parent = nullptr);
    // Leaves the parent, and detaches the listeners that are still attached
    // (they become roots). The data of resources still in the table is not
    // released: call Clear first for that.
    virtual ~GDynamicResourceProvider();

    GDynamicResourceProvider(const GDynamicResourceProvider&) = delete;
    GDynamicResourceProvider& operator=(const GDynamicResourceProvider&) = delete;

    // Makes the data of a resource. May return null.
    virtual GObj* CreateResourceData(GObj* resource) = 0;
    // Releases data made by CreateResourceData. Must accept null, which is
    // passed for a resource that was not in the table.
    virtual void ReleaseResourceData(GObj* data) = 0;

    void AddListener(GDynamicResourceProvider* listener);
    // Removes the last occurrence; the last listener moves into its place.
    void RemoveListener(GDynamicResourceProvider* listener);

    // Makes the resource's data, records it and passes the data on to every
    // listener. A resource already present is removed first (its listeners
    // are told and its old data is released), so no data is lost.
    void AddResource(GObj* resource);
    // Drops the resource's entry, passes its data (null when there was none)
    // to every listener's RemoveResource and then releases it.
    void RemoveResource(GObj* resource);
    // Sets the entry directly: no data is made or released and no listener
    // is told.
    void SetResourceData(GObj* resource, GObj* data);
    // RemoveResource for every resource, in table order.
    void Clear();
    // Appends every resource and its data, in table order; either may be null.
    void GetResource(GArrayCollection* resources, GArrayCollection* datas);
    void GetResource(GArrayCollection* datas);
    bool IsEmpty() const;

protected:
    GArrayCollection* listeners;
    GHashtable* table;
    GDynamicResourceProvider* parent;
};

#endif
