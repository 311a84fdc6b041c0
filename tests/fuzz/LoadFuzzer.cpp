// libFuzzer target for G3Surface::Load, the reader of the surface dump: any
// input must either load into a surface that the writers and the closedness
// test can walk, or be refused with the surface left empty.
// Built and run by tools/fuzz-load.sh, not by the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <trelvik/mesh/G3Surface.h>

namespace {

const std::string& InputPath() {
    static const std::string path = "/tmp/trelvik-load-fuzz-" + std::to_string(getpid()) + ".txt";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = InputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    G3Surface* s = new G3Surface();
    if (s->Load(path.c_str())) {
        s->GetClosed();
        s->FormPlaneEquation();
        s->Save("/dev/null");
        if (FILE* out = std::fopen("/dev/null", "w")) {
            const double rgb[3] = {1, 1, 1};
            G3Surface::VRMLWrite(out, s, rgb);
            std::fclose(out);
        }
        G3Surface* copy = static_cast<G3Surface*>(s->Duplicate());
        delete copy;
    } else if (s->GetVertexCount() != 0 || s->GetEdgeCount() != 0 || s->GetFacetCount() != 0) {
        std::abort();  // a refused dump must leave the surface empty
    }
    delete s;
    return 0;
}
