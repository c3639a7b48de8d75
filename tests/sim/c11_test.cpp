// C11 threads: thrd_create, mtx_t, cnd_t, thrd_sleep and call_once run in
// the model, on the virtual clock, as their pthread counterparts do; and a
// lost wake-up among them is found as one among pthread calls is.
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
    const char *arg;
    std::vector<Entry> lines;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const Case cases[] = {
    {"MutexTypes",
     "mutexes",
     {printed(0, "main", "init recursive: thrd_success"),
      printed(0, "main", "trylock of the held recursive mutex: thrd_success"),
      printed(0, "main", "trylock of the held plain mutex: thrd_busy"),
      printed(0, "main", "init with a type that is none: thrd_error"),
      printed(0, "main", "init timed recursive: thrd_success"),
      printed(1, "0", "timedlock at +1: thrd_timedout")}},
    {"TimedWaitTimesOutAtTheExactSecond",
     "timedwait",
     {printed(3, "main", "timedwait: thrd_timedout at +3.000000000")}},
    {"CallOnceRunsOnce", "once", {printed(0, "main", "ran 1 time(s)")}},
    {"SleepOnTheVirtualClock",
     "sleep",
     {printed(2, "main", "slept 2 s: 0, at +2, left 0.000000000"),
      printed(2, "main", "nanoseconds out of range: -2"),
      printed(2, "main", "a time before now: -2")}},
    {"ExitAndDetach",
     "exit",
     {printed(0, "main", "join: thrd_success, result 7"),
      printed(0, "main", "detach: thrd_success"),
      printed(0, "main", "detach again: thrd_error")}},
    {"WaitInALoopUnderTheMutex",
     "wakeup",
     {printed(0, "0", "waiter goes on"), printed(0, "main", "main done")}},
};

class C11EverySchedule : public testing::TestWithParam<Case> {};

TEST_P(C11EverySchedule, EndsTheSame) {
    const Case &c = GetParam();
    expect_every_schedule(FIXTURE_C11_THREADS, c.arg, c.lines);
}

INSTANTIATE_TEST_SUITE_P(C11Threads, C11EverySchedule, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// Two painters that sleep 2 s each with thrd_sleep and paint under a
// mtx_t: the lines are stamped at exactly 2 s, whichever paints first, and
// the joins give back each painter's int.
TEST(C11Shop, StampsAreExactVirtualTimes) {
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, FIXTURE_C11_THREADS, {"shop"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        auto out = run.entries("out");
        ASSERT_EQ(out.size(), 5u) << run.out;
        std::vector<Entry> painted(out.begin(), out.begin() + 2);
        std::sort(
            painted.begin(), painted.end(),
            [](const Entry &a, const Entry &b) { return a.rest < b.rest; });
        EXPECT_EQ(painted, (std::vector<Entry>{
                               printed(2, "0", "painter 0 paints at +2"),
                               printed(2, "1", "painter 1 paints at +2")}));
        EXPECT_EQ(
            std::vector<Entry>(out.begin() + 2, out.end()),
            (std::vector<Entry>{printed(2, "main", "painter 0 returned 10"),
                                printed(2, "main", "painter 1 returned 11"),
                                printed(2, "main", "shop closes at +2")}));
    }
}

// The waiter waits once, with no flag: a signal that main gives before the
// wait is lost, and the run deadlocks. Some schedule of each strategy must
// find it, and its replay must find it again; the others end cleanly.
TEST(C11LostWakeup, FoundBySomeScheduleOfEachStrategy) {
    int found_random = 0, found_pct = 0, clean = 0;
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, FIXTURE_C11_THREADS, {"lost-wakeup"});
        if (run.exited && run.status == SIM_EXIT_DEADLOCK) {
            (options.size() == 1 ? found_random : found_pct)++;
            expect_deadlock(run, "0",
                            {"main waits to join thread 0",
                             "thread 0 waits on shop_cond with shop_mutex"});
        } else {
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "waiter goes on\nmain done\n");
            clean++;
        }
    }
    EXPECT_GT(found_random, 0);
    EXPECT_GT(found_pct, 0);
    EXPECT_GT(clean, 0);
}

} // namespace
} // namespace paintshop::sim
