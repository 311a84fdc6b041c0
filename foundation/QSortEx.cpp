#include <trelvik/foundation/GCollection.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// An iterative quicksort with the classic runtime-library cut-off scheme.
// Callers rely on its exact sequence of comparisons and exchanges (equal
// items end in a fixed order), so the steps below must not be "improved".

namespace {

using Compare = int (*)(const void*, const void*, const void*);

// Ranges of at most this many elements are sorted by maximum selection.
constexpr std::size_t kCutoff = 8;
// Pending ranges: the larger part is deferred, so the depth never exceeds
// log2(num) + 1, which is below 33 for any unsigned count.
constexpr int kStackSize = 64;

void Exchange(char* a, char* b, std::size_t width) {
    if (a == b) return;
    if (width == sizeof(std::uint64_t)) {
        std::uint64_t x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        std::memcpy(a, &y, sizeof y);
        std::memcpy(b, &x, sizeof x);
        return;
    }
    while (width >= sizeof(std::uint64_t)) {
        std::uint64_t x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        std::memcpy(a, &y, sizeof y);
        std::memcpy(b, &x, sizeof x);
        a += sizeof x;
        b += sizeof x;
        width -= sizeof x;
    }
    while (width-- > 0) {
        const char t = *a;
        *a++ = *b;
        *b++ = t;
    }
}

// Repeatedly moves the largest element of lo..hi to hi (the first of equal
// maxima) and shrinks the range from above.
void SelectionSort(char* lo, char* hi, std::size_t width, Compare cmp, const void* context) {
    while (hi > lo) {
        char* max = lo;
        for (char* p = lo + width; p <= hi; p += width)
            if (cmp(p, max, context) > 0) max = p;
        Exchange(max, hi, width);
        hi -= width;
    }
}

}  // namespace

void QSortEx(void* base, unsigned num, unsigned width, Compare cmp, const void* context) {
    if (num < 2 || width == 0) return;
    const std::size_t w = width;
    char* lostk[kStackSize];
    char* histk[kStackSize];
    int stkptr = 0;

    char* lo = static_cast<char*>(base);
    char* hi = lo + static_cast<std::size_t>(num - 1) * w;

    for (;;) {
        const std::size_t size = static_cast<std::size_t>(hi - lo) / w + 1;
        bool sortNext = false;
        if (size <= kCutoff) {
            SelectionSort(lo, hi, w, cmp, context);
        } else {
            char* mid = lo + (size / 2) * w;
            Exchange(mid, lo, w);

            char* loguy = lo;
            char* higuy = hi + w;
            for (;;) {
                do {
                    loguy += w;
                } while (loguy <= hi && cmp(loguy, lo, context) <= 0);
                do {
                    higuy -= w;
                } while (higuy > lo && cmp(higuy, lo, context) >= 0);
                if (higuy < loguy) break;
                Exchange(loguy, higuy, w);
            }
            Exchange(lo, higuy, w);

            // Lower part lo..higuy-w, upper part loguy..hi: defer the larger
            // (the lower one on equal sizes) and go on with the other.
            if ((higuy - lo) - 1 >= hi - loguy) {
                if (lo + w < higuy) {
                    lostk[stkptr] = lo;
                    histk[stkptr] = higuy - w;
                    ++stkptr;
                }
                if (loguy < hi) {
                    lo = loguy;
                    sortNext = true;
                }
            } else {
                if (loguy < hi) {
                    lostk[stkptr] = loguy;
                    histk[stkptr] = hi;
                    ++stkptr;
                }
                if (lo + w < higuy) {
                    hi = higuy - w;
                    sortNext = true;
                }
            }
        }
        if (sortNext) continue;
        if (--stkptr < 0) return;
        lo = lostk[stkptr];
        hi = histk[stkptr];
    }
}
