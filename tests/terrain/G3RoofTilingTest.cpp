// Roofs over outlines whose sweep has near-degenerate moments: thin spikes,
// fast corners whose events lie within the level tolerance of another
// event, and sliver faces. Whatever the outline, a roof over a simple
// outline covers its plan exactly once: every face lies in the slope plane
// of its outline edge, faces do not overlap in plan, their plan areas sum to
// the outline's area, and each outline edge is the eaves of its own face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofGenerator.h>

#include "G3RoofTestSupport.h"
#include "support/SurfaceChecker.h"

using namespace roof_test;

namespace {

struct XY {
    double x, y;
};
typedef std::vector<XY> Polygon;

// The roof's length tolerance: corners this close are one point.
const double kLength = 1e-6;

double Cross(const XY& o, const XY& a, const XY& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double SignedArea(const Polygon& p) {
    double a = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const XY& u = p[k];
        const XY& v = p[(k + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2.0;
}

Polygon PlanOf(G3Facet* f) {
    std::vector<G3Vertex*> v(f->GetVertexCount());
    const int n = f->GetVertices(v.data());
    Polygon p;
    for (int k = 0; k < n; ++k) p.push_back({v[k]->GetX(), v[k]->GetY()});
    return p;
}

bool StrictlyInside(const XY& a, const XY& b, const XY& c, const XY& p) {
    return Cross(a, b, p) > 0.0 && Cross(b, c, p) > 0.0 && Cross(c, a, p) > 0.0;
}

// Triangles of a simple polygon (made counter-clockwise) by ear clipping;
// vertices on the line of their neighbours are dropped without a triangle.
std::vector<std::array<XY, 3>> Triangles(Polygon p) {
    if (SignedArea(p) < 0.0) std::reverse(p.begin(), p.end());
    std::vector<std::array<XY, 3>> out;
    while (p.size() >= 3) {
        const std::size_t n = p.size();
        bool clipped = false;
        for (std::size_t i = 0; i < n && !clipped; ++i) {
            const XY& a = p[(i + n - 1) % n];
            const XY& b = p[i];
            const XY& c = p[(i + 1) % n];
            if (Cross(a, b, c) <= 0.0) continue;
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k)
                if (k != i && k != (i + n - 1) % n && k != (i + 1) % n && StrictlyInside(a, b, c, p[k])) empty = false;
            if (!empty) continue;
            out.push_back({a, b, c});
            p.erase(p.begin() + static_cast<long>(i));
            clipped = true;
        }
        if (clipped) continue;
        // No ear: drop the flattest corner.
        std::size_t flat = 0;
        double best = HUGE_VAL;
        for (std::size_t i = 0; i < n; ++i) {
            const double c = std::fabs(Cross(p[(i + n - 1) % n], p[i], p[(i + 1) % n]));
            if (c < best) best = c, flat = i;
        }
        p.erase(p.begin() + static_cast<long>(flat));
    }
    return out;
}

// The interiors of two triangles overlap by more than margin on every
// separating axis.
bool TrianglesOverlap(const std::array<XY, 3>& s, const std::array<XY, 3>& t, double margin) {
    for (const auto* tri : {&s, &t}) {
        for (int e = 0; e < 3; ++e) {
            const XY& a = (*tri)[e];
            const XY& b = (*tri)[(e + 1) % 3];
            const double nx = b.y - a.y, ny = a.x - b.x;
            const double len = std::hypot(nx, ny);
            if (len == 0.0) return false;
            double s0 = HUGE_VAL, s1 = -HUGE_VAL, t0 = HUGE_VAL, t1 = -HUGE_VAL;
            for (const XY& p : s) {
                const double d = (p.x * nx + p.y * ny) / len;
                s0 = std::min(s0, d), s1 = std::max(s1, d);
            }
            for (const XY& p : t) {
                const double d = (p.x * nx + p.y * ny) / len;
                t0 = std::min(t0, d), t1 = std::max(t1, d);
            }
            if (s1 <= t0 + margin || t1 <= s0 + margin) return false;
        }
    }
    return true;
}

std::string Text(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.12g", x);
    return buffer;
}

bool PointInPolygon(const Polygon& p, double x, double y) {
    bool in = false;
    for (std::size_t k = 0, j = p.size() - 1; k < p.size(); j = k++)
        if ((p[k].y > y) != (p[j].y > y) && x < (p[j].x - p[k].x) * (y - p[k].y) / (p[j].y - p[k].y) + p[k].x)
            in = !in;
    return in;
}

// Everything a sound roof over the simple outline o must be; an empty
// string when it is.
std::string RoofFaults(G3Surface* s, const Outline& o) {
    std::string faults;
    const int n = static_cast<int>(o.points.size());
    const bool clockwise = o.SignedArea() < 0.0;
    const double area = std::fabs(o.SignedArea());
    Polygon outline;
    for (const auto& p : o.points) outline.push_back({p->GetX(), p->GetY()});

    double sum = 0.0;
    std::vector<std::vector<std::array<XY, 3>>> triangles;
    std::vector<std::vector<bool>> eaves(static_cast<std::size_t>(n), std::vector<bool>(2, false));
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        const Polygon plan = PlanOf(f);
        const double a = SignedArea(plan);
        if (!(a > 0.0)) faults += "facet " + std::to_string(i) + " is not a face seen from above; ";
        sum += a;
        triangles.push_back(Triangles(plan));
        // In the slope plane of its outline edge.
        const long tag = G3RoofGenerator::GetFacetIndex(f);
        if (tag < 1 || tag > n) {
            faults += "facet " + std::to_string(i) + " has no edge tag; ";
            continue;
        }
        const int k = static_cast<int>(tag - 1);
        G3Point* from = clockwise ? o.points[(k + n - 1) % n].get() : o.points[(k + 1) % n].get();
        G3Point* to = o.points[k].get();
        double plane[4];
        CalcPitchPlane(from, to, *o.angles[k], plane);
        std::vector<G3Vertex*> v(f->GetVertexCount());
        const int m = f->GetVertices(v.data());
        for (int c = 0; c < m; ++c) {
            const double* p = v[c]->GetXYZ();
            if (std::fabs(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3]) > 1e-9) {
                faults += "facet " + std::to_string(i) + " leaves the plane of edge " + std::to_string(k) + "; ";
                break;
            }
        }
        // Its eaves: both ends of the outline edge are corners at z = 0.
        for (int c = 0; c < m; ++c) {
            if (std::fabs(v[c]->GetZ()) > 1e-12) continue;
            if (G3Point::Equals(v[c]->GetXYZ(), from->GetXYZ(), 1e-12)) eaves[k][0] = true;
            if (G3Point::Equals(v[c]->GetXYZ(), to->GetXYZ(), 1e-12)) eaves[k][1] = true;
        }
    }
    for (int k = 0; k < n; ++k)
        if (!eaves[k][0] || !eaves[k][1]) faults += "outline edge " + std::to_string(k) + " is no face's eaves; ";
    // Corners closer than the length tolerance are one corner, so faces may
    // disagree by slivers that thin along their shared edges.
    double perimeter = 0.0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const XY& u = outline[k];
        const XY& w = outline[(k + 1) % outline.size()];
        perimeter += std::hypot(w.x - u.x, w.y - u.y);
    }
    if (std::fabs(sum - area) > kLength * perimeter)
        faults += "plan areas sum to " + Text(sum) + " for an outline of " + Text(area) + "; ";
    // Within the outline, and no two faces over one point.
    const double margin = kLength;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (const auto& t : triangles[i]) {
            const double cx = (t[0].x + t[1].x + t[2].x) / 3.0, cy = (t[0].y + t[1].y + t[2].y) / 3.0;
            if (std::fabs(Cross(t[0], t[1], t[2])) > 1e-12 && !PointInPolygon(outline, cx, cy)) {
                faults += "facet " + std::to_string(i) + " reaches outside the outline; ";
                break;
            }
        }
        for (std::size_t j = i + 1; j < triangles.size(); ++j)
            for (const auto& t : triangles[i])
                for (const auto& u : triangles[j])
                    if (TrianglesOverlap(t, u, margin)) {
                        faults += "facets " + std::to_string(i) + " and " + std::to_string(j) + " overlap; ";
                        goto nextPair;
                    }
    nextPair:;
    }
    const std::string topology = trelvik_test::CheckTopology(s);
    if (!topology.empty()) faults += topology;
    return faults;
}

void FromRows(const std::vector<std::array<double, 3>>& rows, Outline* o) {
    for (const auto& r : rows) o->Add(r[0], r[1], r[2]);
}

}  // namespace

// Shrunk outlines, each keeping one of the moments that broke the roof:
// - a long thin spike left when a short edge vanishes (the spike's sides
//   point opposite ways within the cosine margin of the parallel test, and
//   dropping its tip put the next edge's slope plane on a segment running
//   against it: faces overlapped by a tenth of the plan);
// - a fast reflex corner reaching an edge less than the level tolerance
//   above a candidate height at which it still crossed that edge;
// - a short edge vanishing less than the level tolerance above a level at
//   which it was still longer than the length tolerance (it then ran
//   backwards);
// - a sliver face whose corner at a level lay on the line of its
//   neighbours, so that its next band found no edge to join.
TEST(G3RoofTiling, DegenerateSweepMomentsStillTileThePlan) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> rows;
    };
    const double s1 = 0.93857953103252323, s2 = 0.35619418824855709, s3 = 0.62743470434065118;
    const std::vector<Case> cases = {
        {"thin spike",
         {{0.072955454021287905, 1.0136075378479052, s1},
          {-0.50837804389772623, 2.0935970275271991, s1},
          {-1.5329453988666673, 1.4157316905007933, s1},
          {-1.0301175202463602, 0.48094849710609949, s1},
          {-0.73632781464913366, -1.2831891447493162, s1},
          {0.95945225623885755, -0.28378661668367278, s1}}},
        {"fast corner just above a candidate",
         {{1.950709673564246, 0.10666331110383657, s2},
          {2.0641157848522087, 1.0163822280286428, s2},
          {-1.8729735960756249, 1.0937926381042187, s2},
          {-2.6375242479236607, -0.98527069625142472, s2},
          {-0.99917463755851477, -0.80016626776849553, s2},
          {-1.623170659047283, -1.3693381728110383, s2},
          {-0.25627990963619363, -0.97773276630343042, s2},
          {0.45859222720964199, -0.98480507905868031, s2},
          {1.5260904732890026, -2.0016717247690066, s2},
          {1.6938348727935029, -1.8171861724168255, s2}}},
        {"edge vanishing just above a level",
         {{0.34492011506323472, 1.4675411760371968, 0.35979265871034294},
          {0.18592949651894708, 0.81644983642700109, 0.62737609605664524},
          {0.30329281319633794, 2.5010761388498666, 0.76909106537172556},
          {-0.99214753228842167, 1.2305624005247793, 1.0161069951294655},
          {-2.2611145277558311, 1.3346026050968955, 0.39751209149470246},
          {-2.373133443861819, 0.80304083315813635, 0.36922911858342156},
          {-1.6575243230113912, -0.055575008242214861, 0.41459240719917917},
          {-2.6278601604220766, -0.32077422607455203, 0.78237217647226442},
          {-1.0925123168488602, -1.8271394479352236, 0.92302693341750142},
          {-0.55136357341051268, -1.0873071356371298, 0.36656160585151631},
          {0.80227723274837826, -0.79960938194801912, 0.75672772187792936}}},
        {"sliver face",
         {{-0.60436682245602358, 0.78396572687250066, s3},
          {-2.8944333503477679, -0.74412713570361955, s3},
          {-0.69296476473884927, -0.49379914484116755, s3},
          {-2.2330672669659242, -1.7116442993674457, s3},
          {-1.0671580484681105, -1.1611387558927198, s3},
          {-0.55353241179398827, -0.75499669242904932, s3},
          {-1.3684928048261822, -2.3655839309704603, s3},
          {1.9609887010801994, -0.86462530367969903, s3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outline o;
        FromRows(c.rows, &o);
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        EXPECT_EQ(out.GetFacetCount(), static_cast<int>(c.rows.size())) << "one face per outline edge";
        EXPECT_EQ(RoofFaults(&out, o), "");
    }
}

// Random star-shaped outlines of 20 to 24 points, one slope for all sides
// or one per side: about one in twenty-five of them used to come out with
// overlapping or missing faces while the generator reported success.
TEST(G3RoofTiling, RandomStarOutlinesAreCoveredOnce) {
    std::mt19937 random(20261216u);
    auto unit = [&random]() { return static_cast<double>(random()) / 4294967296.0; };
    for (int trial = 0; trial < 400; ++trial) {
        const bool oneSlope = trial % 2 == 0;
        const int n = 20 + static_cast<int>(unit() * 5.0);
        std::vector<double> turn(static_cast<std::size_t>(n));
        for (double& t : turn) t = unit() * 2.0 * M_PI;
        std::sort(turn.begin(), turn.end());
        const double slope = 0.3 + unit();
        Outline o;
        for (double t : turn) {
            const double r = 0.8 + 2.2 * unit();
            o.Add(r * std::cos(t), r * std::sin(t), oneSlope ? slope : 0.3 + unit());
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        EXPECT_EQ(RoofFaults(&out, o), "");
    }
}
