// What the access calls make of a program: an access to memory that only
// its thread has touched costs no choice; one to memory that two threads
// have touched, and every atomic operation, is a point of choice; a thread
// that spins on a flag gives way; and memory that is given back, a freed
// block or an ended thread's stack, is new to the next thread that gets it;
// and two accesses meet where their bytes do.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// Two threads that touch only their own rows make the same choices built
// either way: the schedule string is the same string.
TEST(PrivateData, CostsNoChoice) {
    for (int seed = 0; seed < 5; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::string> options = {"--seed=" + std::to_string(seed)};
        Outcome seen = simulate(options, FIXTURE_ACCESSES, {"private"});
        Outcome plain = simulate(options, FIXTURE_ACCESSES_PLAIN, {"private"});
        ASSERT_TRUE(exited_with(seen, 0));
        ASSERT_TRUE(exited_with(plain, 0));
        EXPECT_EQ(seen.out, "sum 120\nsum 120\n");
        EXPECT_FALSE(plain.schedule().empty());
        EXPECT_EQ(seen.schedule(), plain.schedule());
    }
}

// The thread, chosen to run at its creation, reads what main wrote: that
// read is a choice, at which main may run and print first.
TEST(SharedLocation, IsAPointOfChoice) {
    Outcome plain = simulate({"--replay=" + encode({1})},
                             FIXTURE_ACCESSES_PLAIN, {"shared"});
    ASSERT_TRUE(exited_with(plain, 0));
    EXPECT_EQ(plain.out, "thread\nmain\n");
    Outcome goes_on =
        simulate({"--replay=" + encode({1, 1})}, FIXTURE_ACCESSES, {"shared"});
    ASSERT_TRUE(exited_with(goes_on, 0));
    EXPECT_EQ(goes_on.out, "thread\nmain\n");
    Outcome preempted =
        simulate({"--replay=" + encode({1, 0})}, FIXTURE_ACCESSES, {"shared"});
    ASSERT_TRUE(exited_with(preempted, 0));
    EXPECT_EQ(preempted.out, "main\nthread\n");
}

// Two threads add to a counter by a load and then a store, atomic each:
// no race, but a schedule that comes between the two loses an addition,
// which no schedule of the plain build can.
TEST(AtomicOperations, ArePointsOfChoice) {
    int lost = 0;
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::string> options = {"--seed=" + std::to_string(seed)};
        Outcome seen = simulate(options, FIXTURE_ACCESSES, {"update"});
        Outcome plain = simulate(options, FIXTURE_ACCESSES_PLAIN, {"update"});
        ASSERT_TRUE(exited_with(seen, 0));
        ASSERT_TRUE(exited_with(plain, 0));
        EXPECT_EQ(plain.out, "total 2\n");
        lost += seen.out == "total 1\n";
    }
    EXPECT_GT(lost, 0);
}

// A reader that spins on an atomic flag, given the higher priority by
// PCT, would spin for ever; it gives way after its spin, and the writer
// sets the flag. A broken rule would end in the watchdog's report.
TEST(Spinning, OnAFlagGivesWayUnderPct) {
    for (const char *strategy : {"--strategy=pct:2", "--strategy=pct:3:100"})
        for (int seed = 0; seed < 10; seed++) {
            SCOPED_TRACE(std::string(strategy) + " seed " +
                         std::to_string(seed));
            Outcome run = simulate(
                {strategy, "--seed=" + std::to_string(seed), "--watchdog=5"},
                FIXTURE_HAPPENS_BEFORE, {"atomics"});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "shared 2\n");
        }
}

// Memory given back, and taken by another thread with nothing to order
// it after the first, which writes it: no race. The fixture says whether
// the memory was indeed the same.
struct GivenBack {
    const char *name;
    const char *behaviour; // the fixture's argument
    const char *out;
};

void PrintTo(const GivenBack &g, std::ostream *os) {
    *os << g.name;
}

const GivenBack given_back[] = {
    // A thread frees a block, and another gets the same from malloc.
    {"FreedBlock", "freed", "same block\n"},
    // A thread's realloc moves a block, and another gets the old one.
    {"MovedBlock", "moved", "same block\n"},
    // A thread's stack, once it has ended, is the next thread's.
    {"EndedThreadsStack", "stacks", "same stack\n"},
};

class MemoryGivenBack : public testing::TestWithParam<GivenBack> {};

TEST_P(MemoryGivenBack, IsNoRaceWhenAnotherThreadTakesIt) {
    for (int seed = 0; seed < 5; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_ACCESSES, {GetParam().behaviour});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, GetParam().out);
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, MemoryGivenBack, testing::ValuesIn(given_back),
                         [](const auto &info) { return info.param.name; });

// Two threads, with nothing to order them, write bytes of one area: they
// race exactly where the bytes that they write meet, within an 8-byte
// word or across two.
struct Bytes {
    const char *behaviour; // the fixture's argument
    bool race;
};

void PrintTo(const Bytes &b, std::ostream *os) {
    *os << b.behaviour;
}

const Bytes bytes[] = {
    {"adjacent", false},
    {"overlapping", true},
    {"straddling", true},
    {"beside", false},
};

class WrittenBytes : public testing::TestWithParam<Bytes> {};

TEST_P(WrittenBytes, RaceWhereTheyMeet) {
    for (int seed = 0; seed < 3; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_ACCESSES, {GetParam().behaviour});
        EXPECT_TRUE(exited_with(run, GetParam().race ? SIM_EXIT_RACE : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, WrittenBytes, testing::ValuesIn(bytes),
                         [](const auto &info) {
                             return std::string(info.param.behaviour);
                         });

// A thread reads a word, releases, and reads it again; the writer that
// acquires that release follows the first read, not the second, with
// which it races in whichever order they come.
TEST(ReadAgain, AfterAReleaseRacesWithAWriteThatFollowsOnlyTheRelease) {
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_ACCESSES, {"reread"});
        EXPECT_TRUE(exited_with(run, SIM_EXIT_RACE));
    }
}

} // namespace
} // namespace paintshop::sim
