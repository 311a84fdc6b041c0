#include <trelvik/mesh/CExData.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

// --- Handlers -------------------------------------------------------------

IGeometryExDataProvider::~IGeometryExDataProvider() = default;

void CStandardExDataProvider::Free(void*) {}

void* CStandardExDataProvider::GetIdByPlaneDivide(void* value, const G3Surface*, const double*)
{
    return value;
}

void* CStandardExDataProvider::GetIdByMergeFacets(void* a, void* b)
{
    return a == b ? a : nullptr;
}

CStandardExDataProvider::~CStandardExDataProvider() = default;

// --- Registry lifetime ----------------------------------------------------
//
// The registry is made on first use and destroyed at process exit. Stores may
// outlive that point (elements of static shells, host statics destroyed
// later): their maps call Free on the handlers when they die, so the registry
// must not go before them. The state below is constant-initialised and has no
// destructor, so it stays readable during the whole of static destruction;
// once exit has begun the registry goes with the last live store.

namespace {

struct RegistryState {
    CDispatchExDataProvider* registry;
    long liveStores;
    bool exiting;
};

RegistryState g_registry = {nullptr, 0, false};

void DestroyRegistry()
{
    CDispatchExDataProvider* r = g_registry.registry;
    g_registry.registry = nullptr;
    delete r;
}

// Its destruction is registered at exit by its construction on the first
// GetDispatchProvider call.
struct RegistryHolder {
    ~RegistryHolder()
    {
        g_registry.exiting = true;
        if (g_registry.liveStores == 0)
            DestroyRegistry();
    }
};

bool IsEmptyKey(const char* key)
{
    return key == nullptr || key[0] == '\0';
}

} // namespace

// --- Stores ---------------------------------------------------------------

CExDataMap::CExDataMap() = default;

CExDataMap::~CExDataMap()
{
    for (auto& entry : *this)
        entry.first->Free(entry.second);
}

CExDataProvider::CExDataProvider()
    : m_Map(new (std::nothrow) CExDataMap, false), m_RefCount(0)
{
    ++g_registry.liveStores;
}

CExDataProvider::~CExDataProvider()
{
    // The values are freed while their handlers still exist.
    m_Map.reset();
    if (--g_registry.liveStores == 0 && g_registry.exiting)
        DestroyRegistry();
}

long CExDataProvider::AddRef()
{
    return ++m_RefCount;
}

long CExDataProvider::Release()
{
    if (m_RefCount < 2) {
        delete this;
        return 0;
    }
    return --m_RefCount;
}

// --- Handles --------------------------------------------------------------

CExData::CExData() = default;

CExData::CExData(const CExData& other) : m_Store(other.m_Store) {}

CExData::~CExData() = default;

CExData& CExData::operator=(const CExData& other)
{
    m_Store = other.m_Store;
    return *this;
}

CExData& CExData::operator=(const CExDataProvider* store)
{
    m_Store = const_cast<CExDataProvider*>(store);
    return *this;
}

CExData& CExData::Add(const char* key, void* value)
{
    if (!value)
        return *this;
    // The key is checked before a store is made, so a bad key leaves the
    // handle as it was.
    IGeometryExDataProvider* handler = CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider(key);
    if (!m_Store)
        m_Store = new CExDataProvider;
    m_Store->GetMap()[handler] = value;
    return *this;
}

CExData& CExData::RemoveAll()
{
    return *this;
}

CExData& CExData::Remove(const char* key)
{
    if (!m_Store)
        return *this;
    IGeometryExDataProvider* handler = CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider(key);
    m_Store->GetMap().erase(handler);
    return *this;
}

void* CExData::GetData(const char* key) const
{
    if (!m_Store)
        return nullptr;
    IGeometryExDataProvider* handler = CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider(key);
    const CExDataMap& map = m_Store->GetMap();
    auto it = map.find(handler);
    return it == map.end() ? nullptr : it->second;
}

// Every handler is asked once. When all of them keep their values the part
// shares this store; otherwise it gets a store of its own with every non-null
// new value, whatever the position of the changed entries in the map. The
// copyAll flag forces the own store.
bool CExData::SetNewIdsByPlaneDivide(CExData& out, const G3Surface* surface, const double* plane,
                                     bool copyAll) const
{
    // Held here, so that out may be this very handle.
    GRefPtr<CExDataProvider> source(m_Store);
    out.m_Store = nullptr;
    if (!source)
        return true;

    std::vector<std::pair<IGeometryExDataProvider*, void*>> parts;
    bool same = !copyAll;
    for (auto& entry : source->GetMap()) {
        void* newValue = entry.first->GetIdByPlaneDivide(entry.second, surface, plane);
        if (newValue != entry.second)
            same = false;
        parts.emplace_back(entry.first, newValue);
    }
    if (same) {
        out.m_Store = source;
        return true;
    }
    for (auto& part : parts) {
        if (!part.second)
            continue;
        if (!out.m_Store)
            out.m_Store = new CExDataProvider;
        out.m_Store->GetMap()[part.first] = part.second;
    }
    return true;
}

void CExData::NewIdsByPlaneDivide(CExData& out, const G3Surface* surface, const double* plane) const
{
    if (!SetNewIdsByPlaneDivide(out, surface, plane, false))
        SetNewIdsByPlaneDivide(out, surface, plane, true);
}

bool CExData::MergeIds(const CExData& a, const CExData& b)
{
    // Held here, so that a or b may be this very handle.
    GRefPtr<CExDataProvider> sa(a.m_Store);
    GRefPtr<CExDataProvider> sb(b.m_Store);
    m_Store = nullptr;
    if (!sa) {
        m_Store = sb;
        return true;
    }
    if (!sb || sa.get() == sb.get()) {
        m_Store = sa;
        return true;
    }
    return false;
}

// --- Key registry ---------------------------------------------------------

struct CDispatchExDataProvider::KeyMap : std::map<std::string, IGeometryExDataProvider*> {};

CDispatchExDataProvider::CDispatchExDataProvider() : m_Keys(new (std::nothrow) KeyMap, false) {}

CDispatchExDataProvider::~CDispatchExDataProvider()
{
    std::set<IGeometryExDataProvider*> distinct;
    for (auto& entry : *m_Keys)
        distinct.insert(entry.second);
    m_Keys.reset();
    for (IGeometryExDataProvider* handler : distinct)
        delete handler;
}

bool CDispatchExDataProvider::IsRegistered(const IGeometryExDataProvider* handler) const
{
    for (auto& entry : *m_Keys)
        if (entry.second == handler)
            return true;
    return false;
}

IGeometryExDataProvider* CDispatchExDataProvider::AddKeyProvider(const char* key,
                                                                  IGeometryExDataProvider* handler)
{
    if (!handler)
        handler = new (std::nothrow) CStandardExDataProvider;
    return AddKeyProvider(key, GOwnerPtr<IGeometryExDataProvider>(handler, false));
}

IGeometryExDataProvider* CDispatchExDataProvider::AddKeyProvider(const char* key,
                                                                  GOwnerPtr<IGeometryExDataProvider> handler)
{
    // A handler that this registry holds already (under this key or another)
    // must survive whatever happens to the owning pointer passed in.
    IGeometryExDataProvider* passed = handler.get();
    if (passed && IsRegistered(passed))
        handler.release();

    if (IsEmptyKey(key))
        throw "incorret key";

    auto it = m_Keys->find(key);
    if (it != m_Keys->end())
        return it->second; // the key keeps its first handler; the owning pointer frees the other

    if (!passed) {
        handler = GOwnerPtr<IGeometryExDataProvider>(new (std::nothrow) CStandardExDataProvider, false);
        passed = handler.get();
    }
    m_Keys->emplace(std::string(key), passed);
    handler.release();
    return passed;
}

IGeometryExDataProvider* CDispatchExDataProvider::GetKeyProvider(const char* key)
{
    if (IsEmptyKey(key))
        throw "incorret key";
    auto it = m_Keys->find(key);
    if (it != m_Keys->end())
        return it->second;
    GOwnerPtr<IGeometryExDataProvider> handler(new (std::nothrow) CStandardExDataProvider, false);
    return AddKeyProvider(key, handler);
}

CDispatchExDataProvider& CDispatchExDataProvider::GetDispatchProvider()
{
    if (!g_registry.registry) {
        if (!g_registry.exiting) {
            // Constructed once; its destructor runs at exit. Never reached
            // again once exit has begun.
            static RegistryHolder holder;
            (void)holder;
        }
        GOwnerPtr<CDispatchExDataProvider> made(new (std::nothrow) CDispatchExDataProvider, false);
        made->AddKeyProvider("ZELD_ROOF_SECT_ID", static_cast<IGeometryExDataProvider*>(nullptr));
        made->AddKeyProvider("ZELD_ROOF_PLANE_INDEX", static_cast<IGeometryExDataProvider*>(nullptr));
        made->AddKeyProvider("ZELD_G3FACE_MATERIAL_INDEX", static_cast<IGeometryExDataProvider*>(nullptr));
        g_registry.registry = made.release();
    }
    return *g_registry.registry;
}
