#include "checker.hpp"
#include "runner.hpp"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace paintshop::endless {
namespace {

// The three draws of one cycle.
struct Draws {
    int delay;
    int painting_time;
    int layers;
};

// Scripted draws for every part alike: its k-th cycle gets cycles[k modulo
// their number], since a cycle makes exactly three draws.
std::string every_part(const std::vector<Draws> &cycles) {
    std::string script;
    for (const Draws &d : cycles) {
        if (!script.empty())
            script += ",";
        script += std::to_string(raw(d.delay, 0)) + "," +
                  std::to_string(raw(d.painting_time, 1)) + "," +
                  std::to_string(raw(d.layers, 1));
    }
    return script;
}

struct Scenario {
    const char *name;
    std::vector<Draws> draws = {}; // empty: the generator as it comes
    Output output = Output::terminal;
    int stop_signal = SIGINT;
    // Virtual seconds, and a speed-up at which a lag of allowed_lag (0.75
    // virtual seconds at x5) still tells a timing off by one second.
    double stop_after = 40;
    int speedup = 5;
    std::vector<std::string> args = {};
    // All ten parts crowd the shop: both stations must be seen full, with
    // parts waiting for them.
    bool stations_fill = false;
};

const Scenario scenarios[] = {
    {.name = "UnseededGenerator", .stop_after = 60},
    {.name = "StoppedByTerm", .stop_signal = SIGTERM},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
    // Painting of 1 second against drying of 2 fills the dryer as well.
    {.name = "AllArriveInTheSameSecond",
     .draws = {{3, 1, 2}},
     .stations_fill = true},
    {.name = "ShortestCycle", .draws = {{0, 1, 1}}, .stations_fill = true},
    // Ten parts of five layers of 11 seconds keep both workers busy for
    // 275 seconds; by 300 some parts have come back. The two long runs are
    // about the draws, so they run faster and judge time more coarsely.
    {.name = "LongestCycle",
     .draws = {{10, 11, 5}},
     .stop_after = 300,
     .speedup = 20},
    {.name = "FreshDrawsEveryCycle",
     .draws = {{0, 1, 5}, {10, 11, 1}, {2, 3, 2}},
     .stop_after = 150,
     .speedup = 20},
    {.name = "OnAPipeStoppedByInterrupt",
     .draws = {{0, 1, 1}},
     .output = Output::pipe,
     .stations_fill = true},
    {.name = "OnAPipeStoppedByTerm",
     .output = Output::pipe,
     .stop_signal = SIGTERM},
};

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.speedup = s.speedup;
    o.rand_script = every_part(s.draws);
    o.stop_after = s.stop_after;
    o.stop_signal = s.stop_signal;
    o.limit = s.stop_after + 60;
    return o;
}

// Every cycle shows the draws scripted for it: the k-th cycle of a part its
// k-th draws, and a part that comes back after its closing line does so
// after the delay of its new cycle.
void expect_scripted_draws(const Scenario &s, const Verdict &v,
                           const Result &run) {
    int seen[10] = {}; // cycles so far, by part
    for (const Cycle &c : v.cycles) {
        const Draws &d = s.draws[seen[c.part]++ % s.draws.size()];
        std::string which = "part " + std::to_string(c.part) + ", cycle " +
                            std::to_string(seen[c.part]);
        EXPECT_EQ(c.layers, d.layers) << which;
        if (c.painting_time != 0) {
            EXPECT_EQ(c.painting_time, d.painting_time) << which;
        }
        if (c.since >= 0) {
            EXPECT_NEAR(c.arrived_at - c.since, d.delay, allowed_lag(run))
                << which;
        } else {
            // The program starts a little after the runner's clock.
            EXPECT_GE(c.arrived_at, d.delay - allowed_lag(run)) << which;
        }
    }
}

class EndlessShop : public testing::TestWithParam<Scenario> {};

TEST_P(EndlessShop, NarrativeKeepsEveryRuleUntilStopped) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_FALSE(run.exited) << describe(run);
    EXPECT_EQ(run.signal, s.stop_signal) << describe(run);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.srand_calls, 0);

    // Lines are judged by their arrival, on a pipe as on a terminal, within
    // allowed_lag(run) virtual seconds: three latency budgets at the
    // speed-up.
    Verdict v = check(run, true, s.stop_after);
    EXPECT_EQ(v.fault, "") << describe(run);
    if (!s.draws.empty()) {
        // With these draws some part is done well before the stop. Which
        // draws a part gets from the generator as it comes is up to the
        // scheduler, so there the checker's rules must do.
        bool came_back = false;
        for (const Cycle &c : v.cycles)
            came_back = came_back || c.since >= 0;
        EXPECT_TRUE(came_back) << "no part began a second cycle\n"
                               << describe(run);
        expect_scripted_draws(s, v, run);
    }
    if (s.stations_fill && !rules_only()) {
        EXPECT_EQ(v.most_busy_workers, 2);
        EXPECT_EQ(v.most_in_dryer, 3);
        EXPECT_GT(v.most_waiting_for_worker, 0);
        EXPECT_GT(v.most_waiting_for_dryer, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EndlessShop, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started. The parts already started may have printed.
class EndlessStartFailure : public testing::TestWithParam<int> {};

TEST_P(EndlessStartFailure, EndsWithTheReason) {
    Options o = options_for({.name = "", .draws = {{0, 1, 1}}});
    o.stop_after = 0;
    o.fail_start = GetParam();
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(
        failed_with(run, start_failure("paintshop_endless", GetParam() - 1)));
    Verdict v = check(run, false);
    EXPECT_EQ(v.fault, "") << describe(run);
    for (const Cycle &c : v.cycles)
        EXPECT_LT(c.part, GetParam() - 1) << describe(run);
}

INSTANTIATE_TEST_SUITE_P(EachStart, EndlessStartFailure, testing::Range(1, 11),
                         [](const auto &info) {
                             return "Start" + std::to_string(info.param);
                         });

// Output that cannot be written ends the shop at once, with one message
// however many parts fail together.
class EndlessWriteFailure : public testing::TestWithParam<Scenario> {};

TEST_P(EndlessWriteFailure, EndsWithOneMessage) {
    Options o = options_for(GetParam());
    o.output = Output::dev_full;
    o.stop_after = 0;
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_endless")));
}

const Scenario full_outputs[] = {
    {.name = "UnseededGenerator"},
    {.name = "AllPartsAtOnce", .draws = {{0, 1, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, EndlessWriteFailure,
                         testing::ValuesIn(full_outputs),
                         [](const auto &info) { return info.param.name; });

// A reader that has seen enough, like head, ends the shop quietly by the
// default action of SIGPIPE.
TEST(EndlessOutput, ClosedPipeEndsQuietly) {
    Options o = options_for({.name = "", .draws = {{0, 1, 1}}});
    o.output = Output::pipe;
    o.stop_after = 0;
    o.close_after = 5;
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_FALSE(run.exited) << describe(run);
    EXPECT_EQ(run.signal, SIGPIPE) << describe(run);
    EXPECT_EQ(run.errors, "");
    EXPECT_GE(run.lines.size(), 5u);
}

} // namespace
} // namespace paintshop::endless
