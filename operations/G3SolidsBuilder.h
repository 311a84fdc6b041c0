// Builders of new solids: a box placed by a matrix, spheres and
// hemispheres, and the offset shell of a solid. Every result is a new
// surface owned by the caller.
#ifndef TRELVIK_OPERATIONS_G3SOLIDSBUILDER_H
#define TRELVIK_OPERATIONS_G3SOLIDSBUILDER_H

#include <trelvik/foundation/TrelvikExport.h>

class CExDataProvider;
class GArrayCollection;
class G3Facet;
class G3Surface;

class TRELVIK_API G3SolidsBuilder {
    G3SolidsBuilder();

public:
    // The cube of half-width s standing on z = 0 ([-s, s] x [-s, s] x
    // [0, 2s]), oriented outwards, then transformed by m (row vectors; no
    // transformation when m is null). Every facet carries the data of
    // `data` (may be null). 8 vertices, 12 edges, 6 quads.
    static G3Surface* BuildBox(double (*const m)[4], double s, CExDataProvider* data);

    // A sphere of radius r about c from h + 1 rings of n points, n made even
    // and h = n / 2, the pole rings merged into single vertices; facets face
    // outwards, their edges are form-making. An empty surface (not null)
    // when r is not above 1e-6 or n (made even) is below 4.
    static G3Surface* BuildSphere(double* c, double r, int n);

    // A sphere (hemi 0) or a hemisphere (any other hemi: the upper one, or
    // the lower one when `lower`) of m rows of k points. A hemisphere has
    // m / 2 + 1 rings from its pole to the equator and a flat base facet
    // through the equator ring facing away from the dome. Unless raw,
    // coincident (pole) vertices are merged, corner normals are averaged
    // when `average`, and the pools are trimmed. False with *out null when
    // r is not above 1e-6 or m or k is below 3; else *out receives the new
    // surface and the answer is true.
    static bool BuildSphere(double* c, double r, int m, int k, int hemi, bool average, G3Surface** out,
                            bool raw, bool lower);

    // *out receives the offset of s by d: every facet's plane moved by d
    // along its normal (the facets listed in `open`, when given, keep their
    // planes), each new facet through the corners where its plane meets
    // the moved planes of its neighbours. New facets carry their source
    // facet's flags and its id as surface number; those that turned over
    // are dropped. s is only read. Always true.
    static bool Shell(G3Surface* s, G3Surface** out, double d, GArrayCollection* open);

private:
    // plane := f's plane with D reduced by d, or unchanged when f carries
    // Mark.
    static void CalcNewPlaneEquation(G3Facet* f, double d, double* const plane);
    // Adds to target the offset facet of f (see Shell).
    static void ShellFacet(G3Facet* f, G3Surface* target, double d);
};

#endif
