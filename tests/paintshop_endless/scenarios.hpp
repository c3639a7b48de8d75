// The scenarios of paintshop_endless, shared by its tests and by its
// exploration: how each one runs the shop, and what every run of it must
// show whatever the schedule.
#pragma once

#include "narrative/endless.hpp"
#include "runner.hpp"

#include <csignal>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace paintshop::endless {

// The range of one of the shop's draws, "rand() % (high - low + 1) + low".
struct Range {
    int low;
    int high;
};

constexpr Range DELAY = {0, 10};
constexpr Range PAINTING_TIME = {1, 11};
constexpr Range LAYERS = {1, 5};

// What the shop draws from the range with the raw rand value raw.
constexpr int drawn(Range r, int raw) {
    return raw % (r.high - r.low + 1) + r.low;
}

// Whether raw draws another value from every range whose width, low end or
// both are off by one, as a wrong modulus or offset in the shop would make
// them.
constexpr bool tells_apart(Range r, int raw) {
    for (int width = -1; width <= 1; width++)
        for (int low = -1; low <= 1; low++)
            if ((width != 0 || low != 0) &&
                drawn({r.low + low, r.high + low + width}, raw) ==
                    drawn(r, raw))
                return false;
    return true;
}

// The first raw value from 1000000000 on that draws value from the range
// and tells the range apart from its neighbours. Small raw values would not
// do: below the width, "raw % (width - 1)" draws the same value as
// "raw % width" for all but one of them.
consteval int pinned(Range r, int value) {
    if (value < r.low || value > r.high)
        throw std::out_of_range("the value is outside the range");
    for (int raw = 1000000000;; raw++)
        if (drawn(r, raw) == value && tells_apart(r, raw))
            return raw;
}

// The raw rand values of one cycle's three draws, in the order in which a
// part makes them.
struct Draws {
    int delay;
    int painting_time;
    int layers;
};

// The raw values that draw these values, for instance 1000000012,
// 1000000000 and 1000000004 for a cycle of 0, 11 and 5.
consteval Draws drawing(int delay, int painting_time, int layers) {
    return {pinned(DELAY, delay), pinned(PAINTING_TIME, painting_time),
            pinned(LAYERS, layers)};
}

struct Scenario {
    const char *name;
    // Scripted draws, one group per part: part k draws from group k modulo
    // their number, its n-th cycle from the group's n-th draws modulo their
    // number. Empty: the generator as it comes.
    std::vector<std::vector<Draws>> draws = {};
    Output output = Output::terminal;
    int stop_signal = SIGINT;
    // Virtual seconds, and how many times faster than real time the
    // accelerated clock runs them.
    double stop_after = 40;
    int speedup = 5;
    std::vector<std::string> args = {};
    // What the default schedule must bring about besides the rules. All ten
    // parts crowd the shop: both stations must be seen full, with parts
    // waiting for them.
    bool stations_fill = false;
    // Every part begins at least this many cycles.
    int cycles_each = 0;
};

void PrintTo(const Scenario &s, std::ostream *os);

// The scenarios of the shop's behaviour, those that pin its draws, and
// both together as the exploration runs them.
extern const std::vector<Scenario> behaviours;
extern const std::vector<Scenario> pinned_draws;
std::vector<Scenario> every_scenario();

Options options_for(const Scenario &s);

// Everything that a run of the scenario must show whatever the schedule:
// it was stopped as the scenario stops it and said nothing on standard
// error, every rule of the narrative holds, and every scripted draw shows
// the value that the shop's formula gives. Returns the first thing that
// does not hold, or an empty string.
std::string judge(const Scenario &s, const Result &run);

} // namespace paintshop::endless
