/*
 * Tests GRenderGraphicStoreInfo records. Its pool is a named GHeap, listed in GHeap's registry
 * with the record's size. The constructor zeroes every field it is not given, even in dirty
 * memory, and the setters round-trip. The record owns its luminance-frame collection: it deletes
 * the old one on replacement and the held one in its destructor.
 */
#include <trelvik/foundation/GRenderGraphicStoreInfo.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GMemoryAllocator.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Apart from the two constructor ids, every field must be zero or null, including the tag.
void ExpectFreshRecord(const GRenderGraphicStoreInfo& r, int renderId, int layerId) {
    EXPECT_EQ(r.GetRenderId(), renderId);
    EXPECT_EQ(r.GetLayerId(), layerId);
    EXPECT_EQ(r.GetListPos(), 0);
    EXPECT_EQ(r.GetGraphic(), 0);
    EXPECT_EQ(r.GetColor(), 0);
    EXPECT_EQ(r.GetPenWidth(), 0.0);
    EXPECT_EQ(r.GetGraphicID(), 0);
    EXPECT_EQ(r.GetLuminanceFrames(), nullptr);
    EXPECT_EQ(r.tag, 0u);
}

TEST(GRenderGraphicStoreInfoTest, RecordsComeFromTheirNamedPool) {
    GHeap* pool = GRenderGraphicStoreInfo::m_GRenderGraphicStoreInfoHeap;
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(std::string(pool->GetName()), "GRenderGraphicStoreInfo");
    EXPECT_EQ(pool->GetElemSize(), static_cast<int>(sizeof(GRenderGraphicStoreInfo)));
    bool listed = false;
    // The registry holds GObj pointers, so the pool is matched by address after the cast.
    for (int i = 0; i < GHeap::m_HeapList->size(); ++i)
        listed = listed || GHeap::m_HeapList->get(i) == reinterpret_cast<GObj*>(pool);
    EXPECT_TRUE(listed);

    auto* r = new GRenderGraphicStoreInfo(3, 9);
    ExpectFreshRecord(*r, 3, 9);
    delete r;
}

TEST(GRenderGraphicStoreInfoTest, EveryUnsetFieldStartsAtZeroWhereverTheRecordLives) {
    // Memory that is not zero-filled: an arena and a dirty buffer.
    GMemoryAllocator arena;
    // alloc(0) returns the current position without using space, so these 64 dirty bytes are
    // exactly where the record is placed next.
    std::memset(arena.alloc(0), 0xAB, 64);
    auto* inArena = new (&arena) GRenderGraphicStoreInfo(1, 2);
    ExpectFreshRecord(*inArena, 1, 2);
    // The destructor is called explicitly because the arena, not delete, releases this memory.
    inArena->~GRenderGraphicStoreInfo();

    alignas(GRenderGraphicStoreInfo) unsigned char buffer[sizeof(GRenderGraphicStoreInfo)];
    // Filling with 0xCD means any field the constructor does not set would read as nonzero.
    std::memset(buffer, 0xCD, sizeof buffer);
    auto* placed = new (static_cast<void*>(buffer)) GRenderGraphicStoreInfo(5, 6);
    ExpectFreshRecord(*placed, 5, 6);
    placed->~GRenderGraphicStoreInfo();
}

TEST(GRenderGraphicStoreInfoTest, AccessorsKeepWhatIsSet) {
    GRenderGraphicStoreInfo* r = new GRenderGraphicStoreInfo(1, 2);
    r->SetListPos(17);
    r->SetGraphic(-4);
    r->SetColor(0x00ff8800);
    r->SetPenWidth(0.25);
    // 9876543210 does not fit in 32 bits, so the round-trip needs a 64-bit long.
    r->SetGraphicID(9876543210L);
    EXPECT_EQ(r->GetListPos(), 17);
    EXPECT_EQ(r->GetGraphic(), -4);
    EXPECT_EQ(r->GetColor(), 0x00ff8800);
    EXPECT_EQ(r->GetPenWidth(), 0.25);
    EXPECT_EQ(r->GetGraphicID(), 9876543210L);
    EXPECT_EQ(r->GetRenderId(), 1);
    EXPECT_EQ(r->GetLayerId(), 2);
    delete r;
}

// Under the sanitizers a second delete or a lost collection fails the run.
TEST(GRenderGraphicStoreInfoTest, LuminanceFramesAreOwnedOnce) {
    GRenderGraphicStoreInfo* r = new GRenderGraphicStoreInfo(1, 2);
    GArrayCollection* first = new GArrayCollection();
    r->SetLuminanceFrames(first);
    EXPECT_EQ(r->GetLuminanceFrames(), first);
    // Setting the same collection again must not delete it, or the add below would touch freed
    // memory.
    r->SetLuminanceFrames(first);  // already held: nothing happens
    EXPECT_EQ(r->GetLuminanceFrames(), first);
    first->add(nullptr);  // still alive
    EXPECT_EQ(first->size(), 1);

    GArrayCollection* second = new GArrayCollection(4, 4);
    r->SetLuminanceFrames(second);  // deletes first
    EXPECT_EQ(r->GetLuminanceFrames(), second);
    r->SetLuminanceFrames(nullptr);  // deletes second
    EXPECT_EQ(r->GetLuminanceFrames(), nullptr);
    // This collection is left held, so only the record's destructor can free it.
    r->SetLuminanceFrames(new GArrayCollection());
    delete r;  // deletes the one held
}

}  // namespace
