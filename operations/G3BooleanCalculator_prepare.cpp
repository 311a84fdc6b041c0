// The Boolean engine's state and the preparation of its operands.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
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

// Scales the surface's vertices by the working factor and answers the box
// of the scaled vertices grown by the operand margin: ScaleCoo, then
// FormEnvelope and the margin, in one pass over the vertices.
void ScaleToOperandBox(G3Surface* s, GEnvelope* box) {
    GArrayCollection* vertices = s->GetVertexList();
    const int n = vertices != nullptr ? vertices->size() : 0;
    if (n == 0) {
        box->Init();
    } else {
        double lo[3], hi[3];
        for (int i = 0; i < n; ++i) {
            double* p = static_cast<G3Vertex*>(vertices->get(i))->GetXYZ();
            for (int k = 0; k < 3; ++k) p[k] *= kBooleanScale;
            if (i == 0) {
                for (int k = 0; k < 3; ++k) lo[k] = hi[k] = p[k];
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                if (p[k] < lo[k]) lo[k] = p[k];
                if (p[k] > hi[k]) hi[k] = p[k];
            }
        }
        box->Init(lo, hi);
    }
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
    ScaleToOperandBox(first, &firstBox);
    ScaleToOperandBox(second, &secondBox);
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
