#include "checker.hpp"
#include "runner.hpp"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace paintshop::fair {
namespace {

struct Draws {
    int painting_time;
    int layers;
    int delay;
};

// Scripted draws, one group per part in the order the parts are started:
// painting time, layers, arrival delay.
std::string script(std::initializer_list<Draws> parts) {
    std::string s;
    for (const Draws &d : parts) {
        if (!s.empty())
            s += ";";
        s += std::to_string(raw(d.painting_time, 1)) + "," +
             std::to_string(raw(d.layers, 1)) + "," +
             std::to_string(raw(d.delay, 0));
    }
    return s;
}

std::string every_part(Draws d) {
    return script({d});
}

// Two parts hold both worker places until second 3 and finish in the same
// second; the others begin to wait one second apart, so that both places
// come free at once while parts stamped in different seconds wait for them,
// at 3, 6 and 9 and again in the second layers.
const std::string waits_one_second_apart =
    script({{3, 2, 0}, {3, 2, 0}, {3, 2, 1}, {3, 2, 2}, {3, 2, 3}, {3, 2, 4}});

// All six begin to wait in second 3; the dryer then always has a queue, and
// parts come to it in the very second in which it is given back.
const std::string all_in_one_second = every_part({2, 2, 3});

struct Scenario {
    const char *name;
    std::string clock_start = "2026-03-01 08:00:00";
    std::string rand_script = {}; // empty: as the program seeds it
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    // The whole run is made this many times: whether a waiter that was held
    // back tests again before or after the part that held it back enters is
    // up to the scheduler, so a missed wake-up shows only in some runs.
    int runs = 1;
    // What each run must have gone through, as the checker counts it.
    int worker_waits = 0;
    int dryer_waits = 0;
    int held_back = 0;
    int entered_together = 0;
    int both_freed = 0;
    int fresh_dryer_stamps = 0;
    int most_layers = 0;
};

const Scenario scenarios[] = {
    {.name = "SeededFromTheClock"},
    {.name = "OtherClockStart", .clock_start = "1999-12-31 23:59:50"},
    {.name = "ClockStartAfter2038", .clock_start = "2040-07-15 12:00:00"},
    // Two enter at once; when two places come free, two parts stamped in the
    // same second take them together.
    {.name = "AllArriveInTheSameSecond",
     .rand_script = all_in_one_second,
     .worker_waits = 4,
     .dryer_waits = 5,
     .held_back = 4,
     .entered_together = 1},
    {.name = "WaitsBeginInDifferentSeconds",
     .rand_script = waits_one_second_apart,
     .runs = 16,
     .worker_waits = 4,
     .held_back = 4,
     .both_freed = 1},
    // Part 2 waits for a worker from second 1, part 3 only from second 3;
    // both paint from second 3, part 3 for 1 second and part 2 for 3, so
    // part 3 waits for the dryer from second 4 and part 2 only from second
    // 6, while parts 0 and 1 keep the dryer until second 7.
    {.name = "DryerWaitsAreStampedAfresh",
     .rand_script = script(
         {{3, 1, 0}, {3, 1, 0}, {3, 1, 1}, {1, 1, 3}, {1, 1, 14}, {1, 1, 14}}),
     .worker_waits = 1,
     .dryer_waits = 3,
     .fresh_dryer_stamps = 1},
    {.name = "MostLayers",
     .rand_script = script(
         {{3, 5, 0}, {3, 5, 0}, {3, 5, 1}, {3, 5, 2}, {3, 5, 3}, {3, 5, 4}}),
     .held_back = 4,
     .most_layers = 5},
    {.name = "ShortestDraws", .rand_script = every_part({1, 1, 0})},
    // Calendar time leaves the signed 32-bit range after 03:14:07 UTC, in
    // second 6 of this run, while parts stamped before it still wait.
    {.name = "StampsCrossJanuary2038",
     .clock_start = "2038-01-19 03:14:02",
     .rand_script = all_in_one_second,
     .held_back = 4},
    {.name = "OnAPipe",
     .rand_script = all_in_one_second,
     .output = Output::pipe},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
};

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.clock_start = s.clock_start;
    o.rand_script = s.rand_script;
    o.limit = 300;
    return o;
}

class FairShop : public testing::TestWithParam<Scenario> {
  protected:
    // The clock starts are dates in UTC.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
    }
};

TEST_P(FairShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    for (int i = 0; i < s.runs; i++) {
        Result run = paintshop::run(options_for(s));
        ASSERT_FALSE(run.timed_out) << describe(run);
        EXPECT_TRUE(run.exited && run.status == 0) << describe(run);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.srand_calls, 1);

        Verdict v = check(run, s.output == Output::terminal);
        ASSERT_EQ(v.fault, "") << describe(run);
        if (rules_only())
            continue;
        EXPECT_GE(v.worker_waits, s.worker_waits) << describe(run);
        EXPECT_GE(v.dryer_waits, s.dryer_waits) << describe(run);
        EXPECT_GE(v.held_back, s.held_back) << describe(run);
        EXPECT_GE(v.entered_together, s.entered_together) << describe(run);
        EXPECT_GE(v.both_freed, s.both_freed) << describe(run);
        EXPECT_GE(v.fresh_dryer_stamps, s.fresh_dryer_stamps) << describe(run);
        EXPECT_GE(v.most_layers, s.most_layers) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FairShop, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once. Every part comes
// in only after 14 seconds, so nothing is told before the end (even under
// ThreadSanitizer, which lets the other threads run on for a second of real
// time, 10 virtual seconds, while the process exits).
class FairStartFailure : public testing::TestWithParam<int> {};

TEST_P(FairStartFailure, EndsWithTheReason) {
    Options o = options_for(scenarios[0]);
    o.rand_script = every_part({1, 1, 14});
    o.fail_start = GetParam();
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(
        failed_with(run, start_failure("paintshop_fair", GetParam() - 1)));
    EXPECT_TRUE(run.lines.empty()) << describe(run);
}

INSTANTIATE_TEST_SUITE_P(EachStart, FairStartFailure, testing::Range(1, 7),
                         [](const auto &info) {
                             return "Start" + std::to_string(info.param);
                         });

void PrintTo(const Draws &d, std::ostream *os) {
    *os << d.layers << " layers";
}

// Writes fail at the end, when the output is flushed, or already while the
// shop runs, when it fills a buffer.
class FairOutput : public testing::TestWithParam<Draws> {};

TEST_P(FairOutput, FailedWritesEndWithAnError) {
    Options o = options_for(scenarios[0]);
    o.output = Output::dev_full;
    o.rand_script = every_part(GetParam());
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_fair")));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FairOutput,
                         testing::Values(Draws{1, 1, 0}, Draws{1, 5, 0}),
                         [](const auto &info) {
                             return info.param.layers == 1 ? "AtTheEnd"
                                                           : "WhileRunning";
                         });

} // namespace
} // namespace paintshop::fair
