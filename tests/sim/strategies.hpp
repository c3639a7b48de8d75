// What the tests of the primitives share: the strategies that each behaviour is
// tried under, seed by seed, the check that a run's recorded schedule makes it
// again to the byte, and the check of a deadlock's report.
#pragma once

#include "driver.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace paintshop::sim {

struct Strategy {
    const char *name;
    std::vector<std::string> options; // before the seed
};

inline void PrintTo(const Strategy &s, std::ostream *os) {
    *os << s.name;
}

inline const Strategy strategies[] = {
    {"Random", {}},
    {"Pct2", {"--strategy=pct:2"}},
    {"Pct3", {"--strategy=pct:3:100"}},
};

// The options of a run: the strategy's and the seed.
inline std::vector<std::string> seeded(const Strategy &s, int seed) {
    std::vector<std::string> options = s.options;
    options.push_back("--seed=" + std::to_string(seed));
    return options;
}

// The run made again from its record's schedule ends the same way, with
// the same output, report and record.
inline void expect_same_on_replay(const Outcome &run,
                                  const std::string &program,
                                  const std::vector<std::string> &args) {
    Outcome again = simulate({"--replay=" + run.schedule()}, program, args);
    EXPECT_EQ(again.exited, run.exited);
    EXPECT_EQ(again.status, run.status);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, run.err);
    EXPECT_EQ(again.record, run.record);
}

// The run ended in a deadlock at `at` seconds, in which the threads wait
// as `lines` say, in any order; and the replay line of its report makes
// the same end again.
inline void expect_deadlock(const Outcome &run, const std::string &at,
                            std::vector<std::string> lines) {
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    auto err = run.err_lines();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0],
              "paintshop_sim: deadlock at " + at + " s: no thread can run");
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(waits(run), lines) << describe(run);
    expect_same_by_replay_line(run);
}

} // namespace paintshop::sim
