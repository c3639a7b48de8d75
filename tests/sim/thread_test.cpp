// Detached threads, joins with a deadline or none, and cancellation: the
// ends that every schedule must reach, by the output and the virtual time
// of each line, and the faults that the model must find.
#include "driver.hpp"
#include "schedules.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

struct Case {
    const char *name;
    const char *fixture;
    const char *arg;
    std::vector<Entry> lines;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const Case cases[] = {
    {"LastDetachedThreadEndsTheProcess",
     FIXTURE_THREADS,
     "detached-last",
     {printed(0, "main", "main exits its thread"),
      printed(1, "1", "slept 1 s, ends at +1"),
      printed(2, "0", "slept 2 s, ends at +2")}},
    {"DetachedThreadsCannotBeJoinedOrDetachedAgain",
     FIXTURE_THREADS,
     "join-detached",
     {printed(0, "main", "join of a thread created detached: EINVAL"),
      printed(0, "main", "detach of a thread created detached: EINVAL"),
      printed(0, "main", "detach of a joinable thread: 0"),
      printed(0, "main", "detach of it again: EINVAL"),
      printed(0, "main", "join of it: EINVAL"),
      printed(0, "main", "tryjoin of it: EINVAL"),
      printed(0, "main", "join of main by main: EDEADLK")}},
    {"TryingAndTimedJoins",
     FIXTURE_THREADS,
     "joins",
     {printed(0, "main", "tryjoin at +0: EBUSY"),
      printed(2, "main", "timedjoin until +2: ETIMEDOUT at +2"),
      printed(5, "main", "clockjoin until +12: 0 at +5, result five")}},
    // The waiter is cancelled at 1 s, but main holds the mutex until 2 s:
    // the waiter takes it again before its cleanup handler runs.
    {"CancelledConditionWaitRunsItsCleanupWithTheMutex",
     FIXTURE_THREADS,
     "cancel-wait",
     {printed(1, "main", "cancel at +1: 0"),
      printed(2, "0", "cleanup at +2 unlocks the mutex"),
      printed(2, "main", "joined at +2: cancelled"),
      printed(2, "main", "main has the mutex")}},
    {"CancelledSleepEndsAtTheCancel",
     FIXTURE_THREADS,
     "cancel-sleep",
     {printed(3, "main", "joined at +3: cancelled")}},
    {"CancelledJoinLeavesItsTargetJoinable",
     FIXTURE_THREADS,
     "cancel-join",
     {printed(1, "main", "joiner joined at +1: cancelled"),
      printed(5, "main", "other joined at +5: five")}},
    {"CancelWhileDisabledActsAtTheNextTestcancel",
     FIXTURE_THREADS,
     "disabled-testcancel",
     {printed(2, "0", "slept through the cancel to +2"),
      printed(2, "0", "enabled again, was disabled"),
      printed(2, "main", "joined at +2: cancelled")}},
    {"CancelWhileDisabledActsAtTheNextSleep",
     FIXTURE_THREADS,
     "disabled-sleep",
     {printed(2, "0", "slept through the cancel to +2"),
      printed(2, "0", "enabled again, was disabled"),
      printed(2, "main", "joined at +2: cancelled")}},
    {"TestcancelLoopIsCancelled",
     FIXTURE_THREADS,
     "testcancel",
     {printed(0, "main", "joined: cancelled")}},
    {"CancelledPauseEndsAtTheCancel",
     FIXTURE_THREADS,
     "pause-cancel",
     {printed(1, "main", "joined at +1: cancelled")}},
    {"CancelledSemaphoreWaitEndsAtTheCancel",
     FIXTURE_THREADS,
     "sem-cancel",
     {printed(1, "main", "joined at +1: cancelled")}},
    // The cleanup handlers of pthread_exit are steps of the thread that
    // runs them: one waits for main's mutex until 1 s.
    {"ExitRunsCleanupHandlersInTheModel",
     FIXTURE_THREADS,
     "exit-cleanup",
     {printed(1, "0", "thread's cleanup has the mutex at +1"),
      printed(1, "main", "joined at +1: exited")}},
    {"MainExitRunsCleanupHandlersInTheModel",
     FIXTURE_THREADS,
     "main-exit-cleanup",
     {printed(1, "main", "main's cleanup has the mutex at +1"),
      printed(2, "0", "worker ends at +2")}},
    {"DestructorsRunInTheModelAsAThreadUnwinds",
     FIXTURE_UNWIND,
     "",
     {printed(1, "0", "sleeper's destructor has the mutex at +1"),
      printed(1, "main", "sleeper cancelled"),
      printed(2, "1", "exiter's destructor has the mutex at +2"),
      printed(2, "main", "both joined at +2")}},
};

class EverySchedule : public testing::TestWithParam<Case> {};

TEST_P(EverySchedule, EndsTheSame) {
    const Case &c = GetParam();
    expect_every_schedule(c.fixture, c.arg, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Threads, EverySchedule, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Detached workers that count themselves done and signal: main waits for
// all three, whichever order they finish in, and the process exits
// cleanly.
TEST(Detached, WorkersThatSignalMainAreAllWaitedFor) {
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, FIXTURE_THREADS, {"detached"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        auto lines = run.out_lines();
        ASSERT_EQ(lines.size(), 4u) << run.out;
        EXPECT_EQ(lines.back(), "all 3 done");
        lines.pop_back();
        EXPECT_EQ(sorted(lines),
                  (std::vector<std::string>{"worker 0 done", "worker 1 done",
                                            "worker 2 done"}));
    }
}

// Main returns without waiting for its detached workers: the process ends
// with main, and some schedule loses a worker's line, which its replay
// loses again.
TEST(Detached, UnwaitedWorkersAreCutOffForSomeSchedule) {
    int cut = 0, whole = 0;
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, FIXTURE_THREADS, {"detached-unwaited"});
        ASSERT_TRUE(exited_with(run, 0));
        auto lines = run.out_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "main returns");
        if (lines.size() < 3)
            cut++;
        else
            whole++;
        expect_same_on_replay(run, FIXTURE_THREADS, {"detached-unwaited"});
    }
    EXPECT_GT(cut, 0);
    EXPECT_GT(whole, 0);
}

// A cleanup handler that forgets to unlock: the cancelled thread ends
// holding the mutex, and main's lock after the join deadlocks, for every
// schedule, with a report that names the mutex and its ended holder.
TEST(Cancel, CleanupThatForgetsToUnlockDeadlocks) {
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, FIXTURE_THREADS, {"cancel-forget"});
        EXPECT_EQ(run.out, "cancel at +1: 0\n"
                           "cleanup at +2 forgets the mutex\n"
                           "joined at +2: cancelled\n");
        expect_deadlock(run, "2",
                        {"main waits to lock paint_mutex, held by thread 0, "
                         "which has ended"});
    }
}

} // namespace
} // namespace paintshop::sim
