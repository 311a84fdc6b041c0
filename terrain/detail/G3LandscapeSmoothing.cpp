#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/G3LandscapeTolerance.h>

namespace trelvik {
namespace detail {

namespace {

// Predicted heights are clamped here: a terrain never falls below z = 0.
double ClampHeight(double z) { return z < 0.0 ? 0.0 : z; }

bool IsHorizontal(const double* s) { return std::fabs(s[2]) <= G3LAND_TOL_NORMAL_Z; }

G3Derivative* RecordOf(G3Vertex* v) { return dynamic_cast<G3Derivative*>(v->GetExData()); }

// How many places ahead the surface loops start fetching an element.
constexpr int kAhead = 4;

// Fetches the facets of v's first edge and the next edge of v's ring.
void PrefetchRingStart(G3Vertex* v)
{
    const G3Edge* e = v->GetFirstEdge();
    if (e == nullptr)
        return;
    __builtin_prefetch(e->GetFacet1());
    __builtin_prefetch(e->GetFacet2());
    __builtin_prefetch(e->GetVertexLink(v));
}

void AddUnitNormal(const G3Facet* f, double sum[3])
{
    const double* p = f->GetPlane();
    const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 0.0) {
        sum[0] += p[0] / len;
        sum[1] += p[1] / len;
        sum[2] += p[2] / len;
    }
}

// SumFacetNormals and the number of v's edges lacking a facet on a side,
// in one walk of v's ring.
bool SumFacetNormalsAndOpenEdges(G3Vertex* v, double sum[3], int* open)
{
    // A vertex meets few facets: a short list is the cheapest set. It lives
    // on the stack while it is short (this runs once per vertex of surfaces
    // of millions), and moves to the heap past that.
    trelvik::detail::SmallList<G3Facet*, 32> seen;
    sum[0] = sum[1] = sum[2] = 0.0;
    *open = 0;
    for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
        G3Facet* const sides[2] = {e->GetFacet1(), e->GetFacet2()};
        if (sides[0] == nullptr || sides[1] == nullptr)
            ++*open;
        for (G3Facet* f : sides) {
            if (f == nullptr || seen.contains(f))
                continue;
            seen.push_back(f);
            AddUnitNormal(f, sum);
        }
    }
    return seen.size() > 0;
}

}  // namespace

LinkedObjects::LinkedObjects(G3Surface* surface)
{
    if (surface == nullptr)
        return;
    GArrayCollection* vertices = surface->GetVertexList();
    m_Sorted.reserve(static_cast<std::size_t>(vertices->size()));
    for (int i = 0; i < vertices->size(); ++i)
        m_Sorted.push_back(static_cast<G3Vertex*>(vertices->get(i))->GetExData());
    std::sort(m_Sorted.begin(), m_Sorted.end());
    m_Sorted.erase(std::unique(m_Sorted.begin(), m_Sorted.end()), m_Sorted.end());
}

bool LinkedObjects::Contains(const GObj* object) const
{
    return std::binary_search(m_Sorted.begin(), m_Sorted.end(), object);
}

void PrefetchFacetWalk(GArrayCollection* facets, int i, bool links)
{
    const int n = facets->size();
    auto facet = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    if (i + 16 < n)
        __builtin_prefetch(facet(i + 16));
    if (i + 8 < n)
        __builtin_prefetch(facet(i + 8)->GetFirstEdge());
    if (i + 4 < n) {
        const G3Edge* e = facet(i + 4)->GetFirstEdge();
        if (e != nullptr) {
            __builtin_prefetch(e->GetVertex1());
            __builtin_prefetch(e->GetVertex2());
            __builtin_prefetch(e->GetFacet1Edge());
            __builtin_prefetch(e->GetFacet2Edge());
        }
    }
    if (i + 2 < n) {
        const G3Facet* f = facet(i + 2);
        const G3Edge* e = f->GetFirstEdge();
        const G3Edge* next = e != nullptr ? e->GetFacetLink(f) : nullptr;
        if (next != nullptr) {
            __builtin_prefetch(next->GetVertex1());
            __builtin_prefetch(next->GetVertex2());
            __builtin_prefetch(next->GetFacetLink(f));
        }
        if (links && e != nullptr) {
            __builtin_prefetch(e->GetVertex1()->GetExData());
            __builtin_prefetch(e->GetVertex2()->GetExData());
        }
    }
}

bool SumFacetNormals(G3Vertex* v, double sum[3])
{
    int open = 0;
    return SumFacetNormalsAndOpenEdges(v, sum, &open);
}

bool ScaledVertexNormal(G3Vertex* v, double n[3])
{
    double s[3];
    if (!SumFacetNormals(v, s))
        return false;
    if (IsHorizontal(s)) {
        n[0] = 0.0;
        n[1] = 0.0;
    } else {
        n[0] = s[0] / s[2];
        n[1] = s[1] / s[2];
    }
    n[2] = 1.0;
    return true;
}

void ClearVertexExData(G3Surface* surface)
{
    GArrayCollection* vertices = surface->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i) {
        auto* v = static_cast<G3Vertex*>(vertices->get(i));
        if (v->GetExData() != nullptr) {
            delete v->GetExData();
            v->SetExData(nullptr);
        }
    }
}

void ResetVertexExData(G3Surface* surface)
{
    GArrayCollection* vertices = surface->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i)
        static_cast<G3Vertex*>(vertices->get(i))->SetExData(nullptr);
}

G3Point* NormalMidpoint(const G3Point* a, const G3Point* b, const G3Point* na, const G3Point* nb)
{
    const double dx = b->GetX() - a->GetX();
    const double dy = b->GetY() - a->GetY();
    // A normal without a z component gives no slope.
    const double s1 = std::fabs(na->GetZ()) <= G3LAND_TOL_NORMAL_Z
                          ? 0.0
                          : -(na->GetX() * dx + na->GetY() * dy) / na->GetZ();
    const double s2 = std::fabs(nb->GetZ()) <= G3LAND_TOL_NORMAL_Z
                          ? 0.0
                          : -(nb->GetX() * dx + nb->GetY() * dy) / nb->GetZ();
    const double dz = b->GetZ() - a->GetZ();
    const double z = a->GetZ() + s1 / 2.0 + (3.0 * dz - 2.0 * s1 - s2) / 4.0 + (s1 + s2 - 2.0 * dz) / 8.0;
    return new G3Point((a->GetX() + b->GetX()) / 2.0, (a->GetY() + b->GetY()) / 2.0, z);
}

double EvalTangentPlane(const G3Point* a, const G3Point* n, const double* p)
{
    if (std::fabs(n->GetZ()) <= G3LAND_TOL_NORMAL_Z)
        return a->GetZ();
    return a->GetZ() - (n->GetX() * (p[0] - a->GetX()) + n->GetY() * (p[1] - a->GetY())) / n->GetZ();
}

G3Point* TangentCentroid(const G3Point* a, const G3Point* b, const G3Point* c, const G3Point* na,
                         const G3Point* nb, const G3Point* nc)
{
    const double p[2] = {(a->GetX() + b->GetX() + c->GetX()) / 3.0, (a->GetY() + b->GetY() + c->GetY()) / 3.0};
    const double z = (EvalTangentPlane(a, na, p) + EvalTangentPlane(b, nb, p) + EvalTangentPlane(c, nc, p)) / 3.0;
    return new G3Point(p[0], p[1], ClampHeight(z));
}

namespace {

// Writes the gradient of the plane with normal sum s to r, unless the
// vertex is a boundary vertex (open edges at least two) whose record
// already carries a slope.
void ApplyGradient(G3Derivative* r, const double s[3], int open)
{
    const double gx = IsHorizontal(s) ? 0.0 : -s[0] / s[2];
    const double gy = IsHorizontal(s) ? 0.0 : -s[1] / s[2];
    const bool boundary = open >= 2;
    if (boundary && (std::fabs(r->d1) >= G3LAND_TOL_KEPT_SLOPE || std::fabs(r->d2) >= G3LAND_TOL_KEPT_SLOPE))
        return;
    r->d1 = gx;
    r->d2 = gy;
}

// The estimate of one vertex: reads and writes v's own record only.
void EstimateVertex(G3Vertex* v)
{
    G3Derivative* r = RecordOf(v);
    if (r == nullptr)
        return;
    double s[3];
    int open = 0;
    if (!SumFacetNormalsAndOpenEdges(v, s, &open))
        return;
    ApplyGradient(r, s, open);
}

// Gives v a record when its link is null: a new pooled one, or the next
// slot of store (reserved beforehand, so that the slots never move).
// Returns v's record, null when its link is something else.
G3Derivative* GiveRecord(G3Vertex* v, std::vector<G3Derivative>* store)
{
    if (v->GetExData() != nullptr)
        return RecordOf(v);
    G3Derivative* r = store != nullptr ? &store->emplace_back() : new G3Derivative();
    v->SetExData(r);
    return r;
}

// The ring walk of one vertex's estimate, advanced one edge per round so
// that the walks of several vertices are in flight at once: a ring is a
// chain of edges scattered in memory, and walked alone each step waits for
// the one before. The facets are met and summed in the walk's order, each
// once, exactly as SumFacetNormalsAndOpenEdges does.
class RingWalk {
public:
    bool Active() const { return m_Vertex != nullptr; }

    void Start(G3Vertex* v, G3Derivative* r)
    {
        m_Vertex = v;
        m_Record = r;
        m_Edge = v->GetFirstEdge();
        m_Pending[0] = m_Pending[1] = nullptr;
        m_Open = 0;
        m_Sum[0] = m_Sum[1] = m_Sum[2] = 0.0;
        m_Seen.clear();
        if (m_Edge != nullptr)
            __builtin_prefetch(m_Edge);
    }

    // Sums the facets of the edge read in the last round (fetched since),
    // then reads the next edge (fetched since the last round) and fetches
    // its facets and the edge after it. Once the ring is done the estimate
    // is written and the walk becomes inactive.
    void Step()
    {
        for (G3Facet*& f : m_Pending) {
            if (f != nullptr && !m_Seen.contains(f)) {
                m_Seen.push_back(f);
                AddUnitNormal(f, m_Sum);
            }
            f = nullptr;
        }
        if (m_Edge == nullptr) {
            if (m_Seen.size() > 0)
                ApplyGradient(m_Record, m_Sum, m_Open);
            m_Vertex = nullptr;
            return;
        }
        G3Edge* e = m_Edge;
        m_Pending[0] = e->GetFacet1();
        m_Pending[1] = e->GetFacet2();
        if (m_Pending[0] == nullptr || m_Pending[1] == nullptr)
            ++m_Open;
        for (G3Facet* f : m_Pending)
            if (f != nullptr)
                __builtin_prefetch(f->GetPlane());
        m_Edge = e->GetVertexLink(m_Vertex);
        if (m_Edge != nullptr)
            __builtin_prefetch(m_Edge);
    }

private:
    G3Vertex* m_Vertex = nullptr;
    G3Derivative* m_Record = nullptr;
    G3Edge* m_Edge = nullptr;
    G3Facet* m_Pending[2] = {nullptr, nullptr};
    int m_Open = 0;
    double m_Sum[3] = {0.0, 0.0, 0.0};
    trelvik::detail::SmallList<G3Facet*, 32> m_Seen;
};

// How many ring walks run side by side.
constexpr int kWalks = 16;

// The estimates of the given vertices (each with its own record, none
// shared), their rings walked side by side. A vertex without facets keeps
// its record as it is, as EstimateVertex leaves it.
void EstimateSideBySide(const std::vector<std::pair<G3Vertex*, G3Derivative*>>& todo)
{
    RingWalk walks[kWalks];
    std::size_t next = 0;
    const std::size_t n = todo.size();
    bool any = true;
    while (any) {
        any = false;
        for (RingWalk& w : walks) {
            if (!w.Active()) {
                // The vertex a window ahead is fetched as this one starts.
                while (next < n && todo[next].second == nullptr)
                    ++next;
                if (next >= n)
                    continue;
                if (next + kWalks < n)
                    __builtin_prefetch(todo[next + kWalks].first);
                w.Start(todo[next].first, todo[next].second);
                ++next;
            }
            w.Step();
            any = true;
        }
    }
}

}  // namespace

void EstimateDerivatives(G3Surface* surface)
{
    // The vertices come in pool order, scattered in memory, and each one's
    // ring, facets and record are scattered too: the vertex a few places
    // ahead is fetched first, then its first edge and record, then that
    // edge's facets and the next edge of the ring.
    GArrayCollection* vertices = surface->GetVertexList();
    const int n = vertices->size();
    for (int i = 0; i < n; ++i) {
        if (i + 3 * kAhead < n)
            __builtin_prefetch(vertices->get(i + 3 * kAhead));
        if (i + 2 * kAhead < n) {
            auto* ahead = static_cast<G3Vertex*>(vertices->get(i + 2 * kAhead));
            __builtin_prefetch(ahead->GetFirstEdge());
            __builtin_prefetch(ahead->GetExData());
        }
        if (i + kAhead < n) {
            auto* ahead = static_cast<G3Vertex*>(vertices->get(i + kAhead));
            PrefetchRingStart(ahead);
        }
        EstimateVertex(static_cast<G3Vertex*>(vertices->get(i)));
    }
}

void RecordAndEstimateByFacets(G3Surface* surface, std::vector<G3Derivative>* store)
{
    GArrayCollection* vertices = surface->GetVertexList();
    GArrayCollection* facets = surface->GetFacetList();
    const int nv = vertices->size();
    const int nf = facets->size();
    // Room for a slot per vertex before any is handed out: a slot may not
    // move once a link points at it.
    if (store != nullptr) {
        if (store->empty())
            store->reserve(static_cast<std::size_t>(nv));
        assert(store->capacity() - store->size() >= static_cast<std::size_t>(nv));
    }
    std::vector<unsigned char> done(static_cast<std::size_t>(nv), 0);
    // The vertices in the order the facets reach them, each with its record
    // (null for a link that is not a record: such a vertex is passed over).
    std::vector<std::pair<G3Vertex*, G3Derivative*>> todo;
    todo.reserve(static_cast<std::size_t>(nv));
    auto take = [&](G3Vertex* v) { todo.emplace_back(v, GiveRecord(v, store)); };
    bool indexed = true;
    for (int i = 0; i < nf && indexed; ++i) {
        PrefetchFacetWalk(facets, i, false);
        auto* f = static_cast<G3Facet*>(facets->get(i));
        // The plane walks the loop the vertices are read from next, while
        // it is at hand.
        f->FormPlaneEquation();
        ForEachCorner(f, [&](G3Vertex* v) {
            const long id = v->GetId();
            if (id < 0 || id >= nv) {
                indexed = false;
                return false;
            }
            if (done[static_cast<std::size_t>(id)])
                return true;
            // Checked against the pool on its first visit only. A vertex
            // whose id is another's place is passed over here once that
            // place is marked, and is taken by the pool walk below: its own
            // place stays unmarked, as only the vertex there can mark it.
            if (vertices->get(static_cast<int>(id)) != v) {
                indexed = false;
                return false;
            }
            done[static_cast<std::size_t>(id)] = 1;
            take(v);
            return true;
        });
    }
    if (!indexed) {
        // Ids that are not pool indices: the vertices are told apart by
        // walking the pool. An estimate made again gives what it gave,
        // and so does a plane formed again.
        surface->FormPlaneEquation();
        for (int i = 0; i < nv; ++i)
            GiveRecord(static_cast<G3Vertex*>(vertices->get(i)), store);
        EstimateDerivatives(surface);
        return;
    }
    for (int i = 0; i < nv; ++i)
        if (!done[static_cast<std::size_t>(i)])
            take(static_cast<G3Vertex*>(vertices->get(i)));
    std::vector<unsigned char>().swap(done);
    EstimateSideBySide(todo);
}

double EvalTaylor(const G3Point* a, const G3Derivative* r, const double* p)
{
    const double dx = p[0] - a->GetX();
    const double dy = p[1] - a->GetY();
    return a->GetZ() + r->d1 * dx + r->d2 * dy +
           0.5 * (r->d4 * dx * dx + r->d3 * dx * dy + r->d5 * dx * dy + r->d6 * dy * dy);
}

void TaylorCentroidXYZ(const G3Point* a, const G3Point* b, const G3Point* c, const G3Derivative* ra,
                       const G3Derivative* rb, const G3Derivative* rc, double xyz[3])
{
    const double p[2] = {(a->GetX() + b->GetX() + c->GetX()) / 3.0, (a->GetY() + b->GetY() + c->GetY()) / 3.0};
    const double z = (EvalTaylor(a, ra, p) + EvalTaylor(b, rb, p) + EvalTaylor(c, rc, p)) / 3.0;
    xyz[0] = p[0];
    xyz[1] = p[1];
    xyz[2] = ClampHeight(z);
}

void TaylorMidpointXYZ(const G3Point* a, const G3Point* b, const G3Derivative* ra, const G3Derivative* rb,
                       double xyz[3])
{
    const double p[2] = {(a->GetX() + b->GetX()) / 2.0, (a->GetY() + b->GetY()) / 2.0};
    const double z = (EvalTaylor(a, ra, p) + EvalTaylor(b, rb, p)) / 2.0;
    xyz[0] = p[0];
    xyz[1] = p[1];
    xyz[2] = ClampHeight(z);
}

G3Point* TaylorMidpoint(const G3Point* a, const G3Point* b, const G3Derivative* ra, const G3Derivative* rb)
{
    double xyz[3];
    TaylorMidpointXYZ(a, b, ra, rb, xyz);
    return new G3Point(xyz[0], xyz[1], xyz[2]);
}

namespace {

G3Vertex* MidVertex(G3Vertex* a, G3Vertex* b, std::vector<G3Vertex*>* made)
{
    // A corner without a record is taken as level.
    const G3Derivative zero;
    const G3Derivative* ra = RecordOf(a) != nullptr ? RecordOf(a) : &zero;
    const G3Derivative* rb = RecordOf(b) != nullptr ? RecordOf(b) : &zero;
    G3Point* m = TaylorMidpoint(a, b, ra, rb);
    auto* v = new G3Vertex(m->GetXYZ());
    delete m;
    v->SetExData(new G3Derivative(*ra, *rb));
    made->push_back(v);
    return v;
}

}  // namespace

void SubdivideTriangle(G3DerivativeTriangle* t, GArrayCollection* out, int depth, int maxDepth,
                       std::vector<G3Vertex*>* made)
{
    G3Vertex* mab = MidVertex(t->a, t->b, made);
    G3Vertex* mac = MidVertex(t->a, t->c, made);
    G3Vertex* mbc = MidVertex(t->b, t->c, made);
    // Every child runs the way its parent does.
    G3DerivativeTriangle* children[4] = {
        new G3DerivativeTriangle(t->a, mab, mac),
        new G3DerivativeTriangle(t->b, mbc, mab),
        new G3DerivativeTriangle(t->c, mac, mbc),
        new G3DerivativeTriangle(mab, mbc, mac),
    };
    if (depth + 1 >= maxDepth) {
        for (G3DerivativeTriangle* child : children)
            out->add(child);
        return;
    }
    for (G3DerivativeTriangle* child : children) {
        SubdivideTriangle(child, out, depth + 1, maxDepth, made);
        delete child;
    }
}

}  // namespace detail
}  // namespace trelvik
