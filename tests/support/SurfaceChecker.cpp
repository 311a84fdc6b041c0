#include "support/SurfaceChecker.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

namespace {

template <class T>
T* At(GArrayCollection* pool, int i) {
    return static_cast<T*>(pool->get(i));
}

int Size(GArrayCollection* pool) { return pool ? pool->size() : 0; }

// The element at its id in the pool, i.e. a member of that pool.
template <class T>
bool InPool(GArrayCollection* pool, const T* element) {
    if (element == nullptr) return true;
    const long id = element->GetId();
    return id >= 0 && id < Size(pool) && pool->get(static_cast<int>(id)) == element;
}

std::string IdsMatch(GArrayCollection* pool, const char* kind) {
    for (int i = 0; i < Size(pool); ++i) {
        if (At<G3Obj>(pool, i)->GetId() != i) {
            std::ostringstream out;
            out << kind << " at index " << i << " has id " << At<G3Obj>(pool, i)->GetId();
            return out.str();
        }
    }
    return std::string();
}

G3Vertex* SharedVertex(const G3Edge* a, const G3Edge* b) {
    if (b->HasVertex(a->GetVertex1())) return a->GetVertex1();
    if (b->HasVertex(a->GetVertex2())) return a->GetVertex2();
    return nullptr;
}

}  // namespace

std::string CheckTopology(G3Surface* s, const CheckOptions& options) {
    std::ostringstream fault;
    GArrayCollection* vertices = s->GetVertexList();
    GArrayCollection* edges = s->GetEdgeList();
    GArrayCollection* facets = s->GetFacetList();
    GArrayCollection* normals = s->GetNormalList();
    GArrayCollection* texCoos = s->GetTexCooList();
    const int nv = Size(vertices), ne = Size(edges), nf = Size(facets);

    for (auto [pool, kind] : {std::pair<GArrayCollection*, const char*>{vertices, "vertex"},
                              {edges, "edge"},
                              {facets, "facet"},
                              {normals, "normal"},
                              {texCoos, "texture coordinate"},
                              {s->GetPolyEdgeList(), "poly-edge"}}) {
        std::string m = IdsMatch(pool, kind);
        if (!m.empty()) return m;
    }

    // Facet loops. visits[e] counts the loop passes through each side.
    std::vector<int> sideVisits(static_cast<std::size_t>(ne) * 2, 0);
    for (int i = 0; i < nf; ++i) {
        G3Facet* f = At<G3Facet>(facets, i);
        if (f->GetParentSurface() != s) return "facet " + std::to_string(i) + " has another parent surface";
        if (!f->HasEdges()) {
            if (options.allowUnreferenced && f->GetLastEdge() == nullptr) continue;
            return "facet " + std::to_string(i) + " has no edges";
        }
        int count = 0;
        G3Edge* previous = nullptr;
        for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) {
            if (!InPool(edges, e)) return "facet " + std::to_string(i) + " loop leaves the edge pool";
            if (++count > ne) return "facet " + std::to_string(i) + " loop does not end";
            const bool on1 = e->GetFacet1() == f, on2 = e->GetFacet2() == f;
            if (on1 == on2) {
                fault << "edge " << e->GetId() << " in the loop of facet " << i << " holds it on "
                      << (on1 ? "both sides" : "no side");
                return fault.str();
            }
            ++sideVisits[static_cast<std::size_t>(e->GetId()) * 2 + (on1 ? 0 : 1)];
            if (previous != nullptr && SharedVertex(previous, e) == nullptr) {
                fault << "facet " << i << " loop breaks between edges " << previous->GetId() << " and " << e->GetId();
                return fault.str();
            }
            previous = e;
        }
        if (previous != f->GetLastEdge()) return "facet " + std::to_string(i) + " loop does not end at its last edge";
        if (count < 3) return "facet " + std::to_string(i) + " has fewer than three edges";
        if (SharedVertex(previous, f->GetFirstEdge()) == nullptr)
            return "facet " + std::to_string(i) + " loop does not close";
    }

    // Vertex edge lists.
    std::vector<int> endVisits(static_cast<std::size_t>(ne) * 2, 0);
    for (int i = 0; i < nv; ++i) {
        G3Vertex* v = At<G3Vertex>(vertices, i);
        if (!v->HasEdges()) {
            if (v->GetLastEdge() != nullptr) return "vertex " + std::to_string(i) + " has a last edge but no first";
            if (!options.allowUnreferenced && s->GetPolyEdgeCount() == 0)
                return "vertex " + std::to_string(i) + " has no edges";
            continue;
        }
        int count = 0;
        G3Edge* previous = nullptr;
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v)) {
            if (!InPool(edges, e)) return "vertex " + std::to_string(i) + " list leaves the edge pool";
            if (++count > ne) return "vertex " + std::to_string(i) + " list does not end";
            if (!e->HasVertex(v)) {
                fault << "edge " << e->GetId() << " in the list of vertex " << i << " does not end there";
                return fault.str();
            }
            const int end = e->GetVertex1() == v ? 0 : 1;
            if (++endVisits[static_cast<std::size_t>(e->GetId()) * 2 + end] > 1) {
                fault << "edge " << e->GetId() << " is twice in the list of vertex " << i;
                return fault.str();
            }
            previous = e;
        }
        if (previous != v->GetLastEdge()) return "vertex " + std::to_string(i) + " list does not end at its last edge";
    }

    // Edges.
    std::set<const G3Obj*> usedNormals, usedTexCoos;
    for (int i = 0; i < ne; ++i) {
        G3Edge* e = At<G3Edge>(edges, i);
        const std::string name = "edge " + std::to_string(i);
        if (e->GetVertex1() == e->GetVertex2()) return name + " joins a vertex to itself";
        if (!InPool(vertices, e->GetVertex1()) || !InPool(vertices, e->GetVertex2()) || !e->GetVertex1() ||
            !e->GetVertex2())
            return name + " names a vertex outside the pool";
        if (!InPool(facets, e->GetFacet1()) || !InPool(facets, e->GetFacet2()))
            return name + " names a facet outside the pool";
        const bool hasFacet = e->GetFacet1() || e->GetFacet2();
        const bool inLists = endVisits[static_cast<std::size_t>(i) * 2] == 1 && endVisits[static_cast<std::size_t>(i) * 2 + 1] == 1;
        if (!inLists && (hasFacet || !options.allowUnreferenced)) return name + " is not in both vertices' lists";
        if (!hasFacet && !options.allowUnreferenced) return name + " has no facet";
        G3Facet* sides[2] = {e->GetFacet1(), e->GetFacet2()};
        G3Edge* links[2] = {e->GetFacet1Edge(), e->GetFacet2Edge()};
        for (int k = 0; k < 2; ++k) {
            const int visits = sideVisits[static_cast<std::size_t>(i) * 2 + k];
            if (sides[k] != nullptr && visits != 1) {
                fault << name << " side " << k + 1 << " is passed " << visits << " times by its facet's loop";
                return fault.str();
            }
            if (sides[k] == nullptr && links[k] != nullptr) return name + " has a loop link on a free side";
        }
        if (e->HasGeometry()) {
            G3Normal* n[4];
            G3TexCoo* t[4] = {};
            n[0] = e->GetFacet1V1(&t[0]);
            n[1] = e->GetFacet1V2(&t[1]);
            n[2] = e->GetFacet2V1(&t[2]);
            n[3] = e->GetFacet2V2(&t[3]);
            for (int k = 0; k < 4; ++k) {
                if (!InPool(normals, n[k])) return name + " names a normal outside the pool";
                if (!InPool(texCoos, t[k])) return name + " names a texture coordinate outside the pool";
                if (n[k]) usedNormals.insert(n[k]);
                if (t[k]) usedTexCoos.insert(t[k]);
            }
        }
    }
    if (!options.allowUnreferenced) {
        if (static_cast<int>(usedNormals.size()) != Size(normals)) return "a normal is named by no corner";
        if (static_cast<int>(usedTexCoos.size()) != Size(texCoos)) return "a texture coordinate is named by no corner";
    }
    return std::string();
}

int EulerCharacteristic(G3Surface* s) { return s->GetVertexCount() - s->GetEdgeCount() + s->GetFacetCount(); }

namespace {

// Sum over the loop of p_i x p_(i+1) (twice the vector area) and of
// p_0 . (p_i x p_(i+1)) (six times the signed cone volume from the origin).
void LoopMeasures(G3Facet* f, double area[3], double* volume6) {
    std::vector<const double*> p;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) p.push_back(static_cast<G3Vertex*>(it.next())->GetXYZ());
    area[0] = area[1] = area[2] = 0.0;
    *volume6 = 0.0;
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = p[i];
        const double* b = p[(i + 1) % n];
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        area[0] += c[0];
        area[1] += c[1];
        area[2] += c[2];
        // Divergence theorem with the field x/3: the facet contributes
        // (1/3) (a . n A) = (1/6) p_0 . (sum of p_i x p_(i+1)) for any point
        // of its plane; any vertex will do.
    }
    if (n > 0) *volume6 = p[0][0] * area[0] + p[0][1] * area[1] + p[0][2] * area[2];
}

}  // namespace

double SignedVolume(G3Surface* s) {
    double sum = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        double area[3], v6;
        LoopMeasures(At<G3Facet>(s->GetFacetList(), i), area, &v6);
        sum += v6;
    }
    return sum / 6.0;
}

double SurfaceArea(G3Surface* s) {
    double sum = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        double area[3], v6;
        LoopMeasures(At<G3Facet>(s->GetFacetList(), i), area, &v6);
        sum += 0.5 * std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]);
    }
    return sum;
}

::testing::AssertionResult IsConsistent(G3Surface* s, const CheckOptions& options) {
    const std::string fault = CheckTopology(s, options);
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

::testing::AssertionResult IsClosedSolid(G3Surface* s, double volume, int euler, double tolerance) {
    const std::string fault = CheckTopology(s);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    if (!s->GetClosed()) return ::testing::AssertionFailure() << "the surface is not closed";
    if (EulerCharacteristic(s) != euler)
        return ::testing::AssertionFailure() << "V - E + F is " << EulerCharacteristic(s) << ", expected " << euler;
    const double v = SignedVolume(s);
    if (!(std::fabs(v - volume) <= tolerance))
        return ::testing::AssertionFailure() << "volume is " << v << ", expected " << volume;
    return ::testing::AssertionSuccess();
}

}  // namespace trelvik_test
