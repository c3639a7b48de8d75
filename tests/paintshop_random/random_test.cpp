#include "narrative/random.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace paintshop::random {
namespace {

class RandomShop : public testing::TestWithParam<Scenario> {};

TEST_P(RandomShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_EQ(judge(s, run), "") << describe(run);
    if (rules_only())
        return;
    // What the scenario is built to bring about on its own schedule; other
    // schedules, speed-ups and clock starts need not bring it about.
    Verdict v = check(run);
    if (s.must_wait_for_worker) {
        EXPECT_GT(v.worker_waits, 0) << describe(run);
    }
    if (s.must_wait_for_dryer) {
        EXPECT_GT(v.dryer_waits, 0) << describe(run);
        EXPECT_EQ(v.most_in_dryer, 2) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RandomShop, testing::ValuesIn(scenarios()),
                         [](const auto &info) { return info.param.name; });

// The scenarios that pin the draws are only as strong as their raw values:
// each must give another value under a draw whose width or offset is one
// off, so that no such slip in the shop keeps its narrative, and between
// them they must hold both ends of every range and a value in its middle.
// A width of 1 draws a constant, which the other end of the range tells.
TEST(RandomDraws, PinnedValuesTellEveryWrongDrawApart) {
    std::set<int> seen[DRAWS];
    for (const Scenario &s : scenarios()) {
        if (!s.tells_draws_apart)
            continue;
        ASSERT_EQ(s.raw.size(), static_cast<size_t>(PARTS)) << s.name;
        for (const Raw &r : s.raw) {
            for (int k = 0; k < DRAWS; k++) {
                const Range &g = draw_ranges[k];
                int value = r[k] % g.width + g.low;
                seen[k].insert(value);
                for (auto [width, low] : {std::pair(g.width - 1, g.low),
                                          std::pair(g.width + 1, g.low),
                                          std::pair(g.width, g.low - 1),
                                          std::pair(g.width, g.low + 1)})
                    if (width > 1) {
                        EXPECT_NE(r[k] % width + low, value)
                            << s.name << ": the raw " << g.name << " " << r[k]
                            << " gives " << value << " as rand() % " << width
                            << " + " << low << " too";
                    }
            }
        }
    }
    for (int k = 0; k < DRAWS; k++) {
        const Range &g = draw_ranges[k];
        int high = g.low + g.width - 1;
        EXPECT_TRUE(seen[k].count(g.low) && seen[k].count(high))
            << "the " << g.name << " is pinned at both ends";
        if (g.width > 2) {
            EXPECT_TRUE(seen[k].upper_bound(g.low) != seen[k].end() &&
                        *seen[k].upper_bound(g.low) < high)
                << "the " << g.name << " is pinned in the middle";
        }
    }
}

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started.
class RandomStartFailure : public testing::TestWithParam<int> {};

TEST_P(RandomStartFailure, EndsWithTheReason) {
    Options o = options_for(scenarios()[0]);
    o.fail_start = GetParam();
    o.limit = 30;
    Result run = paintshop::run(o);
    ASSERT_TRUE(
        failed_with(run, start_failure("paintshop_random", GetParam() - 1)));
    EXPECT_EQ(run.srand_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(EachStart, RandomStartFailure, testing::Range(1, 6),
                         [](const auto &info) {
                             return "Start" + std::to_string(info.param);
                         });

TEST(RandomOutput, FailedWritesEndWithAnError) {
    Options o = options_for(scenarios()[0]);
    o.output = Output::dev_full;
    // Every part arrives at once; part k draws from group k modulo 2, so the
    // parts take turns between the workers.
    o.rand_script = script({{0, 0, 0, 0}, {0, 0, 0, 1}});
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_random")));
    EXPECT_EQ(run.srand_calls, 0);
}

} // namespace
} // namespace paintshop::random
