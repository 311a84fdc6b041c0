// Spatial index of the contours of one hole-bridging run (see
// G3LinkIndex.h for why a pass over it returns what the plain pass returns).
#include <trelvik/mesh/detail/G3LinkIndex.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3CrossingTest.h>

namespace trelvik::detail {

namespace {

// Hits of a pass (or of one contour's edges) that lie closer together than
// this form one cluster; it exceeds the replacement tolerance with room for
// rounding.
constexpr double kLinkClusterGap = 4.0 * G3TOL_CONTOUR;
// Contours up to this many edges are tested by walking all their edges.
constexpr int kLinkSmallContour = 32;
// Margin by which the grid lists an edge and widens a query, in units of the
// tolerance, plus a share of the set's extent for rounding of far
// coordinates.
constexpr double kLinkMarginTolerances = 16.0;
constexpr double kLinkMarginRelative = 1e-9;
// The grid has about this many cells per edge of the set.
constexpr double kLinkCellsPerEdge = 1.0;
constexpr int kLinkMaxCellsPerAxis = 4096;
// The cells are sized as if the set's box were at least this share of its
// longer side wide on either axis, so that a flat set does not ask for
// cells of no width.
constexpr double kLinkMinAspect = 1e-6;

// Edges longer than this many cells are listed by their ends as well.
constexpr double kLinkLongEdgeCells = 4.0;
// A splice keeps the extremal vertices of the joined contour when at most
// this many tie; more are found again by a walk.
constexpr std::size_t kLinkMaxExtremalTies = 16;
// The containment test answers from the parts of a contour only while every
// coordinate is at most this large: the rounding of a difference of two
// coordinates (below 1e-8 here) then stays far below the margin by which the
// boxes of the parts are widened (16 tolerances).
constexpr double kLinkPartsCoordinateLimit = 1e8;
// The arrays of an index are kept for the next index of the thread while
// they take at most this many bytes.
constexpr std::size_t kLinkScratchBytes = std::size_t(32) << 20;
// A local relabel that would take at least 1/kLinkRelabelWholeShare of a
// contour's keys relabels all of them.
constexpr std::size_t kLinkRelabelWholeShare = 4;
// The constructor loads the contours' data this many contours ahead of
// reading it, a level at a time, for their first few edges.
constexpr int kLinkGivenAhead = 2;
constexpr int kLinkGivenEdgesAhead = 8;
// The steps of a prefetch of the next search (see PrefetchStep).
constexpr int kLinkPrefetchSteps = 5;
// The keys of edges joined into a gap leave this share of it free on
// either side.
constexpr std::uint64_t kLinkFillSideShare = 8;
// An edge listed late that is this many times as long as a long edge is
// listed in the coarse level whose cells are at least kLinkCoarseCellShare
// of its length: long enough that a fan of such bridges makes the walks
// along it meet each bridge in many fine cells, and the coarse cells small
// enough that a walk meets few edges there that it would not have reached.
constexpr double kLinkCoarseEdgeLongs = 4.0;
constexpr double kLinkCoarseCellShare = 1.0 / 16.0;

// The first cluster of ascending distances: the last distance of the run
// that starts at the smallest one and ends before the first gap of at least
// kLinkClusterGap.
double ClusterEnd(std::vector<double>& d) {
    std::sort(d.begin(), d.end());
    double last = d.front();
    for (std::size_t k = 1; k < d.size(); ++k) {
        if (d[k] - last >= kLinkClusterGap) break;
        last = d[k];
    }
    return last;
}

}  // namespace

auto LinkIndex::KeptArrays() {
    return std::tie(records, edgePtr, vertexEnds, edgeData, edgeOwner, next, prev, label, lateKind, recordSlots,
                    cells.head, cells.packed, cells.lateTail, cells.longTail, cells.late, originEnds, partBox, partCells, given.start,
                    given.edges, parent, flip, queued, memberNext, memberLast, originRange, longHead, longNodes,
                    longAll, coarseLevels, coarseHead, coarseNodes);
}

namespace {

// The values of a tuple of references.
template <class T>
struct ValuesOf;
template <class... T>
struct ValuesOf<std::tuple<T&...>> {
    using type = std::tuple<T...>;
};

}  // namespace

// The arrays of one index, kept between the indexes of a thread: a run of
// bridgings then reuses memory the allocator would otherwise hand back to
// the system and fault in again, page by page, for every set. Arrays larger
// than kLinkScratchBytes in all are not kept. They are those that
// KeptArrays names, in its order.
struct LinkIndex::Scratch {
    ValuesOf<decltype(std::declval<LinkIndex&>().KeptArrays())>::type arrays;
};

LinkIndex::Scratch& LinkIndex::ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

void LinkIndex::SwapScratch(Scratch& k) {
    auto mine = KeptArrays();
    auto kept = std::apply([](auto&... v) { return std::tie(v...); }, k.arrays);
    mine.swap(kept);
}

LinkIndex::~LinkIndex() {
    const std::size_t kept = std::apply(
        [](const auto&... v) { return (std::size_t(0) + ... + (v.capacity() * sizeof(v[0]))); }, KeptArrays());
    if (kept > kLinkScratchBytes) return;
    SwapScratch(ThreadScratch());
}

LinkIndex::LinkIndex(GArrayCollection* contours, int ax, int ay) : x(ax), y(ay) {
    // The arrays of the previous index of this thread, emptied.
    SwapScratch(ThreadScratch());
    // The records keep the arrays of their extremal vertices, emptied, so
    // that a run of bridgings does not allocate one per contour each time.
    std::vector<Record> kept;
    kept.swap(records);
    std::apply([](auto&... v) { (v.clear(), ...); }, KeptArrays());
    records.swap(kept);
    for (Record& r : records) {
        std::vector<int> extremal = std::move(r.extremal);
        extremal.clear();
        r = Record{};
        r.extremal = std::move(extremal);
    }
    const int n = contours->size();
    records.resize(static_cast<std::size_t>(n));
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(n)) slots *= 2;
    recordSlots.assign(slots, RecordSlot{nullptr, -1});
    if (x < 0 || y < 0 || x > 2 || y > 2 || x == y) {
        usable = false;
        return;
    }
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    int edges = 0;
    for (int i = 0; i < n; ++i) {
        PrefetchGiven(contours, i);
        G3EdgeList* c = static_cast<G3EdgeList*>(contours->get(i));
        // Every contour must use the axes of the search (the plain test of a
        // contour uses its own), and appear once.
        if (c->GetXCoo() != x || c->GetYCoo() != y || !ListRecord(c, i)) {
            usable = false;
            return;
        }
        records[static_cast<std::size_t>(i)].contour = c;
        records[static_cast<std::size_t>(i)].order = i;
        given.start.push_back(static_cast<int>(given.edges.size()));
        for (int k = 0; k < c->size(); ++k) {
            G3Edge* e = c->GetEdge(k);
            G3Vertex* v1 = e->GetVertex1();
            G3Vertex* v2 = e->GetVertex2();
            const double* a = v1->GetXYZ();
            const double* b = v2->GetXYZ();
            given.edges.push_back({e, v1, v2, {a[x], a[y], b[x], b[y]}});
            lo[0] = std::min({lo[0], a[x], b[x]});
            lo[1] = std::min({lo[1], a[y], b[y]});
            hi[0] = std::max({hi[0], a[x], b[x]});
            hi[1] = std::max({hi[1], a[y], b[y]});
        }
        edges += c->size();
    }
    given.start.push_back(static_cast<int>(given.edges.size()));
    if (edges == 0 || !(lo[0] <= hi[0]) || !(lo[1] <= hi[1]) || !std::isfinite(hi[0] - lo[0]) ||
        !std::isfinite(hi[1] - lo[1])) {
        usable = false;
        return;
    }
    const double wx = hi[0] - lo[0], wy = hi[1] - lo[1];
    const double ext = std::max(wx, wy);
    minX = lo[0];
    minY = lo[1];
    if (ext > 0.0) {
        const double cellsWanted = std::max(1.0, kLinkCellsPerEdge * edges);
        const double area = std::max(wx, ext * kLinkMinAspect) * std::max(wy, ext * kLinkMinAspect);
        h = std::sqrt(area / cellsWanted);
        h = std::max(h, ext / kLinkMaxCellsPerAxis);
        nx = std::max(1, static_cast<int>(std::ceil(wx / h)));
        ny = std::max(1, static_cast<int>(std::ceil(wy / h)));
        nx = std::min(nx, kLinkMaxCellsPerAxis);
        ny = std::min(ny, kLinkMaxCellsPerAxis);
    } else {
        h = 1.0;
    }
    margin = kLinkMarginTolerances * G3TOL_CONTOUR + kLinkMarginRelative * ext;
    maxX = hi[0];
    maxY = hi[1];
    const std::size_t cellCount = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    cells.head.assign(cellCount + 1, CellLists::Head{0, -1, 0, -1});
    cells.lateTail.assign(cellCount, -1);
    cells.longTail.assign(cellCount, -1);
    longEdge = std::numeric_limits<double>::infinity();
    if (ext > 0.0 && std::max(nx, ny) > 1) {
        longEdge = kLinkLongEdgeCells * h;
        longShape.side = longEdge;
        longShape.nx = std::max(1, static_cast<int>(std::ceil(wx / longEdge)));
        longShape.ny = std::max(1, static_cast<int>(std::ceil(wy / longEdge)));
        longHead.assign(static_cast<std::size_t>(longShape.nx) * static_cast<std::size_t>(longShape.ny), -1);
    }
    parent.resize(static_cast<std::size_t>(n));
    queued.assign(static_cast<std::size_t>(n), 0);
    flip.assign(static_cast<std::size_t>(n), 0);
    memberNext.assign(static_cast<std::size_t>(n), -1);
    memberLast.resize(static_cast<std::size_t>(n));
    // Room for the edges and for the two bridges of every join.
    const std::size_t room = static_cast<std::size_t>(edges) + 2 * static_cast<std::size_t>(n);
    edgePtr.reserve(room);
    vertexEnds.reserve(room);
    edgeData.reserve(room);
    edgeOwner.reserve(room);
    next.reserve(room);
    prev.reserve(room);
    label.reserve(room);
    lateKind.reserve(room);
    originEnds.reserve(static_cast<std::size_t>(edges));
    // The bridges are listed late, each in the few cells it passes.
    cells.late.reserve(4 * static_cast<std::size_t>(n));
    std::vector<int> gids;
    originRange.assign(static_cast<std::size_t>(n), {0, 0});
    bool allClosed = true;
    // The contours in the row-major order of the cells of their first
    // vertices (the order of the set among those of one cell).
    std::vector<std::pair<std::size_t, int>> byCell(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int k0 = given.start[static_cast<std::size_t>(i)];
        std::size_t cell = 0;
        if (k0 < given.start[static_cast<std::size_t>(i) + 1]) {
            const Segment& g = given.edges[static_cast<std::size_t>(k0)].seg;
            cell = static_cast<std::size_t>(CellY(g.ay)) * static_cast<std::size_t>(nx) +
                   static_cast<std::size_t>(CellX(g.ax));
        }
        byCell[static_cast<std::size_t>(i)] = {cell, i};
    }
    std::sort(byCell.begin(), byCell.end());
    for (const auto& placed : byCell) {
        const int i = placed.second;
        Record& r = records[static_cast<std::size_t>(i)];
        parent[static_cast<std::size_t>(i)] = i;
        memberLast[static_cast<std::size_t>(i)] = i;
        originRange[static_cast<std::size_t>(i)].first = static_cast<int>(edgePtr.size());
        gids.clear();
        const int k0 = given.start[static_cast<std::size_t>(i)];
        const int k1 = given.start[static_cast<std::size_t>(i) + 1];
        for (int k = k0; k < k1; ++k) {
            const GivenEdge& ge = given.edges[static_cast<std::size_t>(k)];
            gids.push_back(AddEdge(ge.e, ge.v1, ge.v2, i, ge.seg));
            originEnds.push_back({ge.v1, ge.v2});
            if (ge.v1 == ge.v2) ++r.loops;
        }
        FromArray(i, gids);
        // Closed: every edge ends where the next one begins.
        r.closed = k1 > k0;
        for (int k = k0; k < k1 && r.closed; ++k)
            r.closed = given.edges[static_cast<std::size_t>(k)].v2 ==
                       given.edges[static_cast<std::size_t>(k + 1 < k1 ? k + 1 : k0)].v1;
        if (!r.closed && r.size > 0) allClosed = false;
        originRange[static_cast<std::size_t>(i)].second = static_cast<int>(edgePtr.size());
    }
    const double reach = std::max(std::max(std::fabs(lo[0]), std::fabs(hi[0])),
                                  std::max(std::fabs(lo[1]), std::fabs(hi[1])));
    if (allClosed && reach <= kLinkPartsCoordinateLimit) {
        BuildPartBoxes();
        partsUsable = true;
    }
    // The cells of the edges listed so far, packed: counted, then filled in
    // the order of the edges.
    const int listed = static_cast<int>(edgePtr.size());
    auto eachCell = [&](int gid, auto&& f) {
        double A[3], B[3];
        Ends(gid, A, B);
        CellsNearSegment(A, B, margin, f);
    };
    for (int gid = 0; gid < listed; ++gid) eachCell(gid, [&](std::size_t cell) { ++cells.head[cell + 1].start; });
    for (std::size_t c = 0; c < cellCount; ++c) cells.head[c + 1].start += cells.head[c].start;
    cells.packed.resize(static_cast<std::size_t>(cells.head[cellCount].start));
    {
        // Each cell's fill position is kept in its late head until the
        // packed lists are complete.
        for (std::size_t c = 0; c < cellCount; ++c) cells.head[c].lateHead = cells.head[c].start;
        for (int gid = 0; gid < listed; ++gid)
            eachCell(gid, [&](std::size_t cell) { cells.packed[static_cast<std::size_t>(cells.head[cell].lateHead++)] = gid; });
        for (std::size_t c = 0; c < cellCount; ++c) cells.head[c].lateHead = -1;
    }
    indexBuilt = true;
}

std::size_t LinkIndex::SlotOf(const G3EdgeList* c) const {
    // Contours lie at least 8 bytes apart: the low bits carry nothing.
    const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c) >> 3);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (recordSlots.size() - 1);
}

bool LinkIndex::ListRecord(const G3EdgeList* c, int record) {
    const std::size_t mask = recordSlots.size() - 1;
    for (std::size_t k = SlotOf(c);; k = (k + 1) & mask) {
        RecordSlot& slot = recordSlots[k];
        if (slot.contour == c) return false;
        if (slot.contour == nullptr) {
            slot = {c, record};
            return true;
        }
    }
}

int LinkIndex::RecordOf(const G3EdgeList* c) const {
    if (recordSlots.empty() || c == nullptr) return -1;
    const std::size_t mask = recordSlots.size() - 1;
    for (std::size_t k = SlotOf(c);; k = (k + 1) & mask) {
        const RecordSlot& slot = recordSlots[k];
        if (slot.contour == nullptr) return -1;
        if (slot.contour != c) continue;
        return records[static_cast<std::size_t>(slot.record)].contour == c ? slot.record : -1;
    }
}

void LinkIndex::PrefetchGiven(GArrayCollection* contours, int i) {
    // Each level is loaded a few contours ahead of the one that reads it:
    // the contour, its edge array, its edges, their vertices.
    const int n = contours->size();
    auto at = [&](int k) { return static_cast<G3EdgeList*>(contours->get(k)); };
    if (i + 3 * kLinkGivenAhead < n) TouchRecord(at(i + 3 * kLinkGivenAhead), sizeof(G3EdgeList));
    if (i + 2 * kLinkGivenAhead < n) __builtin_prefetch(at(i + 2 * kLinkGivenAhead)->toArray());
    if (i + kLinkGivenAhead < n) {
        G3EdgeList* c = at(i + kLinkGivenAhead);
        for (int k = 0, m = std::min(c->size(), kLinkGivenEdgesAhead); k < m; ++k) __builtin_prefetch(c->GetEdge(k));
    }
    if (i + 1 < n) {
        G3EdgeList* c = at(i + 1);
        for (int k = 0, m = std::min(c->size(), kLinkGivenEdgesAhead); k < m; ++k)
            __builtin_prefetch(c->GetEdge(k)->GetVertex1()->GetXYZ());
    }
}

void LinkIndex::EnsureRows() {
    if (rowsBuilt) return;
    // The edges of the contours as given, cell by cell.
    rowEntries.resize(static_cast<std::size_t>(ny));
    for (int iy = 0; iy < ny; ++iy) {
        std::vector<RowEntry>& row = rowEntries[static_cast<std::size_t>(iy)];
        const std::size_t first = static_cast<std::size_t>(iy) * nx;
        row.reserve(static_cast<std::size_t>(cells.Begin(first + nx) - cells.Begin(first)));
        for (int ix = 0; ix < nx; ++ix)
            for (int k = cells.Begin(first + ix); k < cells.End(first + ix); ++k) {
                const int gid = cells.packed[static_cast<std::size_t>(k)];
                const Segment& g = segment[static_cast<std::size_t>(gid)];
                row.push_back({ix, gid, std::min(g.ay, g.by), std::max(g.ay, g.by)});
            }
    }
    // The edges listed since, in the order of listing; the second bridge of
    // a pair is not listed and the entries of the first stand for both.
    rowExtra.assign(static_cast<std::size_t>(ny), {});
    for (const CellLists::Late& node : cells.late) {
        const std::size_t g = static_cast<std::size_t>(node.gid);
        if (lateKind[g] == 2) continue;
        const Segment& sg = segment[g];
        const int row = node.cell / nx;
        rowExtra[static_cast<std::size_t>(row)].push_back(
            {node.cell % nx, node.gid, std::min(sg.ay, sg.by), std::max(sg.ay, sg.by), lateKind[g] == 1});
    }
    rowsBuilt = true;
}

int LinkIndex::Root(int record, bool* reversed) {
    std::size_t r = static_cast<std::size_t>(record);
    bool odd = false;
    while (parent[r] != static_cast<int>(r)) {
        const std::size_t p = static_cast<std::size_t>(parent[r]);
        const std::size_t gp = static_cast<std::size_t>(parent[p]);
        if (gp != p) {
            // Halve the path, keeping the flip of r relative to its parent.
            flip[r] = static_cast<char>(flip[r] ^ flip[p]);
            parent[r] = static_cast<int>(gp);
        }
        odd = odd != (flip[r] != 0);
        r = static_cast<std::size_t>(parent[r]);
    }
    if (reversed != nullptr) *reversed = odd;
    return static_cast<int>(r);
}

int LinkIndex::Root(int record) { return Root(record, nullptr); }

bool LinkIndex::Reversed(int gid) {
    bool reversed = false;
    Root(edgeOwner[static_cast<std::size_t>(gid)], &reversed);
    return reversed;
}

G3Vertex* LinkIndex::Start(int gid) {
    const EdgeVertices& e = vertexEnds[static_cast<std::size_t>(gid)];
    return Reversed(gid) ? e.v2 : e.v1;
}

double LinkIndex::StartX(int gid) {
    const Segment& s = segment[static_cast<std::size_t>(gid)];
    return Reversed(gid) ? s.bx : s.ax;
}

G3Vertex* LinkIndex::End(int gid) {
    const EdgeVertices& e = vertexEnds[static_cast<std::size_t>(gid)];
    return Reversed(gid) ? e.v1 : e.v2;
}

int LinkIndex::Succ(int gid) {
    const std::size_t g = static_cast<std::size_t>(gid);
    return Reversed(gid) ? prev[g] : next[g];
}

int LinkIndex::Pred(int gid) {
    const std::size_t g = static_cast<std::size_t>(gid);
    return Reversed(gid) ? next[g] : prev[g];
}

std::uint64_t LinkIndex::Key(int gid) {
    const std::uint64_t l = label[static_cast<std::size_t>(gid)];
    return Reversed(gid) ? std::uint64_t(0) - l : l;
}

void LinkIndex::SetSucc(int gid, int to) {
    const std::size_t g = static_cast<std::size_t>(gid);
    (Reversed(gid) ? prev[g] : next[g]) = to;
}

void LinkIndex::SetPred(int gid, int to) {
    const std::size_t g = static_cast<std::size_t>(gid);
    (Reversed(gid) ? next[g] : prev[g]) = to;
}

void LinkIndex::SetKey(int gid, std::uint64_t key) {
    label[static_cast<std::size_t>(gid)] = Reversed(gid) ? std::uint64_t(0) - key : key;
}

int LinkIndex::Owner(int gid) { return Root(edgeOwner[static_cast<std::size_t>(gid)]); }

int LinkIndex::OwnerAndEnds(int gid, double* A, double* B) {
    const std::size_t g = static_cast<std::size_t>(gid);
    bool reversed = false;
    const int owner = Root(edgeData[g].owner, &reversed);
    const Segment& s = segment[g];
    A[x] = reversed ? s.bx : s.ax;
    A[y] = reversed ? s.by : s.ay;
    B[x] = reversed ? s.ax : s.bx;
    B[y] = reversed ? s.ay : s.by;
    return owner;
}

void LinkIndex::FromArray(int record, const std::vector<int>& gids) {
    Record& r = records[static_cast<std::size_t>(record)];
    const std::size_t n = gids.size();
    r.size = static_cast<int>(n);
    r.first = n > 0 ? gids[0] : -1;
    r.stale = false;
    r.extremalKnown = false;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t g = static_cast<std::size_t>(gids[j]);
        next[g] = gids[(j + 1) % n];
        prev[g] = gids[(j + n - 1) % n];
    }
    Relabel(record, 0);
}

void LinkIndex::Relabel(int record, int extra) {
    Record& r = records[static_cast<std::size_t>(record)];
    r.base = 0;
    if (r.size > 0) RelabelCycle(r.first, r.size, extra);
}

void LinkIndex::RelabelCycle(int start, int count, int extra) {
    const std::uint64_t step = std::numeric_limits<std::uint64_t>::max() /
                               (static_cast<std::uint64_t>(count) + static_cast<std::uint64_t>(extra) + 1);
    std::uint64_t l = 0;
    int g = start;
    for (int j = 0; j < count; ++j) {
        SetKey(g, l);
        l += step;
        g = Succ(g);
    }
}

bool LinkIndex::MakeRoom(int from, int to, int count, int need) {
    // An aligned range of keys round `from` that is sparse enough once the
    // new keys are in (at most 2^(k/2) keys in a range of 2^k) is spread
    // evenly, leaving the room after `from`. Of the ranges that hold little
    // more than the smallest sparse one, the largest is taken, so the keys
    // get all the room the contour's other keys leave them. Joins that keep
    // landing in one place (a hole growing by its neighbours) then relabel
    // the edges near it, not the whole of a long contour each time its gap
    // runs out. Both runs grow as the range does: `left` from `from`
    // backwards, `right` from `to` forwards.
    std::vector<int>& left = relabelLeft;
    std::vector<int>& right = relabelRight;
    left.assign(1, from);
    right.clear();
    const std::uint64_t key = Key(from);
    const std::size_t all = static_cast<std::size_t>(count);
    const std::size_t extra = static_cast<std::size_t>(need);
    int best = -1;
    std::size_t bestLeft = 0, bestRight = 0, smallest = 0;
    for (int k = 2; k < 64; ++k) {
        const std::uint64_t size = std::uint64_t(1) << k;
        const std::uint64_t lo = key & ~(size - 1);
        auto inRange = [&](int g) { return Key(g) - lo < size; };
        for (int g = Pred(left.back()); left.size() + right.size() < all && inRange(g); g = Pred(g))
            left.push_back(g);
        for (int g = right.empty() ? to : Succ(right.back()); left.size() + right.size() < all && inRange(g);
             g = Succ(g))
            right.push_back(g);
        const std::size_t held = left.size() + right.size();
        // A range that holds a good share of the contour (the whole of it at
        // most) gives its keys little more room than the whole key space
        // would: the whole contour is relabelled instead, which leaves the
        // widest gaps everywhere (a hole that grows by its neighbours lands
        // again and again in the gaps just made).
        if (held * kLinkRelabelWholeShare >= all) return false;
        const std::size_t limit = std::size_t(1) << (k / 2);
        if (best < 0) {
            if (held + extra > limit) continue;
            smallest = held;
        } else if (held + extra > limit || held > 2 * smallest + extra) {
            break;
        }
        best = k;
        bestLeft = left.size();
        bestRight = right.size();
    }
    if (best < 0) return false;
    const std::uint64_t size = std::uint64_t(1) << best;
    const std::uint64_t lo = key & ~(size - 1);
    const std::uint64_t step = size / static_cast<std::uint64_t>(bestLeft + bestRight + extra);
    std::uint64_t l = lo;
    for (std::size_t j = bestLeft; j-- > 0; l += step) SetKey(left[j], l);
    l += step * static_cast<std::uint64_t>(need - 1);
    for (std::size_t j = 0; j < bestRight; ++j, l += step) SetKey(right[j], l);
    return true;
}

bool LinkIndex::VisitBisector(int gid, double* d) {
    // The arithmetic of the extremal ray: unit vectors from the vertices
    // before and after to the vertex, summed.
    // The ends on the axes, from the packed coordinates.
    double v[3] = {0.0, 0.0, 0.0}, next[3] = {0.0, 0.0, 0.0};
    double prev[3] = {0.0, 0.0, 0.0}, prevEnd[3] = {0.0, 0.0, 0.0};
    OwnerAndEnds(gid, v, next);
    OwnerAndEnds(Pred(gid), prev, prevEnd);
    double a[2], b[2];
    RayUnit2(prev, v, x, y, a);
    RayUnit2(next, v, x, y, b);
    const double s[2] = {a[0] + b[0], a[1] + b[1]};
    const double len = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    if (len < G3TOL_CONTOUR) return false;
    d[0] = s[0] / len;
    d[1] = s[1] / len;
    return true;
}

void LinkIndex::ScanExtremal(Record& r) {
    r.extremal.clear();
    double best = 0.0;
    double d[2];
    for (int g = r.first, j = 0; j < r.size; ++j, g = Succ(g)) {
        if (!VisitBisector(g, d)) continue;
        const double v = StartX(g);
        if (r.extremal.empty() || v > best) {
            best = v;
            r.extremal.assign(1, g);
        } else if (v == best) {
            r.extremal.push_back(g);
        }
    }
    r.extremalKnown = true;
}

bool LinkIndex::ExtremalRay(G3EdgeList* S, double* direction, G3Vertex** vertex) {
    const int record = RecordOf(S);
    if (record < 0) return false;
    Record& r = records[static_cast<std::size_t>(record)];
    if (!r.extremalKnown) ScanExtremal(r);
    *vertex = nullptr;
    if (r.extremal.empty()) return true;
    const int g = r.extremal.front();
    double d[2];
    VisitBisector(g, d);
    direction[3 - x - y] = 0.0;
    direction[x] = d[0];
    direction[y] = d[1];
    *vertex = Start(g);
    // The join at this vertex reads the two edges that meet there and
    // their far ends (the angles of the walk's direction, the corner data
    // of the bridges): their loads start now, a search ahead.
    const int before = Pred(g);
    TouchRecord(edgePtr[static_cast<std::size_t>(before)], sizeof(G3Edge));
    TouchRecord(edgePtr[static_cast<std::size_t>(g)], sizeof(G3Edge));
    __builtin_prefetch(Start(before)->GetXYZ());
    __builtin_prefetch(End(g)->GetXYZ());
    return true;
}

void LinkIndex::Materialize(G3EdgeList* c) {
    const int record = RecordOf(c);
    if (record < 0) return;
    MaterializeRecord(records[static_cast<std::size_t>(record)]);
}

void LinkIndex::MaterializeRecord(Record& r) {
    if (r.contour == nullptr || !r.stale) return;
    G3EdgeList* c = r.contour;
    const int root = static_cast<int>(&r - records.data());
    std::vector<int>& order = materializeOrder;
    std::vector<char>& reversed = materializeReversed;
    order.clear();
    reversed.clear();
    order.reserve(static_cast<std::size_t>(r.size));
    reversed.reserve(static_cast<std::size_t>(r.size));
    for (int g = r.first, j = 0; j < r.size; ++j, g = Succ(g)) {
        order.push_back(g);
        reversed.push_back(Reversed(g) ? 1 : 0);
    }
    // The edges of backward walks turn now, and their links and labels are
    // restated for an edge that is not reversed.
    for (std::size_t j = 0; j < order.size(); ++j) {
        if (!reversed[j]) continue;
        const std::size_t g = static_cast<std::size_t>(order[j]);
        edgePtr[g]->SwapVertex();
        std::swap(vertexEnds[g].v1, vertexEnds[g].v2);
        std::swap(segment[g].ax, segment[g].bx);
        std::swap(segment[g].ay, segment[g].by);
        std::swap(next[g], prev[g]);
        label[g] = std::uint64_t(0) - label[g];
    }
    for (int m = root; m >= 0; m = memberNext[static_cast<std::size_t>(m)]) flip[static_cast<std::size_t>(m)] = 0;
    // The array grows once to its new length, not step by step.
    c->clear();
    c->Reserve(static_cast<int>(order.size()));
    for (int g : order) c->add(edgePtr[static_cast<std::size_t>(g)]);
    r.base = Key(r.first);
    r.stale = false;
}

void LinkIndex::PrefetchBegin(int position) {
    if (!usable || position < 0 || position >= static_cast<int>(records.size())) return;
    if (position == prefetchPos) return;
    prefetchPos = position;
    prefetchStep = 0;
    PrefetchStep();
}

void LinkIndex::PrefetchStep() {
    if (!usable || prefetchPos < 0 || prefetchStep >= kLinkPrefetchSteps) return;
    const std::size_t pos = static_cast<std::size_t>(prefetchPos);
    const int step = prefetchStep++;
    if (step == 0) {
        TouchRecord(&records[pos], sizeof(Record));
        __builtin_prefetch(&parent[pos]);
        __builtin_prefetch(&memberNext[pos]);
        return;
    }
    const Record& r = records[pos];
    if (r.contour == nullptr) {
        prefetchStep = kLinkPrefetchSteps;
        return;
    }
    // The contour's own edges are known without a walk while it is as given.
    const bool asGiven = parent[pos] == static_cast<int>(pos) && memberNext[pos] < 0 && !r.stale;
    const int g0 = originRange[pos].first, g1 = asGiven ? originRange[pos].second : g0;
    switch (step) {
    case 1:
        TouchRecord(r.contour, sizeof(G3EdgeList));
        // Its slot in the table of records and its extremal vertices, which
        // the extremal ray reads first.
        __builtin_prefetch(&recordSlots[SlotOf(r.contour)]);
        if (!r.extremal.empty()) __builtin_prefetch(r.extremal.data());
        for (int g = g0; g < g1; ++g) {
            const std::size_t e = static_cast<std::size_t>(g);
            TouchEdge(g);
            __builtin_prefetch(&vertexEnds[e]);
            __builtin_prefetch(&edgeOwner[e]);
            __builtin_prefetch(&next[e]);
            __builtin_prefetch(&prev[e]);
            __builtin_prefetch(&label[e]);
        }
        break;
    case 2: {
        for (int g = g0; g < g1; ++g) __builtin_prefetch(vertexEnds[static_cast<std::size_t>(g)].v1->GetXYZ());
        // The ray starts at a vertex of greatest first coordinate: the cells
        // round the box's side there.
        const GEnvelope* box = r.contour->GetEnvelope();
        const double xHi = box->GetMax()[x];
        const double yLo = box->GetMin()[y], yHi = box->GetMax()[y];
        prefetchC0 = std::max(0, CellX(xHi) - 1);
        prefetchC1 = std::min(nx - 1, CellX(xHi) + 1);
        prefetchR0 = std::max(0, CellY(yLo) - 1);
        prefetchR1 = std::min(ny - 1, CellY(yHi) + 1);
        if (!(yLo <= yHi)) prefetchR1 = prefetchR0 - 1;
        for (int iy = prefetchR0; iy <= prefetchR1; ++iy) {
            const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx);
            for (int ix = prefetchC0; ix <= prefetchC1 + 1; ++ix) __builtin_prefetch(&cells.head[row + static_cast<std::size_t>(ix)]);
        }
        break;
    }
    case 3:
    case 4:
        for (int iy = prefetchR0; iy <= prefetchR1; ++iy) {
            const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx);
            const int b = cells.head[row + static_cast<std::size_t>(prefetchC0)].start;
            const int e = cells.head[row + static_cast<std::size_t>(prefetchC1) + 1].start;
            for (int k = b; k < e; ++k) {
                if (step == 3) {
                    __builtin_prefetch(&cells.packed[static_cast<std::size_t>(k)]);
                } else {
                    // The edges, and the vertices they had as given, which
                    // the tests of touching contours at the ray's start read.
                    const int g = cells.packed[static_cast<std::size_t>(k)];
                    TouchEdge(g);
                    __builtin_prefetch(&originEnds[static_cast<std::size_t>(g)]);
                }
            }
        }
        break;
    default: break;
    }
}

void LinkIndex::MaterializeAll() {
    for (Record& r : records)
        if (r.contour != nullptr && r.stale) MaterializeRecord(r);
}

void LinkIndex::Disable() {
    MaterializeAll();
    usable = false;
}

int LinkIndex::CellX(const GridShape& g, double v) const {
    if (!(v > minX)) return 0;
    const double d = (v - minX) / g.side;
    return d >= g.nx ? g.nx - 1 : static_cast<int>(d);
}

int LinkIndex::CellY(const GridShape& g, double v) const {
    if (!(v > minY)) return 0;
    const double d = (v - minY) / g.side;
    return d >= g.ny ? g.ny - 1 : static_cast<int>(d);
}

int LinkIndex::CellX(double v) const {
    if (!(v > minX)) return 0;
    const double d = (v - minX) / h;
    return d >= nx ? nx - 1 : static_cast<int>(d);
}

int LinkIndex::CellY(double v) const {
    if (!(v > minY)) return 0;
    const double d = (v - minY) / h;
    return d >= ny ? ny - 1 : static_cast<int>(d);
}

// Calls f(cell) for every cell that holds a point within `m` of the segment
// A-B (and possibly a few more). Cells on the border of the grid stand for
// everything beyond it.
template <class F>
void LinkIndex::CellsNearSegment(const double* A, const double* B, double m, F&& f) const {
    const double ax = A[x], ay = A[y], bx = B[x], by = B[y];
    const double sx0 = std::min(ax, bx), sx1 = std::max(ax, bx);
    const int c0 = CellX(sx0 - m), c1 = CellX(sx1 + m);
    const double inf = std::numeric_limits<double>::infinity();
    for (int ix = c0; ix <= c1; ++ix) {
        const double colLo = ix == 0 ? -inf : minX + ix * h;
        const double colHi = ix == nx - 1 ? inf : minX + (ix + 1) * h;
        const double xl = std::max(colLo - m, sx0);
        const double xh = std::min(colHi + m, sx1);
        double ylo, yhi;
        if (bx == ax) {
            ylo = std::min(ay, by);
            yhi = std::max(ay, by);
        } else {
            const double t0 = std::clamp((xl - ax) / (bx - ax), 0.0, 1.0);
            const double t1 = std::clamp((xh - ax) / (bx - ax), 0.0, 1.0);
            const double y0 = ay + (by - ay) * t0, y1 = ay + (by - ay) * t1;
            ylo = std::min(y0, y1);
            yhi = std::max(y0, y1);
        }
        const int r0 = CellY(ylo - m), r1 = CellY(yhi + m);
        for (int iy = r0; iy <= r1; ++iy) f(static_cast<std::size_t>(iy) * nx + ix);
    }
}

template <class F>
void LinkIndex::CellsOfStep(const double* A, const double* B, std::vector<std::size_t>* step, F&& f) {
    // The cells in the order they are walked. What the walk reads is loaded
    // a level at a time for all of them together before f walks them one by
    // one: their heads, then their packed entries, then the data of the
    // edges those name, so the loads of one level overlap.
    step->clear();
    CellsNearSegment(A, B, margin, [&](std::size_t cell) {
        __builtin_prefetch(&cells.head[cell]);
        step->push_back(cell);
    });
    constexpr int kEntriesPerLine = 64 / static_cast<int>(sizeof(int));
    for (std::size_t cell : *step) {
        const int first = cells.head[cell].start, end = cells.head[cell + 1].start;
        for (int k = first; k < end; k += kEntriesPerLine) __builtin_prefetch(&cells.packed[static_cast<std::size_t>(k)]);
        if (first < end) __builtin_prefetch(&cells.packed[static_cast<std::size_t>(end - 1)]);
    }
    for (std::size_t cell : *step) {
        const int first = cells.head[cell].start, end = cells.head[cell + 1].start;
        for (int k = first; k < end; ++k) TouchEdge(cells.packed[static_cast<std::size_t>(k)]);
    }
    for (std::size_t cell : *step) f(cell);
}

int LinkIndex::AddEdge(G3Edge* e, int record) {
    G3Vertex* v1 = e->GetVertex1();
    G3Vertex* v2 = e->GetVertex2();
    const double* a = v1->GetXYZ();
    const double* b = v2->GetXYZ();
    return AddEdge(e, v1, v2, record, Segment{a[x], a[y], b[x], b[y]});
}

int LinkIndex::AddEdge(G3Edge* e, G3Vertex* v1, G3Vertex* v2, int record, const Segment& ends) {
    const int gid = static_cast<int>(edgePtr.size());
    edgePtr.push_back(e);
    vertexEnds.push_back({v1, v2});
    EdgeData d{};
    d.seg = ends;
    d.owner = record;
    edgeData.push_back(d);
    edgeOwner.push_back(record);
    next.push_back(gid);
    prev.push_back(gid);
    label.push_back(0);
    lateKind.push_back(0);
    Register(gid);
    return gid;
}

void LinkIndex::Ends(int gid, double* A, double* B) const {
    const Segment& g = segment[static_cast<std::size_t>(gid)];
    A[0] = A[1] = A[2] = B[0] = B[1] = B[2] = 0.0;
    A[x] = g.ax;
    A[y] = g.ay;
    B[x] = g.bx;
    B[y] = g.by;
}

void LinkIndex::Register(int gid) {
    const Segment& g = segment[static_cast<std::size_t>(gid)];
    // The second bridge of a pair: the entries of the first stand for both.
    bool twin = false;
    if (indexBuilt && lateGid == gid - 1) {
        const EdgeVertices& e = vertexEnds[static_cast<std::size_t>(gid)];
        const EdgeVertices& first = vertexEnds[static_cast<std::size_t>(lateGid)];
        twin = first.v1 == e.v2 && first.v2 == e.v1;
    }
    if (twin) {
        lateKind[static_cast<std::size_t>(lateGid)] = 1;
        lateKind[static_cast<std::size_t>(gid)] = 2;
        for (int row : lateRows) {
            std::vector<RowEntry>& list = rowExtra[static_cast<std::size_t>(row)];
            for (auto it = list.rbegin(); it != list.rend() && it->gid == lateGid; ++it) it->bridgePair = true;
        }
        lateGid = -1;
        lateRows.clear();
    } else if (indexBuilt) {
        lateGid = gid;
        lateRows.clear();
    }
    // The edges of the contours as given are listed in the cells once all
    // are known.
    double A[3], B[3];
    Ends(gid, A, B);
    const double length = RayDistance2(A, B, x, y);
    // A very long edge listed late is met by the walk of a contour along a
    // ray in the coarse cells that hold its fine ones.
    const bool coarse = indexBuilt && length > kLinkCoarseEdgeLongs * longEdge;
    int level = 0;
    if (coarse) {
        if (coarseLevels.empty()) MakeCoarseLevels();
        level = CoarseLevelOf(length);
        coarseCellsOfEdge.clear();
    }
    if (indexBuilt) CellsNearSegment(A, B, margin, [&](std::size_t cell) {
        cells.Add(cell, gid, coarse);
        if (coarse) {
            const std::size_t c = CoarseCell(level, cell);
            if (std::find(coarseCellsOfEdge.begin(), coarseCellsOfEdge.end(), c) == coarseCellsOfEdge.end())
                coarseCellsOfEdge.push_back(c);
        }
        if (twin || !rowsBuilt) return;
        const int row = static_cast<int>(cell / static_cast<std::size_t>(nx));
        rowExtra[static_cast<std::size_t>(row)].push_back(
            {static_cast<int>(cell % static_cast<std::size_t>(nx)), gid, std::min(g.ay, g.by), std::max(g.ay, g.by)});
        if (lateRows.empty() || lateRows.back() != row) lateRows.push_back(row);
    });
    if (coarse) {
        for (std::size_t c : coarseCellsOfEdge) {
            coarseNodes.push_back({gid, coarseHead[c].first});
            coarseHead[c].first = static_cast<int>(coarseNodes.size()) - 1;
        }
        coarseUsed |= std::uint32_t(1) << (level - 1);
    }
    if (length > longEdge) RegisterLong(gid);
}

void LinkIndex::MakeCoarseLevels() {
    coarseLevels.clear();
    std::size_t total = 0;
    for (int l = 1;; ++l) {
        CoarseLevel level;
        level.columns = ((nx - 1) >> l) + 1;
        level.offset = total;
        const int rows = ((ny - 1) >> l) + 1;
        total += static_cast<std::size_t>(level.columns) * static_cast<std::size_t>(rows);
        coarseLevels.push_back(level);
        if (level.columns == 1 && rows == 1) break;
    }
    coarseHead.assign(total, CoarseHead{-1, 0});
}

int LinkIndex::CoarseLevelOf(double length) const {
    const int levels = static_cast<int>(coarseLevels.size());
    int l = 1;
    while (l < levels && std::ldexp(h, l) < kLinkCoarseCellShare * length) ++l;
    return l;
}

std::size_t LinkIndex::CoarseCell(int level, std::size_t fineCell) const {
    const std::size_t columns = static_cast<std::size_t>(nx);
    const std::size_t ix = fineCell % columns, iy = fineCell / columns;
    const CoarseLevel& c = coarseLevels[static_cast<std::size_t>(level - 1)];
    return c.offset + (iy >> level) * static_cast<std::size_t>(c.columns) + (ix >> level);
}

template <class F>
void LinkIndex::ForEachCoarse(std::size_t fineCell, F&& f) {
    const std::size_t columns = static_cast<std::size_t>(nx);
    const std::size_t ix = fineCell % columns, iy = fineCell / columns;
    for (std::uint32_t bits = coarseUsed; bits != 0; bits &= bits - 1) {
        const int level = __builtin_ctz(bits) + 1;
        const CoarseLevel& c = coarseLevels[static_cast<std::size_t>(level - 1)];
        f(coarseHead[c.offset + (iy >> level) * static_cast<std::size_t>(c.columns) + (ix >> level)]);
    }
}

void LinkIndex::TouchEdge(int gid) const {
    const std::size_t g = static_cast<std::size_t>(gid);
    __builtin_prefetch(&edgeData[g]);
}

bool LinkIndex::MayOffer(const ContourRay& ray, int gid) const {
    const Segment& g = segment[static_cast<std::size_t>(gid)];
    const int sA = RaySign(ray.a * g.ax + ray.b * g.ay + ray.c);
    const int sB = RaySign(ray.a * g.bx + ray.b * g.by + ray.c);
    return sA == 0 || sA != sB;
}

void LinkIndex::RegisterLong(int gid) {
    const Segment& g = segment[static_cast<std::size_t>(gid)];
    longAll.push_back(gid);
    const std::size_t ca = static_cast<std::size_t>(CellY(longShape, g.ay)) * longShape.nx + CellX(longShape, g.ax);
    const std::size_t cb = static_cast<std::size_t>(CellY(longShape, g.by)) * longShape.nx + CellX(longShape, g.bx);
    for (std::size_t cell : {ca, cb}) {
        longNodes.push_back({gid, longHead[cell]});
        longHead[cell] = static_cast<int>(longNodes.size()) - 1;
        if (ca == cb) break;
    }
}

double LinkIndex::ExitDistance(const double* P, const double* dir, double len) const {
    const double pad = 2.0 * margin;
    const double lo[2] = {minX - pad, minY - pad};
    const double hi[2] = {maxX + pad, maxY + pad};
    const double p[2] = {P[x], P[y]};
    double s = len;
    for (int a = 0; a < 2; ++a) {
        if (!(p[a] >= lo[a] && p[a] <= hi[a])) return len;
        if (dir[a] > 0.0) s = std::min(s, (hi[a] - p[a]) / dir[a]);
        if (dir[a] < 0.0) s = std::min(s, (lo[a] - p[a]) / dir[a]);
    }
    return s;
}

void LinkIndex::ClosedCheck(Record& r) {
    G3EdgeList* c = r.contour;
    const int n = c->size();
    r.closed = n > 0;
    for (int i = 0; i < n && r.closed; ++i)
        r.closed = c->GetEdge(i)->GetVertex2() == c->GetEdge((i + 1) % n)->GetVertex1();
}

bool LinkIndex::SmallContour(const Record& r) const { return r.size <= kLinkSmallContour; }

void LinkIndex::BeginSearch(G3EdgeList* S) {
    ++search;
    holeRecord = RecordOf(S);
    if (holeRecord < 0) Disable();
}

bool LinkIndex::IsCandidate(Record& r) {
    if (r.candStamp == search) return r.candidate;
    G3EdgeList* C = r.contour;
    Record& hole = records[static_cast<std::size_t>(holeRecord)];
    G3EdgeList* S = hole.contour;
    bool candidate = false;
    // Contours of different lengths are never equal.
    bool equal = false;
    if (r.size == hole.size) equal = SameCycle(r, hole);
    if (!equal) {
        candidate = C->GetContourType() == CONTOUR_TYPE_INNER ? C->GetInCount() == S->GetInCount()
                                                              : IsIn(S, r);
    }
    r.candStamp = search;
    r.candidate = candidate;
    return candidate;
}

bool LinkIndex::SameCycle(Record& a, Record& b) {
    // What G3EdgeList::Equals answers on both arrays brought up to date,
    // read from the order the index holds: the same edges, by vertex
    // identity and direction, in the same cyclic order from some start.
    const int n = a.size;
    if (b.size != n) return false;
    if (n == 0) return true;
    G3Vertex* const headStart = Start(b.first);
    G3Vertex* const headEnd = End(b.first);
    for (int g = a.first, k = 0; k < n; ++k, g = Succ(g)) {
        if (Start(g) != headStart || End(g) != headEnd) continue;
        bool same = true;
        int o = Succ(g);
        for (int h = Succ(b.first), i = 1; i < n && same; ++i, h = Succ(h), o = Succ(o))
            same = Start(h) == Start(o) && End(h) == End(o);
        if (same) return true;
    }
    return false;
}

bool LinkIndex::IsIn(G3EdgeList* S, Record& C) {
    // The hole's vertices are read from its array.
    if (holeRecord >= 0 && records[static_cast<std::size_t>(holeRecord)].contour == S) {
        MaterializeRecord(records[static_cast<std::size_t>(holeRecord)]);
    } else {
        Materialize(S);
    }
    if (SmallContour(C) || !C.closed) {
        MaterializeRecord(C);
        return S->IsIn(C.contour);
    }
    if (containmentAudit != nullptr) containmentAudit(this, C.contour);
    // The vertices of S in order: the first one off C's boundary decides.
    for (int i = 0; i < S->size(); ++i) {
        switch (PointIn(S->GetEdge(i)->GetVertex1()->GetXYZ(), C)) {
        case 0: return false;
        case 1: return true;
        default: break;
        }
    }
    // Every vertex lies on C's boundary: the plain test decides the same way.
    MaterializeRecord(C);
    return S->IsIn(C.contour);
}

int LinkIndex::PointInByRow(const double* p, Record& C) {
    EnsureRows();
    // Only edges that meet the band around the horizontal line through p
    // can cross it or pass through p. The crossing test counts the line's
    // crossings on the side of +x. The walk round a closed contour goes from
    // one side of the line to the other an even number of times, and each
    // such change happens right of p, left of p or at p (a boundary hit,
    // which the edges near p show on either side): when nothing lies on the
    // boundary, the crossings left of p (the test run on the mirrored
    // offsets, whose signs and crossing values are exact negations) have
    // the parity of those right of it. The side with fewer cells is walked.
    ++walkStamp;
    const int owner = static_cast<int>(&C - records.data());
    const int r0 = CellY(p[y] - margin), r1 = CellY(p[y] + margin);
    const int c0 = CellX(p[x] - margin), c1 = CellX(p[x] + margin);
    const bool left = c1 + 1 < nx - c0;
    const int from = left ? 0 : c0, to = left ? c1 : nx - 1;
    int count = 0;
    bool onBoundary = false;
    // An edge whose ends both lie beyond the tolerance on one side of the
    // line (the probe's own sign test on its lowest or highest end) neither
    // crosses nor touches it: the row entries tell without the edge.
    auto visit = [&](const RowEntry& e) {
        if (ToleranceSign(e.lo - p[y], G3TOL_CONTOUR) == 1 || ToleranceSign(e.hi - p[y], G3TOL_CONTOUR) == -1)
            return;
        auto probes = [&](const double* a, const double* b, CrossingProbe* P, CrossingProbe* Q) {
            *P = MakeCrossingProbe(a, x, y, p, G3TOL_CONTOUR);
            *Q = MakeCrossingProbe(b, x, y, p, G3TOL_CONTOUR);
            if (left) {
                P->dx = -P->dx;
                P->sx = -P->sx;
                Q->dx = -Q->dx;
                Q->sx = -Q->sx;
            }
        };
        CrossingProbe P, Q;
        if (e.bridgePair) {
            // Both directions from the stored ends: either may touch p.
            const Segment& s = segment[static_cast<std::size_t>(e.gid)];
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            a[x] = s.ax;
            a[y] = s.ay;
            b[x] = s.bx;
            b[y] = s.by;
            probes(a, b, &P, &Q);
            const CrossingResult ab = TestCrossing(P, Q, G3TOL_CONTOUR);
            const CrossingResult ba = TestCrossing(Q, P, G3TOL_CONTOUR);
            const bool touches = ab == CrossingResult::VertexHit || ab == CrossingResult::EdgeHit ||
                                 ba == CrossingResult::VertexHit || ba == CrossingResult::EdgeHit;
            if (touches && Owner(e.gid) == owner) onBoundary = true;
            return;
        }
        const std::size_t g = static_cast<std::size_t>(e.gid);
        if (edgeWalkStamp[g] == walkStamp) return;
        edgeWalkStamp[g] = walkStamp;
        if (Owner(e.gid) != owner) return;
        probes(Start(e.gid)->GetXYZ(), End(e.gid)->GetXYZ(), &P, &Q);
        switch (TestCrossing(P, Q, G3TOL_CONTOUR)) {
        case CrossingResult::VertexHit:
        case CrossingResult::EdgeHit: onBoundary = true; break;  // on C's boundary
        case CrossingResult::Count: ++count; break;
        case CrossingResult::Nothing: break;
        }
    };
    for (int iy = r0; iy <= r1 && !onBoundary; ++iy) {
        const std::vector<RowEntry>& row = rowEntries[static_cast<std::size_t>(iy)];
        auto it = std::lower_bound(row.begin(), row.end(), from,
                                   [](const RowEntry& e, int column) { return e.column < column; });
        for (; it != row.end() && it->column <= to && !onBoundary; ++it) visit(*it);
        for (const RowEntry& e : rowExtra[static_cast<std::size_t>(iy)]) {
            if (onBoundary) break;
            if (e.column >= from && e.column <= to) visit(e);
        }
    }
    if (onBoundary) return 2;
    return count % 2 == 1 ? 1 : 0;
}

void LinkIndex::Evaluate(Record& r, const ContourRay& ray) {
    r.evalStamp = stamp;
    r.t = -1.0;
    if (ray.Rejects(r.contour->GetEnvelope())) return;
    if (SmallContour(r)) {
        // The plain test: every edge from the last to the first, in the
        // order the index holds.
        std::vector<int>& order = evalGathered;
        order.clear();
        for (int g = Pred(r.first), j = 0; j < r.size; ++j, g = Pred(g)) order.push_back(g);
        WalkEdges(r, ray, order);
        return;
    }
    const double len = RayDistance2(ray.P, ray.Q, x, y);
    if (!(len > 0.0)) return;
    const double dir[2] = {(ray.Q[x] - ray.P[x]) / len, (ray.Q[y] - ray.P[y]) / len};
    const int owner = static_cast<int>(&r - records.data());
    // Walk the ray in steps of one cell, gathering this contour's edges near
    // it, until the first cluster of its offers is followed by a gap that
    // the walk has passed.
    ++walkStamp;
    std::vector<int>& gathered = evalGathered;
    std::vector<double>& offers = evalOffers;
    std::vector<double>& leastOf = evalLeast;
    gathered.clear();
    offers.clear();
    leastOf.clear();
    // The cluster of the offers is found again only when it could end
    // before s1 (its least offer is far enough back) and offers came in
    // since it was last found.
    double least = std::numeric_limits<double>::infinity();
    double clusterEnd = 0.0;
    std::size_t clustered = 0;
    for (int k = 0;; ++k) {
        const double s0 = k * h;
        const double s1 = std::min((k + 1) * h, len);
        double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
        A[x] = ray.P[x] + dir[0] * s0;
        A[y] = ray.P[y] + dir[1] * s0;
        B[x] = s1 >= len ? ray.Q[x] : ray.P[x] + dir[0] * s1;
        B[y] = s1 >= len ? ray.Q[y] : ray.P[y] + dir[1] * s1;
        auto take = [&](int gid) __attribute__((always_inline)) {
            const std::size_t g = static_cast<std::size_t>(gid);
            if (edgeWalkStamp[g] == walkStamp) return;
            edgeWalkStamp[g] = walkStamp;
            // An edge without an offer does not take part in the walk.
            if (!MayOffer(ray, gid)) return;
            double A[3] = {0.0, 0.0, 0.0}, B[3] = {0.0, 0.0, 0.0};
            if (OwnerAndEnds(gid, A, B) != owner) return;
            gathered.push_back(gid);
            // The distances of the offers rest on the two axes only.
            RayEdgeOffer offer;
            OfferOfEdge(ray, A, B, &offer);
            double edgeLeast = std::numeric_limits<double>::infinity();
            for (int j = 0; j < offer.n; ++j) {
                offers.push_back(offer.d[j]);
                edgeLeast = std::min(edgeLeast, offer.d[j]);
            }
            leastOf.push_back(edgeLeast);
            least = std::min(least, edgeLeast);
        };
        CellsOfStep(A, B, &evalCells, [&](std::size_t cell) {
            cells.ForEach(cell, take);
            if (coarseUsed != 0) ForEachCoarse(cell, [&](CoarseHead& c) {
                if (c.walkStamp == walkStamp) return;
                c.walkStamp = walkStamp;
                for (int k = c.first; k >= 0; k = coarseNodes[static_cast<std::size_t>(k)].next)
                    take(coarseNodes[static_cast<std::size_t>(k)].gid);
            });
        });
        if (s1 >= len) break;
        // Every offer nearer than s1 has been gathered.
        if (offers.empty() || least + kLinkClusterGap > s1) continue;
        if (offers.size() != clustered) {
            clusterEnd = ClusterEnd(offers);
            clustered = offers.size();
        }
        if (clusterEnd + kLinkClusterGap <= s1) break;
    }
    // Of the gathered edges only those with an offer in the first cluster of
    // all the offers take part in the outcome of the walk: every other offer
    // lies beyond the cluster's gap, farther than any offer of the cluster
    // by more than the tolerance, so it neither replaces a hit of the
    // cluster nor stays once one comes after it. Edges without an offer
    // change nothing.
    std::size_t kept = 0;
    if (!offers.empty()) {
        const double end = offers.size() == clustered ? clusterEnd : ClusterEnd(offers);
        for (std::size_t j = 0; j < gathered.size(); ++j)
            if (leastOf[j] <= end) gathered[kept++] = gathered[j];
    }
    gathered.resize(kept);
    // The plain walk over those edges, from the last to the first.
    std::vector<std::pair<std::uint64_t, int>>& order = evalOrder;
    order.clear();
    for (int gid : gathered) order.emplace_back(Position(gid), gid);
    // Positions of one contour differ, so the order is unique. The walk
    // along the ray often gathers the edges in or against the contour's
    // order: those runs need no sort.
    auto later = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (!std::is_sorted(order.begin(), order.end(), later)) {
        std::reverse(order.begin(), order.end());
        if (!std::is_sorted(order.begin(), order.end(), later)) std::sort(order.begin(), order.end(), later);
    }
    for (std::size_t j = 0; j < order.size(); ++j) gathered[j] = order[j].second;
    WalkEdges(r, ray, gathered);
}

void LinkIndex::WalkEdges(Record& r, const ContourRay& ray, const std::vector<int>& order) {
    // The steps of RayWalkStep on the packed ends: the offers rest on the
    // two axes only, and only the last change of the hit stays. The hit is
    // kept as its edge and vertex; the point (the vertex's coordinates) is
    // read only for a hit that becomes the best of a pass.
    r.hitEdge = nullptr;
    r.hitVertex = nullptr;
    double best = -1.0;
    int hitEdge = -1;
    RayEdgeOffer::Kind hitKind = RayEdgeOffer::kVertex1;
    for (int gid : order) {
        double A[3] = {0.0, 0.0, 0.0}, B[3] = {0.0, 0.0, 0.0};
        OwnerAndEnds(gid, A, B);
        RayEdgeOffer offer;
        OfferOfEdge(ray, A, B, &offer);
        for (int k = 0; k < offer.n; ++k) {
            const double d = offer.d[k];
            if (!(best < 0.0 || d < best - G3TOL_CONTOUR)) continue;
            hitEdge = gid;
            hitKind = offer.kind[k];
            best = d;
        }
    }
    if (hitEdge < 0) {
        r.t = best;
        return;
    }
    G3Edge* e = edgePtr[static_cast<std::size_t>(hitEdge)];
    const EdgeVertices& ends = vertexEnds[static_cast<std::size_t>(hitEdge)];
    const bool reversed = Reversed(hitEdge);
    G3Vertex* a = reversed ? ends.v2 : ends.v1;
    G3Vertex* b = reversed ? ends.v1 : ends.v2;
    r.hitEdge = e;
    r.t = best;
    // The point of a hit that becomes the best of a pass is read from its
    // vertex: both ends start loading now, while the pass goes on.
    __builtin_prefetch(a->GetXYZ());
    __builtin_prefetch(b->GetXYZ());
    switch (hitKind) {
    case RayEdgeOffer::kVertex1: r.hitVertex = a; break;
    case RayEdgeOffer::kVertex2: r.hitVertex = b; break;
    case RayEdgeOffer::kCrossing:
        // As RayWalkFinish: a hit inside the edge moves to the end nearer
        // the direction of the first ray, at that end's distance; both rest
        // on the two axes, so the packed ends decide. A crossing lies beyond
        // the tolerance from P, so it always moves.
        if (best > 0.0) {
            double hitA[3] = {0.0, 0.0, 0.0}, hitB[3] = {0.0, 0.0, 0.0};
            OwnerAndEnds(hitEdge, hitA, hitB);
            const bool first = RayMovesToFirstEnd(ray, hitA, hitB);
            r.hitVertex = first ? a : b;
            r.t = RayDistance2(ray.P, first ? hitA : hitB, x, y);
        }
        break;
    }
}

void LinkIndex::Pass(const double* P, const double* Q, const double* R, LinkBest* best) {
    if (++stamp == 0) {
        // The stamps wrapped: no cell or edge may look seen by this pass.
        for (CellLists::Head& c : cells.head) c.stamp = 0;
        for (EdgeData& d : edgeData) d.stamp = d.longStamp = 0;
        for (Record& rec : records) rec.evalStamp = rec.deferStamp = 0;
        std::fill(queued.begin(), queued.end(), 0u);
        stamp = 1;
    }
    const ContourRay ray(P, Q, R, x, y);
    std::vector<int>& queue = passQueue;
    std::vector<int>& deferred = passDeferred;
    std::vector<std::pair<double, int>>& hits = passHits;
    std::vector<int>& cluster = passCluster;
    queue.clear();
    deferred.clear();
    hits.clear();
    cluster.clear();
    // The pass walks the ray from P. After the walk to s every edge that
    // offers a hit at most s along the ray has been seen (each is listed in
    // the cells it passes within the margin, long edges too). A contour's
    // hit lies either at its offer or, for a crossing inside an edge, at the
    // end of that edge that the first ray points to, at most the edge's
    // length nearer to P. So:
    //  - a contour with an offer seen by the walk is evaluated at once (its
    //    own walk ends near s);
    //  - a contour with no offer seen has no hit nearer than s - longEdge,
    //    unless a long edge of it crosses the ray beyond s and its end where
    //    the hit moves lies nearer: once s - longEdge lies beyond every hit
    //    that could still join the first cluster, the long edges with an end
    //    that near P are looked at, and their contours are evaluated when
    //    the hit such an edge would give could join;
    //  - when the walk has left the set's box, every contour with an offer
    //    has been seen.
    const double len = RayDistance2(P, Q, x, y);
    double dir[2] = {0.0, 0.0};
    if (len > 0.0) {
        dir[0] = (Q[x] - P[x]) / len;
        dir[1] = (Q[y] - P[y]) / len;
    }
    // No edge lies beyond the set's box: the walk ends where the ray leaves it.
    const double sEnd = len > 0.0 ? ExitDistance(P, dir, len) : 0.0;
    // The contour of an edge met for the first time in this pass (stamped
    // in `seen`), with its ends and what it offers the ray; -1 when the edge
    // cannot offer anything, belongs to the hole, or its contour is queued.
    auto firstOffer = [&](int gid, auto& seen, double* a, double* b,
                          RayEdgeOffer* offer) -> int {
        const std::size_t g = static_cast<std::size_t>(gid);
        if (seen[g] == stamp) return -1;
        seen[g] = stamp;
        if (!MayOffer(ray, gid)) return -1;
        const int owner = OwnerAndEnds(gid, a, b);
        if (owner == holeRecord) return -1;
        if (queued[static_cast<std::size_t>(owner)] == stamp) return -1;
        // Whether the edge offers anything rests on the two axes only.
        OfferOfEdge(ray, a, b, offer);
        return offer->n == 0 ? -1 : owner;
    };
    auto scanFine = [&](int gid) {
        double A[3] = {0.0, 0.0, 0.0}, B[3] = {0.0, 0.0, 0.0};
        RayEdgeOffer offer;
        const int owner = firstOffer(gid, edgeStamp, A, B, &offer);
        if (owner < 0) return;
        queued[static_cast<std::size_t>(owner)] = stamp;
        queue.push_back(owner);
        // Its evaluation, once the step is walked, starts from its record.
        TouchRecord(&records[static_cast<std::size_t>(owner)], sizeof(Record));
    };
    auto scanLong = [&](int gid) {
        double a[3] = {0.0, 0.0, 0.0}, b[3] = {0.0, 0.0, 0.0};
        RayEdgeOffer offer;
        const int owner = firstOffer(gid, edgeLongStamp, a, b, &offer);
        if (owner < 0) return;
        Record& rec = records[static_cast<std::size_t>(owner)];
        // The least hit this edge can give its contour: a crossing moves
        // to the end of the edge that the first ray points to, as the
        // walk over the contour moves it (the arithmetic of
        // RayWalkFinish on the axes).
        double least = offer.d[0];
        if (offer.n > 1) least = std::min(least, offer.d[1]);
        if (offer.kind[0] == RayEdgeOffer::kCrossing) {
            const double* v = RayMovesToFirstEnd(ray, a, b) ? a : b;
            least = RayDistance2(P, v, x, y);
        }
        if (rec.deferStamp != stamp) {
            rec.deferStamp = stamp;
            rec.bound = least;
            deferred.push_back(owner);
        } else {
            rec.bound = std::min(rec.bound, least);
        }
    };
    // The long edges with an end in the square of half-width `reach` round
    // P (widened by the margin); each is looked at once in a pass.
    auto scanLongNear = [&](double reach) {
        if (longAll.empty()) return;
        const double r = reach + margin;
        const int c0 = CellX(longShape, P[x] - r), c1 = CellX(longShape, P[x] + r);
        const int r0 = CellY(longShape, P[y] - r), r1 = CellY(longShape, P[y] + r);
        const std::size_t square = static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1);
        if (square >= longAll.size()) {
            for (int gid : longAll) scanLong(gid);
            return;
        }
        for (int iy = r0; iy <= r1; ++iy)
            for (int ix = c0; ix <= c1; ++ix)
                for (int k = longHead[static_cast<std::size_t>(iy) * longShape.nx + ix]; k >= 0;
                     k = longNodes[static_cast<std::size_t>(k)].next)
                    scanLong(longNodes[static_cast<std::size_t>(k)].gid);
    };
    // Walks the grid along the ray from *walked to at least `to`, a cell at
    // a time (walking farther only looks at more edges).
    auto advance = [&](double* walked, double to) {
        while (*walked < to) {
            const double s0 = *walked;
            const double s1 = std::min(s0 + h, sEnd);
            double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
            A[x] = P[x] + dir[0] * s0;
            A[y] = P[y] + dir[1] * s0;
            B[x] = P[x] + dir[0] * s1;
            B[y] = P[y] + dir[1] * s1;
            CellsOfStep(A, B, &passCells, [&](std::size_t cell) {
                if (cells.head[cell].stamp == stamp) return;
                cells.head[cell].stamp = stamp;
                cells.ForEachAll(cell, scanFine);
            });
            *walked = s1;
        }
    };
    double walked = 0.0;
    double s = 0.0;
    for (;;) {
        s = std::min(s + h, sEnd);
        advance(&walked, s);
        const bool complete = s >= sEnd;
        double last = 0.0;
        for (;;) {
            for (int owner : queue) {
                Record& rec = records[static_cast<std::size_t>(owner)];
                if (rec.evalStamp == stamp) continue;
                Evaluate(rec, ray);
                if (rec.t > 0.0) hits.emplace_back(rec.t, owner);
            }
            queue.clear();
            // The first cluster of candidate hits.
            std::sort(hits.begin(), hits.end());
            cluster.clear();
            last = 0.0;
            for (const auto& [t, owner] : hits) {
                if (!cluster.empty() && t - last >= kLinkClusterGap) break;
                if (!IsCandidate(records[static_cast<std::size_t>(owner)])) continue;
                cluster.push_back(owner);
                last = t;
            }
            if (complete || cluster.empty() || last + kLinkClusterGap + longEdge > s) break;
            // The walk has gone far enough: the contours whose long edges
            // could give a hit in the cluster are evaluated, which may change
            // the cluster.
            const double reach = last + kLinkClusterGap;
            scanLongNear(reach);
            for (int owner : deferred) {
                Record& rec = records[static_cast<std::size_t>(owner)];
                if (rec.evalStamp == stamp || queued[static_cast<std::size_t>(owner)] == stamp) continue;
                if (rec.bound < reach) {
                    queued[static_cast<std::size_t>(owner)] = stamp;
                    queue.push_back(owner);
                }
            }
            if (queue.empty()) break;
        }
        if (complete || (!cluster.empty() && last + kLinkClusterGap + longEdge <= s)) break;
    }
    // The plain rule over the cluster, in set order.
    std::sort(cluster.begin(), cluster.end(), [&](int a, int b) {
        return records[static_cast<std::size_t>(a)].order < records[static_cast<std::size_t>(b)].order;
    });
    for (int owner : cluster) {
        Record& rec = records[static_cast<std::size_t>(owner)];
        const double t = rec.t;
        if (t > 0.0 && (best->t < 0.0 || t < best->t - G3TOL_CONTOUR)) {
            best->t = t;
            best->hit.SetVertex(rec.hitEdge, rec.hitVertex);
            best->contour = rec.contour;
            // What the join with this contour reads of it and of the edge
            // hit: loaded while the search confirms the hit.
            TouchRecord(rec.contour, sizeof(G3EdgeList));
            TouchRecord(rec.hitEdge, sizeof(G3Edge));
        }
    }
}

void LinkIndex::PrepareMerge(G3EdgeList* S, G3EdgeList* other, G3Vertex* V, G3Vertex* H) {
    mergeS = mergeO = mergeE = mergeK = -1;
    if (!usable) return;
    const int is = RecordOf(S);
    const int io = RecordOf(other);
    if (is < 0 || io < 0) return;
    mergeS = is;
    mergeO = io;
    const Record& rs = records[static_cast<std::size_t>(mergeS)];
    mergeFirstVertex = rs.first >= 0 ? Start(rs.first) : nullptr;
    // The edges that the join picks, S's first edge ending at V and the
    // other's first edge beginning at H, are listed in the cells of V and H.
    mergeE = FirstEdgeAt(V, mergeS, false, H);
    if (H != nullptr) mergeK = FirstEdgeAt(H, mergeO, true, V);
    if (mergeE < 0 || mergeK < 0) return;
    // The join reads the edges at both bridge ends and their far vertices
    // next, one after another: their loads are started together here.
    const int around[4] = {mergeE, Succ(mergeE), mergeK, Pred(mergeK)};
    for (int g : around) TouchRecord(edgePtr[static_cast<std::size_t>(g)], sizeof(G3Edge));
    for (G3Vertex* v : {Start(around[0]), End(around[1]), End(around[2]), Start(around[3])})
        __builtin_prefetch(v->GetXYZ());
}

void LinkIndex::TouchRecord(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}

int LinkIndex::FirstEdgeAt(G3Vertex* v, int record, bool startsThere, G3Vertex* bridgeEnd) {
    const double* p = v->GetXYZ();
    std::vector<std::pair<std::uint64_t, int>>& found = firstAtFound;
    found.clear();
    cells.ForEachAll(static_cast<std::size_t>(CellY(p[y])) * nx + CellX(p[x]), [&](int gid) {
        // An edge that ends at v has that end's coordinates.
        const Segment& g = segment[static_cast<std::size_t>(gid)];
        if (!((g.ax == p[x] && g.ay == p[y]) || (g.bx == p[x] && g.by == p[y]))) return;
        if (Owner(gid) != record) return;
        if ((startsThere ? Start(gid) : End(gid)) != v) return;
        found.push_back({Position(gid), gid});
    });
    if (found.empty()) return -1;
    // Positions within one contour differ: the least is the first pass.
    auto first = std::min_element(found.begin(), found.end());
    if (found.size() == 1 || bridgeEnd == nullptr) return first->second;
    // The contour passes v more than once (many bridges may end at one
    // outline vertex): of the passes in the contour's order, the first
    // whose corner holds the bridge, as the join on the arrays picks it.
    // That corner spans both the least and the greatest angle of all the
    // corners' edges from the direction to bridgeEnd; without one, the first
    // pass. The same angles as BridgeCorner, without ordering the passes.
    const double base = G3Math::CalcAngle(v, bridgeEnd, 0.0, x, y);
    std::vector<std::pair<double, double>>& angles = firstAtAngles;
    angles.clear();
    double lo = 0.0, hi = 0.0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const int gid = found[i].second;
        G3Vertex* far1 = startsThere ? Start(Pred(gid)) : Start(gid);
        G3Vertex* far2 = startsThere ? End(gid) : End(Succ(gid));
        const double a = G3Math::CalcAngle(v, far1, base, x, y);
        const double b = G3Math::CalcAngle(v, far2, base, x, y);
        angles.push_back({std::fmin(a, b), std::fmax(a, b)});
        if (i == 0 || angles[i].first < lo) lo = angles[i].first;
        if (i == 0 || angles[i].second > hi) hi = angles[i].second;
    }
    std::size_t pick = found.size();
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!(angles[i].first == lo && angles[i].second == hi)) continue;
        if (pick == found.size() || found[i].first < found[pick].first) pick = i;
    }
    return pick == found.size() ? first->second : found[pick].second;
}

void LinkIndex::MergeEdges(G3Edge** E, G3Edge** afterE, G3Edge** K, G3Edge** beforeK) {
    *E = edgePtr[static_cast<std::size_t>(mergeE)];
    *afterE = edgePtr[static_cast<std::size_t>(Succ(mergeE))];
    *K = edgePtr[static_cast<std::size_t>(mergeK)];
    *beforeK = edgePtr[static_cast<std::size_t>(Pred(mergeK))];
}

bool LinkIndex::MergeSplices(G3Edge* bridge1, bool forward) {
    if (!MergeClosedPair()) return false;
    // A walk of a closed contour from the edge beginning at H (forward) or
    // from the one before it (backward), after a bridge from the end of E to
    // H and before a bridge back, turns no edge forward and every walked
    // edge backward, unless an edge begins and ends at one vertex; only a
    // second edge that touches the start of the first makes the
    // orientation look again at the whole contour.
    if (!forward && records[static_cast<std::size_t>(mergeO)].loops > 0) return false;
    const Record& rs = records[static_cast<std::size_t>(mergeS)];
    G3Edge* second = mergeE == rs.first ? bridge1 : edgePtr[static_cast<std::size_t>(Succ(rs.first))];
    return !second->HasVertex(Start(rs.first));
}

void LinkIndex::Splice(G3Edge* bridge1, G3Edge* bridge2, bool forward) {
    const int s = mergeS, o = mergeO;
    const int E = mergeE, K = mergeK;
    const int En = Succ(E), Kp = Pred(K);
    const int g1 = AddEdge(bridge1, s);
    const int g2 = AddEdge(bridge2, s);
    Record& rs = records[static_cast<std::size_t>(s)];
    Record& ro = records[static_cast<std::size_t>(o)];
    // The extremal vertices of both sides that the splice leaves alone: on
    // S all but the first vertex of the edge after E, on the other all but
    // that of K. A backward walk gives each vertex to the edge that ended
    // there before.
    // Only a hole that absorbs a hole stays a hole and is searched again;
    // one that absorbs its outline is not, so nothing is kept for it. (A
    // hole that has not been searched yet, or was joined on the arrays, is
    // walked once now, before its order changes.)
    const bool staysHole = ro.contour->GetContourType() == CONTOUR_TYPE_INNER;
    if (staysHole && !ro.extremalKnown) ScanExtremal(ro);
    bool extremalKnown = staysHole && rs.extremalKnown && ro.extremalKnown;
    std::vector<int>& keptS = spliceKeptS;
    std::vector<int>& keptO = spliceKeptO;
    keptS.clear();
    keptO.clear();
    bool lostS = false, lostO = false;
    double maxS = 0.0, maxO = 0.0;
    if (extremalKnown) {
        if (!rs.extremal.empty()) maxS = StartX(rs.extremal.front());
        if (!ro.extremal.empty()) maxO = StartX(ro.extremal.front());
        for (int g : rs.extremal) {
            if (g == En) {
                lostS = true;
            } else {
                keptS.push_back(g);
            }
        }
        for (int g : ro.extremal) {
            if (g == K) {
                lostO = true;
            } else {
                keptO.push_back(forward ? g : Pred(g));
            }
        }
    }
    const int n = rs.size, m = ro.size;
    // The other's tree hangs below S's root; walked backward, its order and
    // directions turn, and its walk runs from the edge before K to K.
    parent[static_cast<std::size_t>(o)] = s;
    flip[static_cast<std::size_t>(o)] = forward ? 0 : 1;
    memberNext[static_cast<std::size_t>(memberLast[static_cast<std::size_t>(s)])] = o;
    memberLast[static_cast<std::size_t>(s)] = memberLast[static_cast<std::size_t>(o)];
    const int walkFirst = forward ? K : Kp, walkLast = forward ? Kp : K;
    // The joined cycle: S up to E, bridge 1, the walk, bridge 2, the rest of
    // S. The keys of the longer contour stay; the shorter one and the
    // bridges take keys in the gap where they go, so each edge is relabelled
    // only when its contour is the shorter one of a join, or when a gap runs
    // out.
    // The block's keys leave 1/kLinkFillSideShare of the gap on either side
    // of it where the gap is wide enough: later joins often land again at
    // the block's ends (holes bridged one after another to one outline
    // vertex), and each such join then costs the gap there a few bits of its
    // width instead of the logarithm of the block's length. Inside the block
    // the keys are spread evenly (a hole that grows by its neighbours takes
    // the next one in inside the last).
    auto fill = [&](int from, int to, const std::vector<int>& block) {
        const std::uint64_t gap = Key(to) - Key(from);
        const std::uint64_t count = static_cast<std::uint64_t>(block.size());
        const std::uint64_t need = count + 1;
        std::uint64_t l = Key(from);
        const std::uint64_t side = gap / kLinkFillSideShare;
        if (gap != 0 && count > 1 && side >= 1 && (gap - 2 * side) / (count - 1) >= 1) {
            const std::uint64_t inner = (gap - 2 * side) / (count - 1);
            l += side;
            for (std::size_t j = 0; j < block.size(); ++j, l += inner) SetKey(block[j], l);
            return;
        }
        const std::uint64_t step = gap == 0 ? std::numeric_limits<std::uint64_t>::max() / need : gap / need;
        for (int g : block) {
            l += step;
            SetKey(g, l);
        }
    };
    std::vector<int>& block = spliceBlock;
    block.clear();
    if (m >= n) {
        // Into the gap after the walk's last edge: bridge 2, S from the edge
        // after E round to E, bridge 1.
        const std::uint64_t gap = Key(walkFirst) - Key(walkLast);
        if (gap != 0 && gap < static_cast<std::uint64_t>(n) + 3 && !MakeRoom(walkLast, walkFirst, m, n + 3))
            RelabelCycle(walkFirst, m, n + 2);
        block.push_back(g2);
        for (int g = En, j = 0; j < n; ++j, g = Succ(g)) block.push_back(g);
        block.push_back(g1);
        fill(walkLast, walkFirst, block);
    } else {
        // Into S's gap between E and the edge after it: bridge 1, the walk,
        // bridge 2.
        const std::uint64_t gap = Key(En) - Key(E);
        if (gap != 0 && gap < static_cast<std::uint64_t>(m) + 3 && !MakeRoom(E, En, n, m + 3))
            RelabelCycle(rs.first, n, m + 2);
        block.push_back(g1);
        for (int g = walkFirst, j = 0; j < m; ++j, g = Succ(g)) block.push_back(g);
        block.push_back(g2);
        fill(E, En, block);
    }
    SetSucc(E, g1);
    SetPred(g1, E);
    SetSucc(g1, walkFirst);
    SetPred(walkFirst, g1);
    SetSucc(walkLast, g2);
    SetPred(g2, walkLast);
    SetSucc(g2, En);
    SetPred(En, g2);
    rs.size = n + m + 2;
    rs.base = Key(rs.first);
    rs.stale = true;
    rs.loops += ro.loops;
    if (extremalKnown) {
        // The kept vertices and the four whose neighbours changed: the
        // first vertices of bridge 1, of the walk's first edge, of bridge 2
        // and of the edge after E.
        std::vector<int>& candidates = spliceCandidates;
        candidates.assign(keptS.begin(), keptS.end());
        candidates.insert(candidates.end(), keptO.begin(), keptO.end());
        double d[2];
        for (int g : {g1, walkFirst, g2, En})
            if (VisitBisector(g, d)) candidates.push_back(g);
        std::vector<int>& best = spliceBest;
        best.clear();
        double top = 0.0;
        for (int g : candidates) {
            const double v = StartX(g);
            if (best.empty() || v > top) {
                top = v;
                best.assign(1, g);
            } else if (v == top) {
                best.push_back(g);
            }
        }
        // A side that lost its only extremal vertex has the rest below it;
        // they matter only when nothing reaches that far.
        if (lostS && keptS.empty() && (best.empty() || top < maxS)) extremalKnown = false;
        if (lostO && keptO.empty() && (best.empty() || top < maxO)) extremalKnown = false;
        if (best.size() > kLinkMaxExtremalTies) extremalKnown = false;
        if (extremalKnown) {
            std::sort(best.begin(), best.end(), [&](int a, int b) { return Position(a) < Position(b); });
            rs.extremal.assign(best.begin(), best.end());
        }
    }
    rs.extremalKnown = extremalKnown;
    if (!extremalKnown) rs.extremal.clear();
    ro.extremal.clear();
    ro.extremalKnown = false;
    ro.contour = nullptr;
    ro.size = 0;
    ro.first = -1;
    ro.stale = false;
    mergeS = mergeO = -1;
    if (spliceAudit != nullptr) spliceAudit(this);
}

void (*LinkIndex::spliceAudit)(LinkIndex* index) = nullptr;

bool LinkIndex::KeysFollowOrder() {
    for (const Record& r : records) {
        if (r.contour == nullptr || r.size == 0) continue;
        std::uint64_t last = 0;
        for (int g = r.first, j = 0; j < r.size; ++j, g = Succ(g)) {
            const std::uint64_t p = Position(g);
            if (j > 0 && p <= last) return false;
            last = p;
        }
    }
    return true;
}

void LinkIndex::PrepareArrayJoin(int* iE, int* k) {
    Record& rs = records[static_cast<std::size_t>(mergeS)];
    Record& ro = records[static_cast<std::size_t>(mergeO)];
    MaterializeRecord(rs);
    MaterializeRecord(ro);
    auto order = [&](const Record& r, std::vector<int>* out) {
        out->clear();
        for (int g = r.first, j = 0; j < r.size; ++j, g = Succ(g)) out->push_back(g);
    };
    order(rs, &mergeEs);
    order(ro, &mergeEo);
    mergeIE = static_cast<int>(std::find(mergeEs.begin(), mergeEs.end(), mergeE) - mergeEs.begin());
    mergeKPos = static_cast<int>(std::find(mergeEo.begin(), mergeEo.end(), mergeK) - mergeEo.begin());
    *iE = mergeIE;
    *k = mergeKPos;
}

void LinkIndex::CommitArrayJoin() {
    Record& rs = records[static_cast<std::size_t>(mergeS)];
    Record& ro = records[static_cast<std::size_t>(mergeO)];
    G3EdgeList* S = rs.contour;
    const std::vector<int>& es = mergeEs;
    const std::vector<int>& eo = mergeEo;
    const int n = static_cast<int>(es.size());
    const int m = static_cast<int>(eo.size());
    const int iE = mergeIE, k = mergeKPos;
    const int total = n + m + 2;
    // The joined order: this contour up to the edge ending at V, bridge 1,
    // the other walked from its edge at H, bridge 2, the rest of this
    // contour. Every edge is checked; anything else leaves the index
    // unusable.
    if (S->size() != total || m < 1 || iE >= n || k >= m) {
        Disable();
        return;
    }
    auto otherAt = [&](bool forward, int j) {
        return eo[static_cast<std::size_t>(forward ? (k + j) % m : (k - 1 - j + 2 * m) % m)];
    };
    const bool forward = S->GetEdge(iE + 2) == edgePtr[static_cast<std::size_t>(otherAt(true, 0))];
    const int s = mergeS;
    std::vector<int> joined(static_cast<std::size_t>(total));
    for (int i = 0; i <= iE; ++i) joined[static_cast<std::size_t>(i)] = es[static_cast<std::size_t>(i)];
    joined[static_cast<std::size_t>(iE + 1)] = -1;
    for (int j = 0; j < m; ++j) joined[static_cast<std::size_t>(iE + 2 + j)] = otherAt(forward, j);
    joined[static_cast<std::size_t>(iE + 2 + m)] = -1;
    for (int i = iE + 1; i < n; ++i) joined[static_cast<std::size_t>(i + m + 2)] = es[static_cast<std::size_t>(i)];
    for (int i = 0; i < total; ++i) {
        const int g = joined[static_cast<std::size_t>(i)];
        if (g >= 0 && edgePtr[static_cast<std::size_t>(g)] != S->GetEdge(i)) {
            Disable();
            return;
        }
    }
    joined[static_cast<std::size_t>(iE + 1)] = AddEdge(S->GetEdge(iE + 1), s);
    joined[static_cast<std::size_t>(iE + 2 + m)] = AddEdge(S->GetEdge(iE + 2 + m), s);
    parent[static_cast<std::size_t>(mergeO)] = s;
    flip[static_cast<std::size_t>(mergeO)] = 0;
    memberNext[static_cast<std::size_t>(memberLast[static_cast<std::size_t>(s)])] = mergeO;
    memberLast[static_cast<std::size_t>(s)] = memberLast[static_cast<std::size_t>(mergeO)];
    rs.loops += ro.loops;
    const bool bothClosed = rs.closed && ro.closed;
    FromArray(s, joined);
    // The join on the arrays may have turned edges of either contour.
    for (int g : joined) {
        G3Vertex* v1 = edgePtr[static_cast<std::size_t>(g)]->GetVertex1();
        G3Vertex* v2 = edgePtr[static_cast<std::size_t>(g)]->GetVertex2();
        vertexEnds[static_cast<std::size_t>(g)] = {v1, v2};
        const double* a = v1->GetXYZ();
        const double* b = v2->GetXYZ();
        segment[static_cast<std::size_t>(g)] = {a[x], a[y], b[x], b[y]};
    }
    // Joining two closed contours gives a closed one: E ends at V, bridge 1
    // runs V->H, the other's edge k starts at H, and the orientation turns
    // every following edge whose second vertex meets its predecessor. Only a
    // turned first edge can break the prefix: then every link is checked.
    if (!(S->GetEdge(0)->GetVertex1() == mergeFirstVertex && bothClosed)) ClosedCheck(rs);
    ro.contour = nullptr;
    ro.size = 0;
    ro.first = -1;
    ro.stale = false;
    mergeS = mergeO = -1;
}

}  // namespace trelvik::detail
