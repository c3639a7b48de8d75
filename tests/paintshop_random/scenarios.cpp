#include "scenarios.hpp"

#include <cstring>

namespace paintshop::random {

namespace {

// The smallest raw values that give these draws.
std::vector<Raw> values(const std::vector<Draws> &parts) {
    std::vector<Raw> raws;
    for (const Draws &d : parts)
        raws.push_back({raw(d.delay, 0), raw(d.area, 1), raw(d.layers, 1),
                        raw(d.worker, 0)});
    return raws;
}

// The same draws for all five parts but the worker, which alternates from
// part to part starting with worker 0.
std::vector<Raw> alternating(int delay, int area, int layers) {
    std::vector<Draws> parts;
    for (int p = 0; p < PARTS; p++)
        parts.push_back({delay, area, layers, p % WORKERS});
    return values(parts);
}

std::string text(const Draws &d) {
    return "delay " + std::to_string(d.delay) + ", area " +
           std::to_string(d.area) + ", layers " + std::to_string(d.layers) +
           ", worker " + std::to_string(d.worker);
}

const std::vector<Scenario> table = {
    {.name = "UnseededGenerator"},
    {.name = "UnseededOnAPipe", .output = Output::pipe},
    {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
    // Every part arrives at once and paints for 1 second; the dryer fills
    // while the next two are painted, and they wait for it without their
    // workers, which go on to paint the fifth part.
    {.name = "EveryDelayZero",
     .raw = alternating(0, 1, 1),
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    {.name = "EveryDelayZeroOnAPipe",
     .raw = alternating(0, 1, 1),
     .output = Output::pipe,
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    // Parts arrive a second apart while the one worker paints for three.
    {.name = "AllToWorker0",
     .raw = values({{0, 3, 1, 0},
                    {1, 3, 1, 0},
                    {2, 3, 1, 0},
                    {3, 3, 1, 0},
                    {4, 3, 1, 0}}),
     .only_worker = 0,
     .must_wait_for_worker = true},
    {.name = "AllToWorker1",
     .raw = values({{4, 1, 2, 1},
                    {0, 2, 1, 1},
                    {0, 1, 1, 1},
                    {9, 1, 1, 1},
                    {2, 5, 1, 1}}),
     .only_worker = 1,
     .must_wait_for_worker = true},
    // The longest painting and the latest arrival: worker 0 paints three
    // parts of 15 seconds one after the other.
    {.name = "LongestPainting",
     .raw = alternating(9, 5, 3),
     .must_wait_for_worker = true},
    {.name = "MixedDraws",
     .raw = values({{4, 1, 3, 0},
                    {2, 5, 1, 1},
                    {7, 3, 2, 0},
                    {0, 4, 3, 1},
                    {9, 2, 2, 1}})},
    // The next three pin every draw of every part with raw values far
    // beyond the ranges, such as 1000000009, so that a draw of another
    // width or offset gives another value, not merely one outside the
    // range. Each part draws from values of its own, near 1000000000 or
    // near 2147483647, the largest that rand returns.
    //
    // Delay 0, area 1, layers 1, worker 0: five parts of 1 second for
    // worker 0 at second 0, and the third finds the dryer full.
    {.name = "DrawsAtTheLowEnds",
     .raw = {{1000000000, 1000000005, 1000000005, 1000000000},
             {1000000010, 1000000010, 1000000011, 1000000004},
             {2147483000, 2147483005, 2147483001, 2147483000},
             {2147483010, 2147483015, 2147483007, 2147483002},
             {1000000020, 1000000015, 1000000017, 1000000006}},
     .only_worker = 0,
     .tells_draws_apart = true,
     .must_wait_for_worker = true,
     .must_wait_for_dryer = true},
    // Delay 9, area 5, layers 3, worker 1: worker 1 paints five parts of
    // 15 seconds one after the other, from second 9 to second 84.
    {.name = "DrawsAtTheHighEnds",
     .raw = {{1000000009, 1000000004, 1000000001, 1000000001},
             {1000000019, 1000000009, 1000000004, 1000000005},
             {2147483009, 2147483004, 2147483000, 2147483001},
             {2147483019, 2147483009, 2147483003, 2147483003},
             {1000000029, 1000000014, 1000000007, 1000000007}},
     .only_worker = 1,
     .tells_draws_apart = true,
     .must_wait_for_worker = true},
    // Delays 5, 4, 5, 4 and 7, area 3, layers 2, workers 0, 1, 0, 1, 1:
    // paintings of 6 seconds, and each worker has a part waiting.
    {.name = "DrawsInTheMiddle",
     .raw = {{1000000005, 1000000007, 1000000000, 1000000000},
             {1000000004, 1000000012, 1000000006, 1000000001},
             {2147483005, 2147483007, 2147483002, 2147483000},
             {2147483004, 2147483017, 2147483008, 2147483001},
             {2147483647, 2147483647, 1000000012, 1000000011}},
     .tells_draws_apart = true,
     .must_wait_for_worker = true},
};

} // namespace

Draws drawn(const Raw &r) {
    int v[DRAWS];
    for (int k = 0; k < DRAWS; k++)
        v[k] = r[k] % draw_ranges[k].width + draw_ranges[k].low;
    return {.delay = v[0], .area = v[1], .layers = v[2], .worker = v[3]};
}

std::string script(const std::vector<Raw> &parts) {
    std::string s;
    for (const Raw &r : parts) {
        if (!s.empty())
            s += ";";
        for (int k = 0; k < DRAWS; k++)
            s += (k > 0 ? "," : "") + std::to_string(r[k]);
    }
    return s;
}

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

const std::vector<Scenario> &scenarios() {
    return table;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.rand_script = script(s.raw);
    o.limit = 300;
    return o;
}

std::string judge(const Scenario &s, const Result &run) {
    if (run.timed_out)
        return "the run did not end by itself";
    if (!run.exited)
        return "ended by signal " + std::to_string(run.signal) + " (" +
               strsignal(run.signal) + ")";
    if (run.status != 0)
        return "exit status " + std::to_string(run.status) +
               ", standard error: " + run.errors;
    if (!run.errors.empty())
        return "standard error: " + run.errors;
    if (run.srand_calls != 0)
        return "the generator was seeded";

    Verdict v = check(run);
    if (!v.fault.empty())
        return v.fault;
    if (s.raw.empty()) {
        if (!drawn_unseeded(v))
            return "the draws are not the first values of the unseeded "
                   "generator";
    } else {
        // Each part's arrival line tells its draws in the order it made
        // them, and the checker holds the times to them.
        for (long p = 0; p < PARTS; p++) {
            const Raw &r = s.raw[static_cast<size_t>(p)];
            Draws due = drawn(r);
            if (v.draws[p] != due)
                return "part " + std::to_string(p) + " drew " +
                       text(v.draws[p]) + " where its raw values " +
                       script({r}) + " give " + text(due);
        }
    }
    if (s.only_worker >= 0 && v.paintings[s.only_worker] != PARTS)
        return "worker " + std::to_string(s.only_worker) +
               " must paint every part, not " +
               std::to_string(v.paintings[s.only_worker]);
    return "";
}

} // namespace paintshop::random
