// Corner blending: the pyramid that cuts a corner flat, and the corner blend
// itself, which subtracts the corner's tip (a pyramid, or what a sphere
// leaves of the corner) from the solid.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/G3SolidsBuilder.h>


G3Surface* G3BooleanCalculator::BuildCornerPyramid(double* apex, GArrayCollection* ring) {
    if (apex == nullptr || ring == nullptr || ring->size() < 3) return nullptr;
    const int n = ring->size();
    std::vector<const double*> kept;
    for (int i = 0; i < n; ++i) {
        const double* q = static_cast<G3Point*>(ring->get(i))->GetXYZ();
        if (i > 0 && G3Point::Equals(q, static_cast<G3Point*>(ring->get(i - 1))->GetXYZ())) continue;
        if (i == n - 1 && G3Point::Equals(q, static_cast<G3Point*>(ring->get(0))->GetXYZ())) continue;
        kept.push_back(q);
    }
    const int k = static_cast<int>(kept.size());
    if (k < 3) return nullptr;

    G3Surface* pyramid = new G3Surface();
    pyramid->SetSurface(0);
    pyramid->AddVertex(apex, 0);
    for (const double* q : kept) pyramid->AddVertex(const_cast<double*>(q), 0);
    // The fan round the apex, closed from the last kept point back to the
    // first (also when a last ring point equal to the first was skipped),
    // and the base through the ring.
    bool made = true;
    for (int j = 1; made && j <= k; ++j) {
        int ids[3] = {0, j, j == k ? 1 : j + 1};
        made = pyramid->AddFacet(3, ids, 1) != nullptr;
    }
    if (made) {
        std::vector<int> base(k);
        for (int j = 0; j < k; ++j) base[j] = j + 1;
        made = pyramid->AddFacet(k, base.data(), 1) != nullptr;
    }
    if (!made) {
        delete pyramid;
        return nullptr;
    }
    pyramid->RemoveEqualsVertex();
    pyramid->RemoveEqualsNormal();
    pyramid->RemoveNonManifoldEdges();
    pyramid->OrientNormals2(false);
    pyramid->ReallocByRealSize();
    return pyramid;
}

