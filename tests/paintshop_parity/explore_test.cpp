#include "explore.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>

namespace paintshop::parity {
namespace {

// Rounds over the table: about fourteen seconds on one core, and every fault
// of explore.cmake is found well within them.
constexpr long ROUNDS = 140;

TEST(ParityExploration, EveryScheduleKeepsEveryRule) {
    explore<Scenario>("paintshop_parity", scenarios(), ROUNDS, options_for,
                      judge);
}

} // namespace
} // namespace paintshop::parity
