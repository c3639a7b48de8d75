// What the tests of threads and of C11 threads add to the primitives'
// strategies (strategies.hpp): every run's options, seed by seed, under
// each strategy, and the record's lines that a fixture's output must make.
#pragma once

#include "driver.hpp"
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {

// Options for paintshop_sim, one set per run: several seeds of each
// strategy.
inline std::vector<std::vector<std::string>> every_strategy() {
    std::vector<std::vector<std::string>> all;
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < (s.options.empty() ? 8 : 4); seed++)
            all.push_back(seeded(s, seed));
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
// replay of the first run of each strategy makes it again to the byte.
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
        if (options.back() == "--seed=0")
            expect_same_on_replay(run, fixture, {arg});
    }
}

} // namespace paintshop::sim
