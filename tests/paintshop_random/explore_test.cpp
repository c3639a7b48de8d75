// The random shop's scenario table under many schedules, every run held to
// the same judgement as in the shop's own tests.
#include "explore.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>

namespace paintshop::random {
namespace {

// Rounds over the table, each one schedule of every scenario: about
// fourteen seconds on one core. Every fault of explore.cmake is found in the
// first.
constexpr long ROUNDS = 144;

TEST(RandomExploration, EveryScheduleKeepsEveryRule) {
    explore<Scenario>("paintshop_random", scenarios(), ROUNDS, options_for,
                      judge);
}

} // namespace
} // namespace paintshop::random
