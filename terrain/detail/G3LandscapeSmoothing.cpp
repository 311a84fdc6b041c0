#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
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
    const double gx = IsHorizontal(s) ? 0.0 : -s[0] / s[2];
    const double gy = IsHorizontal(s) ? 0.0 : -s[1] / s[2];
    const bool boundary = open >= 2;
    if (boundary && (std::fabs(r->d1) >= G3LAND_TOL_KEPT_SLOPE || std::fabs(r->d2) >= G3LAND_TOL_KEPT_SLOPE))
        return;
    r->d1 = gx;
    r->d2 = gy;
}

void GiveRecord(G3Vertex* v)
{
    if (v->GetExData() == nullptr)
        v->SetExData(new G3Derivative());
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

void RecordAndEstimateByFacets(G3Surface* surface)
{
    GArrayCollection* vertices = surface->GetVertexList();
    GArrayCollection* facets = surface->GetFacetList();
    const int nv = vertices->size();
    const int nf = facets->size();
    std::vector<unsigned char> done(static_cast<std::size_t>(nv), 0);
    bool indexed = true;
    for (int i = 0; i < nf && indexed; ++i) {
        if (i + 2 * kAhead < nf)
            __builtin_prefetch(facets->get(i + 2 * kAhead));
        if (i + kAhead < nf)
            __builtin_prefetch(static_cast<G3Facet*>(facets->get(i + kAhead))->GetFirstEdge());
        G3FacetVertexIterator it(static_cast<G3Facet*>(facets->get(i)));
        while (it.hasNext()) {
            auto* v = static_cast<G3Vertex*>(it.next());
            const long id = v->GetId();
            if (id < 0 || id >= nv || vertices->get(static_cast<int>(id)) != v) {
                indexed = false;
                break;
            }
            if (done[static_cast<std::size_t>(id)])
                continue;
            done[static_cast<std::size_t>(id)] = 1;
            GiveRecord(v);
            EstimateVertex(v);
        }
    }
    if (!indexed) {
        // Ids that are not pool indices: the vertices are told apart by
        // walking the pool. An estimate made again gives what it gave.
        for (int i = 0; i < nv; ++i)
            GiveRecord(static_cast<G3Vertex*>(vertices->get(i)));
        EstimateDerivatives(surface);
        return;
    }
    for (int i = 0; i < nv; ++i) {
        if (done[static_cast<std::size_t>(i)])
            continue;
        auto* v = static_cast<G3Vertex*>(vertices->get(i));
        GiveRecord(v);
        EstimateVertex(v);
    }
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
