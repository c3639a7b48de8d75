// pthread_once: the routine runs exactly once, before any caller returns,
// under every strategy; a routine abandoned by its thread runs again for
// another caller; a routine that calls pthread_once on its own control, and
// a caller that waits for a routine that cannot end, are deadlocks named
// by the control.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

class Once : public testing::TestWithParam<Strategy> {};

// Five threads call pthread_once; a caller that returns before the routine
// is done ends the fixture with status 3. Some seed must have callers come
// while the routine runs, or nobody would have waited.
TEST_P(Once, RoutineRunsOnceBeforeAnyCallerReturns) {
    const std::string summary = "runs %d, callers while it ran %d\n";
    int waited = 0;
    for (int seed = 0; seed < 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_ONCE_CALLS, {"five"});
        ASSERT_TRUE(exited_with(run, 0));
        std::vector<long> n;
        ASSERT_TRUE(match(summary, run.out, n)) << run.out;
        EXPECT_EQ(n[0], 1);
        waited += n[1] > 1;
        if (seed < 3)
            expect_same_on_replay(run, FIXTURE_ONCE_CALLS, {"five"});
    }
    EXPECT_GT(waited, 0);
}

// The routine's first run ends its thread: the once is as if never called,
// so another caller runs the routine, and the two others return.
TEST_P(Once, RoutineAbandonedByItsThreadRunsForAnother) {
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_ONCE_CALLS, {"exit"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "returned\nreturned\nruns 2\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, Once, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

TEST(OnceDeadlock, RoutineThatCallsItsOwnOnceWaitsForItself) {
    Outcome run = simulate({}, FIXTURE_ONCE_CALLS, {"recursive"});
    expect_deadlock(run, "0", {"main waits for setup_once to be run by main"});
    EXPECT_EQ(run.out, "the routine calls pthread_once\n");
}

// Thread 0's routine waits for a mutex that main holds while it joins
// thread 1, which waits for the routine: the report names the runner.
TEST(OnceDeadlock, CallerWaitsForTheThreadThatRunsTheRoutine) {
    for (int seed = 0; seed < 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_ONCE_CALLS, {"blocked"});
        expect_deadlock(run, "1",
                        {"main waits to join thread 1",
                         "thread 0 waits to lock guard, held by main",
                         "thread 1 waits for setup_once to be run by thread "
                         "0"});
    }
}

} // namespace
} // namespace paintshop::sim
