#include "scenarios.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#ifndef PROGRAM
#error "PROGRAM must name paintshop_fair"
#endif

namespace paintshop::fair {

namespace {

constexpr long PARTS = 6;

struct Range {
    int low, high;
    int width() const {
        return high - low + 1;
    }
};

constexpr Range PAINTING_TIME{1, 3};
constexpr Range LAYERS{1, 5};
constexpr Range DELAY{0, 14};

int draw(int value, Range r) {
    return value % r.width() + r.low;
}

// Two parts hold both worker places until second 3 and finish in the same
// second; the others begin to wait one second apart, so that both places
// come free at once while parts stamped in different seconds wait for them,
// at 3, 6 and 9 and again in the second layers.
const std::vector<RandValues> waits_one_second_apart =
    drawing({{3, 2, 0}, {3, 2, 0}, {3, 2, 1}, {3, 2, 2}, {3, 2, 3}, {3, 2, 4}});

// All six begin to wait in second 3; the dryer then always has a queue, and
// parts come to it in the very second in which it is given back.
const std::vector<RandValues> all_in_one_second = drawing({{2, 2, 3}});

} // namespace

Draws drawn(const RandValues &v) {
    return {draw(v.painting_time, PAINTING_TIME), draw(v.layers, LAYERS),
            draw(v.delay, DELAY)};
}

std::vector<RandValues> drawing(std::initializer_list<Draws> parts) {
    std::vector<RandValues> values;
    for (const Draws &d : parts)
        values.push_back({raw(d.painting_time, PAINTING_TIME.low),
                          raw(d.layers, LAYERS.low), raw(d.delay, DELAY.low)});
    return values;
}

std::string script(const std::vector<RandValues> &parts) {
    std::string s;
    for (const RandValues &v : parts) {
        if (!s.empty())
            s += ";";
        s += std::to_string(v.painting_time) + "," + std::to_string(v.layers) +
             "," + std::to_string(v.delay);
    }
    return s;
}

// The rows named Draws* pin every draw: each value of rand gives the end or
// the middle of its range, and each was chosen so that a draw over a range
// one wider or narrower at either end, a modulus of the range's high end, or
// a wrong offset would give another value; only in the middle of 1 to 3 can
// no value tell both narrower ranges from the right one, which the ends do.
// Small values could not: 0 gives the low end of almost every range.
const std::vector<Scenario> scenarios = {
    {.name = "SeededFromTheClock"},
    {.name = "OtherClockStart", .clock_start = "1999-12-31 23:59:50"},
    {.name = "ClockStartAfter2038", .clock_start = "2040-07-15 12:00:00"},
    // Two enter at once; when two places come free, two parts stamped in the
    // same second take them together.
    {.name = "AllArriveInTheSameSecond",
     .rand = all_in_one_second,
     .worker_waits = 4,
     .dryer_waits = 5,
     .held_back = 4,
     .entered_together = 1},
    {.name = "WaitsBeginInDifferentSeconds",
     .rand = waits_one_second_apart,
     .runs = 16,
     .worker_waits = 4,
     .held_back = 4,
     .both_freed = 1},
    // Part 2 waits for a worker from second 1, part 3 only from second 3;
    // both paint from second 3, part 3 for 1 second and part 2 for 3, so
    // part 3 waits for the dryer from second 4 and part 2 only from second
    // 6, while parts 0 and 1 keep the dryer until second 7.
    {.name = "DryerWaitsAreStampedAfresh",
     .rand = drawing(
         {{3, 1, 0}, {3, 1, 0}, {3, 1, 1}, {1, 1, 3}, {1, 1, 14}, {1, 1, 14}}),
     .worker_waits = 1,
     .dryer_waits = 3,
     .fresh_dryer_stamps = 1},
    {.name = "MostLayers",
     .rand = drawing(
         {{3, 5, 0}, {3, 5, 0}, {3, 5, 1}, {3, 5, 2}, {3, 5, 3}, {3, 5, 4}}),
     .held_back = 4,
     .most_layers = 5},
    {.name = "ShortestDraws", .rand = drawing({{1, 1, 0}})},
    // Painting 1 s, 1 layer, arriving at once.
    {.name = "DrawsAtTheLowEnds",
     .rand = {{3, 5, 15},
              {15, 10, 30},
              {1000000011, 1000000005, 1000000005},
              {1000000023, 1000000010, 1000000020},
              {2147483643, 2147483645, 2147483640},
              {2147483631, 2147483630, 2147483625}},
     .worker_waits = 4},
    // Painting 3 s, 5 layers, arriving after 14 s.
    {.name = "DrawsAtTheHighEnds",
     .rand = {{8, 9, 29},
              {20, 14, 44},
              {1000000004, 1000000004, 1000000004},
              {1000000016, 1000000009, 1000000019},
              {2147483636, 2147483634, 2147483639},
              {2147483624, 2147483629, 2147483624}},
     .worker_waits = 4,
     .most_layers = 5},
    // Painting 2 s, 3 layers, arriving after 7 s; RAND_MAX itself is in the
    // middle of the layers and of the delays.
    {.name = "DrawsInTheMiddle",
     .rand = {{4, 7, 22},
              {10, 12, 37},
              {1000000000, 1000000007, 1000000012},
              {1000000006, 1000000012, 1000000027},
              {2147483644, 2147483647, 2147483647},
              {2147483638, 2147483637, 2147483632}},
     .worker_waits = 4},
    // Calendar time leaves the signed 32-bit range after 03:14:07 UTC, in
    // second 6 of this run, while parts stamped before it still wait.
    {.name = "StampsCrossJanuary2038",
     .clock_start = "2038-01-19 03:14:02",
     .rand = all_in_one_second,
     .held_back = 4},
    {.name = "OnAPipe", .rand = all_in_one_second, .output = Output::pipe},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
};

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.clock_start = s.clock_start;
    o.rand_script = script(s.rand);
    o.limit = 300;
    return o;
}

namespace {

std::string how_it_ended(const Result &run) {
    if (run.timed_out)
        return "killed at the time limit";
    if (!run.exited)
        return "ended by signal " + std::to_string(run.signal);
    if (run.status != 0)
        return "exit status " + std::to_string(run.status) +
               (run.errors.empty() ? "" : ": " + run.errors);
    if (!run.errors.empty())
        return "standard error: " + run.errors;
    if (run.srand_calls != 1)
        return "srand called " + std::to_string(run.srand_calls) +
               " times instead of once";
    return "";
}

std::string value(const char *what, long part, double got, double expected,
                  int rand) {
    char text[160];
    std::snprintf(text, sizeof text, "part %ld: %s %g instead of %g (rand %d)",
                  part, what, got, expected, rand);
    return text;
}

const RandValues &values_of(const Scenario &s, long part) {
    return s.rand[static_cast<size_t>(part) % s.rand.size()];
}

// Every part's printed draws and, in simulation, its arrival are those of
// the script. The checker holds the part to its printed number of layers,
// every painting to its printed painting time and every drying to 2
// seconds, so the draws pinned here pin its paintings too. A time is judged
// only where it is exact (see Judgement): in simulation the parts begin
// their delays at second 0, so each arrives at exactly its delay.
std::string pinned(const Scenario &s, const Result &run, const Verdict &v) {
    for (long p = 0; p < PARTS; p++) {
        const RandValues &r = values_of(s, p);
        const Draws d = drawn(r);
        const Verdict::Part &seen = v.parts[p];
        if (seen.painting_time != d.painting_time)
            return value("printed a painting time of", p, seen.painting_time,
                         d.painting_time, r.painting_time);
        if (seen.layers != d.layers)
            return value("printed a layer count of", p, seen.layers, d.layers,
                         r.layers);
        if (run.exact() && seen.arrival != d.delay)
            return value("arrived at second", p, seen.arrival, d.delay,
                         r.delay);
    }
    return "";
}

} // namespace

std::string judge(const Scenario &s, const Result &run) {
    std::string ended = how_it_ended(run);
    if (!ended.empty())
        return ended;
    Verdict v = check(run, Rules::strict);
    if (!v.fault.empty())
        return v.fault;
    if (s.rand.empty())
        return "";
    return pinned(s, run, v);
}

} // namespace paintshop::fair
