// Surface copies: appending another surface with id mapping, the full
// duplicate, single-facet surfaces, and the host's hit data.
#include <trelvik/mesh/G3Surface.h>

#include <cmath>
#include <typeinfo>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3AcisHitDataProvider.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3CopyScope.h>
#include <trelvik/mesh/detail/G3PoolAt.h>

namespace {

using trelvik::detail::At;
using trelvik::detail::ProviderScope;
using trelvik::detail::TakeElementState;

// Maps an element of the other surface onto its counterpart in this one:
// the element at (its id + offset) of the pool; null stays null.
template <class T>
T* Mapped(GArrayCollection* pool, const G3Obj* element, int offset) {
    // Null maps to null so that missing links, such as an edge's empty facet slot or a corner with
    // no texture coordinate, stay empty in the copy.
    if (element == nullptr) return nullptr;
    // For example, an element with id 3 and an offset of 10 maps to pool index 13 of this surface.
    return At<T>(pool, static_cast<int>(element->GetId()) + offset);
}

}  // namespace

// Appends the other surface's elements in dependency order. Points come first, then poly-edges and
// edges, then facets (which need their first and last edges). Last comes a second pass over edges
// and vertices that sets the links pointing to facets and edges, because those targets exist only
// once every element has been made.
void G3Surface::Copy(GObj* other) {
    G3Surface* o = dynamic_cast<G3Surface*>(other);
    if (o == nullptr) return;
    G3Obj::Copy(other);

    // Counts from before the append: the other surface's element with id i
    // becomes this surface's element at i + the count of its kind. The other
    // surface's counts are taken now as well, so appending a surface to
    // itself copies each element once.
    const int vOff = GetVertexCount();
    const int nOff = GetNormalCount();
    const int tOff = GetTexCooCount();
    const int eOff = GetEdgeCount();
    const int fOff = GetFacetCount();
    // Facet surface numbers of the other surface are shifted by this surface's next free number,
    // so the appended facets don't share numbers with existing ones.
    const int surfaceOff = nextSurface;
    const int oV = o->GetVertexCount();
    const int oN = o->GetNormalCount();
    const int oT = o->GetTexCooCount();
    const int oE = o->GetEdgeCount();
    const int oF = o->GetFacetCount();
    const int oP = o->GetPolyEdgeCount();
    const int oNextSurface = o->nextSurface;
    const int oMaterial = o->materialFacetsCount;
    const int oSelected = o->selectesFacetsCount;
    // Saved because the facet loop below overwrites the default once per facet; after the loop
    // this surface is left with the other's default.
    const CExData oDefault = o->extendedDataFacetDefault;

    // Each point is appended in order, so it lands at its offset plus i, the index Mapped computes
    // later.
    for (int i = 0; i < oV; ++i) {
        G3Vertex* from = At<G3Vertex>(o->vertexList, i);
        TakeElementState(AddVertex(from->GetXYZ(), 0), from);
    }
    for (int i = 0; i < oN; ++i) {
        G3Normal* from = At<G3Normal>(o->normalList, i);
        TakeElementState(AddNormal(from->GetXYZ()), from);
    }
    for (int i = 0; i < oT; ++i) {
        G3TexCoo* from = At<G3TexCoo>(o->texCooList, i);
        TakeElementState(AddTexCoo(from->GetUV()), from);
    }

    // A poly-edge's vertices are a run in the other's shared poly-edge vertex pool, starting at
    // its first index. They are mapped to this surface's vertices before the poly-edge is added. A
    // count of zero or less gives an empty run.
    for (int i = 0; i < oP; ++i) {
        G3PolyEdge* from = At<G3PolyEdge>(o->polyEdgeList, i);
        const int n = from->GetVertexCount();
        const int first = from->GetFirstIndex();
        std::vector<G3Vertex*> run(static_cast<std::size_t>(n > 0 ? n : 0));
        for (int k = 0; k < n; ++k)
            run[static_cast<std::size_t>(k)] =
                Mapped<G3Vertex>(vertexList, At<G3Vertex>(o->polyEdgeVertexList, first + k), vOff);
        G3PolyEdge* added = nullptr;
        {
            // The scope is closed before TakeElementState runs; a null result from AddPolyEdge
            // takes no state.
            ProviderScope scope(this, from);
            added = AddPolyEdge(n, run.data());
        }
        if (added != nullptr) TakeElementState(added, from);
    }

    // Edges go straight into the pool with only their vertices set. Their facet and neighbour
    // links wait for the second pass, because the facets don't exist yet.
    for (int i = 0; i < oE; ++i) {
        G3Edge* from = At<G3Edge>(o->edgeList, i);
        G3Edge* e = new G3Edge(Mapped<G3Vertex>(vertexList, from->GetVertex1(), vOff),
                               Mapped<G3Vertex>(vertexList, from->GetVertex2(), vOff));
        AddEdgeToCollection(e);
        TakeElementState(e, from);
        // Only edges with corner geometry get the four corner records, each mapped normal and
        // texture coordinate kept null where the source's is null.
        if (from->HasGeometry()) {
            G3TexCoo* t = nullptr;
            G3Normal* n = from->GetFacet1V1(&t);
            e->SetFacet1V1(Mapped<G3Normal>(normalList, n, nOff), Mapped<G3TexCoo>(texCooList, t, tOff));
            n = from->GetFacet1V2(&t);
            e->SetFacet1V2(Mapped<G3Normal>(normalList, n, nOff), Mapped<G3TexCoo>(texCooList, t, tOff));
            n = from->GetFacet2V1(&t);
            e->SetFacet2V1(Mapped<G3Normal>(normalList, n, nOff), Mapped<G3TexCoo>(texCooList, t, tOff));
            n = from->GetFacet2V2(&t);
            e->SetFacet2V2(Mapped<G3Normal>(normalList, n, nOff), Mapped<G3TexCoo>(texCooList, t, tOff));
        }
    }

    extendedDataFacetDefault = oDefault;
    // The default is set to each source facet's extended data just before that facet is added to
    // the pool.
    for (int i = 0; i < oF; ++i) {
        G3Facet* from = At<G3Facet>(o->facetList, i);
        ProviderScope scope(this, from);
        G3Facet* f = new G3Facet();
        f->SetFirstEdge(Mapped<G3Edge>(edgeList, from->GetFirstEdge(), eOff));
        f->SetLastEdge(Mapped<G3Edge>(edgeList, from->GetLastEdge(), eOff));
        extendedDataFacetDefault = from->GetExtendedData();
        AddFacetToCollection(f);
        // For example, with this surface's next free number at 4, a facet of surface 1 becomes
        // surface 5.
        f->SetSurface(WrapAdd(static_cast<int>(from->GetSurface()), surfaceOff));
        f->SetExData(from->GetExData());
        f->SetFlags(from->GetFlags());
        f->SetPlane(from->GetPlane());
    }
    extendedDataFacetDefault = oDefault;

    // Second pass: every edge and facet now exists at its offset index, so the edge-to-facet and
    // edge-to-edge links can be mapped.
    for (int i = 0; i < oE; ++i) {
        const G3Edge* from = At<G3Edge>(o->edgeList, i);
        G3Edge* e = At<G3Edge>(edgeList, eOff + i);
        e->SetFacet1(Mapped<G3Facet>(facetList, from->GetFacet1(), fOff));
        e->SetFacet2(Mapped<G3Facet>(facetList, from->GetFacet2(), fOff));
        e->SetFacet1Edge(Mapped<G3Edge>(edgeList, from->GetFacet1Edge(), eOff));
        e->SetFacet2Edge(Mapped<G3Edge>(edgeList, from->GetFacet2Edge(), eOff));
        e->SetVertex1Edge(Mapped<G3Edge>(edgeList, from->GetVertex1Edge(), eOff));
        e->SetVertex2Edge(Mapped<G3Edge>(edgeList, from->GetVertex2Edge(), eOff));
    }
    // Vertices get their edge lists last, once all edges are in place.
    for (int i = 0; i < oV; ++i) {
        const G3Vertex* from = At<G3Vertex>(o->vertexList, i);
        G3Vertex* v = At<G3Vertex>(vertexList, vOff + i);
        v->SetFirstEdge(Mapped<G3Edge>(edgeList, from->GetFirstEdge(), eOff));
        v->SetLastEdge(Mapped<G3Edge>(edgeList, from->GetLastEdge(), eOff));
    }

    FinishCopyFrom(o, surfaceOff, oNextSurface, oMaterial, oSelected);
}

// Selects the source, opens this surface, then clears the selection again, so the providers' data
// of the source is carried over to this surface.
void G3Surface::FinishCopyFrom(G3Surface* from, int surfaceOff, int fromNextSurface, int fromMaterial,
                               int fromSelected) {
    // The providers' data of the other surface is attached to this one.
    ProviderSetExData(from);
    ProviderOpenExData(this);
    ProviderSetExData(nullptr);

    // This surface's next free number ends past the appended surfaces. Material counts add up,
    // while the selected-facet count is replaced by the other's.
    nextSurface = WrapAdd(fromNextSurface, surfaceOff);
    materialFacetsCount = WrapAdd(materialFacetsCount, fromMaterial);
    selectesFacetsCount = fromSelected;
}

namespace {

// Whether a copy of the element would differ from the element itself: a
// copy is made with tag 0, no provider records and the lock off.
bool CopyDiffers(const G3Obj* x) { return x->tag != 0 || x->IsOutExDataExist() || x->IsExDataProviderLocked(); }

// Whether the point constructors would store the coordinate differently.
bool StoredDifferently(double c) { return c == HUGE_VAL || std::isnan(c); }

// True when a coordinate is HUGE_VAL or NaN, or the point itself has state a copy would drop.
bool PointCopyDiffers(const G3Point* p) {
    return CopyDiffers(p) || StoredDifferently(p->GetX()) || StoredDifferently(p->GetY()) ||
           StoredDifferently(p->GetZ());
}

// An edge whose corner record holds no corner: Copy sets no corner and so
// makes no record for it.
bool EmptyCorners(const G3Edge* e) {
    // Collects all four corners, and returns true only if none has a normal or texture coordinate.
    G3TexCoo* t[4] = {nullptr, nullptr, nullptr, nullptr};
    const G3Normal* n[4] = {e->GetFacet1V1(&t[0]), e->GetFacet1V2(&t[1]), e->GetFacet2V1(&t[2]),
                            e->GetFacet2V2(&t[3])};
    for (int k = 0; k < 4; ++k)
        if (n[k] != nullptr || t[k] != nullptr) return false;
    return true;
}

// Appends every element of `from` to `to` in order, each taking the id of
// its new index; `from` is left empty.
template <class T, class Each>
void MovePool(GArrayCollection* to, GArrayCollection* from, Each&& each) {
    // A null source pool moves nothing. Each id is set before the add, so it equals the new index;
    // for example, with 5 elements already present the moved ones get ids 5, 6 and so on.
    const int n = from != nullptr ? from->size() : 0;
    for (int i = 0; i < n; ++i) {
        T* x = At<T>(from, i);
        x->SetId(to->size());
        to->add(x);
        each(x);
    }
    if (from != nullptr) from->clear();
}

}  // namespace

// Moves the other surface's elements into this one instead of copying them, with the result Copy
// would give. Every check runs before anything changes: on false, both surfaces are untouched. On
// true, the other's pools are left empty.
bool G3Surface::AppendConsumed(G3Surface* other) {
    if (other == nullptr || other == this) return false;
    // Exact types only: a derived surface may hold state this path does not move.
    if (typeid(*this) != typeid(G3Surface) || typeid(*other) != typeid(G3Surface)) return false;
    if (exDataProvider != nullptr || other->exDataProvider != nullptr) return false;
    if (other->GetPolyEdgeCount() != 0 ||
        (other->polyEdgeVertexList != nullptr && other->polyEdgeVertexList->size() != 0))
        return false;
    // A pool missing here while the other's holds elements has nowhere to receive them.
    auto missing = [](GArrayCollection* mine, GArrayCollection* theirs) {
        return mine == nullptr && theirs != nullptr && theirs->size() != 0;
    };
    if (missing(vertexList, other->vertexList) || missing(normalList, other->normalList) ||
        missing(texCooList, other->texCooList) || missing(edgeList, other->edgeList) ||
        missing(facetList, other->facetList))
        return false;

    // What Copy would not carry over as it stands.
    for (int i = 0; i < other->GetVertexCount(); ++i)
        if (PointCopyDiffers(At<G3Vertex>(other->vertexList, i))) return false;
    for (int i = 0; i < other->GetNormalCount(); ++i)
        if (PointCopyDiffers(At<G3Normal>(other->normalList, i))) return false;
    for (int i = 0; i < other->GetTexCooCount(); ++i) {
        const G3TexCoo* t = At<G3TexCoo>(other->texCooList, i);
        if (CopyDiffers(t) || StoredDifferently(t->GetUV(0)) || StoredDifferently(t->GetUV(1))) return false;
    }
    for (int i = 0; i < other->GetEdgeCount(); ++i) {
        const G3Edge* e = At<G3Edge>(other->edgeList, i);
        if (CopyDiffers(e)) return false;
        // Rejected when an edge's corner geometry has a tag, or holds no corner at all.
        if (e->HasGeometry() && (e->GetGeometry()->tag != 0 || EmptyCorners(e))) return false;
    }
    for (int i = 0; i < other->GetFacetCount(); ++i)
        if (CopyDiffers(At<G3Facet>(other->facetList, i))) return false;

    // The steps of Copy that do not depend on the elements, in its order.
    G3Obj::Copy(other);
    const int surfaceOff = nextSurface;
    const int oNextSurface = other->nextSurface;
    const int oMaterial = other->materialFacetsCount;
    const int oSelected = other->selectesFacetsCount;
    const CExData oDefault = other->extendedDataFacetDefault;

    // No mapping is needed: moved elements keep their pointers, so every link still reaches the
    // same objects, now owned by this surface. Only the ids are renumbered.
    MovePool<G3Vertex>(vertexList, other->vertexList, [](G3Vertex*) {});
    MovePool<G3Normal>(normalList, other->normalList, [](G3Normal*) {});
    MovePool<G3TexCoo>(texCooList, other->texCooList, [](G3TexCoo*) {});
    MovePool<G3Edge>(edgeList, other->edgeList, [](G3Edge*) {});
    // Facets are re-parented, and their surface numbers are shifted exactly as in Copy.
    MovePool<G3Facet>(facetList, other->facetList, [this, surfaceOff](G3Facet* f) {
        f->SetParentSurface(this);
        f->SetSurface(WrapAdd(static_cast<int>(f->GetSurface()), surfaceOff));
    });
    // Copy leaves the other's default in place after its facet loop; the same is done here.
    extendedDataFacetDefault = oDefault;

    FinishCopyFrom(other, surfaceOff, oNextSurface, oMaterial, oSelected);
    return true;
}

// Sized from this surface's counts. Copy is called through GObj, so the virtual Copy appends this
// surface onto the new one.
GObj* G3Surface::Duplicate() {
    G3Surface* copy = new G3Surface(GetVertexCount(), GetNormalCount(), GetFacetCount());
    static_cast<GObj*>(copy)->Copy(this);
    return copy;
}

// Builds a new surface holding one facet. Each corner gets a fresh vertex, plus a normal and
// texture coordinate only where the facet has one at that corner. Each edge gives its flags.
G3Surface* G3Surface::FormFacetSurface(G3Facet* facet) {
    G3Surface* s = new G3Surface();
    std::vector<G3Vertex*> vertices;
    std::vector<G3Normal*> normals;
    std::vector<G3TexCoo*> texCoos;
    std::vector<int> flags;
    G3FacetVertexIterator corners(facet);
    while (corners.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(corners.next());
        G3TexCoo* t = nullptr;
        G3Normal* n = facet->GetNormal(v, &t);
        vertices.push_back(s->AddVertex(v->GetXYZ(), 0));
        normals.push_back(n ? s->AddNormal(n) : nullptr);
        texCoos.push_back(t ? s->AddTexCoo(t) : nullptr);
    }
    G3FacetEdgeIterator edges(facet);
    while (edges.hasNext()) flags.push_back(static_cast<int>(static_cast<G3Edge*>(edges.next())->GetFlags()));

    const int n = static_cast<int>(vertices.size());
    // The facet is added only when it has corners and at least one edge flag per corner; otherwise
    // the surface is returned empty.
    if (n > 0 && static_cast<int>(flags.size()) >= n) {
        G3Obj::ProviderSetExData(facet);
        // The default extended data is switched to the facet's for the add, then restored.
        const CExData saved = s->extendedDataFacetDefault;
        s->extendedDataFacetDefault = facet->GetExtendedData();
        s->_AddFacet(n, vertices.data(), flags.data(), normals.data(), texCoos.data());
        s->extendedDataFacetDefault = saved;
        s->ReallocByRealSize();
        G3Obj::ProviderSetExData(nullptr);
    }
    return s;
}

// --- host hit data ----------------------------------------------------------------

void G3Surface::SetExtAcisHitData(void* first, void* second) {
    // Registration comes first, so the provider exists in the list before the current pair is set.
    G3AcisHitDataProvider::Register();
    G3AcisHitDataProvider::GetInstance()->SetCurrent(first, second);
}

// A surface's own record wins; without one, the provider's current pair is returned.
void G3Surface::GetExtAcisHitData(void** first, void** second) {
    G3AcisHitDataProvider* p = G3AcisHitDataProvider::GetInstance();
    if (const G3AcisHitData* d = p->GetData(this)) {
        *first = d->first;
        *second = d->second;
    } else {
        *first = p->GetCurrentFirst();
        *second = p->GetCurrentSecond();
    }
}

G3AcisHitDataProvider* G3AcisHitDataProvider::GetInstance() {
    // Never destroyed: elements holding its records may die during static
    // destruction (a host's static surface, a pooled object freed late), and
    // each of them calls the provider then.
    static G3AcisHitDataProvider* const instance = new G3AcisHitDataProvider();
    return instance;
}

namespace {
// Made when the library is loaded, like the kernel's other providers.
[[maybe_unused]] G3AcisHitDataProvider* const acisHitProviderAtLoad = G3AcisHitDataProvider::GetInstance();
}  // namespace

// Only added when not yet known, so repeated calls register it once.
void G3AcisHitDataProvider::Register() {
    G3AcisHitDataProvider* p = GetInstance();
    if (G3Obj::GetProviderId(p) == -1) G3Obj::AddProvider(p);
}

// Null when the element holds no record of this provider, as the callers' checks rely on.
G3AcisHitData* G3AcisHitDataProvider::GetData(const G3Obj* element) {
    return static_cast<G3AcisHitData*>(element->GetOutExData(this));
}

void G3AcisHitDataProvider::SetCurrent(void* first, void* second) {
    current.first = first;
    current.second = second;
}

void G3AcisHitDataProvider::DeleteData(void* record) { delete static_cast<G3AcisHitData*>(record); }

// Only surfaces carry hit data. An existing record is overwritten with the current pair; a new
// record is made only when the provider is not empty.
void G3AcisHitDataProvider::OnOpen(G3Obj* element) {
    if (element == nullptr || element->GetObjectType() != G3OBJ_TYPE_SURFACE) return;
    if (G3AcisHitData* d = GetData(element)) {
        *d = current;
    } else if (!IsEmpty()) {
        element->SetOutExData(this, new G3AcisHitData(current));
    }
}

// A null element clears the current pair. A surface loads its record, or an empty pair if it has
// none. Other element types leave the current pair unchanged.
void G3AcisHitDataProvider::OnSet(G3Obj* element) {
    if (element == nullptr) {
        current = G3AcisHitData();
    } else if (element->GetObjectType() == G3OBJ_TYPE_SURFACE) {
        const G3AcisHitData* d = GetData(element);
        current = d ? *d : G3AcisHitData();
    }
}

// Transforms leave hit data as it is.
void G3AcisHitDataProvider::OnTransform(G3Obj*, double[4][4]) {}

// Surface to surface only. A source without a record leaves the destination as it was; otherwise
// the destination's record is made if needed and then overwritten.
void G3AcisHitDataProvider::OnCopy(G3Obj* destination, G3Obj* source) {
    if (destination == nullptr || source == nullptr) return;
    if (destination->GetObjectType() != G3OBJ_TYPE_SURFACE || source->GetObjectType() != G3OBJ_TYPE_SURFACE)
        return;
    const G3AcisHitData* from = GetData(source);
    if (from == nullptr) return;
    G3AcisHitData* to = GetData(destination);
    if (to == nullptr) {
        to = new G3AcisHitData();
        destination->SetOutExData(this, to);
    }
    *to = *from;
}
