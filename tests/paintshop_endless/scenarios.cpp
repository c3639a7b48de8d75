#include "scenarios.hpp"

#include <cmath>
#include <cstdio>

namespace paintshop::endless {

namespace {

// The same cycles for every part, each part starting at another of them:
// part k begins with cycle k modulo their number and goes through them in
// turn, so that parts with different draws share the shop at every moment.
std::vector<std::vector<Draws>> in_turn(const std::vector<Draws> &cycles) {
    std::vector<std::vector<Draws>> groups;
    for (size_t first = 0; first < cycles.size(); first++) {
        std::vector<Draws> group;
        for (size_t k = 0; k < cycles.size(); k++)
            group.push_back(cycles[(first + k) % cycles.size()]);
        groups.push_back(group);
    }
    return groups;
}

// The rand script of the draws: one group per part thread, its values in
// the order in which the part draws them.
std::string script(const std::vector<std::vector<Draws>> &groups) {
    std::string text;
    for (const auto &group : groups) {
        if (!text.empty())
            text += ";";
        std::string values;
        for (const Draws &d : group) {
            if (!values.empty())
                values += ",";
            values += std::to_string(d.delay) + "," +
                      std::to_string(d.painting_time) + "," +
                      std::to_string(d.layers);
        }
        text += values;
    }
    return text;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

// Every cycle shows the values that the shop's formula gives for the raw
// values scripted for it: its layers, its painting time, and its arrival
// that many seconds after the cycle began (after the start for a part's
// first cycle, after its closing line for the others). The painting and
// drying of each layer are held to their times by the checker.
std::string draws_kept(const Scenario &s, const Verdict &v, const Result &run) {
    if (s.draws.empty())
        return "";
    int seen[PARTS] = {}; // cycles so far, by part
    for (const Cycle &c : v.cycles) {
        const auto &group =
            s.draws[static_cast<size_t>(c.part) % s.draws.size()];
        const Draws &d =
            group[static_cast<size_t>(seen[c.part]++) % group.size()];
        std::string which = "part " + std::to_string(c.part) + ", cycle " +
                            std::to_string(seen[c.part]) + ": ";
        int layers = drawn(LAYERS, d.layers);
        if (c.layers != layers)
            return which + std::to_string(c.layers) + " layers, where the " +
                   "draw " + std::to_string(d.layers) + " gives " +
                   std::to_string(layers);
        int painting_time = drawn(PAINTING_TIME, d.painting_time);
        // A cycle stopped before its first painting shows no painting time.
        if (c.painting_time != 0 && c.painting_time != painting_time)
            return which + "a painting time of " +
                   std::to_string(c.painting_time) + " seconds, where the " +
                   "draw " + std::to_string(d.painting_time) + " gives " +
                   std::to_string(painting_time);
        int delay = drawn(DELAY, d.delay);
        double waited = c.arrived_at - (c.since >= 0 ? c.since : 0);
        // A delay is a duration, judged where times are exact (see
        // Judgement): in simulation.
        if (run.exact() && waited != delay)
            return which + "arrived " + seconds(waited) + " seconds after " +
                   "its cycle began, where the draw " +
                   std::to_string(d.delay) + " gives " + std::to_string(delay);
    }
    return "";
}

} // namespace

const std::vector<Scenario> behaviours = {
    {.name = "UnseededGenerator", .stop_after = 60},
    {.name = "StoppedByTerm", .stop_signal = SIGTERM},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
    // Painting of 1 second against drying of 2 fills the dryer as well.
    {.name = "AllArriveInTheSameSecond",
     .draws = {{drawing(3, 1, 2)}},
     .stations_fill = true},
    {.name = "ShortestCycle",
     .draws = {{drawing(0, 1, 1)}},
     .stations_fill = true},
    // Ten parts of five layers of 11 seconds keep both workers busy for
    // 275 seconds; by 300 some parts have come back. The two long runs are
    // about the draws, so on the accelerated clock they run faster.
    {.name = "LongestCycle",
     .draws = {{drawing(10, 11, 5)}},
     .stop_after = 300,
     .speedup = 20},
    {.name = "FreshDrawsEveryCycle",
     .draws = {{drawing(0, 1, 5), drawing(10, 11, 1), drawing(2, 3, 2)}},
     .stop_after = 150,
     .speedup = 20},
    {.name = "OnAPipeStoppedByInterrupt",
     .draws = {{drawing(0, 1, 1)}},
     .output = Output::pipe,
     .stations_fill = true},
    {.name = "OnAPipeStoppedByTerm",
     .output = Output::pipe,
     .stop_signal = SIGTERM},
};

// Each range drawn at its two ends and in its middle, while the other two
// draws are the shortest, so that every part goes through its three cycles
// and begins them again before the stop. Waiting parts are not queued, so
// a part may lose the race for a worker many times over: the stops leave
// room for that. The painting times keep both workers busy and so need the
// longest stretch, which runs faster on the accelerated clock.
const std::vector<Scenario> pinned_draws = {
    {.name = "DelaysAtTheirEndsAndMiddle",
     .draws = in_turn({drawing(0, 1, 1), drawing(5, 1, 1), drawing(10, 1, 1)}),
     .stop_after = 60,
     .speedup = 10,
     .cycles_each = 4},
    {.name = "PaintingTimesAtTheirEndsAndMiddle",
     .draws = in_turn({drawing(0, 1, 1), drawing(0, 6, 1), drawing(0, 11, 1)}),
     .stop_after = 300,
     .speedup = 20,
     .cycles_each = 4},
    {.name = "LayersAtTheirEndsAndMiddle",
     .draws = in_turn({drawing(0, 1, 1), drawing(0, 1, 3), drawing(0, 1, 5)}),
     .stop_after = 150,
     .speedup = 10,
     .cycles_each = 4},
};

std::vector<Scenario> every_scenario() {
    std::vector<Scenario> all = behaviours;
    all.insert(all.end(), pinned_draws.begin(), pinned_draws.end());
    return all;
}

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.speedup = s.speedup;
    o.rand_script = script(s.draws);
    o.stop_after = s.stop_after;
    o.stop_signal = s.stop_signal;
    o.limit = s.stop_after + 60;
    return o;
}

std::string judge(const Scenario &s, const Result &run) {
    if (run.timed_out)
        return "the run was killed at the time limit";
    if (run.exited)
        return "the shop ended by itself with status " +
               std::to_string(run.status) + "; standard error: " + run.errors;
    if (run.signal != s.stop_signal)
        return "the shop was ended by signal " + std::to_string(run.signal) +
               ", not by its stop";
    if (!run.errors.empty())
        return "the shop wrote on standard error: " + run.errors;
    if (run.srand_calls != 0)
        return "the shop seeded its generator, which it never does";
    // Lines are judged as their clock allows (see Judgement): every rule
    // exactly in simulation, order and safety on the accelerated clock.
    Verdict v = check(run);
    if (!v.fault.empty())
        return v.fault;
    return draws_kept(s, v, run);
}

} // namespace paintshop::endless
