// Splitting a surface into its connected components.
//
// Each component's surface is what a whole copy of this surface gives once
// every facet outside the component is removed and the copy is welded
// (Update at the weld level): the same elements, in the same pool order,
// with the same links. Copying the whole surface for every component costs
// the surface's size per component, so the components are built from their
// own elements instead, arranged as the whole copy would have them when its
// weld step has removed everything outside the component:
//  1. Vertex merging decides each vertex's kept vertex from the whole pool
//     in pool order; the copies all hold the same pool, so the decisions are
//     made once, here, with the same index over the same box.
//  2. The pools shrink by moving the last element into each freed slot.
//     With n elements of which the sorted set K stays, the survivors end at
//     positions 0 to |K| - 1: a survivor below |K| keeps its position, and
//     the freed positions below |K|, in ascending order, take the survivors
//     at |K| or above in descending order. Only K is needed for that, not
//     the elements that go.
//  3. A vertex's edge list loses the edges outside the component as their
//     facets go and keeps the order of the rest; moved edges join at the
//     tail in the order the edge sweep visits them, which is the survivors'
//     final order.
// The component is built in that state, the weld step's own sweeps are run
// on it, and then Update: its weld step finds nothing more to do (the kept
// vertices are pairwise at least the tolerance apart) and everything after
// it sees exactly what the whole copy would hold.
#include <trelvik/mesh/G3Surface.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3CopyScope.h>
#include <trelvik/mesh/detail/G3PoolAt.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

namespace {

using trelvik::detail::At;
using trelvik::detail::ProviderScope;
using trelvik::detail::TakeElementState;

// Where the survivors of a pool of n elements end when the elements not in
// `kept` (sorted ascending, below n) are removed one by one from the front,
// each replaced by the pool's last element: the survivor at each final
// position, as an index of the original pool.
std::vector<int> SurvivorOrder(const std::vector<int>& kept) {
    const int k = static_cast<int>(kept.size());
    std::vector<int> order(static_cast<std::size_t>(k));
    int low = 0;       // kept[0 .. low) are below k and were passed
    int high = k - 1;  // the next survivor from the back
    for (int p = 0; p < k; ++p) {
        if (low < k && kept[static_cast<std::size_t>(low)] == p) {
            order[static_cast<std::size_t>(p)] = p;
            ++low;
        } else {
            order[static_cast<std::size_t>(p)] = kept[static_cast<std::size_t>(high--)];
        }
    }
    return order;
}

// Puts the pool into the given order of its elements (a permutation of
// them) and renumbers it.
template <class T>
void Arrange(GArrayCollection* pool, const std::vector<T*>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->SetId(static_cast<long>(i));
        pool->put(static_cast<int>(i), order[i]);
    }
}

// Survivors first, in the order the removal sweep leaves them; the rest
// after them (the sweep then takes them from the tail without moving a
// survivor). source[i] is the original index of the pool's element i.
template <class T>
void ArrangeForSweep(GArrayCollection* pool, const std::vector<int>& source, const std::vector<char>& survives) {
    const int n = pool->size();
    std::vector<std::pair<int, T*>> kept;
    std::vector<T*> gone;
    for (int i = 0; i < n; ++i) {
        T* x = At<T>(pool, i);
        if (survives[static_cast<std::size_t>(i)])
            kept.emplace_back(source[static_cast<std::size_t>(i)], x);
        else
            gone.push_back(x);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> keptIndexes;
    keptIndexes.reserve(kept.size());
    for (const auto& k : kept) keptIndexes.push_back(k.first);
    const std::vector<int> order = SurvivorOrder(keptIndexes);
    // order holds original indexes; find each one's element by bisection.
    std::vector<T*> arranged;
    arranged.reserve(static_cast<std::size_t>(n));
    for (int original : order) {
        auto it = std::lower_bound(kept.begin(), kept.end(), original,
                                   [](const auto& a, int value) { return a.first < value; });
        arranged.push_back(it->second);
    }
    for (T* x : gone) arranged.push_back(x);
    Arrange(pool, arranged);
}

// Maps the original surface's elements of one kind onto a component's
// copies; reset between components only where it was used.
template <class T>
class ElementMap {
public:
    explicit ElementMap(int n) : copies(static_cast<std::size_t>(n), nullptr) {}
    T* Get(const G3Obj* original) const {
        return original ? copies[static_cast<std::size_t>(original->GetId())] : nullptr;
    }
    bool Has(int i) const { return copies[static_cast<std::size_t>(i)] != nullptr; }
    void Set(int i, T* copy) {
        copies[static_cast<std::size_t>(i)] = copy;
        used.push_back(i);
    }
    // The element made for an index claimed earlier with Set.
    void Replace(int i, T* copy) { copies[static_cast<std::size_t>(i)] = copy; }
    void Reset() {
        for (int i : used) copies[static_cast<std::size_t>(i)] = nullptr;
        used.clear();
    }

private:
    std::vector<T*> copies;
    std::vector<int> used;
};


}  // namespace

// Builds one component's surface in the state a whole copy of the source
// reaches inside the weld step, once that step has removed everything
// outside the component (see the top of this file), and runs the rest of
// the weld step's sweeps on it.
class G3Surface::ComponentBuilder {
public:
    ComponentBuilder(G3Surface* source, std::vector<int> keptOf)
        : source(source),
          keptOf(std::move(keptOf)),
          vertices(source->GetVertexCount()),
          normals(source->GetNormalCount()),
          texCoos(source->GetTexCooCount()),
          edges(source->GetEdgeCount()),
          facets(source->GetFacetCount()) {}

    // Whether the component can be built from its own elements: an edge
    // that joins a vertex to itself passes its vertex's list in a way a
    // filtered list cannot reproduce.
    static bool Buildable(GArrayCollection* component) {
        for (int i = 0; i < component->size(); ++i) {
            G3Facet* f = At<G3Facet>(component, i);
            for (G3Edge* e = f->GetFirstEdge(); e; e = e->GetFacetLink(f))
                if (e->GetVertex1() == e->GetVertex2()) return false;
        }
        return true;
    }

    // copy: a new, empty surface whose surface numbers start at
    // surfaceOff; sourceNext: the source's next surface number.
    G3Surface* Build(G3Surface* copy, GArrayCollection* component, int surfaceOff, int sourceNext) {
        static_cast<G3Obj*>(copy)->G3Obj::Copy(source);
        CopyElements(copy, component, surfaceOff);
        Weld(copy);
        // The surface's own state, as the whole copy ends it.
        G3Obj::ProviderSetExData(source);
        copy->ProviderOpenExData(copy);
        G3Obj::ProviderSetExData(nullptr);
        copy->SetNextSurface(WrapAdd(sourceNext, surfaceOff));
        copy->SetMaterialFacetsCount(WrapAdd(copy->GetMaterialFacetsCount(), source->GetMaterialFacetsCount()));
        copy->SetSelectesFacetsCount(source->GetSelectesFacetsCount());
        vertices.Reset();
        normals.Reset();
        texCoos.Reset();
        edges.Reset();
        facets.Reset();
        vertexSource.clear();
        normalSource.clear();
        texCooSource.clear();
        edgeSource.clear();
        return copy;
    }

private:
    void CopyElements(G3Surface* copy, GArrayCollection* component, int surfaceOff) {
        // The component's facets in the order the removal of the others
        // leaves them, and its edges.
        std::vector<int> facetIndexes;
        std::vector<int> edgeIndexes;
        for (int i = 0; i < component->size(); ++i) {
            G3Facet* f = At<G3Facet>(component, i);
            facetIndexes.push_back(static_cast<int>(f->GetId()));
            for (G3Edge* e = f->GetFirstEdge(); e; e = e->GetFacetLink(f)) {
                const int id = static_cast<int>(e->GetId());
                if (edges.Has(id)) continue;
                edges.Set(id, reinterpret_cast<G3Edge*>(1));  // claimed; made below
                edgeIndexes.push_back(id);
            }
        }
        std::sort(facetIndexes.begin(), facetIndexes.end());
        std::sort(edgeIndexes.begin(), edgeIndexes.end());
        // The vertices the edges use and those they are merged into, the
        // normals and texture coordinates of their corners, in pool order.
        std::vector<int> vertexIndexes, normalIndexes, texCooIndexes;
        auto claimVertex = [&](const G3Vertex* v) {
            for (int id : {static_cast<int>(v->GetId()), keptOf[static_cast<std::size_t>(v->GetId())]}) {
                if (vertices.Has(id)) continue;
                vertices.Set(id, reinterpret_cast<G3Vertex*>(1));
                vertexIndexes.push_back(id);
            }
        };
        auto claimCorner = [&](G3Normal* n, G3TexCoo* t) {
            if (n && !normals.Has(static_cast<int>(n->GetId()))) {
                normals.Set(static_cast<int>(n->GetId()), reinterpret_cast<G3Normal*>(1));
                normalIndexes.push_back(static_cast<int>(n->GetId()));
            }
            if (t && !texCoos.Has(static_cast<int>(t->GetId()))) {
                texCoos.Set(static_cast<int>(t->GetId()), reinterpret_cast<G3TexCoo*>(1));
                texCooIndexes.push_back(static_cast<int>(t->GetId()));
            }
        };
        GArrayCollection* sourceEdges = source->GetEdgeList();
        for (int id : edgeIndexes) {
            G3Edge* e = At<G3Edge>(sourceEdges, id);
            claimVertex(e->GetVertex1());
            claimVertex(e->GetVertex2());
            if (!e->HasGeometry()) continue;
            G3TexCoo* t = nullptr;
            G3Normal* n = e->GetFacet1V1(&t);
            claimCorner(n, t);
            n = e->GetFacet1V2(&t);
            claimCorner(n, t);
            n = e->GetFacet2V1(&t);
            claimCorner(n, t);
            n = e->GetFacet2V2(&t);
            claimCorner(n, t);
        }
        std::sort(vertexIndexes.begin(), vertexIndexes.end());
        std::sort(normalIndexes.begin(), normalIndexes.end());
        std::sort(texCooIndexes.begin(), texCooIndexes.end());

        GArrayCollection* sourceVertices = source->GetVertexList();
        for (int id : vertexIndexes) {
            G3Vertex* from = At<G3Vertex>(sourceVertices, id);
            G3Vertex* v = copy->AddVertex(from->GetXYZ(), 0);
            TakeElementState(v, from);
            vertices.Replace(id, v);
            vertexSource.push_back(id);
        }
        GArrayCollection* sourceNormals = source->GetNormalList();
        for (int id : normalIndexes) {
            G3Normal* from = At<G3Normal>(sourceNormals, id);
            G3Normal* n = copy->AddNormal(from->GetXYZ());
            TakeElementState(n, from);
            normals.Replace(id, n);
            normalSource.push_back(id);
        }
        GArrayCollection* sourceTexCoos = source->GetTexCooList();
        for (int id : texCooIndexes) {
            G3TexCoo* from = At<G3TexCoo>(sourceTexCoos, id);
            G3TexCoo* t = copy->AddTexCoo(from->GetUV());
            TakeElementState(t, from);
            texCoos.Replace(id, t);
            texCooSource.push_back(id);
        }
        for (int id : edgeIndexes) {
            G3Edge* from = At<G3Edge>(sourceEdges, id);
            G3Edge* e = new G3Edge(vertices.Get(from->GetVertex1()), vertices.Get(from->GetVertex2()));
            copy->AddEdgeToCollection(e);
            TakeElementState(e, from);
            if (from->HasGeometry()) {
                G3TexCoo* t = nullptr;
                G3Normal* n = from->GetFacet1V1(&t);
                e->SetFacet1V1(normals.Get(n), texCoos.Get(t));
                n = from->GetFacet1V2(&t);
                e->SetFacet1V2(normals.Get(n), texCoos.Get(t));
                n = from->GetFacet2V1(&t);
                e->SetFacet2V1(normals.Get(n), texCoos.Get(t));
                n = from->GetFacet2V2(&t);
                e->SetFacet2V2(normals.Get(n), texCoos.Get(t));
            }
            edges.Replace(id, e);
            edgeSource.push_back(id);
        }

        // The facets, in the order the removal of the others leaves them.
        GArrayCollection* sourceFacets = source->GetFacetList();
        CExData& defaultData = copy->GetExtendedDataFacetDefault();
        const CExData sourceDefault = source->GetExtendedDataFacetDefault();
        for (int id : SurvivorOrder(facetIndexes)) {
            G3Facet* from = At<G3Facet>(sourceFacets, id);
            ProviderScope scope(copy, from);
            G3Facet* f = new G3Facet();
            f->SetFirstEdge(edges.Get(from->GetFirstEdge()));
            f->SetLastEdge(edges.Get(from->GetLastEdge()));
            defaultData = from->GetExtendedData();
            copy->AddFacetToCollection(f);
            f->SetSurface(WrapAdd(static_cast<int>(from->GetSurface()), surfaceOff));
            f->SetExData(from->GetExData());
            f->SetFlags(from->GetFlags());
            f->ClearMark3();
            f->ClearMark4();
            f->SetPlane(from->GetPlane());
            facets.Set(id, f);
        }
        defaultData = sourceDefault;
        for (int id : edgeIndexes) {
            const G3Edge* from = At<G3Edge>(sourceEdges, id);
            G3Edge* e = edges.Get(from);
            e->SetFacet1(facets.Get(from->GetFacet1()));
            e->SetFacet2(facets.Get(from->GetFacet2()));
            e->SetFacet1Edge(edges.Get(from->GetFacet1Edge()));
            e->SetFacet2Edge(edges.Get(from->GetFacet2Edge()));
        }
        // Each vertex's list: its list in the source without the edges of
        // other components, in the same order.
        for (int id : vertexIndexes) {
            G3Vertex* from = At<G3Vertex>(sourceVertices, id);
            G3Vertex* v = vertices.Get(from);
            for (G3Edge* e = from->GetFirstEdge(); e; e = e->GetVertexLink(from))
                if (edges.Has(static_cast<int>(e->GetId()))) v->AddEdge(edges.Get(e));
        }
        // The merging decisions as the weld step leaves them in the links.
        for (int id : vertexIndexes) {
            const int kept = keptOf[static_cast<std::size_t>(id)];
            vertices.Get(At<G3Vertex>(sourceVertices, id))
                ->SetExData(kept != id ? vertices.Get(At<G3Vertex>(sourceVertices, kept)) : nullptr);
        }
    }

    // The sweeps of the weld step on the component, with each pool arranged
    // before its sweep so that the sweep leaves it in the whole copy's order.
    void Weld(G3Surface* copy) {
        // Facets collapsing on merged vertices go, as in the weld step; the
        // step's own pass over the facets then finds nothing more.
        GArrayCollection* facetPool = copy->GetFacetList();
        for (int i = 0; i < facetPool->size();) {
            G3Facet* f = At<G3Facet>(facetPool, i);
            if (f->RemoveSmallEdges())
                copy->RemoveFacet(f);  // the last facet moves to index i
            else
                ++i;
        }
        GArrayCollection* pool = copy->GetEdgeList();
        std::vector<char> survives(static_cast<std::size_t>(pool->size()));
        for (int i = 0; i < pool->size(); ++i) {
            const G3Edge* e = At<G3Edge>(pool, i);
            survives[static_cast<std::size_t>(i)] = e->GetFacet1() != nullptr || e->GetFacet2() != nullptr;
        }
        ArrangeForSweep<G3Edge>(pool, edgeSource, survives);
        copy->RemoveEqualsVertex2(nullptr);

        // The sweeps of RemoveUnused: vertices without edges, then unused
        // normals and texture coordinates.
        pool = copy->GetVertexList();
        survives.assign(static_cast<std::size_t>(pool->size()), 0);
        for (int i = 0; i < pool->size(); ++i)
            survives[static_cast<std::size_t>(i)] = At<G3Vertex>(pool, i)->HasEdges();
        ArrangeForSweep<G3Vertex>(pool, vertexSource, survives);
        GArrayCollection* edgePool = copy->GetEdgeList();
        pool = copy->GetNormalList();
        if (pool->size() > 0) {
            survives.assign(static_cast<std::size_t>(pool->size()), 0);
            for (int i = 0; i < edgePool->size(); ++i) {
                G3Edge* e = At<G3Edge>(edgePool, i);
                if (!e->HasGeometry()) continue;
                G3TexCoo* t = nullptr;
                for (G3Normal* n : {e->GetFacet1V1(&t), e->GetFacet1V2(&t), e->GetFacet2V1(&t), e->GetFacet2V2(&t)})
                    if (n) survives[static_cast<std::size_t>(n->GetId())] = 1;
            }
            ArrangeForSweep<G3Normal>(pool, normalSource, survives);
        }
        pool = copy->GetTexCooList();
        if (pool->size() > 0) {
            survives.assign(static_cast<std::size_t>(pool->size()), 0);
            for (int i = 0; i < edgePool->size(); ++i) {
                G3Edge* e = At<G3Edge>(edgePool, i);
                if (!e->HasGeometry()) continue;
                G3TexCoo* t[4] = {nullptr, nullptr, nullptr, nullptr};
                e->GetFacet1V1(&t[0]);
                e->GetFacet1V2(&t[1]);
                e->GetFacet2V1(&t[2]);
                e->GetFacet2V2(&t[3]);
                for (G3TexCoo* x : t)
                    if (x) survives[static_cast<std::size_t>(x->GetId())] = 1;
            }
            ArrangeForSweep<G3TexCoo>(pool, texCooSource, survives);
        }
        copy->RemoveUnused();
    }

    G3Surface* source;
    std::vector<int> keptOf;
    ElementMap<G3Vertex> vertices;
    ElementMap<G3Normal> normals;
    ElementMap<G3TexCoo> texCoos;
    ElementMap<G3Edge> edges;
    ElementMap<G3Facet> facets;
    // The source index of each element of the component's pools, in the
    // order the elements were made.
    std::vector<int> vertexSource, normalSource, texCooSource, edgeSource;
};


// --- components ---------------------------------------------------------------------

void G3Surface::GetAllAdjacentFaces(G3Facet* start, GArrayCollection* out) {
    start->SetMark3();
    start->SetMark4();
    out->add(start);
    std::vector<G3Facet*> level{start}, next;
    while (!level.empty()) {
        next.clear();
        for (G3Facet* f : level) {
            for (G3Edge* e = f->GetFirstEdge(); e; e = e->GetFacetLink(f)) {
                for (G3Facet* g : {e->GetFacet1(), e->GetFacet2()}) {
                    if (g == nullptr || g->GetMark3()) continue;
                    g->SetMark3();
                    g->SetMark4();
                    out->add(g);
                    next.push_back(g);
                }
            }
        }
        level.swap(next);
    }
}

int G3Surface::Explode(GArrayCollection* out) { return ExplodeComponents(out, true); }

int G3Surface::ExplodeComponents(GArrayCollection* out, bool indexed) {
    // Poly-edges name vertices by position and keep every vertex alive: the
    // components of such a surface are copied whole.
    if (GetPolyEdgeCount() > 0) indexed = false;
    ChangeFacetFlags(G3OBJ_MARK4, false);

    std::unique_ptr<ComponentBuilder> builder;
    if (indexed) {
        // The vertex merging of every copy, decided once (see above).
        const int nv = GetVertexCount();
        GEnvelope box;
        FormEnvelope(&box);
        trelvik::detail::WeldIndex index(box, nv, G3TOL_WELD);
        std::vector<int> keptOf(static_cast<std::size_t>(nv));
        for (int i = 0; i < nv; ++i) {
            G3Point* found = index.Add(At<G3Vertex>(vertexList, i));
            keptOf[static_cast<std::size_t>(i)] = found ? static_cast<int>(found->GetId()) : i;
        }
        builder = std::make_unique<ComponentBuilder>(this, std::move(keptOf));
    }

    GArrayCollection component(64, 1024);
    // Marks are only added during the walk: the facets before the cursor
    // all carry Mark3, so the search for the next start goes on from there.
    int cursor = 0;
    for (;;) {
        while (cursor < GetFacetCount() && At<G3Facet>(facetList, cursor)->GetMark3()) ++cursor;
        if (cursor >= GetFacetCount()) break;
        component.clear();
        GetAllAdjacentFaces(At<G3Facet>(facetList, cursor), &component);
        G3Surface* copy = nullptr;
        if (builder && ComponentBuilder::Buildable(&component)) {
            copy = new G3Surface();
            builder->Build(copy, &component, copy->nextSurface, nextSurface);
        } else {
            // The copy takes the facet flags, and with them the marks of the
            // component.
            copy = static_cast<G3Surface*>(Duplicate());
            GArrayCollection* facets = copy->GetFacetList();
            for (int i = 0; i < facets->size();) {
                G3Facet* f = At<G3Facet>(facets, i);
                if (!f->GetMark4()) {
                    copy->RemoveFacet(f);  // the last facet moves to index i
                    continue;
                }
                f->ClearMark3();
                f->ClearMark4();
                ++i;
            }
        }
        copy->Update(CHECK_LEVEL_WELD);
        out->add(copy);
        // Only this component carries Mark4 now.
        for (int i = 0; i < component.size(); ++i) At<G3Facet>(&component, i)->ClearMark4();
    }
    ChangeFacetFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);
    return out->size();
}
