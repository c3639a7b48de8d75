#include "narrative/endless.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace paintshop::endless {
namespace {

class EndlessShop : public testing::TestWithParam<Scenario> {};

// The judgement holds in every schedule; what the default schedule brings
// about besides it is checked here.
TEST_P(EndlessShop, NarrativeKeepsEveryRuleUntilStopped) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_EQ(judge(s, run), "") << describe(run);

    Verdict v = check(run);
    if (!s.draws.empty()) {
        // With these draws some part is done well before the stop. Which
        // draws a part gets from the generator as it comes is up to the
        // scheduler, so there the checker's rules must do.
        bool came_back = false;
        for (const Cycle &c : v.cycles)
            came_back = came_back || c.since >= 0;
        EXPECT_TRUE(came_back) << "no part began a second cycle\n"
                               << describe(run);
    }
    if (rules_only())
        return;
    if (s.stations_fill) {
        EXPECT_EQ(v.most_busy_workers, 2);
        EXPECT_EQ(v.most_in_dryer, 3);
        EXPECT_GT(v.most_waiting_for_worker, 0);
        EXPECT_GT(v.most_waiting_for_dryer, 0);
    }
    if (s.cycles_each > 0) {
        int cycles[PARTS] = {};
        for (const Cycle &c : v.cycles)
            cycles[c.part]++;
        for (long part = 0; part < PARTS; part++)
            EXPECT_GE(cycles[part], s.cycles_each) << "part " << part;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EndlessShop, testing::ValuesIn(behaviours),
                         [](const auto &info) { return info.param.name; });

// Every draw of every part, over several cycles of each, shows the value
// that the shop's formula gives for its scripted raw value.
INSTANTIATE_TEST_SUITE_P(Draws, EndlessShop, testing::ValuesIn(pinned_draws),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started. The parts already started may have printed.
class EndlessStartFailure : public testing::TestWithParam<int> {};

TEST_P(EndlessStartFailure, EndsWithTheReason) {
    Options o = options_for({.name = "", .draws = {{drawing(0, 1, 1)}}});
    o.stop_after = 0;
    o.fail_start = GetParam();
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(
        failed_with(run, start_failure("paintshop_endless", GetParam() - 1)));
    // In simulation the lines' times are exact even though the shop ends
    // at once; on the accelerated clock the order is judged alone, as ever.
    Verdict v = check(run);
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
    {.name = "AllPartsAtOnce", .draws = {{drawing(0, 1, 1)}}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, EndlessWriteFailure,
                         testing::ValuesIn(full_outputs),
                         [](const auto &info) { return info.param.name; });

// A reader that has seen enough, like head, ends the shop quietly by the
// default action of SIGPIPE.
TEST(EndlessOutput, ClosedPipeEndsQuietly) {
    Options o = options_for({.name = "", .draws = {{drawing(0, 1, 1)}}});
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
