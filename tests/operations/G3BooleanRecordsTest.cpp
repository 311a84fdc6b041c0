// Boolean work records: attached to every vertex and facet by OpenBoolean,
// handed to elements added meanwhile, cut lists released with their facet,
// and every link into the records cleared by CloseBoolean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::MakeBox;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

void ExpectBoxNear(const GEnvelope* box, const double* lo, const double* hi) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_DOUBLE_EQ(box->GetMin()[a], lo[a]) << "axis " << a;
        EXPECT_DOUBLE_EQ(box->GetMax()[a], hi[a]) << "axis " << a;
    }
}

G3IntervalList* OneCut(double x0, double x1) {
    G3IntervalList* cut = new G3IntervalList(0, 1, 0);
    double p[3] = {x0, 0.0, 0.0};
    double q[3] = {x1, 0.0, 0.0};
    cut->AddInterval(p, q);
    return cut;
}

TEST(G3BooleanRecords, OpenGivesEveryFacetItsWidenedBoxAndEveryVertexAClass) {
    std::unique_ptr<G3Surface> box(MakeBox(0.0, 0.0, 0.0, 2.0, 3.0, 4.0));
    G3BooleanCalculator::OpenBoolean(box.get());
    ASSERT_NE(box->GetExDataProvider(), nullptr);
    const double m = 1e-5;
    // Facets in the order bottom, top, y0, y1, x0, x1.
    const double lo[6][3] = {{0, 0, 0}, {0, 0, 4}, {0, 0, 0}, {0, 3, 0}, {0, 0, 0}, {2, 0, 0}};
    const double hi[6][3] = {{2, 3, 0}, {2, 3, 4}, {2, 0, 4}, {2, 3, 4}, {0, 3, 4}, {2, 3, 4}};
    for (int i = 0; i < 6; ++i) {
        G3BooleanFacetData* r = G3BooleanFacetData::Of(FacetAt(box.get(), i));
        ASSERT_NE(r, nullptr);
        const double l[3] = {lo[i][0] - m, lo[i][1] - m, lo[i][2] - m};
        const double h[3] = {hi[i][0] + m, hi[i][1] + m, hi[i][2] + m};
        ExpectBoxNear(r->GetBox(), l, h);
        EXPECT_EQ(r->GetClass(), SURF_UNKNOWN);
        EXPECT_EQ(r->GetCuts(), nullptr);
    }
    for (int i = 0; i < box->GetVertexCount(); ++i) {
        G3BooleanVertexData* r = G3BooleanVertexData::Of(VertexAt(box.get(), i));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetClass(), SURF_UNKNOWN);
    }
    // Classes are per element.
    G3BooleanVertexData::Of(VertexAt(box.get(), 3))->SetClass(SURF_IN);
    G3BooleanFacetData::Of(FacetAt(box.get(), 2))->SetClass(SURF_ON_OPPOSITE);
    EXPECT_EQ(G3BooleanVertexData::Of(VertexAt(box.get(), 2))->GetClass(), SURF_UNKNOWN);
    EXPECT_EQ(G3BooleanFacetData::Of(FacetAt(box.get(), 1))->GetClass(), SURF_UNKNOWN);

    G3BooleanCalculator::CloseBoolean(box.get());
    EXPECT_EQ(box->GetExDataProvider(), nullptr);
    EXPECT_TRUE(trelvik_test::IsClosedSolid(box.get(), 24.0, 2));
}

TEST(G3BooleanRecords, ElementsAddedWhileAttachedGetRecordsOfTheirShapeThen) {
    std::unique_ptr<G3Surface> box(MakeBox());
    G3BooleanCalculator::OpenBoolean(box.get());
    G3Vertex* a = box->AddVertex(5.0, 5.0, 5.0);
    G3Vertex* b = box->AddVertex(6.0, 5.0, 5.0);
    G3Vertex* c = box->AddVertex(6.0, 7.0, 5.0);
    ASSERT_NE(G3BooleanVertexData::Of(a), nullptr);
    EXPECT_EQ(G3BooleanVertexData::Of(a)->GetClass(), SURF_UNKNOWN);
    G3Vertex* tri[3] = {a, b, c};
    G3Facet* f = box->AddFacet(3, tri, 1);
    ASSERT_NE(f, nullptr);
    G3BooleanFacetData* r = G3BooleanFacetData::Of(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetClass(), SURF_UNKNOWN);
    // The box is the facet's as it was when added, and stays so.
    const double m = 1e-5;
    const double lo[3] = {5.0 - m, 5.0 - m, 5.0 - m};
    const double hi[3] = {6.0 + m, 7.0 + m, 5.0 + m};
    ExpectBoxNear(r->GetBox(), lo, hi);
    c->SetZ(9.0);
    ExpectBoxNear(r->GetBox(), lo, hi);
    G3BooleanCalculator::CloseBoolean(box.get());
}

TEST(G3BooleanRecords, CutListsGoWithTheirFacetOrWithTheRecords) {
    // Run under the sanitizers: a cut list that leaks or is freed twice
    // shows there.
    std::unique_ptr<G3Surface> box(MakeBox());
    G3BooleanCalculator::OpenBoolean(box.get());
    G3Facet* top = FacetAt(box.get(), 1);
    G3BooleanFacetData* r = G3BooleanFacetData::Of(top);
    std::unique_ptr<G3IntervalList> first(OneCut(0.0, 0.5));
    std::unique_ptr<G3IntervalList> second(OneCut(0.25, 1.0));
    r->AddCuts(first.get());
    G3IntervalList* cuts = r->GetCuts();
    ASSERT_NE(cuts, nullptr);
    r->AddCuts(second.get());
    EXPECT_EQ(r->GetCuts(), cuts) << "later cuts merge into the same list";
    EXPECT_EQ(cuts->GetIntervalList()->size(), 2) << "merged, not yet united";

    // A removed facet loses its cut list at once; its record stays.
    box->RemoveFacet(top);
    EXPECT_EQ(r->GetCuts(), nullptr);

    // A facet still cut when the records close gives its list back too.
    G3BooleanFacetData::Of(FacetAt(box.get(), 0))->AddCuts(first.get());
    G3BooleanCalculator::CloseBoolean(box.get());
}

// Every interval end and loose point of a list, with its owner, in order.
std::vector<double> CutText(G3IntervalList* list, std::vector<GObj*>* owners) {
    std::vector<double> out = {static_cast<double>(list->GetFirstAxis()), static_cast<double>(list->GetSecondAxis()),
                               static_cast<double>(list->GetMainCoo())};
    GArrayCollection* points = list->GetPointList();
    for (int k = 0; k < points->size(); ++k) {
        G3Point* p = static_cast<G3Point*>(points->get(k));
        out.insert(out.end(), p->GetXYZ(), p->GetXYZ() + 3);
        owners->push_back(p->GetExData());
    }
    out.push_back(-1.0);
    GArrayCollection* intervals = list->GetIntervalList();
    for (int k = 0; k < intervals->size(); ++k) {
        G3Interval* piece = static_cast<G3Interval*>(intervals->get(k));
        out.insert(out.end(), piece->GetXYZ1(), piece->GetXYZ1() + 3);
        out.insert(out.end(), piece->GetXYZ2(), piece->GetXYZ2() + 3);
        owners->push_back(piece->GetOwner1());
        owners->push_back(piece->GetOwner2());
    }
    return out;
}

TEST(G3BooleanRecords, TakingCutsLeavesTheSameListAsCopyingThem) {
    // Two facets' records fed the same random cut lists, one by copies and
    // one by moving the pieces out; the lists built from them agree too.
    std::unique_ptr<G3Surface> box(MakeBox());
    G3BooleanCalculator::OpenBoolean(box.get());
    G3BooleanFacetData* copied = G3BooleanFacetData::Of(FacetAt(box.get(), 0));
    G3BooleanFacetData* taken = G3BooleanFacetData::Of(FacetAt(box.get(), 1));
    std::mt19937 random(9127);
    std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
    std::uniform_int_distribution<int> count(0, 4);
    GObj owner(7);
    for (int round = 0; round < 40; ++round) {
        const int axis = round % 3;
        G3IntervalList more((axis + 1) % 3, (axis + 2) % 3, axis);
        for (int k = count(random); k > 0; --k) {
            double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
            double q[3] = {coordinate(random), coordinate(random), coordinate(random)};
            more.AddInterval(p, k % 2 == 0 ? &owner : nullptr, q, nullptr);
        }
        for (int k = count(random); k > 0; --k) {
            double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
            more.AddPoint(p, k % 2 == 0 ? &owner : nullptr);
        }
        copied->AddCuts(&more);
        taken->TakeCuts(&more);
        EXPECT_TRUE(more.IsEmpty()) << "round " << round;
        std::vector<GObj*> dummy;
        EXPECT_EQ(CutText(&more, &dummy)[2], static_cast<double>(axis)) << "the axes stay";
        std::vector<GObj*> copiedOwners, takenOwners;
        ASSERT_EQ(CutText(copied->GetCuts(), &copiedOwners), CutText(taken->GetCuts(), &takenOwners))
            << "round " << round;
        EXPECT_EQ(copiedOwners, takenOwners) << "round " << round;
        if (round % 5 == 4) {
            copied->GetCuts()->BuildIntervals();
            taken->GetCuts()->BuildIntervals();
            copiedOwners.clear();
            takenOwners.clear();
            ASSERT_EQ(CutText(copied->GetCuts(), &copiedOwners), CutText(taken->GetCuts(), &takenOwners))
                << "built, round " << round;
            EXPECT_EQ(copiedOwners, takenOwners);
        }
    }
    G3BooleanCalculator::CloseBoolean(box.get());
}

TEST(G3BooleanRecords, CloseClearsEveryLinkIntoTheRecordsAndNoCopyCarriesOne) {
    std::unique_ptr<G3Surface> box(MakeBox());
    GObj foreign;
    G3BooleanCalculator::OpenBoolean(box.get());
    // One vertex's link is taken over by another user in the meantime: it is
    // not the records' to clear.
    VertexAt(box.get(), 5)->SetExData(&foreign);
    G3BooleanCalculator::CloseBoolean(box.get());
    for (int i = 0; i < box->GetVertexCount(); ++i)
        EXPECT_EQ(VertexAt(box.get(), i)->GetExData(), i == 5 ? &foreign : nullptr) << "vertex " << i;
    for (int i = 0; i < box->GetFacetCount(); ++i)
        EXPECT_EQ(FacetAt(box.get(), i)->GetExData(), nullptr) << "facet " << i;
    VertexAt(box.get(), 5)->SetExData(nullptr);

    std::unique_ptr<G3Surface> copy(static_cast<G3Surface*>(box->Duplicate()));
    for (int i = 0; i < copy->GetFacetCount(); ++i) EXPECT_EQ(FacetAt(copy.get(), i)->GetExData(), nullptr);
    for (int i = 0; i < copy->GetVertexCount(); ++i) EXPECT_EQ(VertexAt(copy.get(), i)->GetExData(), nullptr);

    // Reopening works on the same surface.
    G3BooleanCalculator::OpenBoolean(box.get());
    EXPECT_NE(G3BooleanFacetData::Of(FacetAt(box.get(), 0)), nullptr);
    G3BooleanCalculator::CloseBoolean(box.get());
    EXPECT_EQ(FacetAt(box.get(), 0)->GetExData(), nullptr);
}

TEST(G3BooleanRecords, CloseClearsExactlyTheOwnRecordsOverManyArenaBlocks) {
    // Enough elements for the records to fill many arena blocks; some links
    // are then taken over by another surface's records, by a plain object,
    // or by an address inside one of the own records (none of which is an
    // own record), and the rest keep their own record.
    std::unique_ptr<G3Surface> sheet(trelvik_test::MakeGridSheet(80, 80)), other(MakeBox());
    G3BooleanCalculator::OpenBoolean(sheet.get());
    G3BooleanCalculator::OpenBoolean(other.get());
    GObj foreign;
    std::mt19937 rng(77);
    std::vector<G3Obj*> elements;
    for (int i = 0; i < sheet->GetVertexCount(); ++i) elements.push_back(VertexAt(sheet.get(), i));
    for (int i = 0; i < sheet->GetFacetCount(); ++i) elements.push_back(FacetAt(sheet.get(), i));
    std::vector<GObj*> expected(elements.size(), nullptr);
    for (std::size_t n = 0; n < elements.size(); ++n) {
        GObj* own = elements[n]->GetExData();
        ASSERT_NE(own, nullptr);
        GObj* replacement = nullptr;
        switch (rng() % 5) {
            case 0: replacement = &foreign; break;
            case 1: replacement = FacetAt(other.get(), static_cast<int>(rng() % 6))->GetExData(); break;
            case 2: replacement = VertexAt(other.get(), static_cast<int>(rng() % 8))->GetExData(); break;
            case 3: replacement = reinterpret_cast<GObj*>(reinterpret_cast<char*>(own) + 8); break;
            default: break;
        }
        if (replacement != nullptr) {
            elements[n]->SetExData(replacement);
            expected[n] = replacement;
        }
    }
    G3BooleanCalculator::CloseBoolean(sheet.get());
    for (std::size_t n = 0; n < elements.size(); ++n) {
        ASSERT_EQ(elements[n]->GetExData(), expected[n]) << "element " << n;
        elements[n]->SetExData(nullptr);
    }
    G3BooleanCalculator::CloseBoolean(other.get());
}

// Attaching with the planes formed on the way gives each facet the plane
// and the record box that forming the planes first and attaching after
// gives, bit for bit: on spheres whose vertices are moved at random (loops
// of three and four corners, not flat), with a loop of collinear corners
// (the zero plane's fallback) and a facet of many corners.
TEST(G3BooleanRecords, PlanesFormedOnTheWayMatchPlanesFormedFirst) {
    std::mt19937 random(1812);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    auto same = [](const double* a, const double* b, int n) { return std::memcmp(a, b, n * sizeof(double)) == 0; };
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        std::unique_ptr<G3Surface> source(trelvik_test::MakeSphere(6 + trial, 3 + trial % 5, 0.5 + 0.25 * trial));
        for (int i = 0; i < source->GetVertexCount(); ++i) {
            G3Vertex* v = VertexAt(source.get(), i);
            v->SetX(v->GetX() + jitter(random));
            v->SetY(v->GetY() + jitter(random));
            v->SetZ(v->GetZ() + jitter(random));
        }
        // A sliver of collinear corners and a fan-sized loop beside the sphere.
        G3Vertex* line[3] = {source->AddVertex(5, 0, 0), source->AddVertex(6, 1, 1), source->AddVertex(7, 2, 2)};
        ASSERT_NE(source->AddFacet(3, line, 1), nullptr);
        G3Vertex* ring[20];
        for (int k = 0; k < 20; ++k)
            ring[k] = source->AddVertex(10 + std::cos(0.1 * 3.14159 * k), std::sin(0.1 * 3.14159 * k), jitter(random));
        ASSERT_NE(source->AddFacet(20, ring, 1), nullptr);

        std::unique_ptr<G3Surface> first(new G3Surface()), onTheWay(new G3Surface());
        first->Copy(source.get());
        onTheWay->Copy(source.get());
        first->FormPlaneEquation();
        G3BooleanExDataProvider::Attach(first.get(), false);
        G3BooleanExDataProvider::Attach(onTheWay.get(), true);
        ASSERT_EQ(first->GetFacetCount(), onTheWay->GetFacetCount());
        for (int i = 0; i < first->GetFacetCount(); ++i) {
            G3Facet* a = FacetAt(first.get(), i);
            G3Facet* b = FacetAt(onTheWay.get(), i);
            EXPECT_TRUE(same(a->GetPlane(), b->GetPlane(), 4)) << "facet " << i;
            const GEnvelope* ra = G3BooleanFacetData::Of(a)->GetBox();
            const GEnvelope* rb = G3BooleanFacetData::Of(b)->GetBox();
            EXPECT_TRUE(same(ra->GetMin(), rb->GetMin(), 3) && same(ra->GetMax(), rb->GetMax(), 3)) << "facet " << i;
        }
        G3BooleanCalculator::CloseBoolean(first.get());
        G3BooleanCalculator::CloseBoolean(onTheWay.get());
    }
}

TEST(G3BooleanRecords, NullSurfaceIsIgnored) {
    G3BooleanCalculator::OpenBoolean(nullptr);
    G3BooleanCalculator::CloseBoolean(nullptr);
    std::unique_ptr<G3Surface> empty(new G3Surface());
    G3BooleanCalculator::OpenBoolean(empty.get());
    G3BooleanCalculator::CloseBoolean(empty.get());
    EXPECT_EQ(empty->GetExDataProvider(), nullptr);
}

}  // namespace
