#include <trelvik/foundation/GDynamicResourceProvider.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHashtable.h>

#include <cstdint>
#include <functional>

namespace {

// Resources are told apart by address alone.
long AddressHash(const GObj* key) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(key));
}

// Orders addresses with < and > (a difference cut to int could call two
// distinct objects equal).
int AddressCompare(const GObj* stored, const GObj* given) {
    std::less<const GObj*> before;
    if (before(stored, given))
        return -1;
    if (before(given, stored))
        return 1;
    return 0;
}

// Listeners are kept in a collection of GObj* without being GObj objects:
// the entries are only stored, compared and converted back, never used as
// GObj.
GObj* AsEntry(GDynamicResourceProvider* p) { return reinterpret_cast<GObj*>(p); }

GDynamicResourceProvider* AsProvider(GObj* entry) {
    return reinterpret_cast<GDynamicResourceProvider*>(entry);
}

const int kTableBuckets = 314;
const float kTableLoadFactor = 0.75f;

}  // namespace

GDynamicResourceProvider::GDynamicResourceProvider(GDynamicResourceProvider* p)
    : listeners(new GArrayCollection()),
      table(new GHashtable(kTableBuckets, kTableLoadFactor, AddressHash, AddressCompare, nullptr)),
      parent(p) {
    if (parent)
        parent->AddListener(this);
}

GDynamicResourceProvider::~GDynamicResourceProvider() {
    if (parent)
        parent->RemoveListener(this);
    parent = nullptr;
    // A listener that outlives this provider must not reach it when it goes.
    for (int i = listeners->size() - 1; i >= 0; --i) {
        GDynamicResourceProvider* listener = AsProvider(listeners->get(i));
        if (listener->parent == this)
            listener->parent = nullptr;
    }
    delete table;
    table = nullptr;
    delete listeners;
    listeners = nullptr;
}

void GDynamicResourceProvider::AddListener(GDynamicResourceProvider* listener) {
    listeners->add(AsEntry(listener));
}

void GDynamicResourceProvider::RemoveListener(GDynamicResourceProvider* listener) {
    listeners->remove(AsEntry(listener));
}

void GDynamicResourceProvider::AddResource(GObj* resource) {
    if (table->FindEntry(resource))
        RemoveResource(resource);
    GObj* data = CreateResourceData(resource);
    table->Put(resource, data);
    for (int i = listeners->size() - 1; i >= 0; --i)
        AsProvider(listeners->get(i))->AddResource(data);
}

void GDynamicResourceProvider::RemoveResource(GObj* resource) {
    GObj* data = table->Remove(resource);
    for (int i = listeners->size() - 1; i >= 0; --i)
        AsProvider(listeners->get(i))->RemoveResource(data);
    ReleaseResourceData(data);
}

void GDynamicResourceProvider::SetResourceData(GObj* resource, GObj* data) {
    table->Put(resource, data);
}

void GDynamicResourceProvider::Clear() {
    // RemoveResource unlinks entries from the table, so walk a copy of the
    // resources rather than the table itself.
    GArrayCollection resources(table->GetSize() > 0 ? table->GetSize() : 1, 1024);
    GetResource(&resources, nullptr);
    for (int i = 0; i < resources.size(); ++i)
        RemoveResource(resources.get(i));
    table->Clear();
}

void GDynamicResourceProvider::GetResource(GArrayCollection* resources, GArrayCollection* datas) {
    GHashtableIterator it(table);
    while (it.hasNext()) {
        GHashtableEntry* e = GHashtableIterator::Entry(it.next());
        if (resources)
            resources->add(e->key);
        if (datas)
            datas->add(e->value);
    }
}

void GDynamicResourceProvider::GetResource(GArrayCollection* datas) { GetResource(nullptr, datas); }

bool GDynamicResourceProvider::IsEmpty() const { return table->IsEmpty(); }
