// G3LandscapeHandler: the smoothing dispatch and the two first-order
// methods, which predict new points from estimated vertex normals.
#include <trelvik/terrain/G3LandscapeHandler.h>

#include <algorithm>
#include <vector>

#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TVertex.h>

using namespace trelvik::detail;

namespace {

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

// The normal record of v: its scratch object when that is a point (a normal
// the host left there counts).
const G3Point* NormalRecord(G3Vertex* v) { return dynamic_cast<const G3Point*>(v->GetExData()); }

// Gives every vertex of s that has facets and no scratch link its scaled
// normal as record. With poly-edges set, out receives a two-point poly-edge
// along each such normal.
void EstimateNormals(G3Surface* s, G3Surface* out)
{
    for (int i = 0; i < s->GetVertexList()->size(); ++i) {
        G3Vertex* v = VertexAt(s, i);
        if (v->GetExData() != nullptr)
            continue;
        double n[3];
        if (!ScaledVertexNormal(v, n))
            continue;
        v->SetExData(new G3Normal(n));
        if (out != nullptr) {
            G3Vertex* ends[2] = {out->AddVertex(v->GetX(), v->GetY(), v->GetZ()),
                                 out->AddVertex(v->GetX() + n[0], v->GetY() + n[1], v->GetZ() + 1.0)};
            out->AddPolyEdge(2, ends);
        }
    }
}

// Calls visit(abc, normals) for every facet of s whose first three vertices
// (in loop order) all carry a normal record; facets of fewer vertices, or
// with a corner the estimate gave no normal, are passed over.
template <class Visit>
void ForEachNormalTriangle(G3Surface* s, Visit visit)
{
    GArrayCollection corners;
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < facets->size(); ++i) {
        corners.clear();
        static_cast<G3Facet*>(facets->get(i))->GetVertices(&corners);
        if (corners.size() < 3)
            continue;
        G3Vertex* abc[3];
        const G3Point* normals[3];
        bool complete = true;
        for (int k = 0; k < 3; ++k) {
            abc[k] = static_cast<G3Vertex*>(corners.get(k));
            normals[k] = NormalRecord(abc[k]);
            complete = complete && normals[k] != nullptr;
        }
        if (complete)
            visit(abc, normals);
    }
}

// Deletes the scratch objects of old's vertices that no vertex of kept
// names (every one when kept is null), each once, and clears old's links:
// old is about to be deleted, and kept shares the records of the points
// they have in common. They are deleted in address order: the pool gets its
// slots back chunk by chunk instead of in the scattered order of the
// vertices.
void ReleaseRecordsNotIn(G3Surface* old, G3Surface* kept)
{
    const LinkedObjects used(kept);
    std::vector<GObj*> doomed;
    GArrayCollection* vertices = old->GetVertexList();
    const int n = vertices->size();
    doomed.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i + 8 < n)
            __builtin_prefetch(vertices->get(i + 8));
        G3Vertex* v = VertexAt(old, i);
        GObj* r = v->GetExData();
        v->SetExData(nullptr);
        if (r != nullptr && !used.Contains(r))
            doomed.push_back(r);
    }
    // Several of old's vertices may name one object: it goes once.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (GObj* r : doomed)
        delete r;
}

// The caller's surface lent to the first pass. A pass reads its input's
// geometry and topology and writes only the facet planes (it recomputes
// them) and the vertices' scratch links (the records it hangs there), so
// the first pass can run on the caller's surface itself instead of on a
// full duplicate: the duplicate has the same elements in the same pools,
// loops and rings, so the pass computes the same result from it, and it
// costs a copy of every element. The planes and links are saved when the
// surface is lent and put back when it is returned (also when a pass
// throws); the links are cleared for the pass, as on the duplicate.
class LentSurface {
public:
    explicit LentSurface(G3Surface* surface) : m_Surface(surface)
    {
        GArrayCollection* vertices = surface->GetVertexList();
        m_Links.reserve(static_cast<std::size_t>(vertices->size()));
        for (int i = 0; i < vertices->size(); ++i) {
            G3Vertex* v = VertexAt(surface, i);
            m_Links.push_back(v->GetExData());
            v->SetExData(nullptr);
        }
        GArrayCollection* facets = surface->GetFacetList();
        m_Planes.reserve(4 * static_cast<std::size_t>(facets->size()));
        for (int i = 0; i < facets->size(); ++i) {
            const double* p = static_cast<G3Facet*>(facets->get(i))->GetPlane();
            m_Planes.insert(m_Planes.end(), p, p + 4);
        }
    }
    ~LentSurface() { GiveBack(); }
    LentSurface(const LentSurface&) = delete;
    LentSurface& operator=(const LentSurface&) = delete;

    // Puts the saved planes and links back; once only.
    void GiveBack()
    {
        if (m_Surface == nullptr)
            return;
        GArrayCollection* facets = m_Surface->GetFacetList();
        for (int i = 0; i < facets->size(); ++i) {
            double* p = static_cast<G3Facet*>(facets->get(i))->GetPlane();
            std::copy_n(m_Planes.data() + 4 * static_cast<std::size_t>(i), 4, p);
        }
        for (int i = 0; i < m_Surface->GetVertexList()->size(); ++i)
            VertexAt(m_Surface, i)->SetExData(m_Links[static_cast<std::size_t>(i)]);
        m_Surface = nullptr;
    }

private:
    G3Surface* m_Surface;
    std::vector<GObj*> m_Links;
    std::vector<double> m_Planes;
};

}  // namespace

G3Surface* G3LandscapeHandler::LandscapeSmoothing(G3Surface* surface, int method, int count)
{
    if (surface == nullptr)
        return nullptr;
    if (method < 1 || method > 4 || count <= 0) {
        auto* copy = static_cast<G3Surface*>(surface->Duplicate());
        // The duplicate's links name the source's objects.
        ResetVertexExData(copy);
        return copy;
    }
    const bool secondOrder = method == 3 || method == 4;
    // The records of a single second-order pass on the lent surface: that
    // pass's result keeps none, so they live in one array that goes with
    // the call, instead of a million pooled objects made and deleted one by
    // one. Declared before the lent surface, whose links name them until it
    // is given back.
    std::vector<G3Derivative> lentRecords;
    const bool stored = secondOrder && count == 1;
    LentSurface lent(surface);
    G3Surface* s = surface;
    for (int pass = 0; pass < count && s != nullptr; ++pass) {
        G3Surface* next = nullptr;
        if (method == 1)
            next = SmoothSurface(s);
        else if (method == 2)
            next = SmoothSurfaceEx(s);
        else
            // The lent surface's links are cleared, and each pass gives
            // every vertex of its result a record of its own.
            next = SecondOrderPass(s, method, pass + 1 < count, true, stored ? &lentRecords : nullptr);
        if (secondOrder && !stored) {
            // The last pass gives its result no records; after it, or
            // after a failed pass, nothing keeps the input's.
            ReleaseRecordsNotIn(s, pass + 1 == count ? nullptr : next);
        }
        if (s == surface)
            lent.GiveBack();
        else
            delete s;
        s = next;
    }
    return s;
}

G3Surface* G3LandscapeHandler::SmoothSurface(G3Surface* surface)
{
    if (surface == nullptr)
        return nullptr;
    auto* result = new G3Surface();
    surface->FormPlaneEquation();
    EstimateNormals(surface, result);

    ForEachNormalTriangle(surface, [&](G3Vertex* const* abc, const G3Point* const* n) {
        const G3Point *na = n[0], *nb = n[1], *nc = n[2];
        G3Point* mids[3] = {NormalMidpoint(abc[0], abc[1], na, nb), NormalMidpoint(abc[0], abc[2], na, nc),
                            NormalMidpoint(abc[1], abc[2], nb, nc)};
        G3Vertex* a = result->AddVertex(abc[0]->GetXYZ());
        G3Vertex* b = result->AddVertex(abc[1]->GetXYZ());
        G3Vertex* c = result->AddVertex(abc[2]->GetXYZ());
        G3Vertex* mab = result->AddVertex(mids[0]->GetXYZ());
        G3Vertex* mac = result->AddVertex(mids[1]->GetXYZ());
        G3Vertex* mbc = result->AddVertex(mids[2]->GetXYZ());
        for (G3Point* m : mids)
            delete m;
        G3Vertex* t1[3] = {a, mab, mac};
        G3Vertex* t2[3] = {mab, mbc, mac};
        G3Vertex* t3[3] = {mbc, c, mac};
        G3Vertex* t4[3] = {mab, b, mbc};
        for (G3Vertex** t : {t1, t2, t3, t4})
            result->AddFacet(3, t, 1, nullptr, nullptr);
    });
    ClearVertexExData(surface);
    result->RemoveEqualsVertex();
    result->AverageNormalsByPlanes(nullptr);
    // The vertex merge works through the scratch links and leaves them set.
    ResetVertexExData(result);
    return result;
}

G3Surface* G3LandscapeHandler::SmoothSurfaceEx(G3Surface* surface)
{
    if (surface == nullptr)
        return nullptr;
    G3TriInterface tri;
    surface->FormPlaneEquation();
    for (int i = 0; i < surface->GetVertexList()->size(); ++i)
        tri.AddVertex(VertexAt(surface, i)->GetXYZ());
    EstimateNormals(surface, nullptr);

    ForEachNormalTriangle(surface, [&](G3Vertex* const* abc, const G3Point* const* n) {
        const G3Point *na = n[0], *nb = n[1], *nc = n[2];
        G3Point* p = TangentCentroid(abc[0], abc[1], abc[2], na, nb, nc);
        tri.AddVertex(p->GetXYZ());
        delete p;
    });
    ClearVertexExData(surface);
    if (!tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT))
        return nullptr;
    G3Surface* result = tri.GetSurface();
    if (result == nullptr)
        return nullptr;
    result->RemoveEqualsVertex();
    result->AverageNormalsByPlanes(nullptr);
    // The vertex merge works through the scratch links and leaves them set.
    ResetVertexExData(result);
    return result;
}

void G3LandscapeHandler::CopyExtData()
{
    for (G3TVertex& v : GetMesh()->Vertices()) {
        G3Vertex* g = v.GetG3Vertex();
        if (g != nullptr)
            g->SetExData(static_cast<GObj*>(v.GetUserData()));
    }
}
