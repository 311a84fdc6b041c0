// Work index of G3Surface::RemoveEqualsFacets: finds, for a facet, an
// earlier indexed facet through the same cycle of vertices.
#ifndef TRELVIK_MESH_G3EQUALFACETINDEX_H
#define TRELVIK_MESH_G3EQUALFACETINDEX_H

#include <cstdint>
#include <unordered_map>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class GArrayCollection;
class GMemoryAllocator;
class G3Facet;
class G3Shell;
class G3Vertex;

// One indexed facet, made in the index's arena.
class TRELVIK_API G3EqualFacetEntry : public GObj {
public:
    G3EqualFacetEntry(G3Facet* facet, G3Vertex* key, int keyPosition, std::uint64_t signature)
        : GObj(0), m_pFacet(facet), m_pKey(key), m_nKeyPosition(keyPosition), m_Signature(signature),
          m_pNext(nullptr) {}
    G3Facet* GetFacet() const { return m_pFacet; }
    G3Vertex* GetKey() const { return m_pKey; }
    int GetKeyPosition() const { return m_nKeyPosition; }
    std::uint64_t GetSignature() const { return m_Signature; }
    G3EqualFacetEntry* GetNext() const { return m_pNext; }
    void SetNext(G3EqualFacetEntry* next) { m_pNext = next; }

private:
    G3Facet* m_pFacet;           // not owned
    G3Vertex* m_pKey;            // the facet's vertex of least id
    int m_nKeyPosition;          // its first position in the facet's vertex sequence
    std::uint64_t m_Signature;   // the same for every facet through the same cycle
    G3EqualFacetEntry* m_pNext;  // next entry of the bucket
};

// Two facets are equal when their vertex sequences (G3FacetVertexIterator)
// have the same length and one is the other read from some start, in the
// same or in the opposite direction: the whole cycle is compared, not a
// prefix of it. The key vertex of a facet is its vertex of least id (ids
// are pool indexes, so the choice does not depend on memory addresses).
//
// Facets are looked up among the entries of their bucket, from the most
// recently added. Buckets are keyed by a signature of the cycle (its length,
// its key vertex and an order-free mix of its vertex ids), so that a vertex
// shared by many facets (the apex of a fan) does not make one long bucket;
// the plain form keys them by the key vertex's id alone (one bucket head per
// vertex id of the shell). Both find the same facet: no two entries share a
// cycle (an entry is added only when no equal was found), so at most one
// entry can match.
//
// The facets and the shell must not change while the index is in use, other
// than by removing facets that were answered equal (they have no entry).
// Not copyable.
class TRELVIK_API G3EqualFacetIndex : public GObj {
public:
    // plain: the buckets of one vertex id each, walked in full.
    explicit G3EqualFacetIndex(G3Shell* shell, bool plain = false);
    ~G3EqualFacetIndex() override;
    G3EqualFacetIndex(const G3EqualFacetIndex&) = delete;
    G3EqualFacetIndex& operator=(const G3EqualFacetIndex&) = delete;

    // An indexed facet through the same cycle as `facet`, or null after
    // indexing `facet`. Null, without indexing, for a facet without edges.
    G3Facet* FindEqualFacet(G3Facet* facet);

private:
    // Fills `out` with the facet's vertex sequence; answers the key vertex
    // (null for an empty sequence) and its first position.
    static G3Vertex* ReadSequence(G3Facet* facet, GArrayCollection* out, int* keyPosition);
    // The whole cycles of a (key at ka) and b match, b read either way from
    // any of its positions holding the key.
    static bool SameCycle(GArrayCollection* a, int ka, GArrayCollection* b, G3Vertex* key);
    static std::uint64_t Signature(GArrayCollection* sequence, G3Vertex* key);

    GMemoryAllocator* m_pAllocator;
    G3Shell* m_pShell;
    bool m_bPlain;
    int m_nTableSize;
    G3EqualFacetEntry** m_pTable;  // plain form: one head per vertex id
    std::unordered_map<std::uint64_t, G3EqualFacetEntry*> m_Buckets;
    GArrayCollection* m_pSequenceA;
    GArrayCollection* m_pSequenceB;
};

#endif
