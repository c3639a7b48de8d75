// The exploration of paintshop_fair: its scenario table under many
// schedules, every run held to the same judgement as in the tests.
#include "scenarios.hpp"

#include "explore.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace paintshop::fair {
namespace {

// Rounds over the table; each round runs every scenario once, in a schedule
// of its own. About fourteen seconds on one core.
constexpr long ROUNDS = 108;

TEST(FairExploration, EveryScheduleKeepsEveryRule) {
    // The clock starts are dates in UTC.
    setenv("TZ", "UTC", 1);
    explore<Scenario>("paintshop_fair", scenarios, ROUNDS, options_for, judge);
}

} // namespace
} // namespace paintshop::fair
