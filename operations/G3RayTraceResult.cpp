/*
 * Records the hits of a ray, measured from an eye point, and keeps the nearest one as the result.
 * Each Find call takes the distance from the eye to the hit point and passes it to Take, which
 * decides whether the hit replaces the current result. Facet and object hits are also added to a
 * linked list kept in ascending distance. The result owns this list and frees it.
 */
#include <trelvik/operations/G3RayTraceResult.h>

#include <cmath>

G3RayTraceResult::~G3RayTraceResult() = default;

namespace {

void Copy3(double* dst, const double* src) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

}  // namespace

// A distance of -1 means that no hit has been taken yet; Take tests for this value.
G3RayTraceMetricResult::G3RayTraceMetricResult()
    : distance(-1), point{0, 0, 0}, normal{0, 0, 0}, axis1{0, 0, 0}, axis2{0, 0, 0}, edge(nullptr),
      facet(nullptr), object(nullptr), modelerData(nullptr), kind(HIT_NONE), hitList(nullptr), eye{0, 0, 0} {}

// A null eye leaves the eye at the origin.
G3RayTraceMetricResult::G3RayTraceMetricResult(double* const e) : G3RayTraceMetricResult() {
    if (e != nullptr) Copy3(eye, e);
}

// Reads next before deleting each record, because the record cannot be read once it is freed.
G3RayTraceMetricResult::~G3RayTraceMetricResult() {
    while (hitList != nullptr) {
        G3RayTraceHit* next = hitList->next;
        delete hitList;
        hitList = next;
    }
}

void G3RayTraceMetricResult::SetEyePosition(double x, double y, double z) {
    eye[0] = x;
    eye[1] = y;
    eye[2] = z;
}

double G3RayTraceMetricResult::DistanceTo(const double* p) const {
    const double d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

bool G3RayTraceMetricResult::Take(double d, const double* p, const double* n) {
    // The first hit always counts; later ones only when strictly nearer, so
    // on a tie the earlier hit stays.
    if (!(distance == -1 || d < distance)) return false;
    distance = d;
    Copy3(point, p);
    Copy3(normal, n);
    return true;
}

// A null axis leaves the value of an earlier hit, or zero, in place.
void G3RayTraceMetricResult::TakeAxes(const double* a1, const double* a2) {
    if (a1 != nullptr) Copy3(axis1, a1);
    if (a2 != nullptr) Copy3(axis2, a2);
}

G3RayTraceHit* G3RayTraceMetricResult::Insert(double d, const double* p, const double* n, const double* a1,
                                              const double* a2) {
    G3RayTraceHit* hit = new G3RayTraceHit();
    hit->distance = d;
    Copy3(hit->point, p);
    Copy3(hit->normal, n);
    if (a1 != nullptr) Copy3(hit->axis1, a1);
    if (a2 != nullptr) Copy3(hit->axis2, a2);
    // Before the first record that is not nearer: equal distances put the
    // newest first, and the list stays in ascending order.
    G3RayTraceHit** link = &hitList;
    while (*link != nullptr && (*link)->distance < d) link = &(*link)->next;
    // Example: for a list 1, 3, 5, inserting 3 stops at the first 3, which gives 1, 3 (new), 3, 5.
    hit->next = *link;
    *link = hit;
    return hit;
}

bool G3RayTraceMetricResult::FindFacet(const double* p, const double* n, const double* a1, const double* a2,
                                       G3Facet* f) {
    const double d = DistanceTo(p);
    // The hit enters the list even when it is not nearer than the current result.
    Insert(d, p, n, a1, a2)->facet = f;
    if (!Take(d, p, n)) return false;
    kind = HIT_FACET;
    facet = f;
    TakeAxes(a1, a2);
    return true;
}

bool G3RayTraceMetricResult::FindObject(const double* p, const double* n, const double* a1, const double* a2,
                                        void* o, void* data) {
    const double d = DistanceTo(p);
    G3RayTraceHit* hit = Insert(d, p, n, a1, a2);
    hit->object = o;
    hit->modelerData = data;
    if (!Take(d, p, n)) return false;
    kind = HIT_OBJECT;
    // facet is reset so that the result names only the object.
    facet = nullptr;
    object = o;
    modelerData = data;
    TakeAxes(a1, a2);
    return true;
}

// Edge and vertex hits change only the nearest result; they are not added to the hit list.
bool G3RayTraceMetricResult::FindEdge(const double* p, const double* n, G3Edge* e) {
    if (!Take(DistanceTo(p), p, n)) return false;
    kind = HIT_EDGE;
    edge = e;
    return true;
}

// The vertex argument is not stored; only the kind records that a vertex was hit.
bool G3RayTraceMetricResult::FindVertex(const double* p, const double* n, G3Vertex*) {
    if (!Take(DistanceTo(p), p, n)) return false;
    kind = HIT_VERTEX;
    return true;
}
