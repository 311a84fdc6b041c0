#include <trelvik/mesh/G3Obj.h>

#include <new>

#include <trelvik/foundation/GCollection.h>

// --- Observers --------------------------------------------------------------

void G3ExDataProvider::DeleteData(void*) {}
void G3ExDataProvider::OnOpen(G3Obj*) {}
void G3ExDataProvider::OnSet(G3Obj*) {}
void G3ExDataProvider::OnTransform(G3Obj*, double[4][4]) {}
void G3ExDataProvider::OnCopy(G3Obj*, G3Obj*) {}

// --- The provider list ------------------------------------------------------
//
// The list is made at load time, or earlier when a static initialiser of
// another file registers a provider first, and destroyed at unload. It lives
// in static storage of its own (not in the "GArrayCollection" pool, which
// RemoveAllHeaps may have deleted by then). After its destruction the
// broadcasts find no provider; a registration made that late starts a list
// that is left to the process.

namespace {

alignas(GArrayCollection) unsigned char g_providerStorage[sizeof(GArrayCollection)];
GArrayCollection* g_providers = nullptr; // constant-initialised
bool g_providersClosed = false;

GArrayCollection* ProviderList(bool create)
{
    if (!g_providers && (create || !g_providersClosed))
        g_providers = ::new (static_cast<void*>(g_providerStorage)) GArrayCollection;
    return g_providers;
}

struct ProviderListLifetime {
    ProviderListLifetime() { ProviderList(true); }
    ~ProviderListLifetime()
    {
        if (g_providers && !g_providersClosed) {
            g_providersClosed = true;
            GArrayCollection* list = g_providers;
            g_providers = nullptr;
            list->~GArrayCollection();
        }
    }
};

ProviderListLifetime g_providerListLifetime;

// Entries are observer pointers kept in a GObj* array; they are only compared
// and converted back, never used as GObj.
GObj* AsEntry(G3ExDataProvider* p)
{
    return reinterpret_cast<GObj*>(p);
}

G3ExDataProvider* FromEntry(GObj* e)
{
    return reinterpret_cast<G3ExDataProvider*>(e);
}

} // namespace

GArrayCollection* G3Obj::GetProviderList()
{
    return ProviderList(false);
}

void G3Obj::AddProvider(G3ExDataProvider* p)
{
    ProviderList(true)->add(AsEntry(p));
}

G3ExDataProvider* G3Obj::GetProvider(long index)
{
    return FromEntry(ProviderList(false)->get(static_cast<int>(index)));
}

long G3Obj::GetProviderId(G3ExDataProvider* p)
{
    GArrayCollection* list = ProviderList(false);
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i)
        if (list->get(i) == AsEntry(p))
            return i;
    return -1;
}

long G3Obj::GetProviderCount()
{
    GArrayCollection* list = ProviderList(false);
    return list ? list->size() : 0;
}

bool G3Obj::RemoveExDataProvider(G3ExDataProvider* p)
{
    long i = GetProviderId(p);
    if (i < 0)
        return false;
    ProviderList(false)->remove(static_cast<int>(i));
    return true;
}

// The broadcasts read the size on every step, so a provider that registers
// or removes providers while it is informed does not make the walk run past
// the end.
void G3Obj::ProviderOpenExData(G3Obj* element)
{
    if (m_bProviderLock)
        return;
    GArrayCollection* list = ProviderList(false);
    for (int i = 0; list && i < list->size(); ++i)
        FromEntry(list->get(i))->OnOpen(element);
}

void G3Obj::ProviderSetExData(G3Obj* element)
{
    GArrayCollection* list = ProviderList(false);
    for (int i = 0; list && i < list->size(); ++i)
        FromEntry(list->get(i))->OnSet(element);
}

void G3Obj::ProviderTransformExData(G3Obj* element, double matrix[4][4])
{
    GArrayCollection* list = ProviderList(false);
    for (int i = 0; list && i < list->size(); ++i)
        FromEntry(list->get(i))->OnTransform(element, matrix);
}

// --- Elements ---------------------------------------------------------------

G3Obj::G3Obj(unsigned long tag)
    : GObj(tag), m_Id(0), m_Flags(0), m_bProviderLock(false), m_pExData(nullptr), m_pOutExData(nullptr)
{
}

G3Obj::G3Obj(const G3Obj& other)
    : GObj(other),
      m_Id(other.m_Id),
      m_Flags(other.m_Flags),
      m_bProviderLock(other.m_bProviderLock),
      m_pExData(other.m_pExData),
      m_ExtendedData(other.m_ExtendedData),
      m_pOutExData(nullptr)
{
}

G3Obj& G3Obj::operator=(const G3Obj& other)
{
    if (&other == this)
        return *this;
    GObj::operator=(other);
    m_Id = other.m_Id;
    m_Flags = other.m_Flags;
    m_pExData = other.m_pExData;
    m_ExtendedData = other.m_ExtendedData;
    m_bProviderLock = other.m_bProviderLock;
    return *this;
}

G3Obj::~G3Obj()
{
    RemoveExData();
    delete m_pOutExData;
    m_pOutExData = nullptr;
}

void G3Obj::Copy(GObj* other)
{
    G3Obj* o = dynamic_cast<G3Obj*>(other);
    if (!o || o == this)
        return;
    CopyElement(*o);
}

void G3Obj::CopyElement(const G3Obj& other)
{
    m_Id = other.m_Id;
    m_Flags = other.m_Flags;
    m_pExData = other.m_pExData;
    m_ExtendedData = other.m_ExtendedData;
}

double G3Obj::HashCode()
{
    return 0.0;
}

const char* G3Obj::ToString()
{
    return nullptr;
}

int G3Obj::GetObjectType()
{
    return G3OBJ_TYPE_ELEMENT;
}

void G3Obj::SetOutExData(G3ExDataProvider* p, void* record)
{
    if (!m_pOutExData)
        m_pOutExData = new G3OutExDataMap;
    (*m_pOutExData)[p] = record;
}

void* G3Obj::GetOutExData(G3ExDataProvider* p) const
{
    if (!m_pOutExData)
        return nullptr;
    auto it = m_pOutExData->find(p);
    return it == m_pOutExData->end() ? nullptr : it->second;
}

void G3Obj::RemoveExData()
{
    if (!m_pOutExData)
        return;
    for (auto& entry : *m_pOutExData) {
        // Nulled once freed, so that the destructor (or a second call)
        // cannot free it again.
        entry.first->DeleteData(entry.second);
        entry.second = nullptr;
    }
}

void G3Obj::RemoveExData(G3ExDataProvider* p)
{
    if (!m_pOutExData)
        return;
    auto it = m_pOutExData->find(p);
    if (it == m_pOutExData->end())
        return;
    p->DeleteData(it->second);
    it->second = nullptr;
}

void G3Obj::CopyExData(G3Obj* source)
{
    if (!source || !source->m_pOutExData)
        return;
    // OnCopy may add records to source (when it is this element); map
    // iterators stay valid under insertion.
    for (auto& entry : *source->m_pOutExData)
        entry.first->OnCopy(this, source);
}
