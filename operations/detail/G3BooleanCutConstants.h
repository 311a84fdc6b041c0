// Constants of the Boolean engine's cutting and classification passes.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3BOOLEANCUTCONSTANTS_H
#define TRELVIK_OPERATIONS_DETAIL_G3BOOLEANCUTCONSTANTS_H

namespace trelvik::detail {

// Factor by which the Boolean operations multiply their operands'
// coordinates before cutting, so that the absolute tolerances of the cut
// (1e-6 sides, 1e-5 boxes) act on a thousandth of a model unit.
constexpr double kBooleanScale = 1000.0;

// Absolute margin, in the operands' working coordinates, by which each
// operand's vertex box is grown.
constexpr double kOperandBoxMargin = 1e-5;

// Cells per axis of the facet grid of the cutting pass over the common box.
// Large operands get more, about one cell per facet (kGridFacetsPerCell),
// capped at kGridMaxCells: the candidates are sorted into facet order, so
// the cuts do not depend on the cell count.
constexpr int kCutGridCells = 12;
constexpr int kGridMaxCells = 128;
constexpr int kGridFacetsPerCell = 1;

// Flags of the edges that the rebuild puts along a cut segment: visible
// (0x1), new (0x4) and the transient Mark3 (0x1000000), which the rebuild
// clears before it returns.
constexpr int kCutEdgeFlags = 0x1000005;
constexpr int kCutEdgeMark3 = 0x1000000;

// Triangulation of the operands: split the facets that are not flat (2),
// giving the new edges the flags 10 (form-making and the 0x8 bit).
constexpr int kPrepareTriangulateFlags = 2;
constexpr int kPrepareTriangulateEdgeFlags = 10;

// Clean-up of self-intersection removal: merge across edges with the 0x8
// bit, then clear the new (0x4) and 0x8 bits.
constexpr int kSelfUnionMask = 8;
constexpr int kSelfClearedEdgeBits = 12;

// Random rays tried per point before it is left SURF_UNKNOWN.
constexpr int kClassifyRayTries = 100;
// Depth at which the classification flood stops recursing.
constexpr int kFloodMaxDepth = 4096;
// The ray length in units of the union box's largest extent.
constexpr double kRayLengthFactor = 1.5;
// Relative margin by which a cast ray reaches past the union box's
// farthest corner.
constexpr double kCastPastCorner = 1.01;

}  // namespace trelvik::detail

#endif
