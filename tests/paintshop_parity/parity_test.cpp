#include "narrative/parity.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string_view>

namespace paintshop::parity {
namespace {

// The scenario of the table with this name.
const Scenario &named(std::string_view name) {
    for (const Scenario &s : scenarios())
        if (name == s.name)
            return s;
    throw std::invalid_argument("no scenario " + std::string(name));
}

class ParityShop : public testing::TestWithParam<Scenario> {};

// Whatever holds in every schedule is the judgement's; what a scenario is
// built to bring about holds in its default schedule, and on the
// accelerated clock at the default speed.
TEST_P(ParityShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_EQ(judge(s, run), "") << describe(run);
    if (rules_only())
        return;
    Verdict v = check(run);
    if (s.must_wait_for_worker) {
        EXPECT_GT(v.busy_waits, 0) << describe(run);
    }
    if (s.must_wait_for_dryer) {
        EXPECT_GT(v.dryer_waits, 0) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ParityShop, testing::ValuesIn(scenarios()),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started.
class ParityStartFailure : public testing::TestWithParam<int> {};

TEST_P(ParityStartFailure, EndsWithTheReason) {
    Options o = options_for(named("SeededFromTheClock"));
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
    Options o = options_for(named("ShortestRun"));
    o.output = Output::dev_full;
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_parity")));
}

} // namespace
} // namespace paintshop::parity
