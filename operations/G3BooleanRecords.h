// The Boolean engine's per-element work records and the shell observer that
// hands them out. A record is reached through its element's scratch link
// (G3Obj::GetExData) from G3BooleanCalculator::OpenBoolean until
// G3BooleanCalculator::CloseBoolean.
#ifndef TRELVIK_OPERATIONS_G3BOOLEANRECORDS_H
#define TRELVIK_OPERATIONS_G3BOOLEANRECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/operations/G3BooleanCalculator.h>

class GArrayCollection;
class GMemoryAllocator;
class G3Facet;
class G3IntervalList;
class G3Shell;
class G3Vertex;

// Work record of a facet: its box (the GEnvelope base), its classification
// and the segments along which it is to be cut. Records live in their
// provider's arena and are never destroyed one by one: the destructor is
// never run, so the cut list is released by the provider's
// CloseExDataFacet (the facet leaves the shell) or by ReleaseCuts.
class TRELVIK_API G3BooleanFacetData : public GEnvelope {
public:
    // Box := the facet's bounding box grown by G3TOL_WORK_BOX_MARGIN on every
    // side (the canonical empty box for a facet without edges), taken now and
    // not updated afterwards; class SURF_UNKNOWN; no cut list.
    explicit G3BooleanFacetData(G3Facet* facet);
    // The same record from the facet's corners gathered by the caller (in
    // the order G3Facet::FormEnvelope reads them; none for a facet without
    // edges).
    G3BooleanFacetData(const double* const* corners, int count);
    G3BooleanFacetData(const G3BooleanFacetData&) = delete;
    G3BooleanFacetData& operator=(const G3BooleanFacetData&) = delete;

    // The record in the facet's scratch link. Precondition: the records are
    // attached to the facet's surface.
    static G3BooleanFacetData* Of(const G3Facet* facet);

    GEnvelope* GetBox() { return this; }
    SURF_CLASSIFY GetClass() const { return classification; }
    void SetClass(SURF_CLASSIFY c) { classification = c; }
    // Null while the facet has not been cut.
    G3IntervalList* GetCuts() const { return cuts; }
    // Makes the cut list on first use, then merges `more` into it
    // (G3IntervalList::Merge; `more` stays the caller's).
    void AddCuts(G3IntervalList* more);
    // AddCuts that moves the loose points and intervals of `more` into the
    // cut list instead of copying them; `more` keeps its axes and range and
    // is left without points or intervals. The cut list ends the same as
    // after AddCuts. Precondition: `more` is not this record's cut list.
    void TakeCuts(G3IntervalList* more);
    // Deletes the cut list, if any.
    void ReleaseCuts();

private:
    SURF_CLASSIFY classification;
    G3IntervalList* cuts;
};

// Work record of a vertex: its classification.
class TRELVIK_API G3BooleanVertexData : public GObj {
public:
    G3BooleanVertexData() : GObj(0), classification(SURF_UNKNOWN) {}
    G3BooleanVertexData(const G3BooleanVertexData&) = delete;
    G3BooleanVertexData& operator=(const G3BooleanVertexData&) = delete;

    // The record in the vertex's scratch link (same precondition).
    static G3BooleanVertexData* Of(const G3Vertex* vertex);

    SURF_CLASSIFY GetClass() const { return classification; }
    void SetClass(SURF_CLASSIFY c) { classification = c; }

private:
    SURF_CLASSIFY classification;
};

// The shell observer of the work records. Every vertex and facet opened
// through it receives a new record, placed in the arena and stored in the
// element's scratch link (whatever the link held before is overwritten).
// A facet that leaves the shell has its cut list deleted at once; the
// record itself stays in the arena until the provider is deleted.
//
// Invariant: every record ever made by this provider is listed in
// `records`, so ClearLinks can tell a link into the arena from any other;
// `runs` covers `records` with stretches placed back to back in the arena.
class TRELVIK_API G3BooleanExDataProvider : public G3ShellExDataProvider {
public:
    // An arena of a first block of 4096 bytes, later blocks of 65536.
    G3BooleanExDataProvider();
    G3BooleanExDataProvider(const G3BooleanExDataProvider&) = delete;
    G3BooleanExDataProvider& operator=(const G3BooleanExDataProvider&) = delete;
    // Deletes every cut list still held, then the arena with every record.
    ~G3BooleanExDataProvider() override;

    void OpenExDataVertex(G3Vertex* v) override;
    void OpenExDataFacet(G3Facet* f) override;
    void CloseExDataFacet(G3Facet* f) override;
    bool IsExDataVertex() override { return true; }
    bool IsExDataFacet() override { return true; }

    // Room for the records of a surface of `vertices` vertices and `facets`
    // facets and of what a Boolean pass adds to it, so that the lists are
    // not copied as they grow.
    void Reserve(std::size_t vertices, std::size_t facets);

    // Makes a provider sized for s, attaches it and opens the records of
    // every element of s. With formPlanes each facet has its plane formed
    // (G3Facet::FormPlaneEquation) just before its record takes its box, so
    // that a pass forming the planes beforehand, reading each loop a second
    // time, is not needed.
    static void Attach(G3Surface* s, bool formPlanes);

    // Sets to null the scratch link of every vertex and facet of the shell
    // that points at one of this provider's records, so that no link is left
    // pointing into the arena once it is gone.
    void ClearLinks(G3Shell* shell);

private:
    // Lists a record just placed in the arena, of `bytes` bytes.
    void Note(const GObj* record, std::size_t bytes);

    GMemoryAllocator* arena;
    // Addresses of the records made, vertex and facet records alike, in the
    // order made.
    std::vector<const GObj*> records;
    // Stretches of `records` placed one after another in the arena: their
    // addresses ascend within a stretch and the stretches' address ranges
    // do not overlap, so a link is looked up in one short sorted stretch
    // instead of in all records sorted afresh.
    struct RecordRun {
        std::uintptr_t begin, end;  // the address range of the stretch
        std::size_t first, last;    // its records: records[first .. last - 1]
    };
    std::vector<RecordRun> runs;
    // Whether link is the address of one of the records; `sorted` is
    // `runs` in ascending address order. When it is, *after receives the
    // position in `records` after it.
    bool IsRecord(const std::vector<RecordRun>& sorted, const GObj* link, std::size_t* after) const;
    // The facet records, for the release of their cut lists.
    std::vector<G3BooleanFacetData*> facetRecords;
    bool formPlanes = false;
    // The facet pool while Attach opens its facets in pool order (null
    // otherwise): the loops a little ahead are brought into the cache.
    GArrayCollection* openingFacets = nullptr;
};

#endif
