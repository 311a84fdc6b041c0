// Trelvik quickstart: build a box and a sphere, subtract the sphere from the
// box, check that the difference is a closed solid, print its volume and
// write it as a lit VRML 2.0 scene.
//
//   trelvik_quickstart [output.wrl]      (default: difference.wrl in the current directory)
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include <cmath>
#include <cstdio>

namespace {

// Volume enclosed by a closed, outward-facing surface (divergence theorem over
// the facets' vertex loops; the result of this example has no facet holes).
double Volume(G3Surface* s) {
    double sum = 0.0;
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < facets->size(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(i));
        if (f == nullptr) continue;
        G3FacetVertexIterator it(f);
        if (!it.hasNext()) continue;
        const double* first = static_cast<G3Vertex*>(it.next())->GetXYZ();
        const double* prev = first;
        double area[3] = {0.0, 0.0, 0.0};
        auto add = [&area](const double* a, const double* b) {
            area[0] += a[1] * b[2] - a[2] * b[1];
            area[1] += a[2] * b[0] - a[0] * b[2];
            area[2] += a[0] * b[1] - a[1] * b[0];
        };
        while (it.hasNext()) {
            const double* p = static_cast<G3Vertex*>(it.next())->GetXYZ();
            add(prev, p);
            prev = p;
        }
        add(prev, first);
        sum += first[0] * area[0] + first[1] * area[1] + first[2] * area[2];
    }
    return sum / 6.0;
}

// The writer's scene header switches the viewer's headlight off, so the
// scene brings its own lights and a viewpoint that looks at the bitten
// corner.
void WriteLightsAndView(FILE* file) {
    std::fprintf(file,
                 "DirectionalLight { direction -0.5 -0.8 -1 intensity 0.9 }\n"
                 "DirectionalLight { direction 0.7 0.4 0.3 intensity 0.35 }\n"
                 "Viewpoint {\n"
                 "  position 4.2 -3.6 4.6\n"
                 "  orientation 0.7156 0.3291 0.6161 1.2825\n"
                 "  description \"box minus sphere\"\n"
                 "}\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "difference.wrl";

    // The box [-1, 1] x [-1, 1] x [0, 2] and a sphere of radius 1 about its
    // upper corner (1, -1, 2): the difference is the box with a round bite.
    G3Surface* box = G3SolidsBuilder::BuildBox(nullptr, 1.0, nullptr);
    double centre[3] = {1.0, -1.0, 2.0};
    G3Surface* sphere = G3SolidsBuilder::BuildSphere(centre, 1.0, 48);

    // Sub consumes both operands: the box is changed in place and handed
    // back, the sphere is deleted.
    G3BooleanCalculator calculator;
    G3Surface* difference = calculator.Sub(box, sphere);
    if (difference == nullptr) {
        std::fprintf(stderr, "the difference is empty\n");
        return 1;
    }

    const bool closed = difference->GetClosed();
    const double pi = std::acos(-1.0);
    std::printf("box minus sphere: %d vertices, %d edges, %d facets, %s\n", difference->GetVertexCount(),
                difference->GetEdgeCount(), difference->GetFacetCount(), closed ? "closed" : "open");
    std::printf("volume %.6f (a smooth sphere would leave 8 - pi/6 = %.6f)\n", Volume(difference), 8.0 - pi / 6.0);
    if (!closed) {
        delete difference;
        return 1;
    }

    FILE* file = nullptr;
    const double steel[3] = {0.55, 0.65, 0.8};
    if (!G3Surface::VRMLWriteBegin(path, &file)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        delete difference;
        return 1;
    }
    WriteLightsAndView(file);
    // Viewers draw every face of the scene as convex, so the concave faces
    // round the bite are split into triangles first (new edges invisible).
    difference->Triangulate(1, 0);
    const bool written = G3Surface::VRMLWrite(file, difference, steel);
    delete difference;
    if (!G3Surface::VRMLWriteEnd(file) || !written) {
        std::fprintf(stderr, "writing %s failed\n", path);
        return 1;
    }
    std::printf("wrote %s (VRML 2.0)\n", path);
    return 0;
}
