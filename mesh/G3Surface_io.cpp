// The two text outputs of a surface: VRML 2.0 scenes, and the dump of the
// edge structure with its hardened reader.
#include <trelvik/mesh/G3Surface.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3PoolAt.h>

namespace {

using trelvik::detail::At;

int IdOf(const G3Obj* element) { return element ? static_cast<int>(element->GetId()) : -1; }

// The first three values are finite numbers.
bool AllFinite(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

const char kSceneHeader[] = "#VRML V2.0 utf8\nNavigationInfo {\nheadlight FALSE\ntype \"WALK\"\nspeed 1\n}\n";

const char kShapeHead[] =
    "Shape {\nappearance Appearance {\nmaterial Material {\nambientIntensity 0\n"
    "diffuseColor %lf %lf %lf\nemissiveColor 0 0 0\nspecularColor 0 0 0\nshininess 0\n"
    "transparency 0\n}\n}\ngeometry IndexedFaceSet {\nconvex TRUE\nsolid FALSE\ncreaseAngle 0\n"
    "coord Coordinate {\npoint[\n";

}  // namespace

// --- VRML 2.0 ---------------------------------------------------------------------

bool G3Surface::VRMLWriteBegin(const char* path, FILE** file) {
    if (path == nullptr || file == nullptr) return false;
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    if (std::fprintf(f, "%s", kSceneHeader) < 0) {
        std::fclose(f);
        return false;
    }
    *file = f;
    return true;
}

bool G3Surface::VRMLWrite(FILE* file, G3Surface* surface, const double* rgb) {
    if (file == nullptr || surface == nullptr || rgb == nullptr) return false;
    const int vertexCount = surface->GetVertexCount();
    const int facetCount = surface->GetFacetCount();
    const int normalCount = surface->GetNormalCount();

    // The normal index of every corner, in the order of the coordinate
    // indexes. A corner without a normal takes its facet's plane normal,
    // written once per such facet after the pool's normals, so that every
    // index names a written vector.
    std::vector<int> cornerNormal;
    std::vector<const G3Facet*> planeNormals;
    if (normalCount > 0) {
        for (int i = 0; i < facetCount; ++i) {
            const G3Facet* f = At<G3Facet>(surface->facetList, i);
            int planeIndex = -1;
            G3FacetVertexIterator it(const_cast<G3Facet*>(f));
            while (it.hasNext()) {
                const G3Normal* n = f->GetNormal(static_cast<G3Vertex*>(it.next()), nullptr);
                if (n == nullptr) {
                    if (planeIndex < 0) {
                        planeIndex = normalCount + static_cast<int>(planeNormals.size());
                        planeNormals.push_back(f);
                    }
                    cornerNormal.push_back(planeIndex);
                } else {
                    cornerNormal.push_back(IdOf(n));
                }
            }
        }
    }

    // VRML has no text for an infinite or undefined number: a shape that
    // would need one is refused before any of it is written.
    if (!AllFinite(rgb)) return false;
    for (int i = 0; i < vertexCount; ++i)
        if (!AllFinite(At<G3Vertex>(surface->vertexList, i)->GetXYZ())) return false;
    for (int i = 0; i < normalCount; ++i)
        if (!AllFinite(At<G3Normal>(surface->normalList, i)->GetXYZ())) return false;
    for (const G3Facet* f : planeNormals)
        if (!AllFinite(f->GetPlane())) return false;

    if (std::fprintf(file, kShapeHead, rgb[0], rgb[1], rgb[2]) < 0) return false;
    for (int i = 0; i < vertexCount; ++i) {
        const G3Vertex* v = At<G3Vertex>(surface->vertexList, i);
        if (std::fprintf(file, "%.4lf %.4lf %.4lf,\n", v->GetX(), v->GetY(), v->GetZ()) < 0) return false;
    }
    if (std::fprintf(file, "]\n}\n") < 0 || std::fprintf(file, "coordIndex [\n") < 0) return false;

    for (int i = 0; i < facetCount; ++i) {
        G3FacetVertexIterator it(At<G3Facet>(surface->facetList, i));
        while (it.hasNext())
            if (std::fprintf(file, "%d,", IdOf(static_cast<G3Vertex*>(it.next()))) < 0) return false;
        if (std::fprintf(file, "-1\n") < 0) return false;
    }
    if (std::fprintf(file, "]\n") < 0) return false;

    if (normalCount > 0) {
        if (std::fprintf(file, "normal Normal {\nvector [\n") < 0) return false;
        for (int i = 0; i < normalCount; ++i) {
            const G3Normal* n = At<G3Normal>(surface->normalList, i);
            if (std::fprintf(file, "%.6lf %.6lf %.6lf,\n", n->GetX(), n->GetY(), n->GetZ()) < 0) return false;
        }
        for (const G3Facet* f : planeNormals) {
            if (std::fprintf(file, "%.6lf %.6lf %.6lf,\n", f->GetPlaneA(), f->GetPlaneB(), f->GetPlaneC()) < 0)
                return false;
        }
        if (std::fprintf(file, "]\n}\nnormalIndex [\n") < 0) return false;
        std::size_t corner = 0;
        for (int i = 0; i < facetCount; ++i) {
            G3FacetVertexIterator it(At<G3Facet>(surface->facetList, i));
            while (it.hasNext()) {
                it.next();
                if (std::fprintf(file, "%d,", cornerNormal[corner++]) < 0) return false;
            }
            if (std::fprintf(file, "-1\n") < 0) return false;
        }
        if (std::fprintf(file, "]\nnormalPerVertex TRUE\n") < 0) return false;
    }
    return std::fprintf(file, "\n}\n}\n") >= 0;
}

bool G3Surface::VRMLWriteEnd(FILE* file) {
    if (file == nullptr) return false;
    return std::fclose(file) == 0;
}

// --- dump ---------------------------------------------------------------------------

bool G3Surface::Save(const char* path) {
    if (path == nullptr) return false;
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    bool ok = true;
    auto put = [&](int written) { ok = ok && written >= 0; };

    const int vertexCount = GetVertexCount();
    const int edgeCount = GetEdgeCount();
    const int facetCount = GetFacetCount();
    put(std::fprintf(f, "%d %d %d %d %d\n", vertexCount, edgeCount, facetCount, nextSurface, 0));
    for (int i = 0; ok && i < vertexCount; ++i) {
        const G3Vertex* v = At<G3Vertex>(vertexList, i);
        put(std::fprintf(f, "%.20lf %.20lf %.20lf\n", v->GetX(), v->GetY(), v->GetZ()));
    }
    for (int i = 0; ok && i < edgeCount; ++i) {
        const G3Edge* e = At<G3Edge>(edgeList, i);
        put(std::fprintf(f, "%d %d %d\n", IdOf(e->GetVertex1()), IdOf(e->GetVertex2()),
                         static_cast<int>(e->GetFlags())));
    }
    for (int i = 0; ok && i < facetCount; ++i) {
        const G3Facet* t = At<G3Facet>(facetList, i);
        put(std::fprintf(f, "%d %d %d %d\n", IdOf(t->GetFirstEdge()), IdOf(t->GetLastEdge()),
                         static_cast<int>(t->GetFlags()), static_cast<int>(t->GetSurface())));
    }
    for (int i = 0; ok && i < edgeCount; ++i) {
        const G3Edge* e = At<G3Edge>(edgeList, i);
        put(std::fprintf(f, "%d %d %d %d %d %d\n", IdOf(e->GetFacet1()), IdOf(e->GetFacet2()),
                         IdOf(e->GetFacet1Edge()), IdOf(e->GetFacet2Edge()), IdOf(e->GetVertex1Edge()),
                         IdOf(e->GetVertex2Edge())));
    }
    for (int i = 0; ok && i < vertexCount; ++i) {
        const G3Vertex* v = At<G3Vertex>(vertexList, i);
        put(std::fprintf(f, "%d %d\n", IdOf(v->GetFirstEdge()), IdOf(v->GetLastEdge())));
    }
    const bool closed = std::fclose(f) == 0;
    return ok && closed;
}

namespace {

// Whitespace-separated numbers from an untrusted file. Every token must be a
// complete number of its kind; a token longer than any number the dump
// writes, a malformed token or the end of the file fails the read.
class DumpReader {
public:
    explicit DumpReader(FILE* file) : file(file) {}

    bool ReadInt(int* out) {
        if (!NextToken()) return false;
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(token, &end, 10);
        if (errno != 0 || end != token + length || length == 0 || value < INT_MIN || value > INT_MAX) return false;
        *out = static_cast<int>(value);
        return true;
    }

    bool ReadDouble(double* out) {
        if (!NextToken()) return false;
        char* end = nullptr;
        const double value = std::strtod(token, &end);
        if (end != token + length || length == 0) return false;
        *out = value;
        return true;
    }

private:
    // Large enough for "%.20lf" of any finite double (up to 309 integer
    // digits, the point and 20 decimals) with room to spare.
    static constexpr std::size_t kMaxToken = 400;

    int Get() {
        if (pos == len) {
            len = std::fread(buffer, 1, sizeof buffer, file);
            pos = 0;
            if (len == 0) return EOF;
        }
        return static_cast<unsigned char>(buffer[pos++]);
    }

    static bool IsBlank(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

    bool NextToken() {
        int c = Get();
        while (c != EOF && IsBlank(c)) c = Get();
        if (c == EOF) return false;
        std::size_t n = 0;
        while (c != EOF && !IsBlank(c)) {
            if (n == kMaxToken) return false;
            token[n++] = static_cast<char>(c);
            c = Get();
        }
        token[n] = '\0';
        length = n;
        return true;
    }

    FILE* file;
    char buffer[65536];
    std::size_t pos = 0;
    std::size_t len = 0;
    // The token and its length: a token holding a NUL byte is not a number,
    // although the conversion stops there.
    char token[kMaxToken + 1];
    std::size_t length = 0;
};

// A reference read from the dump: negative means none; otherwise it must
// name an element of a pool of `count` elements.
bool ValidRef(int ref, int count) { return ref < 0 || ref < count; }

bool JoinSamePair(const G3Edge* a, const G3Edge* b) {
    return a->HasVertex(b->GetVertex1()) && a->HasVertex(b->GetVertex2());
}

// Whether a facet's loop (its edges in link order) is one the rest of the
// kernel can walk: at least three edges; no two consecutive edges (the last
// and the first included) joining the same two vertices, which would leave
// the direction of the second undecided and run the facet back along the
// edge it came by; and head to tail in the direction the vertex iterator
// reads it: the first edge starts at its end that the second edge does not
// touch, every edge starts where the one before it ends, and the last ends
// where the first starts.
bool LoopWalksHeadToTail(const std::vector<G3Edge*>& loop) {
    const std::size_t n = loop.size();
    if (n < 3) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (JoinSamePair(loop[k], loop[(k + 1) % n])) return false;
    G3Vertex* const start =
        loop[1]->HasVertex(loop[0]->GetVertex1()) ? loop[0]->GetVertex2() : loop[0]->GetVertex1();
    G3Vertex* at = start;
    for (const G3Edge* e : loop) {
        if (!e->HasVertex(at)) return false;
        at = e->GetOtherVertex(at);
    }
    return at == start;
}

}  // namespace

bool G3Surface::Load(const char* path) {
    if (path == nullptr) return false;
    if (GetVertexCount() != 0 || GetEdgeCount() != 0 || GetFacetCount() != 0 || GetNormalCount() != 0 ||
        GetTexCooCount() != 0 || GetPolyEdgeCount() != 0)
        return false;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    long bytes = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) bytes = -1;
    const bool ok = LoadDump(f, bytes);
    std::fclose(f);
    if (!ok) {
        ClearAll();
        return false;
    }
    ReallocByRealSize();
    return true;
}

bool G3Surface::LoadDump(std::FILE* file, long bytes) {
    DumpReader in(file);
    int vertexCount = 0, edgeCount = 0, facetCount = 0, next = 0, unused = 0;
    if (!in.ReadInt(&vertexCount) || !in.ReadInt(&edgeCount) || !in.ReadInt(&facetCount) || !in.ReadInt(&next) ||
        !in.ReadInt(&unused))
        return false;
    if (vertexCount < 0 || edgeCount < 0 || facetCount < 0) return false;

    // The surface is empty, so its pools can be replaced by pools of the
    // right capacity (they would otherwise grow in fixed steps, which costs
    // time quadratic in the element count). A hostile count must not reserve
    // more than the file can hold: every element takes at least seven bytes
    // of records (four one-digit numbers and their separators for a facet,
    // more for the others). Without a known file size the pools grow as
    // usual; a count larger than the file fails at its first missing record.
    if (bytes > 0) {
        constexpr long kMinElementBytes = 7;
        const long most = bytes / kMinElementBytes;
        auto reserve = [&](GArrayCollection*& pool, int count) {
            const long capacity = count < most ? count : most;
            if (pool == nullptr || pool->size() != 0 || capacity <= pool->GetCapacity()) return;
            const int growBy = pool->GetGrowBy();
            delete pool;
            pool = new GArrayCollection(static_cast<int>(capacity), growBy);
        };
        reserve(vertexList, vertexCount);
        reserve(edgeList, edgeCount);
        reserve(facetList, facetCount);
    }
    for (int i = 0; i < vertexCount; ++i) {
        double x, y, z;
        if (!in.ReadDouble(&x) || !in.ReadDouble(&y) || !in.ReadDouble(&z)) return false;
        AddVertex(x, y, z, 0);
    }
    for (int i = 0; i < edgeCount; ++i) {
        int a, b, flags;
        if (!in.ReadInt(&a) || !in.ReadInt(&b) || !in.ReadInt(&flags)) return false;
        // Every edge joins two distinct vertices of the pool.
        if (a < 0 || a >= vertexCount || b < 0 || b >= vertexCount || a == b) return false;
        G3Edge* e = new G3Edge(At<G3Vertex>(vertexList, a), At<G3Vertex>(vertexList, b));
        AddEdgeToCollection(e);
        e->SetFlags(flags);
    }
    auto edgeAt = [&](int ref) { return ref < 0 ? nullptr : At<G3Edge>(edgeList, ref); };
    auto facetAt = [&](int ref) { return ref < 0 ? nullptr : At<G3Facet>(facetList, ref); };
    for (int i = 0; i < facetCount; ++i) {
        int first, last, flags, number;
        if (!in.ReadInt(&first) || !in.ReadInt(&last) || !in.ReadInt(&flags) || !in.ReadInt(&number)) return false;
        if (!ValidRef(first, edgeCount) || !ValidRef(last, edgeCount) || (first < 0) != (last < 0)) return false;
        G3Facet* t = new G3Facet();
        AddFacetToCollection(t);
        t->SetFirstEdge(edgeAt(first));
        t->SetLastEdge(edgeAt(last));
        t->SetFlags(flags);
        t->SetSurface(number);
    }
    for (int i = 0; i < edgeCount; ++i) {
        int f1, f2, e1, e2, v1, v2;
        if (!in.ReadInt(&f1) || !in.ReadInt(&f2) || !in.ReadInt(&e1) || !in.ReadInt(&e2) || !in.ReadInt(&v1) ||
            !in.ReadInt(&v2))
            return false;
        if (!ValidRef(f1, facetCount) || !ValidRef(f2, facetCount) || !ValidRef(e1, edgeCount) ||
            !ValidRef(e2, edgeCount) || !ValidRef(v1, edgeCount) || !ValidRef(v2, edgeCount))
            return false;
        // One facet on both sides, or a loop link on a side without facet,
        // is never made by the kernel and would break the loop edits.
        if (f1 >= 0 && f1 == f2) return false;
        if ((f1 < 0 && e1 >= 0) || (f2 < 0 && e2 >= 0)) return false;
        G3Edge* e = At<G3Edge>(edgeList, i);
        e->SetFacet1(facetAt(f1));
        e->SetFacet2(facetAt(f2));
        e->SetFacet1Edge(edgeAt(e1));
        e->SetFacet2Edge(edgeAt(e2));
        e->SetVertex1Edge(edgeAt(v1));
        e->SetVertex2Edge(edgeAt(v2));
    }
    for (int i = 0; i < vertexCount; ++i) {
        int first, last;
        if (!in.ReadInt(&first) || !in.ReadInt(&last)) return false;
        if (!ValidRef(first, edgeCount) || !ValidRef(last, edgeCount) || (first < 0) != (last < 0)) return false;
        G3Vertex* v = At<G3Vertex>(vertexList, i);
        v->SetFirstEdge(edgeAt(first));
        v->SetLastEdge(edgeAt(last));
    }

    // Walk every loop and every edge list. Each step must reach an edge that
    // holds the facet (the vertex) and has not been reached on that side
    // (end) before, which bounds each walk by the edge count; the walk must
    // stop at the recorded last edge. The visits are kept per edge side and
    // end to check afterwards that no edge claims a facet or a vertex whose
    // walk did not reach it.
    enum : unsigned char { kSide1 = 1, kSide2 = 2, kEnd1 = 4, kEnd2 = 8 };
    std::vector<unsigned char> seen(static_cast<std::size_t>(edgeCount), 0);
    std::vector<G3Edge*> loop;
    for (int i = 0; i < facetCount; ++i) {
        G3Facet* t = At<G3Facet>(facetList, i);
        loop.clear();
        for (G3Edge* e = t->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(t)) {
            const unsigned char side = e->GetFacet1() == t ? kSide1 : e->GetFacet2() == t ? kSide2 : 0;
            unsigned char& mark = seen[static_cast<std::size_t>(e->GetId())];
            if (side == 0 || (mark & side) != 0) return false;
            mark |= side;
            loop.push_back(e);
        }
        // A facet without edges has no loop to walk (an emptied facet may
        // be saved); every other loop must close.
        if (loop.empty()) {
            if (t->GetLastEdge() != nullptr) return false;
            continue;
        }
        if (loop.back() != t->GetLastEdge() || !LoopWalksHeadToTail(loop)) return false;
    }
    for (int i = 0; i < vertexCount; ++i) {
        G3Vertex* v = At<G3Vertex>(vertexList, i);
        G3Edge* previous = nullptr;
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
            const unsigned char end = e->GetVertex1() == v ? kEnd1 : e->GetVertex2() == v ? kEnd2 : 0;
            unsigned char& mark = seen[static_cast<std::size_t>(e->GetId())];
            if (end == 0 || (mark & end) != 0) return false;
            mark |= end;
            previous = e;
        }
        if (previous != v->GetLastEdge()) return false;
    }
    for (int i = 0; i < edgeCount; ++i) {
        const G3Edge* e = At<G3Edge>(edgeList, i);
        const unsigned char mark = seen[static_cast<std::size_t>(i)];
        if ((e->GetFacet1() != nullptr) != ((mark & kSide1) != 0)) return false;
        if ((e->GetFacet2() != nullptr) != ((mark & kSide2) != 0)) return false;
        // An edge is in both its vertices' lists or in neither (an edge left
        // over without facets); one outside the lists has no facet and no
        // list links.
        const bool inLists = (mark & kEnd1) != 0;
        if (inLists != ((mark & kEnd2) != 0)) return false;
        if (!inLists && (e->GetFacet1() != nullptr || e->GetFacet2() != nullptr ||
                         e->GetVertex1Edge() != nullptr || e->GetVertex2Edge() != nullptr))
            return false;
    }
    nextSurface = next;
    return true;
}

void G3Surface::ClearAll() {
    // The elements may link to each other in any way here; nothing below
    // follows a link.
    auto clear = [](GArrayCollection* pool) {
        if (pool != nullptr) pool->clear(true);
    };
    for (int i = 0; i < GetFacetCount(); ++i) CloseExDataFacet(At<G3Facet>(facetList, i));
    for (int i = 0; i < GetEdgeCount(); ++i) CloseExDataEdge(At<G3Edge>(edgeList, i));
    for (int i = 0; i < GetVertexCount(); ++i) CloseExDataVertex(At<G3Vertex>(vertexList, i));
    clear(facetList);
    clear(edgeList);
    clear(vertexList);
}
