// Barriers: a cycle ends only when the count has arrived, every cycle has
// one serial thread, which the strategy chooses, a barrier that too few
// threads reach is a deadlock that names it, and a count of 0 is refused.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

class Barrier : public testing::TestWithParam<Strategy> {};

// Three threads through five phases with a barrier of 3: the fixture ends
// with status 3 if a thread begins a phase before all have left the one
// before, or a phase has other than one serial thread. Which thread is the
// serial one must vary, and every thread must be it in some phase.
TEST_P(Barrier, NobodyGoesAheadAndEachPhaseHasOneSerialThread) {
    std::set<std::string> patterns;
    std::set<std::string> serial_threads;
    for (int seed = 0; seed < 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate(seeded(GetParam(), seed), FIXTURE_BARRIERS,
                               {"phases", "3", "5"});
        ASSERT_TRUE(exited_with(run, 0));
        ASSERT_EQ(run.out.rfind("serial: ", 0), 0u) << run.out;
        std::istringstream ids(run.out.substr(8));
        std::string id;
        int phases = 0;
        while (ids >> id) {
            serial_threads.insert(id);
            phases++;
        }
        EXPECT_EQ(phases, 5) << run.out;
        patterns.insert(run.out);
        if (seed < 3)
            expect_same_on_replay(run, FIXTURE_BARRIERS, {"phases", "3", "5"});
    }
    EXPECT_GT(patterns.size(), 1u);
    EXPECT_EQ(serial_threads, (std::set<std::string>{"0", "1", "2"}));
}

INSTANTIATE_TEST_SUITE_P(Strategies, Barrier, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

// Threads of a barrier of 3 that only two reach wait for ever, and the
// report says how far the barrier got.
TEST(BarrierTooFew, DeadlockNamesTheBarrierAndItsArrivals) {
    for (int seed = 0; seed < 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_BARRIERS, {"short"});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err_lines()[0],
                  "paintshop_sim: deadlock at 0 s: no thread can run");
        EXPECT_EQ(
            waits(run),
            (std::vector<std::string>{
                "main waits to join thread 0",
                "thread 0 waits at barrier gate, which 2 of 3 threads have "
                "reached",
                "thread 1 waits at barrier gate, which 2 of 3 threads have "
                "reached"}));
        Outcome again = run_line(replay_line(run));
        EXPECT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(again.err, run.err);
    }
}

TEST(BarrierCount, OfZeroIsRefused) {
    Outcome run = simulate({}, FIXTURE_BARRIERS, {"zero"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "count 0: EINVAL\n");
}

} // namespace
} // namespace paintshop::sim
