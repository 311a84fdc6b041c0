/*
 * Checks GDynamicResourceProvider, which keeps data made by CreateResourceData for each resource
 * pointer and passes each change down a tree of listening providers. A provider built with a
 * parent, or added with AddListener, becomes one of that parent's listeners. When the parent makes
 * data for a resource, each listener, last added first, takes that data object as a resource of
 * its own and makes its own data for it. Removal runs the other way: listeners release their data
 * before the parent releases its own. LoggingProvider writes each create and release into a shared
 * log, so the tests can compare call orders.
 */
#include <trelvik/foundation/GDynamicResourceProvider.h>

#include <trelvik/foundation/GCollection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Data made for a resource: remembers which provider made it and from what.
struct Data : GObj {
    // resource is only kept for comparison, so tests can read back which resource the data was
    // made for.
    Data(const std::string& who, GObj* from) : maker(who), resource(from) {}
    std::string maker;
    GObj* resource;
};

// A provider that logs every call as "name:create" / "name:release" and
// owns the data objects it makes until it releases them.
class LoggingProvider : public GDynamicResourceProvider {
public:
    // Passing a parent to the base makes this provider one of that parent's listeners.
    LoggingProvider(std::string n, std::vector<std::string>* log,
                    GDynamicResourceProvider* parentProvider = nullptr)
        : GDynamicResourceProvider(parentProvider), name(std::move(n)), calls(log) {}

    GObj* CreateResourceData(GObj* resource) override {
        calls->push_back(name + ":create");
        created.push_back(resource);
        // The new Data belongs to this provider until ReleaseResourceData deletes it.
        return new Data(name, resource);
    }
    void ReleaseResourceData(GObj* data) override {
        // A null data pointer arrives when nothing was found for the resource, and is logged
        // apart.
        calls->push_back(name + (data ? ":release" : ":release-null"));
        released.push_back(data ? static_cast<Data*>(data)->resource : nullptr);
        delete data;
    }

    GDynamicResourceProvider* Parent() const { return parent; }
    // GetResource fills two lists with matching indices, resource i paired with data i, so a
    // linear search over the first finds the data.
    GObj* DataOf(GObj* resource) {
        GArrayCollection resources, datas;
        GetResource(&resources, &datas);
        for (int i = 0; i < resources.size(); ++i)
            if (resources.get(i) == resource)
                return datas.get(i);
        return nullptr;
    }
    int Count() {
        GArrayCollection datas;
        // Only the first list is asked for; its size is the number of resources.
        GetResource(&datas);
        return datas.size();
    }

    std::string name;
    std::vector<std::string>* calls;
    std::vector<GObj*> created;
    std::vector<GObj*> released;
};

TEST(GDynamicResourceProviderTest, AddResourceHandsTheDataToListenersLastFirst) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider first("first", &log, &root);
    LoggingProvider second("second", &log, &root);
    EXPECT_EQ(first.Parent(), &root);

    GObj resource;
    root.AddResource(&resource);
    // second was added after first but is told first.
    EXPECT_EQ(log, (std::vector<std::string>{"root:create", "second:create", "first:create"}));
    GObj* data = root.DataOf(&resource);
    ASSERT_NE(data, nullptr);
    // Each listener keeps the parent's data object as its resource.
    ASSERT_EQ(first.created.size(), 1u);
    // first's resource is root's data object, not the original resource.
    EXPECT_EQ(first.created[0], data);
    EXPECT_EQ(second.created[0], data);
    // first keeps data of its own under root's data object.
    EXPECT_NE(first.DataOf(data), nullptr);
    EXPECT_FALSE(root.IsEmpty());

    log.clear();
    root.RemoveResource(&resource);
    // Listeners are told before the data is released.
    EXPECT_EQ(log, (std::vector<std::string>{"second:release", "first:release", "root:release"}));
    // first releases the data it made for root's data object.
    EXPECT_EQ(first.released, (std::vector<GObj*>{data}));
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
}

TEST(GDynamicResourceProviderTest, DataFlowsDownATreeOfThreeLevels) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider child("child", &log, &root);
    LoggingProvider grandchild("grandchild", &log, &child);
    GObj resource;
    root.AddResource(&resource);
    GObj* rootData = root.DataOf(&resource);
    GObj* childData = child.DataOf(rootData);
    ASSERT_NE(childData, nullptr);
    // grandchild's resource is child's data, two steps from the original resource.
    EXPECT_EQ(grandchild.created, (std::vector<GObj*>{childData}));
    root.Clear();
    EXPECT_TRUE(grandchild.IsEmpty());
    // Clear on the root reaches down to the grandchild, and the root releases its own data last.
    EXPECT_EQ(log.back(), "root:release");
}

TEST(GDynamicResourceProviderTest, RemovingAMissingResourcePassesNullOn) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider listener("listener", &log, &root);
    GObj stranger;
    root.RemoveResource(&stranger);
    // The listener looks null up as a resource, finds nothing, passes null.
    EXPECT_EQ(log, (std::vector<std::string>{"listener:release-null", "root:release-null"}));
}

TEST(GDynamicResourceProviderTest, AddingAResourceAgainReleasesItsOldDataFirst) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider listener("listener", &log, &root);
    GObj resource;
    root.AddResource(&resource);
    GObj* oldData = root.DataOf(&resource);
    log.clear();

    // Re-adding runs a full removal through the tree before the fresh create, so each count stays
    // at 1.
    root.AddResource(&resource);
    EXPECT_EQ(log, (std::vector<std::string>{"listener:release", "root:release", "root:create",
                                             "listener:create"}));
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(listener.Count(), 1);
    EXPECT_EQ(listener.released, (std::vector<GObj*>{oldData}));
    // The released root data's resource is the original resource.
    EXPECT_EQ(root.released, (std::vector<GObj*>{&resource}));
    // Clear releases the remaining data, which the providers own.
    root.Clear();
}

TEST(GDynamicResourceProviderTest, SetResourceDataTellsNobody) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider listener("listener", &log, &root);
    GObj resource;
    Data* data = new Data("host", &resource);
    // The data is installed directly: no create call and no update to the listener.
    root.SetResourceData(&resource, data);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(root.DataOf(&resource), data);
    EXPECT_TRUE(listener.IsEmpty());
    root.RemoveResource(&resource);  // releases (deletes) the data
    EXPECT_EQ(root.released, (std::vector<GObj*>{&resource}));
}

TEST(GDynamicResourceProviderTest, ClearReleasesEveryResourceAndEmptiesTheTree) {
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    LoggingProvider listener("listener", &log, &root);
    GObj resources[3];
    for (GObj& r : resources)
        root.AddResource(&r);
    EXPECT_EQ(root.Count(), 3);

    GArrayCollection keys, datas;
    root.GetResource(&keys, &datas);
    ASSERT_EQ(keys.size(), 3);
    // The pairs line up: each data's resource is the key at the same index.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<Data*>(datas.get(i))->resource, keys.get(i));
    root.GetResource(nullptr, nullptr);  // either list may be absent

    root.Clear();
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_TRUE(listener.IsEmpty());
    EXPECT_EQ(root.released.size(), 3u);
    EXPECT_EQ(listener.released.size(), 3u);
    // The release order is not checked, only that each resource was released.
    for (GObj& r : resources)
        EXPECT_NE(std::find(root.released.begin(), root.released.end(), &r), root.released.end());
}

TEST(GDynamicResourceProviderTest, DistinctAddressesAreDistinctResources) {
    // Two resources 4 GiB apart share a bucket and the low 32 bits of their
    // address; they must still be told apart. The addresses are only
    // compared, never followed.
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "needs 64-bit addresses";
    std::vector<std::string> log;
    LoggingProvider root("root", &log);
    GObj anchor;
    // anchor gives a real address, and high lies 2^32 above it.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(&anchor);
    GObj* low = reinterpret_cast<GObj*>(base);
    GObj* high = reinterpret_cast<GObj*>(base + (std::uintptr_t{1} << 32));
    root.AddResource(low);
    root.AddResource(high);
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"root:create", "root:create"}));
    EXPECT_EQ(static_cast<Data*>(root.DataOf(high))->resource, high);
    root.RemoveResource(low);
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(static_cast<Data*>(root.DataOf(high))->resource, high);
    root.Clear();
}

TEST(GDynamicResourceProviderTest, ListenersComeAndGoInEitherOrder) {
    std::vector<std::string> log;
    // Heap objects let the test choose the order of deletion.
    auto* root = new LoggingProvider("root", &log);
    auto* early = new LoggingProvider("early", &log, root);
    auto* late = new LoggingProvider("late", &log, root);

    // A listener deleted first leaves its parent, which no longer calls it.
    delete early;
    GObj resource;
    root->AddResource(&resource);
    // early no longer appears in the log.
    EXPECT_EQ(log, (std::vector<std::string>{"root:create", "late:create"}));
    root->Clear();
    late->Clear();

    // A parent deleted first detaches its listeners, which can then be
    // deleted without reaching the freed parent.
    delete root;
    // Deleting root cleared late's parent.
    EXPECT_EQ(late->Parent(), nullptr);
    delete late;
}

TEST(GDynamicResourceProviderTest, RemoveListenerDropsItsLastOccurrence) {
    std::vector<std::string> log;
    LoggingProvider a("a", &log);
    LoggingProvider b("b", &log);
    LoggingProvider root("root", &log);
    root.AddListener(&a);
    root.AddListener(&b);
    root.AddListener(&a);
    // The list was a, b, a, and the later a goes.
    root.RemoveListener(&a);  // listeners now a, b
    GObj resource;
    root.AddResource(&resource);
    // Listeners are told last first: b, then a.
    EXPECT_EQ(log, (std::vector<std::string>{"root:create", "b:create", "a:create"}));
    root.Clear();
}

}  // namespace
