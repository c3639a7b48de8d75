// Replays the narrative of paintshop_parity and names the first rule that it
// breaks.
#pragma once

#include "narrative.hpp"

#include <array>
#include <string>

namespace paintshop::parity {

constexpr long PARTS = 5;

// What a part drew as it started, as its lines tell: 0 where it never told.
struct Drawn {
    int delay = 0;
    int painting_time = 0;
    int layers = 0;
};

struct Verdict : Reading {
    int busy_waits = 0;  // busy lines seen
    int dryer_waits = 0; // dryer-wait lines seen
    int most_layers = 0; // the largest layer count of a part
    std::array<Drawn, PARTS> drawn = {};
};

// Checks the lines of a run as its judgement says (see Judgement): a
// simulated run every step at its exact second and the stations' counts at
// every instant, a run on the kernel's scheduler its order and safety alone.
Verdict check(const Narrative &narrative);

// The lines that the shop prints, with their meanings in English.
const std::vector<Text> &texts();

} // namespace paintshop::parity
