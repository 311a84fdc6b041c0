/*
 * Records paths into three growable arrays (contours, segments and points, linked by first-index
 * and count fields) through the PathBegin/PathContourBegin/PathContourSegmentTo calls, then
 * replays them to a GPathLoader through DoClip. With no sides selected the paths are passed on
 * unclipped. Otherwise each contour is cut against the selected sides of the rectangle, one stage
 * per side, and only what survives is emitted. A clipper built from a polygon instead takes one
 * segment at a time: it finds where the polygon's outline meets the segment's line and reports to
 * a GLineLoader the parts of the segment that lie inside. PathBegin discards any polygon, so
 * recording always leads to rectangle clipping.
 */
#include <trelvik/foundation/G3PolylineClipper.h>

#include <trelvik/foundation/GTolerance.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Growth steps, in records: each reallocation adds the shortfall plus one step, so a contour count
// of 16 that needs 1 more grows to 33.
const int kContourStep = 16;
const int kSegmentStep = 1024;
const int kVertexStep = 1024;

// Clip-flag bits of the sides, in the order the stages run.
const int kMinX = 0x1;
const int kMaxX = 0x10000;
const int kMinY = 0x2;
const int kMaxY = 0x20000;

// Replaces the array with a larger one and copies the first `used` records byte for byte, so T
// must be copyable that way; the old array is freed even when `used` is 0.
template <typename T>
void Grow(T*& array, int& capacity, int used, int newCapacity) {
    T* fresh = new T[newCapacity];
    if (array && used > 0)
        std::memcpy(fresh, array, sizeof(T) * static_cast<std::size_t>(used));
    delete[] array;
    array = fresh;
    capacity = newCapacity;
}

void Copy3(double* dst, const double* src) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

// Sorts the first `count` records of N doubles each by the value at `axis`,
// keeping records with equal values in their order (as adjacent exchanges
// would, in n log n).
template <std::size_t N>
void SortRecordsStably(double* records, int count, int axis) {
    if (count < 2)
        return;
    static_assert(sizeof(std::array<double, N>) == sizeof(double) * N, "records are packed doubles");
    // Packs the flat records into fixed-size arrays so that std::stable_sort can move whole
    // records, then copies the sorted order back in place.
    std::vector<std::array<double, N>> work(static_cast<std::size_t>(count));
    std::memcpy(work.data(), records, sizeof(double) * N * work.size());
    std::stable_sort(work.begin(), work.end(),
                     [axis](const std::array<double, N>& x, const std::array<double, N>& y) {
                         return x[static_cast<std::size_t>(axis)] < y[static_cast<std::size_t>(axis)];
                     });
    std::memcpy(records, work.data(), sizeof(double) * N * work.size());
}

// Coordinate i of the crossing of segment a-b with the line x[k] = d, the
// ends lying on opposite sides of it. The direct interpolation is used
// wherever its difference and product stay finite; beyond that (coordinates
// of about 1e154 and more) every term is halved first, which cannot
// overflow, and the result is kept between the two ends, so a crossing of
// finite ends is always finite.
double CrossingCoordinate(double ai, double bi, double ak, double bk, double d) {
    // Example: a = (0, 0), b = (10, 4), crossing x = 5 (k = x, i = y): span 10, product 4 * 5 =
    // 20, so y = 0 + 20 / 10 = 2.
    const double span = bk - ak;
    const double product = (bi - ai) * (d - ak);
    if (std::isfinite(span) && std::isfinite(product)) {
        const double direct = ai + product / span;
        if (std::isfinite(direct))
            return direct;
    }
    // Every operand is halved before subtracting, so neither the difference nor t can overflow;
    // the result is doubled again below.
    double t = (0.5 * d - 0.5 * ak) / (0.5 * bk - 0.5 * ak);
    // The negated test also turns a NaN t into 0.
    if (!(t >= 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    const double half = 0.5 * ai + (0.5 * bi - 0.5 * ai) * t;
    const double low = std::min(ai, bi);
    const double high = std::max(ai, bi);
    return std::min(high, std::max(low, 2.0 * half));
}

// The point at fraction f (within [0, 1]) from a to b: directly where the
// difference fits a double, else in halves.
double Between(double a, double b, double f) {
    const double direct = a + (b - a) * f;
    if (std::isfinite(direct))
        return direct;
    return 2.0 * (0.5 * a + (0.5 * b - 0.5 * a) * f);
}

// Frees the array a pointer variable holds when the scope ends.
template <typename T>
struct OwnedArray {
    // Holds a reference to the caller's pointer variable rather than a copy of it, so an array
    // that Grow swaps in later is the one freed.
    explicit OwnedArray(T*& a) : array(a) {}
    T*& array;
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    ~OwnedArray() { delete[] array; }
};

int SideOf(double distance) {
    // Distances within the tolerance count as on the line (0); the sign gives the side otherwise.
    if (std::fabs(distance) < GTOL_CLIP_LINE)
        return 0;
    return distance > 0 ? 1 : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

void G3PolylineClipper::CommonConstruct() {
    contourCount = contourCapacity = 0;
    contours = nullptr;
    vertexCount = vertexCapacity = 0;
    vertices = nullptr;
    segmentCount = segmentCapacity = 0;
    segments = nullptr;
    // Points are recorded as three doubles each; every offset into vertices is this value times a
    // point index.
    dimension = 3;
    GEnvelope::InitDefault(&rectangle);
    polygonCount = 0;
    polygon = nullptr;
    cutPoints = nullptr;
    onLineEdges = nullptr;
    onLineCount = 0;
    cutCount = 0;
    cutCapacity = 0;
    onLineCapacity = 0;
    for (int i = 0; i < 3; ++i)
        segmentStart[i] = segmentEnd[i] = 0.0;
}

G3PolylineClipper::G3PolylineClipper() { CommonConstruct(); }

G3PolylineClipper::G3PolylineClipper(GEnvelope* box) {
    CommonConstruct();
    // Without a box the rectangle keeps the defaults that CommonConstruct gave it.
    if (box)
        rectangle.Init(box);
}

G3PolylineClipper::G3PolylineClipper(double x1, double y1, double x2, double y2) {
    CommonConstruct();
    // The rectangle is flat at z = 0; only its x and y bounds are used by the clipping stages.
    rectangle.Init(x1, y1, 0.0, x2, y2, 0.0);
}

G3PolylineClipper::G3PolylineClipper(int n, const double* points) {
    CommonConstruct();
    if (n <= 0 || !points)
        return;
    polygonCount = n;
    // Takes its own copy of the n (x, y) pairs; a non-empty polygon makes DoClip choose polygon
    // clipping.
    polygon = new double[2 * static_cast<std::size_t>(n)];
    std::memcpy(polygon, points, sizeof(double) * 2 * static_cast<std::size_t>(n));
    AllocatePolygonWork(n);
}

G3PolylineClipper::~G3PolylineClipper() {
    ClearLists();
    FreePolygon();
}

void G3PolylineClipper::AllocatePolygonWork(int n) {
    // Room for 4n cut points and 4n on-line points of three doubles each; both arrays grow later
    // if a walk needs more.
    cutCapacity = onLineCapacity = 4 * n;
    cutPoints = new double[3 * static_cast<std::size_t>(cutCapacity)];
    onLineEdges = new double[3 * static_cast<std::size_t>(onLineCapacity)];
}

void G3PolylineClipper::FreePolygon() {
    delete[] polygon;
    delete[] cutPoints;
    delete[] onLineEdges;
    polygon = cutPoints = onLineEdges = nullptr;
    polygonCount = 0;
    cutCount = onLineCount = 0;
    cutCapacity = onLineCapacity = 0;
}

// ---------------------------------------------------------------------------
// Recording

void G3PolylineClipper::ClearLists() {
    delete[] contours;
    delete[] segments;
    delete[] vertices;
    contours = nullptr;
    segments = nullptr;
    vertices = nullptr;
    contourCount = contourCapacity = 0;
    segmentCount = segmentCapacity = 0;
    vertexCount = vertexCapacity = 0;
}

void G3PolylineClipper::PathBegin(int n) {
    ClearLists();
    // A clipper that records is a rectangle clipper from now on.
    FreePolygon();
    // n is only a capacity hint for the contours; n <= 0 falls back to one step.
    contourCapacity = n > 0 ? n : kContourStep;
    contours = new GPathContour[contourCapacity];
    segmentCapacity = kSegmentStep;
    segments = new GPathSegment[segmentCapacity];
    vertexCapacity = kVertexStep;
    vertices = new double[static_cast<std::size_t>(dimension) * vertexCapacity];
}

void G3PolylineClipper::PathSetPreferPlane(int, int) {}

void G3PolylineClipper::PathContourBegin(double* point, int, CONTOUR_TYPE type) {
    if (!point)
        return;
    // Every contour opens with a hidden START segment holding its first point, so a contour's
    // segment count includes that start.
    AddContour(type);
    AddSegment(SEGMENT_TYPE_START, SEGMENT_VISIBILITY_HIDDEN);
    AddVertex(1, point);
}

void G3PolylineClipper::PathContourSegmentTo(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility,
                                             int n, double* points) {
    // Without a contour there is nothing to append to; without a point the
    // segment would have no point for the output to use.
    if (contourCount == 0 || n <= 0 || !points)
        return;
    AddSegment(type, visibility);
    AddVertex(n, points);
}

void G3PolylineClipper::PathContourEnd() {}

void G3PolylineClipper::PathEnd() {}

void G3PolylineClipper::AddContour(CONTOUR_TYPE type) {
    ReallocContour(1);
    // Segments of a contour are contiguous: the contour starts at the current end of the segment
    // list and counts those appended after it.
    GPathContour& c = contours[contourCount++];
    c.segmentCount = 0;
    c.firstSegment = segmentCount;
    c.type = type;
}

void G3PolylineClipper::AddSegment(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility) {
    ReallocSegment(1);
    GPathSegment& s = segments[segmentCount++];
    s.pointCount = 0;
    // The segment owns the points appended after it until the next segment starts.
    s.firstPoint = vertexCount;
    s.type = type;
    s.visibility = visibility;
    if (contourCount > 0)
        ++contours[contourCount - 1].segmentCount;
}

void G3PolylineClipper::AddVertex(int n, double* points) {
    if (n <= 0)
        return;
    ReallocVertex(n);
    // Appends dimension * n doubles after the points already held.
    std::memcpy(vertices + static_cast<std::size_t>(dimension) * vertexCount, points,
                sizeof(double) * static_cast<std::size_t>(dimension) * n);
    vertexCount += n;
    if (segmentCount > 0)
        segments[segmentCount - 1].pointCount += n;
}

void G3PolylineClipper::ReallocContour(int needed) {
    if (contourCount + needed > contourCapacity)
        Grow(contours, contourCapacity, contourCount, contourCount + needed + kContourStep);
}

void G3PolylineClipper::ReallocSegment(int needed) {
    if (segmentCount + needed > segmentCapacity)
        Grow(segments, segmentCapacity, segmentCount, segmentCount + needed + kSegmentStep);
}

void G3PolylineClipper::ReallocVertex(int needed) {
    if (vertexCount + needed <= vertexCapacity)
        return;
    // The capacity is kept in points but Grow counts doubles, so a local double count is passed
    // and the point capacity is set afterwards; with dimension 3 and 1024 points stored, one more
    // point gives room for 2049 points (6147 doubles).
    const int points = vertexCount + needed + kVertexStep;
    int doubles = 0;
    Grow(vertices, doubles, dimension * vertexCount, dimension * points);
    vertexCapacity = points;
}

// ---------------------------------------------------------------------------
// Output

bool G3PolylineClipper::DoClip(GPathLoader* out, int sides) {
    // No sides means no clipping: every contour is replayed as it was recorded.
    if (sides == 0)
        return OutAll(out);
    if (polygonCount > 0)
        return ClipWithPolygon(out);
    return ClipWithRectangle(out, sides);
}

bool G3PolylineClipper::DoClip(const double* p, const double* q, GLineLoader* out) {
    if (polygonCount > 0)
        return ClipWithPolygon(p, q, out);
    return ClipWithRectangle(p, q, out);
}

bool G3PolylineClipper::ClipWithPolygon(GPathLoader*) { return false; }

bool G3PolylineClipper::ClipWithRectangle(const double*, const double*, GLineLoader*) {
    return false;
}

bool G3PolylineClipper::OutAll(GPathLoader* out) {
    // Each segment is replayed by its first point only, as a line segment; the first segment's
    // point opens the contour.
    out->PathBegin(contourCount);
    for (int c = 0; c < contourCount; ++c) {
        const GPathContour& contour = contours[c];
        const GPathSegment* first = segments + contour.firstSegment;
        out->PathContourBegin(vertices + static_cast<std::size_t>(dimension) * first->firstPoint,
                              contour.segmentCount, CONTOUR_TYPE_NOT_CLASSIFIED);
        for (int s = 1; s < contour.segmentCount; ++s) {
            const GPathSegment& seg = first[s];
            out->PathContourSegmentTo(
                SEGMENT_TYPE_LINE, seg.visibility, 1,
                vertices + static_cast<std::size_t>(dimension) * seg.firstPoint);
        }
        out->PathContourEnd();
    }
    out->PathEnd();
    return true;
}

bool G3PolylineClipper::ClipWithRectangle(GPathLoader* out, int sides) {
    bool begun = false;
    // Contours are clipped independently; the loader's PathBegin is sent lazily by the first
    // contour that survives, and PathEnd only if one did, so nothing reaches the loader when
    // everything is cut away.
    for (int c = 0; c < contourCount; ++c)
        ClipPolygon(out, sides, &contours[c], &begun);
    if (begun)
        out->PathEnd();
    return begun;
}

void G3PolylineClipper::EmitContour(GPathLoader* out, const ClipSegment* points, int count) {
    // The loader receives pointers into a copy it may not keep.
    double point[3];
    Copy3(point, points[0].point);
    out->PathContourBegin(point, count, CONTOUR_TYPE_NOT_CLASSIFIED);
    for (int i = 1; i < count; ++i) {
        Copy3(point, points[i].point);
        out->PathContourSegmentTo(SEGMENT_TYPE_LINE,
                                  static_cast<SEGMENT_VISIBILITY>(points[i].visibility), 1, point);
    }
    out->PathContourEnd();
}

bool G3PolylineClipper::ClipPolygon(GPathLoader* out, int sides, GPathContour* contour,
                                    bool* begun) {
    const int n = contour->segmentCount;
    if (n <= 0)
        return false;
    // One record per segment to start with; ClipStage grows the array to 3m records whenever a
    // stage needs it.
    int capacity = 4 * n;
    ClipSegment* work = new ClipSegment[capacity];
    // The stages may replace the array; whatever it is at the end (or when
    // the loader throws) is freed here.
    OwnedArray<ClipSegment> owned(work);
    // Only each segment's first point is kept; edge 0 marks a point that lies on no clip line yet.
    for (int i = 0; i < n; ++i) {
        const GPathSegment& seg = segments[contour->firstSegment + i];
        Copy3(work[i].point, vertices + static_cast<std::size_t>(dimension) * seg.firstPoint);
        work[i].visibility = seg.visibility;
        work[i].edge = 0;
    }
    const double xMin = rectangle.GetMin()[0];
    const double xMax = rectangle.GetMax()[0];
    const double yMin = rectangle.GetMin()[1];
    const double yMax = rectangle.GetMax()[1];
    int count = n;
    int stage = 0;
    // Stages are numbered 1 up in the order they run, so a point's edge tells which clip line it
    // lies on; once a stage leaves no points, the later stages are skipped.
    if ((sides & kMinX) && count > 0)
        count = ClipMin(count, work, capacity, xMin, 0, ++stage);
    if ((sides & kMaxX) && count > 0)
        count = ClipMax(count, work, capacity, xMax, 0, ++stage);
    if ((sides & kMinY) && count > 0)
        count = ClipMin(count, work, capacity, yMin, 1, ++stage);
    if ((sides & kMaxY) && count > 0)
        count = ClipMax(count, work, capacity, yMax, 1, ++stage);
    if (count > 0) {
        if (!*begun) {
            out->PathBegin(-1);
            *begun = true;
        }
        EmitContour(out, work, count);
    }
    return count > 0;
}

int G3PolylineClipper::ClipMin(int count, ClipSegment*& work, int& capacity, double bound,
                               int axis, int stage) {
    return ClipStage(count, work, capacity, bound, axis, stage, true);
}

int G3PolylineClipper::ClipMax(int count, ClipSegment*& work, int& capacity, double bound,
                               int axis, int stage) {
    return ClipStage(count, work, capacity, bound, axis, stage, false);
}

int G3PolylineClipper::ClipStage(int m, ClipSegment*& work, int& capacity, double d, int k,
                                 int stage, bool keepAbove) {
    if (m <= 0)
        return 0;
    // The output follows the input and holds at most two records per input
    // edge, the last point and the closing point: 2m records after m.
    if (capacity < 3 * m)
        Grow(work, capacity, m, 3 * m);

    // Being inside includes lying exactly on the bound, with no tolerance, unlike the polygon
    // walk.
    auto inside = [&](const ClipSegment& p) {
        return keepAbove ? p.point[k] >= d : p.point[k] <= d;
    };
    auto strictlyInside = [&](const ClipSegment& p) {
        return keepAbove ? p.point[k] > d : p.point[k] < d;
    };
    auto strictlyOutside = [&](const ClipSegment& p) {
        return keepAbove ? p.point[k] < d : p.point[k] > d;
    };

    // The output is written after the m input records in the same array and moved to the front at
    // the end.
    ClipSegment* output = work + m;
    int emitted = 0;
    auto emitPoint = [&](const ClipSegment& p) {
        ClipSegment& o = output[emitted++];
        o = p;
        // A kept point lying exactly on this stage's line is marked with the stage number, so
        // later steps can tell that a segment runs along the line.
        o.edge = p.point[k] == d ? stage : 0;
    };
    auto emitCrossing = [&](const ClipSegment& a, const ClipSegment& b, int visibility) {
        ClipSegment& o = output[emitted++];
        for (int i = 0; i < 3; ++i) {
            if (i == k)
                o.point[i] = d;
            else
                o.point[i] = CrossingCoordinate(a.point[i], b.point[i], a.point[k], b.point[k], d);
        }
        o.visibility = visibility;
        o.edge = stage;
    };

    // For each edge a-b: an inside a is kept, and leaving the region adds the crossing; entering
    // from outside adds only the crossing, as b is kept on the next pass. An a outside with b
    // exactly on the line adds nothing here.
    for (int j = 0; j + 1 < m; ++j) {
        const ClipSegment& a = work[j];
        const ClipSegment& b = work[j + 1];
        if (inside(a)) {
            emitPoint(a);
            if (strictlyOutside(b))
                emitCrossing(a, b, output[emitted - 1].edge == stage ? 0 : b.visibility);
        } else if (strictlyInside(b)) {
            // A crossing reached from a point on the line is joined to it along the clip line, so
            // that piece is hidden (visibility 0).
            const bool alongLine = emitted > 0 && output[emitted - 1].edge == stage;
            emitCrossing(a, b, alongLine ? 0 : b.visibility);
        }
    }
    if (inside(work[m - 1]))
        emitPoint(work[m - 1]);
    // When the output starts and ends on this line, the contour is closed along the line by a
    // hidden copy of its first point. Example, keeping x >= 5 of
    // (0,0),(10,0),(10,10),(0,10),(0,0): the output is (5,0),(10,0),(10,10),(5,10), both ends lie
    // on x = 5, and (5,0) is appended hidden.
    if (emitted > 0 && output[0].edge == stage && output[emitted - 1].edge == stage) {
        ClipSegment& o = output[emitted++];
        o = output[0];
        o.visibility = 0;
        o.edge = 0;
    }
    // The regions may overlap when more than m records were emitted, hence memmove.
    std::memmove(work, output, sizeof(ClipSegment) * static_cast<std::size_t>(emitted));
    return emitted;
}

// ---------------------------------------------------------------------------
// Visible intervals of a segment inside the polygon

double* G3PolylineClipper::GetCutVertex(int i) { return cutPoints + 3 * static_cast<std::size_t>(i); }

void G3PolylineClipper::AddCutPoint(const double* v) {
    if (cutCount >= cutCapacity) {
        int doubles = 0;
        // Grows by 4 points per polygon vertex (4 when there is no polygon), keeping the points
        // already stored.
        const int points = cutCapacity + 4 * (polygonCount > 0 ? polygonCount : 1);
        Grow(cutPoints, doubles, 3 * cutCount, 3 * points);
        cutCapacity = points;
    }
    Copy3(GetCutVertex(cutCount++), v);
}

void G3PolylineClipper::AddOnLinePair(const double* a, const double* b) {
    if (onLineCount + 2 > onLineCapacity) {
        int doubles = 0;
        // Same growth as the cut points; pairs are stored as two consecutive points, hence the
        // room for two.
        const int points = onLineCapacity + 4 * (polygonCount > 0 ? polygonCount : 1);
        Grow(onLineEdges, doubles, 3 * onLineCount, 3 * points);
        onLineCapacity = points;
    }
    Copy3(onLineEdges + 3 * static_cast<std::size_t>(onLineCount++), a);
    Copy3(onLineEdges + 3 * static_cast<std::size_t>(onLineCount++), b);
}

bool G3PolylineClipper::ClipWithPolygon(const double* p, const double* q, GLineLoader* out) {
    Copy3(segmentStart, p);
    Copy3(segmentEnd, q);
    cutCount = 0;
    onLineCount = 0;

    const double dx = segmentEnd[0] - segmentStart[0];
    const double dy = segmentEnd[1] - segmentStart[1];
    // A segment whose extent does not fit a double has no line to work with.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    double length = std::sqrt(dx * dx + dy * dy);
    // Past about 1e154 the squares overflow; the length itself still fits.
    if (!std::isfinite(length))
        length = std::hypot(dx, dy);
    // A segment without extent in x and y has no line to cut the polygon with.
    if (!(length > 0.0))
        return false;
    // Unit normal (a, b) of the segment's line with offset c, so distance(i) is the signed
    // perpendicular distance of polygon vertex i from the infinite line in x and y.
    const double a = dy / length;
    const double b = -dx / length;
    const double c = -(a * segmentStart[0] + b * segmentStart[1]);

    auto vertex = [&](int i, double* v) { PointOnSegment(polygon[2 * i], polygon[2 * i + 1], v); };
    auto distance = [&](int i) { return a * polygon[2 * i] + b * polygon[2 * i + 1] + c; };

    const int n = polygonCount;
    // The walk visits each polygon edge from prev to cur, starting with the closing edge from the
    // last vertex to vertex 0.
    int prev = n - 1;
    double prevDistance = distance(prev);
    int prevSide = SideOf(prevDistance);
    bool runStartSeen = false;
    int runStart = -1;
    int sideBeforeRun = 0;
    bool wrapPending = false;
    int wrapEnd = -1;
    int wrapSide = 0;
    double v[3];
    double w[3];
    for (int cur = 0; cur < n; ++cur) {
        const double curDistance = distance(cur);
        const int curSide = SideOf(curDistance);
        // A run is a stretch of consecutive vertices on the line; the side the outline came from
        // is kept so CloseRun can tell a touch from a crossing.
        if (prevSide != 0 && curSide == 0) {
            runStart = cur;
            sideBeforeRun = prevSide;
            runStartSeen = true;
        } else if (prevSide == 0 && curSide != 0) {
            if (!runStartSeen) {
                // The run began before vertex 0: close it after the walk.
                wrapPending = true;
                // This run is closed after the walk, once the run that reaches vertex n-1 has set
                // runStart.
                wrapEnd = prev;
                wrapSide = curSide;
            } else {
                CloseRun(runStart, prev, curSide, sideBeforeRun);
            }
        } else if (prevSide == 0 && curSide == 0) {
            // An edge lying on the line contributes both of its ends as cut points.
            vertex(prev, v);
            AddCutPoint(v);
            vertex(cur, v);
            AddCutPoint(v);
        } else if (prevSide != curSide) {
            // The crossing's fraction from prev toward cur: with distances -1 and 3, f = 1 / (3 +
            // 1) = 0.25.
            const double f = std::fabs(prevDistance) / (std::fabs(curDistance) + std::fabs(prevDistance));
            vertex(prev, v);
            vertex(cur, w);
            double x[3];
            PointOnSegment(Between(v[0], w[0], f), Between(v[1], w[1], f), x);
            AddCutPoint(x);
        }
        prev = cur;
        prevDistance = curDistance;
        prevSide = curSide;
    }
    // runStart >= 0 only if some run began during the walk.
    if (wrapPending && runStart >= 0)
        CloseRun(runStart, wrapEnd, wrapSide, sideBeforeRun);

    if (cutCount == 0)
        return false;
    // A cut point that is not finite (a polygon reaching so far that its
    // distances or differences overflow) cannot bound an interval: nothing
    // is reported rather than a point that is not a number.
    for (int i = 0; i < cutCount; ++i)
        if (!std::isfinite(GetCutVertex(i)[0]) || !std::isfinite(GetCutVertex(i)[1]) ||
            !std::isfinite(GetCutVertex(i)[2]))
            return false;
    // Points are ordered along the axis on which the segment extends most: dx = 3, dy = -5 gives
    // axis 1 (y).
    const int axis = std::fabs(dy) > std::fabs(dx) ? 1 : 0;
    return FindVisibleIntervals(segmentStart, segmentEnd, axis, out);
}

void G3PolylineClipper::PointOnSegment(double x, double y, double* v) const {
    // The polygon is flat: its points take the third value of the segment,
    // interpolated at their position along it.
    const double dx = segmentEnd[0] - segmentStart[0];
    const double dy = segmentEnd[1] - segmentStart[1];
    // t is not clamped, so a polygon point beyond an end of the segment gets a z extrapolated
    // along it.
    double t = ((x - segmentStart[0]) * dx + (y - segmentStart[1]) * dy) / (dx * dx + dy * dy);
    if (!std::isfinite(t)) {
        // The squares overflow: the same parameter from the extents scaled
        // down to about 1.
        const double k = std::max(std::fabs(dx), std::fabs(dy));
        const double ux = dx / k;
        const double uy = dy / k;
        t = ((x - segmentStart[0]) / k * ux + (y - segmentStart[1]) / k * uy) / (ux * ux + uy * uy);
    }
    v[0] = x;
    v[1] = y;
    v[2] = segmentStart[2] + t * (segmentEnd[2] - segmentStart[2]);
}

void G3PolylineClipper::CloseRun(int start, int end, int sideAfter, int sideBefore) {
    double s[3];
    double e[3];
    PointOnSegment(polygon[2 * start], polygon[2 * start + 1], s);
    PointOnSegment(polygon[2 * end], polygon[2 * end + 1], e);
    // A run the outline leaves on the side it came from yields both of its ends as cut points; a
    // run it crosses yields one cut point at its end and keeps the run as an on-line pair.
    if (sideAfter == sideBefore) {
        // The outline touches the line along the run and turns back.
        AddCutPoint(s);
        AddCutPoint(e);
    } else {
        // The outline crosses the line along the run.
        AddOnLinePair(s, e);
        AddCutPoint(e);
    }
}

void G3PolylineClipper::SortIntersections(int axis, double& largest) {
    // Stable, so points with equal coordinates keep their order.
    SortRecordsStably<3>(cutPoints, cutCount, axis);
    // The caller guarantees at least one cut point; largest is the farthest cut point along the
    // axis.
    largest = GetCutVertex(0)[axis];
    for (int i = 1; i < cutCount; ++i)
        largest = std::max(largest, GetCutVertex(i)[axis]);
}

void G3PolylineClipper::AppendHorizEdges(int axis) {
    // Each on-line pair is appended as one more interval, ordered along the axis; largest is not
    // updated for them.
    for (int i = 0; i + 1 < onLineCount; i += 2) {
        const double* a = onLineEdges + 3 * static_cast<std::size_t>(i);
        const double* b = a + 3;
        if (b[axis] < a[axis])
            std::swap(a, b);
        AddCutPoint(a);
        AddCutPoint(b);
    }
}

// After the on-line intervals are appended, consecutive points are taken as (start, end) pairs and
// the pairs are reordered by their start.
void G3PolylineClipper::SortIntervals(int axis) {
    // Pairs by their first point, stably; an unpaired last point stays last.
    SortRecordsStably<6>(cutPoints, cutCount / 2, axis);
}

bool G3PolylineClipper::FindVisibleIntervals(const double* pIn, const double* qIn, int axis,
                                             GLineLoader* out) {
    double largest = 0.0;
    SortIntersections(axis, largest);
    if (onLineCount > 0) {
        AppendHorizEdges(axis);
        SortIntervals(axis);
    }

    double p[3];
    double q[3];
    Copy3(p, pIn);
    Copy3(q, qIn);
    // The segment is walked with its coordinate on the axis increasing, so the reported pieces run
    // in that direction whatever order p and q came in.
    if (p[axis] > q[axis]) {
        for (int j = 0; j < 3; ++j)
            std::swap(p[j], q[j]);
    }
    // Nothing is reported if every cut point lies past q, or p lies past the farthest one, by more
    // than the tolerance.
    if (GetCutVertex(0)[axis] + GTOL_CLIP_LINE > q[axis] ||
        p[axis] + GTOL_CLIP_LINE > largest)
        return false;

    const double p0 = p[axis];
    const double* s = p;
    bool reported = false;
    // Example with p0 = 0, q = 10 and intervals (2,4), (6,12): the first gives s = 2 and reports 2
    // to 4; the second gives s = 6 and, since q <= 12, reports 6 to 10 and stops.
    for (int i = 0; i + 1 < cutCount; i += 2) {
        const double* a = GetCutVertex(i);
        const double* b = GetCutVertex(i + 1);
        if (b[axis] <= p0)
            continue;
        if (q[axis] <= a[axis])
            break;
        if (p0 < a[axis])
            s = a;
        // The final piece ends at q; its length check, like the one below, is measured from p0
        // rather than from s.
        if (q[axis] <= b[axis]) {
            if (q[axis] - p0 > GTOL_CLIP_LINE) {
                out->LineLoad(s, q);
                reported = true;
            }
            break;
        }
        if (b[axis] - p0 > GTOL_CLIP_LINE) {
            out->LineLoad(s, b);
            reported = true;
        }
        s = b;
    }
    return reported;
}
