// The Boolean engine of the solid operations: union, difference and
// intersection of solids, their cutting and classification. This header
// holds the classification codes and the attachment of the per-element work
// records that every operation of the engine (and the ray-parity
// orientation of the mesh model) runs on.
#ifndef TRELVIK_OPERATIONS_G3BOOLEANCALCULATOR_H
#define TRELVIK_OPERATIONS_G3BOOLEANCALCULATOR_H

#include <cstdint>

#include <trelvik/foundation/TrelvikExport.h>

class G3Surface;

// Classification of a point or facet against a solid. The values are bits,
// so that the masks naming which facets an operation removes are ORs of
// them.
enum SURF_CLASSIFY : std::int32_t {
    // Not classified yet, or every test was inconclusive.
    SURF_UNKNOWN = 0,
    // On the other solid's boundary (cut vertices; an on-boundary point whose
    // side was not settled).
    SURF_ON = 1,
    // Outside the other solid.
    SURF_OUT = 2,
    // Inside the other solid.
    SURF_IN = 4,
    // A facet lying on the other solid's boundary, both solids' material on
    // the same side of it.
    SURF_ON_SAME = 16,
    // A facet lying on the other solid's boundary, the material on opposite
    // sides.
    SURF_ON_OPPOSITE = 32
};

// The Boolean engine. A plain class without virtual operations.
class TRELVIK_API G3BooleanCalculator {
public:
    // --- work records (see G3BooleanRecords.h) ---
    // Plugs a new G3BooleanExDataProvider into s and opens it, so that every
    // vertex and facet of s gets a fresh work record in its scratch link (and
    // every element that s gains while the records are attached gets one
    // too). Precondition: s has no observer plugged in (a previous one would
    // be neither closed nor deleted); attach once, close once. Nothing for a
    // null surface.
    static void OpenBoolean(G3Surface* s);
    // Clears every scratch link of s's vertices and facets that still points
    // at one of the records, then deletes the provider plugged into s (with
    // its arena, every record goes). Nothing for a null surface.
    static void CloseBoolean(G3Surface* s);
};

#endif
