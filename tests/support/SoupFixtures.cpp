/*
 * Copies each facet of a source surface into a new surface with its own vertex per corner,
 * optionally moving every copy by a random offset. Both public functions go through one helper, so
 * the plain soup is the jittered one with zero jitter; in that case no random number is drawn and
 * the seed plays no part.
 */
#include "support/SoupFixtures.h"

#include <cmath>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

namespace {

// The generator is seeded once per call and drawn in facet order, then corner order, so the same
// source and seed give the same offsets every time.
G3Surface* Soup(G3Surface* source, double jitter, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    G3Surface* out = new G3Surface();
    std::vector<G3Vertex*> corners;
    for (int i = 0; i < source->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(source->GetFacetList()->get(i));
        // Sized to the facet's vertex count before GetVertices fills it; the count it returns
        // bounds the corner loop.
        corners.assign(static_cast<std::size_t>(f->GetVertexCount()), nullptr);
        const int n = f->GetVertices(corners.data());
        for (int k = 0; k < n; ++k) {
            double p[3] = {corners[k]->GetX(), corners[k]->GetY(), corners[k]->GetZ()};
            if (jitter > 0.0) {
                // A direction inside the unit ball, scaled below the jitter.
                double d[3];
                double len;
                // Rejection sampling: points outside the unit ball or at its centre are drawn
                // again, so len < 1 and the offset stays below 0.99 * jitter.
                do {
                    for (double& c : d) c = unit(rng);
                    len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                } while (len >= 1.0 || len == 0.0);
                for (int c = 0; c < 3; ++c) p[c] += 0.99 * jitter * d[c];
            }
            // A new vertex per corner, even where source facets share one, so no two facets of the
            // result share a vertex.
            corners[k] = out->AddVertex(p, 0);
        }
        G3Facet* made = out->AddFacet(n, corners.data(), 1);
        // The double-sided flag is copied only when AddFacet returned a facet.
        if (made && f->GetDoubleSided()) made->SetDoubleSided();
    }
    return out;
}

}  // namespace

G3Surface* MakeSoup(G3Surface* source) { return Soup(source, 0.0, 0); }

G3Surface* MakeJitteredSoup(G3Surface* source, double jitter, unsigned seed) { return Soup(source, jitter, seed); }

}  // namespace trelvik_test
