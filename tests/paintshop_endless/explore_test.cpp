// The scenario table of paintshop_endless under many schedules, each run
// held to the same judgement as the tests' own runs.
#include "explore.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>

namespace paintshop::endless {
namespace {

// Rounds over the table: each round runs every scenario once more, in a
// schedule of its own. About fourteen seconds on one core.
constexpr long ROUNDS = 54;

TEST(EndlessExploration, EveryScheduleKeepsEveryRule) {
    paintshop::explore<Scenario>("paintshop_endless", every_scenario(), ROUNDS,
                                 options_for, judge);
}

} // namespace
} // namespace paintshop::endless
