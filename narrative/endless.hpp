// Replays the narrative of paintshop_endless and names the first rule that
// it breaks. The shop never ends by itself, so a narrative is judged as far
// as it goes: up to the moment the program was stopped, or to its end.
#pragma once

#include "narrative.hpp"

#include <string>
#include <vector>

namespace paintshop::endless {

// The shop's parts, numbered from 0; part k is the k-th thread created.
constexpr long PARTS = 10;

// One cycle of a part, from its arrival line.
struct Cycle {
    long part = -1;
    int layers = 0;
    long painting_time = 0; // 0 until its first painting line
    double arrived_at = 0;  // virtual seconds, when its arrival line came
    double since = -1;      // when the part's previous cycle ended; -1: first
    bool finished = false;  // its closing line came
};

struct Verdict : Reading {
    std::vector<Cycle> cycles; // in the order of their arrival lines
    int most_busy_workers = 0; // the highest worker count shown
    int most_in_dryer = 0;     // the highest dryer count shown
    // The most parts seen waiting for a worker while both were busy, and
    // for a dryer place while all three were taken.
    int most_waiting_for_worker = 0;
    int most_waiting_for_dryer = 0;
};

// Checks the lines of a run as its judgement says (see Judgement): in
// simulation every line at its exact virtual time, and, when the shop was
// stopped (Narrative::stopped_at), that everything that was due before that
// moment was printed; on the kernel's scheduler the order and safety alone.
Verdict check(const Narrative &narrative);

// The lines that the shop prints, with their meanings in English.
const std::vector<Text> &texts();

} // namespace paintshop::endless
