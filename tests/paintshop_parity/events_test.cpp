// The events that the reading of the parity shop's narrative yields, for a
// run whose timeline can be worked out by hand.

#include "narrative/parity.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace paintshop::parity {
namespace {

Draws part(int delay, int painting_time, int layers) {
    return {{raw(delay, 1), delay},
            {raw(painting_time, 1), painting_time},
            {raw(layers, 1), layers}};
}

// Part 2 waits for worker 1 while part 0 is painted, then for the dryer,
// holding worker 1, while parts 0 and 1 dry; part 1 has two layers. No two
// steps that compete for a station fall in one second, so every schedule
// gives this timeline.
TEST(ParityEvents, AreTheIntervalsOfTheNarrative) {
    // The timeline holds to the second only in simulation.
    if (accelerated())
        GTEST_SKIP() << "exact times only in simulation";
    Scenario s{"timeline"};
    s.draws = {part(1, 3, 1), part(3, 1, 2), part(2, 1, 1), part(8, 2, 1),
               part(9, 1, 1)};
    std::vector<std::string> expected = {
        "0 arrival 1",
        "0 L1 W1 waiting_worker 1-1",
        "0 L1 W1 painting 1-4",
        "0 L1 drying 4-6",
        "0 done 6",
        "1 arrival 3",
        "1 L1 W2 waiting_worker 3-3",
        "1 L1 W2 painting 3-4",
        "1 L1 drying 4-6",
        "1 L2 W2 waiting_worker 6-6",
        "1 L2 W2 painting 6-7",
        "1 L2 drying 7-9",
        "1 done 9",
        "2 arrival 2",
        "2 L1 W1 waiting_worker 2-4",
        "2 L1 W1 painting 4-5",
        "2 L1 W1 waiting_dryer 5-6",
        "2 L1 drying 6-8",
        "2 done 8",
        "3 arrival 8",
        "3 L1 W2 waiting_worker 8-8",
        "3 L1 W2 painting 8-10",
        "3 L1 drying 10-12",
        "3 done 12",
        "4 arrival 9",
        "4 L1 W1 waiting_worker 9-9",
        "4 L1 W1 painting 9-10",
        "4 L1 drying 10-12",
        "4 done 12",
    };
    for (std::uint64_t seed = 0; seed < 20; seed++) {
        Options o = options_for(s);
        o.seed = seed;
        Result run = paintshop::run(o);
        ASSERT_EQ(judge(s, run), "") << describe(run);
        ASSERT_EQ(timeline(check(run)), expected) << describe(run);
    }
}

} // namespace
} // namespace paintshop::parity
