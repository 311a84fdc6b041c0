// An append-only list that keeps its first N entries in place (on the stack
// for a local) and moves to the heap past them: the loops that gather a
// facet's corners or a vertex's facets run once per element of surfaces of
// millions, and nearly all of them stay short.
#ifndef TRELVIK_FOUNDATION_DETAIL_GSMALLLIST_H
#define TRELVIK_FOUNDATION_DETAIL_GSMALLLIST_H

#include <algorithm>
#include <vector>

namespace trelvik {
namespace detail {

template <class T, int N>
class SmallList {
public:
    void push_back(T v) {
        if (count < N) {
            fixed[count] = v;
        } else {
            if (count == N) spill.assign(fixed, fixed + N);
            spill.push_back(v);
        }
        ++count;
    }
    // Empties the list; the heap part keeps its room for the next use.
    void clear() {
        count = 0;
        spill.clear();
    }
    int size() const { return count; }
    const T* data() const { return count > N ? spill.data() : fixed; }
    const T& operator[](int k) const { return data()[k]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + count; }
    bool contains(const T& v) const { return std::find(begin(), end(), v) != end(); }

private:
    T fixed[N];
    std::vector<T> spill;
    int count = 0;
};

}  // namespace detail
}  // namespace trelvik

#endif
