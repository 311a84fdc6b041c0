// Axis-aligned 3D box.
#ifndef TRELVIK_FOUNDATION_GENVELOPE_H
#define TRELVIK_FOUNDATION_GENVELOPE_H

#include <cstdint>

#include <trelvik/foundation/GClipFlags.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Box given by its minimum and maximum corner. Boxes are not validated: a
// box whose min exceeds its max on some axis behaves as the formulas say (it
// overlaps nothing in the touch tests). Only AddToDefault treats a box as
// empty, looking at x alone (min x > max x); InitDefault makes the canonical
// empty box, min (1, 1, 1) and max (-1, -1, -1).
//
// Comparisons: two ranges "touch" when a bound of one equals a bound of the
// other. The IsIntersect* and ClipTestXYZ/XY tests count touching as
// meeting; the per-axis segment test ClipTest(a, b, axis) does not.
//
// Copying copies the tag and the six bounds; Copy(GObj*) does nothing and
// Duplicate yields a plain GObj.
class TRELVIK_API GEnvelope : public GObj {
public:
    // Leaves the six bounds unset.
    GEnvelope();
    // Init(other's min, other's max).
    explicit GEnvelope(const GEnvelope* other);
    // Init(p, q), then Add(r).
    GEnvelope(const double* p, const double* q, const double* r);
    GEnvelope(const GEnvelope&) = default;
    GEnvelope& operator=(const GEnvelope&) = default;
    ~GEnvelope() override;

    // --- setting ---
    // All six bounds 0.
    void Init();
    // min = max = p.
    void Init(const double* p);
    // Per axis the smaller of p and q is the min.
    void Init(const double* p, const double* q);
    void Init(double x1, double y1, double z1, double x2, double y2, double z2);
    // Copies the other's six bounds.
    void Init(const GEnvelope* other);
    // min = (lo, lo, lo), max = (hi, hi, hi).
    void Set(double lo, double hi);
    // Stores the six values as given, unsorted.
    void Set(double minx, double miny, double minz, double maxx, double maxy, double maxz);

    static GEnvelope* InitDefault(GEnvelope* box);
    // Per axis min/max of p and q.
    static GEnvelope* FormEnvelope(GEnvelope* box, const double* p, const double* q);
    // Box of p and q, then widened by r and s.
    static GEnvelope* FormEnvelope(GEnvelope* box, const double* p, const double* q,
                                   const double* r, const double* s);

    // --- growth ---
    void Add(const GEnvelope* other);
    void Add(const double* p);
    // x and y only.
    void Add(double x, double y);
    void Add(double x, double y, double z);
    void AddToMin(double x, double y, double z);
    void AddToMax(double x, double y, double z);
    // Becomes a copy of other (or the point p) when this box is empty.
    void AddToDefault(const GEnvelope* other);
    void AddToDefault(const double* p);

    // min -= d and max += d on all three axes.
    static void Extend(double* min, double* max, double d);
    void Extend(double d);
    // Widens by GTOL_BOX_MARGIN.
    void Extend();

    // --- measures ---
    double XSize() const;
    double YSize() const;
    double ZSize() const;
    double GetMaxSize() const;
    // Axis (0, 1, 2) of the largest extent; ties go to the lower axis.
    int GetMaxCoo() const;
    // The same, and writes that extent to *size.
    int GetMaxCoo(double* size) const;
    // The two axes left when the axis of the smallest extent is dropped
    // (a < b); on ties x is dropped first, then y.
    void GetMaxCoo(int* a, int* b) const;

    // --- tests ---
    // Overlap or touch on all three axes (or on x and y).
    bool IsIntersectXYZ(const GEnvelope* other) const;
    bool IsIntersectXY(const GEnvelope* other) const;
    // The same with the other box given by min corner p and max corner q.
    bool IsIntersectXYZ(const double* p, const double* q) const;
    bool IsIntersectXY(const double* p, const double* q) const;
    // The point lies in the box, bounds included.
    bool IsIntersectXYZ(const double* p) const;
    bool IsIntersectXY(const double* p) const;
    // Overlap, or a gap of at most GTOL_BOX_MARGIN, on every axis.
    bool IsIntersectXYZ_Overlap(const GEnvelope* other) const;
    // Overlap by at least GTOL_BOX_MARGIN on every axis.
    bool IsIntersectXYZ_NoOverlap(const GEnvelope* other) const;

    // GCLIP_OUTSIDE when the point is outside (bounds count as inside), else 0.
    std::uint32_t ClipTestXYZ(const double* p) const;
    std::uint32_t ClipTestXY(const double* p) const;
    // GCLIP_OUTSIDE when the boxes neither overlap nor touch; otherwise the
    // bits of the other's bounds lying strictly inside this box.
    std::uint32_t ClipTestXYZ(const GEnvelope* other) const;
    std::uint32_t ClipTestXY(const GEnvelope* other) const;
    // Segment a-b against the box on one axis (0, 1, 2). A segment that only
    // reaches a bound counts as outside.
    std::uint32_t ClipTest(const double* a, const double* b, int axis) const;
    // Copies from other the bounds named by the flags; with the flags of
    // ClipTestXYZ(other) this box becomes the intersection. Returns this.
    GEnvelope* ClipXYZ(const GEnvelope* other, std::uint32_t flags);
    // Clips the segment p-q to the box in place: 0 when a part remains,
    // GCLIP_OUTSIDE when none does. When q had to be clipped the arrays come
    // back exchanged. A NaN or infinite coordinate gives GCLIP_OUTSIDE at once
    // with p and q untouched.
    std::uint32_t ClipTest(double* p, double* q) const;

    // --- transformation ---
    // Writes into out the axis-aligned box of this box's eight corners mapped
    // by the row-vector transform M. out may be this box.
    void Transform(GEnvelope* out, const double M[4][4]) const;

    // --- access ---
    const double* GetMin() const { return m_Min; }
    const double* GetMax() const { return m_Max; }
    double* GetMin() { return m_Min; }
    double* GetMax() { return m_Max; }
    double GetMinX() const { return m_Min[0]; }
    double GetMinY() const { return m_Min[1]; }
    double GetMinZ() const { return m_Min[2]; }
    double GetMaxX() const { return m_Max[0]; }
    double GetMaxY() const { return m_Max[1]; }
    double GetMaxZ() const { return m_Max[2]; }

    // Outcode bits of p (ClipCode).
    static constexpr std::uint32_t CODE_BELOW_X = 0x1;
    static constexpr std::uint32_t CODE_ABOVE_X = 0x2;
    static constexpr std::uint32_t CODE_BELOW_Y = 0x4;
    static constexpr std::uint32_t CODE_ABOVE_Y = 0x8;
    static constexpr std::uint32_t CODE_BELOW_Z = 0x10;
    static constexpr std::uint32_t CODE_ABOVE_Z = 0x20;

    // Minimum corner (x, y, z) followed by the maximum corner; the six
    // doubles are laid out in this order.
    double m_Min[3];
    double m_Max[3];

protected:
    // Outcode of p against the box: per axis the "below" bit when the
    // coordinate is not >= the min (so NaN counts as below), else the "above"
    // bit when it is > the max.
    std::uint32_t ClipCode(const double* p) const;
};

#endif
