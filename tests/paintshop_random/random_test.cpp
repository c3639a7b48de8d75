#include "checker.hpp"
#include "runner.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace paintshop::random {
namespace {

// Scripted draws, one group per part in index order: delay, area, layers,
// worker, each as the raw value that the part's draw turns into it.
std::string script(const std::vector<Draws> &parts) {
    std::string s;
    for (const Draws &d : parts) {
        if (!s.empty())
            s += ";";
        s += std::to_string(raw(d.delay, 0)) + "," +
             std::to_string(raw(d.area, 1)) + "," +
             std::to_string(raw(d.layers, 1)) + "," +
             std::to_string(raw(d.worker, 0));
    }
    return s;
}

// The same draws for all five parts but the worker, which alternates from
// part to part starting with worker 0.
std::vector<Draws> alternating(int delay, int area, int layers) {
    std::vector<Draws> parts;
    for (int p = 0; p < PARTS; p++)
        parts.push_back({delay, area, layers, p % WORKERS});
    return parts;
}

struct Scenario {
    const char *name;
    std::vector<Draws> draws = {}; // empty: the generator as it is
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    int only_worker = -1; // every part chose this worker
    bool must_wait_for_worker = false;
    bool must_wait_for_dryer = false;
};

const Scenario scenarios[] = {
    {.name = "UnseededGenerator"},
    {.name = "UnseededOnAPipe", .output = Output::pipe},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
    // Every part arrives at once and paints for 1 second; the dryer fills
    // while the next two are painted, and they wait for it without their
    // workers, which go on to paint the fifth part.
    {.name = "EveryDelayZero",
     .draws = alternating(0, 1, 1),
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    {.name = "EveryDelayZeroOnAPipe",
     .draws = alternating(0, 1, 1),
     .output = Output::pipe,
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    // Parts arrive a second apart while the one worker paints for three.
    {.name = "AllToWorker0",
     .draws =
         {{0, 3, 1, 0}, {1, 3, 1, 0}, {2, 3, 1, 0}, {3, 3, 1, 0}, {4, 3, 1, 0}},
     .only_worker = 0,
     .must_wait_for_worker = true},
    {.name = "AllToWorker1",
     .draws =
         {{4, 1, 2, 1}, {0, 2, 1, 1}, {0, 1, 1, 1}, {9, 1, 1, 1}, {2, 5, 1, 1}},
     .only_worker = 1,
     .must_wait_for_worker = true},
    // The longest painting and the latest arrival: worker 0 paints three
    // parts of 15 seconds one after the other.
    {.name = "LongestPainting",
     .draws = alternating(9, 5, 3),
     .must_wait_for_worker = true},
    {.name = "MixedDraws",
     .draws = {{4, 1, 3, 0},
               {2, 5, 1, 1},
               {7, 3, 2, 0},
               {0, 4, 3, 1},
               {9, 2, 2, 1}}},
};

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.rand_script = script(s.draws);
    o.limit = 300;
    return o;
}

class RandomShop : public testing::TestWithParam<Scenario> {};

TEST_P(RandomShop, NarrativeKeepsEveryRule) {
    const Scenario &s = GetParam();
    Result run = paintshop::run(options_for(s));
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_TRUE(run.exited && run.status == 0) << describe(run);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.srand_calls, 0);

    Verdict v = check(run, s.output == Output::terminal);
    ASSERT_EQ(v.fault, "") << describe(run);
    if (s.draws.empty()) {
        EXPECT_TRUE(drawn_unseeded(v)) << describe(run);
    } else {
        // Each part's line tells the draws in the order the part made them.
        for (long p = 0; p < PARTS; p++)
            EXPECT_EQ(v.draws[p], s.draws[static_cast<size_t>(p)])
                << "part " << p << "\n"
                << describe(run);
    }
    if (s.only_worker >= 0) {
        EXPECT_EQ(v.paintings[s.only_worker], PARTS) << describe(run);
        EXPECT_EQ(v.paintings[1 - s.only_worker], 0) << describe(run);
    }
    if (rules_only())
        return;
    if (s.must_wait_for_worker) {
        EXPECT_GT(v.worker_waits, 0) << describe(run);
    }
    if (s.must_wait_for_dryer) {
        EXPECT_GT(v.dryer_waits, 0) << describe(run);
        EXPECT_EQ(v.most_in_dryer, 2) << describe(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RandomShop, testing::ValuesIn(scenarios),
                         [](const auto &info) { return info.param.name; });

// A shop that cannot start one of its parts ends at once, without joining
// threads that never started.
class RandomStartFailure : public testing::TestWithParam<int> {};

TEST_P(RandomStartFailure, EndsWithTheReason) {
    Options o = options_for(scenarios[0]);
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
    Options o = options_for(scenarios[0]);
    o.output = Output::dev_full;
    o.rand_script = script(alternating(0, 1, 1));
    Result run = paintshop::run(o);
    ASSERT_TRUE(failed_with(run, write_failure("paintshop_random")));
    EXPECT_EQ(run.srand_calls, 0);
}

} // namespace
} // namespace paintshop::random
