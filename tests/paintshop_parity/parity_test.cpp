#include "checker.hpp"
#include "runner.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace paintshop::parity {
namespace {

// Scripted draws for every part alike: delay, painting time, layers.
std::string every_part(int delay, int painting_time, int layers) {
    return std::to_string(raw(delay, 1)) + "," +
           std::to_string(raw(painting_time, 1)) + "," +
           std::to_string(raw(layers, 1));
}

struct Scenario {
    const char *name;
    std::string clock_start = "2026-03-01 08:00:00";
    std::string rand_script =
        {}; // empty: the generator as the program seeds it
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    bool must_wait_for_worker = false;
    bool must_wait_for_dryer = false;
};

const Scenario scenarios[] = {
    {.name = "SeededFromTheClock"},
    {.name = "OtherClockStart", .clock_start = "1999-12-31 23:59:50"},
    {.name = "ClockStartAfter2038", .clock_start = "2040-07-15 12:00:00"},
    {.name = "AllArriveInTheSameSecond",
     .rand_script = every_part(4, 2, 2),
     .must_wait_for_worker = true},
    // Painting of 1 second and drying of 2: the dryer fills while the next
    // parts finish painting, and they wait for it holding their workers.
    {.name = "ThreeLayersFillTheDryer",
     .rand_script = every_part(1, 1, 3),
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    {.name = "LongestDraws",
     .rand_script = every_part(10, 3, 3),
     .must_wait_for_worker = true},
    {.name = "ShortestRun", .rand_script = every_part(1, 1, 1)},
    {.name = "OnAPipe",
     .rand_script = every_part(1, 1, 3),
     .output = Output::pipe,
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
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

class ParityShop : public testing::TestWithParam<Scenario> {};

TEST_P(ParityShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_TRUE(run.exited && run.status == 0) << describe(run);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.srand_calls, 1);

    Verdict v = check(run, s.output == Output::terminal);
    EXPECT_EQ(v.fault, "") << describe(run);
    if (rules_only())
        return;
    if (s.must_wait_for_worker) {
        EXPECT_GT(v.busy_waits, 0) << describe(run);
    }
    if (s.must_wait_for_dryer) {
        EXPECT_GT(v.dryer_waits, 0) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ParityShop, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started.
class ParityStartFailure : public testing::TestWithParam<int> {};

TEST_P(ParityStartFailure, EndsWithTheReason) {
    Options o = options_for(scenarios[0]);
    o.fail_start = GetParam();
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(
        failed_with(run, start_failure("paintshop_parity", GetParam() - 1)));
}

INSTANTIATE_TEST_SUITE_P(EachStart, ParityStartFailure, testing::Range(1, 6),
                         [](const auto &info) {
                             return "Start" + std::to_string(info.param);
                         });

TEST(ParityOutput, FailedWritesEndWithAnError) {
    Options o = options_for(scenarios[0]);
    o.output = Output::dev_full;
    o.rand_script = every_part(1, 1, 1);
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_parity")));
}

} // namespace
} // namespace paintshop::parity
