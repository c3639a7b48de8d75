// POSIX semaphores in the model: a bound that no schedule breaks, named
// semaphores as good as unnamed ones, a post too few named in the deadlock
// report with the semaphore's value, timed waits that end at their exact
// virtual time, the error numbers that POSIX gives, and replays that give
// the same bytes.
#include "driver.hpp"
#include "strategies.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// The name that the fixture gives its named semaphore in the process pid.
std::string semaphore_name(pid_t pid) {
    return "/paintshop_sim-semaphores-" + std::to_string(pid);
}

// A run that ended before its sem_unlink, as a failing one may, leaves its
// named semaphore behind.
void remove_named(const Outcome &run) {
    sem_unlink(semaphore_name(run.pid).c_str());
}

// The out entry of one thread, which must be its only one.
Entry out_of(const Outcome &run, const std::string &thread) {
    std::vector<Entry> found;
    for (const Entry &e : run.entries("out"))
        if (e.thread == thread)
            found.push_back(e);
    EXPECT_EQ(found.size(), 1u) << describe(run);
    return found.empty() ? Entry{} : found[0];
}

struct Kinded {
    const char *name;
    const char *kind; // unnamed or named
    Strategy strategy;
};

const Kinded kinded[] = {
    {"UnnamedRandom", "unnamed", strategies[0]},
    {"UnnamedPct2", "unnamed", strategies[1]},
    {"UnnamedPct3", "unnamed", strategies[2]},
    {"NamedRandom", "named", strategies[0]},
    {"NamedPct3", "named", strategies[2]},
};

void PrintTo(const Kinded &k, std::ostream *os) {
    *os << k.name;
}

// Five workers and two places: no schedule lets a third in (the fixture
// exits with 3 at once if one does), and some schedule fills both.
class Shop : public testing::TestWithParam<Kinded> {};

TEST_P(Shop, NeverLetsAThirdIn) {
    const Kinded &k = GetParam();
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate(seeded(k.strategy, seed), FIXTURE_SEMAPHORES,
                               {"shop", k.kind});
        remove_named(run);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "most inside at once: 2\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_P(Shop, ReplayGivesTheSameBytes) {
    const Kinded &k = GetParam();
    Outcome run =
        simulate(seeded(k.strategy, 7), FIXTURE_SEMAPHORES, {"shop", k.kind});
    remove_named(run);
    ASSERT_TRUE(exited_with(run, 0));
    ASSERT_NE(run.schedule(), "");
    Outcome again = simulate({"--replay=" + run.schedule()}, FIXTURE_SEMAPHORES,
                             {"shop", k.kind});
    remove_named(again);
    ASSERT_TRUE(exited_with(again, 0));
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.record, run.record);
}

// The consumer takes two parts and the main thread posts one: every
// schedule ends in the same deadlock, which names the semaphore and its
// value.
class ShortPost : public testing::TestWithParam<Kinded> {};

TEST_P(ShortPost, DeadlockNamesTheSemaphoreAndItsValue) {
    const Kinded &k = GetParam();
    const bool named = std::string(k.kind) == "named";
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate(seeded(k.strategy, seed), FIXTURE_SEMAPHORES,
                               {"short", k.kind});
        if (named)
            remove_named(run);
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(run.out, "consumer took part 0\n");
        auto err = run.err_lines();
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], "paintshop_sim: deadlock at 0 s: no thread can run");
        std::string name = named ? semaphore_name(run.pid) : "parts";
        std::vector<std::string> expected = {"main waits to join thread 0",
                                             "thread 0 waits on semaphore " +
                                                 name + ", whose value is 0"};
        EXPECT_EQ(waits(run), expected) << describe(run);
    }
}

TEST_P(ShortPost, ReplayGivesTheSameBytes) {
    const Kinded &k = GetParam();
    Outcome run =
        simulate(seeded(k.strategy, 3), FIXTURE_SEMAPHORES, {"short", k.kind});
    remove_named(run);
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    Outcome again = run_line(replay_line(run));
    remove_named(again);
    ASSERT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.record, run.record);
    // The named semaphore's name holds the process's id.
    if (std::string(k.kind) == "unnamed") {
        EXPECT_EQ(again.err, run.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Shop, testing::ValuesIn(kinded),
                         [](const auto &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Kinds, ShortPost, testing::ValuesIn(kinded),
                         [](const auto &info) { return info.param.name; });

// A waiter waits until 1 s; a poster posts after some milliseconds. The
// wait ends at the exact virtual time of whichever comes first.
struct Timed {
    const char *name;
    const char *clock;
    const char *ms;
    const char *at;    // when the wait returns
    const char *ended; // what the waiter prints
};

const Timed timed[] = {
    {"RealtimeTimesOut", "realtime", "2000", "1.000000000",
     "wait returns -1, ETIMEDOUT"},
    {"RealtimePostComesFirst", "realtime", "500", "0.500000000",
     "wait returns 0"},
    {"MonotonicTimesOut", "monotonic", "2000", "1.000000000",
     "wait returns -1, ETIMEDOUT"},
    {"MonotonicPostComesFirst", "monotonic", "500", "0.500000000",
     "wait returns 0"},
};

void PrintTo(const Timed &t, std::ostream *os) {
    *os << t.name;
}

class SemaphoreTimedWait : public testing::TestWithParam<Timed> {};

TEST_P(SemaphoreTimedWait, EndsAtTheExactVirtualTime) {
    const Timed &t = GetParam();
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < 5; seed++) {
            SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
            Outcome run = simulate(seeded(s, seed), FIXTURE_SEMAPHORES,
                                   {"timed", t.clock, t.ms});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(out_of(run, "0"), (Entry{t.at, "0", "out", t.ended}));
        }
}

INSTANTIATE_TEST_SUITE_P(Clocks, SemaphoreTimedWait, testing::ValuesIn(timed),
                         [](const auto &info) { return info.param.name; });

// A post that comes at the deadline itself: whether the wait takes it or
// times out is the strategy's choice, and some seed makes each.
TEST(SemaphoreTimedWait, PostAtTheDeadlineGoesEitherWay) {
    std::set<std::string> ends;
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_SEMAPHORES,
                     {"timed", "realtime", "1000"});
        ASSERT_TRUE(exited_with(run, 0));
        Entry e = out_of(run, "0");
        EXPECT_EQ(e.at, "1.000000000");
        ends.insert(e.rest);
    }
    EXPECT_EQ(ends, (std::set<std::string>{"wait returns -1, ETIMEDOUT",
                                           "wait returns 0"}));
}

TEST(SemaphoreCalls, GiveTheErrorsOfPosix) {
    Outcome run = simulate({}, FIXTURE_SEMAPHORES, {"errors"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "sem_init above SEM_VALUE_MAX: -1 EINVAL\n"
                       "sem_init: 0\n"
                       "sem_trywait at 0: -1 EAGAIN\n"
                       "sem_timedwait with 1e9 ns: -1 EINVAL\n"
                       "sem_clockwait on a CPU clock: -1 EINVAL\n"
                       "sem_timedwait in the past: -1 ETIMEDOUT\n"
                       "sem_post: 0\n"
                       "sem_timedwait in the past at 1: 0\n"
                       "sem_init at SEM_VALUE_MAX: 0\n"
                       "sem_post at SEM_VALUE_MAX: -1 EOVERFLOW\n"
                       "sem_trywait: 0\n"
                       "value is SEM_VALUE_MAX - 1\n"
                       "sem_destroy: 0\n");
    EXPECT_EQ(run.err, "");
}

TEST(SemaphoreCalls, DestroyWhileWaitedOnIsMisuse) {
    Outcome run = simulate({}, FIXTURE_SEMAPHORES, {"destroy"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_MISUSE));
    EXPECT_EQ(run.out, "");
    auto err = run.err_lines();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "paintshop_sim: misuse at 1 s: main destroys parts, on "
                      "which threads wait");
}

} // namespace
} // namespace paintshop::sim
