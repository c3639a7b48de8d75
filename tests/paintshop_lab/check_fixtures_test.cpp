// paintshop_lab check on shops as learners write them (learners/): C with
// POSIX threads, C11 threads, C++ with std::thread, std::jthread and
// condition variables, semaphores. Each faulty twin carries one classic
// fault, and check finds it within its default number of schedules, as
// the rule that the fault breaks; since check is deterministic, finding it
// once is finding it every time, and a second check gives the same bytes.
// The command that check prints replays its shrunk run, which breaks that
// same rule again. The correct fixtures, the fair shop among them that
// keeps its policy as given but wakes nobody at an admission, are never
// judged wrong. Some fixtures have names of their own, so that only --as
// tells check their shop.
//
// Some are built so that check sees their accesses between the
// synchronisation calls (paintshop_instrument): the correct ones show no
// data race, and the random shop that takes a free dryer place by a look
// at the count without its lock, which no schedule of the synchronisation
// calls alone can catch, is found with the race on the count, its two
// accesses at lines of the source that touch it, replayed by the lab and
// by paintshop_sim alone to the same report.

#include "driver.hpp"
#include "lab.hpp"

#include "cmdutil/command_line.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

struct Fixture {
    const char *name;
    const char *program;
    const char *shop; // as --as names it
    // What check's first failure says, in part: the rule that the fault
    // breaks, or the kind of failure; "kept" for a fixture that keeps
    // every rule.
    const char *found;
    // For a correct fair shop, whether check remarks that a part waited
    // beside a free place, which the policy as given allows and an
    // admission broadcast prevents.
    bool stalls = false;
};

void PrintTo(const Fixture &f, std::ostream *os) {
    *os << f.name;
}

const char *const KEPT = "kept";
// What check says of a data race on the random shop's dryer count.
const char *const RACE_ON_THE_DRYER = " on susara: a ";

const Fixture fixtures[] = {
    // Correct, one or more per shop and per style.
    {"ParityInCWithPthreads", PARITY_PTHREADS, "parity", KEPT},
    {"ParityWithASemaphore", PARITY_SEMAPHORE, "parity", KEPT},
    {"RandomInCWithPthreads", RANDOM_PTHREADS, "random", KEPT},
    {"RandomWithStdThread", RANDOM_STD_THREAD, "random", KEPT},
    {"RandomWithTimedWaits", RANDOM_WAIT_FOR, "random", KEPT},
    {"FairAsGivenWithoutAnAdmissionBroadcast", FAIR_PTHREADS, "fair", KEPT,
     true},
    {"FairWithConditionVariables", FAIR_CONDITION_VARIABLE, "fair", KEPT},
    {"FairWithC11Threads", FAIR_C11_THREADS, "fair", KEPT},
    {"EndlessInCWithPthreads", ENDLESS_PTHREADS, "endless", KEPT},
    {"EndlessWithCountingSemaphoresAndJthreads", ENDLESS_COUNTING_SEMAPHORE,
     "endless", KEPT},

    // Faulty twins, one fault each.
    {"EndlessWaitingInAnIf", ENDLESS_PTHREADS_WAITS_IN_AN_IF, "endless",
     "the worker count moves by 1"},
    {"FairWakingOneAtARelease", FAIR_CONDITION_VARIABLE_NOTIFY_ONE, "fair",
     "deadlock"},
    {"ParityLosingAWakeUp", PARITY_PTHREADS_LOST_WAKE_UP, "parity", "deadlock"},
    {"ParityGivingTheWorkerUpBeforeTheDryer", PARITY_PTHREADS_GIVES_UP_EARLY,
     "parity", "two parts hold worker"},
    {"FairAdmittingByArrival", FAIR_CONDITION_VARIABLE_BY_ARRIVAL, "fair",
     "which had waited since an earlier second"},
    {"FairTakingTwoLocksInOppositeOrders", FAIR_PTHREADS_HAND_OVER_HAND, "fair",
     "deadlock"},
    {"ParityDelayOneTooNarrow", PARITY_SEMAPHORE_NARROW_DELAY, "parity",
     "was scripted an arrival delay"},
    {"EndlessDrawingOnceForEveryCycle", ENDLESS_PTHREADS_DRAWS_ONCE, "endless",
     "was scripted in its cycle"},
    {"RandomTestingTheDryerWithoutItsLock", RANDOM_PTHREADS_TESTS_UNLOCKED,
     "random", "more than two parts are in the dryer"},
    {"RandomWithStdThreadJoiningEachPartAtOnce",
     RANDOM_STD_THREAD_JOINS_AT_ONCE, "random",
     "the part must arrive exactly its delay after the start"},

    // A dryer place taken by a look at the count without the lock, which
    // the synchronisation calls alone never show.
    {"RandomTakingADryerPlaceWithoutItsLockBuiltPlainly",
     RANDOM_UNLOCKED_DRYER_BUILT_PLAINLY, "random", KEPT},
#ifdef RANDOM_UNLOCKED_DRYER
    // Seen access by access: the correct ones show no race, and the look
    // without the lock is a race on the count.
    {"ParityInCWithPthreadsSeenAccessByAccess", PARITY_PTHREADS_INSTRUMENTED,
     "parity", KEPT},
    {"RandomInCWithPthreadsSeenAccessByAccess", RANDOM_PTHREADS_INSTRUMENTED,
     "random", KEPT},
    {"FairWithC11ThreadsSeenAccessByAccess", FAIR_C11_THREADS_INSTRUMENTED,
     "fair", KEPT},
    {"EndlessInCWithPthreadsSeenAccessByAccess", ENDLESS_PTHREADS_INSTRUMENTED,
     "endless", KEPT},
    {"RandomLookingAtTheDryerUnderItsLockSeenAccessByAccess",
     RANDOM_UNLOCKED_DRYER_LOOKS_UNDER_THE_LOCK, "random", KEPT},
    {"RandomTakingADryerPlaceWithoutItsLockSeenAccessByAccess",
     RANDOM_UNLOCKED_DRYER, "random", RACE_ON_THE_DRYER},
#endif
};

// Runs a line that begins with a command's name as a shell reads it, with
// that command's own path in its place.
Outcome run_as_shell(const std::string &line, const std::string &name,
                     const std::string &path) {
    EXPECT_EQ(line.rfind(name + " ", 0), 0u) << line;
    return sim::execute(
        {"/bin/sh", "-c",
         "exec " + cmdutil::quoted(path) + " " + line.substr(name.size() + 1)});
}

// The command on the first line of text that holds start and --replay=,
// from start to the line's end; empty if no line does.
std::string replay_command(const std::string &text, const std::string &start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t from = line.find(start);
        if (from != std::string::npos &&
            line.find("--replay=", from) != std::string::npos)
            return line.substr(from);
    }
    return "";
}

Outcome check(const Fixture &f) {
    return lab({"check", f.program, "--as", f.shop});
}

class CheckFixtures : public testing::TestWithParam<Fixture> {};

// A correct fixture keeps every rule in every schedule that check
// explores; a faulty one fails, with the rule that its fault breaks.
TEST_P(CheckFixtures, FindsTheFaultOrKeepsEveryRule) {
    const Fixture &f = GetParam();
    Outcome checked = check(f);
    if (std::string(f.found) == KEPT) {
        EXPECT_TRUE(sim::exited_with(checked, 0)) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("kept every rule"), std::string::npos)
            << checked.out;
        EXPECT_EQ(checked.out.find("FAILED"), std::string::npos) << checked.out;
        EXPECT_EQ(checked.out.find("an admission broadcast prevents it") !=
                      std::string::npos,
                  f.stalls)
            << checked.out;
        return;
    }
    ASSERT_TRUE(sim::exited_with(checked, 1)) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("FAILED"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find(f.found), std::string::npos)
        << "the first failure is not the fault's: " << f.found << "\n"
        << checked.out;
    // The same options give the same bytes: the fault is found every time.
    Outcome again = check(f);
    EXPECT_TRUE(sim::exited_with(again, 1));
    EXPECT_EQ(again.out, checked.out);
}

class ShrunkRun : public testing::TestWithParam<Fixture> {};

// The shrunk run, replayed by the command that check prints for it, breaks
// the same rule; the same run with paintshop_sim alone fits its schedule.
TEST_P(ShrunkRun, ReplaysToTheSameRule) {
    const Fixture &f = GetParam();
    Outcome checked = check(f);
    ASSERT_TRUE(sim::exited_with(checked, 1)) << checked.out << checked.err;
    const std::string report = checked.out + checked.err;

    std::string lab_line = replay_command(report, "paintshop_lab run ");
    ASSERT_FALSE(lab_line.empty()) << report;
    Outcome replayed = run_as_shell(lab_line, "paintshop_lab", LAB);
    ASSERT_TRUE(sim::exited_with(replayed, 1)) << lab_line << "\n"
                                               << replayed.err;
    EXPECT_NE(replayed.err.find(f.found), std::string::npos) << lab_line << "\n"
                                                             << replayed.err;

    std::string sim_line = replay_command(report, "paintshop_sim ");
    ASSERT_FALSE(sim_line.empty()) << report;
    Outcome simulated = run_as_shell(sim_line, "paintshop_sim", SIM_COMMAND);
    // The endless shop ends by the signal of its stop.
    EXPECT_FALSE(simulated.exited && simulated.status == SIM_EXIT_DIVERGED)
        << sim_line;
    if (std::string(f.found) == "deadlock") {
        EXPECT_EQ(simulated.status, SIM_EXIT_DEADLOCK) << sim_line;
    }
    if (std::string(f.found) == RACE_ON_THE_DRYER) {
        EXPECT_TRUE(sim::exited_with(simulated, SIM_EXIT_RACE)) << sim_line;
    }
}

auto name_of = [](const auto &info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Learners, CheckFixtures, testing::ValuesIn(fixtures),
                         name_of);

// The faulty twins alone, whose failures have a run to replay.
std::vector<Fixture> faulty() {
    std::vector<Fixture> twins;
    for (const Fixture &f : fixtures)
        if (std::string(f.found) != KEPT)
            twins.push_back(f);
    return twins;
}

INSTANTIATE_TEST_SUITE_P(Learners, ShrunkRun, testing::ValuesIn(faulty()),
                         name_of);

#ifdef RANDOM_UNLOCKED_DRYER

// The lines of a text.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of the learners' source file, by its name, from 1. Their
// folder is the build's to give: a build may rewrite the paths that
// __FILE__ names, as Debian's flags do.
std::vector<std::string> source_lines(const std::string &file) {
    std::ifstream in(std::string(LEARNERS_DIR) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines = lines_of(text.str());
    lines.insert(lines.begin(), "");
    return lines;
}

// The line number that an access's line gives in the file, as
// "(file:N)"; 0 if none.
std::size_t line_in(const std::string &access, const std::string &file) {
    std::string at = "(" + file + ":";
    std::size_t from = access.find(at);
    if (from == std::string::npos)
        return 0;
    return std::stoul(access.substr(from + at.size()));
}

// The lines of paintshop_sim in a standard error, each with its line end.
std::string sim_lines(const std::string &err) {
    std::string own;
    for (const std::string &line : lines_of(err))
        if (line.rfind("paintshop_sim: ", 0) == 0)
            own += line + "\n";
    return own;
}

// check finds the race on the dryer count within its default schedules
// and explains it by the runtime's own report: the race's line, and its
// two accesses, each at a line of the source that touches the count. The
// schedule made small replays to the same bytes under paintshop_sim
// alone and under paintshop_lab run, and the timeline marks the race and
// its accesses.
TEST(RaceOnTheDryer, IsFoundByItsLinesAndReplaysToTheSameReport) {
    const std::string file = "random_unlocked_dryer.c";
    Folder out;
    Outcome checked = lab({"check", RANDOM_UNLOCKED_DRYER, "--as", "random",
                           "--svg=" + out / "race.svg"});
    ASSERT_TRUE(sim::exited_with(checked, 1)) << checked.out << checked.err;
    std::vector<std::string> told = lines_of(checked.out);
    auto race = std::find_if(told.begin(), told.end(), [](const auto &l) {
        return l.rfind("  data race at ", 0) == 0;
    });
    ASSERT_NE(race, told.end()) << checked.out;
    EXPECT_NE(race->find(RACE_ON_THE_DRYER), std::string::npos) << *race;
    ASSERT_GE(told.end() - race, 4) << checked.out;
    EXPECT_EQ(race[1], "  The accesses that race:");
    std::vector<std::string> source = source_lines(file);
    for (int k = 2; k <= 3; k++) {
        EXPECT_EQ(race[k].rfind("    ", 0), 0u) << race[k];
        std::size_t line = line_in(race[k], file);
        ASSERT_GT(line, 0u) << race[k];
        ASSERT_LT(line, source.size()) << race[k];
        EXPECT_NE(source[line].find("susara"), std::string::npos)
            << race[k] << ": " << source[line];
    }

    const std::string report = checked.out + checked.err;
    std::string sim_line = replay_command(report, "paintshop_sim ");
    Outcome alone = run_as_shell(sim_line, "paintshop_sim", SIM_COMMAND);
    ASSERT_TRUE(sim::exited_with(alone, SIM_EXIT_RACE)) << sim_line << "\n"
                                                        << alone.err;
    std::vector<std::string> said = lines_of(alone.err);
    ASSERT_GE(said.size(), 3u) << alone.err;
    EXPECT_EQ(said[0], "paintshop_sim: " + race->substr(2));
    EXPECT_EQ(said[1], "paintshop_sim:   " + race[2].substr(4));
    EXPECT_EQ(said[2], "paintshop_sim:   " + race[3].substr(4));

    std::string lab_line = replay_command(report, "paintshop_lab run ");
    Outcome replayed = run_as_shell(lab_line, "paintshop_lab", LAB);
    ASSERT_TRUE(sim::exited_with(replayed, 1)) << lab_line << "\n"
                                               << replayed.err;
    EXPECT_EQ(sim_lines(replayed.err), alone.err) << lab_line;

    std::string svg = read_file(out / "race.svg");
    std::string rule = race->substr(2);
    EXPECT_NE(svg.find("class=\"fault\""), std::string::npos);
    EXPECT_NE(svg.find(rule.substr(0, rule.find(':'))), std::string::npos)
        << svg;
    std::size_t marks = 0;
    for (std::size_t at = svg.find("class=\"evidence access\"");
         at != std::string::npos;
         at = svg.find("class=\"evidence access\"", at + 1))
        marks++;
    EXPECT_EQ(marks, 2u) << svg;
}

#endif

struct Small {
    const char *name;
    const char *program;
    const char *shop;
    const char *made_small; // the start of check's "Made small:" line
};

void PrintTo(const Small &s, std::ostream *os) {
    *os << s.name;
}

class MadeSmall : public testing::TestWithParam<Small> {};

// The lost wake-up needs the waiter preempted once, between its look at
// the flag and its wait, and no other choice off the default order, in
// which the running thread goes on while it can; a delay drawn from a
// range too narrow shows in the default order alone.
TEST_P(MadeSmall, ToWhatTheFaultNeeds) {
    const Small &s = GetParam();
    Outcome checked = lab({"check", s.program, "--as", s.shop});
    ASSERT_TRUE(sim::exited_with(checked, 1)) << checked.out << checked.err;
    EXPECT_NE(checked.out.find(s.made_small), std::string::npos) << checked.out;
}

INSTANTIATE_TEST_SUITE_P(
    Learners, MadeSmall,
    testing::Values(Small{"ParityLosingAWakeUp", PARITY_PTHREADS_LOST_WAKE_UP,
                          "parity",
                          "Made small: 1 choices off the default order and 1 "
                          "preemptions, from "},
                    Small{"ParityDelayOneTooNarrow",
                          PARITY_SEMAPHORE_NARROW_DELAY, "parity",
                          "Made small: 0 choices off the default order and 0 "
                          "preemptions, from "}),
    name_of);

} // namespace
} // namespace paintshop::lab
