/*
 * Exercises the mesh element base: its id and flag word with the mark bits, the scratch link, the
 * shared extended-data store and the per-provider records held on each element. A process-wide
 * provider list receives open, set, transform and copy broadcasts. RecordingProvider writes each
 * call into a shared Event vector, so the tests can check which provider was called, for which
 * element and in what order. The copy tests compare Copy, copy construction and assignment from
 * one fixture source. The broadcast tests show how a provider's current value passes from a
 * replaced element to the elements opened after it.
 */
#include <trelvik/mesh/G3Obj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>

namespace {

// One entry of the shared event log: provider name, event, elements.
struct Event {
    // Name of the provider that logged the event, so one log shared by several providers keeps
    // their calls apart.
    std::string provider;
    std::string what;
    // The element the call was about; source is set only for copy events and is null otherwise.
    G3Obj* element;
    G3Obj* source;
};

// Provider that logs every call; its records are ints it owns.
struct RecordingProvider : G3ExDataProvider {
    // The log is borrowed, not owned, so it must outlive the provider; the fixtures declare it
    // first, so it is destroyed after them.
    RecordingProvider(std::string name, std::vector<Event>* log) : name(std::move(name)), log(log) {}
    void DeleteData(void* record) override
    {
        // Records every pointer handed in, null included, so tests can count both real frees and
        // the null passes made by an element's destructor.
        deleted.push_back(record);
        delete static_cast<int*>(record);
    }
    void OnOpen(G3Obj* e) override { log->push_back({name, "open", e, nullptr}); }
    void OnSet(G3Obj* e) override { log->push_back({name, "set", e, nullptr}); }
    void OnTransform(G3Obj* e, double m[4][4]) override
    {
        log->push_back({name, "transform", e, nullptr});
        // Keeps only the address, so a test can check that the broadcast passed the caller's own
        // matrix array.
        lastMatrix = m;
    }
    void OnCopy(G3Obj* d, G3Obj* s) override
    {
        log->push_back({name, "copy", d, s});
        // Gives the target its own int, copied from the source's record, so each element later
        // frees its own record; a null source record gives the target no record.
        if (auto* r = static_cast<int*>(s->GetOutExData(this)))
            d->SetOutExData(this, new int(*r));
    }
    std::string name;
    std::vector<Event>* log;
    std::vector<void*> deleted;
    // Pointer to the rows of the last matrix seen; null until a transform arrives.
    double (*lastMatrix)[4] = nullptr;
};

// --- Fields, flags and the scratch link -------------------------------------

TEST(G3ObjTest, StartsEmpty)
{
    // The constructor argument becomes the tag; every other part of the state starts at zero, null
    // or empty.
    G3Obj o(7);
    EXPECT_EQ(o.tag, 7u);
    EXPECT_EQ(o.GetId(), 0);
    EXPECT_EQ(o.GetFlags(), 0);
    EXPECT_EQ(o.GetExData(), nullptr);
    EXPECT_TRUE(o.GetExtendedData().IsEmpty());
    EXPECT_FALSE(o.IsExDataProviderLocked());
    EXPECT_FALSE(o.IsOutExDataExist());
    EXPECT_EQ(o.GetObjectType(), 0);
    EXPECT_EQ(o.HashCode(), 0.0);
    EXPECT_EQ(o.ToString(), nullptr);
}

TEST(G3ObjTest, MarkAccessorsTouchOnlyTheirBit)
{
    // Each row ties a mark name to its bit and its three accessors, so one loop checks all five
    // the same way.
    struct Mark {
        const char* name;
        long mask;
        void (G3Obj::*set)();
        void (G3Obj::*clear)();
        bool (G3Obj::*get)() const;
    } marks[] = {
        {"Mark4", 0x00800000L, &G3Obj::SetMark4, &G3Obj::ClearMark4, &G3Obj::GetMark4},
        {"Mark3", 0x01000000L, &G3Obj::SetMark3, &G3Obj::ClearMark3, &G3Obj::GetMark3},
        {"Mark2", 0x04000000L, &G3Obj::SetMark2, &G3Obj::ClearMark2, &G3Obj::GetMark2},
        {"Mark", 0x08000000L, &G3Obj::SetMark, &G3Obj::ClearMark, &G3Obj::GetMark},
        {"Selected", 0x10000000L, &G3Obj::SetSelected, &G3Obj::ClearSelected, &G3Obj::GetSelected},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.name);
        G3Obj o;
        // The low bits 0x3 are preset to show that setting and clearing a mark leaves unrelated
        // bits alone.
        o.SetFlags(0x3);
        (o.*m.set)();
        EXPECT_EQ(o.GetFlags(), 0x3 | m.mask);
        EXPECT_TRUE((o.*m.get)());
        // Also shows that no two marks share a bit: with one mark set, every other getter must
        // still read false.
        for (const Mark& other : marks) {
            if (other.mask != m.mask) {
                EXPECT_FALSE((o.*other.get)()) << other.name;
            }
        }
        (o.*m.clear)();
        EXPECT_EQ(o.GetFlags(), 0x3);
        EXPECT_FALSE((o.*m.get)());
    }
}

TEST(G3ObjTest, FlagWordOperations)
{
    G3Obj o;
    // Sets the high bit and the low nibble 0x0F; Mark4's bit 0x00800000 is not among them, so its
    // getter reads false.
    o.SetFlags(static_cast<long>(0x80000000u) | 0x0F);
    EXPECT_TRUE(o.GetMark4() == false);
    // ClearFlags removes only the given bits: 0x0F with 0x5 cleared leaves 0x0A, and the high bit
    // survives.
    o.ClearFlags(0x5);
    EXPECT_EQ(o.GetFlags() & 0xFF, 0x0A);
    EXPECT_NE(o.GetFlags() & static_cast<long>(0x80000000u), 0);
    o.SetFlags(0x1);
    EXPECT_EQ(o.GetFlags(), 0x1); // replaces the word
    o.SetId(41);
    EXPECT_EQ(o.GetId(), 41);
}

// --- The three copy semantics -------------------------------------------------

struct CopyFixture : ::testing::Test {
    // The source gets every kind of state: an id, flags holding the Mark bit 0x08000000 plus 0x3,
    // a link, a store entry, the lock and one provider record. Each test can then see which of
    // these a copy form carries over.
    void SetUp() override
    {
        source.SetId(12);
        source.SetFlags(0x08000003);
        source.SetExData(&link);
        source.GetExtendedData().Add("ZELD_ROOF_SECT_ID", &value);
        source.LockExDataProvider();
        // The source owns this record; it is handed to the provider's DeleteData when the source's
        // destructor removes its records.
        source.SetOutExData(&provider, new int(5));
    }
    void ExpectSharedFields(G3Obj& o)
    {
        EXPECT_EQ(o.GetId(), 12);
        EXPECT_EQ(o.GetFlags(), 0x08000003);
        EXPECT_EQ(o.GetExData(), &link);
        // Compares the store's identity, not its contents: every copy form shares one store rather
        // than duplicating it.
        EXPECT_EQ(o.GetExtendedData().GetStore(), source.GetExtendedData().GetStore());
    }
    std::vector<Event> log;
    RecordingProvider provider{"P", &log};
    G3Obj source{3};
    GObj link;
    int value = 0;
};

TEST_F(CopyFixture, CopyTakesNeitherLockNorRecords)
{
    G3Obj target;
    target.Copy(&source);
    ExpectSharedFields(target);
    // Copy leaves the target's own tag, 0, in place.
    EXPECT_EQ(target.tag, 0u);
    EXPECT_FALSE(target.IsExDataProviderLocked());
    EXPECT_FALSE(target.IsOutExDataExist());

    // The stores are shared: an Add through the copy is seen by the source.
    int other = 0;
    target.GetExtendedData().Add("ZELD_ROOF_PLANE_INDEX", &other);
    EXPECT_EQ(source.GetExtendedData().GetData("ZELD_ROOF_PLANE_INDEX"), &other);

    // Anything but a mesh element is ignored.
    GObj plain;
    // A plain GObj is not a mesh element, so the id set earlier stays 12.
    target.Copy(&plain);
    EXPECT_EQ(target.GetId(), 12);
}

TEST_F(CopyFixture, CopyConstructionTakesTheLockButNoRecords)
{
    G3Obj copy(source);
    ExpectSharedFields(copy);
    EXPECT_EQ(copy.tag, 3u);
    // Unlike Copy, copy construction also takes the tag 3 and the lock.
    EXPECT_TRUE(copy.IsExDataProviderLocked());
    EXPECT_FALSE(copy.IsOutExDataExist());
    EXPECT_EQ(copy.GetOutExData(&provider), nullptr);
}

TEST_F(CopyFixture, AssignmentKeepsTheTargetsRecords)
{
    G3Obj target;
    // The target's own record must survive the assignment; the provider's empty deleted list shows
    // that it was neither freed nor replaced.
    int* own = new int(9);
    target.SetOutExData(&provider, own);
    target = source;
    ExpectSharedFields(target);
    EXPECT_TRUE(target.IsExDataProviderLocked());
    EXPECT_EQ(target.GetOutExData(&provider), own);
    EXPECT_TRUE(provider.deleted.empty());

    target = target; // self-assignment changes nothing
    ExpectSharedFields(target);
}

// --- Provider records ---------------------------------------------------------

TEST(G3ObjRecordTest, SetGetAndRemoveOne)
{
    std::vector<Event> log;
    // Two providers show that a record is found only under the provider it was stored for.
    RecordingProvider p("P", &log), q("Q", &log);
    int* second = new int(2);
    {
        G3Obj o;
        EXPECT_EQ(o.GetOutExData(&p), nullptr);
        EXPECT_FALSE(o.IsOutExDataExist());
        int* first = new int(1);
        o.SetOutExData(&p, first);
        EXPECT_TRUE(o.IsOutExDataExist());
        EXPECT_EQ(o.GetOutExData(&p), first);
        EXPECT_EQ(o.GetOutExData(&q), nullptr);

        // Overwriting does not delete the earlier record.
        o.SetOutExData(&p, second);
        EXPECT_TRUE(p.deleted.empty());
        // The test frees the first record itself, because SetOutExData replaced the pointer
        // without handing the old one to DeleteData.
        delete first;

        o.RemoveExData(&q); // no entry: nothing
        EXPECT_TRUE(q.deleted.empty());
        // Hands the record to p's DeleteData and leaves a null entry behind, which is why
        // IsOutExDataExist still reports true.
        o.RemoveExData(&p);
        EXPECT_EQ(p.deleted, std::vector<void*>{second});
        EXPECT_EQ(o.GetOutExData(&p), nullptr);
        EXPECT_TRUE(o.IsOutExDataExist());
    }
    // The destructor passes the nulled entry on as null: nothing is freed
    // twice.
    EXPECT_EQ(p.deleted, (std::vector<void*>{second, nullptr}));
}

TEST(G3ObjRecordTest, RemoveAllPassesEveryRecordInProviderOrderAndNullsIt)
{
    std::vector<Event> log;
    std::vector<void*> order;
    // Adds one list shared by all three providers, so the order of DeleteData calls across
    // providers can be read from it.
    struct OrderedProvider : RecordingProvider {
        using RecordingProvider::RecordingProvider;
        void DeleteData(void* r) override
        {
            all->push_back(r);
            RecordingProvider::DeleteData(r);
        }
        std::vector<void*>* all = nullptr;
    };
    OrderedProvider a("A", &log), b("B", &log), c("C", &log);
    a.all = b.all = c.all = &order;
    int* ra = new int(1);
    int* rc = new int(3);
    {
        G3Obj o;
        // Set in an order unrelated to the addresses; b's record is null.
        o.SetOutExData(&c, rc);
        o.SetOutExData(&a, ra);
        o.SetOutExData(&b, nullptr);
        o.RemoveExData();
        // The expected order follows ascending provider address, whatever the insertion order:
        // with addresses a < b < c it is ra, null, rc.
        std::vector<G3ExDataProvider*> byAddress = {&a, &b, &c};
        std::sort(byAddress.begin(), byAddress.end());
        std::vector<void*> expected;
        for (G3ExDataProvider* p : byAddress)
            expected.push_back(p == &a ? static_cast<void*>(ra) : p == &c ? static_cast<void*>(rc) : nullptr);
        EXPECT_EQ(order, expected);
        EXPECT_TRUE(o.IsOutExDataExist());
        EXPECT_EQ(o.GetOutExData(&a), nullptr);
        EXPECT_EQ(o.GetOutExData(&c), nullptr);
        // Cleared so that the destructor's pass is observed on its own.
        order.clear();
    }
    // The destructor runs RemoveExData again, over null records only.
    EXPECT_EQ(order, (std::vector<void*>{nullptr, nullptr, nullptr}));
    // a and c each saw their real record once and one null from the destructor.
    EXPECT_EQ(a.deleted.size() + c.deleted.size(), 4u); // one real free each
}

TEST(G3ObjRecordTest, CopyExDataAsksEachProviderOfTheSource)
{
    std::vector<Event> log;
    // unused never gets a record, so it must not be asked to copy; exactly two logged events show
    // this.
    RecordingProvider p("P", &log), q("Q", &log), unused("U", &log);
    G3Obj source, target, bare;
    source.SetOutExData(&p, new int(4));
    source.SetOutExData(&q, nullptr);
    // Only p and q, which hold entries on the source, are called, even q, whose record is null.
    target.CopyExData(&source);
    ASSERT_EQ(log.size(), 2u);
    for (const Event& e : log) {
        EXPECT_EQ(e.what, "copy");
        EXPECT_EQ(e.element, &target);
        EXPECT_EQ(e.source, &source);
    }
    ASSERT_NE(target.GetOutExData(&p), nullptr);
    EXPECT_EQ(*static_cast<int*>(target.GetOutExData(&p)), 4);
    // The pointers differ because RecordingProvider::OnCopy allocates a new int.
    EXPECT_NE(target.GetOutExData(&p), source.GetOutExData(&p));

    log.clear();
    target.CopyExData(&bare); // no records: no call
    EXPECT_TRUE(log.empty());
}

// --- Provider list and broadcasts ---------------------------------------------

// Registers its providers after whatever the process has registered already
// and removes them again.
struct ProviderListFixture : ::testing::Test {
    // The provider list is process-wide and may already hold entries, so every index and count
    // below is taken relative to this base.
    void SetUp() override { base = G3Obj::GetProviderCount(); }
    void TearDown() override
    {
        // Removes each provider as often as it was added, because a provider added twice is listed
        // twice.
        for (RecordingProvider* p : {&a, &b, &c})
            while (G3Obj::RemoveExDataProvider(p)) {
            }
        EXPECT_EQ(G3Obj::GetProviderCount(), base);
    }
    void RegisterAll()
    {
        for (RecordingProvider* p : {&a, &b, &c})
            G3Obj::AddProvider(p);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Reads only the fixture's slice of the list, from base upward.
        for (long i = base; i < G3Obj::GetProviderCount(); ++i)
            names.push_back(static_cast<RecordingProvider*>(G3Obj::GetProvider(i))->name);
        return names;
    }
    // Checks that every logged event has the expected kind and element. Returns the providers in
    // call order and clears the log for the next broadcast.
    std::vector<std::string> Calls(const char* what, G3Obj* element)
    {
        std::vector<std::string> names;
        for (const Event& e : log) {
            EXPECT_EQ(e.what, what);
            EXPECT_EQ(e.element, element);
            names.push_back(e.provider);
        }
        log.clear();
        return names;
    }
    long base = 0;
    std::vector<Event> log;
    RecordingProvider a{"A", &log}, b{"B", &log}, c{"C", &log};
};

TEST_F(ProviderListFixture, RemovalMovesTheLastProviderIntoTheGap)
{
    // An unregistered provider has id -1 and cannot be removed.
    EXPECT_EQ(G3Obj::GetProviderId(&a), -1);
    EXPECT_FALSE(G3Obj::RemoveExDataProvider(&a));
    RegisterAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(G3Obj::GetProviderId(&b), base + 1);
    EXPECT_EQ(G3Obj::GetProviderList()->size(), base + 3);

    // Entries do not shift: the last entry, C, fills A's slot, so A, B, C becomes C, B and C's id
    // becomes base.
    EXPECT_TRUE(G3Obj::RemoveExDataProvider(&a));
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(G3Obj::GetProviderId(&a), -1);
    EXPECT_EQ(G3Obj::GetProviderId(&c), base);
}

TEST_F(ProviderListFixture, AddingTwiceListsTwiceAndIdsFindTheFirst)
{
    G3Obj::AddProvider(&a);
    G3Obj::AddProvider(&b);
    G3Obj::AddProvider(&a);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "A"}));
    // GetProviderId returns the first match.
    EXPECT_EQ(G3Obj::GetProviderId(&a), base);
    EXPECT_TRUE(G3Obj::RemoveExDataProvider(&a)); // the first; the last A fills it
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProviderListFixture, BroadcastsVisitTheListFromIndexZero)
{
    RegisterAll();
    G3Obj::RemoveExDataProvider(&a); // order now C, B
    G3Obj::AddProvider(&a);          // C, B, A
    G3Obj shell, element;
    log.clear();
    // Skip whatever providers were registered before the fixture's.
    auto mine = [&](std::vector<std::string> names) {
        std::vector<std::string> out;
        for (auto& n : names)
            if (n == "A" || n == "B" || n == "C")
                out.push_back(n);
        return out;
    };
    const std::vector<std::string> order = {"C", "B", "A"};

    shell.ProviderOpenExData(&element);
    EXPECT_EQ(mine(Calls("open", &element)), order);
    shell.ProviderSetExData(&element);
    EXPECT_EQ(mine(Calls("set", &element)), order);
    // The set broadcast also runs with a null element and still reaches every provider.
    G3Obj::ProviderSetExData(nullptr);
    EXPECT_EQ(mine(Calls("set", nullptr)), order);
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    G3Obj::ProviderTransformExData(&element, m);
    EXPECT_EQ(mine(Calls("transform", &element)), order);
    EXPECT_EQ(a.lastMatrix, m);
}

TEST_F(ProviderListFixture, LockSilencesOnlyTheOpenBroadcastOfItsOwner)
{
    RegisterAll();
    G3Obj shell, other, element;
    shell.LockExDataProvider();
    EXPECT_TRUE(shell.IsExDataProviderLocked());
    // The lock suppresses only this shell's open broadcast; set and transform still reach all
    // three providers.
    shell.ProviderOpenExData(&element);
    EXPECT_TRUE(log.empty());
    shell.ProviderSetExData(&element);
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    shell.ProviderTransformExData(&element, nullptr);
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    other.ProviderOpenExData(&element); // another object's lock is its own
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    shell.UnLockExDataProvider();
    shell.ProviderOpenExData(&element);
    EXPECT_EQ(log.size(), 3u);
}

// The pattern by which an operation replaces an element: the old element's
// values are loaded, the new elements opened, then the current value reset.
struct CurrentValueProvider : G3ExDataProvider {
    void DeleteData(void* r) override { delete static_cast<int*>(r); }
    void OnOpen(G3Obj* e) override
    {
        // A current value of 0 means that no value is loaded, so a stored 0 is never passed on.
        if (current)
            e->SetOutExData(this, new int(current));
    }
    void OnSet(G3Obj* e) override
    {
        // A null element, or one without a record, resets the current value to 0; this is how a
        // null set ends a replacement.
        void* r = e ? e->GetOutExData(this) : nullptr;
        current = r ? *static_cast<int*>(r) : 0;
    }
    int current = 0;
};

TEST(G3ObjBroadcastTest, ReplacementElementsInheritTheOldRecord)
{
    CurrentValueProvider p;
    long base = G3Obj::GetProviderCount();
    G3Obj::AddProvider(&p);
    G3Obj shell, old, made1, made2, later;
    old.SetOutExData(&p, new int(17));

    // Loads 17 from the old element; the two opens copy it into made1 and made2, and the null set
    // clears it, so later stays bare.
    shell.ProviderSetExData(&old);
    shell.ProviderOpenExData(&made1);
    shell.ProviderOpenExData(&made2);
    shell.ProviderSetExData(nullptr);
    shell.ProviderOpenExData(&later);

    ASSERT_NE(made1.GetOutExData(&p), nullptr);
    EXPECT_EQ(*static_cast<int*>(made1.GetOutExData(&p)), 17);
    EXPECT_EQ(*static_cast<int*>(made2.GetOutExData(&p)), 17);
    EXPECT_FALSE(later.IsOutExDataExist());

    // The shell's lock keeps new elements bare even with a current value.
    G3Obj made3;
    shell.ProviderSetExData(&old);
    shell.LockExDataProvider();
    shell.ProviderOpenExData(&made3);
    shell.UnLockExDataProvider();
    shell.ProviderSetExData(nullptr);
    EXPECT_FALSE(made3.IsOutExDataExist());

    EXPECT_TRUE(G3Obj::RemoveExDataProvider(&p));
    EXPECT_EQ(G3Obj::GetProviderCount(), base);
}

TEST(G3ObjTypeTest, PlainElementsAnswerZero)
{
    G3Obj o;
    G3Point p;
    G3Normal n;
    G3TexCoo t;
    for (G3Obj* e : {&o, static_cast<G3Obj*>(&p), static_cast<G3Obj*>(&n), static_cast<G3Obj*>(&t)})
        EXPECT_EQ(e->GetObjectType(), 0);
}

} // namespace
