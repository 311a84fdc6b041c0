// Appending a surface that is deleted next by taking its elements over,
// against Copy followed by the deletion: identical surfaces must come out,
// and where the two would differ the move must refuse and change nothing.
#include <trelvik/mesh/G3Surface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/StructureFingerprint.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::StructureFingerprint;

// The structure, plus what it leaves out: surface counters, facet data and
// parents, scratch links (as the pool index of what they name, or "x").
std::string FullFingerprint(G3Surface* s) {
    // The fingerprint starts from StructureFingerprint and appends what it leaves out, so two
    // surfaces match only if their elements, pool order and surface counters all agree.
    std::ostringstream out;
    out << StructureFingerprint(s);
    // The counter is read by counting it on and set back.
    const int next = s->GetNextSurface() - 1;
    // Writing the counter back keeps fingerprinting from changing the surface, so a surface
    // fingerprinted twice, as the tests do before and after an operation, gives the same text both
    // times.
    s->SetNextSurface(next);
    out << "surface " << s->GetId() << " " << s->GetFlags() << " next " << next << " material "
        << s->GetMaterialFacetsCount() << " selected " << s->GetSelectesFacetsCount() << "\n";
    // Only whether a scratch link is set is recorded, as "x", or "-" when it is null; what the
    // link points to is never compared.
    auto link = [](G3Obj* x) { return x->GetExData() == nullptr ? std::string("-") : std::string("x"); };
    // Elements are listed in pool index order, so a result with the same elements in a different
    // order also counts as different.
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i));
        out << "vl" << i << " " << link(v) << " tag " << v->tag << "\n";
    }
    for (int i = 0; i < s->GetNormalCount(); ++i) {
        // Only the flags and the Y and Z components of each normal are added here.
        G3Normal* n = static_cast<G3Normal*>(s->GetNormalList()->get(i));
        out << "nl" << i << " " << n->GetFlags() << " " << trelvik_test::ExactNumber(n->GetY()) << " "
            << trelvik_test::ExactNumber(n->GetZ()) << "\n";
    }
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
        out << "el" << i << " " << link(e) << " records " << e->IsOutExDataExist() << "\n";
    }
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        // Parent is printed as 1 or 0, so every facet taken over from the source must report the
        // target as its parent to match the copied surface.
        out << "fl" << i << " " << link(f) << " parent " << (f->GetParentSurface() == s) << " records "
            << f->IsOutExDataExist() << " lock " << f->IsExDataProviderLocked() << "\n";
    }
    return out.str();
}

// A random pair of solids, the same for the same seed: boxes and spheres,
// some with corner normals, with random element flags, surface numbers and
// counters; some far apart, some overlapping.
struct Pair {
    G3Surface* a;
    G3Surface* b;
};

// All draws come from the one engine in a fixed order, so the same seed gives the same solid;
// adding, removing or reordering a draw changes every solid built after it.
G3Surface* RandomSolid(std::mt19937& random) {
    std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
    std::uniform_int_distribution<int> pick(0, 3);
    G3Surface* s = nullptr;
    // pick gives 0 to 3, so 0 or 1 makes a box and 2 or 3 a sphere, each half the time.
    if (pick(random) < 2) {
        const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
        // The box spans at least 0.5 and at most 2.5 in x, with fixed sizes of 0.7 in y and 0.3 in
        // z.
        s = trelvik_test::MakeBox(x, y, z, x + 0.5 + std::fabs(coordinate(random)), y + 0.7, z + 0.3);
    } else {
        std::uniform_int_distribution<int> around(3, 12), bands(2, 8);
        // Spheres have 3 to 12 divisions around, 2 to 8 bands and a radius from 0.5 to 2.5.
        s = trelvik_test::MakeSphere(around(random), bands(random), 0.5 + std::fabs(coordinate(random)));
    }
    // About one solid in four gets normals assigned from the facet planes.
    if (pick(random) == 0) s->AssignNormalsByPlane();
    std::uniform_int_distribution<int> bits(0, 0xFF);
    for (int i = 0; i < s->GetVertexCount(); ++i)
        if (pick(random) == 0) static_cast<G3Obj*>(s->GetVertexList()->get(i))->SetFlags(bits(random));
    for (int i = 0; i < s->GetEdgeCount(); ++i)
        if (pick(random) == 0) static_cast<G3Obj*>(s->GetEdgeList()->get(i))->SetFlags(bits(random));
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        // Random facet flags always have bit 0 cleared; the surface number is randomised
        // separately below.
        if (pick(random) == 0) f->SetFlags(bits(random) & ~1);
        if (pick(random) == 0) f->SetSurface(bits(random));
    }
    // The counters and id of both surfaces are random, so the comparison shows whether either
    // operation carries any of the source's values into the target.
    s->SetNextSurface(bits(random));
    s->SetMaterialFacetsCount(bits(random));
    s->SetSelectesFacetsCount(bits(random));
    s->SetId(bits(random));
    return s;
}

Pair RandomPair(unsigned seed) {
    std::mt19937 random(seed);
    // a and b differ even with one seed, because b draws after a from the same engine.
    G3Surface* a = RandomSolid(random);
    G3Surface* b = RandomSolid(random);
    return {a, b};
}

TEST(G3SurfaceAppendConsumed, LeavesWhatCopyLeavesOnRandomSolids) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Two separate but identical pairs are built; the asserts below prove they match before
        // either operation runs.
        Pair copied = RandomPair(seed);
        Pair moved = RandomPair(seed);
        ASSERT_EQ(FullFingerprint(copied.a), FullFingerprint(moved.a));
        ASSERT_EQ(FullFingerprint(copied.b), FullFingerprint(moved.b));

        // Reference path: copy the source into the target, then destroy the source.
        copied.a->Copy(copied.b);
        delete copied.b;
        // After the move, the source must hold no vertices, edges, facets or normals, because all
        // of them now belong to the target.
        ASSERT_TRUE(moved.a->AppendConsumed(moved.b));
        EXPECT_EQ(moved.b->GetVertexCount() + moved.b->GetEdgeCount() + moved.b->GetFacetCount() +
                      moved.b->GetNormalCount(),
                  0);
        // Deleting the emptied source must leave the target intact, which the checks below
        // confirm.
        delete moved.b;

        EXPECT_EQ(FullFingerprint(copied.a), FullFingerprint(moved.a));
        EXPECT_EQ(trelvik_test::CheckTopology(moved.a), "");
        // The copy and the move must also enclose the same signed volume, to within 1e-12.
        EXPECT_NEAR(trelvik_test::SignedVolume(moved.a), trelvik_test::SignedVolume(copied.a), 1e-12);
        delete copied.a;
        delete moved.a;
    }
}

TEST(G3SurfaceAppendConsumed, EmptyOperandsOnEitherSide) {
    // Side 0 appends a box into an empty target; side 1 appends an empty source into a box.
    for (int emptySide = 0; emptySide < 2; ++emptySide) {
        SCOPED_TRACE(emptySide == 0 ? "empty target" : "empty source");
        // Four surfaces are needed because Copy and AppendConsumed each use up their own pair.
        G3Surface* copiedA = emptySide == 0 ? new G3Surface() : trelvik_test::MakeBox();
        G3Surface* copiedB = emptySide == 0 ? trelvik_test::MakeBox() : new G3Surface();
        G3Surface* movedA = emptySide == 0 ? new G3Surface() : trelvik_test::MakeBox();
        G3Surface* movedB = emptySide == 0 ? trelvik_test::MakeBox() : new G3Surface();
        copiedA->Copy(copiedB);
        delete copiedB;
        ASSERT_TRUE(movedA->AppendConsumed(movedB));
        delete movedB;
        EXPECT_EQ(FullFingerprint(copiedA), FullFingerprint(movedA));
        EXPECT_EQ(trelvik_test::CheckTopology(movedA), "");
        delete copiedA;
        delete movedA;
    }
}

// WatchedSurface adds nothing, so only its dynamic type differs from G3Surface; the "subclass
// target" case expects a refusal for it.
class WatchedSurface : public G3Surface {};

// Each case changes the source (or stands in another target) so that a copy
// would not be the element itself; the move must refuse and touch neither.
TEST(G3SurfaceAppendConsumed, RefusesWhereACopyWouldDiffer) {
    struct Case {
        const char* name;
        std::function<void(G3Surface*)> spoil;
        bool subclassTarget;
    };
    const std::vector<Case> cases = {
        {"vertex tag", [](G3Surface* s) { s->GetVertexList()->get(3)->tag = 7; }, false},
        {"facet tag", [](G3Surface* s) { s->GetFacetList()->get(2)->tag = 1; }, false},
        {"locked edge", [](G3Surface* s) { static_cast<G3Obj*>(s->GetEdgeList()->get(5))->LockExDataProvider(); },
         false},
        {"infinite coordinate", [](G3Surface* s) { static_cast<G3Vertex*>(s->GetVertexList()->get(0))->SetX(HUGE_VAL); },
         false},
        {"NaN coordinate", [](G3Surface* s) { static_cast<G3Vertex*>(s->GetVertexList()->get(1))->SetX(std::nan("")); },
         false},
        {"empty corner record",
         [](G3Surface* s) {
             G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(4));
             // The first call sets the new normal on the edge's corner and the second clears it,
             // which leaves what the case name calls an empty corner record.
             G3Normal* n = s->AddNormal(0.0, 0.0, 1.0);
             e->SetFacet1V1(n, nullptr);
             e->SetFacet1V1(nullptr, nullptr);
         },
         false},
        {"poly-edge",
         [](G3Surface* s) {
             G3Vertex* run[2] = {static_cast<G3Vertex*>(s->GetVertexList()->get(0)),
                                 static_cast<G3Vertex*>(s->GetVertexList()->get(1))};
             // The poly-edge runs over two vertices, vertex 0 and vertex 1 of the source box.
             s->AddPolyEdge(2, run);
         },
         false},
        {"subclass target", [](G3Surface*) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is either an empty WatchedSurface or a default box.
        G3Surface* a = c.subclassTarget ? new WatchedSurface() : trelvik_test::MakeBox();
        // The source box spans x from 2 to 3 and y and z from 0 to 1.
        G3Surface* b = trelvik_test::MakeBox(2, 0, 0, 3, 1, 1);
        c.spoil(b);
        // The fingerprints are taken after spoiling, so the asserts check only that the refused
        // call changed nothing.
        const std::string beforeA = StructureFingerprint(a), beforeB = StructureFingerprint(b);
        EXPECT_FALSE(a->AppendConsumed(b));
        EXPECT_EQ(StructureFingerprint(a), beforeA);
        EXPECT_EQ(StructureFingerprint(b), beforeB);
        delete a;
        delete b;
    }
}

TEST(G3SurfaceAppendConsumed, RefusesItselfAndNull) {
    G3Surface* a = trelvik_test::MakeBox();
    const std::string before = StructureFingerprint(a);
    // Appending a surface into itself and appending null must both be refused, with the box left
    // as it was.
    EXPECT_FALSE(a->AppendConsumed(a));
    EXPECT_FALSE(a->AppendConsumed(nullptr));
    EXPECT_EQ(StructureFingerprint(a), before);
    delete a;
}

}  // namespace
