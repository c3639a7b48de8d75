// The scenario table of paintshop_fair, shared by its tests and by its
// exploration under many schedules, and the judgement that every run of a
// scenario must pass whatever its schedule.
#pragma once

#include "narrative/fair.hpp"
#include "runner.hpp"

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace paintshop::fair {

// What a part draws as it starts, in the order in which it draws them.
struct Draws {
    int painting_time;
    int layers;
    int delay;
};

// The values of rand behind a part's three draws, in the same order.
struct RandValues {
    int painting_time;
    int layers;
    int delay;
};

// What the shop makes of the values of rand: each draw is "rand() % width +
// low" over its range, painting 1 to 3 s, layers 1 to 5, delay 0 to 14 s.
Draws drawn(const RandValues &values);

// The values of rand that give these draws, the smallest ones.
std::vector<RandValues> drawing(std::initializer_list<Draws> parts);

// The script of rand values for the runner, one group per part.
std::string script(const std::vector<RandValues> &parts);

struct Scenario {
    const char *name;
    std::string clock_start = "2026-03-01 08:00:00";
    // The values of rand, one group per part in the order in which the
    // parts are started; a part past the last group draws from group k
    // modulo their number. Empty: the program draws as it seeds itself.
    std::vector<RandValues> rand = {};
    Output output = Output::terminal;
    std::vector<std::string> args = {};
    // How often the test runs it, each time in a schedule of its own:
    // whether a waiter that was held back tests again before or after the
    // part that held it back enters is up to the scheduler, so a missed
    // wake-up shows only in some runs.
    int runs = 1;
    // What a run in the test's own schedules must have gone through, as the
    // checker counts it. Other schedules may meet other situations.
    int worker_waits = 0;
    int dryer_waits = 0;
    int held_back = 0;
    int entered_together = 0;
    int both_freed = 0;
    int fresh_dryer_stamps = 0;
    int most_layers = 0;
};

extern const std::vector<Scenario> scenarios;

void PrintTo(const Scenario &s, std::ostream *os);

Options options_for(const Scenario &s);

// Everything that a run of the scenario must show whatever the schedule:
// that it ended as it must, the checker's verdict, and, where the scenario
// scripts rand, that every part drew what the script gives and slept for
// it. Empty when the run shows it all, else the first thing it does not.
std::string judge(const Scenario &s, const Result &run);

} // namespace paintshop::fair
