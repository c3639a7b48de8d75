// Replays the narrative of paintshop_random and names the first rule that it
// breaks.
#pragma once

#include "narrative.hpp"

#include <string>

namespace paintshop::random {

constexpr long PARTS = 5;
constexpr int WORKERS = 2;

// What a part drew, as its arrival line tells it.
struct Draws {
    int delay = 0;
    int area = 0;
    int layers = 0;
    int worker = 0;
    bool operator==(const Draws &) const = default;
};

struct Verdict : Reading {
    Draws draws[PARTS];              // each part's draws, by part index
    int paintings[WORKERS] = {0, 0}; // paintings begun by each worker
    int worker_waits = 0; // parts that arrived before their worker was free
    int dryer_waits = 0;  // parts that were painted before a place was free
    int most_in_dryer = 0;
};

// Checks the lines of a run as its judgement says (see Judgement): a
// simulated run instant by instant, every time exact, a run on the kernel's
// scheduler its order and safety alone.
Verdict check(const Narrative &narrative);

// Whether the draws of a run that kept every rule are the first values of
// the generator as it is before any seeding, taken four by four (delay,
// area, layers, worker) by the five parts in some interleaving of their
// calls.
bool drawn_unseeded(const Verdict &verdict);

// The lines that the shop prints, with their meanings in English.
const std::vector<Text> &texts();

} // namespace paintshop::random
