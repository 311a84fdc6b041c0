// Integer rectangle of the host.
#ifndef TRELVIK_FOUNDATION_GRECT_H
#define TRELVIK_FOUNDATION_GRECT_H

#include <cstdint>

#include <trelvik/foundation/GClipFlags.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Rectangle with inclusive coordinates: width = right - left + 1, height =
// bottom - top + 1. Normalised means left <= right and top <= bottom; the
// constructors taking coordinates and Set normalise.
// Clip flags: GCLIP_MIN_X the other's left, GCLIP_MAX_X its right,
// GCLIP_MIN_Y its top, GCLIP_MAX_Y its bottom; GCLIP_OUTSIDE disjoint.
// Copy construction and assignment copy the tag too; Copy(GObj*) copies the
// four coordinates only.
class TRELVIK_API GRect : public GObj {
public:
    // All four 0.
    GRect();
    GRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // (0, 0, width - 1, height - 1).
    GRect(std::int32_t width, std::int32_t height);
    explicit GRect(const GRect* other);
    GRect(const GRect&) = default;
    GRect& operator=(const GRect&) = default;
    ~GRect() override;

    // Copies the four coordinates of another GRect (not the tag); does
    // nothing when other is null or not a GRect.
    void Copy(GObj* other) override;

    void Set(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void Normalize();

    std::int32_t GetWidth() const;
    std::int32_t GetHeight() const;
    bool Equals(const GRect* other) const;

    // Union with other.
    void Add(const GRect* other);
    // Grows to contain the point.
    void Add(std::int32_t x, std::int32_t y);

    // GCLIP_OUTSIDE when disjoint; else the bits of the other's edges lying
    // strictly inside this rectangle (0: other covers this one).
    std::uint32_t ClipTest(const GRect* other) const;
    // Copies the edges named by flags from other.
    void Clip(const GRect* other, std::uint32_t flags);
    // 0 when disjoint; else out = this clipped to other and 1.
    int IntersectIn(const GRect* other, GRect* out) const;
    // Writes the parts of this rectangle outside other into out[0..3] and
    // returns their number (0 to 4); the parts do not overlap.
    int IntersectOut(const GRect* other, GRect* out) const;

    std::int32_t m_Left;
    std::int32_t m_Top;
    std::int32_t m_Right;
    std::int32_t m_Bottom;
};

#endif
