// The shell's transformation preview (G3TransformExDataProvider) and its
// real transformation.
//
// Preview states: idle -> open (OpenTransformation) -> any number of
// Transformation calls -> idle (CloseTransformation). Every Transformation
// starts from the state saved when the preview opened, so calls do not
// accumulate, and closing leaves the shell exactly as it was when opened.
#include <trelvik/mesh/G3Shell.h>

#include <cstring>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// The saved plane of a facet during the preview, with the scratch link the
// facet had before it, so that closing can give that link back.
struct SavedFacetPlane : public GObj {
    double plane[4];
    GObj* previousLink;
};

}  // namespace

// --- G3TransformExDataProvider ---------------------------------------------

G3TransformExDataProvider::G3TransformExDataProvider(bool withFacets, bool withNormals)
    : arena(new GMemoryAllocator()), facets(withFacets), normals(withNormals) {}

G3TransformExDataProvider::~G3TransformExDataProvider() { delete arena; }

void G3TransformExDataProvider::OpenExDataVertex(G3Vertex* v) {
    G3Vertex* saved = new (arena) G3Vertex();
    saved->Copy(v);
    v->SetExData(saved);
}

void G3TransformExDataProvider::CloseExDataVertex(G3Vertex* v) {
    G3Vertex* saved = GetSavedVertex(v);
    if (saved == nullptr) return;
    // The copy restores coordinates, id, flags, edge list heads and the
    // scratch link the vertex had before the preview.
    v->Copy(saved);
    // The saved copy shares the vertex's extended data store; release that
    // share now, since the arena never runs destructors.
    saved->~G3Vertex();
}

void G3TransformExDataProvider::OpenExDataNormal(G3Normal* n) {
    G3Normal* saved = new (arena) G3Normal();
    saved->Copy(static_cast<G3Obj*>(n));
    n->SetExData(saved);
}

void G3TransformExDataProvider::CloseExDataNormal(G3Normal* n) {
    G3Normal* saved = GetSavedNormal(n);
    if (saved == nullptr) return;
    n->Copy(static_cast<G3Obj*>(saved));
    saved->~G3Normal();
}

void G3TransformExDataProvider::OpenExDataFacet(G3Facet* f) {
    SavedFacetPlane* saved = new (arena) SavedFacetPlane();
    const double* p = f->GetPlane();
    for (int i = 0; i < 4; ++i) saved->plane[i] = p[i];
    saved->previousLink = f->GetExData();
    f->SetExData(saved);
}

void G3TransformExDataProvider::CloseExDataFacet(G3Facet* f) {
    SavedFacetPlane* saved = static_cast<SavedFacetPlane*>(f->GetExData());
    if (saved == nullptr) return;
    f->SetPlane(saved->plane);
    // No facet keeps a link into the arena, which dies with this observer.
    f->SetExData(saved->previousLink);
}

G3Vertex* G3TransformExDataProvider::GetSavedVertex(G3Vertex* v) {
    return static_cast<G3Vertex*>(v->GetExData());
}

G3Normal* G3TransformExDataProvider::GetSavedNormal(G3Normal* n) {
    return static_cast<G3Normal*>(n->GetExData());
}

// --- the preview -------------------------------------------------------------

void G3Shell::OpenTransformation(bool withFacets, bool withNormals) {
    if (vertexList == nullptr) return;
    SetExDataProvider(new G3TransformExDataProvider(withFacets, withNormals));
    OpenExData();
}

void G3Shell::Transformation(const double matrix[4][4]) {
    // The scratch links hold saved copies only while the preview observer is
    // plugged in; under any other observer they mean something else.
    if (dynamic_cast<G3TransformExDataProvider*>(exDataProvider) == nullptr) return;
    if (IsExDataVertex()) {
        for (int i = 0; i < GetVertexCount(); ++i) {
            G3Vertex* v = static_cast<G3Vertex*>(vertexList->get(i));
            G3Vertex* saved = G3TransformExDataProvider::GetSavedVertex(v);
            if (saved != nullptr) M4TransformPoint(v->GetXYZ(), saved->GetXYZ(), matrix);
        }
    }
    if (IsExDataFacet()) {
        for (int i = 0; i < GetFacetCount(); ++i)
            static_cast<G3Facet*>(facetList->get(i))->FormPlaneEquation();
    }
    if (IsExDataNormal()) {
        for (int i = 0; i < GetNormalCount(); ++i) {
            G3Normal* n = static_cast<G3Normal*>(normalList->get(i));
            G3Normal* saved = G3TransformExDataProvider::GetSavedNormal(n);
            if (saved == nullptr) continue;
            double* xyz = n->GetXYZ();
            M4TransformPoint(xyz, saved->GetXYZ(), matrix);
            for (int k = 0; k < 3; ++k) xyz[k] -= matrix[3][k];
        }
    }
}

void G3Shell::CloseTransformation() {
    CloseExData();
    RemoveExDataProvider();
}

void G3Shell::RealTransformation(const double matrix[4][4]) {
    double m[4][4];
    std::memcpy(m, matrix, sizeof(double[4][4]));
    for (int i = 0; i < GetVertexCount(); ++i)
        static_cast<G3Vertex*>(vertexList->get(i))->RealTransformation(m);
    for (int i = 0; i < GetNormalCount(); ++i)
        static_cast<G3Normal*>(normalList->get(i))->RealTransformation(m);
    for (int i = 0; i < GetPolyEdgeCount(); ++i)
        TransformExDataPolyEdge(static_cast<G3PolyEdge*>(polyEdgeList->get(i)), matrix);
}

void G3Shell::TransformExDataPolyEdge(G3PolyEdge* polyEdge, const double matrix[4][4]) {
    double m[4][4];
    std::memcpy(m, matrix, sizeof(double[4][4]));
    ProviderTransformExData(polyEdge, m);
}
