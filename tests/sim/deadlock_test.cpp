// Deadlock reports: what they name, when, and that the replay command they
// print brings the same end about again.
#include "driver.hpp"

#include "cmdutil/command_line.hpp"
#include "cmdutil/temporary.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

const std::string start_date = "2031-05-17 09:30:00";
const std::string start_epoch = "1936776600";

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The replay command that a report of this run must print: the start as
// seconds since the epoch, the run's own schedule, the build-id that its
// record names, and the program with its arguments as they were given.
std::string expected_replay(const Outcome &run, const std::string &program,
                            const std::string &args) {
    return "paintshop_sim --start=@" + start_epoch +
           " --replay=" + run.schedule() + " --build-id=" + run.build_id +
           " -- " + program + " " + args;
}

// The waiter of lost_wakeup late sleeps seven seconds and then waits for a
// signal given at 0 s, whatever the schedule; so every seed must end in the
// same report, naming the variables, the threads and the time.
class LostWakeup : public testing::TestWithParam<const char *> {};

TEST_P(LostWakeup, ReportNamesTheVariablesTheThreadsAndTheTime) {
    Outcome run =
        simulate({"--start=" + start_date, std::string("--seed=") + GetParam()},
                 FIXTURE_LOST_WAKEUP, {"late"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    // The runtime flushes the program's output before it ends the run.
    EXPECT_EQ(run.out, "main signals\nwaiter waits\n");
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 4u) << describe(run);
    EXPECT_EQ(err[0], "paintshop_sim: deadlock at 7 s: no thread can run");
    EXPECT_EQ(waits(run),
              sorted({"thread 0 waits on ready_cond with ready_mutex",
                      "main waits to join thread 0"}))
        << describe(run);
    EXPECT_EQ(err[3], "paintshop_sim: replay: " +
                          expected_replay(run, FIXTURE_LOST_WAKEUP, "late"));
    // After main creates thread 0 both can run: there is a choice to
    // replay, so the schedule cannot be empty.
    EXPECT_NE(run.schedule(), "");
    ASSERT_FALSE(run.book.empty());
    EXPECT_EQ(run.book.back(),
              (Entry{"7.000000000", "-", "schedule", run.schedule()}));
}

TEST_P(LostWakeup, ReplayGivesTheSameReport) {
    Outcome run =
        simulate({"--start=" + start_date, std::string("--seed=") + GetParam()},
                 FIXTURE_LOST_WAKEUP, {"late"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    expect_same_by_replay_line(run);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LostWakeup,
                         testing::Values("0", "1", "2", "99"),
                         [](const auto &info) {
                             return std::string("Seed") + info.param;
                         });

// In lost_wakeup race nothing sleeps, so the schedule alone decides whether
// the signal comes before the wait. A few seeds must show both ends, and a
// replay of each run, from its report or from its record, must end the
// same way byte for byte: a replay that did not steer the run would lose
// the signal in some of them and not in others.
TEST(LostWakeupRace, EverySeedsEndComesBackOnReplay) {
    int deadlocks = 0, clean = 0;
    for (int seed = 0; seed < 16; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate(
            {"--start=" + start_date, "--seed=" + std::to_string(seed)},
            FIXTURE_LOST_WAKEUP, {"race"});
        Outcome again;
        if (run.exited && run.status == SIM_EXIT_DEADLOCK) {
            deadlocks++;
            EXPECT_EQ(run.out, "main signals\nwaiter waits\n");
            auto err = run.err_lines();
            ASSERT_FALSE(err.empty());
            EXPECT_EQ(err[0],
                      "paintshop_sim: deadlock at 0 s: no thread can run");
            EXPECT_EQ(waits(run),
                      sorted({"thread 0 waits on ready_cond with ready_mutex",
                              "main waits to join thread 0"}));
            EXPECT_EQ(replay_line(run),
                      expected_replay(run, FIXTURE_LOST_WAKEUP, "race"));
            again = run_line(replay_line(run));
        } else {
            ASSERT_TRUE(exited_with(run, 0));
            clean++;
            EXPECT_EQ(run.out.rfind("main done\n"), run.out.size() - 10)
                << run.out;
            again = simulate(
                {"--start=" + start_date, "--replay=" + run.schedule()},
                FIXTURE_LOST_WAKEUP, {"race"});
        }
        EXPECT_EQ(again.exited, run.exited);
        EXPECT_EQ(again.status, run.status);
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.err, run.err);
        EXPECT_EQ(again.record, run.record);
    }
    EXPECT_GT(deadlocks, 0);
    EXPECT_GT(clean, 0);
}

// The replay line carries the settings that shape the choices: a run with
// spurious wake-ups on makes choices that a run without them does not, so
// its replay must turn them on again to end the same way.
TEST(LostWakeupRace, ReplayLineKeepsSpuriousWakeUps) {
    int deadlocks = 0;
    for (int seed = 0; seed < 16; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--spurious", "--seed=" + std::to_string(seed)},
                               FIXTURE_LOST_WAKEUP, {"race"});
        if (!run.exited || run.status != SIM_EXIT_DEADLOCK)
            continue;
        deadlocks++;
        std::string line = replay_line(run);
        EXPECT_TRUE(line.find(" --spurious ") != std::string::npos ||
                    line.find(" -w ") != std::string::npos)
            << line;
        Outcome again = run_line(line);
        EXPECT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
        EXPECT_EQ(again.err, run.err);
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.record, run.record);
    }
    EXPECT_GT(deadlocks, 0);
}

// A run that made choices beyond the letters gives its schedule in the
// replay line quoted, since the shell would take its brackets for a
// pattern, and the line makes the same run again.
TEST(ReplayLine, QuotesAScheduleWithBrackets) {
    Outcome run = simulate({"--start=" + start_date, "--seed=3"}, FIXTURE_CROWD,
                           {"60", "stuck"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    ASSERT_NE(run.schedule().find('['), std::string::npos) << run.schedule();
    EXPECT_EQ(replay_line(run), "paintshop_sim --start=@" + start_epoch +
                                    " --replay='" + run.schedule() +
                                    "' --build-id=" + run.build_id + " -- " +
                                    FIXTURE_CROWD + " 60 stuck");
    Outcome again = run_line(replay_line(run));
    ASSERT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(again.err, run.err);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.record, run.record);
}

// Deadlocks of other shapes, and the names a report gives to what the
// threads wait on. "{cond}" and "{mutex}" stand for the addresses that the
// heap case prints, as it has no names for them.
struct Shape {
    const char *name;
    const char *arg;
    const char *at;
    std::vector<std::string> waits;
};

const Shape shapes[] = {
    {"LockOrder",
     "lock-order",
     "2",
     {"thread 0 waits to lock dryer_mutex, held by thread 1",
      "thread 1 waits to lock paint_mutex, held by thread 0",
      "main waits to join thread 0"}},
    {"ArrayElements",
     "array",
     "3",
     {"thread 0 waits on stations[2] with station_locks[1]",
      "main waits to join thread 0"}},
    {"UnnamedAddresses",
     "heap",
     "0",
     {"thread 0 waits on {cond} with {mutex}", "main waits to join thread 0"}},
    // Once the main thread has ended, the process's files in /proc cannot
    // be read; the names and the program's words are the same all the same.
    {"AfterMainHasEnded",
     "main-exits",
     "2",
     {"thread 0 waits to lock dryer_mutex, held by thread 1",
      "thread 1 waits to lock paint_mutex, held by thread 0"}},
};

void PrintTo(const Shape &s, std::ostream *os) {
    *os << s.name;
}

// Puts the addresses that the heap case printed in place of their
// placeholders. The report may write an address in a form of its own
// (words before it, leading zeros, capitals): where the report's text for
// an object ends in the same number, the report's text is used, and where
// it does not, the address as the fixture printed it, which then fails.
std::string with_addresses(std::string line, const Outcome &run) {
    char printed_cond[64], printed_mutex[64];
    if (std::sscanf(run.out.c_str(), "cond %63s mutex %63s", printed_cond,
                    printed_mutex) != 2)
        return line;
    std::string cond = printed_cond, mutex = printed_mutex;
    // Whether text ends in a hexadecimal number equal to address.
    auto holds = [](const std::string &text, const std::string &address) {
        size_t at = text.find_last_of("xX");
        if (at == std::string::npos || at == 0 || text[at - 1] != '0')
            return false;
        char *end;
        unsigned long long shown =
            std::strtoull(text.c_str() + at - 1, &end, 16);
        return *end == '\0' &&
               shown == std::strtoull(address.c_str(), nullptr, 16);
    };
    const std::string on = "thread 0 waits on ", with = " with ";
    for (const std::string &reported : waits(run)) {
        size_t split = reported.find(with);
        if (reported.rfind(on, 0) != 0 || split == std::string::npos)
            continue;
        std::string shown_cond = reported.substr(on.size(), split - on.size());
        std::string shown_mutex = reported.substr(split + with.size());
        if (holds(shown_cond, cond))
            cond = shown_cond;
        if (holds(shown_mutex, mutex))
            mutex = shown_mutex;
    }
    for (auto [key, value] : {std::pair{std::string("{cond}"), cond},
                              std::pair{std::string("{mutex}"), mutex}}) {
        size_t at = line.find(key);
        if (at != std::string::npos)
            line.replace(at, key.size(), value);
    }
    return line;
}

class Deadlock : public testing::TestWithParam<Shape> {};

TEST_P(Deadlock, ReportNamesWhatEachThreadWaitsOn) {
    const Shape &s = GetParam();
    for (const char *seed : {"0", "5"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        Outcome run =
            simulate({"--start=" + start_date, std::string("--seed=") + seed},
                     FIXTURE_DEADLOCKS, {s.arg});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
        auto err = run.err_lines();
        ASSERT_GE(err.size(), 2u) << describe(run);
        EXPECT_EQ(err[0], std::string("paintshop_sim: deadlock at ") + s.at +
                              " s: no thread can run");
        std::vector<std::string> expected;
        for (const std::string &line : s.waits)
            expected.push_back(with_addresses(line, run));
        EXPECT_EQ(waits(run), sorted(expected)) << describe(run);
        EXPECT_EQ(err.back(),
                  "paintshop_sim: replay: " +
                      expected_replay(run, FIXTURE_DEADLOCKS, s.arg));
        EXPECT_EQ(err.size(), s.waits.size() + 2) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Deadlock, testing::ValuesIn(shapes),
                         [](const auto &info) { return info.param.name; });

// A program whose path the shell would split or change: the replay line
// quotes it, and the shell reads it back as the same program.
struct Path {
    const char *name;
    const char *path; // under a folder of the test's own
};

void PrintTo(const Path &p, std::ostream *os) {
    *os << p.name;
}

const Path paths[] = {
    {"Blanks", "with space/dead locks"},
    {"QuoteAndSemicolon", "it's/dead;locks"},
    {"DollarBackquoteBackslashStar", "$HOME/`dead` \\locks*"},
};

class QuotedProgram : public testing::TestWithParam<Path> {};

TEST_P(QuotedProgram, IsRunAgainByTheReplayLine) {
    namespace fs = std::filesystem;
    fs::path dir = cmdutil::temporary_directory("paintshop-sim-test").value();
    fs::path program = dir / GetParam().path;
    fs::create_directory(program.parent_path());
    fs::copy_file(FIXTURE_DEADLOCKS, program);
    Outcome run = simulate({"--start=" + start_date}, program, {"lock-order"});
    Outcome again = run_line(replay_line(run));
    fs::remove_all(dir);
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(replay_line(run), "paintshop_sim --start=@" + start_epoch +
                                    " --replay=" + run.schedule() +
                                    " --build-id=" + run.build_id + " -- " +
                                    cmdutil::quoted(program) + " lock-order");
    ASSERT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(again.err, run.err);
}

INSTANTIATE_TEST_SUITE_P(Paths, QuotedProgram, testing::ValuesIn(paths),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
