// Loading, division and unloading of G3ContourDivider.
#include <trelvik/operations/G3ContourDivider.h>

#include <cmath>
#include <initializer_list>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

constexpr int kBridgingMode = 1;

// The bits that the contour walk sets and clears on its edges. A host may
// use them in its own flags words, so they are kept off the edges while a
// contour is divided.
constexpr long kWalkMarkBits = G3OBJ_MARK | G3OBJ_MARK2;
constexpr int kWalkMarkShift = 26;
static_assert((kWalkMarkBits >> kWalkMarkShift) == 3 && (kWalkMarkBits & ((1L << kWalkMarkShift) - 1)) == 0,
              "the walk marks are two adjacent bits");

// Keeps the walk marks of a contour's edges apart while it is divided.
//
// The marks of an edge are written into the corner data of the edge, as the
// first coordinate of one normal of the work surface at both of its ends
// (1, 2 or 3 for the two bits). Division carries corner data to every piece
// of a split edge (interpolated, which is exact between two equal values),
// to the edge kept from a group of coincident ones and on to the contours
// it extracts; so each result edge names the marks of the edge it came from.
// Edges without marks get no corner data. Loaded edges carry no corner data
// of their own, so nothing of the host's is overwritten.
class WalkMarkKeeper {
public:
    explicit WalkMarkKeeper(G3Surface* surface) : m_Surface(surface), m_Tags{nullptr, nullptr, nullptr} {}

    // Takes the marks off every edge of the contour.
    void Remove(G3EdgeList* contour) {
        for (int i = 0; i < contour->size(); ++i) {
            G3Edge* e = contour->GetEdge(i);
            const long marks = e->GetFlags() & kWalkMarkBits;
            if (marks == 0) continue;
            G3Normal* tag = Tag(static_cast<int>(marks >> kWalkMarkShift));
            e->ClearFlags(kWalkMarkBits);
            e->SetFacet1V1(tag, nullptr);
            e->SetFacet1V2(tag, nullptr);
            e->SetFacet2V1(tag, nullptr);
            e->SetFacet2V2(tag, nullptr);
        }
    }

    // Puts the marks back on every edge of the result contours and drops the
    // corner data that carried them (so that bridges do not copy it).
    static void Restore(GArrayCollection* results, int from) {
        for (int k = from; k < results->size(); ++k) {
            G3EdgeList* c = static_cast<G3EdgeList*>(results->get(k));
            for (int i = 0; i < c->size(); ++i) {
                G3Edge* e = c->GetEdge(i);
                if (!e->HasGeometry()) continue;
                G3Normal* tag = e->GetFacet1V1(nullptr);
                if (tag != nullptr) {
                    const long code = std::lround(tag->GetXYZ(0));
                    e->SetFlags(e->GetFlags() | ((code << kWalkMarkShift) & kWalkMarkBits));
                }
                e->SetGeometry(nullptr);
            }
        }
    }

private:
    G3Normal* Tag(int code) {
        G3Normal*& tag = m_Tags[code - 1];
        if (tag == nullptr) tag = m_Surface->AddNormal(static_cast<double>(code), 0.0, 0.0);
        return tag;
    }

    G3Surface* m_Surface;
    G3Normal* m_Tags[3];
};

// Gives every contour the plane of the first one that forms a plane from its
// points (a collinear or degenerate contour does not); when none does, the
// one the first contour forms.
void ShareFirstPlane(GArrayCollection* contours) {
    double plane[4] = {0.0, 0.0, 1.0, 0.0};
    bool formed = false;
    for (int i = 0; i < contours->size() && !formed; ++i) {
        G3EdgeListVertexIterator it(static_cast<G3EdgeList*>(contours->get(i)));
        int x = 0, y = 1;
        formed = G3Math::FormMaxPlaneCoo(&it, &x, &y, plane);
    }
    if (!formed) {
        G3EdgeList* first = static_cast<G3EdgeList*>(contours->get(0));
        first->FormMaxPlaneCoo();
        for (int k = 0; k < 4; ++k) plane[k] = first->GetPlane()[k];
    }
    for (int i = 0; i < contours->size(); ++i) static_cast<G3EdgeList*>(contours->get(i))->SetPlane(plane);
}

void DeleteContours(GArrayCollection* contours) {
    for (int i = 0; i < contours->size(); ++i) delete contours->get(i);
    contours->clear();
}

}  // namespace

G3ContourDivider::G3ContourDivider()
    : GObj(0),
      mode(kBridgingMode),
      currentContour(nullptr),
      contours(new GArrayCollection()),
      workSurface(nullptr),
      bridgeFlags(0) {}

G3ContourDivider::~G3ContourDivider() {
    Clear();
    delete contours;
}

void G3ContourDivider::Clear() {
    DeleteContours(contours);
    delete currentContour;
    currentContour = nullptr;
    // The contours name the work surface's vertices: they go first.
    delete workSurface;
    workSurface = nullptr;
    values.clear();
    values.shrink_to_fit();
    mode = kBridgingMode;
    bridgeFlags = 0;
}

// --- loading ------------------------------------------------------------------

void G3ContourDivider::BeginLoad(int newMode, int newBridgeFlags) {
    Clear();
    mode = newMode;
    bridgeFlags = newBridgeFlags;
    workSurface = new G3Surface();
}

void G3ContourDivider::BeginLoadContour() {
    if (workSurface == nullptr || currentContour != nullptr) return;
    currentContour = new G3EdgeList(1, 1);
}

void G3ContourDivider::LoadEdge(double* p, double* q, int flags, unsigned long valueP, unsigned long valueQ) {
    if (workSurface == nullptr || currentContour == nullptr || p == nullptr || q == nullptr) return;
    // The vertex's own tag holds 32 bits; the value table keeps the value
    // whole.
    G3Vertex* a = workSurface->AddVertex(p, valueP);
    G3Vertex* b = workSurface->AddVertex(q, valueQ);
    for (G3Vertex* v : {a, b}) {
        const std::size_t id = static_cast<std::size_t>(v->GetId());
        if (values.size() <= id) values.resize(id + 1, 0);
    }
    values[static_cast<std::size_t>(a->GetId())] = valueP;
    values[static_cast<std::size_t>(b->GetId())] = valueQ;
    workSurface->SetEdgeFlags(flags);
    currentContour->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, flags);
}

void G3ContourDivider::EndLoadContour() {
    if (currentContour == nullptr) return;
    if (currentContour->size() == 0)
        delete currentContour;
    else
        contours->add(currentContour);
    currentContour = nullptr;
}

// --- division -----------------------------------------------------------------

void G3ContourDivider::EndLoad() {
    if (workSurface == nullptr || contours->size() == 0) {
        Clear();
        return;
    }
    ShareFirstPlane(contours);

    // Each contour, in loading order, split at its crossings into simple
    // closed contours; all of them in one list.
    GArrayCollection results;
    WalkMarkKeeper keeper(workSurface);
    for (int i = 0; i < contours->size(); ++i) {
        G3EdgeList* c = static_cast<G3EdgeList*>(contours->get(i));
        keeper.Remove(c);
        const int from = results.size();
        c->RemoveSelfIntersections(&results, workSurface, false, UNION_EDGE_KEEP_ALL, 0);
        WalkMarkKeeper::Restore(&results, from);
    }
    G3EdgeList::RemeshContours(workSurface, &results, mode == kBridgingMode, bridgeFlags);

    BeginUnload();
    // The first contour of definite orientation fixes the reference signs:
    // it is sent as it stands, and every later contour whose sign equals the
    // reference of its kind is turned, so that holes run against outlines.
    bool referencesSet = false;
    int holeReference = 0;
    int outerReference = 0;
    for (int i = 0; i < results.size(); ++i) {
        G3EdgeList* c = static_cast<G3EdgeList*>(results.get(i));
        const bool isHole = c->GetContourType() == CONTOUR_TYPE_INNER;
        const int s = GetSignOfOrientedSquare(c);
        if (!referencesSet && s != 0) {
            holeReference = isHole ? -s : s;
            outerReference = isHole ? s : -s;
            referencesSet = true;
        }
        const bool reversed = referencesSet && s == (isHole ? holeReference : outerReference);
        UnloadContour(c, isHole, reversed);
    }
    DeleteContours(&results);
    EndUnload();
    Clear();
}

void G3ContourDivider::UnloadContour(G3EdgeList* c, bool isHole, bool reversed) {
    const int n = c->size();
    BeginUnloadContour(n, isHole);
    if (reversed) ReverseContourFlags(c);
    for (int k = 0; k < n; ++k) {
        const int i = reversed ? n - 1 - k : k;
        G3Edge* e = c->GetEdge(i);
        G3Edge* prev = c->GetEdge((i + n - 1) % n);
        G3Edge* next = c->GetEdge((i + 1) % n);
        // Copies: a host that writes through one end must not move the
        // shared vertex of the next edge.
        double p1[3], p2[3];
        for (int a = 0; a < 3; ++a) {
            p1[a] = e->GetVertex1()->GetXYZ(a);
            p2[a] = e->GetVertex2()->GetXYZ(a);
        }
        const int flags = static_cast<int>(e->GetFlags());
        if (reversed)
            UnloadEdge(p2, GetCornerKind(e, next), p1, GetCornerKind(e, prev), flags, ValueOf(e, true),
                       ValueOf(e, false));
        else
            UnloadEdge(p1, GetCornerKind(e, prev), p2, GetCornerKind(e, next), flags, ValueOf(e, false),
                       ValueOf(e, true));
    }
    EndUnloadContour();
}

unsigned long G3ContourDivider::ValueOf(G3Edge* e, bool second) const {
    const long id = (second ? e->GetVertex2() : e->GetVertex1())->GetId();
    if (id < 0 || static_cast<std::size_t>(id) >= values.size()) return 0;
    return values[static_cast<std::size_t>(id)];
}

// --- orientation and corners ----------------------------------------------------

int G3ContourDivider::GetSignOfOrientedSquare(G3EdgeList* c) {
    const int n = c == nullptr ? 0 : c->size();
    if (n < 3) return 0;
    const int x = c->GetXCoo() >= 0 ? c->GetXCoo() : 0;
    const int y = c->GetYCoo() >= 0 ? c->GetYCoo() : 1;
    auto point = [c](int i) { return c->GetEdge(i)->GetVertex1()->GetXYZ(); };
    int top = 0;
    for (int i = 1; i < n; ++i)
        if (point(i)[x] > point(top)[x]) top = i;
    const int next = (top + 1) % n;
    const double* e = point(top);
    const double* b = point(next);
    double square = 0.0;
    for (int prev = (top + n - 1) % n;; prev = (prev + n - 1) % n) {
        const double* a = point(prev);
        square = G3Math::CalcSquare(a[x], a[y], e[x], e[y], b[x], b[y]);
        if (std::fabs(square) >= G3TOL_AREA || prev == next) break;
    }
    if (square >= G3TOL_AREA) return 1;
    if (square <= -G3TOL_AREA) return -1;
    return 0;
}

void G3ContourDivider::ReverseContourFlags(G3EdgeList* c) {
    const int n = c == nullptr ? 0 : c->size();
    if (n == 0) return;
    bool carried = c->GetEdge(n - 1)->GetFormMaking();
    for (int i = 0; i < n; ++i) {
        G3Edge* e = c->GetEdge(i);
        const bool own = e->GetFormMaking();
        if (carried)
            e->SetFormMaking();
        else
            e->ClearFormMaking();
        carried = own;
    }
}

int G3ContourDivider::GetCornerKind(G3Edge* e, G3Edge* n) {
    if (!e->GetVisible()) return CORNER_KIND_CONTINUOUS;
    if (!n->GetVisible()) return e->GetFormMaking() ? CORNER_KIND_CONTINUOUS : CORNER_KIND_BREAK;
    return (e->GetFlags() & CORNER_STYLE_BITS) != (n->GetFlags() & CORNER_STYLE_BITS) ? CORNER_KIND_BREAK
                                                                                       : CORNER_KIND_CONTINUOUS;
}

// --- output (empty unless the host overrides it) ----------------------------------

void G3ContourDivider::BeginUnload() {}
void G3ContourDivider::BeginUnloadContour(int, bool) {}
void G3ContourDivider::UnloadEdge(double*, int, double*, int, int, unsigned long, unsigned long) {}
void G3ContourDivider::EndUnloadContour() {}
void G3ContourDivider::EndUnload() {}
