// The events that the reading of the random shop's narrative yields, for a
// run whose timeline can be worked out by hand.

#include "narrative/random.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace paintshop::random {
namespace {

// The raw values of one part's draws, in the order the part makes them.
Raw part(int delay, int area, int layers, int worker) {
    return {raw(delay, 0), raw(area, 1), raw(layers, 1), raw(worker, 0)};
}

// Part 2 arrives at second 1 and waits for worker 0 while part 0 is
// painted; painted at second 4, it waits for the dryer, holding no worker,
// while parts 0 and 1 dry, and takes part 0's place at second 5. Part 3
// has three layers in one painting of 3 seconds. The event's worker is the
// shop's worker plus one, so W0 is the shop's worker 0 and W1 its worker 1.
// A part that finds its place free still waits for it, for no time, from
// the line of its step before. No two steps that compete for a station fall
// in one second, so every schedule gives this timeline.
TEST(RandomEvents, AreTheIntervalsOfTheNarrative) {
    // The timeline holds to the second only in simulation.
    if (accelerated())
        GTEST_SKIP() << "exact times only in simulation";
    Scenario s{"timeline"};
    s.raw = {part(0, 2, 1, 0), part(0, 3, 1, 1), part(1, 2, 1, 0),
             part(4, 1, 3, 1), part(9, 2, 1, 0)};
    std::vector<std::string> expected = {
        "0 arrival 0",        "0 W0 waiting_worker 0-0",
        "0 W0 painting 0-2",  "0 waiting_dryer 2-2",
        "0 drying 2-5",       "0 done 5",
        "1 arrival 0",        "1 W1 waiting_worker 0-0",
        "1 W1 painting 0-3",  "1 waiting_dryer 3-3",
        "1 drying 3-6",       "1 done 6",
        "2 arrival 1",        "2 W0 waiting_worker 1-2",
        "2 W0 painting 2-4",  "2 waiting_dryer 4-5",
        "2 drying 5-8",       "2 done 8",
        "3 arrival 4",        "3 W1 waiting_worker 4-4",
        "3 W1 painting 4-7",  "3 waiting_dryer 7-7",
        "3 drying 7-10",      "3 done 10",
        "4 arrival 9",        "4 W0 waiting_worker 9-9",
        "4 W0 painting 9-11", "4 waiting_dryer 11-11",
        "4 drying 11-14",     "4 done 14",
    };
    for (std::uint64_t seed = 0; seed < 20; seed++) {
        Options o = options_for(s);
        o.seed = seed;
        Result run = paintshop::run(o);
        ASSERT_EQ(judge(s, run), "") << describe(run);
        Verdict v = check(run);
        ASSERT_EQ(timeline(v), expected) << describe(run);
        // The waits as the reading counts them apart from its events.
        EXPECT_EQ(v.worker_waits, 1) << describe(run);
        EXPECT_EQ(v.dryer_waits, 1) << describe(run);
        EXPECT_EQ(v.most_in_dryer, 2) << describe(run);
        // Every event of a part carries the layers that it needs: part 3
        // needs three, all given in its one painting.
        for (const Event &e : v.events)
            EXPECT_EQ(e.layers, e.part == 3 ? 3 : 1) << timeline(v).front();
    }
}

} // namespace
} // namespace paintshop::random
