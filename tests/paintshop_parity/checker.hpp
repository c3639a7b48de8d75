// Replays the narrative of paintshop_parity and names the first rule that it
// breaks.
#pragma once

#include "runner.hpp"

#include <string>

namespace paintshop::parity {

struct Verdict {
    std::string fault;   // empty when every rule holds
    int busy_waits = 0;  // busy lines seen
    int dryer_waits = 0; // dryer-wait lines seen
    int most_layers = 0; // the largest layer count of a part
};

// Checks the lines of a run; timestamps are judged only when timed is set,
// that is when the lines were read from a terminal as they were written.
Verdict check(const Result &result, bool timed);

} // namespace paintshop::parity
