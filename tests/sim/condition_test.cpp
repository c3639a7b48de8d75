// Condition variables: spurious wake-ups, only when asked for, and a signal
// that releases exactly one waiter, a different one over the seeds.
#include "driver.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

const std::string went_on = "went on with the flag unset\n";
const std::string waited_once =
    "flag set; wait returns: 1; early returns that let the visitor in: 0\n";

// The "if" form trusts one return of its wait. With spurious wake-ups on,
// some seed among a few must make it go on with the flag unset, and a
// replay of that run must break the same way.
TEST(Spurious, IfWaitBreaksForSomeSeed) {
    int broken = 0;
    for (int seed = 0; seed < 16; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--spurious", "--seed=" + std::to_string(seed)},
                               FIXTURE_SPURIOUS, {"if"});
        if (run.exited && run.status == 3) {
            broken++;
            EXPECT_EQ(run.out, went_on);
            EXPECT_EQ(run.err, "");
            Outcome again =
                simulate({"--spurious", "--replay=" + run.schedule()},
                         FIXTURE_SPURIOUS, {"if"});
            EXPECT_TRUE(exited_with(again, 3));
            EXPECT_EQ(again.out, run.out);
            EXPECT_EQ(again.record, run.record);
        } else {
            EXPECT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, waited_once);
        }
    }
    EXPECT_GT(broken, 0);
}

// Without --spurious a wait returns only when signalled, so both forms wait
// exactly once and go on at 1 s, when the setter signals, for every seed.
class WithoutSpurious : public testing::TestWithParam<const char *> {};

TEST_P(WithoutSpurious, WaitReturnsOnlyWhenSignalled) {
    for (int seed = 0; seed < 50; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_SPURIOUS, {GetParam()});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, waited_once);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.entries("out"),
                  (std::vector<Entry>{
                      {"1.000000000", "main", "out",
                       waited_once.substr(0, waited_once.size() - 1)}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, WithoutSpurious, testing::Values("if", "while"),
                         [](const auto &info) {
                             return info.param == std::string("if")
                                        ? "IfWait"
                                        : "WhileWait";
                         });

// The "while" form checks again after every return, so spurious wake-ups
// never break it. Some seeds must have woken it spuriously, or the test
// would show nothing about them; some spurious wake-up must have let the
// visitor take the mutex in between, for a spurious wake-up lets its mutex
// go; and each must have given the mutex back, or the main thread's unlock
// would be misuse.
TEST(Spurious, WhileWaitNeverBreaks) {
    const std::string done = "flag set; wait returns: %d; early returns that "
                             "let the visitor in: %d\n";
    int woken_spuriously = 0, let_in = 0;
    for (int seed = 0; seed < 200; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--spurious", "--seed=" + std::to_string(seed)},
                               FIXTURE_SPURIOUS, {"while"});
        ASSERT_TRUE(exited_with(run, 0));
        std::vector<long> n;
        ASSERT_TRUE(match(done, run.out, n)) << run.out;
        if (n[0] > 1)
            woken_spuriously++;
        if (n[1] > 0)
            let_in++;
    }
    EXPECT_GT(woken_spuriously, 0);
    EXPECT_GT(let_in, 0);
}

// wake_one N: N waiters, one signal. The run ends in a deadlock at 1 s in
// which the N - 1 waiters that were not released still wait and the main
// thread waits for the first of them in its order of joins.
class Signal : public testing::TestWithParam<int> {};

TEST_P(Signal, WakesExactlyOneWaiterAndEachInTurn) {
    const int n = GetParam();
    const std::string woken = "waiter %d woken\n";
    std::set<int> seen;
    for (int seed = 0; seed < 12 * n; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_WAKE_ONE, {std::to_string(n)});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        std::vector<long> m;
        ASSERT_TRUE(match(woken, run.out, m)) << describe(run);
        int k = static_cast<int>(m[0]);
        ASSERT_TRUE(k >= 0 && k < n) << run.out;
        seen.insert(k);

        auto err = run.err_lines();
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], "paintshop_sim: deadlock at 1 s: no thread can run");
        std::vector<std::string> expected;
        for (int i = 0; i < n; i++)
            if (i != k)
                expected.push_back("thread " + std::to_string(i) +
                                   " waits on wake_cond with wake_mutex");
        expected.push_back("main waits to join thread " +
                           std::to_string(k == 0 ? 1 : 0));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(waits(run), expected) << describe(run);
        // The line was printed by the released waiter itself, which is
        // thread k, since the main thread starts waiter i as thread i.
        EXPECT_EQ(
            run.entries("out"),
            (std::vector<Entry>{{"1.000000000", std::to_string(k), "out",
                                 "waiter " + std::to_string(k) + " woken"}}));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(n));
}

INSTANTIATE_TEST_SUITE_P(Waiters, Signal, testing::Values(2, 4, 7),
                         [](const auto &info) {
                             return std::to_string(info.param) + "Waiters";
                         });

// The contrast: a broadcast releases every waiter, and they take the mutex
// back one at a time in an order that the schedule chooses.
TEST(Broadcast, WakesEveryWaiter) {
    const int n = 5;
    std::set<std::string> orders;
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_WAKE_ONE,
                     {std::to_string(n), "broadcast"});
        ASSERT_TRUE(exited_with(run, 0));
        auto lines = run.out_lines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(n + 1)) << run.out;
        EXPECT_EQ(lines.back(), "all joined");
        lines.pop_back();
        orders.insert(run.out);
        std::sort(lines.begin(), lines.end());
        for (int i = 0; i < n; i++)
            EXPECT_EQ(lines[static_cast<size_t>(i)],
                      "waiter " + std::to_string(i) + " woken");
    }
    EXPECT_GT(orders.size(), 1u);
}

} // namespace
} // namespace paintshop::sim
