// G3LandscapeHandler: flat regions cut into a terrain, and the cover that
// closes a terrain into a solid down to z = 0.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <algorithm>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>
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
            terrain->AddFacet(static_cast<int>(outline.size()), outline.data(), 1);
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
