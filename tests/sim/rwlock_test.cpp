// Read-write locks: readers share and writers exclude under every strategy,
// the errors of a thread that holds the lock already, the kinds' preference
// for readers or writers, timed locks on the virtual clock, and deadlocks
// reported with the locks' names and every reader.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

class Rwlock : public testing::TestWithParam<Strategy> {};

// A writer that meets anyone inside, or a reader that meets a writer, ends
// the fixture with status 3; and some seed must let two readers in at once,
// or the lock would be a mutex.
TEST_P(Rwlock, ReadersShareAndAWriterIsAlone) {
    const std::string summary = "most readers inside at once: %d\n";
    int shared = 0;
    for (int seed = 0; seed < 40; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_RWLOCKS, {"overlap"});
        ASSERT_TRUE(exited_with(run, 0));
        std::vector<long> n;
        ASSERT_TRUE(match(summary, run.out, n)) << run.out;
        EXPECT_GE(n[0], 1);
        EXPECT_LE(n[0], 3);
        shared += n[0] >= 2;
        if (seed < 3)
            expect_same_on_replay(run, FIXTURE_RWLOCKS, {"overlap"});
    }
    EXPECT_GT(shared, 0);
}

// Thread 0 takes stock then ledger, thread 1 ledger then stock: some seed
// must find the deadlock and name both locks, some must run clean, and
// each run comes back on replay.
TEST_P(Rwlock, OppositeOrdersDeadlockForSomeSeed) {
    int deadlocks = 0, clean = 0;
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_RWLOCKS, {"order"});
        if (run.exited && run.status == SIM_EXIT_DEADLOCK) {
            deadlocks++;
            expect_deadlock(run, "0",
                            {"thread 0 waits to write-lock ledger, held for "
                             "writing by thread 1",
                             "thread 1 waits to read-lock stock, held for "
                             "writing by thread 0",
                             "main waits to join thread 0"});
        } else {
            ASSERT_TRUE(exited_with(run, 0));
            clean++;
            auto lines = run.out_lines();
            ASSERT_EQ(lines.size(), 3u) << run.out;
            EXPECT_EQ(lines[2], "main done");
            expect_same_on_replay(run, FIXTURE_RWLOCKS, {"order"});
        }
    }
    EXPECT_GT(deadlocks, 0);
    EXPECT_GT(clean, 0);
}

INSTANTIATE_TEST_SUITE_P(Strategies, Rwlock, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

// A thread that holds the lock and asks for it in a way that would wait
// for itself is told EDEADLK, and the try forms say EBUSY; a reader may
// read again. Bad times and clocks are EINVAL.
TEST(RwlockErrors, AHolderIsToldRatherThanLeftWaiting) {
    for (const char *seed : {"0", "1"}) {
        Outcome run = simulate({std::string("--seed=") + seed}, FIXTURE_RWLOCKS,
                               {"errors"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "wrlock while reading: EDEADLK\n"
                           "trywrlock while reading: EBUSY\n"
                           "rdlock while reading: 0\n"
                           "tryrdlock while reading: 0\n"
                           "trywrlock when free: 0\n"
                           "wrlock while writing: EDEADLK\n"
                           "rdlock while writing: EDEADLK\n"
                           "tryrdlock while writing: EBUSY\n"
                           "tryrdlock when free: 0\n"
                           "timedwrlock with a bad time: EINVAL\n"
                           "clockrdlock on an unknown clock: EINVAL\n");
        EXPECT_EQ(run.err, "");
    }
}

// Main and thread 0 read queue_lock, and thread 1 waits to write it: the
// report names both readers, in every order.
TEST(RwlockReaders, ReportNamesEveryReader) {
    for (int seed = 0; seed < 8; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_RWLOCKS, {"readers"});
        expect_deadlock(run, "0",
                        {"thread 1 waits to write-lock queue_lock, held for "
                         "reading by main and thread 0",
                         "thread 0 waits to read-lock gate, held for writing "
                         "by main",
                         "main waits to join thread 1"});
    }
}

// The kinds: main reads queue, thread 0 waits to write it, then a new
// reader tries and main reads again. Preferring readers (and
// PTHREAD_RWLOCK_PREFER_WRITER_NP, which Linux treats alike) lets both in;
// preferring writers, made by attributes or statically, lets neither, and
// main's second read waits behind the writer for ever.
struct Kind {
    const char *name;
    const char *arg;
    bool deadlocks;
};

void PrintTo(const Kind &k, std::ostream *os) {
    *os << k.name;
}

const Kind kinds[] = {
    {"PreferReader", "reader", false},
    {"PreferWriter", "writer", false},
    {"PreferWriterNonrecursive", "writer-nonrecursive", true},
    {"StaticallyNonrecursive", "static-nonrecursive", true},
};

class RwlockKind : public testing::TestWithParam<Kind> {};

TEST_P(RwlockKind, PrefersAsLinuxDocumentsIt) {
    const Kind &k = GetParam();
    for (int seed = 0; seed < 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_RWLOCKS, {k.arg});
        if (!k.deadlocks) {
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "a new reader's tryrdlock: 0\n"
                               "main reads again: 0\n"
                               "writer in\n"
                               "main done\n");
            continue;
        }
        expect_deadlock(run, "1",
                        {"main waits to read-lock queue behind thread 0, "
                         "which waits to write-lock it",
                         "thread 0 waits to write-lock queue, held for "
                         "reading by main"});
        EXPECT_EQ(run.out, "a new reader's tryrdlock: EBUSY\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RwlockKind, testing::ValuesIn(kinds),
                         [](const auto &info) { return info.param.name; });

// Main holds the lock for writing until 7 s: the timed write locks give up
// at their deadlines to the nanosecond, on the calendar clock and on the
// monotonic one, and the read locks get it at 7 s, when main unlocks and
// reads it itself.
TEST(RwlockTimed, GivesUpAtTheExactVirtualTime) {
    for (int seed = 0; seed < 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_RWLOCKS, {"timed"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(
            run.entries("out"),
            (std::vector<Entry>{
                {"3.000000000", "0", "out",
                 "timedwrlock: ETIMEDOUT at 3.000000000 s"},
                {"5.000000000", "0", "out",
                 "clockwrlock: ETIMEDOUT at 5.000000000 s"},
                {"7.000000000", "0", "out", "timedrdlock: 0 at 7.000000000 s"},
                {"7.000000000", "0", "out",
                 "clockrdlock: 0 at 7.000000000 s"}}));
    }
}

} // namespace
} // namespace paintshop::sim
