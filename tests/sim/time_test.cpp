// Virtual time: sleeps that cost no real time, clocks that agree to the
// nanosecond with each other and with the start date, and the stop.
#include "driver.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// Whole runs of 1400 virtual seconds: a runtime that slept for real could
// not finish within the test's time limit, which is what catches it; the
// test itself asserts only virtual times.
TEST(VirtualTime, LongSleepsEndAtTheirVirtualTimes) {
    Outcome run = simulate({}, FIXTURE_LONG_SLEEP);
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "thread 0 woke at +400\nmain woke at +1000\n");
    EXPECT_EQ(run.err, "");
    auto book = run.book;
    ASSERT_EQ(book.size(), 3u) << describe(run);
    EXPECT_EQ(book[0],
              (Entry{"400.000000000", "0", "out", "thread 0 woke at +400"}));
    EXPECT_EQ(book[1],
              (Entry{"1000.000000000", "main", "out", "main woke at +1000"}));
    EXPECT_EQ(book[2].at, "1000.000000000");
    EXPECT_EQ(book[2].kind, "schedule");
}

// What the clocks fixture reads at each of its steps, as virtual
// nanoseconds since the start.
struct Step {
    const char *name;
    long long elapsed;
};

const Step steps[] = {
    {"start", 0},
    {"sleep", 2000000000},
    {"usleep", 2250000000},
    {"nanosleep", 3750000000},
    {"clock_nanosleep monotonic", 3875000000},
    {"clock_nanosleep realtime", 3875000125},
    {"clock_nanosleep monotonic abstime", 10000000000},
    {"clock_nanosleep realtime abstime", 20000000001},
    {"sleep 0", 20000000001},
    {"clock_nanosleep past abstime", 20000000001},
    {"usleep 999999", 20999999001},
};

// The calendar clocks read the start date plus the elapsed time, the
// others the elapsed time alone; gettimeofday and time truncate it.
std::string core_line(const Step &s, long long epoch) {
    long long calendar_s = epoch + s.elapsed / 1000000000;
    long long ns = s.elapsed % 1000000000;
    long long elapsed_s = s.elapsed / 1000000000;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: time=%lld realtime=%lld.%09lld "
                  "gettimeofday=%lld.%06lld monotonic=%lld.%09lld",
                  s.name, calendar_s, calendar_s, ns, calendar_s, ns / 1000,
                  elapsed_s, ns);
    return line;
}

std::string kin_line(const Step &s, long long epoch) {
    long long calendar_s = epoch + s.elapsed / 1000000000;
    long long ns = s.elapsed % 1000000000;
    long long elapsed_s = s.elapsed / 1000000000;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: realtime_coarse=%lld.%09lld boottime=%lld.%09lld "
                  "monotonic_raw=%lld.%09lld monotonic_coarse=%lld.%09lld",
                  s.name, calendar_s, ns, elapsed_s, ns, elapsed_s, ns,
                  elapsed_s, ns);
    return line;
}

struct Start {
    const char *name;
    std::vector<std::string> options;
    long long epoch;
};

const Start starts[] = {
    {"DefaultStart", {}, 1767225600},
    {"DateAndTime", {"--start=2031-05-17 09:30:00"}, 1936776600},
    {"ShortOption", {"-t", "2040-02-29 23:59:59"}, 2214172799},
    {"EpochSeconds", {"--start=@4102444800"}, 4102444800},
    {"TheEpoch", {"--start=@0"}, 0},
};

void PrintTo(const Start &s, std::ostream *os) {
    *os << s.name;
}

class Clocks : public testing::TestWithParam<Start> {};

// Every line the fixture prints must be one of the two for its step:
// anything else is a failed call or a time that disagrees with itself.
TEST_P(Clocks, ReadExactlyTheStartPlusTheVirtualTime) {
    const Start &start = GetParam();
    Outcome run = simulate(start.options, FIXTURE_CLOCKS);
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.err, "");
    std::vector<std::string> expected;
    for (const Step &s : steps)
        expected.push_back(core_line(s, start.epoch));
    std::vector<std::string> core;
    auto lines = run.out_lines();
    for (size_t i = 0; i < lines.size(); i += 2)
        core.push_back(lines[i]);
    EXPECT_EQ(core, expected);
    EXPECT_EQ(lines.size(), 2 * std::size(steps)) << run.out;
}

TEST_P(Clocks, KindredClocksAgreeWithTheirKind) {
    const Start &start = GetParam();
    Outcome run = simulate(start.options, FIXTURE_CLOCKS);
    ASSERT_TRUE(exited_with(run, 0));
    std::vector<std::string> expected;
    for (const Step &s : steps)
        expected.push_back(kin_line(s, start.epoch));
    std::vector<std::string> kin;
    auto lines = run.out_lines();
    for (size_t i = 1; i < lines.size(); i += 2)
        kin.push_back(lines[i]);
    EXPECT_EQ(kin, expected);
}

// The record stamps each line with the virtual time at which it was
// printed, the same time that the clocks read.
TEST_P(Clocks, RecordStampsAgreeWithTheClocks) {
    const Start &start = GetParam();
    Outcome run = simulate(start.options, FIXTURE_CLOCKS);
    ASSERT_TRUE(exited_with(run, 0));
    std::vector<Entry> expected;
    for (const Step &s : steps) {
        expected.push_back(
            {stamp(s.elapsed), "main", "out", core_line(s, start.epoch)});
        expected.push_back(
            {stamp(s.elapsed), "main", "out", kin_line(s, start.epoch)});
    }
    EXPECT_EQ(run.entries("out"), expected);
    EXPECT_EQ(run.entries("part"), std::vector<Entry>{});
}

INSTANTIATE_TEST_SUITE_P(Starts, Clocks, testing::ValuesIn(starts),
                         [](const auto &info) { return info.param.name; });

// The runtime preloaded by hand reads the settings that paintshop_sim
// documents, and the run is the same as under paintshop_sim.
TEST(ByHand, PreloadedRuntimeReadsTheDocumentedSettings) {
    TempFile record;
    Outcome run =
        execute({FIXTURE_CLOCKS}, {std::string("LD_PRELOAD=") + SIM_RUNTIME,
                                   "PAINTSHOP_SIM_START=1936776600",
                                   "PAINTSHOP_SIM_RECORD=" + record.path()});
    ASSERT_TRUE(exited_with(run, 0));
    Outcome through_command = simulate({"--start=@1936776600"}, FIXTURE_CLOCKS);
    EXPECT_EQ(run.out, through_command.out);
    EXPECT_EQ(record.read(), through_command.record);
    auto lines = run.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), core_line(steps[0], 1936776600));
}

// A setting in the environment that the runtime cannot read ends the run
// with 84 before the program does anything.
class ByHandSetting : public testing::TestWithParam<const char *> {};

TEST_P(ByHandSetting, ThatCannotBeReadEndsWith84) {
    Outcome run =
        execute({FIXTURE_LONG_SLEEP},
                {std::string("LD_PRELOAD=") + SIM_RUNTIME, GetParam()});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_BAD_SETTING));
    EXPECT_EQ(run.out, "");
    auto err = run.err_lines();
    ASSERT_FALSE(err.empty());
    for (const std::string &line : err)
        EXPECT_EQ(line.rfind("paintshop_sim: ", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Unreadable, ByHandSetting,
    testing::Values("PAINTSHOP_SIM_SEED=many", "PAINTSHOP_SIM_START=noon",
                    "PAINTSHOP_SIM_STRATEGY=fifo",
                    "PAINTSHOP_SIM_FAIL_START=second",
                    "PAINTSHOP_SIM_STOP=soon", "PAINTSHOP_SIM_WATCHDOG=long",
                    "PAINTSHOP_SIM_PROCESS=me", "PAINTSHOP_SIM_ALL_RACES=2"),
    [](const auto &info) {
        std::string name;
        for (const char *c = info.param + 14; *c != '='; c++)
            if (*c != '_')
                name += *c;
        return name;
    });

// --stop on a program that would tick forever: the signal comes at exactly
// the given virtual second, before the tick due at that second, and the
// program ends by it as the shell would see it.
struct Stop {
    const char *name;
    std::vector<std::string> options;
    int signal;
    int at;
};

const Stop stops[] = {
    {"Term", {"--stop=5:TERM"}, SIGTERM, 5},
    {"SigTerm", {"--stop=5:SIGTERM"}, SIGTERM, 5},
    {"TermByNumber", {"--stop=5:15"}, SIGTERM, 5},
    {"InterruptByDefault", {"--stop=3"}, SIGINT, 3},
    {"HangUpShortOption", {"-x", "7:HUP"}, SIGHUP, 7},
    {"AtOnce", {"--stop=1:USR1"}, SIGUSR1, 1},
};

void PrintTo(const Stop &s, std::ostream *os) {
    *os << s.name;
}

class StopAt : public testing::TestWithParam<Stop> {};

TEST_P(StopAt, EndsTheRunBySignalAtTheVirtualSecond) {
    const Stop &s = GetParam();
    Outcome run = simulate(s.options, FIXTURE_TICKER);
    ASSERT_TRUE(killed_by(run, s.signal));
    std::string ticks;
    std::vector<Entry> expected;
    for (int t = 1; t < s.at; t++) {
        std::string line = "tick " + std::to_string(t);
        ticks += line + "\n";
        expected.push_back({stamp(seconds(t)), "main", "out", line});
    }
    EXPECT_EQ(run.out, ticks);
    EXPECT_EQ(run.err, "");
    expected.push_back(
        {stamp(seconds(s.at)), "-", "stop", std::to_string(s.signal)});
    ASSERT_EQ(run.book.size(), expected.size() + 1) << describe(run);
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(run.book[i], expected[i]);
    EXPECT_EQ(run.book.back().at, stamp(seconds(s.at)));
    EXPECT_EQ(run.book.back().kind, "schedule");
}

INSTANTIATE_TEST_SUITE_P(Stops, StopAt, testing::ValuesIn(stops),
                         [](const auto &info) { return info.param.name; });

// The same as a shell reports it: 128 plus the signal's number.
TEST(Stop, ShellSeesTheSignalsStatus) {
    Outcome run = execute({"/bin/sh", "-c", "\"$0\" \"$@\"; echo \"status $?\"",
                           SIM_COMMAND, "--stop=5:TERM", "--", FIXTURE_TICKER});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "tick 1\ntick 2\ntick 3\ntick 4\nstatus 143\n");
}

} // namespace
} // namespace paintshop::sim
