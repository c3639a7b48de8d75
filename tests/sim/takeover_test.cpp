// A program that the runtime cannot take over is said so, by a status of
// its own and one line, and never run as if checked: one that the runtime
// cannot be loaded into, as a statically linked program, also behind a
// script; and one with a thread that the runtime never saw start, made by
// clone(2) behind pthread_create, found when the program starts another
// thread or at the end of its run.
#include "driver.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace paintshop::sim {
namespace {

const std::string UNSEEN_THREAD =
    "paintshop_sim: unseen thread at 0 s: the program runs a thread%s that "
    "the runtime never saw start (made by clone(2), not by pthread_create), "
    "whose steps it cannot check\n";

std::string unseen_report(const std::string &named) {
    std::string r = UNSEEN_THREAD;
    r.replace(r.find("%s"), 2, named);
    return r;
}

struct Unseen {
    const char *name;
    const char *mode;
    std::string named; // as the report names the thread
};

void PrintTo(const Unseen &u, std::ostream *os) {
    *os << u.name;
}

const Unseen unseen[] = {
    {"FoundAtAThreadsCreation", "create", ""},
    {"FoundAtTheEnd", "end", ""},
    {"NamedByItsOwnName", "named", " \"stranger\""},
};

class UnseenThread : public testing::TestWithParam<Unseen> {};

// The run ends where the stranger is found: before the thread that main
// starts runs at all, or at the end; what the program printed until then
// is in the record, which ends as every record ends.
TEST_P(UnseenThread, EndsTheRunWithItsOwnStatus) {
    const Unseen &u = GetParam();
    Outcome run = simulate({"--seed=1"}, FIXTURE_UNSEEN, {u.mode});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_UNSEEN)) << describe(run);
    EXPECT_EQ(run.err, unseen_report(u.named));
    EXPECT_EQ(run.out, "cloned\n");
    ASSERT_EQ(run.book.size(), 2u) << run.record;
    EXPECT_EQ(run.book[0].rest, "cloned");
    EXPECT_EQ(run.book[1].kind, "schedule");
}

INSTANTIATE_TEST_SUITE_P(Modes, UnseenThread, testing::ValuesIn(unseen),
                         [](const auto &info) { return info.param.name; });

// A crowd of the runtime's own threads, started one after another while
// the earlier ones may not have begun, and ending in every order that the
// seeds give, is never taken for a thread unseen.
TEST(RuntimesOwnThreads, AreNeverTakenForUnseen) {
    for (int seed = 0; seed < 8; seed++) {
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_CROWD, {"80"});
        EXPECT_TRUE(exited_with(run, 0)) << describe(run);
    }
}

// A script whose interpreter is statically linked runs that interpreter,
// which the runtime cannot be loaded into either.
TEST(StaticProgram, IsRefusedBehindAScript) {
    if (std::string(FIXTURE_IDENTITY_STATIC).empty())
        GTEST_SKIP() << "no static C library to link a fixture with";
    TempFile script;
    {
        std::ofstream out(script.path());
        out << "#! " << FIXTURE_IDENTITY_STATIC << " 0\n";
    }
    ASSERT_EQ(chmod(script.path().c_str(), 0700), 0);
    Outcome run = execute({SIM_COMMAND, "--", script.path()});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_STATIC));
    EXPECT_EQ(run.err, "paintshop_sim: cannot take over " + script.path() +
                           ": its interpreter " + FIXTURE_IDENTITY_STATIC +
                           " is statically linked (no program interpreter), "
                           "the runtime cannot be loaded into it\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
} // namespace paintshop::sim
