// A failing run made small: the fewest choices that differ from the
// runtime's default order and the fewest preemptions that still break the
// same rule, so that a report shows the fault and little else. A failure
// that the default order alone shows is that run, with none of its own.
#pragma once

#include "explore.hpp"
#include "run.hpp"

#include <string>

namespace paintshop::lab {

// What makes two failures the same: their outcome and, for a broken rule,
// the rule's words with the numbers and the quoted line taken out; for a
// data race, the report's first line with its numbers taken out.
std::string rule_key(const Run &run);

// How many of a run's choices differ from the runtime's default order, in
// which the running thread goes on while it can and option 0 is taken
// where it cannot: its preemptions and its departures, as its record
// lists them.
long off_default(const Run &run);

// How shrinking went: the replays it tried.
struct Shrinking {
    long replays = 0;
};

// The failing run made small, as its own recorded schedule (replayable
// strictly), with the same rule_key. Runs at most a few hundred replays
// through the runner; the failing run itself if nothing smaller fails so,
// or if the real-time limit ended it, as each replay could take as long.
Run shrink(const Run &failing, const Runner &runner);
Run shrink(const Run &failing, const Runner &runner, Shrinking &how);

} // namespace paintshop::lab
