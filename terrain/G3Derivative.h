// Per-vertex height derivatives of the second-order terrain smoothing, and
// the triangle of three vertices carrying them that the subdivision splits.
#ifndef TRELVIK_TERRAIN_G3DERIVATIVE_H
#define TRELVIK_TERRAIN_G3DERIVATIVE_H

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class G3Vertex;

// Derivatives of z at a terrain vertex, all 0 after construction. Objects
// come from the "G3Derivative" pool. The smoothing estimates d1 and d2
// only; the second derivatives stay 0 but take part in the expansion.
class TRELVIK_API G3Derivative : public GObj {
    TRELVIK_POOLED_CLASS(G3Derivative)
public:
    G3Derivative();
    ~G3Derivative() override;

    // The field-by-field mean of two or three records.
    G3Derivative(const G3Derivative& a, const G3Derivative& b);
    G3Derivative(const G3Derivative& a, const G3Derivative& b, const G3Derivative& c);

    void Copy(GObj* other) override;
    GObj* Duplicate() override;

    double d1;  // dz/dx
    double d2;  // dz/dy
    double d3;  // d2z/dx dy
    double d4;  // d2z/dx2
    double d5;  // d2z/dy dx
    double d6;  // d2z/dy2
};

// Three vertices (not owned), each with its G3Derivative in its scratch
// link, in the orientation of the facet they come from.
class TRELVIK_API G3DerivativeTriangle : public GObj {
public:
    G3DerivativeTriangle();
    G3DerivativeTriangle(G3Vertex* a, G3Vertex* b, G3Vertex* c);
    ~G3DerivativeTriangle() override;

    void Copy(GObj* other) override;
    GObj* Duplicate() override;

    G3Vertex* a;
    G3Vertex* b;
    G3Vertex* c;
};

#endif
