// Trelvik terrain: triangulate the survey points of a hill with a break line
// along its ridge, smooth it once, cut a flat building platform with an
// embankment into its flank, close the terrain into a solid down to z = 0,
// check that the solid is closed and write it as a VRML 2.0 scene.
//
//   trelvik_example_terrain [output.wrl]      (default: terrain.wrl in the current directory)
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A hill of height 30 around (100, 100) on a plain at height 5, with a sharp
// ridge along y = 100.
double Height(double x, double y) {
    const double dx = x - 100.0, dy = y - 100.0;
    return 5.0 + 30.0 * std::exp(-(dx * dx) / 3000.0) * (1.0 - std::fabs(dy) / 140.0);
}

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

bool Write(const char* path, G3Surface* s) {
    FILE* file = nullptr;
    const double green[3] = {0.35, 0.6, 0.25};
    if (!G3Surface::VRMLWriteBegin(path, &file)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    // The writer's scene header switches the viewer's headlight off: bring
    // a sun, a fill light and a view over the site.
    std::fprintf(file,
                 "DirectionalLight { direction -0.4 0.6 -0.7 intensity 0.9 }\n"
                 "DirectionalLight { direction 0.5 -0.3 -0.4 intensity 0.35 }\n"
                 "Viewpoint {\n"
                 "  position 300 -130 190\n"
                 "  orientation 0.7952 0.2974 0.5284 1.2318\n"
                 "  description \"site\"\n"
                 "}\n");
    const bool written = G3Surface::VRMLWrite(file, s, green);
    if (!G3Surface::VRMLWriteEnd(file) || !written) {
        std::fprintf(stderr, "writing %s failed\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "terrain.wrl";

    // Survey points: a 10 m grid over [0, 200]^2, the odd rows shifted by
    // 5 m, and the ridge as a break line every 10 m from x = 20 to 180.
    G3LandscapeHandler handler;
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i) {
            double x = 10.0 * i + ((j % 2 == 1 && i < 20) ? 5.0 : 0.0), y = 10.0 * j + 2.5;
            if (j == 20) y = 200.0;
            if (j == 0) y = 0.0;
            double p[3] = {x, y, Height(x, y)};
            handler.AddVertex(p);
        }
    G3TVertex* previous = nullptr;
    for (int k = 2; k <= 18; ++k) {
        double p[3] = {10.0 * k, 100.0, Height(10.0 * k, 100.0)};
        G3TVertex* v = handler.AddVertex(p);
        if (previous != nullptr) handler.AddEdge(previous, v);
        previous = v;
    }
    handler.MakeTriangulation();
    SurfacePtr surveyed(handler.GetSurface());
    std::printf("triangulated: %d vertices, %d facets\n", surveyed->GetVertexCount(), surveyed->GetFacetCount());

    // One pass of the second-order smoothing with edge midpoints.
    SurfacePtr smooth(handler.LandscapeSmoothing(surveyed.get(), 4, 1));
    if (!smooth) {
        std::fprintf(stderr, "smoothing failed\n");
        return 1;
    }
    std::printf("smoothed: %d facets\n", smooth->GetFacetCount());

    // A 30 m x 20 m platform on the hill's southern flank at the height of
    // its centre, with a 6 m embankment around it. The contour is closed by
    // its first point again.
    const double z = Height(135.0, 50.0);
    const double platform[5][2] = {{120, 40}, {150, 40}, {150, 60}, {120, 60}, {120, 40}};
    handler.StartContour();
    for (const auto& p : platform) handler.AddContourVertex(p[0], p[1], z);
    if (!handler.EndContour()) {
        std::fprintf(stderr, "the platform contour was refused\n");
        return 1;
    }
    handler.m_FlatRegionOffset = 6.0;
    SurfacePtr site(handler.ApplyFlatRegion(smooth.get()));
    if (!site) {
        std::fprintf(stderr, "the flat region left no terrain\n");
        return 1;
    }
    std::printf("platform at z = %.2f: %d facets\n", z, site->GetFacetCount());

    // Skirts down to z = 0 and a cover: a closed solid.
    handler.SurfaceCover(site.get());
    int doubleSided = 0;
    for (int i = 0; i < site->GetFacetCount(); ++i)
        doubleSided += static_cast<G3Facet*>(site->GetFacetList()->get(i))->GetDoubleSided() ? 1 : 0;
    const bool closed = site->GetClosed() && doubleSided == 0;
    std::printf("site: %d vertices, %d edges, %d facets, %s\n", site->GetVertexCount(), site->GetEdgeCount(),
                site->GetFacetCount(), closed ? "closed" : "open");
    if (!closed) return 1;

    if (!Write(path, site.get())) return 1;
    std::printf("wrote %s (VRML 2.0)\n", path);
    return 0;
}
