// VRML 2.0 output and the text dump of a surface's edge structure, with the
// hardened reader: exact texts, round trips, and hostile dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using SurfacePtr = std::unique_ptr<G3Surface>;

// A file path in a per-test scratch directory, removed afterwards.
class ScratchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place with a unique name and creates the directory, so
        // the pattern must be a writable array and not a string literal.
        char pattern[] = "/tmp/trelvik-io-XXXXXX";
        // A failed ASSERT in SetUp stops the test before it can use an empty dir.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override {
        for (const std::string& p : made) std::remove(p.c_str());
        // rmdir only succeeds on an empty directory, so every file placed in it must be made
        // through Path or Write to be removed first.
        rmdir(dir.c_str());
    }
    std::string Path(const std::string& name) {
        // A name is recorded even if nothing is ever written to it, and a reused name is recorded
        // again; std::remove simply fails on the duplicate or missing file, and the result is
        // ignored.
        made.push_back(dir + "/" + name);
        return made.back();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = Path(name);
        // The temporary stream is flushed and closed at the end of the full expression, so the
        // file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string Read(const std::string& path) {
        // Binary mode and rdbuf return the file byte for byte, so the tests can compare exact
        // text.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
    std::vector<std::string> made;
};

// The triangle (0,0,0) (1,0,0) (0,1,0) of a new surface.
SurfacePtr Triangle() {
    SurfacePtr s(new G3Surface());
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(1, 0, 0, 0);
    s->AddVertex(0, 1, 0, 0);
    int ids[3] = {0, 1, 2};
    s->AddFacet(3, ids, 1);
    return s;
}

// Every scene written between VRMLWriteBegin and VRMLWriteEnd must start with exactly this header.
const char kHeader[] = "#VRML V2.0 utf8\nNavigationInfo {\nheadlight FALSE\ntype \"WALK\"\nspeed 1\n}\n";

// The shape text up to the opening of the point list; the colour is pasted in as given, and the
// tests pass it with six decimals, matching what the writer prints.
std::string ShapeHead(const char* colour) {
    return std::string("Shape {\nappearance Appearance {\nmaterial Material {\nambientIntensity 0\ndiffuseColor ") +
           colour +
           "\nemissiveColor 0 0 0\nspecularColor 0 0 0\nshininess 0\ntransparency 0\n}\n}\n"
           "geometry IndexedFaceSet {\nconvex TRUE\nsolid FALSE\ncreaseAngle 0\ncoord Coordinate {\npoint[\n";
}

// Points are written with four decimals and a trailing comma each; in coordIndex, -1 closes the
// facet.
const char kTrianglePoints[] =
    "0.0000 0.0000 0.0000,\n1.0000 0.0000 0.0000,\n0.0000 1.0000 0.0000,\n]\n}\ncoordIndex [\n0,1,2,-1\n]\n";

// This is the exact dump of Triangle(). It has one counts line, three vertex lines with 20
// decimals, three edge lines, one facet line, three adjacency lines and three ring lines, numbered
// by the enum further down.
const char kTriangleDump[] =
    "3 3 1 1 0\n"
    "0.00000000000000000000 0.00000000000000000000 0.00000000000000000000\n"
    "1.00000000000000000000 0.00000000000000000000 0.00000000000000000000\n"
    "0.00000000000000000000 1.00000000000000000000 0.00000000000000000000\n"
    "0 1 1\n1 2 1\n2 0 1\n"
    "0 2 0 1\n"
    "0 -1 1 -1 2 1\n0 -1 2 -1 -1 2\n0 -1 -1 -1 -1 -1\n"
    "0 2\n0 1\n1 2\n";

using G3SurfaceVrml = ScratchFiles;
using G3SurfaceDump = ScratchFiles;

}  // namespace

// --- VRML --------------------------------------------------------------------------------

TEST_F(G3SurfaceVrml, ShapeWithoutNormalsHasOnlyTheCoordinatePart) {
    SurfacePtr s = Triangle();
    const std::string path = Path("t.wrl");
    FILE* f = nullptr;
    // The expected text is the header, the shape head, the points and the two closing braces, with
    // no normal block because the surface has no normals.
    ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &f));
    const double rgb[3] = {1.0, 0.5, 0.0};
    EXPECT_TRUE(G3Surface::VRMLWrite(f, s.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWriteEnd(f));
    EXPECT_EQ(std::string(kHeader) + ShapeHead("1.000000 0.500000 0.000000") + kTrianglePoints + "\n}\n}\n",
              Read(path));
}

TEST_F(G3SurfaceVrml, ShapeWithNormalsListsThemPerCorner) {
    SurfacePtr s = Triangle();
    G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(0));
    // Normals in an order unlike the vertices', to show the corner lookup.
    G3Normal* n[3] = {s->AddNormal(0, 0, 1), s->AddNormal(0.6, 0, 0.8), s->AddNormal(0, 0.6, 0.8)};
    // Vertex 0 gets normal 2, vertex 1 gets normal 0 and vertex 2 gets normal 1, so the
    // normalIndex is expected to read 2,0,1 corner by corner.
    const int cornerOf[3] = {2, 0, 1};  // vertex i gets normal cornerOf[i]
    for (int i = 0; i < 3; ++i)
        f->SetNormal(static_cast<G3Vertex*>(s->GetVertexList()->get(i)), n[cornerOf[i]], nullptr, false);
    const std::string path = Path("n.wrl");
    FILE* file = nullptr;
    ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &file));
    const double rgb[3] = {0.25, 0.125, 1.0};
    EXPECT_TRUE(G3Surface::VRMLWrite(file, s.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWriteEnd(file));
    // The vectors are listed in pool order, with six decimals, whatever order the corners use them
    // in.
    EXPECT_EQ(std::string(kHeader) + ShapeHead("0.250000 0.125000 1.000000") + kTrianglePoints +
                  "normal Normal {\nvector [\n0.000000 0.000000 1.000000,\n0.600000 0.000000 0.800000,\n"
                  "0.000000 0.600000 0.800000,\n]\n}\nnormalIndex [\n2,0,1,-1\n]\nnormalPerVertex TRUE\n"
                  "\n}\n}\n",
              Read(path));
}

TEST_F(G3SurfaceVrml, CornersWithoutNormalsTakeTheFacetPlaneNormal) {
    // Two facets: the first has a normal on one corner only, the second none.
    SurfacePtr s = Triangle();
    s->AddVertex(0, 0, 1, 0);
    // The new vertex (0,0,1) is index 3, so the facet 0,3,1 lies in the plane y = 0.
    int side[3] = {0, 3, 1};  // plane y = 0
    ASSERT_NE(nullptr, s->AddFacet(3, side, 1));
    G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(0));
    // Only vertex 1 of the first facet gets an explicit normal; it is normal 0 of the pool.
    f->SetNormal(static_cast<G3Vertex*>(s->GetVertexList()->get(1)), s->AddNormal(0.5, 0.5, 0.5), nullptr, false);
    const std::string path = Path("p.wrl");
    FILE* file = nullptr;
    ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &file));
    const double rgb[3] = {0, 0, 0};
    EXPECT_TRUE(G3Surface::VRMLWrite(file, s.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWriteEnd(file));
    // The plane normals as written (the sign of a zero component is the
    // plane's own).
    std::string planes;
    for (int i = 0; i < 2; ++i) {
        const G3Facet* g = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        char line[128];
        // The plane normals are printed with the writer's own %.6lf format, so the expected text
        // matches whatever sign the writer gives a zero component.
        std::snprintf(line, sizeof line, "%.6lf %.6lf %.6lf,\n", g->GetPlaneA(), g->GetPlaneB(), g->GetPlaneC());
        planes += line;
    }
    // The first facet faces +z, and the second faces along y in one direction or the other.
    EXPECT_NEAR(1.0, static_cast<G3Facet*>(s->GetFacetList()->get(0))->GetPlaneC(), 1e-12);
    EXPECT_NEAR(1.0, std::fabs(static_cast<G3Facet*>(s->GetFacetList()->get(1))->GetPlaneB()), 1e-12);
    const std::string text = Read(path);
    // Expected list: the explicit normal at index 0, then the plane normals of facets 0 and 1 at
    // indices 1 and 2. Facet 0's corners 0, 1 and 2 give 1,0,1, and facet 1 gives 2,2,2.
    EXPECT_NE(std::string::npos, text.find("normal Normal {\nvector [\n0.500000 0.500000 0.500000,\n" + planes +
                                           "]\n}\nnormalIndex [\n1,0,1,-1\n2,2,2,-1\n]\nnormalPerVertex TRUE\n"
                                           "\n}\n}\n"))
        << text;
}

TEST_F(G3SurfaceVrml, EmptySurfaceAndTwoShapesInOneScene) {
    SurfacePtr empty(new G3Surface());
    SurfacePtr tri = Triangle();
    const std::string path = Path("two.wrl");
    FILE* f = nullptr;
    ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &f));
    const double rgb[3] = {1, 1, 1};
    EXPECT_TRUE(G3Surface::VRMLWrite(f, empty.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWrite(f, tri.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWrite(f, tri.get(), rgb));
    EXPECT_TRUE(G3Surface::VRMLWriteEnd(f));
    const std::string head = ShapeHead("1.000000 1.000000 1.000000");
    const std::string triangle = head + kTrianglePoints + "\n}\n}\n";
    // An empty surface still writes a Shape, with an empty point list and coordIndex. Shapes
    // follow in call order, and writing the same surface twice writes it twice.
    EXPECT_EQ(std::string(kHeader) + head + "]\n}\ncoordIndex [\n]\n\n}\n}\n" + triangle + triangle, Read(path));
}

TEST_F(G3SurfaceVrml, RefusalsAndWriteErrors) {
    SurfacePtr s = Triangle();
    const double rgb[3] = {1, 0, 0};
    // The value 0x1 is only compared, never dereferenced; it shows that a failed Begin leaves the
    // out-parameter unwritten.
    FILE* untouched = reinterpret_cast<FILE*>(0x1);
    // The path runs through directories that do not exist, so the file cannot be opened.
    EXPECT_FALSE(G3Surface::VRMLWriteBegin((dir + "/no/such/dir/x.wrl").c_str(), &untouched));
    EXPECT_EQ(reinterpret_cast<FILE*>(0x1), untouched);
    EXPECT_FALSE(G3Surface::VRMLWrite(nullptr, s.get(), rgb));
    EXPECT_FALSE(G3Surface::VRMLWriteEnd(nullptr));
    const std::string path = Path("r.wrl");
    FILE* f = nullptr;
    ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &f));
    EXPECT_FALSE(G3Surface::VRMLWrite(f, nullptr, rgb));
    EXPECT_FALSE(G3Surface::VRMLWrite(f, s.get(), nullptr));
    EXPECT_TRUE(G3Surface::VRMLWriteEnd(f));
    // The refused null surface and null colour leave the file holding only the header.
    EXPECT_EQ(kHeader, Read(path)) << "a refused shape writes nothing";

    // A full device accepts the buffered writes; the loss shows at the close.
    FILE* full = nullptr;
    // /dev/full is not present on every system, hence the guard. Its writes are buffered and seem
    // to succeed, and the loss is reported only when VRMLWriteEnd closes the file.
    if (G3Surface::VRMLWriteBegin("/dev/full", &full)) {
        G3Surface::VRMLWrite(full, s.get(), rgb);
        EXPECT_FALSE(G3Surface::VRMLWriteEnd(full));
    }
    // Save must also report a failure to write the dump to a full device.
    EXPECT_FALSE(s->Save("/dev/full"));
}

TEST_F(G3SurfaceVrml, NonFiniteNumbersRefuseTheShapeBeforeAnyOfItIsWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(G3Surface*, double*)> spoil;
    } cases[] = {
        {"vertex at infinity",
         [&](G3Surface* s, double*) { static_cast<G3Vertex*>(s->GetVertexList()->get(2))->GetXYZ()[1] = inf; }},
        {"vertex not a number",
         [&](G3Surface* s, double*) { static_cast<G3Vertex*>(s->GetVertexList()->get(0))->GetXYZ()[2] = nan; }},
        {"normal not a number", [&](G3Surface* s, double*) { s->AddNormal(0, 0, 1)->GetXYZ()[1] = nan; }},
        {"colour at infinity", [&](G3Surface*, double* rgb) { rgb[1] = -inf; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr good = Triangle();
        SurfacePtr bad = Triangle();
        double rgb[3] = {1, 1, 1};
        // The colour has its own array, so the colour case spoils only the bad shape's write.
        double badRgb[3] = {1, 1, 1};
        c.spoil(bad.get(), badRgb);
        // The name is reused for every case, and the expected text holds a single good shape, so
        // each Begin must start the file afresh.
        const std::string path = Path("nonfinite.wrl");
        FILE* f = nullptr;
        ASSERT_TRUE(G3Surface::VRMLWriteBegin(path.c_str(), &f));
        EXPECT_TRUE(G3Surface::VRMLWrite(f, good.get(), rgb));
        // The refused shape must write nothing at all, so the scene stays complete and valid.
        EXPECT_FALSE(G3Surface::VRMLWrite(f, bad.get(), badRgb));
        EXPECT_TRUE(G3Surface::VRMLWriteEnd(f));
        const std::string text = Read(path);
        EXPECT_EQ(std::string(kHeader) + ShapeHead("1.000000 1.000000 1.000000") + kTrianglePoints + "\n}\n}\n", text)
            << "only the good shape is in the scene";
    }
}

// --- dump ---------------------------------------------------------------------------------

TEST_F(G3SurfaceDump, SingleTriangleDumpIsExact) {
    SurfacePtr s = Triangle();
    const std::string path = Path("tri.txt");
    ASSERT_TRUE(s->Save(path.c_str()));
    EXPECT_EQ(kTriangleDump, Read(path));
}

TEST_F(G3SurfaceDump, SaveLoadSaveGivesTheSameFile) {
    struct Case {
        const char* name;
        // A plain function pointer; the captureless lambdas below convert to it.
        G3Surface* (*make)();
    } cases[] = {
        {"box", [] { return trelvik_test::MakeBox(0.1, 1.0 / 3.0, -2.5, 7.0, 9.25, 1e3); }},
        {"two boxes", trelvik_test::MakeTwoBoxesSharingFace},
        {"pocket box", trelvik_test::MakePocketBox},
        {"open box", trelvik_test::MakeOpenBox},
        {"triangle and a leftover edge pair",
         [] {
             G3Surface* s = Triangle().release();
             int bad[3] = {0, 1, 1};  // refused: leaves two facetless edges out of the lists
             s->AddFacet(3, bad, 1);
             // The counter and facet flags are set so the round trip must carry them through the
             // dump as well.
             s->SetNextSurface(9);
             static_cast<G3Facet*>(s->GetFacetList()->get(0))->SetFlags(0x11);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(c.make());
        const std::string first = Path(std::string(c.name) + ".1");
        const std::string second = Path(std::string(c.name) + ".2");
        ASSERT_TRUE(s->Save(first.c_str()));
        SurfacePtr loaded(new G3Surface());
        ASSERT_TRUE(loaded->Load(first.c_str()));
        ASSERT_TRUE(loaded->Save(second.c_str()));
        // Save, Load into a new surface, then Save again; the two files must match byte for byte.
        EXPECT_EQ(Read(first), Read(second));
        EXPECT_TRUE(trelvik_test::IsConsistent(loaded.get(), trelvik_test::CheckOptions{true}));
        EXPECT_EQ(s->GetClosed(), loaded->GetClosed());
        EXPECT_NEAR(trelvik_test::SignedVolume(s.get()), trelvik_test::SignedVolume(loaded.get()), 1e-9);
        // No planes come with the dump.
        ASSERT_GT(loaded->GetFacetCount(), 0);
        // A loaded facet's plane stays zero until FormPlaneEquation is called.
        EXPECT_TRUE(static_cast<G3Facet*>(loaded->GetFacetList()->get(0))->IsPlaneZero());
        loaded->FormPlaneEquation();
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            const double* p = static_cast<G3Facet*>(s->GetFacetList()->get(i))->GetPlane();
            const double* q = static_cast<G3Facet*>(loaded->GetFacetList()->get(i))->GetPlane();
            // After forming, the planes must match the original's in the same facet order, to
            // 1e-12.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);
        }
    }
}

TEST_F(G3SurfaceDump, LoadedSurfaceTakesNextSurfaceAndFlags) {
    // Character 6 is the fourth number of the counts line, so changing its 1 to 7 makes the loaded
    // surface report 8 as its next surface, while the facet still reports surface 1.
    const std::string path = Write("t.txt", std::string(kTriangleDump).replace(6, 1, "7"));
    SurfacePtr s(new G3Surface());
    ASSERT_TRUE(s->Load(path.c_str()));
    EXPECT_EQ(8, s->GetNextSurface());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(3, s->GetEdgeCount());
    EXPECT_EQ(1, static_cast<G3Facet*>(s->GetFacetList()->get(0))->GetSurface());
}

namespace {

// kTriangleDump with some lines (0-based) replaced.
std::string WithLines(std::initializer_list<std::pair<int, std::string>> replaced) {
    std::istringstream in(kTriangleDump);
    std::string out, l;
    // Lines are counted from 0; a replacement for a line past the end is ignored, and each line
    // gets its newline back, so the text still ends with one.
    for (int i = 0; std::getline(in, l); ++i) {
        for (const auto& r : replaced)
            if (r.first == i) l = r.second;
        out += l + "\n";
    }
    return out;
}

std::string WithLine(int line, const std::string& text) { return WithLines({{line, text}}); }

// Line numbers of kTriangleDump.
enum { kCounts = 0, kVertex0 = 1, kEdge0 = 4, kEdge1 = 5, kFacet = 7, kAdj0 = 8, kAdj1 = 9, kAdj2 = 10, kRing0 = 11 };

}  // namespace

TEST_F(G3SurfaceDump, HostileDumpsAreRefusedAndLeaveTheSurfaceEmpty) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"negative count", WithLine(kCounts, "-3 3 1 1 0")},
        {"count beyond the records", WithLine(kCounts, "2000000000 3 1 1 0")},
        {"malformed number", WithLine(kVertex0, "0.0 0.0x 0.0")},
        {"number with a NUL byte", WithLine(kEdge0, std::string("0 1\0 1", 6))},
        {"integer overflow", WithLine(kEdge0, "0 99999999999 1")},
        {"overlong token", WithLine(kVertex0, std::string(1000, '1') + " 0 0")},
        {"edge vertex out of range", WithLine(kEdge1, "1 3 1")},
        {"self-edge", WithLine(kEdge1, "1 1 1")},
        {"facet edge out of range", WithLine(kFacet, "0 3 0 1")},
        {"facet with only a first edge", WithLine(kFacet, "0 -1 0 1")},
        {"edge facet out of range", WithLine(kAdj0, "1 -1 1 -1 2 1")},
        {"one facet on both sides", WithLine(kAdj0, "0 0 1 -1 2 1")},
        {"link on a free side", WithLine(kAdj2, "0 -1 -1 0 -1 -1")},
        {"loop points at itself", WithLine(kAdj0, "0 -1 0 -1 2 1")},
        {"loop back to its start", WithLine(kAdj2, "0 -1 0 -1 -1 -1")},
        {"loop through an edge without the facet", WithLine(kAdj1, "-1 -1 -1 -1 -1 2")},
        {"loop ends before its last edge", WithLine(kAdj1, "0 -1 -1 -1 -1 2")},
        {"ring points at itself", WithLine(kAdj0, "0 -1 1 -1 0 1")},
        {"ring through an edge not at the vertex", WithLine(kRing0, "1 1")},
        {"ring ends elsewhere", WithLine(kRing0, "0 0")},
        {"ring link out of range", WithLine(kAdj1, "0 -1 2 -1 -1 5")},
        {"edge in one vertex list only", WithLines({{kAdj1, "0 -1 2 -1 -1 -1"}, {kRing0 + 2, "1 1"}})},
        {"truncated adjacency", std::string(kTriangleDump).substr(0, std::string(kTriangleDump).find("0 -1 2"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("hostile.txt", c.text);
        SurfacePtr s(new G3Surface());
        // Setting the counter to 5 and then expecting 6 shows that the refused load took no
        // counter from the file.
        s->SetNextSurface(5);
        EXPECT_FALSE(s->Load(path.c_str()));
        EXPECT_EQ(0, s->GetVertexCount());
        EXPECT_EQ(0, s->GetEdgeCount());
        EXPECT_EQ(0, s->GetFacetCount());
        EXPECT_EQ(6, s->GetNextSurface()) << "nothing of the file is kept";
        // The emptied surface builds normally afterwards.
        SurfacePtr fresh(trelvik_test::MakeTetrahedron());
        // Copying a tetrahedron into the emptied surface must give a closed solid of volume 1/6,
        // so the failed load left nothing behind that could get in the way.
        s->Copy(fresh.get());
        EXPECT_TRUE(trelvik_test::IsClosedSolid(s.get(), 1.0 / 6.0, 2));
    }
}

TEST_F(G3SurfaceDump, PoolsAreSizedFromTheCountsButNotBeyondTheFile) {
    const std::string good = Write("good.txt", kTriangleDump);
    SurfacePtr s(new G3Surface());
    ASSERT_TRUE(s->Load(good.c_str()));
    // After a good load, the edge pool holds exactly its three edges.
    EXPECT_EQ(3, s->GetEdgeList()->GetCapacity()) << "trimmed to the real size";
    // The counts claim two billion vertices, edges and facets in a file of only a few hundred
    // bytes.
    const std::string text = WithLine(kCounts, "2000000000 2000000000 2000000000 1 0");
    const std::string hostile = Write("huge.txt", text);
    SurfacePtr t(new G3Surface());
    EXPECT_FALSE(t->Load(hostile.c_str()));
    // The pools are bounded by the file's length in bytes, not by the counts it claims.
    EXPECT_LE(t->GetVertexList()->GetCapacity(), static_cast<int>(text.size()));
    EXPECT_LE(t->GetEdgeList()->GetCapacity(), static_cast<int>(text.size()));
    EXPECT_LE(t->GetFacetList()->GetCapacity(), static_cast<int>(text.size()));
}

TEST_F(G3SurfaceDump, EveryTruncationOfAGoodDumpIsRefused) {
    const std::string full = kTriangleDump;
    // Cutting inside the last number still leaves a number ("1" of "12"),
    // so the cuts stop before the last record's final digit.
    const std::size_t lastDigit = full.size() - 2;
    // n runs from 0 to size minus 3, because the last character is the newline. At n = size minus
    // 3, the text ends with "1 " and the last record is missing its final number.
    for (std::size_t n = 0; n < lastDigit; ++n) {
        const std::string path = Write("cut.txt", full.substr(0, n));
        SurfacePtr s(new G3Surface());
        // The ASSERT stops at the first cut that loads and reports where the cut was made.
        ASSERT_FALSE(s->Load(path.c_str())) << "cut at " << n;
        ASSERT_EQ(0, s->GetVertexCount());
    }
}

TEST_F(G3SurfaceDump, MissingFileAndNonEmptyTargetChangeNothing) {
    SurfacePtr s(new G3Surface());
    EXPECT_FALSE(s->Load((dir + "/missing.txt").c_str()));
    EXPECT_FALSE(s->Save((dir + "/no/such/dir/out.txt").c_str()));
    // A missing file and an unwritable path both fail, and the surface stays empty.
    EXPECT_EQ(0, s->GetVertexCount());

    const std::string good = Write("good.txt", kTriangleDump);
    SurfacePtr box(trelvik_test::MakeBox());
    // The box must stay untouched, a closed solid of volume 1, after the refused load.
    EXPECT_FALSE(box->Load(good.c_str())) << "only an empty surface loads";
    EXPECT_TRUE(trelvik_test::IsClosedSolid(box.get(), 1.0, 2));
    SurfacePtr withNormal(new G3Surface());
    // A surface holding only a normal also counts as not empty, so it refuses the load too.
    withNormal->AddNormal(0, 0, 1);
    EXPECT_FALSE(withNormal->Load(good.c_str()));
    EXPECT_EQ(0, withNormal->GetVertexCount());
}

// Loops that reference only valid elements but do not run head to tail: the
// vertex iterator and every loop edit would misread them.
TEST_F(G3SurfaceDump, LoopsThatDoNotWalkHeadToTailAreRefused) {
    // TRELVIK_TEST_DATA_DIR is set at build time and names the directory of the test input files.
    const std::string regressions = std::string(TRELVIK_TEST_DATA_DIR) + "/load-regressions/";
    for (const char* name : {"facet-with-one-edge.txt", "square-loop-out-of-order.txt",
                             "loop-of-unconnected-edges.txt", "loop-missing-closing-edge.txt",
                             "loop-runs-back-along-its-edge.txt"}) {
        SCOPED_TRACE(name);
        SurfacePtr s(new G3Surface());
        s->SetNextSurface(3);
        EXPECT_FALSE(s->Load((regressions + name).c_str()));
        EXPECT_EQ(0, s->GetVertexCount());
        EXPECT_EQ(0, s->GetEdgeCount());
        EXPECT_EQ(0, s->GetFacetCount());
        // As above, the counter set to 3 reads 4, so nothing from the file was kept.
        EXPECT_EQ(4, s->GetNextSurface());
    }
    // The same triangle with its loop given the other way round walks too;
    // a loop whose last edge is not the recorded last one does not.
    const std::string reversed = Write("reversed.txt", WithLines({{kFacet, "2 0 0 1"},
                                                                   {kAdj0, "0 -1 -1 -1 2 1"},
                                                                   {kAdj1, "0 -1 0 -1 -1 2"},
                                                                   {kAdj2, "0 -1 1 -1 -1 -1"}}));
    SurfacePtr s(new G3Surface());
    ASSERT_TRUE(s->Load(reversed.c_str()));
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    G3FacetVertexIterator it(static_cast<G3Facet*>(s->GetFacetList()->get(0)));
    std::vector<long> order;
    while (it.hasNext()) order.push_back(static_cast<G3Vertex*>(it.next())->GetId());
    // The iterator must walk the reversed loop, starting at vertex 0.
    EXPECT_EQ((std::vector<long>{0, 2, 1}), order);
}

// Every input the fuzzer of Load ever found troublesome: each must load
// cleanly or be refused with the surface left empty, and a loaded one must
// survive the writers and the closedness test.
TEST_F(G3SurfaceDump, FuzzRegressionFilesLoadSafely) {
    const std::string regressions = std::string(TRELVIK_TEST_DATA_DIR) + "/load-regressions";
    DIR* d = opendir(regressions.c_str());
    // Without the data directory the test is skipped, not failed.
    if (d == nullptr) GTEST_SKIP() << "no regression files";
    std::vector<std::string> files;
    while (dirent* entry = readdir(d))
        if (entry->d_name[0] != '.') files.push_back(regressions + "/" + entry->d_name);
    closedir(d);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        SurfacePtr s(new G3Surface());
        if (!s->Load(file.c_str())) {
            // A refused file must leave the surface with no vertices, edges or facets.
            EXPECT_EQ(0, s->GetVertexCount());
            EXPECT_EQ(0, s->GetEdgeCount());
            EXPECT_EQ(0, s->GetFacetCount());
            continue;
        }
        // Each loaded surface goes through the closedness test, plane forming, duplication, Save
        // and VRMLWrite; only the results of Save and VRMLWrite are checked.
        s->GetClosed();
        s->FormPlaneEquation();
        delete s->Duplicate();
        EXPECT_TRUE(s->Save("/dev/null"));
        // VRMLWrite is given a file opened directly, without Begin, so no header is written.
        FILE* out = std::fopen("/dev/null", "w");
        ASSERT_NE(nullptr, out);
        const double rgb[3] = {1, 1, 1};
        EXPECT_TRUE(G3Surface::VRMLWrite(out, s.get(), rgb));
        std::fclose(out);
    }
}
