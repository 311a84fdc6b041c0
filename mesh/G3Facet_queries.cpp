// Planar queries on a facet or on any closed vertex sequence: point in
// polygon, interior points, the side of an edge, cuts by a plane and by a
// line, coplanar overlap and ray crossings.
#include <trelvik/mesh/G3Facet.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3CrossingTest.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/mesh/detail/G3QuerySign.h>

using trelvik::detail::CrossingProbe;
using trelvik::detail::CrossingResult;
using trelvik::detail::MakeCrossingProbe;
using trelvik::detail::TestCrossing;
using trelvik::detail::ToleranceSign;

namespace {

// Height of the scan line between the lowest and highest vertex, and the
// position of the chosen point in the widest gap: odd weights, so that the
// line and the point rarely meet a vertex or an edge of a regular polygon.
constexpr double kScanLineLowWeight = 0.551234567890123;
constexpr double kScanLineHighWeight = 0.448765432109877;
constexpr double kGapLeftWeight = 0.4338765432109877;
constexpr double kGapRightWeight = 0.5661234567890123;

G3Vertex* VertexAt(GArrayCollection& c, int k)
{
    return static_cast<G3Vertex*>(c.get(k));
}

void SetHits(G3Vertex** hit1, G3Vertex** hit2, G3Vertex* a, G3Vertex* b)
{
    if (hit1)
        *hit1 = a;
    if (hit2)
        *hit2 = b;
}

// A polygon vertex as the crossing test sees it: its projected offset from
// the query point, and the vertex itself for the hit outputs.
struct Probe {
    G3Vertex* vertex;
    CrossingProbe offset;
};

Probe MakeProbe(G3Vertex* v, int i, int j, const double* p, double tolerance)
{
    return Probe{v, MakeCrossingProbe(v->GetXYZ(), i, j, p, tolerance)};
}

// The cut walk over a closed vertex sequence with the side values f and
// their signs s: edges on the cut become intervals; every place where the
// boundary passes through the cut adds one loose point, every place where
// it only touches the cut adds two or none.
// A corner of a cut walk: the vertex, its side value and that value's sign.
struct CutCorner {
    G3Vertex* vertex;
    double value;
    int sign;
};

// The corners of f in loop order, each with its side value value(xyz); the
// usual small facet stays on the stack.
using CutCorners = trelvik::detail::SmallList<CutCorner, 16>;

template <class Value>
void GatherCutCorners(const G3Facet* f, Value&& value, CutCorners* corners)
{
    trelvik::detail::ForEachCorner(f, [&](G3Vertex* v) {
        const double d = value(v->GetXYZ());
        corners->push_back(CutCorner{v, d, ToleranceSign(d, G3TOL_FACET_QUERY)});
        return true;
    });
}

void CutWalk(const CutCorners& corners, G3IntervalList* cut)
{
    const int n = corners.size();
    int entrySide = 0;             // side from which the current run was entered
    G3Vertex* runStart = nullptr;  // first vertex of that run
    int firstExitSide = 0;         // exit of a run that began at the first vertex
    G3Vertex* firstRunLast = nullptr;
    for (int k = 0; k < n; ++k) {
        const int kq = (k + 1) % n;
        G3Vertex* P = corners[k].vertex;
        G3Vertex* Q = corners[kq].vertex;
        const int sP = corners[k].sign;
        const int sQ = corners[kq].sign;
        if (sP == 0 && sQ == 0) {
            cut->AddInterval(P->GetXYZ(), Q->GetXYZ());
        } else if (sP != 0 && sP == -sQ) {
            const double t = std::fabs(corners[k].value / (corners[k].value - corners[kq].value));
            double x[3];
            for (int c = 0; c < 3; ++c)
                x[c] = P->GetXYZ()[c] + (Q->GetXYZ()[c] - P->GetXYZ()[c]) * t;
            cut->AddPoint(x);
        } else if (sP != 0 && sQ == 0) {
            entrySide = sP;
            runStart = Q;
        } else if (sP == 0 && sQ != 0) {
            if (entrySide != 0) {
                if (runStart != P) {
                    cut->AddPoint(runStart->GetXYZ());
                    if (sQ == entrySide)
                        cut->AddPoint(P->GetXYZ());
                } else if (sQ != entrySide) {
                    cut->AddPoint(P->GetXYZ());
                }
                entrySide = 0;
                runStart = nullptr;
            } else {
                firstExitSide = sQ;
                firstRunLast = P;
            }
        }
    }
    // The run through the first vertex, entered on the closing part of the
    // walk (the run that wraps round).
    if (firstRunLast && entrySide != 0 && runStart) {
        if (firstRunLast != runStart) {
            cut->AddPoint(firstRunLast->GetXYZ());
            if (firstExitSide == entrySide)
                cut->AddPoint(runStart->GetXYZ());
        } else if (firstExitSide != entrySide) {
            cut->AddPoint(firstRunLast->GetXYZ());
        }
    }
}

// The line through a and b in the (i, j) projection as line[0] x + line[1] y
// + line[2] = 0, its normal made unit with the length in the projection;
// false when a and b are closer than the query tolerance there.
bool ProjectedLine(const double* a, const double* b, int i, int j, double* line)
{
    const double ni = b[j] - a[j];
    const double nj = a[i] - b[i];
    const double length = std::sqrt(ni * ni + nj * nj);
    if (length < G3TOL_FACET_QUERY)
        return false;
    line[0] = ni / length;
    line[1] = nj / length;
    line[2] = -(line[0] * a[i] + line[1] * a[j]);
    return true;
}

double Distance3(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ------------------------------------------------------------ point in facet

namespace {

// The crossing count of a closed vertex sequence around p in the (i, j)
// projection, with the vertex or edge hit: the vertices come in turn
// through Take, and Answer closes the sequence and gives the verdict.
class CrossingCount {
public:
    CrossingCount(int i, int j, const double* p, G3Vertex** hit1, G3Vertex** hit2, double tolerance)
        : i(i), j(j), p(p), hit1(hit1), hit2(hit2), tolerance(tolerance)
    {
    }

    // False once a vertex or edge hit has decided the answer.
    bool Take(G3Vertex* v)
    {
        const Probe q = MakeProbe(v, i, j, p, tolerance);
        if (!started) {
            started = true;
            first = q;
            last = q;
            if (q.offset.sx == 0 && q.offset.sy == 0)
                Decide(q.vertex, nullptr);
            return !decided;
        }
        Step(q);
        last = q;
        return !decided;
    }

    bool Answer()
    {
        if (!started)
            return false;
        if (!decided)
            Step(first);
        if (decided)
            return true;
        SetHits(hit1, hit2, nullptr, nullptr);
        return (count % 2) == 1;
    }

private:
    void Decide(G3Vertex* a, G3Vertex* b)
    {
        SetHits(hit1, hit2, a, b);
        decided = true;
    }

    // The side from the last vertex to q.
    void Step(const Probe& q)
    {
        switch (TestCrossing(last.offset, q.offset, tolerance)) {
        case CrossingResult::VertexHit:
            Decide(q.vertex, nullptr);
            break;
        case CrossingResult::EdgeHit:
            Decide(last.vertex, q.vertex);
            break;
        case CrossingResult::Count:
            ++count;
            break;
        case CrossingResult::Nothing:
            break;
        }
    }

    const int i, j;
    const double* p;
    G3Vertex** hit1;
    G3Vertex** hit2;
    const double tolerance;
    bool started = false;
    bool decided = false;
    int count = 0;
    Probe first{};
    Probe last{};
};

} // namespace

bool G3Facet::PointInFacet(int i, int j, double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2,
                           double tolerance)
{
    if (!vertices)
        return false;
    CrossingCount crossings(i, j, p, hit1, hit2, tolerance);
    while (vertices->hasNext() && crossings.Take(static_cast<G3Vertex*>(vertices->next()))) {
    }
    return crossings.Answer();
}

bool G3Facet::PointInFacet(int i, int j, double* p, G3Vertex** hit1, G3Vertex** hit2, double tolerance)
{
    CrossingCount crossings(i, j, p, hit1, hit2, tolerance);
    trelvik::detail::ForEachCorner(this, [&crossings](G3Vertex* v) { return crossings.Take(v); });
    return crossings.Answer();
}

bool G3Facet::PointInFacetXY(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(0, 1, p, vertices, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacetXZ(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(0, 2, p, vertices, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacetYZ(double* p, GIterator* vertices, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(1, 2, p, vertices, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacetXY(double* p, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(0, 1, p, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacetXZ(double* p, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(0, 2, p, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacetYZ(double* p, G3Vertex** hit1, G3Vertex** hit2)
{
    return PointInFacet(1, 2, p, hit1, hit2, G3TOL_FACET_QUERY);
}

bool G3Facet::PointInFacet(double* p, G3Vertex** hit1, G3Vertex** hit2, double* depth)
{
    const bool inside = PointInFacet(0, 1, p, hit1, hit2, G3TOL_FACET_QUERY);
    if (inside && depth)
        *depth = CalcDepth(p[0], p[1]);
    return inside;
}

// ----------------------------------------------------------- interior points

bool G3Facet::GeneratePointInFacetConcave(int i, int j, double* point, GArrayCollection* vertices)
{
    const int n = vertices ? vertices->size() : 0;
    bool onBoundary = false;
    for (int k = n - 1; k >= 0; --k) {
        const double* a = static_cast<G3Vertex*>(vertices->get(k))->GetXYZ();
        const double* b = static_cast<G3Vertex*>(vertices->get((k + 1) % n))->GetXYZ();
        const double* c = static_cast<G3Vertex*>(vertices->get((k + 2) % n))->GetXYZ();
        double g[3];
        for (int m = 0; m < 3; ++m)
            g[m] = (a[m] + b[m] + c[m]) / 3.0;
        G3Vertex* hit1 = nullptr;
        G3Vertex* hit2 = nullptr;
        GArrayCollectionIterator it(vertices);
        if (PointInFacet(i, j, g, &it, &hit1, &hit2, G3TOL_FACET_QUERY)) {
            for (int m = 0; m < 3; ++m)
                point[m] = g[m];
            if (!hit1 && !hit2)
                return true;
            onBoundary = true;
        }
    }
    return onBoundary;
}

bool G3Facet::GeneratePointInFacetConcave(int i, int j, double* point)
{
    GArrayCollection vertices(16, 64);
    GetVertices(&vertices);
    return GeneratePointInFacetConcave(i, j, point, &vertices);
}

bool G3Facet::GenerateXYPointInFacetConcave(double& x, double& y)
{
    GArrayCollection vertices(16, 64);
    GetVertices(&vertices);
    const int n = vertices.size();
    if (n == 0)
        return false;
    double yMin = VertexAt(vertices, 0)->GetY();
    double yMax = yMin;
    for (int k = 1; k < n; ++k) {
        yMin = std::min(yMin, VertexAt(vertices, k)->GetY());
        yMax = std::max(yMax, VertexAt(vertices, k)->GetY());
    }
    const double Y = kScanLineLowWeight * yMin + kScanLineHighWeight * yMax;

    // Every crossing is kept, however many holes are bridged into the facet.
    std::vector<double> crossings;
    for (int k = 0; k < n; ++k) {
        G3Vertex* P = VertexAt(vertices, (k + n - 1) % n);
        G3Vertex* Q = VertexAt(vertices, k);
        const double dP = P->GetY() - Y;
        const double dQ = Q->GetY() - Y;
        if (dP * dQ < 0.0)
            crossings.push_back(P->GetX() + (Q->GetX() - P->GetX()) * dP / (dP - dQ));
        else if (dP == 0.0)
            crossings.push_back(P->GetX());
    }
    std::sort(crossings.begin(), crossings.end(), std::greater<double>());

    // Pairs (0, 1), (2, 3), ...; an unpaired last crossing is ignored.
    double widest = 0.0;
    int best = -1;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double gap = crossings[k] - crossings[k + 1];
        if (gap > widest) {
            widest = gap;
            best = static_cast<int>(k);
        }
    }
    if (best < 0)
        return false;
    x = kGapLeftWeight * crossings[best] + kGapRightWeight * crossings[best + 1];
    y = Y;
    return true;
}

// ------------------------------------------------------------- edge queries

int G3Facet::GetIntersectionSignByEdge(G3Vertex* a, G3Vertex* b, int i, int j)
{
    double line[3];
    if (!ProjectedLine(a->GetXYZ(), b->GetXYZ(), i, j, line))
        return 0;

    GArrayCollection vertices(16, 64);
    GetVertices(&vertices);
    const int n = vertices.size();
    int at = -1;
    for (int k = 0; k < n && at < 0; ++k) {
        G3Vertex* u = VertexAt(vertices, k);
        G3Vertex* w = VertexAt(vertices, (k + 1) % n);
        if ((u == a && w == b) || (u == b && w == a))
            at = k;
    }
    if (at < 0)
        return 0;

    auto side = [&](int k) {
        const double* v = VertexAt(vertices, k)->GetXYZ();
        return ToleranceSign(line[0] * v[i] + line[1] * v[j] + line[2], G3TOL_FACET_QUERY);
    };
    int f = 0;
    for (int step = 2; step < n && f == 0; ++step)
        f = side((at + step) % n);
    int g = 0;
    for (int step = 1; step < n - 1 && g == 0; ++step)
        g = side((at - step + n) % n);

    if (f == 0 && g == 0)
        return 0;
    if (f < 0 || g < 0)
        return (f > 0 || g > 0) ? 0 : -1;
    return 1;
}

bool G3Facet::HasEdge(G3Vertex* a, G3Vertex* b)
{
    bool hasA = false;
    bool hasB = false;
    G3FacetVertexIterator it(this);
    while (it.hasNext()) {
        GObj* v = it.next();
        hasA = hasA || v == a;
        hasB = hasB || v == b;
    }
    return hasA && hasB;
}

// ------------------------------------------------------------------- cuts

int G3Facet::IntersectByPlaneConcave(double* plane, G3IntervalList* cut)
{
    CutCorners corners;
    GatherCutCorners(
        this, [plane](const double* v) { return plane[0] * v[0] + plane[1] * v[1] + plane[2] * v[2] + plane[3]; },
        &corners);
    const int n = corners.size();
    if (n == 0)
        return 0;
    cut->Clear();
    int positive = 0, negative = 0, zero = 0;
    for (const CutCorner& c : corners) {
        if (c.sign > 0)
            ++positive;
        else if (c.sign < 0)
            ++negative;
        else
            ++zero;
    }
    CutWalk(corners, cut);
    if (positive > 0 && negative > 0)
        return 1;
    if (zero > 0)
        return zero < n ? 2 : 3;
    return 0;
}

bool G3Facet::FindIntervalsLieInFacet(double* p, double* q, G3IntervalList* pieces)
{
    int x = 0, y = 1;
    GetMaxCoo(&x, &y);
    double line[3];
    if (!ProjectedLine(p, q, x, y, line))
        return false;
    CutCorners corners;
    GatherCutCorners(this, [&](const double* v) { return line[0] * v[x] + line[1] * v[y] + line[2]; }, &corners);
    if (corners.size() == 0)
        return false;

    pieces->Clear();
    CutWalk(corners, pieces);
    if (pieces->IsEmpty())
        return false;
    pieces->BuildIntervals();
    pieces->Intersect(p, q);
    return !pieces->IsEmpty();
}

bool G3Facet::FindFacetsIntersection(G3Facet* other, G3IntervalList* pieces)
{
    pieces->Clear();
    G3IntervalList found;
    // Boundary edges of `from` (bridge edges, which carry `from` on both
    // sides, are skipped) cut by `into`.
    auto collect = [&](G3Facet* from, G3Facet* into) {
        G3FacetEdgeIterator it(from);
        while (it.hasNext()) {
            G3Edge* e = static_cast<G3Edge*>(it.next());
            G3Vertex* v1 = e->GetVertex1();
            G3Vertex* v2 = e->GetVertex2();
            if (v1->GetEdgeCount(v2, from) != 1)
                continue;
            found.Clear();
            if (into->FindIntervalsLieInFacet(v1->GetXYZ(), v2->GetXYZ(), &found) && !found.IsEmpty())
                pieces->Take(&found);
        }
    };
    collect(other, this);
    if (pieces->IsEmpty())
        return false;
    collect(this, other);
    return true;
}

// ------------------------------------------------------------- ray crossings

int FacetLineIntersect(G3Facet* facet, double* p, double* q, G3Edge* skip, double* point, bool nearest)
{
    GArrayCollection edges(16, 64);
    facet->GetEdges(&edges);
    const double pq = Distance3(p, q);
    std::vector<std::array<double, 3>> counted;
    bool havePoint = false;
    double bestDistance = 0.0;
    for (int k = 0; k < edges.size(); ++k) {
        G3Edge* e = static_cast<G3Edge*>(edges.get(k));
        G3Vertex* v1 = e->GetVertex1();
        G3Vertex* v2 = e->GetVertex2();
        // Without an edge to skip, nothing is skipped.
        if (skip) {
            if (e == skip)
                continue;
            G3Vertex* s1 = skip->GetVertex1();
            G3Vertex* s2 = skip->GetVertex2();
            const GObj* o1 = s1;
            const GObj* o2 = s2;
            if ((v1->Equals(o1) && v2->Equals(o2)) || (v1->Equals(o2) && v2->Equals(o1)))
                continue;
        }
        double X[3];
        if (Line3Intersect(v1->GetXYZ(), v2->GetXYZ(), p, q, &X[0], &X[1], &X[2]) != 1)
            continue;
        const double length = Distance3(v1->GetXYZ(), v2->GetXYZ());
        if (!(Distance3(X, v1->GetXYZ()) <= length && Distance3(X, v2->GetXYZ()) <= length))
            continue;
        const double pX = Distance3(p, X);
        const double qX = Distance3(q, X);
        const bool onRay = (pq >= pX && pq >= qX) || pX >= qX;
        if (onRay) {
            bool seen = false;
            for (const std::array<double, 3>& c : counted)
                seen = seen || G3Point::Equals(c.data(), X);
            if (!seen)
                counted.push_back({X[0], X[1], X[2]});
        }
        if (point && pX >= qX) {
            const bool better = !havePoint || (nearest ? pX < bestDistance : pX > bestDistance);
            if (better) {
                havePoint = true;
                bestDistance = pX;
                point[0] = X[0];
                point[1] = X[1];
                point[2] = X[2];
            }
        }
    }
    return static_cast<int>(counted.size());
}
