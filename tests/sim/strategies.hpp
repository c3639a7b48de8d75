// What the tests of the read-write locks, barriers, spin locks and onces
// share: the strategies that each behaviour is tried under, seed by seed,
// and the check that a run's recorded schedule makes it again to the byte.
#pragma once

#include "driver.hpp"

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
    {"Pct", {"--strategy=pct:3:100"}},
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

} // namespace paintshop::sim
