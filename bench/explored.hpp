// What the benches of the lab's exploration share: a shop's first
// schedules as the engine's plan makes them (its strategies, seeds, starts,
// spurious wake-ups and scripted draws), each run and judged, with the
// paintshop_sim command line of each, so that a bench can time the same
// schedules run other ways.
#pragma once

#include "cli.hpp"
#include "explore.hpp"
#include "narrative/narrative.hpp"
#include "run.hpp"

#include <string>
#include <vector>

namespace paintshop::bench {

using Commands = std::vector<std::vector<std::string>>;

// Explores the program as the shop over its first `schedules` schedules,
// as check does, each run and judged by runner, and keeps in commands the
// paintshop_sim command line of each, which writes its record to
// record_file; false unless every schedule kept every rule.
inline bool explored(const Shop &shop, const std::string &program,
                     const std::string &sim, long schedules,
                     const std::string &record_file, const lab::Runner &runner,
                     Commands &commands) {
    commands.clear();
    lab::Exploration what;
    what.shop = &shop;
    what.program = program;
    what.schedules = schedules;
    what.limit = lab::DEFAULT_LIMIT;
    lab::Finding found = lab::explore(what, [&](lab::Run &run) {
        commands.push_back(lab::sim_command(run, sim, record_file));
        runner(run);
    });
    return found.verdict == lab::Finding::Verdict::kept &&
           found.schedules == schedules;
}

} // namespace paintshop::bench
