#include <trelvik/mesh/detail/G3SweepPairs.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace trelvik::detail {

namespace {

// A segment or probe in the turned frame, start below end (sy < ey).
struct SweepItem {
    double sx, sy, ex, ey;
    double m;   // dx / dy, how fast the item moves along the sweep line
    int owner;  // index of the segment, or -(group + 1) for a probe
    double cx, cy;  // the end point of a probe
};

// Segments that share an end point, or a probe and a segment ending at its
// point: their pairs are already listed through the ends (the turned
// coordinates of one point are computed alike everywhere).
bool ShareEnd(const SweepItem& p, const SweepItem& q)
{
    if (p.owner < 0)
        return (q.sx == p.cx && q.sy == p.cy) || (q.ex == p.cx && q.ey == p.cy);
    if (q.owner < 0)
        return ShareEnd(q, p);
    return (p.sx == q.sx && p.sy == q.sy) || (p.sx == q.ex && p.sy == q.ey) || (p.ex == q.sx && p.ey == q.sy) ||
           (p.ex == q.ex && p.ey == q.ey);
}

// Position of an item on the sweep line at y, held to its own span.
double XAt(const SweepItem& t, double y)
{
    if (y <= t.sy)
        return t.sx;
    if (y >= t.ey)
        return t.ex;
    return t.sx + (y - t.sy) * t.m;
}

// Skip list of the items under the sweep line. Node k is inserted once,
// when item k starts, and removed once, when the item it then holds ends;
// a swap of neighbours exchanges the items of their nodes.
class SweepList {
public:
    static constexpr int kLevels = 20;

    explicit SweepList(int n) : m_nHead(n), m_Offset(static_cast<std::size_t>(n) + 1), m_Level(static_cast<std::size_t>(n) + 1),
                                m_ItemOf(static_cast<std::size_t>(n), -1), m_NodeOf(static_cast<std::size_t>(n), -1)
    {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::size_t total = 0;
        for (int k = 0; k < n; ++k) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::uint64_t bits = state;
            int level = 1;
            while (level < kLevels && (bits & 3u) == 0) {
                ++level;
                bits >>= 2;
            }
            m_Level[static_cast<std::size_t>(k)] = level;
            m_Offset[static_cast<std::size_t>(k)] = total;
            total += static_cast<std::size_t>(level);
        }
        m_Level[static_cast<std::size_t>(n)] = kLevels;
        m_Offset[static_cast<std::size_t>(n)] = total;
        total += kLevels;
        m_Next.assign(total, -1);
        m_Prev.assign(total, -1);
    }

    // The item before / after item i in the list, or -1.
    int Before(int i) const
    {
        const int p = m_Prev[m_Offset[Node(i)]];
        return p == m_nHead ? -1 : m_ItemOf[static_cast<std::size_t>(p)];
    }
    int After(int i) const
    {
        const int q = m_Next[m_Offset[Node(i)]];
        return q < 0 ? -1 : m_ItemOf[static_cast<std::size_t>(q)];
    }
    bool Contains(int i) const { return m_NodeOf[static_cast<std::size_t>(i)] >= 0; }

    // Inserts item s after every item t for which goesBefore(t) holds
    // along the search path.
    template <class GoesBefore>
    void Insert(int s, GoesBefore goesBefore)
    {
        int update[kLevels];
        int x = m_nHead;
        for (int l = kLevels - 1; l >= 0; --l) {
            for (;;) {
                const int nx = m_Next[m_Offset[static_cast<std::size_t>(x)] + static_cast<std::size_t>(l)];
                if (nx < 0 || !goesBefore(m_ItemOf[static_cast<std::size_t>(nx)]))
                    break;
                x = nx;
            }
            update[l] = x;
        }
        m_ItemOf[static_cast<std::size_t>(s)] = s;
        m_NodeOf[static_cast<std::size_t>(s)] = s;
        const std::size_t os = m_Offset[static_cast<std::size_t>(s)];
        for (int l = 0; l < m_Level[static_cast<std::size_t>(s)]; ++l) {
            const int p = update[l];
            const std::size_t op = m_Offset[static_cast<std::size_t>(p)] + static_cast<std::size_t>(l);
            const int nx = m_Next[op];
            m_Next[os + static_cast<std::size_t>(l)] = nx;
            m_Prev[os + static_cast<std::size_t>(l)] = p;
            m_Next[op] = s;
            if (nx >= 0)
                m_Prev[m_Offset[static_cast<std::size_t>(nx)] + static_cast<std::size_t>(l)] = s;
        }
    }

    void Remove(int i)
    {
        const int node = Node(i);
        const std::size_t on = m_Offset[static_cast<std::size_t>(node)];
        for (int l = 0; l < m_Level[static_cast<std::size_t>(node)]; ++l) {
            const int p = m_Prev[on + static_cast<std::size_t>(l)];
            const int nx = m_Next[on + static_cast<std::size_t>(l)];
            m_Next[m_Offset[static_cast<std::size_t>(p)] + static_cast<std::size_t>(l)] = nx;
            if (nx >= 0)
                m_Prev[m_Offset[static_cast<std::size_t>(nx)] + static_cast<std::size_t>(l)] = p;
        }
        m_NodeOf[static_cast<std::size_t>(i)] = -1;
    }

    // Exchanges the places of two items in the list.
    void Swap(int i, int j)
    {
        const int ni = Node(i), nj = Node(j);
        m_ItemOf[static_cast<std::size_t>(ni)] = j;
        m_ItemOf[static_cast<std::size_t>(nj)] = i;
        m_NodeOf[static_cast<std::size_t>(i)] = nj;
        m_NodeOf[static_cast<std::size_t>(j)] = ni;
    }

private:
    std::size_t Node(int i) const { return static_cast<std::size_t>(m_NodeOf[static_cast<std::size_t>(i)]); }

    int m_nHead;
    std::vector<std::size_t> m_Offset;
    std::vector<int> m_Level;
    std::vector<int> m_Next;
    std::vector<int> m_Prev;
    std::vector<int> m_ItemOf;
    std::vector<int> m_NodeOf;
};

struct Crossing {
    double y;
    std::uint64_t order;  // ties in y keep the order of scheduling
    int left, right;
    bool operator>(const Crossing& o) const { return y > o.y || (y == o.y && order > o.order); }
};

// Directions of the turned sweep frame; the next is tried when a segment
// lies (almost) across the sweep in the current one.
constexpr double kTurns[] = {0.5377, 1.2419, 2.0143};
constexpr double kAcross = 1e-6;  // smallest |dy| / length of a segment in the frame

} // namespace

bool FindSweepPairs(const std::vector<SweepSegment>& segments, double reach, std::vector<std::uint64_t>* pairs)
{
    pairs->clear();
    const int n = static_cast<int>(segments.size());
    if (!std::isfinite(reach) || !(reach > 0.0))
        return false;
    for (const SweepSegment& g : segments)
        if (!std::isfinite(g.x1) || !std::isfinite(g.y1) || !std::isfinite(g.x2) || !std::isfinite(g.y2))
            return false;

    // A frame in which every segment rises along the sweep.
    double c = 0.0, s = 0.0;
    bool turned = false;
    for (double turn : kTurns) {
        c = std::cos(turn);
        s = std::sin(turn);
        bool fits = true;
        for (const SweepSegment& g : segments) {
            const double dx = g.x2 - g.x1, dy = g.y2 - g.y1;
            if (!(std::fabs(s * dx + c * dy) > kAcross * std::sqrt(dx * dx + dy * dy))) {
                fits = false;
                break;
            }
        }
        if (fits) {
            turned = true;
            break;
        }
    }
    if (!turned)
        return false;

    // Distinct end points, each with the segments that end there.
    struct End {
        double x, y;
        int owner;
    };
    std::vector<End> ends;
    ends.reserve(static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        const SweepSegment& g = segments[static_cast<std::size_t>(i)];
        ends.push_back({g.x1, g.y1, i});
        ends.push_back({g.x2, g.y2, i});
    }
    std::sort(ends.begin(), ends.end(), [](const End& p, const End& q) {
        return p.x < q.x || (p.x == q.x && (p.y < q.y || (p.y == q.y && p.owner < q.owner)));
    });
    std::vector<int> groupStart;  // ends[groupStart[g] .. groupStart[g + 1]) share a point
    for (std::size_t k = 0; k < ends.size(); ++k)
        if (k == 0 || ends[k].x != ends[k - 1].x || ends[k].y != ends[k - 1].y)
            groupStart.push_back(static_cast<int>(k));
    const int groups = static_cast<int>(groupStart.size());
    groupStart.push_back(static_cast<int>(ends.size()));

    auto emit = [pairs](int i, int j) {
        if (i != j)
            pairs->push_back(PackSweepPair(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)));
    };
    auto emitGroup = [&](int g, int v) {
        for (int k = groupStart[static_cast<std::size_t>(g)]; k < groupStart[static_cast<std::size_t>(g) + 1]; ++k)
            emit(ends[static_cast<std::size_t>(k)].owner, v);
    };
    auto emitGroups = [&](int g, int h) {
        for (int k = groupStart[static_cast<std::size_t>(h)]; k < groupStart[static_cast<std::size_t>(h) + 1]; ++k)
            emitGroup(g, ends[static_cast<std::size_t>(k)].owner);
    };

    // Ends near each other, through cells of 4 x reach: every pair of
    // points closer than that lies in neighbouring cells.
    {
        const double cell = 4.0 * reach;
        struct Cell {
            std::int64_t ix, iy;
            int group;
            bool operator<(const Cell& o) const { return ix < o.ix || (ix == o.ix && (iy < o.iy || (iy == o.iy && group < o.group))); }
        };
        std::vector<Cell> cells;
        cells.reserve(static_cast<std::size_t>(groups));
        for (int g = 0; g < groups; ++g) {
            const End& p = ends[static_cast<std::size_t>(groupStart[static_cast<std::size_t>(g)])];
            cells.push_back({static_cast<std::int64_t>(std::floor(p.x / cell)), static_cast<std::int64_t>(std::floor(p.y / cell)), g});
        }
        std::sort(cells.begin(), cells.end());
        for (const Cell& here : cells) {
            emitGroups(here.group, here.group);
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const Cell key{here.ix + dx, here.iy - 1, -1};
                for (auto it = std::lower_bound(cells.begin(), cells.end(), key);
                     it != cells.end() && it->ix == key.ix && it->iy <= here.iy + 1; ++it)
                    if (it->group > here.group)
                        emitGroups(here.group, it->group);
            }
        }
    }

    // The sweep items: the segments, then two probes per distinct end.
    pairs->reserve(static_cast<std::size_t>(8 * n));
    std::vector<SweepItem> items;
    items.reserve(static_cast<std::size_t>(n + 2 * groups));
    auto addItem = [&](double x1, double y1, double x2, double y2, int owner) {
        const double u1 = c * x1 - s * y1, v1 = s * x1 + c * y1;
        const double u2 = c * x2 - s * y2, v2 = s * x2 + c * y2;
        SweepItem t = v1 <= v2 ? SweepItem{u1, v1, u2, v2, 0.0, owner, 0.0, 0.0} : SweepItem{u2, v2, u1, v1, 0.0, owner, 0.0, 0.0};
        if (!(t.ey > t.sy))
            return false;
        t.m = (t.ex - t.sx) / (t.ey - t.sy);
        items.push_back(t);
        return true;
    };
    for (const SweepSegment& g : segments)
        if (!addItem(g.x1, g.y1, g.x2, g.y2, static_cast<int>(items.size()))) {
            pairs->clear();
            return false;
        }
    const double h = 3.5 * reach;
    for (int g = 0; g < groups; ++g) {
        const End& p = ends[static_cast<std::size_t>(groupStart[static_cast<std::size_t>(g)])];
        const double u = c * p.x - s * p.y, v = s * p.x + c * p.y;
        items.push_back({u, v - h, u, v + h, 0.0, -(g + 1), u, v});
    }
    const int count = static_cast<int>(items.size());

    auto emitItems = [&](int i, int j) {
        const int oi = items[static_cast<std::size_t>(i)].owner, oj = items[static_cast<std::size_t>(j)].owner;
        if ((oi < 0 && oj < 0) || ShareEnd(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]))
            return;
        if (oi >= 0 && oj >= 0)
            emit(oi, oj);
        else if (oi >= 0)
            emitGroup(-oj - 1, oi);
        else if (oj >= 0)
            emitGroup(-oi - 1, oj);
    };

    std::vector<int> byStart(static_cast<std::size_t>(count)), byEnd(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        byStart[static_cast<std::size_t>(k)] = byEnd[static_cast<std::size_t>(k)] = k;
    std::stable_sort(byStart.begin(), byStart.end(), [&](int i, int j) { return items[static_cast<std::size_t>(i)].sy < items[static_cast<std::size_t>(j)].sy; });
    std::stable_sort(byEnd.begin(), byEnd.end(), [&](int i, int j) { return items[static_cast<std::size_t>(i)].ey < items[static_cast<std::size_t>(j)].ey; });

    SweepList list(count);
    std::priority_queue<Crossing, std::vector<Crossing>, std::greater<Crossing>> crossings;
    std::uint64_t scheduled = 0;
    double y = -std::numeric_limits<double>::infinity();

    // Two items become neighbours: list them, and schedule their swap where
    // the left one, moving faster along the sweep line, overtakes the right.
    auto neighbours = [&](int l, int r) {
        if (l < 0 || r < 0)
            return;
        emitItems(l, r);
        const SweepItem& L = items[static_cast<std::size_t>(l)];
        const SweepItem& R = items[static_cast<std::size_t>(r)];
        if (!(L.m > R.m))
            return;
        const double gap = std::max(0.0, XAt(R, y) - XAt(L, y));
        const double at = y + gap / (L.m - R.m);
        if (at <= std::min(L.ey, R.ey))
            crossings.push({at, scheduled++, l, r});
    };

    // The items near an end of item k on the sweep line, at that end:
    // whatever the list's order between them, and every item rising at 45
    // degrees or more that passes within reach of the end (the probe of the
    // end catches the flatter ones).
    const double window = 1.5 * reach;
    auto around = [&](int k, double x) {
        if (items[static_cast<std::size_t>(k)].owner < 0)
            return;
        for (int t = list.Before(k); t >= 0 && XAt(items[static_cast<std::size_t>(t)], y) >= x - window; t = list.Before(t))
            emitItems(t, k);
        for (int t = list.After(k); t >= 0 && XAt(items[static_cast<std::size_t>(t)], y) <= x + window; t = list.After(t))
            emitItems(k, t);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::size_t nextStart = 0, nextEnd = 0;
    while (nextEnd < byEnd.size()) {
        const double ys = nextStart < byStart.size() ? items[static_cast<std::size_t>(byStart[nextStart])].sy : inf;
        const double ye = items[static_cast<std::size_t>(byEnd[nextEnd])].ey;
        const double yc = crossings.empty() ? inf : crossings.top().y;
        if (ys <= yc && ys <= ye) {
            const int k = byStart[nextStart++];
            y = ys;
            const SweepItem& S = items[static_cast<std::size_t>(k)];
            list.Insert(k, [&](int t) {
                const SweepItem& T = items[static_cast<std::size_t>(t)];
                const double x = XAt(T, y);
                return x < S.sx || (x == S.sx && (T.m < S.m || (T.m == S.m && t < k)));
            });
            neighbours(list.Before(k), k);
            neighbours(k, list.After(k));
            around(k, S.sx);
        } else if (yc <= ye) {
            const Crossing x = crossings.top();
            crossings.pop();
            if (!list.Contains(x.left) || list.After(x.left) != x.right)
                continue;
            y = std::max(y, x.y);
            list.Swap(x.left, x.right);
            neighbours(list.Before(x.right), x.right);
            neighbours(x.left, list.After(x.left));
        } else {
            const int k = byEnd[nextEnd++];
            y = ye;
            around(k, items[static_cast<std::size_t>(k)].ex);
            const int before = list.Before(k), after = list.After(k);
            list.Remove(k);
            neighbours(before, after);
        }
    }

    std::sort(pairs->begin(), pairs->end());
    pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
    return true;
}

} // namespace trelvik::detail
