// The scalar of the triangulation kernel: a double with tolerant comparisons.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TREAL_H
#define TRELVIK_TERRAIN_DETAIL_G3TREAL_H

#include <trelvik/terrain/detail/G3TTolerance.h>

namespace trelvik::detail {

// Arithmetic is plain double arithmetic. Comparisons use the absolute
// tolerance eps = kTriangulationTolerance with strict inequalities:
//
//   a == b   a > b - eps and a < b + eps   (open band of width 2 eps)
//   a <  b   a < b - eps
//   a >  b   a > b + eps
//   a <= b   a < b + eps                   (exact complement of a > b)
//   a >= b   a > b - eps                   (exact complement of a < b)
//
// At exactly eps apart, ==, < and > are all false. Every sign decision of
// the kernel goes through these operators: positive means > eps, negative
// means < -eps and zero means strictly inside (-eps, eps).
//
// The right operand may be a plain double (it converts implicitly); the left
// operand of a comparison is always a G3TReal, so a bare double on the left
// does not silently pick the exact built-in comparison.
class G3TReal {
public:
    constexpr G3TReal() = default;
    constexpr G3TReal(double value) : m_Value(value) {} // NOLINT: implicit by design

    constexpr double Value() const { return m_Value; }
    constexpr explicit operator double() const { return m_Value; }

    constexpr bool operator==(const G3TReal& b) const
    {
        return m_Value > b.m_Value - kTriangulationTolerance && m_Value < b.m_Value + kTriangulationTolerance;
    }
    constexpr bool operator!=(const G3TReal& b) const { return !(*this == b); }
    constexpr bool operator<(const G3TReal& b) const { return m_Value < b.m_Value - kTriangulationTolerance; }
    constexpr bool operator>(const G3TReal& b) const { return m_Value > b.m_Value + kTriangulationTolerance; }
    constexpr bool operator<=(const G3TReal& b) const { return m_Value < b.m_Value + kTriangulationTolerance; }
    constexpr bool operator>=(const G3TReal& b) const { return m_Value > b.m_Value - kTriangulationTolerance; }

    constexpr G3TReal operator-() const { return G3TReal(-m_Value); }
    constexpr G3TReal& operator+=(const G3TReal& b) { m_Value += b.m_Value; return *this; }
    constexpr G3TReal& operator-=(const G3TReal& b) { m_Value -= b.m_Value; return *this; }
    constexpr G3TReal& operator*=(const G3TReal& b) { m_Value *= b.m_Value; return *this; }
    constexpr G3TReal& operator/=(const G3TReal& b) { m_Value /= b.m_Value; return *this; }

    // Mixed forms (double x G3TReal, G3TReal x double, double / G3TReal) come
    // from the implicit conversion of the double operand.
    friend constexpr G3TReal operator+(const G3TReal& a, const G3TReal& b) { return G3TReal(a.m_Value + b.m_Value); }
    friend constexpr G3TReal operator-(const G3TReal& a, const G3TReal& b) { return G3TReal(a.m_Value - b.m_Value); }
    friend constexpr G3TReal operator*(const G3TReal& a, const G3TReal& b) { return G3TReal(a.m_Value * b.m_Value); }
    friend constexpr G3TReal operator/(const G3TReal& a, const G3TReal& b) { return G3TReal(a.m_Value / b.m_Value); }

private:
    double m_Value = 0.0;
};

// a lies below b and outside the tolerant band around it. That is a < b
// except at exactly eps apart, where <, == and > are all false and the
// plain order decides, so that the sort orders and the hull walks of the
// construction agree on every pair of distinct positions.
constexpr bool ApartBelow(double a, double b)
{
    return !(G3TReal(a) == G3TReal(b)) & (a < b);
}

// The kernel's two sort orders on plain coordinates, shared by the vertex
// comparators and the builder's sort records: x first, then y (LessXY), or
// y first, then x (LessYX), tolerant (ApartBelow). Neither is a strict weak ordering
// (tolerant equality is not transitive), so they may only be given to sort
// and selection routines that stay in bounds for any comparator.
constexpr bool LessXY(double ax, double ay, double bx, double by)
{
    // Evaluated without short circuits (bitwise on the three tests), so
    // that sorting compiles to conditional moves rather than jumps.
    const bool xBefore = ApartBelow(ax, bx);
    const bool xEqual = G3TReal(ax) == G3TReal(bx);
    const bool yBefore = ApartBelow(ay, by);
    return xBefore | (xEqual & yBefore);
}
constexpr bool LessYX(double ax, double ay, double bx, double by)
{
    return LessXY(ay, ax, by, bx);
}

} // namespace trelvik::detail

#endif
