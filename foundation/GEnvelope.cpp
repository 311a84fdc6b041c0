// Axis-aligned boxes: setting, growth, measures, overlap and clip tests,
// segment clipping and the box of a transformed box.
#include <trelvik/foundation/GEnvelope.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTolerance.h>

namespace {

// Moves p along the segment p-q onto the plane x[k] = v: the other two
// coordinates move by t times their difference to q, and p[k] becomes v
// exactly. Precondition: p[k] and q[k] lie on opposite sides of v (or q on
// it), all coordinates finite.
void ClipPointToBound(double* p, const double* q, int k, double v) {
    // The other two axes in cyclic order: k=0 gives 1,2; k=1 gives 2,0; k=2 gives 0,1.
    const int m1 = (k + 1) % 3, m2 = (k + 2) % 3;
    const double dk = q[k] - p[k], d1 = q[m1] - p[m1], d2 = q[m2] - p[m2], dv = v - p[k];
    if (std::isfinite(dk) && std::isfinite(d1) && std::isfinite(d2) && std::isfinite(dv)) {
        // t is the fraction of the way from p to q where axis k reaches v. Example: p=(0,0,0),
        // q=(10,4,2), k=0, v=5 gives t=0.5 and p becomes (5,2,1).
        const double t = dv / dk;
        p[m1] += t * d1;
        p[m2] += t * d2;
    } else {
        // Coordinates near the double range: differences of halves cannot
        // overflow, and t stays in [0, 1] so every step stays finite. Without
        // this a product 0 * inf would plant a NaN and the clipping loop
        // would never settle.
        const double t = (v * 0.5 - p[k] * 0.5) / (q[k] * 0.5 - p[k] * 0.5);
        const double h1 = t * (q[m1] * 0.5 - p[m1] * 0.5);
        const double h2 = t * (q[m2] * 0.5 - p[m2] * 0.5);
        // Adding h1 twice rather than 2*h1 keeps every intermediate sum within range.
        p[m1] = (p[m1] + h1) + h1;
        p[m2] = (p[m2] + h2) + h2;
    }
    // Setting the coordinate exactly makes ClipCode see p on the bound, so rounding cannot leave
    // it just outside and make the loop clip the same bound again.
    p[k] = v;
}

bool AllFinite(const double* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

// --- construction and setting --------------------------------------------------

GEnvelope::GEnvelope() : GObj(0) {}

// The bounds go through Init(p, q), which orders each axis, so the copy has min <= max on every
// axis even when the source box is inverted.
GEnvelope::GEnvelope(const GEnvelope* other) : GObj(0) { Init(other->m_Min, other->m_Max); }

// p and q span the box first, and r then grows it.
GEnvelope::GEnvelope(const double* p, const double* q, const double* r) : GObj(0) {
    Init(p, q);
    Add(r);
}

GEnvelope::~GEnvelope() = default;

// Makes a zero-size box at the origin.
void GEnvelope::Init() {
    for (int k = 0; k < 3; ++k) m_Min[k] = m_Max[k] = 0.0;
}

void GEnvelope::Init(const double* p) {
    for (int k = 0; k < 3; ++k) m_Min[k] = m_Max[k] = p[k];
}

void GEnvelope::Init(const double* p, const double* q) {
    for (int k = 0; k < 3; ++k) {
        if (p[k] >= q[k]) {
            m_Min[k] = q[k];
            m_Max[k] = p[k];
        } else {
            m_Min[k] = p[k];
            m_Max[k] = q[k];
        }
    }
}

void GEnvelope::Init(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double p[3] = {x1, y1, z1};
    const double q[3] = {x2, y2, z2};
    Init(p, q);
}

void GEnvelope::Init(const GEnvelope* other) {
    for (int k = 0; k < 3; ++k) {
        m_Min[k] = other->m_Min[k];
        m_Max[k] = other->m_Max[k];
    }
}

void GEnvelope::Set(double lo, double hi) {
    for (int k = 0; k < 3; ++k) {
        m_Min[k] = lo;
        m_Max[k] = hi;
    }
}

// Unlike Init, the values are stored as given, without ordering, so an inverted box can be made
// here.
void GEnvelope::Set(double minx, double miny, double minz, double maxx, double maxy, double maxz) {
    m_Min[0] = minx;
    m_Min[1] = miny;
    m_Min[2] = minz;
    m_Max[0] = maxx;
    m_Max[1] = maxy;
    m_Max[2] = maxz;
}

// Sets min 1 and max -1 on every axis, an inverted box. AddToDefault detects it through m_Min[0] >
// m_Max[0] and replaces it with the first box or point added.
GEnvelope* GEnvelope::InitDefault(GEnvelope* box) {
    box->Set(1.0, -1.0);
    return box;
}

GEnvelope* GEnvelope::FormEnvelope(GEnvelope* box, const double* p, const double* q) {
    for (int k = 0; k < 3; ++k) {
        if (p[k] > q[k]) {
            box->m_Min[k] = q[k];
            box->m_Max[k] = p[k];
        } else {
            box->m_Min[k] = p[k];
            box->m_Max[k] = q[k];
        }
    }
    return box;
}

GEnvelope* GEnvelope::FormEnvelope(GEnvelope* box, const double* p, const double* q,
                                   const double* r, const double* s) {
    box->Init(p, q);
    // The else-if is sound because Init leaves min <= max, so a value below min cannot also be
    // above max.
    for (const double* w : {r, s}) {
        for (int k = 0; k < 3; ++k) {
            if (w[k] < box->m_Min[k])
                box->m_Min[k] = w[k];
            else if (w[k] > box->m_Max[k])
                box->m_Max[k] = w[k];
        }
    }
    return box;
}

// --- growth ----------------------------------------------------------------------

void GEnvelope::Add(const GEnvelope* other) {
    for (int k = 0; k < 3; ++k) {
        if (other->m_Min[k] < m_Min[k]) m_Min[k] = other->m_Min[k];
        if (other->m_Max[k] > m_Max[k]) m_Max[k] = other->m_Max[k];
    }
}

void GEnvelope::Add(const double* p) { Add(p[0], p[1], p[2]); }

// Only x and y grow; the z bounds are left untouched.
void GEnvelope::Add(double x, double y) {
    const double p[2] = {x, y};
    for (int k = 0; k < 2; ++k) {
        if (p[k] < m_Min[k]) m_Min[k] = p[k];
        if (p[k] > m_Max[k]) m_Max[k] = p[k];
    }
}

void GEnvelope::Add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        if (p[k] < m_Min[k]) m_Min[k] = p[k];
        if (p[k] > m_Max[k]) m_Max[k] = p[k];
    }
}

// Only lowers the minimum corner; the maximum is not touched, even when a value passes it.
void GEnvelope::AddToMin(double x, double y, double z) {
    if (x < m_Min[0]) m_Min[0] = x;
    if (y < m_Min[1]) m_Min[1] = y;
    if (z < m_Min[2]) m_Min[2] = z;
}

void GEnvelope::AddToMax(double x, double y, double z) {
    if (x > m_Max[0]) m_Max[0] = x;
    if (y > m_Max[1]) m_Max[1] = y;
    if (z > m_Max[2]) m_Max[2] = z;
}

// Only the x axis is tested, so a box inverted on x counts as empty whatever its other axes hold.
void GEnvelope::AddToDefault(const GEnvelope* other) {
    if (m_Min[0] > m_Max[0])
        Init(other);
    else
        Add(other);
}

void GEnvelope::AddToDefault(const double* p) {
    if (m_Min[0] > m_Max[0]) {
        Init(p);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (p[k] < m_Min[k])
            m_Min[k] = p[k];
        else if (p[k] > m_Max[k])
            m_Max[k] = p[k];
    }
}

// A negative d shrinks the box and inverts an axis once |d| exceeds half its size: with d=-1,
// [0,1] becomes [1,0].
void GEnvelope::Extend(double* min, double* max, double d) {
    for (int k = 0; k < 3; ++k) {
        min[k] -= d;
        max[k] += d;
    }
}

void GEnvelope::Extend(double d) { Extend(m_Min, m_Max, d); }

void GEnvelope::Extend() { Extend(GTOL_BOX_MARGIN); }

// --- measures ----------------------------------------------------------------------

double GEnvelope::XSize() const { return m_Max[0] - m_Min[0]; }
double GEnvelope::YSize() const { return m_Max[1] - m_Min[1]; }
double GEnvelope::ZSize() const { return m_Max[2] - m_Min[2]; }

double GEnvelope::GetMaxSize() const { return std::max(XSize(), std::max(YSize(), ZSize())); }

// Ties go to the lower axis: with dx=dy=2 and dz=1 the result is 0.
int GEnvelope::GetMaxCoo() const {
    const double dx = XSize(), dy = YSize(), dz = ZSize();
    if (dx >= dy && dx >= dz) return 0;
    if (dy >= dz) return 1;
    return 2;
}

int GEnvelope::GetMaxCoo(double* size) const {
    const int axis = GetMaxCoo();
    *size = m_Max[axis] - m_Min[axis];
    return axis;
}

void GEnvelope::GetMaxCoo(int* a, int* b) const {
    const double dx = XSize(), dy = YSize(), dz = ZSize();
    // Gives the two axes with the largest extents, with a < b. When x is not strictly the
    // smallest, b is the larger of y and z (ties go to z). Otherwise the pair is y and z, which
    // also happens when all three extents are equal.
    if (dx > dy || dx > dz) {
        *a = 0;
        *b = (dy > dz) ? 1 : 2;
    } else {
        *a = 1;
        *b = 2;
    }
}

// --- tests ----------------------------------------------------------------------

bool GEnvelope::IsIntersectXYZ(const GEnvelope* other) const {
    return IsIntersectXYZ(other->m_Min, other->m_Max);
}

bool GEnvelope::IsIntersectXY(const GEnvelope* other) const {
    return IsIntersectXY(other->m_Min, other->m_Max);
}

// p is the minimum corner and q the maximum. Touching bounds count as intersecting, and the
// negated form makes a NaN coordinate fail the test.
bool GEnvelope::IsIntersectXYZ(const double* p, const double* q) const {
    for (int k = 0; k < 3; ++k)
        if (!(q[k] >= m_Min[k] && p[k] <= m_Max[k])) return false;
    return true;
}

bool GEnvelope::IsIntersectXY(const double* p, const double* q) const {
    for (int k = 0; k < 2; ++k)
        if (!(q[k] >= m_Min[k] && p[k] <= m_Max[k])) return false;
    return true;
}

bool GEnvelope::IsIntersectXYZ(const double* p) const { return IsIntersectXYZ(p, p); }

bool GEnvelope::IsIntersectXY(const double* p) const { return IsIntersectXY(p, p); }

// Each bound is widened by the margin, so boxes separated by up to GTOL_BOX_MARGIN still count.
// _NoOverlap narrows instead: for [0,1] against [1,2], this test is true and _NoOverlap is false.
bool GEnvelope::IsIntersectXYZ_Overlap(const GEnvelope* other) const {
    for (int k = 0; k < 3; ++k) {
        if (m_Min[k] - GTOL_BOX_MARGIN > other->m_Max[k]) return false;
        if (m_Max[k] + GTOL_BOX_MARGIN < other->m_Min[k]) return false;
    }
    return true;
}

bool GEnvelope::IsIntersectXYZ_NoOverlap(const GEnvelope* other) const {
    for (int k = 0; k < 3; ++k) {
        if (m_Min[k] + GTOL_BOX_MARGIN > other->m_Max[k]) return false;
        if (m_Max[k] - GTOL_BOX_MARGIN < other->m_Min[k]) return false;
    }
    return true;
}

// 0 for a point inside or on the boundary, otherwise GCLIP_OUTSIDE.
std::uint32_t GEnvelope::ClipTestXYZ(const double* p) const {
    return IsIntersectXYZ(p) ? 0u : GCLIP_OUTSIDE;
}

std::uint32_t GEnvelope::ClipTestXY(const double* p) const {
    return IsIntersectXY(p) ? 0u : GCLIP_OUTSIDE;
}

namespace {

// Shared body of ClipTestXYZ/XY over the first n axes.
std::uint32_t ClipTestBoxes(const double* min, const double* max, const GEnvelope* other, int n) {
    std::uint32_t flags = 0;
    for (int k = 0; k < n; ++k) {
        if (!(other->m_Max[k] >= min[k] && other->m_Min[k] <= max[k])) return GCLIP_OUTSIDE;
        // The bits for axis k are GCLIP_MIN_X and GCLIP_MAX_X shifted by k. Each is set where the
        // other box ends strictly inside this one, so ClipXYZ(other, flags) then shrinks this box
        // to the intersection.
        if (other->m_Min[k] > min[k]) flags |= GCLIP_MIN_X << k;
        if (other->m_Max[k] < max[k]) flags |= GCLIP_MAX_X << k;
    }
    return flags;
}

}  // namespace

std::uint32_t GEnvelope::ClipTestXYZ(const GEnvelope* other) const {
    return ClipTestBoxes(m_Min, m_Max, other, 3);
}

std::uint32_t GEnvelope::ClipTestXY(const GEnvelope* other) const {
    return ClipTestBoxes(m_Min, m_Max, other, 2);
}

std::uint32_t GEnvelope::ClipTest(const double* a, const double* b, int axis) const {
    const double lo = std::min(a[axis], b[axis]);
    const double hi = std::max(a[axis], b[axis]);
    // Strict comparisons: a segment that only touches the slab boundary counts as outside.
    // Example: with x in [0,10], ends at x=-2 and x=5 give only the MIN flag.
    if (!(lo < m_Max[axis] && hi > m_Min[axis])) return GCLIP_OUTSIDE;
    std::uint32_t flags = 0;
    if (lo < m_Min[axis]) flags |= GCLIP_MIN_X << axis;
    if (hi > m_Max[axis]) flags |= GCLIP_MAX_X << axis;
    return flags;
}

GEnvelope* GEnvelope::ClipXYZ(const GEnvelope* other, std::uint32_t flags) {
    for (int k = 0; k < 3; ++k) {
        if (flags & (GCLIP_MIN_X << k)) m_Min[k] = other->m_Min[k];
        if (flags & (GCLIP_MAX_X << k)) m_Max[k] = other->m_Max[k];
    }
    return this;
}

std::uint32_t GEnvelope::ClipCode(const double* p) const {
    std::uint32_t code = 0;
    for (int k = 0; k < 3; ++k) {
        // "Below" is "not >= min", so a NaN coordinate counts as below.
        if (!(p[k] >= m_Min[k]))
            code |= CODE_BELOW_X << (2 * k);
        else if (p[k] > m_Max[k])
            code |= CODE_ABOVE_X << (2 * k);
    }
    return code;
}

std::uint32_t GEnvelope::ClipTest(double* p, double* q) const {
    // A NaN or infinite end point would never leave the loop below (a NaN
    // coordinate is "below" every bound and stays so); such a segment is
    // reported outside and left alone.
    if (!AllFinite(p) || !AllFinite(q)) return GCLIP_OUTSIDE;

    std::uint32_t c1 = ClipCode(p);
    std::uint32_t c2 = ClipCode(q);
    while (c1 != 0 || c2 != 0) {
        // Both ends lie beyond the same bound, so no part of the segment can be inside.
        if ((c1 & c2) != 0) return GCLIP_OUTSIDE;
        if (c1 == 0) {
            // p is inside: continue with q, which lands in p.
            V3Swap(p, q);
            std::swap(c1, c2);
            c2 = 0;
        }
        // First bound named in c1, in the order min x, max x, min y, max y,
        // min z, max z (bit 2k is below axis k, bit 2k+1 above it).
        int bit = 0;
        while ((c1 & (1u << bit)) == 0) ++bit;
        const int k = bit / 2;
        const double v = (bit % 2 == 0) ? m_Min[k] : m_Max[k];
        // Each pass moves p onto one violated bound and then recomputes its code. Moving p onto a
        // bound never pushes it past the bounds it already meets, so the loop ends.
        ClipPointToBound(p, q, k, v);
        c1 = ClipCode(p);
    }
    // p and q now hold the clipped segment in place, possibly exchanged when the swap above ran.
    return 0;
}

// --- transformation ----------------------------------------------------------------

void GEnvelope::Transform(GEnvelope* out, const double M[4][4]) const {
    // Computed into locals so that out may be this box.
    double lo[3], hi[3];
    // Points are row vectors multiplied by M, with translation in row 3. lo and hi start at the
    // image of the minimum corner, without the translation.
    for (int j = 0; j < 3; ++j)
        lo[j] = hi[j] = m_Min[0] * M[0][j] + m_Min[1] * M[1][j] + m_Min[2] * M[2][j];
    for (int i = 0; i < 3; ++i) {
        const double extent = m_Max[i] - m_Min[i];
        for (int j = 0; j < 3; ++j) {
            // A positive term raises the maximum and a negative one lowers the minimum, which
            // gives the tightest box around the eight transformed corners. Example: M[0][1]=1 and
            // M[1][0]=-1 (a quarter turn), with x in [0,2] and y in [0,1], gives x in [-1,0] and y
            // in [0,2].
            const double x = extent * M[i][j];
            if (x > 0.0)
                hi[j] += x;
            else
                lo[j] += x;
        }
    }
    for (int j = 0; j < 3; ++j) {
        // The translation row is added last, once to each bound.
        out->m_Min[j] = lo[j] + M[3][j];
        out->m_Max[j] = hi[j] + M[3][j];
    }
}
