// G3LandscapeHandler: construction and the flat-region contours.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofGenerator.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>

using namespace trelvik::detail;

namespace {

// A closed contour needs three corners and the repeated first point.
constexpr int kMinContourPoints = 4;

G3Point* PointAt(GArrayCollection* c, int i) { return static_cast<G3Point*>(c->get(i)); }

// Frees each point of the contour before the list itself, so the contour must own its points.
void DeleteContour(GArrayCollection* contour)
{
    DeleteItems(contour);
    delete contour;
}

}  // namespace

G3LandscapeHandler::G3LandscapeHandler()
    : m_FlatRegionOffset(0.0), m_pfnBatchNotify(nullptr), m_pfnFacetFilter(nullptr), m_pCurrentContour(nullptr)
{
}

G3LandscapeHandler::~G3LandscapeHandler()
{
    for (int i = 0; i < m_Contours.size(); ++i)
        DeleteContour(static_cast<GArrayCollection*>(m_Contours.get(i)));
    m_Contours.clear();
    if (m_pCurrentContour != nullptr)
        DeleteContour(m_pCurrentContour);
}

void G3LandscapeHandler::StartContour()
{
    if (m_pCurrentContour != nullptr)
        DeleteContour(m_pCurrentContour);
    m_pCurrentContour = new GArrayCollection();
}

void G3LandscapeHandler::AddContourVertex(double x, double y, double z)
{
    if (m_pCurrentContour == nullptr)
        return;
    auto* p = new G3Point(x, y, z);
    // Only a repeat of the immediately preceding point is dropped, e.g. (1,2,3) added twice in a
    // row is stored once; the closing point equal to the first is still kept, since other points
    // lie between them.
    if (m_pCurrentContour->size() > 0 && PointAt(m_pCurrentContour, m_pCurrentContour->size() - 1)->Equals(p)) {
        delete p;
        return;
    }
    m_pCurrentContour->add(p);
}

bool G3LandscapeHandler::EndContour()
{
    GArrayCollection* contour = m_pCurrentContour;
    if (contour == nullptr)
        return false;
    // Detached before the checks, so every outcome leaves no contour under construction and a
    // rejected one is not kept for another try.
    m_pCurrentContour = nullptr;
    // A closed triangle has exactly four points: p0, p1, p2 and p0 again.
    if (contour->size() < kMinContourPoints) {
        DeleteContour(contour);
        return false;
    }
    // Made clockwise before the crossing test, so every stored contour has the same turning
    // direction.
    if (G3RoofGenerator::GetClockWiseDirection(contour) < 0)
        ReverseContour(contour);
    if (IsContourSelfIntersecting(contour)) {
        DeleteContour(contour);
        return false;
    }
    m_Contours.add(contour);
    return true;
}

bool G3LandscapeHandler::PointInContour(GArrayCollection* contours, double x, double y)
{
    if (contours == nullptr)
        return false;
    for (int i = 0; i < contours->size(); ++i) {
        auto* c = static_cast<GArrayCollection*>(contours->get(i));
        if (c != nullptr && PointInContour2D(c, x, y))
            return true;
    }
    return false;
}

bool G3LandscapeHandler::OffsetContour(GArrayCollection* contour, GArrayCollection* out, double width)
{
    if (contour == nullptr || out == nullptr)
        return false;
    const int n = contour->size();
    if (n < 3)
        return false;
    G3Point* first = nullptr;
    // The corner at b = p(i+1) joins segment a-b to b-c. When b is the closing point (i+2 == n), c
    // wraps to p(1), because p(n-1) repeats p(0). For a closed square of five points, i = 3 gives
    // a = p3, b = p4, c = p1.
    for (int i = 0; i < n - 1; ++i) {
        G3Point* a = PointAt(contour, i);
        G3Point* b = PointAt(contour, i + 1);
        G3Point* c = PointAt(contour, i + 2 == n ? 1 : i + 2);
        double a1[3], b1[3], b2[3], c2[3];
        if (!OffsetSegment(a, b, width, a1, b1) || !OffsetSegment(b, c, width, b2, c2))
            continue;
        G3Point pa1(a1), pb1(b1), pb2(b2), pc2(c2);
        double t = 0.0, u = 0.0;
        if (!LinesIntersect2D(&pa1, &pb1, &pb2, &pc2, &t, &u))
            continue;
        // The corner lies on the first moved segment: t = 0 gives b1 and t = 1 gives a1. Its z is
        // taken from a, not from the offset results.
        auto* corner = new G3Point(b1[0] * (1.0 - t) + a1[0] * t, b1[1] * (1.0 - t) + a1[1] * t, a->GetZ());
        out->add(corner);
        if (first == nullptr)
            first = corner;
    }
    if (first == nullptr)
        return false;
    // A separate copy, so out owns each point once and can delete them one by one.
    out->add(new G3Point(first->GetX(), first->GetY(), first->GetZ()));
    return true;
}
