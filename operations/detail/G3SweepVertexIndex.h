// Grid of the result vertices of the contour sweep on the two plane axes,
// with cells sized to the number of points expected.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3SWEEPVERTEXINDEX_H
#define TRELVIK_OPERATIONS_DETAIL_G3SWEEPVERTEXINDEX_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>

class G3Vertex;

namespace trelvik {
namespace detail {

// Finds a stored vertex within the tolerance of a point, measured on the
// axes x and y only. Every vertex is listed in each cell that its tolerance
// square meets, so a lookup reads the one cell of the point. Of several
// vertices within the tolerance the one stored first (lowest id) is found,
// as the plain point hash search of the sweep does.
class G3SweepVertexIndex {
public:
    G3SweepVertexIndex(const GEnvelope& box, int x, int y, int expected, double tolerance);

    G3Vertex* Find(const double* p) const;
    void Add(G3Vertex* v);

private:
    std::int64_t Cell(double c, int k) const;
    static std::uint64_t Key(std::int64_t i, std::int64_t j) {
        return static_cast<std::uint64_t>(i) | (static_cast<std::uint64_t>(j) << 32);
    }

    int m_X;
    int m_Y;
    double m_Tolerance;
    double m_Origin[2];
    double m_Cell;
    std::unordered_map<std::uint64_t, std::vector<G3Vertex*>> m_Cells;
};

// True when p and q are closer than tol on the axes x and y.
bool SweepPointsMatch(const double* p, const double* q, int x, int y, double tol);

}  // namespace detail
}  // namespace trelvik

#endif
