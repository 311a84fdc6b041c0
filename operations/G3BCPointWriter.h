// Receiver of the points where a segment meets a solid, implemented by the
// host and handed to G3BooleanCalculator::FindIntersections.
#ifndef TRELVIK_OPERATIONS_G3BCPOINTWRITER_H
#define TRELVIK_OPERATIONS_G3BCPOINTWRITER_H

#include <trelvik/foundation/TrelvikExport.h>

class G3Facet;

// No data: copying copies nothing. The destructor is virtual so that a
// writer may be deleted through this interface.
class TRELVIK_API G3BCPointWriter {
public:
    G3BCPointWriter() = default;
    G3BCPointWriter(const G3BCPointWriter&) = default;
    G3BCPointWriter& operator=(const G3BCPointWriter&) = default;
    virtual ~G3BCPointWriter() = default;

    // Called once per point found: the point (three doubles, valid during
    // the call only) and the facet it lies in.
    virtual void WritePoint(const double* point, G3Facet* facet) = 0;
};

#endif
