// Poly-edges and the provider of their extended edge data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// Every test leaves the process-wide current value empty again, so the
// poly-edges of later tests get no record by accident.
class PolyEdgeData : public ::testing::Test {
protected:
    PolyEdgeData() { M4Identity(m); }
    ~PolyEdgeData() override { G3Obj::ProviderSetExData(nullptr); }

    // Announces a new poly-edge to the registered providers as a shell does.
    G3PolyEdge* Open(G3PolyEdge* p) {
        owner.ProviderOpenExData(p);
        return p;
    }

    void SetCurrent(double gap) {
        G3PolyEdge tool;
        tool.SetExtEdgeData(nullptr, G3Point(0, 0, 0), G3Point(gap, 0, 0), G3Point(0, 1, 0),
                            G3Point(0, 0, 1), m);
    }

    G3Obj owner;
    double m[4][4];
};

TEST(G3PolyEdge, SegmentsAndClosedFlag) {
    G3Vertex a, b, c, d, e;
    G3Vertex* array[5] = {&e, &a, &b, &c, &d};
    G3PolyEdge p(3, 1);
    EXPECT_EQ(p.GetObjectType(), 1);
    EXPECT_EQ(p.GetVertexCount(), 3);
    EXPECT_EQ(p.GetEdges(array), array + 1);
    G3Vertex *s = nullptr, *t = nullptr;
    p.GetEdge(array, 0, &s, &t);
    EXPECT_EQ(s, &a);
    EXPECT_EQ(t, &b);
    p.GetEdge(array, 2, &s, &t);
    EXPECT_EQ(s, &c) << "the last segment runs from the last vertex";
    EXPECT_EQ(t, &a) << "back to the first";
    EXPECT_FALSE(p.GetClosed());
    p.SetFlags(0x40);
    p.SetClosed(true);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetFlags(), 0x41);
    p.SetClosed(false);
    EXPECT_EQ(p.GetFlags(), 0x40);
}

TEST(G3PolyEdge, DuplicateCopiesRunAndRootButNoRecords) {
    G3PolyEdge p(4, 7);
    p.SetId(3);
    p.SetFlags(1);
    G3PolyEdge* d = static_cast<G3PolyEdge*>(p.Duplicate());
    EXPECT_EQ(d->GetVertexCount(), 4);
    EXPECT_EQ(d->GetFirstIndex(), 7);
    EXPECT_EQ(d->GetId(), 3);
    EXPECT_TRUE(d->GetClosed());
    EXPECT_FALSE(d->IsOutExDataExist());
    delete d;
}

TEST_F(PolyEdgeData, CurrentValueReachesEveryPolyEdgeOpenedAfterwards) {
    m[3][0] = 5;
    SetCurrent(1.0);
    G3PolyEdgeDataProvider* provider = G3PolyEdgeDataProvider::GetInstance();
    EXPECT_GE(G3Obj::GetProviderId(provider), 0) << "registered on first use";
    const long id = G3Obj::GetProviderId(provider);
    SetCurrent(1.0);
    EXPECT_EQ(G3Obj::GetProviderId(provider), id) << "registered once";
    EXPECT_FALSE(provider->IsEmpty());
    G3PolyEdge a, b;
    Open(&a);
    Open(&b);
    for (G3PolyEdge* p : {&a, &b}) {
        G3Point q[4];
        double got[4][4];
        M4Identity(got);
        p->GetExtEdgeData(&q[0], &q[1], &q[2], &q[3], got);
        EXPECT_EQ(q[1].GetX(), 1.0);
        EXPECT_EQ(q[2].GetY(), 1.0);
        EXPECT_EQ(q[3].GetZ(), 1.0);
        EXPECT_EQ(got[3][0], 5.0);
        EXPECT_EQ(p->GetGraphic(), nullptr);
    }
    int host = 0;
    EXPECT_TRUE(a.SetGraphic(&host));
    EXPECT_EQ(a.GetGraphic(), &host);
    EXPECT_EQ(b.GetGraphic(), nullptr) << "records are not shared";
    // Reopening keeps the graphic and takes the new current value.
    m[3][0] = 6;
    SetCurrent(2.0);
    Open(&a);
    G3Point q[4];
    double got[4][4];
    a.GetExtEdgeData(&q[0], &q[1], &q[2], &q[3], got);
    EXPECT_EQ(q[1].GetX(), 2.0);
    EXPECT_EQ(got[3][0], 6.0);
    EXPECT_EQ(a.GetGraphic(), &host);
    // Other elements get nothing.
    G3Obj plain;
    owner.ProviderOpenExData(&plain);
    EXPECT_EQ(plain.GetOutExData(provider), nullptr);
}

TEST_F(PolyEdgeData, NearlyCoincidentFirstPointsLeaveTheValueEmpty) {
    SetCurrent(0.0005);
    EXPECT_TRUE(G3PolyEdgeDataProvider::GetInstance()->IsEmpty());
    G3PolyEdge p;
    Open(&p);
    EXPECT_EQ(p.GetGraphic(), nullptr);
    int host = 0;
    EXPECT_FALSE(p.SetGraphic(&host));
    G3Point q(7, 7, 7);
    double got[4][4];
    got[0][0] = 42;
    p.GetExtEdgeData(&q, &q, &q, &q, got);
    EXPECT_EQ(q.GetX(), 7.0) << "no record: outputs unchanged";
    EXPECT_EQ(got[0][0], 42.0);
}

TEST_F(PolyEdgeData, SetWithNullOrRecordlessPolyEdgeResetsTheValue) {
    SetCurrent(1.0);
    G3PolyEdge withRecord;
    Open(&withRecord);
    G3Obj::ProviderSetExData(nullptr);
    EXPECT_TRUE(G3PolyEdgeDataProvider::GetInstance()->IsEmpty());
    G3PolyEdge after;
    Open(&after);
    EXPECT_EQ(after.GetGraphic(), nullptr);
    EXPECT_FALSE(after.SetGraphic(&after));
    // Loading from a poly-edge with a record makes its value current again.
    G3Obj::ProviderSetExData(&withRecord);
    EXPECT_FALSE(G3PolyEdgeDataProvider::GetInstance()->IsEmpty());
    EXPECT_EQ(G3PolyEdgeDataProvider::GetInstance()->GetCurrentPoint(1).GetX(), 1.0);
    G3Obj::ProviderSetExData(&after);
    EXPECT_TRUE(G3PolyEdgeDataProvider::GetInstance()->IsEmpty());
    // A plain element leaves the value as it is.
    G3Obj::ProviderSetExData(&withRecord);
    G3Obj plain;
    G3Obj::ProviderSetExData(&plain);
    EXPECT_FALSE(G3PolyEdgeDataProvider::GetInstance()->IsEmpty());
}

TEST_F(PolyEdgeData, TransformMultipliesTheRecordMatrixAndKeepsThePoints) {
    m[0][0] = 2;
    SetCurrent(1.0);
    G3PolyEdge p;
    Open(&p);
    double t[4][4];
    M4Identity(t);
    t[3][0] = 1;
    t[3][1] = 2;
    t[3][2] = 3;
    G3Obj::ProviderTransformExData(&p, t);
    G3Point q[4];
    double got[4][4];
    p.GetExtEdgeData(&q[0], &q[1], &q[2], &q[3], got);
    EXPECT_EQ(got[0][0], 2.0);
    EXPECT_EQ(got[3][0], 1.0);
    EXPECT_EQ(got[3][1], 2.0);
    EXPECT_EQ(got[3][2], 3.0);
    EXPECT_EQ(got[3][3], 1.0);
    EXPECT_EQ(q[1].GetX(), 1.0);
    EXPECT_EQ(q[0].GetX(), 0.0);
}

// OnCopy only between surfaces; an element that claims to be one is enough.
class FakeSurface : public G3Obj {
public:
    int GetObjectType() override { return 2; }
};

TEST_F(PolyEdgeData, CopyBetweenSurfacesTakesPointsAndMatrixButNotTheGraphic) {
    G3PolyEdgeDataProvider* provider = G3PolyEdgeDataProvider::GetInstance();
    G3PolyEdgeDataProvider::Register();
    FakeSurface from, to;
    G3ExtEdgeData* record = new G3ExtEdgeData();
    record->points[1].SetX(3);
    record->matrix[2][2] = 4;
    int host = 0;
    record->graphic = &host;
    from.SetOutExData(provider, record);
    to.CopyExData(&from);
    const G3ExtEdgeData* copy = static_cast<const G3ExtEdgeData*>(to.GetOutExData(provider));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, record);
    EXPECT_EQ(copy->points[1].GetX(), 3.0);
    EXPECT_EQ(copy->matrix[2][2], 4.0);
    EXPECT_EQ(copy->graphic, nullptr);
    // Not between a surface and a poly-edge.
    G3PolyEdge p;
    p.CopyExData(&from);
    EXPECT_EQ(p.GetOutExData(provider), nullptr);
}

}  // namespace

// --- providers outlive static destruction ----------------------------------------

namespace {

// A surface that a host keeps until after the static objects are gone: it is
// deleted by a function that runs after every static destructor, when the
// broadcasts reach no provider any more but its own records still go back
// through the providers that made them.
G3Surface* g_lateSurface = nullptr;
int g_hostFirst = 0;
int g_hostSecond = 0;

__attribute__((destructor)) void DeleteLateSurface() {
    if (g_lateSurface == nullptr) return;
    delete g_lateSurface;
    g_lateSurface = nullptr;
    std::fputs("late surface deleted\n", stderr);
    std::fflush(stderr);
}

}  // namespace

// Gives a surface a hit datum and a poly-edge record, keeps it for the
// late deletion and ends the process.
[[noreturn]] void KeepASurfaceWithRecordsAndExit() {
    double m[4][4];
    M4Identity(m);
    G3PolyEdge tool;
    tool.SetExtEdgeData(nullptr, G3Point(0, 0, 0), G3Point(1, 0, 0), G3Point(0, 1, 0), G3Point(0, 0, 1), m);
    G3Surface* s = new G3Surface();
    s->SetExtAcisHitData(&g_hostFirst, &g_hostSecond);
    delete s;
    g_lateSurface = new G3Surface();
    g_lateSurface->AddVertex(0, 0, 0, 0);
    g_lateSurface->AddVertex(0, 1, 0, 0);
    int ids[2] = {0, 1};
    G3PolyEdge* p = g_lateSurface->AddPolyEdge(2, ids);
    void* first = nullptr;
    void* second = nullptr;
    g_lateSurface->GetExtAcisHitData(&first, &second);
    if (p == nullptr || !p->SetGraphic(&g_hostSecond) || first != &g_hostFirst) std::_Exit(3);
    std::exit(0);
}

TEST(G3PolyEdgeProvidersDeathTest, ServeElementsThatDieAfterTheStaticObjects) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(KeepASurfaceWithRecordsAndExit(), ::testing::ExitedWithCode(0), "late surface deleted");
}
