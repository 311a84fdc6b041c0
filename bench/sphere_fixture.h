// A triangulated UV sphere shared by the benchmark programs.
#ifndef TRELVIK_BENCH_SPHERE_FIXTURE_H
#define TRELVIK_BENCH_SPHERE_FIXTURE_H

#include <trelvik/mesh/G3Surface.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace trelvik_bench {

// Stacks and slices of a sphere of about `facets` triangles: slices = 2 x
// stacks, facets = 2 * slices * (stacks - 1).
inline int SphereStacks(long facets) { return static_cast<int>(std::lround(std::sqrt(facets / 4.0))) + 1; }

// The vertices of a UV sphere of radius r round c: the north pole, the rings
// from north to south, the south pole.
inline std::vector<double> SpherePoints(int stacks, double r = 1.0, const double* c = nullptr) {
    const int slices = 2 * stacks;
    const double pi = std::acos(-1.0);
    const double o[3] = {c ? c[0] : 0, c ? c[1] : 0, c ? c[2] : 0};
    std::vector<double> xyz = {o[0], o[1], o[2] + r};
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double t = pi * i / stacks, f = 2 * pi * j / slices;
            xyz.insert(xyz.end(), {o[0] + r * std::sin(t) * std::cos(f), o[1] + r * std::sin(t) * std::sin(f),
                                   o[2] + r * std::cos(t)});
        }
    xyz.insert(xyz.end(), {o[0], o[1], o[2] - r});
    return xyz;
}

// The triangles of that sphere as vertex index triples, facing outwards.
inline std::vector<int> SphereTriangles(int stacks) {
    const int slices = 2 * stacks;
    const int south = slices * (stacks - 1) + 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    std::vector<int> tri;
    for (int j = 0; j < slices; ++j) {
        tri.insert(tri.end(), {0, ring(1, j), ring(1, j + 1)});
        tri.insert(tri.end(), {south, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
    }
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            tri.insert(tri.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            tri.insert(tri.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    return tri;
}

// The sphere as a closed surface with sized pools (radius r round c).
inline G3Surface* MakeSphereSurface(long facets, double r = 1.0, const double* c = nullptr) {
    const int stacks = SphereStacks(facets);
    const std::vector<double> xyz = SpherePoints(stacks, r, c);
    const std::vector<int> tri = SphereTriangles(stacks);
    const int vertices = static_cast<int>(xyz.size() / 3);
    G3Surface* s = new G3Surface((3 * vertices + 1) / 2, 0, static_cast<int>(tri.size() / 3));
    for (int v = 0; v < vertices; ++v) s->AddVertex(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], 0);
    for (std::size_t t = 0; t < tri.size(); t += 3) {
        int ids[3] = {tri[t], tri[t + 1], tri[t + 2]};
        s->AddFacet(3, ids, 1);
    }
    return s;
}

// The unit sphere of about `facets` triangles, built once per program run
// and kept until exit, for benchmarks that only read it.
inline G3Surface* CachedSphereSurface(long facets) {
    static std::map<long, std::unique_ptr<G3Surface>> cache;
    auto& s = cache[facets];
    if (!s) s.reset(MakeSphereSurface(facets));
    return s.get();
}

}  // namespace trelvik_bench

#endif
