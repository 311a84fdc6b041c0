// Roof facet tags: what the provider hands to new facets, that no stray tag
// survives a failed run, and the queries that find roof facets by point, by
// edge and by tag index, and give them texture coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3RoofFacetProvider.h>
#include <trelvik/terrain/G3RoofGenerator.h>

#include "G3RoofTestSupport.h"
#include "support/SurfaceChecker.h"

using namespace roof_test;

namespace {

const std::vector<std::array<double, 2>> kRectangle = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};

G3Facet* Quad(G3Surface* s, const double (&p)[4][3]) {
    G3Vertex* v[4];
    for (int k = 0; k < 4; ++k) v[k] = s->AddVertex(p[k][0], p[k][1], p[k][2]);
    return s->AddFacet(4, v, 1);
}

G3Facet* TaggedQuad(G3Surface* s, const double (&p)[4][3], long index, ROOF_FACET_TYPE type) {
    G3RoofFacetProvider::Register();
    G3RoofFacetProvider::GetInstance()->SetCurrent(index, type);
    G3Facet* f = Quad(s, p);
    G3RoofFacetProvider::GetInstance()->SetCurrent(0, ROOF_FACET_NONE);
    return f;
}

struct HippedRoof {
    Outline outline{kRectangle, M_PI / 4};
    G3Surface out;
    G3RoofGenerator gen{&out, 0, 0, 0};
    HippedRoof() { EXPECT_TRUE(gen.Regen(&outline.pointList, &outline.angleList)); }
    G3Facet* Tagged(long index) {
        for (int i = 0; i < out.GetFacetCount(); ++i)
            if (G3RoofGenerator::GetFacetIndex(FacetAt(&out, i)) == index) return FacetAt(&out, i);
        return nullptr;
    }
};

// Throws when a facet is opened: a host provider that fails mid-roof.
class ThrowingProvider : public G3ExDataProvider {
public:
    void OnOpen(G3Obj* element) override {
        if (element->GetObjectType() == G3OBJ_TYPE_FACET && ++facets == 2) throw std::runtime_error("host");
    }
    int facets = 0;
};

}  // namespace

// The provider tags what is opened while its index is set, overwriting an
// older tag; a facet's tag becomes the current value on OnSet, and null
// resets it; a facet made while the index is 0 carries no tag.
TEST(G3RoofFacetTags, ProviderTagsOpenedElementsAndLoadsFacetTags) {
    G3Surface s;
    const double sq[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    G3Facet* plain = Quad(&s, sq);
    G3Facet* tagged = TaggedQuad(&s, sq, 7, ROOF_FACET_GABLE);
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(plain), 0);
    EXPECT_EQ(G3RoofGenerator::GetFacetType(plain), ROOF_FACET_NONE);
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(tagged), 7);
    EXPECT_EQ(G3RoofGenerator::GetFacetType(tagged), ROOF_FACET_GABLE);

    G3RoofFacetProvider* p = G3RoofFacetProvider::GetInstance();
    p->OnSet(tagged);
    EXPECT_EQ(p->GetCurrentIndex(), 7);
    EXPECT_EQ(p->GetCurrentType(), ROOF_FACET_GABLE);
    p->OnOpen(plain);  // overwrite / attach
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(plain), 7);
    G3Vertex* v = s.AddVertex(5, 5, 5);
    p->OnOpen(v);  // every kind is tagged while the index is set
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(v), 7);
    p->OnSet(v);  // not a facet: current value unchanged
    EXPECT_EQ(p->GetCurrentIndex(), 7);
    p->OnSet(nullptr);
    EXPECT_EQ(p->GetCurrentIndex(), 0);
    EXPECT_EQ(p->GetCurrentType(), ROOF_FACET_NONE);
    G3Facet* later = Quad(&s, sq);
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(later), 0);
    s.RemoveFacet(later);
}

// A host provider that throws while the roof adds its facets makes Regen
// fail, and the roof provider's current value is back at 0 afterwards, so
// the next facet anyone makes carries no roof tag.
TEST(G3RoofFacetTags, TagsAreResetWhenAProviderThrows) {
    ThrowingProvider thrower;
    G3Obj::AddProvider(&thrower);
    Outline o(kRectangle, M_PI / 4);
    G3Surface out;
    {
        G3RoofGenerator gen(&out, 0, 0, 0);
        EXPECT_FALSE(gen.Regen(&o.pointList, &o.angleList));
    }
    G3Obj::RemoveExDataProvider(&thrower);
    EXPECT_GE(thrower.facets, 2);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentType(), ROOF_FACET_NONE);
    const double sq[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(Quad(&out, sq)), 0);
}

TEST(G3RoofFacetTags, FacetByPointFindsTheFacetUnderAPoint) {
    HippedRoof roof;
    // (2, 5) lies under the triangle of the left side (0,0)-(0,10), tag 2,
    // at height 2 (its slope plane is z = x).
    G3Point on(2, 5, 2), off(2, 5, 2 + 1e-5), outside(-1, 5, -1);
    G3Facet* f = nullptr;
    ASSERT_TRUE(G3RoofGenerator::GetFacetbyPoint(&on, &roof.out, ROOF_FACET_NONE, &f));
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(f), 2);
    f = nullptr;
    ASSERT_TRUE(G3RoofGenerator::GetFacetbyPoint(&on, &roof.out, ROOF_FACET_TOP, &f));
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(f), 2);
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyPoint(&on, &roof.out, ROOF_FACET_UNDERSIDE, &f));
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyPoint(&off, &roof.out, ROOF_FACET_NONE, &f));
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyPoint(&outside, &roof.out, ROOF_FACET_NONE, &f));
    G3Surface empty;
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyPoint(&on, &empty, ROOF_FACET_NONE, &f));
}

TEST(G3RoofFacetTags, FacetByIndexGivesAPointInsideIt) {
    HippedRoof roof;
    for (int index = 1; index <= 4; ++index) {
        G3Point inside;
        G3Facet* f = G3RoofGenerator::GetFacetbyPoint(&roof.out, index, ROOF_FACET_NONE, &inside);
        ASSERT_NE(f, nullptr) << index;
        EXPECT_EQ(f, roof.Tagged(index));
        const double* e = f->GetPlane();
        EXPECT_NEAR(e[0] * inside.GetX() + e[1] * inside.GetY() + e[2] * inside.GetZ() + e[3], 0, 1e-9);
        G3Facet* back = nullptr;
        ASSERT_TRUE(G3RoofGenerator::GetFacetbyPoint(&inside, &roof.out, ROOF_FACET_NONE, &back));
        EXPECT_EQ(back, f);
    }
    G3Point p;
    EXPECT_EQ(G3RoofGenerator::GetFacetbyPoint(&roof.out, 5, ROOF_FACET_NONE, &p), nullptr);
    EXPECT_EQ(G3RoofGenerator::GetFacetbyPoint(&roof.out, 1, ROOF_FACET_GABLE, &p), nullptr);
}

// Neighbouring tags wrap round the outline and skip edges without a facet.
TEST(G3RoofFacetTags, NeighbouringFacetIdsWrapAndSkipMissingFaces) {
    HippedRoof roof;
    int previous = -1, next = -1;
    ASSERT_TRUE(G3RoofGenerator::GetNeighboringFacetID(&roof.out, 4, 1, previous, next));
    EXPECT_EQ(next, 2);
    EXPECT_EQ(previous, 4);
    roof.out.RemoveFacet(roof.Tagged(4));
    ASSERT_TRUE(G3RoofGenerator::GetNeighboringFacetID(&roof.out, 4, 1, previous, next));
    EXPECT_EQ(next, 2);
    EXPECT_EQ(previous, 3);
    previous = next = -9;
    EXPECT_FALSE(G3RoofGenerator::GetNeighboringFacetID(&roof.out, 1, 1, previous, next));
    EXPECT_EQ(previous, -9);
    EXPECT_EQ(next, -9);
}

// Along an edge shared by a sloped and a vertical facet the vertical one is
// chosen when its tag matches; fascia quads (flag 0x2) are passed over.
TEST(G3RoofFacetTags, FacetByEdgePrefersTheVerticalFacet) {
    G3Surface s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(10, 0, 0);
    G3Vertex* c = s.AddVertex(10, 5, 5);
    G3Vertex* d = s.AddVertex(0, 5, 5);
    G3Vertex* e = s.AddVertex(0, 0, -3);
    G3Vertex* f3 = s.AddVertex(10, 0, -3);
    G3RoofFacetProvider::Register();
    G3Vertex* slope[4] = {a, b, c, d};
    G3Vertex* wall[4] = {b, a, e, f3};
    G3RoofFacetProvider::GetInstance()->SetCurrent(1, ROOF_FACET_TOP);
    G3Facet* sloped = s.AddFacet(4, slope, 1);
    G3RoofFacetProvider::GetInstance()->SetCurrent(2, ROOF_FACET_GABLE);
    G3Facet* vertical = s.AddFacet(4, wall, 1);
    G3RoofFacetProvider::GetInstance()->SetCurrent(0, ROOF_FACET_NONE);
    ASSERT_EQ(trelvik_test::CheckTopology(&s), "");
    ASSERT_EQ(s.GetEdgeCount(), 7);  // a-b is shared
    G3Point pa(0, 0, 0), pb(10, 0, 0), pc(10, 5, 5);
    G3Facet* f = nullptr;
    ASSERT_TRUE(G3RoofGenerator::GetFacetbyEdge(&pa, &pb, &s, ROOF_FACET_NONE, &f));
    EXPECT_EQ(f, vertical);
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyEdge(&pa, &pb, &s, ROOF_FACET_TOP, &f));
    ASSERT_TRUE(G3RoofGenerator::GetFacetbyEdge(&pb, &pc, &s, ROOF_FACET_TOP, &f));
    EXPECT_EQ(f, sloped);
    vertical->SetFlags(G3RoofGenerator::FACET_FASCIA);
    ASSERT_TRUE(G3RoofGenerator::GetFacetbyEdge(&pa, &pb, &s, ROOF_FACET_NONE, &f));
    EXPECT_EQ(f, sloped);
    G3Point nowhere(50, 50, 50);
    EXPECT_FALSE(G3RoofGenerator::GetFacetbyEdge(&pa, &nowhere, &s, ROOF_FACET_NONE, &f));
}

// Every corner gets texture coordinates in its facet's plane frame, so the
// (u, v) distances of a facet's corners are their true 3D distances;
// corners that already had coordinates keep them, and a horizontal facet
// takes its projection.
TEST(G3RoofFacetTags, GenerateTexCooFillsCornersInThePlaneFrame) {
    HippedRoof roof;
    G3Facet* first = FacetAt(&roof.out, 0);
    G3Vertex* v0 = first->GetFirstEdge()->GetVertex1();
    G3TexCoo* kept = roof.out.AddTexCoo(0.25, 0.75);
    first->SetNormal(v0, roof.out.AddNormal(0, 0, 1), kept, false);
    const double flat[4][3] = {{30, 0, 1}, {32, 0, 1}, {32, 3, 1}, {30, 3, 1}};
    G3Facet* horizontal = Quad(&roof.out, flat);
    ASSERT_TRUE(roof.gen.GenerateTexCoo());
    EXPECT_EQ(trelvik_test::CheckTopology(&roof.out), "");
    for (int i = 0; i < roof.out.GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(&roof.out, i);
        std::vector<G3Vertex*> v(f->GetVertexCount());
        const int n = f->GetVertices(v.data());
        for (int k = 0; k < n; ++k) {
            G3TexCoo* t = nullptr;
            ASSERT_NE(f->GetNormal(v[k], &t), nullptr);
            ASSERT_NE(t, nullptr);
            if (f == first && v[k] == v0) {
                EXPECT_EQ(t, kept);
                continue;
            }
            if (f == horizontal) {
                EXPECT_DOUBLE_EQ(t->GetU(), v[k]->GetX());
                EXPECT_DOUBLE_EQ(t->GetV(), v[k]->GetY());
            }
            for (int m = 0; m < n; ++m) {
                G3TexCoo* s = nullptr;
                f->GetNormal(v[m], &s);
                if (s == kept || s == nullptr) continue;
                EXPECT_NEAR(std::hypot(t->GetU() - s->GetU(), t->GetV() - s->GetV()),
                            V3Distance(v[k]->GetXYZ(), v[m]->GetXYZ()), 1e-9);
            }
        }
    }
    G3RoofGenerator none(nullptr, 0, 0, 0);
    EXPECT_FALSE(none.GenerateTexCoo());
}

// Facets rebuilt from a tagged facet (a surface appended to another, the
// one-facet surface of a facet) keep its tag, because the rebuild loads the
// old facet's record before the new one is opened; a record copied as a
// whole does not take the tag along.
TEST(G3RoofFacetTags, RebuiltFacetsKeepTheirTag) {
    HippedRoof roof;
    G3Surface copy;
    copy.Copy(&roof.out);
    ASSERT_EQ(copy.GetFacetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(G3RoofGenerator::GetFacetIndex(FacetAt(&copy, i)),
                  G3RoofGenerator::GetFacetIndex(FacetAt(&roof.out, i)));
        EXPECT_EQ(G3RoofGenerator::GetFacetType(FacetAt(&copy, i)), ROOF_FACET_TOP);
    }
    G3Surface* single = G3Surface::FormFacetSurface(roof.Tagged(3));
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->GetFacetCount(), 1);
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(FacetAt(single, 0)), 3);
    delete single;
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);

    const double sq[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    G3Facet* plain = Quad(&copy, sq);
    plain->CopyExData(roof.Tagged(1));
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(plain), 0);
}
