// The area of the convex hull of points in the x-y plane, worked out in
// plain doubles (Andrew's monotone chain), apart from any predicate of the
// kernel: the reference for triangulations that must cover their hull.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace trelvik_test {

inline double HullArea(std::vector<std::pair<double, double>> p)
{
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3)
        return 0.0;
    auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                     const std::pair<double, double>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    double area = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const auto& a = h[i];
        const auto& b = h[(i + 1) % h.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return 0.5 * area;
}

}  // namespace trelvik_test
