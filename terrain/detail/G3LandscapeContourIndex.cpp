#include <trelvik/terrain/detail/G3LandscapeContourIndex.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3LandscapeTolerance.h>

namespace trelvik {
namespace detail {

ContourCrossingIndex::ContourCrossingIndex(GArrayCollection* contour)
{
    double minX = HUGE_VAL, maxX = -HUGE_VAL;
    for (int i = 0; i + 1 < contour->size(); ++i) {
        const auto* p = static_cast<const G3Point*>(contour->get(i));
        const auto* q = static_cast<const G3Point*>(contour->get(i + 1));
        const Segment s{p->GetX(), p->GetY(), q->GetX(), q->GetY()};
        // Segments this narrow never cross the ray (the test skips them).
        if (!(std::fabs(s.x2 - s.x1) > G3LAND_TOL_RAY_X))
            continue;
        m_Segments.push_back(s);
        minX = std::min(minX, std::min(s.x1, s.x2));
        maxX = std::max(maxX, std::max(s.x1, s.x2));
    }
    if (m_Segments.empty())
        return;
    const int n = static_cast<int>(m_Segments.size());
    m_MinX = minX;
    m_Width = (maxX - minX) / n;
    if (!(m_Width > 0.0) || !std::isfinite(m_Width))
        m_Width = 1.0;
    m_Buckets.resize(n);
    for (int i = 0; i < n; ++i) {
        const Segment& s = m_Segments[i];
        const int lo = Bucket(std::min(s.x1, s.x2)), hi = Bucket(std::max(s.x1, s.x2));
        for (int b = lo; b <= hi; ++b)
            m_Buckets[b].push_back(i);
    }
}

// Monotone in x, so a segment spanning [a, b] is listed in the bucket of
// every x between a and b.
int ContourCrossingIndex::Bucket(double x) const
{
    const double b = std::floor((x - m_MinX) / m_Width);
    const double last = static_cast<double>(m_Buckets.size()) - 1.0;
    if (!(b > 0.0))
        return 0;
    return static_cast<int>(std::min(b, last));
}

bool ContourCrossingIndex::Inside(double x, double y) const
{
    if (m_Buckets.empty())
        return false;
    // The same test as PointInContour2D, segment by segment; the crossings
    // only toggle, so their order does not matter.
    const double rayX = x - G3LAND_TOL_RAY_X;
    bool inside = false;
    for (int i : m_Buckets[Bucket(rayX)]) {
        const Segment& s = m_Segments[i];
        if (!(std::min(s.x1, s.x2) < rayX && rayX < std::max(s.x1, s.x2)))
            continue;
        if (s.y1 + (x - s.x1) * (s.y2 - s.y1) / (s.x2 - s.x1) > y)
            inside = !inside;
    }
    return inside;
}

}  // namespace detail
}  // namespace trelvik
