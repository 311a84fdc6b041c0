/*
 * Tests the extension-data handles (CExData), the reference-counted store (CExDataProvider) they
 * share, the counted and owning pointers GRefPtr and GOwnerPtr, the process-wide key registry
 * (CDispatchExDataProvider), and how values pass through plane division and merging. A key string
 * selects a handler from the registry. A store maps handler pointers to opaque void* values, and
 * when its last handle lets go it calls Free on each value through that value's handler.
 * RecordingHandler logs every call it gets, so tests can see what reached it. The registry lives
 * for the whole process and keeps the first handler for a key, so tests register under keys made
 * by UniqueKey and never delete a handler the registry accepted.
 */
#include <trelvik/mesh/CExData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs f and returns the text of the const char* it throws ("" when it
// throws nothing, "<other>" for anything else).
template <class F>
std::string ThrownText(F f)
{
    // Only const char* throws are matched by text. Returning std::string means callers compare the
    // message's characters, not the pointer of a literal.
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "<other>";
    }
    // An empty result means f returned normally, and the tests use this to assert that nothing was
    // thrown.
    return "";
}

// Handler that records what is asked of it. Destruction is counted through a
// pointer, so a handler owned by the process-wide registry (destroyed at exit)
// never writes into a dead test object.
struct RecordingHandler : IGeometryExDataProvider {
    // The null default suits handlers the registry keeps until exit: their destructor then writes
    // nowhere.
    explicit RecordingHandler(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~RecordingHandler() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void Free(void* value) override
    {
        // freed records every value handed to Free, in call order. orderLog, when two handlers
        // share it, records the order across handlers.
        freed.push_back(value);
        if (orderLog)
            orderLog->push_back(value);
    }
    void* GetIdByPlaneDivide(void* value, const G3Surface*, const double* plane) override
    {
        // Counting calls and keeping the plane pointer lets the divide tests check that each
        // handler is asked once and gets the caller's plane pointer itself, not a copy.
        ++divideCalls;
        lastPlane = plane;
        // With replace set and replacement null, the handler drops the value, so the part gets no
        // entry for that key.
        return replace ? replacement : value;
    }
    void* GetIdByMergeFacets(void* a, void*) override { return a; }

    int* destroyed;
    std::vector<void*> freed;
    std::vector<void*>* orderLog = nullptr;
    int divideCalls = 0;
    const double* lastPlane = nullptr;
    bool replace = false;
    void* replacement = nullptr;
};

// Each test registers its handlers under keys of its own: the registry is
// process-wide and a key keeps its first handler.
std::string UniqueKey(const char* base)
{
    // The counter is shared by the whole process, so two calls with the same base still differ,
    // e.g. "test.order.4" then "test.order.5".
    static int n = 0;
    return std::string("test.") + base + "." + std::to_string(++n);
}

RecordingHandler* Register(const std::string& key)
{
    auto* h = new RecordingHandler;
    // AddKeyProvider returns the handler now bound to the key. Equality with h shows the key was
    // new and the registry now owns h, so the test must not delete it.
    EXPECT_EQ(CDispatchExDataProvider::GetDispatchProvider().AddKeyProvider(key.c_str(), h), h);
    return h;
}

// These globals only supply three distinct non-null addresses. The tests compare them and never
// dereference them.
int g_a, g_b, g_c;
void* const A = &g_a;
void* const B = &g_b;
void* const C = &g_c;

// --- Counted and owning pointers -----------------------------------------

struct Counted {
    // Each call logs before it counts, so the log shows the order in which GRefPtr references and
    // releases objects.
    long AddRef()
    {
        log->push_back("add" + name);
        return ++count;
    }
    long Release()
    {
        log->push_back("release" + name);
        return --count;
    }
    std::string name;
    std::vector<std::string>* log;
    long count = 0;
};

TEST(GRefPtrTest, ReferencesTheNewObjectBeforeReleasingTheOld)
{
    std::vector<std::string> log;
    Counted a{"A", &log}, b{"B", &log};
    {
        GRefPtr<Counted> p;
        EXPECT_TRUE(!p);
        p = &a;
        p = &a; // same pointer: nothing
        p = &b;
        GRefPtr<Counted> q(p);
        EXPECT_EQ(q.get(), &b);
        q = p; // equal pointers: nothing
        EXPECT_EQ(b.count, 2);
    }
    // Trace: p=&a adds A; the repeated &a logs nothing; p=&b adds B before releasing A; q(p) adds
    // B; q=p logs nothing; leaving the scope releases B twice, once for q and once for p.
    EXPECT_EQ(log, (std::vector<std::string>{"addA", "addB", "releaseA", "addB", "releaseB", "releaseB"}));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(b.count, 0);
}

// The default constructor is needed by new Tracked[3]. Deaths are counted through a pointer so a
// test can read the count after the objects are gone.
struct Tracked {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    Tracked() = default;
    ~Tracked()
    {
        if (deaths)
            ++*deaths;
    }
    int* deaths = nullptr;
};

TEST(GOwnerPtrTest, NullAllocationThrowsTheMemoryText)
{
    // The pointer-taking constructor throws the memory text when given null, treating it as a
    // failed allocation.
    EXPECT_EQ(ThrownText([] { GOwnerPtr<Tracked> p(static_cast<Tracked*>(nullptr), false); }),
              "not enough memory");
    // Constructing from the bool alone throws nothing, so the null check applies only to the
    // pointer form.
    EXPECT_EQ(ThrownText([] { GOwnerPtr<Tracked> p(true); }), "");
}

// Copying and assigning move the object and leave the source empty. Trace of deaths: c=b deletes
// c's first object (1); reset to a new object deletes the old one (2); leaving the scope deletes
// c's last object (3); a and b are empty and delete nothing.
TEST(GOwnerPtrTest, CopyAndAssignmentTransferOwnership)
{
    int deaths = 0;
    {
        GOwnerPtr<Tracked> a(new Tracked(&deaths), false);
        Tracked* object = a.get();
        GOwnerPtr<Tracked> b(a);
        EXPECT_TRUE(!a);
        EXPECT_EQ(b.get(), object);

        GOwnerPtr<Tracked> c(new Tracked(&deaths), false);
        c = b; // c's own object goes, b's moves over
        EXPECT_EQ(deaths, 1);
        EXPECT_TRUE(!b);
        EXPECT_EQ(c.get(), object);

        c = c; // self-assignment keeps the object
        EXPECT_EQ(c.get(), object);
        c.reset(object); // same pointer: nothing
        EXPECT_EQ(deaths, 1);
        c.reset(new Tracked(&deaths));
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 3);
}

// The array flag moves with the object on assignment, so b frees all three elements; three deaths
// show each destructor ran.
TEST(GOwnerPtrTest, ArrayFormFreesEveryElement)
{
    int deaths = 0;
    {
        Tracked* array = new Tracked[3];
        for (int i = 0; i < 3; ++i)
            array[i].deaths = &deaths;
        GOwnerPtr<Tracked> a(array, true);
        GOwnerPtr<Tracked> b; // not an array owner
        b = a;                // the array form travels with the object
        EXPECT_TRUE(b.isArray());
    }
    EXPECT_EQ(deaths, 3);
}

// --- Handles and stores ---------------------------------------------------

TEST(CExDataTest, NullValueMakesNoStore)
{
    // Adding a null value creates no store, and IsEmpty reports that the handle has no store.
    CExData d;
    d.Add("ZELD_ROOF_SECT_ID", nullptr);
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(d.GetData("ZELD_ROOF_SECT_ID"), nullptr);
}

TEST(CExDataTest, CopiesShareOneStore)
{
    CExData a;
    a.Add("ZELD_ROOF_SECT_ID", A);
    CExData b(a);
    CExData c;
    c = a;
    EXPECT_EQ(a.GetStore(), b.GetStore());
    EXPECT_EQ(a.GetStore(), c.GetStore());
    // The three references are a, b and c, all pointing to one store.
    EXPECT_EQ(a.GetStore()->GetRefCount(), 3);

    // A change through any copy is seen by all of them.
    b.Add("ZELD_ROOF_PLANE_INDEX", B);
    // The store is not copied on write, so a Remove through c is seen by a and b.
    c.Remove("ZELD_ROOF_SECT_ID");
    for (const CExData* h : {&a, &b, &c}) {
        EXPECT_EQ(h->GetData("ZELD_ROOF_PLANE_INDEX"), B);
        EXPECT_EQ(h->GetData("ZELD_ROOF_SECT_ID"), nullptr);
    }

    // Self-assignment keeps the reference.
    c = c;
    EXPECT_EQ(c.GetStore()->GetRefCount(), 3);
}

TEST(CExDataTest, AddOnASharedHandleDoesNotCopyTheStore)
{
    CExData a;
    // Copying a handle that has no store shares nothing, so a's later Add creates a store only a
    // can see.
    CExData b = a; // no store yet: b stays independent until a store exists
    a.Add("ZELD_G3FACE_MATERIAL_INDEX", A);
    EXPECT_TRUE(b.IsEmpty());
    b = a;
    b.Add("ZELD_G3FACE_MATERIAL_INDEX", B); // overwrites in the shared store
    EXPECT_EQ(a.GetData("ZELD_G3FACE_MATERIAL_INDEX"), B);
}

// Overwriting or removing a value never calls Free. Only a dying store frees values, and only
// those it still holds, so A and B never reach the handler.
TEST(CExDataTest, OverwriteAndRemoveDoNotFree)
{
    std::string key = UniqueKey("overwrite");
    RecordingHandler* h = Register(key);
    {
        CExData d;
        d.Add(key.c_str(), A);
        d.Add(key.c_str(), B);
        EXPECT_TRUE(h->freed.empty());
        EXPECT_EQ(d.GetData(key.c_str()), B);
        d.Remove(key.c_str());
        EXPECT_TRUE(h->freed.empty());
        EXPECT_EQ(d.GetData(key.c_str()), nullptr);
        EXPECT_FALSE(d.IsEmpty()); // the store stays, now without the key
        d.Add(key.c_str(), C);
        d.RemoveAll(); // changes nothing
        EXPECT_EQ(d.GetData(key.c_str()), C);
    }
    // The last handle let go: the store frees what it still holds.
    EXPECT_EQ(h->freed, std::vector<void*>{C});
}

// Both handlers log into one vector, so the test sees the order of Free across handlers, and no
// Free happens while one handle still holds the store.
TEST(CExDataTest, DyingStoreFreesEveryValueInHandlerOrder)
{
    std::string k1 = UniqueKey("order"), k2 = UniqueKey("order");
    RecordingHandler* h1 = Register(k1);
    RecordingHandler* h2 = Register(k2);
    std::vector<void*> log;
    h1->orderLog = h2->orderLog = &log;
    {
        CExData d;
        d.Add(k1.c_str(), A).Add(k2.c_str(), B);
        CExData copy(d);
        d = CExData(); // one handle gone, the store lives on
        EXPECT_TRUE(log.empty());
    }
    // Unhooking the log before it goes out of scope matters because the handlers stay in the
    // registry until exit.
    h1->orderLog = h2->orderLog = nullptr;
    // The store's map is keyed by IGeometryExDataProvider pointers, so the expected order of Free
    // follows those two addresses.
    bool h1First = static_cast<IGeometryExDataProvider*>(h1) < static_cast<IGeometryExDataProvider*>(h2);
    EXPECT_EQ(log, h1First ? (std::vector<void*>{A, B}) : (std::vector<void*>{B, A}));
}

TEST(CExDataTest, UnknownKeyReadsNullAndGetsTheStandardHandler)
{
    std::string key = UniqueKey("unknown");
    CExData d;
    d.Add("ZELD_ROOF_SECT_ID", A);
    EXPECT_EQ(d.GetData(key.c_str()), nullptr);
    // Asking for an unknown key binds a new CStandardExDataProvider to it, and later lookups
    // return that same object.
    IGeometryExDataProvider* h = CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider(key.c_str());
    EXPECT_NE(dynamic_cast<CStandardExDataProvider*>(h), nullptr);
    // Later lookups give the same handler.
    EXPECT_EQ(CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider(key.c_str()), h);
}

TEST(CExDataTest, KeysMatchExactly)
{
    CExData d;
    d.Add("ZELD_ROOF_SECT_ID", A);
    EXPECT_EQ(d.GetData("zeld_roof_sect_id"), nullptr);
    EXPECT_EQ(d.GetData("ZELD_ROOF_SECT_ID "), nullptr);
    EXPECT_EQ(d.GetData("ZELD_ROOF_SECT_ID"), A);
}

TEST(CExDataTest, BadKeysThrowTheKeyText)
{
    CExData empty;
    CExData full;
    full.Add("ZELD_ROOF_SECT_ID", A);
    // Both a null key and an empty key are rejected with the same text.
    for (const char* key : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(key ? "empty key" : "null key");
        EXPECT_EQ(ThrownText([&] { full.Add(key, B); }), "incorret key");
        EXPECT_EQ(ThrownText([&] { full.GetData(key); }), "incorret key");
        EXPECT_EQ(ThrownText([&] { full.Remove(key); }), "incorret key");
        // Without a store, reading and removing never reach the registry.
        EXPECT_EQ(ThrownText([&] { empty.GetData(key); }), "");
        EXPECT_EQ(ThrownText([&] { empty.Remove(key); }), "");
        // A failed Add leaves no empty store behind.
        EXPECT_EQ(ThrownText([&] { empty.Add(key, B); }), "incorret key");
        EXPECT_TRUE(empty.IsEmpty());
    }
    EXPECT_EQ(full.GetData("ZELD_ROOF_SECT_ID"), A);
}

// Release deletes the store, freeing its values, whenever it is called with fewer than two
// references. It returns 0 then, and the pointer must not be used again.
TEST(CExDataProviderTest, ReleaseBelowTwoReferencesDeletesTheStore)
{
    std::string key = UniqueKey("release");
    RecordingHandler* h = Register(key);
    IGeometryExDataProvider* handler = h;

    // Count 0: the store was never taken by a handle.
    CExDataProvider* fresh = new CExDataProvider;
    EXPECT_EQ(fresh->GetRefCount(), 0);
    // A map entry pairs a handler with the opaque value it frees.
    fresh->GetMap()[handler] = A;
    // The store was never referenced, yet Release still frees A and deletes the store.
    EXPECT_EQ(fresh->Release(), 0);
    EXPECT_EQ(h->freed, std::vector<void*>{A});

    // Count 1 after one AddRef; two references count down first.
    CExDataProvider* store = new CExDataProvider;
    store->GetMap()[handler] = B;
    EXPECT_EQ(store->AddRef(), 1);
    EXPECT_EQ(store->AddRef(), 2);
    // From two references Release only counts down to 1, and nothing is freed yet.
    EXPECT_EQ(store->Release(), 1);
    EXPECT_EQ(h->freed.size(), 1u);
    EXPECT_EQ(store->Release(), 0);
    EXPECT_EQ(h->freed, (std::vector<void*>{A, B}));
}

TEST(CExDataTest, ReadyStoreHandedToAHandle)
{
    CExDataProvider* store = new CExDataProvider;
    IGeometryExDataProvider* h = CDispatchExDataProvider::GetDispatchProvider().GetKeyProvider("ZELD_ROOF_SECT_ID");
    store->GetMap()[h] = A;
    CExData d;
    // Assigning a store pointer makes the handle take a reference, raising the count from 0 to 1.
    d = store;
    EXPECT_EQ(store->GetRefCount(), 1);
    EXPECT_EQ(d.GetData("ZELD_ROOF_SECT_ID"), A);
    CExData e(d);
    // Assigning null releases d's reference (2 down to 1), while e keeps the store alive.
    d = static_cast<const CExDataProvider*>(nullptr);
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(e.GetStore(), store);
    EXPECT_EQ(store->GetRefCount(), 1);
}

// --- Registry -------------------------------------------------------------

TEST(CDispatchExDataProviderTest, StandardKeysHaveStandardHandlers)
{
    CDispatchExDataProvider& r = CDispatchExDataProvider::GetDispatchProvider();
    // GetDispatchProvider always hands back the same registry object.
    EXPECT_EQ(&r, &CDispatchExDataProvider::GetDispatchProvider());
    std::vector<IGeometryExDataProvider*> seen;
    for (const char* key : {"ZELD_ROOF_SECT_ID", "ZELD_ROOF_PLANE_INDEX", "ZELD_G3FACE_MATERIAL_INDEX"}) {
        SCOPED_TRACE(key);
        IGeometryExDataProvider* h = r.GetKeyProvider(key);
        EXPECT_NE(dynamic_cast<CStandardExDataProvider*>(h), nullptr);
        for (IGeometryExDataProvider* other : seen)
            EXPECT_NE(h, other);
        seen.push_back(h);
    }
}

TEST(CDispatchExDataProviderTest, AKeyKeepsItsFirstHandler)
{
    CDispatchExDataProvider& r = CDispatchExDataProvider::GetDispatchProvider();
    IGeometryExDataProvider* standard = r.GetKeyProvider("ZELD_ROOF_SECT_ID");
    int destroyed = 0;
    // Offering a second handler for a bound key deletes the one offered, whether raw or in a
    // GOwnerPtr, and returns the handler that stays.
    EXPECT_EQ(r.AddKeyProvider("ZELD_ROOF_SECT_ID", new RecordingHandler(&destroyed)), standard);
    EXPECT_EQ(destroyed, 1);
    GOwnerPtr<IGeometryExDataProvider> owned(new RecordingHandler(&destroyed), false);
    EXPECT_EQ(r.AddKeyProvider("ZELD_ROOF_SECT_ID", owned), standard);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(r.GetKeyProvider("ZELD_ROOF_SECT_ID"), standard);
}

TEST(CDispatchExDataProviderTest, ReRegisteringTheSameHandlerKeepsIt)
{
    int destroyed = 0;
    {
        // A local registry is used here so that its destruction, and the deletes it does, happen
        // inside the test.
        CDispatchExDataProvider r;
        auto* h = new RecordingHandler(&destroyed);
        EXPECT_EQ(r.AddKeyProvider("k", h), h);
        EXPECT_EQ(r.AddKeyProvider("k", h), h);
        EXPECT_EQ(r.AddKeyProvider("other", h), h); // one handler, two keys
        // h is already held under two keys, and the throw leaves it alive (destroyed stays 0).
        EXPECT_EQ(ThrownText([&] { r.AddKeyProvider("", h); }), "incorret key");
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(r.GetKeyProvider("k"), h);
        EXPECT_EQ(r.GetKeyProvider("other"), h);
    }
    // Destroyed once although it is registered under two keys.
    EXPECT_EQ(destroyed, 1);
}

// A null handler, raw or as an empty GOwnerPtr, gets a standard handler in its place. At
// destruction the registry deletes both recorded handlers.
TEST(CDispatchExDataProviderTest, RegistryOwnsItsHandlers)
{
    int destroyed = 0;
    IGeometryExDataProvider* standard = nullptr;
    {
        CDispatchExDataProvider r;
        r.AddKeyProvider("a", new RecordingHandler(&destroyed));
        r.AddKeyProvider("b", GOwnerPtr<IGeometryExDataProvider>(new RecordingHandler(&destroyed), false));
        standard = r.AddKeyProvider("c", static_cast<IGeometryExDataProvider*>(nullptr));
        EXPECT_NE(dynamic_cast<CStandardExDataProvider*>(standard), nullptr);
        EXPECT_NE(dynamic_cast<CStandardExDataProvider*>(r.AddKeyProvider("d", GOwnerPtr<IGeometryExDataProvider>())),
                  nullptr);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

// Each rejected key deletes the handler passed to it: two keys times two argument forms gives four
// deaths.
TEST(CDispatchExDataProviderTest, BadKeyThrowsAndFreesTheHandlerPassed)
{
    CDispatchExDataProvider r;
    int destroyed = 0;
    for (const char* key : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(ThrownText([&] { r.GetKeyProvider(key); }), "incorret key");
        EXPECT_EQ(ThrownText([&] { r.AddKeyProvider(key, new RecordingHandler(&destroyed)); }), "incorret key");
        EXPECT_EQ(ThrownText([&] {
                      r.AddKeyProvider(key, GOwnerPtr<IGeometryExDataProvider>(new RecordingHandler(&destroyed), false));
                  }),
                  "incorret key");
    }
    EXPECT_EQ(destroyed, 4);
}

// The standard handler keeps a value through a divide and merges only two equal values; unequal
// ones give null.
TEST(CStandardExDataProviderTest, KeepsValuesAndMergesOnlyEqualOnes)
{
    CStandardExDataProvider standard;
    IGeometryExDataProvider& h = standard;
    const double plane[4] = {0, 0, 1, 0};
    EXPECT_EQ(h.GetIdByPlaneDivide(A, nullptr, plane), A);
    EXPECT_EQ(h.GetIdByMergeFacets(A, A), A);
    EXPECT_EQ(h.GetIdByMergeFacets(A, B), nullptr);
    h.Free(A); // frees nothing: the value is the host's
}

// A store that outlives the registry's holder at exit (a static made before
// the registry's first use) still frees its values through live handlers;
// the registry goes with it. Runs in a fresh process so that the registry
// is first used inside the test.
struct ExitHandler : IGeometryExDataProvider {
    // Writing to stderr lets EXPECT_EXIT check the order of Free and destruction in the child
    // process.
    ~ExitHandler() override { std::fputs("handler destroyed\n", stderr); }
    void Free(void*) override { std::fputs("value freed\n", stderr); }
    void* GetIdByPlaneDivide(void* v, const G3Surface*, const double*) override { return v; }
    void* GetIdByMergeFacets(void* a, void*) override { return a; }
};

CExData& StaticHandle()
{
    // A function-local static is built on its first call. Calling this before the registry is
    // first used means it is destroyed after the registry's holder, since statics are destroyed in
    // reverse order of construction.
    static CExData handle;
    return handle;
}

TEST(CDispatchExDataProviderDeathTest, StoresOutlivingStaticDestructionStayValid)
{
    // The threadsafe style re-runs the test binary for the child, so no registry exists yet when
    // the test body starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern requires that the value is freed before its handler is destroyed, and that the
    // exit code is 0.
    EXPECT_EXIT(
        {
            CExData& handle = StaticHandle(); // made before the registry
            CDispatchExDataProvider::GetDispatchProvider().AddKeyProvider("exit.key", new ExitHandler);
            handle.Add("exit.key", A);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "value freed\nhandler destroyed\n");
}

// --- Division by a plane ----------------------------------------------------

struct DivideFixture : ::testing::Test {
    void SetUp() override
    {
        // Three fresh handlers under unique keys. The facet holds A, B and C, one value per key.
        for (int i = 0; i < 3; ++i) {
            keys[i] = UniqueKey("divide");
            handlers[i] = Register(keys[i]);
        }
        // Map order is handler address order; index them by that order.
        order = {0, 1, 2};
        // Sorting indices by handler address maps each map position to a handler. For example, if
        // handlers[2] has the lowest address, order[0] is 2 and InMapOrder(0) is handlers[2].
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return static_cast<IGeometryExDataProvider*>(handlers[a]) <
                   static_cast<IGeometryExDataProvider*>(handlers[b]);
        });
        for (int i = 0; i < 3; ++i)
            facet.Add(keys[i].c_str(), values[i]);
    }
    RecordingHandler* InMapOrder(int i) { return handlers[order[i]]; }
    const char* KeyInMapOrder(int i) { return keys[order[i]].c_str(); }
    void* ValueInMapOrder(int i) { return values[order[i]]; }

    std::string keys[3];
    RecordingHandler* handlers[3];
    std::vector<int> order;
    void* values[3] = {A, B, C};
    CExData facet;
    // Only the address of this plane is checked (against lastPlane), not its numbers.
    const double plane[4] = {1, 0, 0, -2};
    // The address of replacement gives a changed value that differs from A, B and C.
    int replacement = 0;
};

TEST_F(DivideFixture, UnchangedValuesShareTheFacetStore)
{
    CExData part;
    // Divide replaces whatever store part held. The test expects part to end up on the facet's own
    // store when no handler changes a value.
    part.Add("ZELD_ROOF_SECT_ID", A); // out's earlier store is let go
    facet.NewIdsByPlaneDivide(part, nullptr, plane);
    EXPECT_EQ(part.GetStore(), facet.GetStore());
    for (RecordingHandler* h : handlers) {
        EXPECT_EQ(h->divideCalls, 1);
        EXPECT_EQ(h->lastPlane, plane);
    }
}

// A changed value gives the part a store of its own, whichever position the
// changed entry has in the map; each handler is asked once.
TEST_F(DivideFixture, ChangedValueGivesAStoreOfItsOwnAtAnyPosition)
{
    // Each changed position is tried with no nulled entry (-1) or with one other position nulled:
    // nine cases. For example, changed 1 and nulled 0 leaves two entries, the middle one replaced.
    for (int changed = 0; changed < 3; ++changed) {
        for (int nulled = -1; nulled < 3; ++nulled) {
            if (nulled == changed)
                continue;
            SCOPED_TRACE("changed " + std::to_string(changed) + ", nulled " + std::to_string(nulled));
            for (int i = 0; i < 3; ++i) {
                InMapOrder(i)->divideCalls = 0;
                // A nulled handler returns null, so its entry is missing from the part's store,
                // which then holds 2 entries instead of 3.
                InMapOrder(i)->replace = (i == changed || i == nulled);
                InMapOrder(i)->replacement = i == changed ? static_cast<void*>(&replacement) : nullptr;
            }
            CExData part;
            facet.NewIdsByPlaneDivide(part, nullptr, plane);
            ASSERT_FALSE(part.IsEmpty());
            EXPECT_NE(part.GetStore(), facet.GetStore());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(InMapOrder(i)->divideCalls, 1);
                void* expected = i == changed ? &replacement : i == nulled ? nullptr : ValueInMapOrder(i);
                EXPECT_EQ(part.GetData(KeyInMapOrder(i)), expected);
                EXPECT_EQ(facet.GetData(KeyInMapOrder(i)), ValueInMapOrder(i)); // the facet keeps its own
            }
            EXPECT_EQ(part.GetStore()->GetMap().size(), nulled < 0 ? 3u : 2u);
        }
    }
}

TEST_F(DivideFixture, EveryValueDroppedLeavesThePartWithoutStore)
{
    // When every value is dropped, the part ends with no store at all, not an empty one.
    for (RecordingHandler* h : handlers)
        h->replace = true; // replacement null
    CExData part;
    facet.NewIdsByPlaneDivide(part, nullptr, plane);
    EXPECT_TRUE(part.IsEmpty());
}

// When part and facet are the same handle, the facet gets a new store with the changed value. The
// alias still holds the old store with the original values, so the old values must be read before
// the handle's store is replaced.
TEST_F(DivideFixture, ThePartMayBeTheFacetHandleItself)
{
    InMapOrder(2)->replace = true;
    InMapOrder(2)->replacement = &replacement;
    CExData alias(facet);
    CExDataProvider* old = facet.GetStore();
    facet.NewIdsByPlaneDivide(facet, nullptr, plane);
    EXPECT_NE(facet.GetStore(), old);
    EXPECT_EQ(facet.GetData(KeyInMapOrder(2)), &replacement);
    EXPECT_EQ(facet.GetData(KeyInMapOrder(0)), ValueInMapOrder(0));
    EXPECT_EQ(alias.GetData(KeyInMapOrder(2)), ValueInMapOrder(2));
}

TEST(CExDataDivideTest, HandleWithoutStoreGivesNone)
{
    CExData facet, part;
    part.Add("ZELD_ROOF_SECT_ID", A);
    const double plane[4] = {0, 0, 1, 0};
    facet.NewIdsByPlaneDivide(part, nullptr, plane);
    EXPECT_TRUE(part.IsEmpty());
}

// --- Merging ----------------------------------------------------------------

TEST(CExDataMergeTest, MergesOnlyWhenAtMostOneStoreIsInvolved)
{
    CExData none, full, shared, other;
    full.Add("ZELD_ROOF_SECT_ID", A);
    shared = full;
    other.Add("ZELD_ROOF_SECT_ID", A); // equal values, different store

    // MergeIds succeeds when both handles are empty, when one is empty, or when both share one
    // store; the result then shares that store. Two different stores fail even when their values
    // are equal.
    struct Case {
        const char* name;
        const CExData* a;
        const CExData* b;
        bool ok;
        CExDataProvider* store;
    } cases[] = {
        {"both empty", &none, &none, true, nullptr},
        {"empty and full", &none, &full, true, full.GetStore()},
        {"full and empty", &full, &none, true, full.GetStore()},
        {"one shared store", &full, &shared, true, full.GetStore()},
        {"two stores", &full, &other, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExData merged;
        // merged's earlier store is let go in every case, including the failed one, where merged
        // ends with no store.
        merged.Add("ZELD_ROOF_PLANE_INDEX", B); // whatever it held goes
        EXPECT_EQ(merged.MergeIds(*c.a, *c.b), c.ok);
        EXPECT_EQ(merged.GetStore(), c.store);
    }
}

TEST(CExDataMergeTest, AHandleMayMergeWithItself)
{
    // Merging a with itself and an empty handle keeps a's own store and its value.
    CExData a, b;
    a.Add("ZELD_ROOF_SECT_ID", A);
    CExDataProvider* store = a.GetStore();
    EXPECT_TRUE(a.MergeIds(a, b));
    EXPECT_EQ(a.GetStore(), store);
    EXPECT_EQ(a.GetData("ZELD_ROOF_SECT_ID"), A);
}

} // namespace
