// Named extended data: host values attached to mesh elements under string
// keys, kept in a reference-counted store shared by every copy of a handle.
//
// A CExData handle points at a CExDataProvider store (or at none). The store
// maps each key's handler (IGeometryExDataProvider) to an opaque value; the
// handler of a key comes from the process-wide key registry
// CDispatchExDataProvider. The kernel never looks inside the values.
//
// Failures reach the caller as a thrown `const char*`:
//   "incorret key"       a null or empty key name;
//   "not enough memory"  an allocation of a store's map, of the registry's
//                        map or of a default handler failed.
// Nothing here catches either.
//
// None of these classes is locked: the registry, the stores' counts and maps
// assume one caller at a time.
#ifndef TRELVIK_MESH_CEXDATA_H
#define TRELVIK_MESH_CEXDATA_H

#include <cstdint>
#include <map>

#include <trelvik/foundation/TrelvikExport.h>

class G3Surface;

// Counted reference to an object that offers AddRef() and Release().
template <class T>
class GRefPtr {
public:
    GRefPtr() : m_p(nullptr) {}
    GRefPtr(const GRefPtr& other) : m_p(nullptr) { *this = other.m_p; }
    ~GRefPtr() { *this = nullptr; }

    // The new object is referenced before the old one is released, so
    // assigning a pointer that the old object keeps alive is safe.
    GRefPtr& operator=(T* p)
    {
        if (p == m_p)
            return *this;
        T* old = m_p;
        m_p = p;
        if (p)
            p->AddRef();
        if (old)
            old->Release();
        return *this;
    }
    GRefPtr& operator=(const GRefPtr& other) { return *this = other.m_p; }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    bool operator!() const { return m_p == nullptr; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p;
};

// Owning pointer with transfer-on-copy. The array flag tells how the object
// is freed (delete[] or delete); objects are freed through T, so a T without
// a virtual destructor frees a derived object without its destructor.
template <class T>
class GOwnerPtr {
public:
    GOwnerPtr() : m_p(nullptr), m_array(false) {}
    explicit GOwnerPtr(bool array) : m_p(nullptr), m_array(array) {}
    // Takes p over; a null p means its allocation failed (callers allocate
    // with nothrow) and throws "not enough memory".
    GOwnerPtr(T* p, bool array) : m_p(p), m_array(array)
    {
        if (!p)
            throw "not enough memory";
    }
    // Transfers: other is left null. The flag travels with the object so that
    // it is always freed in the form it was allocated in.
    GOwnerPtr(GOwnerPtr& other) : m_p(other.m_p), m_array(other.m_array) { other.m_p = nullptr; }
    GOwnerPtr(GOwnerPtr&& other) : m_p(other.m_p), m_array(other.m_array) { other.m_p = nullptr; }
    ~GOwnerPtr() { destroy(); }

    GOwnerPtr& operator=(GOwnerPtr& other) { return transfer(other); }
    GOwnerPtr& operator=(GOwnerPtr&& other) { return transfer(other); }

    // Deletes the held object and stores p, unless p is the held object.
    void reset(T* p = nullptr)
    {
        if (p == m_p)
            return;
        destroy();
        m_p = p;
    }
    // Gives the object up without deleting it.
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    bool operator!() const { return m_p == nullptr; }
    explicit operator bool() const { return m_p != nullptr; }
    bool isArray() const { return m_array; }

private:
    GOwnerPtr& transfer(GOwnerPtr& other)
    {
        if (&other == this)
            return *this;
        bool array = other.m_array;
        T* p = other.release();
        reset(p);
        m_array = array;
        return *this;
    }
    void destroy()
    {
        if (!m_p)
            return;
        T* p = m_p;
        m_p = nullptr;
        if (m_array)
            delete[] p;
        else
            delete p;
    }

    T* m_p;
    bool m_array;
};

// Handler of one key: decides what a value becomes when its facet is divided
// or merged, and frees it when its store dies.
class TRELVIK_API IGeometryExDataProvider {
public:
    // Releases a value when the store holding it dies.
    virtual void Free(void* value) = 0;
    // The value that the part of a facet divided by plane (A, B, C, D) is to
    // carry, or null to drop the key for that part.
    virtual void* GetIdByPlaneDivide(void* value, const G3Surface* surface, const double* plane) = 0;
    // The value of a facet merged from facets carrying a and b, or null. The
    // kernel does not call it; it is there for the host.
    virtual void* GetIdByMergeFacets(void* a, void* b) = 0;
    // Handlers are owned and deleted by the key registry through this type.
    virtual ~IGeometryExDataProvider();
};

// Default handler: frees nothing, keeps a value across a division, and merges
// only equal values.
class TRELVIK_API CStandardExDataProvider : public IGeometryExDataProvider {
protected:
    void Free(void* value) override;
    void* GetIdByPlaneDivide(void* value, const G3Surface* surface, const double* plane) override;
    void* GetIdByMergeFacets(void* a, void* b) override;

public:
    ~CStandardExDataProvider() override;
};

// Values of one store, ordered by handler address; each handler at most once.
// Destroying the map passes every value to its handler's Free, in map order.
class TRELVIK_API CExDataMap : public std::map<IGeometryExDataProvider*, void*> {
public:
    CExDataMap();
    ~CExDataMap();
    CExDataMap(const CExDataMap&) = delete;
    CExDataMap& operator=(const CExDataMap&) = delete;
};

// Reference-counted store of one or more handles. The count is 0 after
// construction; the handle that takes the store adds the first reference.
class TRELVIK_API CExDataProvider {
public:
    // Throws "not enough memory" when the map cannot be allocated.
    CExDataProvider();
    CExDataProvider(const CExDataProvider&) = delete;
    CExDataProvider& operator=(const CExDataProvider&) = delete;

    // Adds one reference; returns the new count.
    virtual long AddRef();
    // Below two references the store deletes itself and 0 is returned;
    // otherwise one reference goes and the new count is returned.
    virtual long Release();

    CExDataMap& GetMap() { return *m_Map; }
    const CExDataMap& GetMap() const { return *m_Map; }
    long GetRefCount() const { return m_RefCount; }

protected:
    // Only Release destroys a store.
    virtual ~CExDataProvider();

private:
    GOwnerPtr<CExDataMap> m_Map;
    std::int32_t m_RefCount;
};

// Handle to a store; copies share the store, so a change made through one
// copy is seen by all of them.
class TRELVIK_API CExData {
public:
    CExData();
    CExData(const CExData& other);
    ~CExData();
    CExData& operator=(const CExData& other);
    // Points the handle at a ready store (null: no extended data).
    CExData& operator=(const CExDataProvider* store);

    // Sets the value of key in the shared store (made when the handle has
    // none). A null value does nothing; an earlier value is overwritten
    // without Free. Throws "incorret key" before any store is made.
    virtual CExData& Add(const char* key, void* value);
    // Changes nothing.
    virtual CExData& RemoveAll();
    // Erases key's entry from the shared store without Free.
    virtual CExData& Remove(const char* key);
    // The value under key, or null. A key not yet known gets registered.
    virtual void* GetData(const char* key) const;
    // Fills out with the data that a part of this handle's facet divided by
    // plane carries: this store itself when no handler changes its value,
    // otherwise a new store of every non-null new value.
    virtual void NewIdsByPlaneDivide(CExData& out, const G3Surface* surface, const double* plane) const;
    // Makes this handle the data of a facet merged from facets carrying a
    // and b. Succeeds when at most one of them has a store or both share one;
    // on failure this handle is left without a store.
    virtual bool MergeIds(const CExData& a, const CExData& b);

    // The shared store, null when there is none.
    CExDataProvider* GetStore() const { return m_Store.get(); }
    bool IsEmpty() const { return !m_Store; }

private:
    bool SetNewIdsByPlaneDivide(CExData& out, const G3Surface* surface, const double* plane,
                                bool copyAll) const;

    GRefPtr<CExDataProvider> m_Store;
};

// Key registry: one handler per key name (matched exactly, case-sensitively),
// the first handler of a key kept for the life of the process. The registry
// owns its handlers; a handler registered under several keys is destroyed
// once.
class TRELVIK_API CDispatchExDataProvider {
public:
    // Throws "not enough memory" when the map cannot be allocated.
    CDispatchExDataProvider();
    CDispatchExDataProvider(const CDispatchExDataProvider&) = delete;
    CDispatchExDataProvider& operator=(const CDispatchExDataProvider&) = delete;
    // Destroys every distinct handler once. Virtual because the registry is
    // deleted through owning pointers.
    virtual ~CDispatchExDataProvider();

    // Registers handler (a null one: a new standard handler) under key and
    // takes it over. Returns the handler that the key has afterwards.
    virtual IGeometryExDataProvider* AddKeyProvider(const char* key, IGeometryExDataProvider* handler);
    // As above with the handler in an owning pointer. When the key is known
    // already its first handler stays and the one passed is deleted, unless
    // it is a handler of this registry. Throws "incorret key" for a null or
    // empty key.
    virtual IGeometryExDataProvider* AddKeyProvider(const char* key, GOwnerPtr<IGeometryExDataProvider> handler);
    // The handler of key; a key not yet known gets a new standard handler.
    // Throws "incorret key" for a null or empty key.
    virtual IGeometryExDataProvider* GetKeyProvider(const char* key);

    // The process-wide registry, made on first use with the keys
    // "ZELD_ROOF_SECT_ID", "ZELD_ROOF_PLANE_INDEX" and
    // "ZELD_G3FACE_MATERIAL_INDEX" registered in this order. It stays valid
    // for stores that outlive the static objects at process exit and goes
    // with the last of them.
    static CDispatchExDataProvider& GetDispatchProvider();

private:
    struct KeyMap;
    bool IsRegistered(const IGeometryExDataProvider* handler) const;

    GOwnerPtr<KeyMap> m_Keys;
};

#endif
