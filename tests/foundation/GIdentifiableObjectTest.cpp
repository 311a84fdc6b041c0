/*
 * Checks that a GIdentifiableObject starts with id -1, that a value beyond 32 bits round-trips,
 * and that copies keep their id when the source later changes.
 */
#include <trelvik/foundation/GIdentifiableObject.h>

#include <gtest/gtest.h>

namespace {

TEST(GIdentifiableObjectTest, IdIsUnsetUntilSetAndCopiesCarryIt) {
    GIdentifiableObject a;
    EXPECT_EQ(a.GetId(), -1);
    a.SetId(1234567890123L);
    EXPECT_EQ(a.GetId(), 1234567890123L);
    GIdentifiableObject b(a);
    EXPECT_EQ(b.GetId(), 1234567890123L);
    GIdentifiableObject c;
    c = a;
    EXPECT_EQ(c.GetId(), 1234567890123L);
    a.SetId(5);
    EXPECT_EQ(b.GetId(), 1234567890123L);
}

}  // namespace
