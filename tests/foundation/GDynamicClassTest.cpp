/*
 * Checks that GDynamicClass::Load opens a plug-in library, takes an object from it and fills the
 * out-pointer, and that Unload deletes that object and closes the library unless the plug-in asks
 * to stay loaded. IsMapped asks the system loader whether a library is in the process. Export
 * reaches test hooks inside the sample plug-in through dlsym on the object's library handle. Each
 * Load takes its own library reference, so the library stays mapped until the last object made
 * from it is unloaded. A failed Load must answer 0, write null and leave no library mapped.
 */
#include <trelvik/foundation/GDynamicClass.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

// Paths of the test plug-ins, given to the test as macros.
const char* const kSample = TRELVIK_TEST_SAMPLEPLUGIN_PATH;
const char* const kNoFactory = TRELVIK_TEST_NOFACTORYPLUGIN_PATH;
const char* const kNullFactory = TRELVIK_TEST_NULLFACTORYPLUGIN_PATH;

// Asks the system loader, without loading anything, whether the library is
// mapped in the process.
bool IsMapped(const char* path) {
    // With RTLD_NOLOAD, dlopen only answers for a library already loaded, but it then takes a
    // reference, which dlclose gives back at once.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

template <typename F>
F Export(GDynamicClass* object, const char* name) {
    // Looks the symbol up in the object's own library handle and casts it to the function type F.
    return reinterpret_cast<F>(dlsym(object->GetLibrary(), name));
}

// A non-null pointer that is never followed, so a test can see Load overwrite its out-pointer.
GDynamicClass* const kGarbage = reinterpret_cast<GDynamicClass*>(0x10);

TEST(GDynamicClassTest, LoadMakesThePluginObjectAndUnloadReleasesTheLibrary) {
    ASSERT_FALSE(IsMapped(kSample));
    GDynamicClass* object = kGarbage;
    ASSERT_EQ(GDynamicClass::Load(&object, kSample), 1);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(IsMapped(kSample));

    EXPECT_STREQ(object->___GetClassName(), "SamplePlugin");
    EXPECT_EQ(object->GetType(), 42);
    EXPECT_STREQ(object->GetName(), "sample");
    EXPECT_EQ(object->IsLoaded(), 1);
    EXPECT_NE(object->GetLibrary(), nullptr);
    ASSERT_NE(object->GetDllName(), nullptr);
    EXPECT_STREQ(object->GetDllName(), kSample);
    // Same text at another address: the object keeps its own copy of the path.
    EXPECT_NE(object->GetDllName(), kSample);  // a private copy
    // Load takes no reference on the object itself.
    EXPECT_EQ(object->RefCount(), 0);

    int destroyed = 0;
    // The plug-in will count its object's destruction into destroyed.
    Export<void (*)(int*)>(object, "SamplePluginReportDestruction")(&destroyed);
    GDynamicClass::Unload(&object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsMapped(kSample));
}

TEST(GDynamicClassTest, EachLoadMakesItsOwnObjectAndTheLibraryStaysUntilTheLastUnload) {
    GDynamicClass* first = nullptr;
    GDynamicClass* second = nullptr;
    ASSERT_EQ(GDynamicClass::Load(&first, kSample), 1);
    ASSERT_EQ(GDynamicClass::Load(&second, kSample), 1);
    EXPECT_NE(first, second);
    GDynamicClass::Unload(&first);
    EXPECT_TRUE(IsMapped(kSample));
    EXPECT_EQ(second->GetType(), 42);  // its code is still there
    GDynamicClass::Unload(&second);
    EXPECT_FALSE(IsMapped(kSample));
}

TEST(GDynamicClassTest, UnloadKeepsTheLibraryWhenThePluginAsksForIt) {
    GDynamicClass* object = nullptr;
    ASSERT_EQ(GDynamicClass::Load(&object, kSample), 1);
    int destroyed = 0;
    Export<void (*)(int*)>(object, "SamplePluginReportDestruction")(&destroyed);
    // With this hook set to 0, Unload deletes the object but leaves the library open.
    Export<void (*)(int)>(object, "SamplePluginSetMayBeUnload")(0);
    // Taken before Unload, which deletes the object.
    void* library = object->GetLibrary();

    GDynamicClass::Unload(&object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(IsMapped(kSample));

    // The reference Load took is the plug-in's to give back.
    dlclose(library);
    EXPECT_FALSE(IsMapped(kSample));
}

TEST(GDynamicClassTest, LoadFailsAndLeavesNothingLoaded) {
    struct Case {
        const char* what;
        const char* path;
    };
    // The text after the last '/' of the sample path.
    const std::string bareName = std::strrchr(kSample, '/') + 1;
    const Case cases[] = {
        {"no NewInstance export", kNoFactory},
        {"NewInstance answers null", kNullFactory},
        {"no file", "/nonexistent/libnothing.so"},
        {"not a library", __FILE__},
        // Only the host's path is used: no folder is searched for a bare name.
        {"bare file name", bareName.c_str()},
        {"empty path", ""},
        {"null path", nullptr},
    };
    for (const Case& c : cases) {
        // Starting from kGarbage shows that each failure writes null instead of leaving the old
        // value.
        GDynamicClass* object = kGarbage;
        EXPECT_EQ(GDynamicClass::Load(&object, c.path), 0) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    EXPECT_FALSE(IsMapped(kNoFactory));
    EXPECT_FALSE(IsMapped(kNullFactory));
    EXPECT_FALSE(IsMapped(kSample));
}

TEST(GDynamicClassTest, TestExistsLooksForAFile) {
    EXPECT_EQ(GDynamicClass::TestExists(kSample), 1);
    // Any existing file counts, even one that is not a library.
    EXPECT_EQ(GDynamicClass::TestExists(__FILE__), 1);
    EXPECT_EQ(GDynamicClass::TestExists("/nonexistent/libnothing.so"), 0);
    EXPECT_EQ(GDynamicClass::TestExists(""), 0);
    EXPECT_EQ(GDynamicClass::TestExists(nullptr), 0);
}

TEST(GDynamicClassTest, UnloadOfNullDoesNothing) {
    GDynamicClass* object = nullptr;
    GDynamicClass::Unload(&object);
    EXPECT_EQ(object, nullptr);
}

TEST(GDynamicClassTest, BaseClassAnswersItsDefaults) {
    GDynamicClass plain;
    EXPECT_STREQ(plain.___GetClassName(), "GDynamicClass");
    EXPECT_EQ(plain.GetType(), 0);
    EXPECT_STREQ(plain.GetName(), "");
    EXPECT_EQ(plain.MayBeUnload(), 1);
    EXPECT_EQ(plain.IsLoaded(), 0);
    EXPECT_EQ(plain.GetLibrary(), nullptr);
    EXPECT_EQ(plain.GetDllName(), nullptr);
    // The count is bookkeeping only: nothing is deleted at 0 or below.
    plain.AddRef();
    plain.AddRef();
    plain.Release();
    plain.Release();
    plain.Release();
    EXPECT_EQ(plain.RefCount(), -1);
}

TEST(GDynamicClassTest, DummyCopiesItsTextsAndUnloadsWithoutALibrary) {
    char name[] = "dummy";
    char dll[] = "/opt/host/dummy.so";
    // The texts are copied at construction, as the changes to name and dll just after it show.
    GDynamicClass* object = new GDummyDynamicClass(name, dll, 7);
    name[0] = 'X';
    dll[0] = 'X';
    EXPECT_STREQ(object->___GetClassName(), "GDummyDynamicClass");
    EXPECT_STREQ(object->GetName(), "dummy");
    EXPECT_STREQ(object->GetDllName(), "/opt/host/dummy.so");
    EXPECT_EQ(object->GetType(), 7);
    EXPECT_EQ(object->IsLoaded(), 0);
    EXPECT_EQ(object->MayBeUnload(), 1);
    GDynamicClass::Unload(&object);  // deletes it; nothing to release
    EXPECT_EQ(object, nullptr);
}

}  // namespace
