// The scenario table of paintshop_endless under many schedules, each run
// held to the same judgement as the tests' own runs.
#include "explore.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>

namespace paintshop::endless {
namespace {

// Rounds over the table: each round runs every scenario once more, in a
// schedule of its own. About seven seconds on one core.
constexpr long ROUNDS = 27;

TEST(EndlessExploration, EveryScheduleKeepsEveryRule) {
    // Schedules are chosen in simulation alone; on the accelerated clock
    // the kernel's scheduler takes their place, and the stress runs cover
    // that.
    if (accelerated())
        GTEST_SKIP() << "the exploration runs in simulation only";
    paintshop::explore<Scenario>("paintshop_endless", every_scenario(), ROUNDS,
                                 options_for, judge);
}

} // namespace
} // namespace paintshop::endless
