// The scenario table of paintshop_parity, shared by its tests and by its
// exploration under many schedules, and the judgement that every run of a
// scenario must pass whatever the schedule.
#pragma once

#include "narrative/parity.hpp"
#include "runner.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace paintshop::parity {

// One scripted draw: the raw value that rand returns, and the value that
// the shop must make of it.
struct Draw {
    int raw;
    int value;
};

// What one part draws as it starts, in the order in which the shop draws.
struct Draws {
    Draw delay;
    Draw painting_time;
    Draw layers;
};

struct Scenario {
    const char *name;
    std::string clock_start = "2026-03-01 08:00:00";
    // Part k draws the entry k modulo their number; with none, it draws
    // from the generator as the program seeds it.
    std::vector<Draws> draws = {};
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    // What the scenario is built to bring about in its default schedule.
    bool must_wait_for_worker = false;
    bool must_wait_for_dryer = false;
};

const std::vector<Scenario> &scenarios();

void PrintTo(const Scenario &s, std::ostream *os);

Options options_for(const Scenario &s);

// Everything that a run of the scenario must show whatever the schedule:
// it ended by itself with status 0, silent on standard error and having
// seeded its generator once; its narrative keeps every rule; and every part
// printed, and so slept, the values that its scripted draws give. Returns
// the first of these that the run broke, or an empty string.
std::string judge(const Scenario &s, const Result &run);

} // namespace paintshop::parity
