// Timed waits on the virtual clock: a condition's timed wait and a timed
// lock return at the exact virtual time of their deadline, on the clock that
// the program gave, unless what they wait for comes first; when both fall
// at the same step, either may come first, as the strategy chooses, and a
// replay makes the same choice again.
#include "driver.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

struct Case {
    const char *name;
    const char *arg;
    std::string out;
};

const Case cases[] = {
    {"NobodySignals", "cond-timeout", "timedwait ETIMEDOUT at 2, flag 0\n"},
    {"SignalBeforeTheDeadline", "cond-signal", "timedwait 0 at 1, flag 1\n"},
    {"MonotonicCondition", "cond-monotonic", "timedwait ETIMEDOUT at 1.5\n"},
    {"ClockwaitMonotonic", "cond-clockwait", "clockwait ETIMEDOUT at 0.25\n"},
    {"TimedLock", "lock", "timedlock ETIMEDOUT at 1\ntimedlock 0 at 3\n"},
    {"DeadlineNotATime", "bad-time", "timedwait EINVAL\ntimedlock EINVAL\n"},
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class TimedWait : public testing::TestWithParam<Case> {};

TEST_P(TimedWait, ReturnsAtTheExactVirtualTime) {
    for (const std::string strategy : {"random", "pct:2", "pct:3:20"})
        for (int seed = 0; seed < 10; seed++) {
            SCOPED_TRACE(strategy + " seed " + std::to_string(seed));
            Outcome run = simulate(
                {"--strategy=" + strategy, "--seed=" + std::to_string(seed)},
                FIXTURE_TIMED, {GetParam().arg});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, GetParam().out);
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimedWait, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// The signal and the deadline both come at 2 s: some seeds time the wait
// out before the signal, others let the signal in first, and the replay of
// each gives the same bytes.
TEST(TimedWait, SignalAndDeadlineAtOneStepComeInEitherOrder) {
    const std::set<std::string> outcomes = {
        "timedwait ETIMEDOUT at 2, flag 0\n", "timedwait 0 at 2, flag 1\n"};
    std::set<std::string> seen;
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_TIMED, {"cond-tie"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(outcomes.count(run.out), 1u) << run.out;
        seen.insert(run.out);
        Outcome again = simulate({"--replay=" + run.schedule()}, FIXTURE_TIMED,
                                 {"cond-tie"});
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.record, run.record);
    }
    EXPECT_EQ(seen, outcomes);
}

// std::condition_variable::wait_for, as C++'s library builds it on the
// clock-wait of a condition: three time-outs a second apart, then the
// notification at 5 s, for every seed and strategy.
TEST(WaitFor, TimesOutOnTheSteadyClockThenSeesTheNotification) {
    for (const std::string strategy : {"random", "pct:2", "pct:3:20"})
        for (int seed = 0; seed < 10; seed++) {
            SCOPED_TRACE(strategy + " seed " + std::to_string(seed));
            Outcome run = simulate(
                {"--strategy=" + strategy, "--seed=" + std::to_string(seed)},
                FIXTURE_WAIT_FOR);
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "wait_for false at 2.5\n"
                               "wait_for false at 3.5\n"
                               "wait_for false at 4.5\n"
                               "wait_for true at 5\n");
            EXPECT_EQ(run.err, "");
        }
}

} // namespace
} // namespace paintshop::sim
