/*
 * Tests GPointer's intrusive count: it starts at 0, and AddRef and Release step it. The Release
 * that takes it from 1 to 0 deletes the object, which the destructor reports through a caller's
 * counter.
 */
#include <trelvik/foundation/GPointer.h>

#include <gtest/gtest.h>

namespace {

struct Counted : GPointer {
    explicit Counted(int* counter) : deaths(counter) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(GPointerTest, TheReleaseFromOneDeletesTheObject) {
    int deaths = 0;
    Counted* p = new Counted(&deaths);
    EXPECT_EQ(p->RefCount(), 0);
    p->AddRef();
    p->AddRef();
    EXPECT_EQ(p->RefCount(), 2);
    p->Release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->RefCount(), 1);
    p->Release();
    EXPECT_EQ(deaths, 1);
}

TEST(GPointerTest, ReleaseAtZeroGoesNegativeWithoutDeleting) {
    int deaths = 0;
    // The object is on the stack, so a delete on Release would fail the run; deaths staying 0
    // shows no delete happens below zero.
    Counted object(&deaths);
    object.Release();
    EXPECT_EQ(object.RefCount(), -1);
    object.Release();
    EXPECT_EQ(object.RefCount(), -2);
    EXPECT_EQ(deaths, 0);
}

}  // namespace
