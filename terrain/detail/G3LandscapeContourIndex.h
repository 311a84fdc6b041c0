// Point-in-contour queries against one closed contour, many at a time: the
// contour's segments are bucketed by their x span, so a query looks only at
// the segments that can cross the upward ray through its x.
#ifndef TRELVIK_TERRAIN_DETAIL_G3LANDSCAPECONTOURINDEX_H
#define TRELVIK_TERRAIN_DETAIL_G3LANDSCAPECONTOURINDEX_H

#include <vector>

class GArrayCollection;

namespace trelvik {
namespace detail {

// Answers exactly what PointInContour2D answers for the contour it was made
// from (the contour must not change meanwhile). Made in time linear in the
// contour's points plus the buckets its segments span.
class ContourCrossingIndex {
public:
    explicit ContourCrossingIndex(GArrayCollection* contour);
    bool Inside(double x, double y) const;

private:
    struct Segment {
        double x1, y1, x2, y2;
    };
    int Bucket(double x) const;

    std::vector<Segment> m_Segments;
    // Bucket b holds the segments whose x span meets
    // [m_MinX + b * m_Width, m_MinX + (b + 1) * m_Width).
    std::vector<std::vector<int>> m_Buckets;
    double m_MinX = 0.0;
    double m_Width = 1.0;
};

}  // namespace detail
}  // namespace trelvik

#endif
