/*
 * Builds new surfaces, either from scratch or from an existing surface. The box and both sphere
 * builders add vertices to a fresh G3Surface in a fixed order, then add quads by index into that
 * order, so the index arithmetic and the order in which vertices are created must stay in step.
 * Shell visits every facet of the source. At each corner it intersects the facet's moved plane
 * with the moved planes of the two neighbours across that corner. CalcNewPlaneEquation supplies
 * those planes and honours the Mark that Shell sets on open facets beforehand and clears
 * afterwards.
 */
#include <trelvik/operations/G3SolidsBuilder.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTolerance.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Edge flags of the builders' facets.
constexpr int kEdgeVisible = 1;
// Used as the edge flag of sphere quads; box facets and hemisphere bases take kEdgeVisible
// instead.
constexpr int kEdgeFormMaking = 2;

// Appends the ring of k points at polar angle theta about c (k coincident
// points at a pole).
void AddRing(G3Surface* s, const double* c, double r, double theta, int k, bool pole) {
    // Points are spaced evenly in angle: k = 4 gives dphi = pi/2, so the points sit at phi 0, 90,
    // 180 and 270 degrees.
    const double dphi = 2.0 * kPi / k;
    // At a pole the ring radius is forced to zero rather than taken from sin(theta), which is not
    // exactly zero at pi, so all k points coincide exactly.
    const double rho = pole ? 0.0 : r * std::sin(theta);
    const double z = c[2] + r * std::cos(theta);
    for (int j = 0; j < k; ++j) {
        s->AddVertex(c[0] + rho * std::cos(j * dphi), c[1] + rho * std::sin(j * dphi), z, 0);
    }
}



}  // namespace

G3Surface* G3SolidsBuilder::BuildBox(double (*const m)[4], double s, CExDataProvider* data) {
    G3Surface* box = new G3Surface(8, 0, 6);
    // Set before any facet is added, so each of the six quads picks up the data.
    box->GetExtendedDataFacetDefault() = data;

    const double corners[8][3] = {{-s, -s, 0.0},     {s, -s, 0.0},     {s, s, 0.0},     {-s, s, 0.0},
                                  {-s, -s, 2.0 * s}, {s, -s, 2.0 * s}, {s, s, 2.0 * s}, {-s, s, 2.0 * s}};
    for (const double(&p)[3] : corners) box->AddVertex(p[0], p[1], p[2], 0);

    // Corners 0-3 form the bottom ring at z = 0 and 4-7 the top ring at z = 2s; each side quad
    // joins a bottom edge to the top edge above it. As listed, the bottom quad winds upwards, into
    // the box, so OrientNormals2 below is what turns every facet outwards.
    int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int(&face)[4] : faces) box->AddFacet(4, face, kEdgeVisible);

    box->OrientNormals2(false);
    // m is applied last, so the box is built and oriented in its own frame and only then placed.
    if (m != nullptr) box->RealTransformation(m);
    return box;
}

G3Surface* G3SolidsBuilder::BuildSphere(double* c, double r, int n) {
    G3Surface* sphere = new G3Surface();
    // The negated comparison also sends a NaN radius to the empty result.
    if (!(r > G3TOL_SPHERE_RADIUS)) return sphere;
    // Odd n is rounded up: n = 5 becomes 6, giving h = 3 steps of 60 degrees from pole to pole.
    if (n % 2 != 0) ++n;
    // Only an even n of 2 or less stops here, since 3 has already become 4.
    if (n <= 3) return sphere;

    const int h = n / 2;
    for (int i = 0; i <= h; ++i) {
        // theta steps by 2*pi/n, so i = h lands on pi; each of the h + 1 rings holds n points, and
        // the two pole rings collapse onto their poles.
        const double theta = i * 2.0 * kPi / n;
        for (int j = 0; j < n; ++j) {
            const double phi = j * 2.0 * kPi / n;
            sphere->AddVertex(c[0] + r * std::cos(phi) * std::sin(theta), c[1] + r * std::sin(phi) * std::sin(theta),
                              c[2] + r * std::cos(theta), 0);
        }
    }
    // Rings run counter-clockwise seen from above and from the upper pole
    // downwards, so the cycle lower ring -> upper ring faces outwards.
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < n; ++j) {
            const int jn = (j + 1) % n;
            // Ring i starts at index n * i; jn wraps the last column back to 0 so that each band
            // closes.
            int ids[4] = {n * (i + 1) + j, n * (i + 1) + jn, n * i + jn, n * i + j};
            sphere->AddFacet(4, ids, kEdgeFormMaking);
        }
    }
    sphere->FormPlaneEquation();
    // Collapses each pole ring into a single vertex.
    sphere->RemoveEqualsVertex();
    return sphere;
}

bool G3SolidsBuilder::BuildSphere(double* c, double r, int m, int k, int hemi, bool average, G3Surface** out,
                                  bool raw, bool lower) {
    // As above, the negated test also rejects a NaN radius.
    if (!(r > G3TOL_SPHERE_RADIUS) || m < 3 || k < 3) {
        if (out != nullptr) *out = nullptr;
        return false;
    }
    const bool hemisphere = hemi != 0;
    // Only a hemisphere has a lower variant, so a full sphere always starts at its top pole.
    if (!hemisphere) lower = false;

    G3Surface* sphere = new G3Surface();
    // Worked case m = 6: a hemisphere gets rows = 4 and dtheta = pi/6, so its rings lie at 0, 30,
    // 60 and 90 degrees; a full sphere keeps 6 rings with dtheta = pi/5, running from pole to
    // pole.
    const int rows = hemisphere ? m / 2 + 1 : m;
    // A hemisphere's rings run from its pole to the equator in rows - 1
    // steps, so its last ring lies on the equator whatever the parity of m.
    const double dtheta = hemisphere ? (kPi / 2.0) / (rows - 1) : kPi / (m - 1);

    // A lower dome starts at its equator, so its base is ring 0.
    if (lower) {
        AddRing(sphere, c, r, kPi / 2.0, k, false);
    } else {
        AddRing(sphere, c, r, 0.0, k, true);
    }
    // last is exclusive. A hemisphere adds rings 1..rows-1 here; a full sphere adds rings 1..m-2
    // and leaves its bottom pole to the call after the loop.
    const int last = hemisphere ? rows : m - 1;
    for (int t = 1; t < last; ++t) {
        // A lower dome's angles are offset by pi/2: with rows = 4 its rings lie at 90, 120, 150
        // and 180 degrees.
        const double theta = t * dtheta + (lower ? kPi / 2.0 : 0.0);
        // The last ring of a lower hemisphere is its pole.
        AddRing(sphere, c, r, theta, k, lower && t == last - 1);
    }
    if (!hemisphere) AddRing(sphere, c, r, kPi, k, true);

    const int bands = hemisphere ? rows - 1 : rows;
    for (int i = 0; i < bands; ++i) {
        const int i2 = (i + 1) % rows;
        for (int j = 0; j < k; ++j) {
            const int jn = (j + 1) % k;
            // Corners run along ring i, up to ring i2, then one column on and back to ring i.
            int ids[4] = {k * i + j, k * i2 + j, k * i2 + jn, k * i + jn};
            sphere->AddFacet(4, ids, kEdgeFormMaking);
        }
    }
    if (hemisphere) {
        // The equator ring runs counter-clockwise seen from above: in ring
        // order it faces up, away from a lower dome; an upper dome's base
        // takes it backwards.
        std::vector<int> base(k);
        const int ring = lower ? 0 : rows - 1;
        // The upper dome's base lists the equator backwards, so that it faces down, away from the
        // dome.
        for (int j = 0; j < k; ++j) base[j] = lower ? k * ring + j : k * ring + (k - 1 - j);
        sphere->AddFacet(k, base.data(), kEdgeVisible);
    }

    // With raw, the surface is left exactly as built: pole rings unmerged, normals untouched,
    // pools untrimmed.
    if (!raw) {
        sphere->RemoveEqualsVertex();
        if (average) sphere->AverageNormalsByPlanes2();
        sphere->ReallocByRealSize();
    }
    if (out != nullptr) {
        *out = sphere;
    } else {
        // Without out, the surface is built and discarded, and the answer is still true.
        delete sphere;
    }
    return true;
}

void G3SolidsBuilder::CalcNewPlaneEquation(G3Facet* f, double d, double* const plane) {
    const double* p = f->GetPlane();
    plane[0] = p[0];
    plane[1] = p[1];
    plane[2] = p[2];
    // Subtracting d from D moves the plane a*x + b*y + c*z + D = 0 by d along (a, b, c) when that
    // vector has unit length: z - 1 = 0 with d = 0.5 becomes z - 1.5 = 0.
    plane[3] = f->GetMark() ? p[3] : p[3] - d;
}

void G3SolidsBuilder::ShellFacet(G3Facet* f, G3Surface* target, double d) {
    double p[4];
    CalcNewPlaneEquation(f, d, p);

    GArrayCollection edges;
    f->GetEdges(&edges);
    const int n = edges.size();
    std::vector<G3Vertex*> corners;
    corners.reserve(n);
    for (int i = 0; i < n; ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges.get(i));
        // Corner i is where edge i meets the following edge; the modulo pairs the last edge with
        // the first.
        G3Edge* next = static_cast<G3Edge*>(edges.get((i + 1) % n));
        G3Facet* f1 = e->GetOtherFacet(f);
        G3Facet* f2 = next->GetOtherFacet(f);
        // A corner on a border edge, with no facet across it, is dropped rather than placed.
        if (f1 == nullptr || f2 == nullptr) continue;
        double p1[4];
        double p2[4];
        CalcNewPlaneEquation(f1, d, p1);
        CalcNewPlaneEquation(f2, d, p2);
        // Rows of the system are the three planes; Det3x3 takes columns.
        const double det = Det3x3(p[0], p1[0], p2[0], p[1], p1[1], p2[1], p[2], p1[2], p2[2]);
        // Nearly parallel planes, such as a neighbour coplanar with f, have no single meeting
        // point, so that corner is skipped.
        if (std::fabs(det) < GTOL_DETERMINANT) continue;
        // Cramer's rule: x, y and z each replace one column in turn by the negated D values.
        const double x = Det3x3(-p[3], -p1[3], -p2[3], p[1], p1[1], p2[1], p[2], p1[2], p2[2]) / det;
        const double y = Det3x3(p[0], p1[0], p2[0], -p[3], -p1[3], -p2[3], p[2], p1[2], p2[2]) / det;
        const double z = Det3x3(p[0], p1[0], p2[0], p[1], p1[1], p2[1], -p[3], -p1[3], -p2[3]) / det;
        corners.push_back(target->AddVertex(x, y, z, 0));
    }
    // With two or fewer corners left, f contributes no facet.
    if (corners.size() <= 2) return;
    G3Facet* g = target->AddFacet(static_cast<int>(corners.size()), corners.data(), kEdgeVisible);
    if (g == nullptr) return;
    g->SetFlags(f->GetFlags());
    // The source facet's id becomes the surface number, which Shell uses to look up the source
    // plane.
    g->SetSurface(f->GetId());
}

bool G3SolidsBuilder::Shell(G3Surface* s, G3Surface** out, double d, GArrayCollection* open) {
    G3Surface* shell = new G3Surface();
    if (s != nullptr) {
        if (open != nullptr) {
            // The open facets end with Mark cleared, whatever it was before the call.
            for (int i = 0; i < open->size(); ++i) static_cast<G3Facet*>(open->get(i))->SetMark();
        }
        GArrayCollection* facets = s->GetFacetList();
        const int count = s->GetFacetCount();
        for (int i = 0; i < count; ++i) ShellFacet(static_cast<G3Facet*>(facets->get(i)), shell, d);
        if (open != nullptr) {
            for (int i = 0; i < open->size(); ++i) static_cast<G3Facet*>(open->get(i))->ClearMark();
        }

        shell->RemoveEqualsVertex();
        shell->RemoveNonManifoldEdges();
        shell->RemoveSelfIntersections();

        // Drop the offset facets that turned over against their source
        // facet (walking backwards: a removal moves the last facet into the
        // freed slot).
        GArrayCollection* built = shell->GetFacetList();
        for (int i = shell->GetFacetCount() - 1; i >= 0; --i) {
            G3Facet* g = static_cast<G3Facet*>(built->get(i));
            const long source = g->GetSurface();
            // Surface numbers that do not index a source facet are left alone.
            if (source < 0 || source >= count) continue;
            const double* a = g->GetPlane();
            const double* b = static_cast<G3Facet*>(facets->get(static_cast<int>(source)))->GetPlane();
            // A dot product of the two normals below G3TOL_SHELL_TURNED marks the new facet as
            // flipped against its source.
            if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < G3TOL_SHELL_TURNED) shell->RemoveFacet(g);
        }
        shell->RemoveUnused();
    }
    if (out != nullptr) {
        *out = shell;
    } else {
        delete shell;
    }
    // Always true; for a null s, *out receives an empty surface.
    return true;
}
