/*
 * Constructors either zero all six fields or take the field-by-field mean of two or three records.
 * Copy and Duplicate give both types the GObj copying protocol, and Duplicate builds an empty
 * object and fills it through Copy.
 */
#include <trelvik/terrain/G3Derivative.h>

TRELVIK_DEFINE_POOL(G3Derivative, "G3Derivative", 65536);

G3Derivative::G3Derivative() : d1(0.0), d2(0.0), d3(0.0), d4(0.0), d5(0.0), d6(0.0) {}

G3Derivative::~G3Derivative() = default;

// With a.d1 = 2 and b.d1 = 4 the new d1 is 3, and the other five fields are averaged the same way.
G3Derivative::G3Derivative(const G3Derivative& a, const G3Derivative& b)
    : d1((a.d1 + b.d1) / 2.0),
      d2((a.d2 + b.d2) / 2.0),
      d3((a.d3 + b.d3) / 2.0),
      d4((a.d4 + b.d4) / 2.0),
      d5((a.d5 + b.d5) / 2.0),
      d6((a.d6 + b.d6) / 2.0)
{
}

G3Derivative::G3Derivative(const G3Derivative& a, const G3Derivative& b, const G3Derivative& c)
    : d1((a.d1 + b.d1 + c.d1) / 3.0),
      d2((a.d2 + b.d2 + c.d2) / 3.0),
      d3((a.d3 + b.d3 + c.d3) / 3.0),
      d4((a.d4 + b.d4 + c.d4) / 3.0),
      d5((a.d5 + b.d5 + c.d5) / 3.0),
      d6((a.d6 + b.d6 + c.d6) / 3.0)
{
}

void G3Derivative::Copy(GObj* other)
{
    GObj::Copy(other);
    // When other is not a G3Derivative, only the GObj part is copied and the six fields keep their
    // values.
    if (auto* o = dynamic_cast<G3Derivative*>(other)) {
        d1 = o->d1;
        d2 = o->d2;
        d3 = o->d3;
        d4 = o->d4;
        d5 = o->d5;
        d6 = o->d6;
    }
}

GObj* G3Derivative::Duplicate()
{
    auto* d = new G3Derivative();
    d->Copy(this);
    return d;
}

G3DerivativeTriangle::G3DerivativeTriangle() : a(nullptr), b(nullptr), c(nullptr) {}

G3DerivativeTriangle::G3DerivativeTriangle(G3Vertex* a_, G3Vertex* b_, G3Vertex* c_) : a(a_), b(b_), c(c_) {}

G3DerivativeTriangle::~G3DerivativeTriangle() = default;

void G3DerivativeTriangle::Copy(GObj* other)
{
    GObj::Copy(other);
    // The vertex pointers are copied, not the vertices, so both triangles then name the same three
    // vertices.
    if (auto* o = dynamic_cast<G3DerivativeTriangle*>(other)) {
        a = o->a;
        b = o->b;
        c = o->c;
    }
}

GObj* G3DerivativeTriangle::Duplicate()
{
    auto* t = new G3DerivativeTriangle();
    t->Copy(this);
    return t;
}
