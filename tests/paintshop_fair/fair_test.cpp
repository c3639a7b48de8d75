#include "narrative/fair.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace paintshop::fair {

// Found by the parameters' argument-dependent lookup, in their namespace.
void PrintTo(const Draws &d, std::ostream *os) {
    *os << d.layers << " layers";
}

namespace {

class FairShop : public testing::TestWithParam<Scenario> {
  protected:
    // The clock starts are dates in UTC.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
    }
};

// Whatever holds in every schedule is the judgement's; what the scenario is
// built to bring about is checked here, in the test's own schedules.
TEST_P(FairShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    for (int i = 0; i < s.runs; i++) {
        Options o = options_for(s);
        // In simulation the same schedule would give the same run again.
        o.seed = static_cast<std::uint64_t>(i);
        Result run = paintshop::run(o);
        ASSERT_EQ(judge(s, run), "") << describe(run);
        if (rules_only())
            continue;
        Verdict v = check(run, Rules::strict);
        EXPECT_GE(v.most_layers, s.most_layers) << describe(run);
        // The waits and the stamps are timed, and so counted only where the
        // times are judged: in simulation (see Judgement).
        if (!run.exact())
            continue;
        EXPECT_GE(v.worker_waits, s.worker_waits) << describe(run);
        EXPECT_GE(v.dryer_waits, s.dryer_waits) << describe(run);
        EXPECT_GE(v.held_back, s.held_back) << describe(run);
        EXPECT_GE(v.entered_together, s.entered_together) << describe(run);
        EXPECT_GE(v.both_freed, s.both_freed) << describe(run);
        EXPECT_GE(v.fresh_dryer_stamps, s.fresh_dryer_stamps) << describe(run);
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
    o.rand_script = script(drawing({{1, 1, 14}}));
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

// Writes fail at the end, when the output is flushed, or already while the
// shop runs, when it fills a buffer.
class FairOutput : public testing::TestWithParam<Draws> {};

TEST_P(FairOutput, FailedWritesEndWithAnError) {
    Options o = options_for(scenarios[0]);
    o.output = Output::dev_full;
    o.rand_script = script(drawing({GetParam()}));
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
