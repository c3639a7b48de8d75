// Runs a shop's scenario table under many schedules in simulation, each
// chosen by the plan of paintshop_lab's exploration engine (lab/explore.hpp:
// random and PCT, with and without spurious wake-ups, other clock starts and
// the shop's rounds of scripted draws), and holds every run to the shop's
// judgement. Shared by the explorations of all four shops.
//
//   PAINTSHOP_EXPLORE_SCALE    run this many times the default count
//   PAINTSHOP_EXPLORE_PROGRAM  explore this program instead of the shop:
//                              one with a fault put in on purpose
//   PAINTSHOP_EXPLORE_FAULT    set: the exploration must find a broken
//                              rule, and stops at the first
//   PAINTSHOP_EXPLORE_SCHEDULES  about this many schedules instead of the
//                              shop's default count: whole rounds over the
//                              table, at least one, times the scale
//
// The default counts of the four shops take about 30 seconds together on
// two cores.
#pragma once

#include "runner.hpp"

#include "lab/explore.hpp"
#include "narrative/narrative.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop {

// The schedule of a scenario's run in a round, as the engine's plan gives
// schedule `round` of a program: its seed, strategy and spurious wake-ups,
// and its clock start where the scenario has none of its own. The draws
// stay the scenario's, scripted or not, since its judgement rests on them
// (a scenario of the unseeded generator holds the run to its values). PCT
// spreads its change points over the steps it expects, which the
// scenario's run in the first round gives.
inline void schedule(Options &o, const Shop &shop, long round, long steps) {
    lab::Run run;
    run.shop = &shop;
    lab::plan(run, round, steps);
    o.seed = run.seed;
    o.strategy = run.strategy;
    o.spurious = run.spurious;
    if (o.clock_start == Options{}.clock_start)
        o.clock_start = "@" + std::to_string(run.start);
}

inline long explore_scale() {
    const char *scale = std::getenv("PAINTSHOP_EXPLORE_SCALE");
    return scale != nullptr && std::atol(scale) > 0 ? std::atol(scale) : 1;
}

// The rounds over a table of this many scenarios: the shop's own count,
// or as many as make the schedules asked for.
inline long explore_rounds(long rounds, std::size_t scenarios) {
    const char *wanted = std::getenv("PAINTSHOP_EXPLORE_SCHEDULES");
    long schedules = wanted != nullptr ? std::atol(wanted) : 0;
    long size = static_cast<long>(scenarios);
    if (schedules > 0 && size > 0)
        rounds = std::max(1L, (schedules + size - 1) / size);
    return rounds * explore_scale();
}

// Runs rounds times over the table (times the scale). judge returns the
// first rule that a run broke, or an empty string.
template <typename Scenario>
void explore(
    const std::string &name, const std::vector<Scenario> &table, long rounds,
    const std::function<Options(const Scenario &)> &options_for,
    const std::function<std::string(const Scenario &, const Result &)> &judge) {
    // Schedules are chosen in simulation alone; on the accelerated clock
    // the kernel's scheduler takes their place, and the stress runs cover
    // that.
    if (accelerated())
        GTEST_SKIP() << "the exploration runs in simulation only";
    const char *program = std::getenv("PAINTSHOP_EXPLORE_PROGRAM");
    const bool fault_expected = std::getenv("PAINTSHOP_EXPLORE_FAULT");
    long schedules = 0, lines = 0, broken = 0;
    std::set<std::size_t> narratives;
    const Shop *shop = find_shop(name);
    ASSERT_NE(shop, nullptr) << name << " is no shop";
    std::vector<long> steps(table.size(), 0);
    for (long round = 0; round < explore_rounds(rounds, table.size());
         round++) {
        for (std::size_t k = 0; k < table.size(); k++) {
            const Scenario &s = table[k];
            Options o = options_for(s);
            if (program != nullptr)
                o.program = program;
            schedule(o, *shop, round, steps[k]);
            Result run = paintshop::run(o);
            if (round == 0 && run.choices > 0)
                steps[k] = run.choices;
            schedules++;
            lines += static_cast<long>(run.lines.size());
            std::string text;
            for (const Line &l : run.lines)
                text += l.text + "\n";
            narratives.insert(std::hash<std::string>{}(text));
            std::string fault = judge(s, run);
            if (fault.empty())
                continue;
            broken++;
            if (fault_expected) {
                std::printf("%s: fault found in scenario %s after %ld "
                            "schedules: %s\nreplay: %s\n",
                            name.c_str(), s.name, schedules, fault.c_str(),
                            run.replay.c_str());
                return;
            }
            ADD_FAILURE() << "scenario " << s.name << ": " << fault
                          << "\nreplay: " << run.replay;
        }
    }
    std::printf("%s: %ld schedules, %ld lines checked, %zu distinct "
                "narratives, %ld rules broken\n",
                name.c_str(), schedules, lines, narratives.size(), broken);
    if (fault_expected)
        ADD_FAILURE() << "the fault put in on purpose was not found in "
                      << schedules << " schedules";
}

} // namespace paintshop
