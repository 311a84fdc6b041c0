/*
 * Answers whether a facet runs through the same cycle of vertices as a facet indexed before it,
 * and indexes it when none does. FindEqualFacet reads the facet's vertex sequence and key vertex
 * with ReadSequence, hashes it with Signature, and picks a bucket: a signature-keyed map, or in
 * the plain form a table of heads indexed by vertex id. Each candidate in the bucket is read into
 * the second scratch sequence and checked with SameCycle. The two scratch sequences are shared by
 * every call, so the index cannot serve two lookups at once.
 */
#include <trelvik/mesh/G3EqualFacetIndex.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// Spreads each id over all 64 bits, so the sum of mixed ids in Signature depends on every bit of
// each id.
std::uint64_t Mix(std::uint64_t x) {
    // splitmix64 finaliser.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

G3Vertex* VertexAt(GArrayCollection* sequence, int i) { return static_cast<G3Vertex*>(sequence->get(i)); }

}  // namespace

G3EqualFacetIndex::G3EqualFacetIndex(G3Shell* shell, bool plain)
    : GObj(0), m_pAllocator(new GMemoryAllocator()), m_pShell(shell), m_bPlain(plain), m_nTableSize(0),
      m_pTable(nullptr), m_pSequenceA(new GArrayCollection(16, 64)), m_pSequenceB(new GArrayCollection(16, 64)) {
    if (m_bPlain) {
        // Ids below this count can be looked up; FindEqualFacet answers null for any other key id
        // without indexing the facet.
        m_nTableSize = shell ? shell->GetVertexCount() : 0;
        // At least one slot, so new[] never gets a size of zero; the () value-initialises every
        // head to null.
        m_pTable = new G3EqualFacetEntry*[m_nTableSize > 0 ? m_nTableSize : 1]();
    }
}

G3EqualFacetIndex::~G3EqualFacetIndex() {
    // Entries are made with placement new in this allocator and are never deleted one by one.
    delete m_pAllocator;  // every entry with it
    delete[] m_pTable;
    delete m_pSequenceA;
    delete m_pSequenceB;
}

G3Vertex* G3EqualFacetIndex::ReadSequence(G3Facet* facet, GArrayCollection* out, int* keyPosition) {
    out->clear();
    G3Vertex* key = nullptr;
    *keyPosition = -1;
    if (!facet->HasEdges()) return nullptr;
    G3FacetVertexIterator it(facet);
    while (it.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(it.next());
        // The strict < keeps the first position of the key when a vertex recurs; for ids 9,4,6,4
        // the key is 4 at position 1.
        if (key == nullptr || v->GetId() < key->GetId()) {
            key = v;
            *keyPosition = out->size();
        }
        out->add(v);
    }
    return key;
}

bool G3EqualFacetIndex::SameCycle(GArrayCollection* a, int ka, GArrayCollection* b, G3Vertex* key) {
    // n is at least 1 here, because ReadSequence answers a null key for an empty sequence.
    const int n = a->size();
    if (b->size() != n) return false;
    for (int p = 0; p < n; ++p) {
        // The key may occur more than once in b, so each of its positions is tried as the start.
        if (VertexAt(b, p) != key) continue;
        bool forward = true, backward = true;
        for (int j = 1; j < n && (forward || backward); ++j) {
            G3Vertex* v = VertexAt(a, (ka + j) % n);
            if (forward && VertexAt(b, (p + j) % n) != v) forward = false;
            // Adding n before the second % keeps the index non-negative, since % of a negative
            // value is negative; for a=(4,6,9) from 0 and b=(9,6,4) from p=2, reading backwards
            // gives 6 then 9, so they match.
            if (backward && VertexAt(b, ((p - j) % n + n) % n) != v) backward = false;
        }
        if (forward || backward) return true;
    }
    return false;
}

std::uint64_t G3EqualFacetIndex::Signature(GArrayCollection* sequence, G3Vertex* key) {
    std::uint64_t sum = 0;
    for (int i = 0; i < sequence->size(); ++i)
        sum += Mix(static_cast<std::uint64_t>(VertexAt(sequence, i)->GetId()));
    const std::uint64_t shape = (static_cast<std::uint64_t>(sequence->size()) << 32) ^
                                static_cast<std::uint64_t>(key->GetId());
    return Mix(sum ^ Mix(shape));
}

G3Facet* G3EqualFacetIndex::FindEqualFacet(G3Facet* facet) {
    int keyPosition = -1;
    G3Vertex* key = ReadSequence(facet, m_pSequenceA, &keyPosition);
    if (key == nullptr) return nullptr;
    const std::uint64_t signature = Signature(m_pSequenceA, key);
    G3EqualFacetEntry** head = nullptr;
    if (m_bPlain) {
        const long id = key->GetId();
        if (id < 0 || id >= m_nTableSize) return nullptr;  // not a vertex of the indexed pool
        head = &m_pTable[id];
    } else {
        // operator[] makes a null head for a signature not seen before.
        head = &m_Buckets[signature];
    }
    for (G3EqualFacetEntry* e = *head; e; e = e->GetNext()) {
        // The plain form compares every entry of its bucket in full.
        if (e->GetKey() != key || (!m_bPlain && e->GetSignature() != signature)) continue;
        // The candidate's key position is not needed, because SameCycle tries every position of
        // the key in b.
        int unused = -1;
        ReadSequence(e->GetFacet(), m_pSequenceB, &unused);
        if (SameCycle(m_pSequenceA, keyPosition, m_pSequenceB, key)) return e->GetFacet();
    }
    G3EqualFacetEntry* entry = new (m_pAllocator) G3EqualFacetEntry(facet, key, keyPosition, signature);
    // Pushed at the head, so later lookups meet the most recent entries first.
    entry->SetNext(*head);
    *head = entry;
    return nullptr;
}
