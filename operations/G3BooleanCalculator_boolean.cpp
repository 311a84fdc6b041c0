// The Boolean operations on solids (union, difference, intersection) and
// the collection of the cut segments between two surfaces.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <typeinfo>
#include <utility>
#include <vector>

#include <trelvik/foundation/GClipFlags.h>
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>

using namespace trelvik::detail;

namespace {

// Which facets each operation removes from its operands. The second
// operand's faces lying on the first's boundary never survive; of the
// first operand's, the union and the intersection keep those with both
// solids' material on the same side, the difference (its second operand
// turned inside out) those where the solids touch from opposite sides.
constexpr int kAddMaskFirst = SURF_IN | SURF_ON_OPPOSITE;
constexpr int kAddMaskSecond = SURF_IN | SURF_ON_SAME | SURF_ON_OPPOSITE;
constexpr int kSubMaskFirst = SURF_IN | SURF_ON_SAME;
constexpr int kSubMaskSecond = SURF_OUT | SURF_ON_SAME | SURF_ON_OPPOSITE;
constexpr int kCommonMaskFirst = SURF_OUT | SURF_ON_OPPOSITE;
constexpr int kCommonMaskSecond = SURF_OUT | SURF_ON_SAME | SURF_ON_OPPOSITE;

// Clean-up of the result: coplanar neighbours merged across the new (0x4)
// cut edges, facets merged across edges with the 0x8 bit of the
// preparation's triangulation, then both bits cleared.
constexpr int kResultInPlaneMask = 4;
constexpr int kResultUnionMask = 8;
constexpr int kResultClearedEdgeBits = 12;

// Two distinct surfaces; the operations would otherwise attach work records
// twice and delete one surface twice.
bool Operable(G3Surface* a, G3Surface* b) { return a != nullptr && b != nullptr && a != b; }

// Merges the cut segments of every facet of s, in facet order, into list.
void CollectCuts(G3Surface* s, G3IntervalList* list) {
    GArrayCollection* facets = s->GetFacetList();
    for (int n = 0; n < facets->size(); ++n) {
        G3IntervalList* cuts = G3BooleanFacetData::Of(static_cast<G3Facet*>(facets->get(n)))->GetCuts();
        if (cuts != nullptr) list->Merge(cuts);
    }
}

void RemoveAllFacets(G3Surface* s) {
    GArrayCollection* facets = s->GetFacetList();
    std::vector<G3Facet*> snapshot;
    snapshot.reserve(static_cast<std::size_t>(facets->size()));
    for (int n = 0; n < facets->size(); ++n) snapshot.push_back(static_cast<G3Facet*>(facets->get(n)));
    for (G3Facet* f : snapshot) s->RemoveFacet(f);
}

}  // namespace

G3Surface* G3BooleanCalculator::Add(G3Surface* a, G3Surface* b) {
    if (!Operable(a, b)) return nullptr;
    first = a;
    second = b;
    if (a->GetFacetCount() < b->GetFacetCount()) ChangeSurface();
    return BinaryOperation(kAddMaskFirst, kAddMaskSecond, 1);
}

G3Surface* G3BooleanCalculator::Common(G3Surface* a, G3Surface* b) {
    if (!Operable(a, b)) return nullptr;
    first = a;
    second = b;
    if (a->GetFacetCount() < b->GetFacetCount()) ChangeSurface();
    return BinaryOperation(kCommonMaskFirst, kCommonMaskSecond, 1);
}

G3Surface* G3BooleanCalculator::Sub(G3Surface* a, G3Surface* b) {
    if (!Operable(a, b)) return nullptr;
    first = a;
    second = b;
    b->NegNormals();
    return BinaryOperation(kSubMaskFirst, kSubMaskSecond, 1);
}

G3Surface* G3BooleanCalculator::Sub(G3Surface* a, G3Surface* b, GEVENT e) {
    if (!Operable(a, b)) return nullptr;
    first = a;
    second = b;
    b->NegNormals();
    return BinaryOperation(kSubMaskFirst, kSubMaskSecond, e);
}

void G3BooleanCalculator::ChangeSurface() { std::swap(first, second); }

void G3BooleanCalculator::CloseBoolean() {
    CloseBoolean(first);
    CloseBoolean(second);
}

void G3BooleanCalculator::MergeFacets(G3Surface* a, G3Surface* b) { MergeFacets(a, b, false); }

void G3BooleanCalculator::MergeFacets(G3Surface* a, G3Surface* b, bool consumed) {
    // Copy takes the other surface's own state along with its elements; the
    // result is the first operand and keeps what identifies it.
    const long id = a->GetId();
    const long flags = a->GetFlags();
    GObj* link = a->GetExData();
    const CExData data = a->GetExtendedData();
    const CExData facetDefault = a->GetExtendedDataFacetDefault();
    // A consumed operand is deleted next: its elements may move over
    // instead of being copied, where that leaves a the same.
    if (!consumed || !a->AppendConsumed(b)) a->Copy(b);
    a->SetId(id);
    a->SetFlags(flags);
    a->SetExData(link);
    a->GetExtendedData() = data;
    a->GetExtendedDataFacetDefault() = facetDefault;
    // The operands' links are the kernel's own and consistent, so the weld
    // can pass over what no merged vertex reaches.
    if (clipCode != GCLIP_OUTSIDE) RemoveEqualsVertexOfConsistentSurface(a);
}

void G3BooleanCalculator::ClassifyOperands() {
    // The operands' records were formed from complete loops when they were
    // attached or their facets made by the rebuild, and the split of shared
    // edges added only cut ends within the point tolerance of the edges: the
    // work boxes hold the loops. A host's surface class may do more in the
    // rebuild's calls, so only plain surfaces rely on it.
    struct Reach {
        bool* flag;
        bool was;
        ~Reach() { *flag = was; }
    } reach{&rayReachFromWorkBoxes, rayReachFromWorkBoxes};
    rayReachFromWorkBoxes = typeid(*first) == typeid(G3Surface) && typeid(*second) == typeid(G3Surface);
    // The four passes change classes only, never the facet lists or their
    // boxes, so one ray index per operand serves them all.
    BeginRayIndexes();
    ClassifyVertices(first, second->GetFacetList());
    ClassifyVertices(second, first->GetFacetList());
    // Both facet passes read their corners first, so that each list's
    // index knows the rays of both passes before the first is cast; the
    // rays then go out in the order of the two passes one after the other.
    const std::vector<int> leftFirst = ClassifyFacetsByCorners(first, second->GetFacetList());
    const std::vector<int> leftSecond = ClassifyFacetsByCorners(second, first->GetFacetList());
    ClassifyFacetsByRays(first, second->GetFacetList(), leftFirst);
    ClassifyFacetsByRays(second, first->GetFacetList(), leftSecond);
    EndRayIndexes();
}

void G3BooleanCalculator::ClassifyAndMerge(int maskA, int maskB) {
    ClassifyOperands();
    RemoveFacetsByClassify(first, maskA);
    RemoveFacetsByClassify(second, maskB);
    CloseBoolean();

    MergeFacets(first, second, true);
    first->ScaleCoo(1.0 / kBooleanScale);
    FormFacetPlanes(first->GetFacetList());
    delete second;
    second = nullptr;

    // The weld ends with the same sweep, and neither the scaling nor the
    // planes leave anything unreferenced: the sweep has nothing to find
    // then, unless a host's surface class does more in it.
    const bool swept = clipCode != GCLIP_OUTSIDE && typeid(*first) == typeid(G3Surface);
    if (!swept) first->RemoveUnused();
    first->RemoveNonManifoldEdges();
}

void G3BooleanCalculator::TidyResult() {
    first->UnionFacets(kResultUnionMask);
    first->ChangeEdgeFlags(kResultClearedEdgeBits, false);
    if (!first->GetClosed()) first->ClearSolid();
}

G3Surface* G3BooleanCalculator::BinaryOperation(int maskA, int maskB, int unionFacets) {
    OpenBoolean();
    Divide();
    if (intersectionList != nullptr) CollectCuts(second, intersectionList);
    if (clipCode != GCLIP_OUTSIDE) {
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
    }
    ClassifyAndMerge(maskA, maskB);
    if (unionFacets != 0) first->UnionInPlaneFacets(kResultInPlaneMask);
    TidyResult();

    if (first->GetFacetCount() > 0) return first;
    delete first;
    first = nullptr;
    return nullptr;
}

G3Surface* G3BooleanCalculator::BinaryOperation(int maskA, int maskB, GEVENT e) {
    OpenBoolean();
    Divide();
    if (clipCode != GCLIP_OUTSIDE) {
        MergeSurfaceAndIntersectionTree(first, &firstBox, e);
        MergeSurfaceAndIntersectionTree(second, &secondBox, e);
    }
    ClassifyAndMerge(maskA, maskB);
    first->UnionInPlaneFacets(kResultInPlaneMask);
    TidyResult();
    return first;
}

bool G3BooleanCalculator::SurfaceSurfaceIntersect(G3Surface* a, G3Surface* b, G3IntervalList* list) {
    if (!Operable(a, b)) return false;
    first = a;
    second = b;
    OpenBoolean();
    Divide();
    if (list != nullptr) CollectCuts(b, list);
    RemoveAllFacets(a);
    RemoveAllFacets(b);
    CloseBoolean();
    return true;
}
