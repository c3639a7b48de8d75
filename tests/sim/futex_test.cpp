// The futex system call in the model, made directly and as C++20's
// semaphores, latch, barrier and atomic waits make it: waits that compare
// and block in one step, wake-ups of the number asked for and of the
// waiters that the strategy chooses, timeouts at their exact virtual time,
// deadlocks that name the futex, and replays that give the same bytes.
#include "driver.hpp"
#include "strategies.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// The out entries of the run, without the threads' order at one time.
std::multiset<std::string> stamped(const Outcome &run) {
    std::multiset<std::string> lines;
    for (const Entry &e : run.entries("out"))
        lines.insert(e.at + " " + e.thread + " " + e.rest);
    return lines;
}

// What C++'s library makes of the futex: each case of cxx_waits must end
// the same way for every strategy and seed.
class CxxWaits : public testing::TestWithParam<Strategy> {};

TEST_P(CxxWaits, CountingSemaphoreNeverLetsAThirdIn) {
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"shop"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "most inside at once: 2\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_P(CxxWaits, LatchLetsNoneThroughBeforeAllHaveArrived) {
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"latch"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(
            run.entries("out"),
            (std::vector<Entry>{{"3.000000000", "main", "out", "all 4 met"}}));
    }
}

TEST_P(CxxWaits, BarrierCompletesEachPhaseOnceAllHaveArrived) {
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"barrier"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "phase 0: 3 arrived\n"
                           "phase 1: 3 arrived\n"
                           "phase 2: 3 arrived\n");
        std::vector<std::string> at;
        for (const Entry &e : run.entries("out"))
            at.push_back(e.at);
        EXPECT_EQ(at, (std::vector<std::string>{"0.200000000", "0.400000000",
                                                "0.600000000"}));
    }
}

// An int is waited for on its own futex; a long on one of the library's
// table. Either way the value is handed over when it is stored, at 1 s.
TEST_P(CxxWaits, AtomicWaitTakesTheNotifiedValue) {
    for (const char *c : {"handover", "wide"})
        for (int seed = 0; seed < 5; seed++) {
            SCOPED_TRACE(std::string(c) + " seed " + std::to_string(seed));
            Outcome run =
                simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {c});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(
                run.entries("out"),
                (std::vector<Entry>{{"1.000000000", "0", "out", "took 42"}}));
        }
}

TEST_P(CxxWaits, TryAcquireForEndsAtTheExactVirtualTime) {
    for (int seed = 0; seed < 5; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"timeout"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.entries("out"),
                  (std::vector<Entry>{{"1.000000000", "main", "out",
                                       "try_acquire_for returns false"}}));
        run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"released"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.entries("out"),
                  (std::vector<Entry>{{"0.500000000", "main", "out",
                                       "try_acquire_for returns true"}}));
    }
}

// A semaphore released once too few: the consumer waits on the futex that
// is the semaphore's counter, named by the semaphore's variable.
TEST_P(CxxWaits, ReleaseTooFewIsADeadlockOnTheFutex) {
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_CXX_WAITS, {"short"});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(run.out, "consumer took part 0\n");
        auto err = run.err_lines();
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], "paintshop_sim: deadlock at 0 s: no thread can run");
        EXPECT_EQ(waits(run), (std::vector<std::string>{
                                  "main waits to join thread 0",
                                  "thread 0 waits on the futex at parts"}));
    }
}

TEST_P(CxxWaits, ReplayGivesTheSameBytes) {
    for (const char *c : {"shop", "barrier", "short"}) {
        SCOPED_TRACE(c);
        Outcome run = simulate(seeded(GetParam(), 5), FIXTURE_CXX_WAITS, {c});
        ASSERT_NE(run.schedule(), "");
        Outcome again =
            simulate({"--replay=" + run.schedule()}, FIXTURE_CXX_WAITS, {c});
        EXPECT_EQ(again.status, run.status);
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.record, run.record);
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, CxxWaits, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

// The calls that do not wait long, and the timed waits, each with its own
// clock and its own form of timeout.
TEST(Futex, GivesTheResultsOfLinux) {
    Outcome run = simulate({}, FIXTURE_FUTEXES, {"errors"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "wait for another value: -1 EAGAIN\n"
                       "wait with 1e9 ns: -1 EINVAL\n"
                       "wait on a word out of line: -1 EINVAL\n"
                       "wait with no bitset: -1 EINVAL\n"
                       "wake with no bitset: -1 EINVAL\n"
                       "wake on the calendar clock: -1 ENOSYS\n"
                       "wake with nobody waiting: 0\n"
                       "wait on NULL: -1 EFAULT\n"
                       "wait for 1 s: -1 ETIMEDOUT\n"
                       "wait until 2 s on the monotonic clock: -1 ETIMEDOUT\n"
                       "wait until 3 s on the calendar clock: -1 ETIMEDOUT\n");
    auto out = run.entries("out");
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[7].at, "0.000000000");
    EXPECT_EQ(out[8].at, "1.000000000");
    EXPECT_EQ(out[9].at, "2.000000000");
    EXPECT_EQ(out[10].at, "3.000000000");
}

// N waiters and a wake-up of K at 1 s: it wakes as many as Linux would
// (one when asked for none), each of them prints at 1 s, and which they
// are changes with the seed. The rest are woken at 2 s.
struct Wake {
    const char *name;
    int waiters, asked, woken;
};

const Wake wakes[] = {
    {"TwoOfFour", 4, 2, 2},
    {"OneOfThree", 3, 1, 1},
    {"NoneOfThreeWakesOne", 3, 0, 1},
    {"MoreThanWait", 2, 5, 2},
};

void PrintTo(const Wake &w, std::ostream *os) {
    *os << w.name;
}

class FutexWake : public testing::TestWithParam<Wake> {};

TEST_P(FutexWake, WakesAsManyAsAskedAndTheStrategyChoosesWhich) {
    const Wake &w = GetParam();
    std::set<std::set<std::string>> chosen;
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < 10; seed++) {
            SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
            Outcome run = simulate(
                seeded(s, seed), FIXTURE_FUTEXES,
                {"wake", std::to_string(w.waiters), std::to_string(w.asked)});
            ASSERT_TRUE(exited_with(run, 0));
            std::set<std::string> first;
            int later = 0;
            for (const Entry &e : run.entries("out")) {
                if (e.thread == "main")
                    EXPECT_EQ(e.rest, "woke " + std::to_string(w.woken));
                else if (e.at == "1.000000000")
                    first.insert(e.rest);
                else
                    later++;
            }
            EXPECT_EQ(first.size(), static_cast<size_t>(w.woken));
            EXPECT_EQ(later, w.waiters - w.woken);
            chosen.insert(first);
        }
    if (w.woken < w.waiters) {
        EXPECT_GT(chosen.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, FutexWake, testing::ValuesIn(wakes),
                         [](const auto &info) { return info.param.name; });

TEST(Futex, WakeUpReachesOnlyTheWaitersOfItsBitset) {
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_FUTEXES, {"bitset"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(stamped(run), (std::multiset<std::string>{
                                    "1.000000000 main woke 1",
                                    "1.000000000 1 waiter of bitset 2 woken",
                                    "2.000000000 main woke 1",
                                    "2.000000000 0 waiter of bitset 1 woken"}));
    }
}

TEST(Futex, SharedWakeUpDoesNotReachAPrivateWaiter) {
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_FUTEXES, {"kinds"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(stamped(run), (std::multiset<std::string>{
                                    "1.000000000 main shared wake-up woke 0",
                                    "1.000000000 main private wake-up woke 1",
                                    "1.000000000 0 waiter 0 woken"}));
    }
}

// A wake-up that comes before the store it announces: some schedules lose
// it, and the waiter waits on flag for ever; others do not. Both
// strategies find both, and the replay of a lost one loses it again.
class FutexRace : public testing::TestWithParam<Strategy> {};

TEST_P(FutexRace, EarlyWakeUpIsLostInSomeSchedule) {
    int lost = 0, seen = 0;
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_FUTEXES, {"early"});
        if (run.exited && run.status == 0) {
            EXPECT_EQ(run.out, "flag seen\n");
            seen++;
            continue;
        }
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(waits(run), (std::vector<std::string>{
                                  "main waits to join thread 0",
                                  "thread 0 waits on the futex at flag"}));
        if (lost++ == 0) {
            Outcome again = run_line(replay_line(run));
            ASSERT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
            EXPECT_EQ(again.err, run.err);
            EXPECT_EQ(again.record, run.record);
        }
    }
    EXPECT_GT(lost, 0);
    EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Strategies, FutexRace, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
