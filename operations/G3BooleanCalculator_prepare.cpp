// The Boolean engine's state and the preparation of its operands.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3Grid.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>

using namespace trelvik::detail;

G3BooleanCalculator::G3BooleanCalculator()
    : first(nullptr),
      second(nullptr),
      candidates(new GArrayCollection()),
      edgeStack(new GArrayCollection()),
      clipCode(GCLIP_OUTSIDE),
      rayLength(0.0),
      grid(nullptr),
      floodDepth(0),
      slicePlane(nullptr),
      intersectionList(nullptr) {
    GEnvelope::InitDefault(&firstBox);
    GEnvelope::InitDefault(&secondBox);
    GEnvelope::InitDefault(&commonBox);
    GEnvelope::InitDefault(&unionBox);
}

G3BooleanCalculator::~G3BooleanCalculator() {
    delete grid;
    delete candidates;
    delete edgeStack;
}

void G3BooleanCalculator::AssignNormalsByPlane() {
    if (first == nullptr || second == nullptr) return;
    const bool a = first->HasGeometry(), b = second->HasGeometry();
    if (a && !b) second->AssignNormalsByPlane();
    if (b && !a) first->AssignNormalsByPlane();
}

namespace {

// The box of the surface's vertices grown by the operand margin.
void OperandBox(G3Surface* s, GEnvelope* box) {
    s->FormEnvelope(box);
    box->Extend(kOperandBoxMargin);
}

}  // namespace

void G3BooleanCalculator::OpenBoolean() {
    first->UnionInPlaneFacets(-1);
    second->UnionInPlaneFacets(-1);
    first->Triangulate(kPrepareTriangulateFlags, kPrepareTriangulateEdgeFlags);
    second->Triangulate(kPrepareTriangulateFlags, kPrepareTriangulateEdgeFlags);
    AssignNormalsByPlane();
    // The planes of the scaled operands are formed as their records are
    // made (below); nothing before reads them.
    first->ScaleCoo(kBooleanScale);
    second->ScaleCoo(kBooleanScale);

    OperandBox(first, &firstBox);
    OperandBox(second, &secondBox);
    clipCode = firstBox.ClipTestXYZ(&secondBox);
    if (clipCode != GCLIP_OUTSIDE) {
        commonBox.Init(&firstBox);
        commonBox.ClipXYZ(&secondBox, clipCode);
    }

    G3BooleanExDataProvider::Attach(first, true);
    G3BooleanExDataProvider::Attach(second, true);

    unionBox.Init(&firstBox);
    unionBox.Add(&secondBox);
    rayLength = kRayLengthFactor * unionBox.GetMaxSize();
}

double G3BooleanCalculator::CastLength(const double* p) const {
    // The farthest corner of the union box takes, per axis, the bound
    // farther from p.
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::max(std::fabs(p[k] - unionBox.GetMin()[k]), std::fabs(unionBox.GetMax()[k] - p[k]));
        d2 += d * d;
    }
    const double past = kCastPastCorner * std::sqrt(d2);
    return std::isfinite(past) ? std::max(rayLength, past) : rayLength;
}
