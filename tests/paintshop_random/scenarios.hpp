// The random shop's table of scenarios, how each is run, and what every run
// of one must show whatever its schedule. Shared by the shop's tests, which
// run each scenario once on its default schedule, and by the exploration,
// which runs the table under many schedules.
#pragma once

#include "narrative/random.hpp"
#include "runner.hpp"

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace paintshop::random {

// A part makes four draws, each rand() % width + low, in this order.
constexpr int DRAWS = 4;

struct Range {
    const char *name;
    int width;
    int low;
};

constexpr Range draw_ranges[DRAWS] = {
    {"delay", 10, 0}, {"area", 5, 1}, {"layers", 3, 1}, {"worker", 2, 0}};

// The raw values that rand gives one part's draws, in the order above.
using Raw = std::array<int, DRAWS>;

// What the shop's draws make of raw values.
Draws drawn(const Raw &raw);

// Scripted draws, one group per part in index order.
std::string script(const std::vector<Raw> &parts);

struct Scenario {
    const char *name;
    std::vector<Raw> raw = {}; // one per part; empty: the generator as it is
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    int only_worker = -1; // every part chose this worker
    // Every raw value gives another value under a draw whose width or
    // offset is one off, and the scenarios marked so hold between them both
    // ends of every range and a value in its middle.
    bool tells_draws_apart = false;
    // What the scenario's default schedule brings about.
    bool must_wait_for_worker = false;
    bool must_wait_for_dryer = false;
};

void PrintTo(const Scenario &s, std::ostream *os);

const std::vector<Scenario> &scenarios();

Options options_for(const Scenario &s);

// The first thing that a run of the scenario got wrong, whatever its
// schedule, or an empty string: how it ended, the checker's verdict and the
// draws.
std::string judge(const Scenario &s, const Result &run);

} // namespace paintshop::random
