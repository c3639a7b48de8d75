// The values that paintshop_sim and paintshop_lab's run both take for a
// run in simulation, checked in one place so that each command takes what
// the other takes and says the same of what it refuses: the strategy, and
// the scripted rand values, which the runtime's own reader checks, and the
// build-id that a replay is held to.
#pragma once

#include "numbers.hpp"

#include <string>

namespace paintshop::cmdutil {

// random, pct:D (D from 1 to 64) or pct:D:K (K from 1), for --strategy;
// or reject.
std::string strategy(const char *text, Reject reject);

// Scripted rand values, "a,b;c,d" (sim/rand_script.h), for --rand; or
// reject.
std::string rand_script(const char *text, Reject reject);

// A GNU build-id as the record names it, 1 to 64 bytes in hexadecimal, for
// --build-id: in lower case; or reject.
std::string build_id(const char *text, Reject reject);

} // namespace paintshop::cmdutil
