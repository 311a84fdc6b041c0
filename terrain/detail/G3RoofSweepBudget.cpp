/*
 * Derives a section walk's step limit from the level's vertex count, unless a process-wide atomic
 * override is set.
 */
#include <trelvik/terrain/detail/G3RoofSweepBudget.h>

#include <atomic>

#include <trelvik/terrain/G3RoofTolerance.h>

namespace trelvik::detail {

namespace {
std::atomic<long> stepLimitOverride{-1};
}  // namespace

long RoofSectionStepLimit(long n) {
    const long fixed = stepLimitOverride.load(std::memory_order_relaxed);
    // The initial override of -1 falls through to the quadratic budget.
    if (fixed >= 0) return fixed;
    return G3ROOF_SECTION_STEP_FACTOR * n * n + n;
}

void SetRoofSectionStepLimitOverride(long limit) { stepLimitOverride.store(limit, std::memory_order_relaxed); }

}  // namespace trelvik::detail
