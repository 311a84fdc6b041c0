#include <trelvik/operations/G3BooleanRecords.h>

#include <algorithm>

#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace {

constexpr int kArenaFirstBlock = 4096;
constexpr int kArenaLaterBlocks = 65536;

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

G3BooleanFacetData* G3BooleanFacetData::Of(const G3Facet* facet) {
    return static_cast<G3BooleanFacetData*>(facet->GetExData());
}

void G3BooleanFacetData::AddCuts(G3IntervalList* more) {
    if (cuts == nullptr) cuts = new G3IntervalList();
    cuts->Merge(more);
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

void G3BooleanExDataProvider::OpenExDataVertex(G3Vertex* v) {
    G3BooleanVertexData* record = new (arena) G3BooleanVertexData();
    records.push_back(record);
    v->SetExData(record);
}

void G3BooleanExDataProvider::OpenExDataFacet(G3Facet* f) {
    G3BooleanFacetData* record = new (arena) G3BooleanFacetData(f);
    records.push_back(record);
    facetRecords.push_back(record);
    f->SetExData(record);
}

void G3BooleanExDataProvider::CloseExDataFacet(G3Facet* f) {
    // While the records are attached the scratch link belongs to them (no
    // other user of the link may run on the surface meanwhile).
    if (G3BooleanFacetData* record = G3BooleanFacetData::Of(f)) record->ReleaseCuts();
}

void G3BooleanExDataProvider::ClearLinks(G3Shell* shell) {
    std::sort(records.begin(), records.end());
    auto clear = [this](GArrayCollection* pool) {
        if (pool == nullptr) return;
        for (int i = 0; i < pool->size(); ++i) {
            G3Obj* element = static_cast<G3Obj*>(pool->get(i));
            GObj* link = element->GetExData();
            if (link != nullptr && std::binary_search(records.begin(), records.end(), link))
                element->SetExData(nullptr);
        }
    };
    clear(shell->GetVertexList());
    clear(shell->GetFacetList());
}

// --- attachment ----------------------------------------------------------------------

void G3BooleanCalculator::OpenBoolean(G3Surface* s) {
    if (s == nullptr) return;
    s->SetExDataProvider(new G3BooleanExDataProvider());
    s->OpenExData();
}

void G3BooleanCalculator::CloseBoolean(G3Surface* s) {
    if (s == nullptr) return;
    // Only the records' own provider is known to be a G3BooleanExDataProvider;
    // the caller attached it with OpenBoolean.
    if (G3ShellExDataProvider* provider = s->GetExDataProvider())
        static_cast<G3BooleanExDataProvider*>(provider)->ClearLinks(s);
    s->RemoveExDataProvider();
}
