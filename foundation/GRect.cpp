// Integer rectangles with inclusive coordinates.
#include <trelvik/foundation/GRect.h>

#include <algorithm>
#include <utility>

namespace {

// Inclusive size hi - lo + 1, computed wide so that extreme coordinates do
// not overflow; the result wraps to 32 bits, as stored rectangles expect.
std::int32_t InclusiveSize(std::int32_t lo, std::int32_t hi) {
    // Example: left 3 and right 7 give 5; left -2147483648 and right 2147483647 give 2^32, which
    // wraps to 0.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(hi) - lo + 1);
}

}  // namespace

GRect::GRect() : GObj(0), m_Left(0), m_Top(0), m_Right(0), m_Bottom(0) {}

GRect::GRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : GObj(0) {
    // Set normalises, so (9, 0, 2, 4) is stored as (2, 0, 9, 4).
    Set(left, top, right, bottom);
}

// Not normalised: a width of 0 gives right -1 with left 0, and GetWidth then answers 0 again.
GRect::GRect(std::int32_t width, std::int32_t height)
    : GObj(0),
      m_Left(0),
      m_Top(0),
      m_Right(static_cast<std::int32_t>(static_cast<std::int64_t>(width) - 1)),
      m_Bottom(static_cast<std::int32_t>(static_cast<std::int64_t>(height) - 1)) {}

// The tag is 0 here, not the other's; other must not be null.
GRect::GRect(const GRect* other)
    : GObj(0),
      m_Left(other->m_Left),
      m_Top(other->m_Top),
      m_Right(other->m_Right),
      m_Bottom(other->m_Bottom) {}

GRect::~GRect() = default;

void GRect::Copy(GObj* other) {
    // A null pointer or an object of another class casts to null and leaves this rectangle
    // unchanged.
    const GRect* r = dynamic_cast<const GRect*>(other);
    if (r == nullptr) return;
    m_Left = r->m_Left;
    m_Top = r->m_Top;
    m_Right = r->m_Right;
    m_Bottom = r->m_Bottom;
}

void GRect::Set(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    Normalize();
}

void GRect::Normalize() {
    // Each axis is ordered on its own; equal coordinates stay as they are.
    if (m_Right < m_Left) std::swap(m_Left, m_Right);
    if (m_Bottom < m_Top) std::swap(m_Top, m_Bottom);
}

std::int32_t GRect::GetWidth() const { return InclusiveSize(m_Left, m_Right); }

std::int32_t GRect::GetHeight() const { return InclusiveSize(m_Top, m_Bottom); }

bool GRect::Equals(const GRect* other) const {
    // The tag is not compared.
    return m_Left == other->m_Left && m_Top == other->m_Top && m_Right == other->m_Right &&
           m_Bottom == other->m_Bottom;
}

void GRect::Add(const GRect* other) {
    // For normalised inputs this is the smallest rectangle holding both.
    m_Left = std::min(m_Left, other->m_Left);
    m_Top = std::min(m_Top, other->m_Top);
    m_Right = std::max(m_Right, other->m_Right);
    m_Bottom = std::max(m_Bottom, other->m_Bottom);
}

void GRect::Add(std::int32_t x, std::int32_t y) {
    if (x < m_Left) m_Left = x;
    if (x > m_Right) m_Right = x;
    if (y < m_Top) m_Top = y;
    if (y > m_Bottom) m_Bottom = y;
}

std::uint32_t GRect::ClipTest(const GRect* other) const {
    // Edges are inclusive, so rectangles sharing only a border column or row still overlap.
    // Example: this (0, 0, 9, 9) and other (5, 2, 20, 20) give GCLIP_MIN_X | GCLIP_MIN_Y.
    if (other->m_Right < m_Left || m_Right < other->m_Left || other->m_Bottom < m_Top ||
        m_Bottom < other->m_Top)
        return GCLIP_OUTSIDE;
    std::uint32_t flags = 0;
    if (m_Left < other->m_Left) flags |= GCLIP_MIN_X;
    if (other->m_Right < m_Right) flags |= GCLIP_MAX_X;
    if (m_Top < other->m_Top) flags |= GCLIP_MIN_Y;
    if (other->m_Bottom < m_Bottom) flags |= GCLIP_MAX_Y;
    return flags;
}

void GRect::Clip(const GRect* other, std::uint32_t flags) {
    // Only the named edges move; with flags from ClipTest for the same other each moves inward, so
    // a normalised rectangle stays normalised.
    if (flags & GCLIP_MIN_X) m_Left = other->m_Left;
    if (flags & GCLIP_MAX_X) m_Right = other->m_Right;
    if (flags & GCLIP_MIN_Y) m_Top = other->m_Top;
    if (flags & GCLIP_MAX_Y) m_Bottom = other->m_Bottom;
}

int GRect::IntersectIn(const GRect* other, GRect* out) const {
    const std::uint32_t flags = ClipTest(other);
    if (flags == GCLIP_OUTSIDE) return 0;
    // With the example above, out becomes (5, 2, 9, 9).
    out->Copy(const_cast<GRect*>(this));
    out->Clip(other, flags);
    return 1;
}

int GRect::IntersectOut(const GRect* other, GRect* out) const {
    const std::uint32_t flags = ClipTest(other);
    if (flags == 0) return 0;
    // Disjoint: the whole rectangle lies outside other.
    if (flags == GCLIP_OUTSIDE) {
        out[0].Copy(const_cast<GRect*>(this));
        return 1;
    }
    // r is what remains of this rectangle after each strip is cut off. The
    // strips are taken left, top, right, bottom, so each later one spans only
    // the columns (and rows) that the earlier ones left. The "- 1" and "+ 1"
    // cannot overflow: each runs only where a strict inequality holds.
    GRect r(this);
    // Example: this (0, 0, 9, 9) and other (3, 3, 5, 5) set all four flags and yield (0, 0, 2, 9),
    // (3, 0, 9, 2), (6, 3, 9, 9) and (3, 6, 5, 9): 91 cells, the 100 minus the 9 of other.
    int n = 0;
    auto put = [&](std::int32_t l, std::int32_t t, std::int32_t rt, std::int32_t b) {
        // Fields are written directly, not through Set, so no normalisation runs; out must have
        // room for four rectangles.
        out[n].m_Left = l;
        out[n].m_Top = t;
        out[n].m_Right = rt;
        out[n].m_Bottom = b;
        ++n;
    };
    if (flags & GCLIP_MIN_X) {
        put(r.m_Left, r.m_Top, other->m_Left - 1, r.m_Bottom);
        // Later strips start at other's left, so they cannot overlap this one.
        r.m_Left = other->m_Left;
    }
    if (flags & GCLIP_MIN_Y) {
        put(r.m_Left, r.m_Top, r.m_Right, other->m_Top - 1);
        r.m_Top = other->m_Top;
    }
    if (flags & GCLIP_MAX_X) {
        put(other->m_Right + 1, r.m_Top, r.m_Right, r.m_Bottom);
        r.m_Right = other->m_Right;
    }
    // Nothing is cut after this strip, so r needs no update.
    if (flags & GCLIP_MAX_Y) put(r.m_Left, other->m_Bottom + 1, r.m_Right, r.m_Bottom);
    return n;
}
