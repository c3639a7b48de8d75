// Replays the narrative of paintshop_endless and names the first rule that
// it breaks. The shop never ends by itself, so a narrative is judged as far
// as it goes: up to the moment the program was stopped, or to its end.
#pragma once

#include "runner.hpp"

#include <string>
#include <vector>

namespace paintshop::endless {

// One cycle of a part, from its arrival line.
struct Cycle {
    long part = -1;
    int layers = 0;
    long painting_time = 0; // 0 until its first painting line
    double arrived_at = 0;  // virtual seconds, when its arrival line came
    double since = -1;      // when the part's previous cycle ended; -1: first
    bool finished = false;  // its closing line came
};

struct Verdict {
    std::string fault;         // empty when every rule holds
    std::vector<Cycle> cycles; // in the order of their arrival lines
    int most_busy_workers = 0; // the highest worker count shown
    int most_in_dryer = 0;     // the highest dryer count shown
    // The most parts seen waiting for a worker while both were busy, and
    // for a dryer place while all three were taken.
    int most_waiting_for_worker = 0;
    int most_waiting_for_dryer = 0;
};

// The lag that the checks allow a line, in virtual seconds: a few of the
// runner's latency budgets at the run's speed-up (Result::tolerance).
double allowed_lag(const Result &result);

// Checks the lines of a run. Timestamps are judged only when timed is set,
// that is when the lines were read as they were written: in simulation
// (Result::exact) at the exact virtual time of each line, without
// tolerance, and on the accelerated clock within allowed_lag. When
// stopped_at is set (virtual seconds), everything that was due before that
// moment must have been printed.
Verdict check(const Result &result, bool timed, double stopped_at = 0);

} // namespace paintshop::endless
