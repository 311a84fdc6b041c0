/*
 * Builds a latitude-longitude polyhedron and computes its exact volume from the same vertex
 * formula. RingPoint is shared by both. MakeSphere stores the ring vertices and stitches a
 * triangle fan at each pole with quads between. SphereVolume recomputes the same points instead of
 * reading a surface, then sums signed tetrahedra from the origin in the same facet order.
 */
#include "support/SphereSolid.h"

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

namespace {

// Pi as acos(-1).
const double kPi = std::acos(-1.0);

// Ring r (1 .. bands - 1) at polar angle r * pi / bands from the north pole.
void RingPoint(int around, int bands, double radius, int ring, int k, double* p) {
    // Polar angle 0 is the north pole. With bands = 4, ring 2 has polar angle pi/2 and lies on the
    // equator at z = 0.
    const double polar = ring * kPi / bands;
    const double azimuth = 2.0 * kPi * k / around;
    p[0] = radius * std::sin(polar) * std::cos(azimuth);
    p[1] = radius * std::sin(polar) * std::sin(azimuth);
    p[2] = radius * std::cos(polar);
}

}  // namespace

G3Surface* MakeSphere(int around, int bands, double radius) {
    // Pool sizes given up front. For around = 8 and bands = 4 that is 26 vertices and 32 facets.
    G3Surface* s = new G3Surface(around * (bands - 1) + 2, 0, around * bands);
    G3Vertex* north = s->AddVertex(0.0, 0.0, radius);
    std::vector<G3Vertex*> ring(static_cast<std::size_t>(around) * (bands - 1));
    for (int r = 1; r < bands; ++r)
        for (int k = 0; k < around; ++k) {
            double p[3];
            RingPoint(around, bands, radius, r, k, p);
            // Ring r, sector k is stored at (r - 1) * around + k.
            ring[(r - 1) * around + k] = s->AddVertex(p);
        }
    G3Vertex* south = s->AddVertex(0.0, 0.0, -radius);
    // k % around makes at(r, around) the vertex of sector 0, closing the seam.
    auto at = [&](int r, int k) { return ring[(r - 1) * around + (k % around)]; };
    for (int k = 0; k < around; ++k) {
        // Counter-clockwise seen from outside: from the pole down, then east.
        G3Vertex* top[3] = {north, at(1, k), at(1, k + 1)};
        s->AddFacet(3, top, 1);
        // Quads exist only when bands >= 3. With bands = 2 each sector has just its two pole
        // triangles.
        for (int r = 1; r + 1 < bands; ++r) {
            G3Vertex* quad[4] = {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)};
            s->AddFacet(4, quad, 1);
        }
        // The south triangle lists ring, pole, next ring, which keeps it counter-clockwise seen
        // from outside.
        G3Vertex* bottom[3] = {at(bands - 1, k), south, at(bands - 1, k + 1)};
        s->AddFacet(3, bottom, 1);
    }
    return s;
}

double SphereVolume(int around, int bands, double radius) {
    // Each facet is a fan from its first vertex; the tetrahedra from the
    // centre sum to the volume.
    auto tet = [](const double* a, const double* b, const double* c) {
        // a . (b x c) / 6, the signed volume of the tetrahedron from the origin to a, b and c.
        return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                a[2] * (b[0] * c[1] - b[1] * c[0])) /
               6.0;
    };
    const double north[3] = {0.0, 0.0, radius};
    const double south[3] = {0.0, 0.0, -radius};
    double v = 0.0;
    for (int k = 0; k < around; ++k) {
        double a[3], b[3], c[3], d[3];
        RingPoint(around, bands, radius, 1, k, a);
        // k + 1 = around gives azimuth 2 pi without wrapping, which equals sector 0 only up to
        // rounding.
        RingPoint(around, bands, radius, 1, k + 1, b);
        v += tet(north, a, b);
        for (int r = 1; r + 1 < bands; ++r) {
            RingPoint(around, bands, radius, r, k, a);
            RingPoint(around, bands, radius, r + 1, k, b);
            RingPoint(around, bands, radius, r + 1, k + 1, c);
            RingPoint(around, bands, radius, r, k + 1, d);
            // The quad a, b, c, d is split into a, b, c and a, c, d, following the vertex order
            // MakeSphere gives the quad.
            v += tet(a, b, c) + tet(a, c, d);
        }
        RingPoint(around, bands, radius, bands - 1, k, a);
        RingPoint(around, bands, radius, bands - 1, k + 1, b);
        v += tet(a, south, b);
    }
    return v;
}

}  // namespace trelvik_test
