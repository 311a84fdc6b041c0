// The step budget of the roof sweep's section walk: a level whose touching
// points would send the walk round in circles gives up after a number of
// steps that grows with the square of its vertex count.
#ifndef TRELVIK_TERRAIN_DETAIL_G3ROOFSWEEPBUDGET_H
#define TRELVIK_TERRAIN_DETAIL_G3ROOFSWEEPBUDGET_H

namespace trelvik::detail {

// The number of steps the walk of one section may take on a level of n
// vertices.
long RoofSectionStepLimit(long n);

// Test hook: while `limit` is not negative, every walk may take exactly that
// many steps whatever the level; a negative value restores the budget.
void SetRoofSectionStepLimitOverride(long limit);

}  // namespace trelvik::detail

#endif
