#include "explore.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>

namespace paintshop::parity {
namespace {

// Rounds over the table: about seven seconds on one core, and every fault
// of explore.cmake is found well within them.
constexpr long ROUNDS = 70;

TEST(ParityExploration, EveryScheduleKeepsEveryRule) {
    if (accelerated())
        GTEST_SKIP() << "the exploration chooses schedules in simulation";
    explore<Scenario>("paintshop_parity", scenarios(), ROUNDS, options_for,
                      judge);
}

} // namespace
} // namespace paintshop::parity
