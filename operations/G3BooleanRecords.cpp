#include <trelvik/operations/G3BooleanRecords.h>

#include <algorithm>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>
#include <trelvik/mesh/detail/G3NewellPlane.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace {

constexpr int kArenaFirstBlock = 4096;
constexpr int kArenaLaterBlocks = 65536;
// Largest gap between two records placed one after the other in an arena
// block (the arena's alignment), below the size of any record.
constexpr std::uintptr_t kRunGap = 8;

}  // namespace

// --- records -------------------------------------------------------------------------

G3BooleanFacetData::G3BooleanFacetData(G3Facet* facet)
    : GEnvelope(), classification(SURF_UNKNOWN), cuts(nullptr) {
    if (facet->FormEnvelope(this) == nullptr) {
        GEnvelope::InitDefault(this);
        return;
    }
    Extend(G3TOL_WORK_BOX_MARGIN);
}

G3BooleanFacetData::G3BooleanFacetData(const double* const* corners, int count)
    : GEnvelope(), classification(SURF_UNKNOWN), cuts(nullptr) {
    if (count == 0) {
        GEnvelope::InitDefault(this);
        return;
    }
    // Init on the first corner and Add of the others, on local bounds.
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = corners[0][a];
    for (int k = 1; k < count; ++k)
        for (int a = 0; a < 3; ++a) {
            const double v = corners[k][a];
            if (v < lo[a]) lo[a] = v;
            if (v > hi[a]) hi[a] = v;
        }
    Init(lo, hi);
    Extend(G3TOL_WORK_BOX_MARGIN);
}

G3BooleanFacetData* G3BooleanFacetData::Of(const G3Facet* facet) {
    return static_cast<G3BooleanFacetData*>(facet->GetExData());
}

void G3BooleanFacetData::AddCuts(G3IntervalList* more) {
    if (cuts == nullptr) cuts = new G3IntervalList();
    cuts->Merge(more);
}

void G3BooleanFacetData::TakeCuts(G3IntervalList* more) {
    if (cuts == nullptr) cuts = new G3IntervalList();
    cuts->MergeTaking(more);
}

void G3BooleanFacetData::ReleaseCuts() {
    delete cuts;
    cuts = nullptr;
}

G3BooleanVertexData* G3BooleanVertexData::Of(const G3Vertex* vertex) {
    return static_cast<G3BooleanVertexData*>(vertex->GetExData());
}

// --- provider ------------------------------------------------------------------------

G3BooleanExDataProvider::G3BooleanExDataProvider()
    : arena(new GMemoryAllocator(kArenaFirstBlock, kArenaLaterBlocks)) {}

G3BooleanExDataProvider::~G3BooleanExDataProvider() {
    // The records' destructors never run: the cut lists (global heap) are
    // released here, before the arena takes the records with it.
    for (G3BooleanFacetData* record : facetRecords) record->ReleaseCuts();
    delete arena;
}

void G3BooleanExDataProvider::Note(const GObj* record, std::size_t bytes) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(record);
    // The arena places records one after the other in a block, with at most
    // the alignment between them; a record elsewhere (a new block) starts a
    // new stretch. A gap below the smallest record holds no other record,
    // so the stretches' ranges stay apart.
    if (!runs.empty() && at >= runs.back().end && at - runs.back().end < kRunGap) {
        runs.back().end = at + bytes;
        runs.back().last = records.size() + 1;
    } else {
        runs.push_back({at, at + bytes, records.size(), records.size() + 1});
    }
    records.push_back(record);
}

void G3BooleanExDataProvider::Reserve(std::size_t vertices, std::size_t facets) {
    // Twice the elements there are: the cutting pass adds vertices and
    // facets, and a list that outgrows its room is copied into fresh memory,
    // while room never used is never touched.
    records.reserve(2 * (vertices + facets));
    facetRecords.reserve(2 * facets);
}

void G3BooleanExDataProvider::OpenExDataVertex(G3Vertex* v) {
    G3BooleanVertexData* record = new (arena) G3BooleanVertexData();
    Note(record, sizeof(G3BooleanVertexData));
    v->SetExData(record);
}

void G3BooleanExDataProvider::OpenExDataFacet(G3Facet* f) {
    G3BooleanFacetData* record = nullptr;
    // The attach pass reads each facet's loop and corners wherever the pools
    // put them: the loops ahead are fetched a link at a time (hints only).
    if (openingFacets != nullptr && f->GetId() >= 0) {
        GArrayCollection* facets = openingFacets;
        const auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
        trelvik::detail::PrefetchLoopLinks(facetAt, static_cast<int>(f->GetId()), facets->size(),
                                           trelvik::detail::kLoopCorners);
    }
    if (formPlanes) {
        // One walk of the loop serves the plane (what FormPlaneEquation
        // forms from the same corners, its fallback for a zero plane
        // included) and the record's box.
        trelvik::detail::SmallList<const double*, 16> corners;
        trelvik::detail::ForEachCorner(f, [&corners](G3Vertex* v) {
            corners.push_back(v->GetXYZ());
            return true;
        });
        trelvik::detail::NewellPlaneInline(corners.data(), corners.size(), f->GetPlane());
        if (f->IsPlaneZero()) f->FormPlaneEquation();
        record = new (arena) G3BooleanFacetData(corners.data(), corners.size());
    } else {
        record = new (arena) G3BooleanFacetData(f);
    }
    Note(record, sizeof(G3BooleanFacetData));
    facetRecords.push_back(record);
    f->SetExData(record);
}

void G3BooleanExDataProvider::CloseExDataFacet(G3Facet* f) {
    // While the records are attached the scratch link belongs to them (no
    // other user of the link may run on the surface meanwhile).
    if (G3BooleanFacetData* record = G3BooleanFacetData::Of(f)) record->ReleaseCuts();
}

bool G3BooleanExDataProvider::IsRecord(const std::vector<RecordRun>& sorted, const GObj* link,
                                       std::size_t* after) const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(link);
    // The last stretch starting at or below the address, then the record
    // starts within it.
    auto run = std::upper_bound(sorted.begin(), sorted.end(), at,
                                [](std::uintptr_t a, const RecordRun& r) { return a < r.begin; });
    if (run == sorted.begin()) return false;
    --run;
    if (at >= run->end) return false;
    auto address = [](const GObj* r) { return reinterpret_cast<std::uintptr_t>(r); };
    auto begin = records.begin() + static_cast<std::ptrdiff_t>(run->first);
    auto end = records.begin() + static_cast<std::ptrdiff_t>(run->last);
    auto found = std::lower_bound(begin, end, at, [&](const GObj* r, std::uintptr_t a) { return address(r) < a; });
    if (found == end || address(*found) != at) return false;
    *after = static_cast<std::size_t>(found - records.begin()) + 1;
    return true;
}

void G3BooleanExDataProvider::ClearLinks(G3Shell* shell) {
    // Sorted apart from `runs`, whose last stretch records made later
    // would extend.
    std::vector<RecordRun> sorted(runs);
    std::sort(sorted.begin(), sorted.end(), [](const RecordRun& a, const RecordRun& b) { return a.begin < b.begin; });
    // The records were made in pool order as the elements were opened, and
    // the pools mostly keep that order: the record after the one last met is
    // tried first. Finding the link's address in the list settles it either
    // way; only a miss goes to the search.
    std::size_t next = 0;
    auto known = [&](const GObj* link) {
        if (next < records.size() && records[next] == link) {
            ++next;
            return true;
        }
        return false;
    };
    auto clear = [&](GArrayCollection* pool) {
        if (pool == nullptr) return;
        for (int i = 0; i < pool->size(); ++i) {
            G3Obj* element = static_cast<G3Obj*>(pool->get(i));
            GObj* link = element->GetExData();
            if (link == nullptr) continue;
            if (known(link) || IsRecord(sorted, link, &next)) element->SetExData(nullptr);
        }
    };
    clear(shell->GetVertexList());
    clear(shell->GetFacetList());
}

// --- attachment ----------------------------------------------------------------------

void G3BooleanExDataProvider::Attach(G3Surface* s, bool formPlanes) {
    G3BooleanExDataProvider* provider = new G3BooleanExDataProvider();
    provider->Reserve(static_cast<std::size_t>(s->GetVertexCount()), static_cast<std::size_t>(s->GetFacetCount()));
    s->SetExDataProvider(provider);
    provider->formPlanes = formPlanes;
    provider->openingFacets = s->GetFacetList();
    s->OpenExData();
    provider->openingFacets = nullptr;
    provider->formPlanes = false;
}

void G3BooleanCalculator::OpenBoolean(G3Surface* s) {
    if (s != nullptr) G3BooleanExDataProvider::Attach(s, false);
}

void G3BooleanCalculator::CloseBoolean(G3Surface* s) {
    if (s == nullptr) return;
    // Only the records' own provider is known to be a G3BooleanExDataProvider;
    // the caller attached it with OpenBoolean.
    if (G3ShellExDataProvider* provider = s->GetExDataProvider())
        static_cast<G3BooleanExDataProvider*>(provider)->ClearLinks(s);
    s->RemoveExDataProvider();
}
