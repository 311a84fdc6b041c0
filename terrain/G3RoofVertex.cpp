/*
 * Creates the pooled roof vertices and the pitches. Both vertex constructors start from
 * SetDefaults; a vertex copy then takes the per-edge values and flags but never the links. A pitch
 * frees the rings it owns when it is destroyed.
 */
#include <trelvik/terrain/G3RoofVertex.h>

#include <cmath>

#include <trelvik/terrain/detail/G3RoofRing.h>

TRELVIK_DEFINE_POOL(G3RoofVertex, "G3RoofVertex", 4096);

G3RoofVertex::G3RoofVertex(const G3Point& p) : G3Obj(0), point(p.GetX(), p.GetY(), p.GetZ()) {
    SetDefaults();
}

G3RoofVertex::G3RoofVertex(const G3RoofVertex* other)
    : G3Obj(0), point(other->GetX(), other->GetY(), other->GetZ()) {
    SetDefaults();
    SetPlane(other->plane);
    pitchIndex = other->pitchIndex;
    ringFlags = other->ringFlags;
    angle = other->angle;
    edgeIndex = other->edgeIndex;
}

G3RoofVertex::~G3RoofVertex() = default;

void G3RoofVertex::SetDefaults() {
    angle = M_PI / 4.0;
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
    pitchIndex = -1;
    ringFlags = 0;
    // Linking to itself makes a new vertex a ring of one, so prev and next are never null.
    prev = next = this;
    upper = nullptr;
    edgeIndex = -1;
}

void G3RoofVertex::SetPlane(const double* p) {
    for (int i = 0; i < 4; ++i) plane[i] = p[i];
}

G3RoofPitch::G3RoofPitch(const double* p, double a) : G3Obj(0), angle(a) {
    for (int i = 0; i < 4; ++i) plane[i] = p[i];
}

G3RoofPitch::~G3RoofPitch() {
    // Each entry is a ring head, and DeleteRing frees the whole ring it leads.
    for (int i = 0; i < polygons.size(); ++i) trelvik::detail::DeleteRing(GetPolygon(i));
    polygons.clear();
}
