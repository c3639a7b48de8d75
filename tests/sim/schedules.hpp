// What the tests of threads and of C11 threads share: the schedules that a
// behaviour which must hold for every schedule is run under (seeds of the
// random strategy and of PCT at two depths), and the record's lines that a
// fixture's output must make.
#pragma once

#include "driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {

// Options for paintshop_sim, one set per run: several seeds of each
// strategy.
inline std::vector<std::vector<std::string>> every_strategy() {
    std::vector<std::vector<std::string>> all;
    for (int seed = 0; seed < 8; seed++)
        all.push_back({"--seed=" + std::to_string(seed)});
    for (const char *pct : {"--strategy=pct:2", "--strategy=pct:3:40"})
        for (int seed = 0; seed < 4; seed++)
            all.push_back({pct, "--seed=" + std::to_string(seed)});
    return all;
}

inline std::string words(const std::vector<std::string> &options) {
    std::string text;
    for (const std::string &o : options)
        text += (text.empty() ? "" : " ") + o;
    return text;
}

// A line that the thread printed at a whole virtual second.
inline Entry printed(long long at, const std::string &thread,
                     const std::string &text) {
    return {stamp(seconds(at)), thread, "out", text};
}

// The output that these lines make.
inline std::string output_of(const std::vector<Entry> &lines) {
    std::string out;
    for (const Entry &e : lines)
        out += e.rest + "\n";
    return out;
}

// The program ends with status 0 for every schedule, having printed
// exactly these lines, by these threads, at these virtual times; and a
// replay of the first run of each strategy makes its record again byte for
// byte.
inline void expect_every_schedule(const std::string &fixture,
                                  const std::string &arg,
                                  const std::vector<Entry> &lines) {
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, fixture, {arg});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, output_of(lines));
        EXPECT_EQ(run.entries("out"), lines);
        if (options.back() != "--seed=0")
            continue;
        Outcome again =
            simulate({"--replay=" + run.schedule()}, fixture, {arg});
        EXPECT_TRUE(exited_with(again, 0));
        EXPECT_EQ(again.record, run.record);
    }
}

} // namespace paintshop::sim
