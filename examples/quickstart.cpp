// Trelvik quickstart: build a cube facet by facet, check that it is a closed
// solid, and write it as a VRML 2.0 scene.
//
//   trelvik_quickstart [output.wrl]      (default: cube.wrl in the current directory)
#include <trelvik/mesh/G3Surface.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "cube.wrl";

    // The eight corners of the unit cube; vertex ids are their pool indexes.
    std::unique_ptr<G3Surface> cube(new G3Surface());
    for (int k = 0; k < 8; ++k) cube->AddVertex((k & 1) ? 1.0 : 0.0, (k & 2) ? 1.0 : 0.0, (k & 4) ? 1.0 : 0.0, 0);

    // Six quads, each running counter-clockwise seen from outside. Facets
    // that pass the same two vertices share one edge.
    int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int (&face)[4] : faces) {
        if (cube->AddFacet(4, face, 1) == nullptr) {
            std::fprintf(stderr, "a facet was refused\n");
            return 1;
        }
    }

    const bool closed = cube->GetClosed();
    std::printf("cube: %d vertices, %d edges, %d facets, %s\n", cube->GetVertexCount(), cube->GetEdgeCount(),
                cube->GetFacetCount(), closed ? "closed" : "open");
    if (!closed) return 1;

    FILE* file = nullptr;
    const double orange[3] = {1.0, 0.5, 0.0};
    if (!G3Surface::VRMLWriteBegin(path, &file)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    const bool written = G3Surface::VRMLWrite(file, cube.get(), orange);
    if (!G3Surface::VRMLWriteEnd(file) || !written) {
        std::fprintf(stderr, "writing %s failed\n", path);
        return 1;
    }
    std::printf("wrote %s (VRML 2.0)\n", path);
    return 0;
}
