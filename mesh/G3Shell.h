// Shell: the owner of every element of one mesh, with its observer and the
// reversible transformation preview.
#ifndef TRELVIK_MESH_G3SHELL_H
#define TRELVIK_MESH_G3SHELL_H

#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>

class GArrayCollection;
class GEnvelope;
class GMemoryAllocator;
class G3Edge;
class G3Facet;
class G3Normal;
class G3PolyEdge;
class G3TexCoo;
class G3Vertex;

// Observer of a shell's pools. An Open call tells it that an element now
// belongs to the shell, a Close call that the element is leaving it; the
// IsExData answers select the kinds that G3Shell::OpenExData and CloseExData
// visit in bulk. Every slot does nothing (or answers false) by default.
class TRELVIK_API G3ShellExDataProvider {
public:
    G3ShellExDataProvider() {}
    G3ShellExDataProvider(const G3ShellExDataProvider&) {}
    G3ShellExDataProvider& operator=(const G3ShellExDataProvider&) { return *this; }
    virtual ~G3ShellExDataProvider() {}

    virtual void OpenExDataEdge(G3Edge*) {}
    virtual void OpenExDataPolyEdge(G3PolyEdge*) {}
    virtual void CloseExDataEdge(G3Edge*) {}
    virtual void CloseExDataPolyEdge(G3PolyEdge*) {}
    virtual void OpenExDataVertex(G3Vertex*) {}
    virtual void CloseExDataVertex(G3Vertex*) {}
    virtual void OpenExDataNormal(G3Normal*) {}
    virtual void CloseExDataNormal(G3Normal*) {}
    virtual void OpenExDataTexCoo(G3TexCoo*) {}
    virtual void CloseExDataTexCoo(G3TexCoo*) {}
    virtual void OpenExDataFacet(G3Facet*) {}
    virtual void CloseExDataFacet(G3Facet*) {}
    virtual bool IsExDataEdge() { return false; }
    virtual bool IsExDataVertex() { return false; }
    virtual bool IsExDataNormal() { return false; }
    virtual bool IsExDataTexCoo() { return false; }
    virtual bool IsExDataFacet() { return false; }
    virtual bool IsExDataPolyEdge() { return false; }
};

// Owner of the seven pools of one mesh: vertices, normals, texture
// coordinates, edges, facets, poly-edges, and the array of vertices that the
// poly-edges index into.
//
// Invariants:
//  1. Every element in a pool has an id equal to its index in that pool.
//     Adding gives the next index; removing moves the pool's last element
//     into the freed index and gives it the freed id. Only the operations of
//     the shell and the surface change ids, so every removal may rely on it.
//  2. A pool that is absent (null) counts as empty: counts answer 0,
//     iterations visit nothing and the add operations of that kind answer
//     null. A plain shell has only the vertex pool; G3Surface makes the rest.
//  3. Poly-edge runs in the poly-edge vertex array are never compacted; the
//     array points at vertices of the vertex pool without owning them.
//  4. Every element that joins or leaves a pool passes through the shell's
//     own observer slots (the G3ShellExDataProvider side of the shell), which
//     forward to the plugged-in observer; subclasses may override them.
//
// The shell owns every element in its pools and deletes them with itself.
// It is not copyable (a copy would share and doubly delete the pools); real
// copies are made by G3Surface::Duplicate and G3Surface::Copy.
class TRELVIK_API G3Shell : public G3Obj, public G3ShellExDataProvider {
public:
    // Shell flags (in the G3Obj flags word). The last four share their bits
    // with the element marks.
    static constexpr long SHELL_SMOOTH = 0x4;
    static constexpr long SHELL_SOLID = 0x8;
    static constexpr long SHELL_UPDATED = 0x10;
    static constexpr long SHELL_TEST_CONCAVE = 0x01000000;
    static constexpr long SHELL_TEST_INTERSECT = 0x02000000;
    static constexpr long SHELL_NO_ONES = 0x04000000;
    static constexpr long SHELL_FACETED_BY_ACIS = 0x08000000;

    // A vertex pool with the collection defaults (or the given initial
    // capacity, growth step 1024); every other pool absent; no observer.
    G3Shell();
    explicit G3Shell(int vertexCapacity);
    G3Shell(const G3Shell&) = delete;
    G3Shell& operator=(const G3Shell&) = delete;
    // Deletes every element and then its pool, in the order vertices,
    // normals, texture coordinates, edges, facets, poly-edges; then the
    // poly-edge vertex array (not the vertices it points at). No Close call
    // is made and the observer is neither called nor deleted.
    ~G3Shell() override;

    // Does nothing: a shell copies nothing by this slot.
    void Copy(GObj* other) override;

    // --- transformation preview and real transformation ---
    // Only with a vertex pool: plugs in a G3TransformExDataProvider and opens
    // it, so every vertex (and the facets and normals when asked) keeps a
    // saved copy in its scratch link.
    virtual void OpenTransformation(bool facets, bool normals);
    // Each call starts from the saved state: vertices become their saved
    // coordinates times the matrix, facets re-form their planes, normals
    // become their saved direction times the linear part. Nothing happens
    // unless a preview is open.
    virtual void Transformation(const double matrix[4][4]);
    // Puts back every saved state (coordinates, planes, normals and the
    // scratch links the elements had before the preview) and removes the
    // preview observer.
    virtual void CloseTransformation();
    // Moves every vertex and normal for good, then transforms the poly-edges'
    // provider data. Facet planes are not touched here.
    virtual void RealTransformation(const double matrix[4][4]);
    // Does nothing in a shell.
    virtual void Normalize();

    // --- clean-up sweeps ---
    // RemoveUnusedEdge, RemoveUnusedVertex, RemoveUnusedFacet,
    // RemoveUnusedNormal, RemoveUnusedTexCoo, in this order.
    virtual void RemoveUnused();
    // Removes every facet without edges.
    virtual void RemoveUnusedFacet();
    // Removes every vertex without edges; nothing when the shell has a
    // poly-edge (poly-edge vertices have no edges).
    virtual void RemoveUnusedVertex();
    // Removes every edge with neither a first nor a second facet.
    virtual void RemoveUnusedEdge();
    // Removes every normal that no edge corner names.
    virtual void RemoveUnusedNormal();
    // Removes every texture coordinate that no edge corner names.
    virtual void RemoveUnusedTexCoo();
    // Every registered G3ExDataProvider transforms its datum of the poly-edge.
    virtual void TransformExDataPolyEdge(G3PolyEdge* polyEdge, const double matrix[4][4]);

    // --- pools and counts ---
    GArrayCollection* GetVertexList() const { return vertexList; }
    GArrayCollection* GetNormalList() const { return normalList; }
    GArrayCollection* GetTexCooList() const { return texCooList; }
    GArrayCollection* GetEdgeList() const { return edgeList; }
    GArrayCollection* GetFacetList() const { return facetList; }
    GArrayCollection* GetPolyEdgeList() const { return polyEdgeList; }
    GArrayCollection* GetPolyEdgeVertexList() const { return polyEdgeVertexList; }
    int GetVertexCount() const;
    int GetNormalCount() const;
    int GetTexCooCount() const;
    int GetEdgeCount() const;
    int GetFacetCount() const;
    int GetPolyEdgeCount() const;

    // --- adding elements ---
    // Each sets the element's id to the pool's size, appends it, announces it
    // through the shell's Open slot of its kind and returns it (null, with
    // nothing done, when the pool is absent).
    G3Vertex* AddVertexToCollection(G3Vertex* vertex);
    G3Normal* AddNormalToCollection(G3Normal* normal);
    G3TexCoo* AddTexCooToCollection(G3TexCoo* texCoo);
    G3PolyEdge* AddPolyEdgeToCollection(G3PolyEdge* polyEdge);

    // New pooled elements joined to their pools; null without the pool.
    // `value` is handed to the object root of the new vertex.
    G3Vertex* AddVertex(double* xyz, unsigned long value = 0);
    G3Vertex* AddVertex(double x, double y, double z, unsigned long value = 0);
    G3Normal* AddNormal(double* xyz);
    G3Normal* AddNormal(double x, double y, double z);
    // A new normal with the coordinates of `other`; null when other is null.
    G3Normal* AddNormal(G3Normal* other);
    G3TexCoo* AddTexCoo(double* uv);
    G3TexCoo* AddTexCoo(double u, double v);
    G3TexCoo* AddTexCoo(G3TexCoo* other);

    // --- removing elements (each removed element is deleted) ---
    // False, and nothing changes, while the vertex has edges.
    bool RemoveVertex(G3Vertex* vertex);
    // False while the edge has a first or second facet. Otherwise the edge is
    // taken out of both vertices' edge lists (when still there), removed
    // from the pool and deleted.
    bool RemoveEdge(G3Edge* edge);
    // The facet leaves its edges (an edge left with no facet is unlinked from
    // its vertices), then is removed and deleted. Always true.
    bool RemoveFacet(G3Facet* facet);
    // No check: edge corners that still name the element are the caller's
    // concern.
    void RemoveNormal(G3Normal* normal);
    void RemoveTexCoo(G3TexCoo* texCoo);
    void RemovePolyEdge(G3PolyEdge* polyEdge);

    // --- observer side: forward to the plugged-in observer ---
    void OpenExDataEdge(G3Edge* e) override;
    // Also lets every registered G3ExDataProvider attach its current value,
    // unless the shell's provider lock is set.
    void OpenExDataPolyEdge(G3PolyEdge* p) override;
    void CloseExDataEdge(G3Edge* e) override;
    void CloseExDataPolyEdge(G3PolyEdge* p) override;
    void OpenExDataVertex(G3Vertex* v) override;
    void CloseExDataVertex(G3Vertex* v) override;
    void OpenExDataNormal(G3Normal* n) override;
    void CloseExDataNormal(G3Normal* n) override;
    void OpenExDataTexCoo(G3TexCoo* t) override;
    void CloseExDataTexCoo(G3TexCoo* t) override;
    // Also lets every registered G3ExDataProvider attach its current value,
    // unless the shell's provider lock is set.
    void OpenExDataFacet(G3Facet* f) override;
    void CloseExDataFacet(G3Facet* f) override;
    bool IsExDataEdge() override;
    bool IsExDataVertex() override;
    bool IsExDataNormal() override;
    bool IsExDataTexCoo() override;
    bool IsExDataFacet() override;
    bool IsExDataPolyEdge() override;

    // Stores the observer; a previous one is neither closed nor deleted.
    void SetExDataProvider(G3ShellExDataProvider* provider);
    G3ShellExDataProvider* GetExDataProvider() const { return exDataProvider; }
    // Deletes the plugged-in observer (when there is one) and clears it.
    void RemoveExDataProvider();
    // The element-root form: unregisters a G3ExDataProvider from the
    // process-wide list.
    using G3Obj::RemoveExDataProvider;
    // For each kind (vertices, normals, texture coordinates, edges, facets,
    // poly-edges) whose IsExData slot answers true, the Open (Close) slot of
    // that kind for every element in pool order.
    void OpenExData();
    void CloseExData();

    // --- ids and flags ---
    // Renumbers texture coordinates, normals, vertices, edges and facets
    // 0..n-1 in pool order; poly-edges keep their ids.
    void AssignIds();
    void AssignTexCooIds();
    void AssignNormalIds();
    void AssignVertexIds();
    void AssignEdgeIds();
    void AssignFacetIds();
    // ORs the bits into (set) or clears them from every element's flags.
    static void ChangeFlags(GArrayCollection* elements, int bits, bool set);
    void ChangeFacetFlags(int bits, bool set);
    void ChangeEdgeFlags(int bits, bool set);
    void ChangeNormalFlags(int bits, bool set);
    void ChangeTexCooFlags(int bits, bool set);
    void ChangeVertexFlags(int bits, bool set);

    bool GetSmooth() const { return (GetFlags() & SHELL_SMOOTH) != 0; }
    void SetSmooth() { SetFlags(GetFlags() | SHELL_SMOOTH); }
    void ClearSmooth() { ClearFlags(SHELL_SMOOTH); }
    bool GetSolid() const { return (GetFlags() & SHELL_SOLID) != 0; }
    void SetSolid() { SetFlags(GetFlags() | SHELL_SOLID); }
    void ClearSolid() { ClearFlags(SHELL_SOLID); }
    bool GetUpdated() const { return (GetFlags() & SHELL_UPDATED) != 0; }
    void SetUpdated() { SetFlags(GetFlags() | SHELL_UPDATED); }
    void ClearUpdated() { ClearFlags(SHELL_UPDATED); }
    bool GetTestConcave() const { return (GetFlags() & SHELL_TEST_CONCAVE) != 0; }
    void SetTestConcave() { SetFlags(GetFlags() | SHELL_TEST_CONCAVE); }
    void ClearTestConcave() { ClearFlags(SHELL_TEST_CONCAVE); }
    bool GetTestIntersect() const { return (GetFlags() & SHELL_TEST_INTERSECT) != 0; }
    void SetTestIntersect() { SetFlags(GetFlags() | SHELL_TEST_INTERSECT); }
    void ClearTestIntersect() { ClearFlags(SHELL_TEST_INTERSECT); }
    bool GetNoOnes() const { return (GetFlags() & SHELL_NO_ONES) != 0; }
    void SetNoOnes() { SetFlags(GetFlags() | SHELL_NO_ONES); }
    void ClearNoOnes() { ClearFlags(SHELL_NO_ONES); }
    bool GetFacetedByACIS() const { return (GetFlags() & SHELL_FACETED_BY_ACIS) != 0; }
    void SetFacetedByACIS() { SetFlags(GetFlags() | SHELL_FACETED_BY_ACIS); }
    void ClearFacetedByACIS() { ClearFlags(SHELL_FACETED_BY_ACIS); }

    // --- boxes ---
    // Box of all vertices; all six bounds 0 without a vertex. Returns box.
    GEnvelope* FormEnvelope(GEnvelope* box);
    // The same over the texture coordinates as (u, v, 0).
    GEnvelope* FormTexCooEnvelope(GEnvelope* box);

    // Shrinks every existing pool to exactly its size.
    void ReallocByRealSize();

protected:
    // Each moves the pool's last element into the removed element's index,
    // gives it the removed element's id, drops the last slot and then calls
    // the Close slot of the kind with the removed element (which is not
    // deleted here). Precondition: invariant 1.
    void RemoveVertexFromCollection(G3Vertex* vertex);
    void RemoveNormalFromCollection(G3Normal* normal);
    void RemoveTexCooFromCollection(G3TexCoo* texCoo);
    void RemoveEdgeFromCollection(G3Edge* edge);
    void RemoveFacetFromCollection(G3Facet* facet);
    void RemovePolyEdgeFromCollection(G3PolyEdge* polyEdge);

    GArrayCollection* vertexList = nullptr;
    GArrayCollection* normalList = nullptr;
    G3ShellExDataProvider* exDataProvider = nullptr;
    GArrayCollection* facetList = nullptr;
    GArrayCollection* edgeList = nullptr;
    GArrayCollection* texCooList = nullptr;
    GArrayCollection* polyEdgeList = nullptr;
    GArrayCollection* polyEdgeVertexList = nullptr;
};

// The observer that the transformation preview plugs into a shell. Opening
// an element saves its state into the arena and puts the saved copy into the
// element's scratch link (the copy keeps the link the element had before);
// closing copies the saved state back, link included, so after the preview
// no element's scratch link points into the arena.
class TRELVIK_API G3TransformExDataProvider : public G3ShellExDataProvider {
public:
    G3TransformExDataProvider(bool facets, bool normals);
    G3TransformExDataProvider(const G3TransformExDataProvider&) = delete;
    G3TransformExDataProvider& operator=(const G3TransformExDataProvider&) = delete;
    // Deletes the arena with every saved copy.
    ~G3TransformExDataProvider() override;

    void OpenExDataVertex(G3Vertex* v) override;
    void CloseExDataVertex(G3Vertex* v) override;
    void OpenExDataNormal(G3Normal* n) override;
    void CloseExDataNormal(G3Normal* n) override;
    void OpenExDataFacet(G3Facet* f) override;
    void CloseExDataFacet(G3Facet* f) override;
    bool IsExDataVertex() override { return true; }
    bool IsExDataFacet() override { return facets; }
    bool IsExDataNormal() override { return normals; }

    // The saved state of an element opened by this observer, read from its
    // scratch link. Only valid while the element is open.
    static G3Vertex* GetSavedVertex(G3Vertex* v);
    static G3Normal* GetSavedNormal(G3Normal* n);

protected:
    GMemoryAllocator* arena;
    bool facets;
    bool normals;
};

#endif
