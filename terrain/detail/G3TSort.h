// Sorting and selection that stay in bounds for any comparator.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TSORT_H
#define TRELVIK_TERRAIN_DETAIL_G3TSORT_H

#include <cstddef>
#include <utility>

namespace trelvik::detail {

// The kernel orders points with tolerant comparisons, which are not strict
// weak orderings: tolerant equality is not transitive. The standard library's
// sort and nth_element may run past the ends of the range for such a
// comparator (their inner loops rely on the comparator to stop them), so the
// kernel uses these routines instead. Every cursor here is checked against
// the range bounds, and every partition step removes the pivot from the
// range, so they terminate and stay in bounds whatever the comparator
// answers. For a consistent comparator the results are a true sort and a
// true selection.
//
// less(a, b) answers whether a goes before b.
template <class T, class Less>
void SortRange(T* first, T* last, Less less);

namespace g3t_sort {

constexpr std::ptrdiff_t kInsertionLimit = 16;

template <class T, class Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + (last - first > 0 ? 1 : 0); i < last; ++i) {
        T value = std::move(*i);
        T* j = i;
        while (j > first && less(value, *(j - 1))) {
            *j = std::move(*(j - 1));
            --j;
        }
        *j = std::move(value);
    }
}

// Moves the median of *a, *b, *c to position a.
template <class T, class Less>
void MedianToFront(T* a, T* b, T* c, Less& less)
{
    T* target = a;
    if (less(*b, *a))
        std::swap(a, b);
    if (less(*c, *b)) {
        std::swap(b, c);
        if (less(*b, *a))
            std::swap(a, b);
    }
    // b now points at the median (as far as the comparator is consistent).
    if (b != target)
        std::swap(*target, *b);
}

// Hoare partition around *first. Both cursors stop on elements equal to
// the pivot, which spreads runs of equal keys over both sides, and both are
// checked against the range ends, so they stay in bounds whatever the
// comparator answers. Returns the pivot's final position p: [first, p)
// holds no element that goes after the pivot and (p, last) none that goes
// before it (for a consistent comparator).
template <class T, class Less>
T* Partition(T* first, T* last, Less& less)
{
    T* i = first;
    T* j = last;
    for (;;) {
        do
            ++i;
        while (i < last && less(*i, *first));
        do
            --j;
        while (j > first && less(*first, *j));
        if (i >= j)
            break;
        std::swap(*i, *j);
    }
    std::swap(*first, *j);
    return j;
}

template <class T, class Less>
void SiftDown(T* base, std::ptrdiff_t root, std::ptrdiff_t n, Less& less)
{
    for (;;) {
        std::ptrdiff_t child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && less(base[child], base[child + 1]))
            ++child;
        if (!less(base[root], base[child]))
            return;
        std::swap(base[root], base[child]);
        root = child;
    }
}

template <class T, class Less>
void HeapSort(T* first, T* last, Less& less)
{
    const std::ptrdiff_t n = last - first;
    for (std::ptrdiff_t i = n / 2; i-- > 0;)
        SiftDown(first, i, n, less);
    for (std::ptrdiff_t end = n - 1; end > 0; --end) {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

inline int FloorLog2(std::ptrdiff_t n)
{
    int r = 0;
    while (n > 1) {
        n >>= 1;
        ++r;
    }
    return r;
}

// Median of three for short ranges, pseudo-median of nine for long ones;
// the chosen pivot ends up at first.
template <class T, class Less>
void ChoosePivot(T* first, T* last, Less& less)
{
    const std::ptrdiff_t n = last - first;
    T* mid = first + n / 2;
    if (n > 128) {
        const std::ptrdiff_t s = n / 8;
        MedianToFront(first + 1, first + 1 + s, first + 1 + 2 * s, less);
        MedianToFront(mid, mid - s, mid + s, less);
        MedianToFront(last - 1, last - 1 - s, last - 1 - 2 * s, less);
        MedianToFront(mid, first + 1, last - 1, less);
    } else {
        MedianToFront(mid, first, last - 1, less);
    }
    std::swap(*first, *mid);
}

template <class T, class Less>
void SelectImpl(T* first, T* nth, T* last, Less& less);

// Above this size a selection step takes its pivot from a sample, at the
// rank in the sample that corresponds to nth's rank in the range, moved a
// few sample errors towards the middle of the range: the pivot then falls
// on the far side of nth with high probability, so nth ends up in the
// small part between the range's near end and the pivot. A median then
// costs about 1.5 passes over the range instead of 2 to 3.
constexpr std::ptrdiff_t kSampledSelection = 2048;
constexpr std::ptrdiff_t kSampleStride = 32;

inline std::ptrdiff_t IntegerSqrt(std::ptrdiff_t v)
{
    std::ptrdiff_t r = 1;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

template <class T, class Less>
void SampledPivotToFront(T* first, T* nth, T* last, Less& less)
{
    const std::ptrdiff_t n = last - first;
    const std::ptrdiff_t m = n / kSampleStride;
    // Gather every kSampleStride-th element to the front. (A sample taken
    // early may be displaced by a later gather; any sample serves.)
    for (std::ptrdiff_t i = 1; i < m; ++i)
        std::swap(first[i], first[i * kSampleStride]);
    const std::ptrdiff_t r = nth - first;
    const std::ptrdiff_t margin = 2 * IntegerSqrt(m);
    std::ptrdiff_t s = r * m / n + (2 * r < n ? margin : -margin);
    s = s < 0 ? 0 : (s >= m ? m - 1 : s);
    SelectImpl(first, first + s, first + m, less);
    std::swap(*first, first[s]);
}

// Median of medians of groups of five, moved to first. Guarantees that the
// next partition removes at least about 3/10 of the range from either side.
template <class T, class Less>
void MedianOfMediansToFront(T* first, T* last, Less& less)
{
    std::ptrdiff_t groups = 0;
    for (T* g = first; g < last; g += 5) {
        T* end = (last - g > 5) ? g + 5 : last;
        InsertionSort(g, end, less);
        std::swap(first[groups++], g[(end - g) / 2]);
    }
    SelectImpl(first, first + groups / 2, first + groups, less);
    std::swap(*first, first[groups / 2]);
}

template <class T, class Less>
void SelectImpl(T* first, T* nth, T* last, Less& less)
{
    // A partition that keeps more than 3/4 of the range is a poor step; the
    // next pivot is then the median of medians, so every two steps shrink
    // the range by a constant factor and the whole selection is linear,
    // also on input sorted along the other axis. When even the median of
    // medians splits that badly the comparator is not an ordering at all
    // (or the range is short); the rest of the range is then sorted, which
    // bounds the work by n log n whatever the comparator answers.
    bool guaranteed = false;
    while (last - first > kInsertionLimit) {
        const std::ptrdiff_t n = last - first;
        if (guaranteed)
            MedianOfMediansToFront(first, last, less);
        else if (n > kSampledSelection)
            SampledPivotToFront(first, nth, last, less);
        else
            ChoosePivot(first, last, less);
        T* p = Partition(first, last, less);
        if (p == nth)
            return;
        if (nth < p)
            last = p;
        else
            first = p + 1;
        const bool poor = (last - first) * 4 > n * 3;
        if (poor && guaranteed) {
            SortRange(first, last, less);
            return;
        }
        guaranteed = poor;
    }
    InsertionSort(first, last, less);
}

} // namespace g3t_sort

// Sorts [first, last): introspective quicksort (heap sort once the recursion
// gets too deep), insertion sort on short ranges.
template <class T, class Less>
void SortRange(T* first, T* last, Less less)
{
    struct Range {
        T* first;
        T* last;
        int depth;
    };
    if (last - first < 2)
        return;
    // Each push defers the larger part, so the stack holds at most
    // log2(n) + 1 ranges.
    Range stack[8 * sizeof(std::size_t) + 2];
    int top = 0;
    stack[top++] = Range{first, last, 2 * g3t_sort::FloorLog2(last - first) + 2};
    while (top > 0) {
        Range r = stack[--top];
        while (r.last - r.first > g3t_sort::kInsertionLimit) {
            if (r.depth-- == 0) {
                g3t_sort::HeapSort(r.first, r.last, less);
                r.last = r.first;
                break;
            }
            g3t_sort::ChoosePivot(r.first, r.last, less);
            T* p = g3t_sort::Partition(r.first, r.last, less);
            Range lower{r.first, p, r.depth};
            Range upper{p + 1, r.last, r.depth};
            if (lower.last - lower.first > upper.last - upper.first) {
                stack[top++] = lower;
                r = upper;
            } else {
                stack[top++] = upper;
                r = lower;
            }
        }
        g3t_sort::InsertionSort(r.first, r.last, less);
    }
}

// Partially orders [first, last) so that *nth is the element a full sort
// would put there, no element before nth goes after it and no element after
// nth goes before it. Linear time. Precondition: first <= nth < last.
template <class T, class Less>
void SelectNth(T* first, T* nth, T* last, Less less)
{
    if (last - first < 2)
        return;
    g3t_sort::SelectImpl(first, nth, last, less);
}

} // namespace trelvik::detail

#endif
