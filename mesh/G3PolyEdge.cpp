// Poly-edges and the provider of their extended edge data.
#include <trelvik/mesh/G3PolyEdge.h>

#include <cstring>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

// Pairs with TRELVIK_POOLED_CLASS in the class declaration, which is where Duplicate's plain new
// gets its pooled poly-edges.
TRELVIK_DEFINE_POOL(G3PolyEdge, "G3PolyEdge", 8192);

namespace {

void SetPoint(G3Point& p, const double* xyz) { p.Set(xyz); }

// G3Point::Set takes a coordinate array, so the origin is passed as a local array of three zeros;
// both the provider's Reset and a new record start from it.
void SetZero(G3Point& p) {
    const double zero[3] = {0.0, 0.0, 0.0};
    p.Set(zero);
}

// Looks the record up under the process-wide provider. Null means nothing was attached, for
// instance a poly-edge opened while the current value was empty, since OnOpen creates no record
// then.
G3ExtEdgeData* RecordOf(G3Obj* element) {
    return static_cast<G3ExtEdgeData*>(
        element->GetOutExData(G3PolyEdgeDataProvider::GetInstance()));
}

}  // namespace

// --- G3PolyEdge ----------------------------------------------------------------

G3PolyEdge::G3PolyEdge() : G3Obj(0), count(0), first(0) {}

// n and firstIndex are stored as given, with no check against the shell's poly-edge vertex array;
// GetEdge indexes that array with them.
G3PolyEdge::G3PolyEdge(int n, int firstIndex) : G3Obj(0), count(n), first(firstIndex) {}

G3PolyEdge::G3PolyEdge(const G3PolyEdge& other)
    : G3Obj(other), count(other.count), first(other.first) {}

// The base part is assigned first, then the two fields; neither field depends on the base, so the
// order only mirrors the copy constructor.
G3PolyEdge& G3PolyEdge::operator=(const G3PolyEdge& other) {
    G3Obj::operator=(other);
    count = other.count;
    first = other.first;
    return *this;
}

G3PolyEdge::~G3PolyEdge() {}

// The cast is unchecked, so the caller has to guarantee the dynamic type; G3Obj::Copy runs first
// so the base state is in place before count and first are overwritten.
void G3PolyEdge::Copy(GObj* other) {
    G3Obj::Copy(other);
    const G3PolyEdge* o = static_cast<const G3PolyEdge*>(other);
    count = o->count;
    first = o->first;
}

// Builds through the default constructor and then Copy, so a duplicate matches what Copy produces;
// the caller owns the returned object.
GObj* G3PolyEdge::Duplicate() {
    G3PolyEdge* copy = new G3PolyEdge();
    copy->Copy(this);
    return copy;
}

int G3PolyEdge::GetObjectType() { return G3OBJ_TYPE_POLYEDGE; }

// Example: count 4, first 10. k 0 gives array[10], array[11], and k 3 gives array[13], array[10]
// because (3 + 1) % 4 is 0. count is the modulus, so it must not be zero, and k is expected in 0
// .. count - 1.
void G3PolyEdge::GetEdge(G3Vertex** array, int k, G3Vertex** a, G3Vertex** b) const {
    *a = array[first + k];
    *b = array[first + (k + 1) % count];
}

bool G3PolyEdge::GetClosed() const { return (GetFlags() & POLYEDGE_CLOSED) != 0; }

// Setting ORs the bit into the current flags, and clearing removes only POLYEDGE_CLOSED, so the
// other flag bits survive either way.
void G3PolyEdge::SetClosed(bool closed) {
    if (closed)
        SetFlags(GetFlags() | POLYEDGE_CLOSED);
    else
        ClearFlags(POLYEDGE_CLOSED);
}

// Register checks the provider id before adding, so calling this again and again registers the
// provider once and only replaces the current value.
void G3PolyEdge::SetExtEdgeData(G3Surface*, G3Point p1, G3Point p2, G3Point p3, G3Point p4,
                                double m[4][4]) {
    G3PolyEdgeDataProvider::Register();
    // Only the coordinates of the four points are passed on. The empty test then looks at p1 and
    // p2 alone: if they coincide within G3TOL_POLYEDGE_EMPTY, poly-edges opened later get no new
    // record, whatever p3, p4 and m hold.
    G3PolyEdgeDataProvider::GetInstance()->SetCurrent(p1.GetXYZ(), p2.GetXYZ(), p3.GetXYZ(),
                                                      p4.GetXYZ(), m);
}

void G3PolyEdge::GetExtEdgeData(G3Point* p1, G3Point* p2, G3Point* p3, G3Point* p4,
                                double m[4][4]) {
    const G3ExtEdgeData* record = RecordOf(this);
    if (record == nullptr) return;
    // Gathering the outputs in an array lets one loop skip each null output separately, so a
    // caller can ask for some of the points only.
    G3Point* out[4] = {p1, p2, p3, p4};
    for (int i = 0; i < 4; ++i)
        if (out[i] != nullptr) out[i]->Set(record->points[i].GetXYZ());
    // Unlike the points, the matrix output is not checked for null: when a record exists, all 16
    // doubles are copied into m.
    std::memcpy(m, record->matrix, sizeof(double[4][4]));
}

void* G3PolyEdge::GetGraphic() {
    const G3ExtEdgeData* record = RecordOf(this);
    return record ? record->graphic : nullptr;
}

// Works only on a record that already exists and never creates one. A poly-edge opened while the
// provider was empty therefore cannot hold a graphic until a record is attached.
bool G3PolyEdge::SetGraphic(void* g) {
    G3ExtEdgeData* record = RecordOf(this);
    if (record == nullptr) return false;
    record->graphic = g;
    return true;
}

// --- G3ExtEdgeData -------------------------------------------------------------

G3ExtEdgeData::G3ExtEdgeData() : graphic(nullptr) {
    // These are the same starting values the provider's Reset uses, so a fresh record and a reset
    // provider hold equal data.
    for (G3Point& p : points) SetZero(p);
    M4Identity(matrix);
}

// --- G3PolyEdgeDataProvider ----------------------------------------------------

G3PolyEdgeDataProvider::G3PolyEdgeDataProvider() : empty(true) { Reset(); }

// The function-local static is initialised once, on the first call. The load-time variable below
// makes that first call happen when the library is loaded.
G3PolyEdgeDataProvider* G3PolyEdgeDataProvider::GetInstance() {
    // Never destroyed: elements holding its records may die during static
    // destruction (a host's static surface, a pooled object freed late), and
    // each of them calls the provider then.
    static G3PolyEdgeDataProvider* const instance = new G3PolyEdgeDataProvider();
    return instance;
}

namespace {
// Made when the library is loaded, like the kernel's other providers.
[[maybe_unused]] G3PolyEdgeDataProvider* const polyEdgeProviderAtLoad =
    G3PolyEdgeDataProvider::GetInstance();
}  // namespace

// An id of -1 means the provider is not yet in the element root's list. Testing it first keeps the
// provider from being added twice.
void G3PolyEdgeDataProvider::Register() {
    G3PolyEdgeDataProvider* p = GetInstance();
    if (G3Obj::GetProviderId(p) == -1) G3Obj::AddProvider(p);
}

// After the reset, points[0] and points[1] are both (0, 0, 0), so UpdateEmpty sets empty to true.
void G3PolyEdgeDataProvider::Reset() {
    for (G3Point& p : points) SetZero(p);
    M4Identity(matrix);
    UpdateEmpty();
}

// Only the first two points count. Example: (0, 0, 0) and (0, 0, 0) give empty; (0, 0, 0) and (1,
// 0, 0) give non-empty if 1 is beyond the tolerance. Points 2 and 3 and the matrix never affect
// the flag.
void G3PolyEdgeDataProvider::UpdateEmpty() {
    empty = G3Point::Equals(points[0].GetXYZ(), points[1].GetXYZ(), G3TOL_POLYEDGE_EMPTY);
}

// UpdateEmpty has to run last because it reads the points just stored.
void G3PolyEdgeDataProvider::SetCurrent(const double* p1, const double* p2, const double* p3,
                                        const double* p4, const double m[4][4]) {
    SetPoint(points[0], p1);
    SetPoint(points[1], p2);
    SetPoint(points[2], p3);
    SetPoint(points[3], p4);
    std::memcpy(matrix, m, sizeof(double[4][4]));
    UpdateEmpty();
}

// Every record this provider attaches is made with new G3ExtEdgeData in OnOpen or OnCopy, so it is
// deleted as that type.
void G3PolyEdgeDataProvider::DeleteData(void* record) {
    delete static_cast<G3ExtEdgeData*>(record);
}

// The empty flag only guards creating a record. A poly-edge that already has one is overwritten
// even with an empty current value, and only its graphic is kept.
void G3PolyEdgeDataProvider::OnOpen(G3Obj* element) {
    if (element == nullptr || element->GetObjectType() != G3OBJ_TYPE_POLYEDGE) return;
    G3ExtEdgeData* record = static_cast<G3ExtEdgeData*>(element->GetOutExData(this));
    if (record == nullptr) {
        if (empty) return;
        record = new G3ExtEdgeData();
        // The record is attached before it is filled. The fill below then serves the new record
        // and an existing one alike.
        element->SetOutExData(this, record);
    }
    for (int i = 0; i < 4; ++i) record->points[i].Set(points[i].GetXYZ());
    std::memcpy(record->matrix, matrix, sizeof(double[4][4]));
}

// A null element and a non-poly-edge are treated differently: the first resets the current value
// to empty, the second returns at once and leaves it as it was.
void G3PolyEdgeDataProvider::OnSet(G3Obj* element) {
    if (element != nullptr && element->GetObjectType() != G3OBJ_TYPE_POLYEDGE) return;
    const G3ExtEdgeData* record =
        element ? static_cast<const G3ExtEdgeData*>(element->GetOutExData(this)) : nullptr;
    if (record == nullptr) {
        Reset();
        return;
    }
    for (int i = 0; i < 4; ++i) points[i].Set(record->points[i].GetXYZ());
    std::memcpy(matrix, record->matrix, sizeof(double[4][4]));
    UpdateEmpty();
}

// Unlike the other hooks, this one does not check the element type, so any element that has a
// record gets its matrix transformed.
void G3PolyEdgeDataProvider::OnTransform(G3Obj* element, double m[4][4]) {
    if (element == nullptr) return;
    G3ExtEdgeData* record = static_cast<G3ExtEdgeData*>(element->GetOutExData(this));
    if (record == nullptr) return;
    // The product goes into a temporary because each sum reads a whole row of record->matrix;
    // writing in place would feed already-updated entries into later sums.
    double product[4][4];
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s) {
            double sum = 0.0;
            // With row vectors the result applies the record's transform first and m after it.
            // Example: an identity record times a translation m, with t in row 3, gives m itself.
            for (int l = 0; l < 4; ++l) sum += record->matrix[r][l] * m[l][s];
            product[r][s] = sum;
        }
    std::memcpy(record->matrix, product, sizeof(double[4][4]));
}

// Only a source that has a record is copied. The destination's existing record is reused if it has
// one, otherwise a new record is made.
void G3PolyEdgeDataProvider::OnCopy(G3Obj* destination, G3Obj* source) {
    if (destination == nullptr || source == nullptr) return;
    if (destination->GetObjectType() != G3OBJ_TYPE_SURFACE ||
        source->GetObjectType() != G3OBJ_TYPE_SURFACE)
        return;
    const G3ExtEdgeData* from = static_cast<const G3ExtEdgeData*>(source->GetOutExData(this));
    if (from == nullptr) return;
    G3ExtEdgeData* to = static_cast<G3ExtEdgeData*>(destination->GetOutExData(this));
    if (to == nullptr) to = new G3ExtEdgeData();
    for (int i = 0; i < 4; ++i) to->points[i].Set(from->points[i].GetXYZ());
    std::memcpy(to->matrix, from->matrix, sizeof(double[4][4]));
    // The graphic is cleared even in a reused record, so the destination never refers to the
    // source's host object or to its own earlier one.
    to->graphic = nullptr;
    // This runs for a reused record as well as a new one; for a reused record it hands the element
    // the pointer it already holds.
    destination->SetOutExData(this, to);
}
