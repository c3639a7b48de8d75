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

// The thread ids that a line of the fixture gives after its label.
std::vector<std::string> ids_after(const std::string &line,
                                   const std::string &label) {
    std::vector<std::string> ids;
    if (line.rfind(label, 0) != 0)
        return ids;
    std::istringstream words(line.substr(label.size()));
    for (std::string id; words >> id;)
        ids.push_back(id);
    return ids;
}

// Three threads through five phases with a barrier of 3: the fixture ends
// with status 3 if a thread begins a phase before all have left the one
// before, or a phase has other than one serial thread. The serial thread
// is the strategy's choice among the phase's threads: it must vary, every
// thread must be it in some phase, and it must not always be the last to
// arrive.
TEST_P(Barrier, NobodyGoesAheadAndEachPhaseHasOneSerialThread) {
    std::set<std::string> patterns;
    std::set<std::string> serial_threads;
    int not_last = 0;
    for (int seed = 0; seed < 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate(seeded(GetParam(), seed), FIXTURE_BARRIERS,
                               {"phases", "3", "5"});
        ASSERT_TRUE(exited_with(run, 0));
        auto lines = run.out_lines();
        ASSERT_EQ(lines.size(), 2u) << run.out;
        auto serial = ids_after(lines[0], "serial:");
        auto last = ids_after(lines[1], "last:");
        ASSERT_EQ(serial.size(), 5u) << run.out;
        ASSERT_EQ(last.size(), 5u) << run.out;
        serial_threads.insert(serial.begin(), serial.end());
        not_last += serial != last;
        patterns.insert(lines[0]);
        if (seed < 3)
            expect_same_on_replay(run, FIXTURE_BARRIERS, {"phases", "3", "5"});
    }
    EXPECT_GT(patterns.size(), 1u);
    EXPECT_EQ(serial_threads, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_GT(not_last, 0);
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
        expect_deadlock(run, "0",
                        {"main waits to join thread 0",
                         "thread 0 waits at barrier gate, which 2 of 3 "
                         "threads have reached",
                         "thread 1 waits at barrier gate, which 2 of 3 "
                         "threads have reached"});
        EXPECT_EQ(run.out, "");
    }
}

TEST(BarrierCount, OfZeroIsRefused) {
    Outcome run = simulate({}, FIXTURE_BARRIERS, {"zero"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "count 0: EINVAL\n");
}

} // namespace
} // namespace paintshop::sim
