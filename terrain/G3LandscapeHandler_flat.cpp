// G3LandscapeHandler: flat regions cut into a terrain, and the cover that
// closes a terrain into a solid down to z = 0.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>
#include <trelvik/operations/detail/G3OrientBoxes.h>
#include <trelvik/terrain/G3LandscapeTolerance.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>
#include <trelvik/terrain/detail/G3LandscapeContourIndex.h>
#include <trelvik/terrain/detail/G3LandscapeOutline.h>

using namespace trelvik::detail;

namespace {

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

void ClearDoubleSided(G3Surface* s)
{
    for (int i = 0; i < s->GetFacetCount(); ++i)
        FacetAt(s, i)->ClearDoubleSided();
}

// The host's batch bracket around facets added to one of its surfaces.
class BatchNotice {
public:
    explicit BatchNotice(void (*notify)(int)) : m_Notify(notify)
    {
        if (m_Notify != nullptr)
            m_Notify(1);
    }
    ~BatchNotice()
    {
        if (m_Notify != nullptr)
            m_Notify(0);
    }
    BatchNotice(const BatchNotice&) = delete;
    BatchNotice& operator=(const BatchNotice&) = delete;

private:
    void (*m_Notify)(int);
};

// Visible and form-making on open edges and everywhere without a filter;
// between two facets that the filter tells apart visible and form-making,
// between two it does not, form-making only.
void SetCoverEdgeFlags(G3Surface* terrain, int (*filter)(G3Facet*))
{
    GArrayCollection* edges = terrain->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i) {
        auto* e = static_cast<G3Edge*>(edges->get(i));
        e->ClearVisible();
        e->ClearFormMaking();
        if (e->GetFacet1() == nullptr || e->GetFacet2() == nullptr || filter == nullptr) {
            e->SetVisible();
            e->SetFormMaking();
            continue;
        }
        e->SetFormMaking();
        if ((filter(e->GetFacet1()) != 0) != (filter(e->GetFacet2()) != 0))
            e->SetVisible();
    }
}

}  // namespace

void G3LandscapeHandler::SurfaceCover(G3Surface* terrain)
{
    if (terrain == nullptr)
        return;
    GArrayCollection* vertices = terrain->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i)
        static_cast<G3Vertex*>(vertices->get(i))->SetExData(nullptr);

    std::vector<G3Edge*> open = CollectBoundaryEdges(terrain);
    if (open.empty())
        return;

    // The terrain and its skirts are oriented twice, open and then closed by
    // the cover: the second may rest on what the first found.
    OrientClosingScope closingScope;
    // A terrain that was repaired while open has double-sided facets; the
    // orientation spreads only between facets of one kind, so the terrain is
    // made single-sided like the skirts before it is oriented with them.
    ClearDoubleSided(terrain);
    {
        BatchNotice batch(m_pfnBatchNotify);
        for (G3Edge* e : open) {
            G3Vertex* p = e->GetVertex1();
            G3Vertex* q = e->GetVertex2();
            G3Vertex* skirt[4] = {terrain->AddVertex(p->GetX(), p->GetY(), 0.0), p, q,
                                  terrain->AddVertex(q->GetX(), q->GetY(), 0.0)};
            terrain->AddFacet(4, skirt, 1);
        }
    }
    // Welds the skirts' coincident bottom corners and orients the facets.
    terrain->Update(G3Surface::CHECK_LEVEL_WELD);
    SetCoverEdgeFlags(terrain, m_pfnFacetFilter);

    open = CollectBoundaryEdges(terrain);
    if (!open.empty()) {
        std::vector<G3Vertex*> outline = WalkOutline(open);
        // The cover passes its first edge against the facet beside it, so
        // that the solid is oriented consistently across the seam.
        G3Edge* first = open.front();
        G3Facet* beside = first->GetFacet1() != nullptr ? first->GetFacet1() : first->GetFacet2();
        if (beside != nullptr && beside->GetMoveDirection(first))
            std::reverse(outline.begin(), outline.end());
        {
            BatchNotice batch(m_pfnBatchNotify);
            G3Facet* cover = terrain->AddFacet(static_cast<int>(outline.size()), outline.data(), 1);
            // The host's batch bracket may change the terrain: then the
            // closed solid is oriented afresh.
            if (m_pfnBatchNotify == nullptr)
                OrientClosingScope::ClosedBy(terrain, cover);
        }
        // Update made every facet double-sided while the terrain was open.
        // Counted single-sided, the surface is closed when the cover closed
        // the skirts' only bottom loop: then it is a solid, which has no
        // double-sided facet and faces outward. Other open loops keep it an
        // open surface, whose facets are all double-sided, the cover too.
        ClearDoubleSided(terrain);
        if (terrain->GetClosed())
            terrain->OrientNormals2(true);
        else
            terrain->ExtendDoubleSidedFacets();
    }

    if (m_pfnFacetFilter != nullptr) {
        GArrayCollection rejected(256, 1024);
        for (int i = 0; i < terrain->GetFacetCount(); ++i)
            if (m_pfnFacetFilter(FacetAt(terrain, i)) == 0)
                rejected.add(FacetAt(terrain, i));
        terrain->AverageNormalsByPlanes(&rejected);
    }
}

// --- flat regions -------------------------------------------------------------

namespace {

G3Point* ContourPoint(GArrayCollection* c, int i) { return static_cast<G3Point*>(c->get(i)); }

// Mean plan (x-y) length of the surface's edges; 0 without edges.
double MeanPlanEdgeLength(G3Surface* s)
{
    GArrayCollection* edges = s->GetEdgeList();
    if (edges->size() == 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < edges->size(); ++i)
        sum += static_cast<G3Edge*>(edges->get(i))->GetSize(0, 1);
    return sum / edges->size();
}

// A new contour with every segment of c divided into pieces no longer than
// step, closed by a copy of its first point. Segments shorter than the
// densifying tolerance are kept whole.
GArrayCollection* DensifyContour(GArrayCollection* c, double step)
{
    auto* out = new GArrayCollection();
    for (int r = 0; r + 1 < c->size(); ++r) {
        G3Point* p = ContourPoint(c, r);
        G3Point* q = ContourPoint(c, r + 1);
        double v[3];
        V3Diff(q->GetXYZ(), p->GetXYZ(), v);
        const double len = V3Length(v);
        int pieces = 1;
        if (len >= G3LAND_TOL_SEGMENT && step > 0.0 && std::isfinite(len / step))
            pieces = std::max(1, static_cast<int>(std::ceil(len / step)));
        for (int k = 0; k < pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            out->add(new G3Point(p->GetX() + t * v[0], p->GetY() + t * v[1], p->GetZ() + t * v[2]));
        }
    }
    if (out->size() > 0) {
        G3Point* first = ContourPoint(out, 0);
        out->add(new G3Point(first->GetX(), first->GetY(), first->GetZ()));
    }
    return out;
}

// The vertical prism over the closed contour o from zlow to zhigh, welded
// and oriented as a solid.
G3Surface* MakePrism(GArrayCollection* o, double zlow, double zhigh)
{
    auto* prism = new G3Surface();
    const int m = o->size();
    std::vector<G3Vertex*> top(m), bottom(m);
    for (int r = 0; r + 1 < m; ++r) {
        G3Point* a = ContourPoint(o, r);
        G3Point* b = ContourPoint(o, r + 1);
        G3Vertex* side[4] = {prism->AddVertex(a->GetX(), a->GetY(), zlow), prism->AddVertex(a->GetX(), a->GetY(), zhigh),
                             prism->AddVertex(b->GetX(), b->GetY(), zhigh), prism->AddVertex(b->GetX(), b->GetY(), zlow)};
        prism->AddFacet(4, side, 1);
        bottom[r] = side[0];
        top[r] = side[1];
        top[r + 1] = side[2];
        bottom[r + 1] = side[3];
    }
    // The caps leave out the closing corner, which lies on the first: the
    // weld below would collapse its edge anyway.
    prism->AddFacet(m - 1, top.data(), 1);
    prism->AddFacet(m - 1, bottom.data(), 1);
    prism->Update(G3Surface::CHECK_LEVEL_WELD);
    return prism;
}

// Keeps the triangles of fill whose centroid lies inside the contour o.
void KeepTrianglesInside(G3Surface* fill, GArrayCollection* o)
{
    const ContourCrossingIndex inside(o);
    std::vector<G3Facet*> outside;
    G3Vertex* corners[3];
    for (int i = 0; i < fill->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(fill, i);
        // Counted first: corners has room for a triangle only.
        if (f->GetVertexCount() != 3)
            continue;
        f->GetVertices(corners);
        const double cx = (corners[0]->GetX() + corners[1]->GetX() + corners[2]->GetX()) / 3.0;
        const double cy = (corners[0]->GetY() + corners[1]->GetY() + corners[2]->GetY()) / 3.0;
        if (!inside.Inside(cx, cy))
            outside.push_back(f);
    }
    for (G3Facet* f : outside)
        fill->RemoveFacet(f);
    if (!outside.empty())
        fill->RemoveUnused();
}

}  // namespace

G3Surface* G3LandscapeHandler::ApplyFlatRegion(G3Surface* terrain)
{
    if (terrain == nullptr || m_Contours.size() == 0 || std::fabs(m_FlatRegionOffset) < G3LAND_TOL_BAND)
        return nullptr;
    terrain->Update(G3Surface::CHECK_LEVEL_WELD);
    if (terrain->GetEdgeList()->size() == 0)
        return nullptr;
    const double step = MeanPlanEdgeLength(terrain);
    for (int i = 0; i < m_Contours.size(); ++i) {
        auto* old = static_cast<GArrayCollection*>(m_Contours.get(i));
        m_Contours.put(i, DensifyContour(old, step));
        DeleteItems(old);
        delete old;
    }

    auto* result = static_cast<G3Surface*>(terrain->Duplicate());
    for (int c = 0; c < m_Contours.size(); ++c) {
        auto* contour = static_cast<GArrayCollection*>(m_Contours.get(c));
        GEnvelope box;
        result->FormEnvelope(&box);
        const double zlow = box.GetMinZ() - 1.0;
        const double zhigh = box.GetMaxZ() + 1.0;

        GArrayCollection outer;
        if (!OffsetContour(contour, &outer, m_FlatRegionOffset)) {
            DeleteItems(&outer);
            continue;
        }
        G3Surface* prism = MakePrism(&outer, zlow, zhigh);
        G3IntervalList cuts;
        G3Surface* cut = nullptr;
        {
            G3BooleanCalculator calculator;
            calculator.SetIntersectionList(&cuts);
            cut = calculator.Sub(result, prism);
        }
        if (cut == nullptr) {
            DeleteItems(&outer);
            return nullptr;
        }
        result = cut;

        // The fill joins the cut line (in the Boolean's working scale) to
        // the contour.
        G3TriInterface fill;
        GArrayCollection* pieces = cuts.GetIntervalList();
        for (int i = pieces->size() - 1; i >= 0; --i) {
            auto* piece = static_cast<G3Interval*>(pieces->get(i));
            double p[3], q[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = piece->GetXYZ1(k) / kBooleanScale;
                q[k] = piece->GetXYZ2(k) / kBooleanScale;
            }
            G3TVertex* a = fill.AddVertex(p);
            G3TVertex* b = fill.AddVertex(q);
            fill.AddEdge(a, b);
        }
        for (int r = 0; r + 1 < contour->size(); ++r) {
            G3TVertex* a = fill.AddVertex(ContourPoint(contour, r)->GetXYZ());
            G3TVertex* b = fill.AddVertex(ContourPoint(contour, r + 1)->GetXYZ());
            fill.AddEdge(a, b);
        }
        fill.MakeTriangulation();
        G3Surface* triangles = fill.GetSurface();
        // The hull of the cut line and the contour also reaches over the
        // terrain where the cut line is not convex: only the triangles inside
        // the band's outer line fill the hole.
        KeepTrianglesInside(triangles, &outer);
        {
            BatchNotice batch(m_pfnBatchNotify);
            result->Copy(triangles);
        }
        delete triangles;
        // Welding alone leaves a seam open where the cut left a vertex on an
        // edge of an uncut neighbour (a prism corner on a terrain edge): the
        // edges are split at such vertices too, then the doubled edges join.
        result->RemoveEqualsVertexAndDivideEdges();
        result->RemoveNonManifoldEdges();
        // The fill came facing up and single-sided into a terrain that the
        // repair left oriented and, while open, double-sided: the whole is
        // oriented again and made alike.
        ClearDoubleSided(result);
        result->OrientNormals2(false);
        if (!result->GetClosed())
            result->ExtendDoubleSidedFacets();
        DeleteItems(&outer);
    }
    return result;
}
