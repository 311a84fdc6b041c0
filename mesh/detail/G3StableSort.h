#ifndef TRELVIK_MESH_DETAIL_G3STABLESORT_H
#define TRELVIK_MESH_DETAIL_G3STABLESORT_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace trelvik::detail {

// Sorts [first, last) stably by before, as std::stable_sort does. A range of
// at most insertionUpTo items (a facet's few edges, the points on one edge)
// is sorted by insertion, which spares the library's buffer.
template <class It, class Before>
void StableSort(It first, It last, Before before, std::ptrdiff_t insertionUpTo) {
    if (std::distance(first, last) > insertionUpTo) {
        std::stable_sort(first, last, before);
        return;
    }
    if (first == last) return;
    for (It i = std::next(first); i != last; ++i) {
        auto item = std::move(*i);
        It j = i;
        for (; j != first && before(item, *std::prev(j)); --j) *j = std::move(*std::prev(j));
        *j = std::move(item);
    }
}

}  // namespace trelvik::detail

#endif
