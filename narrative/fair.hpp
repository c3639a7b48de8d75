// Replays the narrative of paintshop_fair and names the first rule that it
// breaks.
#pragma once

#include "narrative.hpp"

#include <string>

namespace paintshop::fair {

constexpr long PARTS = 6;

struct Verdict : Reading {
    int most_layers = 0; // the largest layer count of a part
    // What each part printed as it arrived, and when: as far as the lines
    // went, and left as they are before its arrival line.
    struct Part {
        int layers = 0;
        int painting_time = 0;
        double arrival = -1; // virtual seconds
    };
    Part parts[PARTS];
    // What the run went through, counted only when it was judged exactly
    // (see check):
    int worker_waits = 0; // waits for a worker that took time
    int dryer_waits = 0;  // the same for the dryer
    // A part took a place while a part that surely began to wait in a later
    // second, and was waiting already, went on waiting.
    int held_back = 0;
    // Two parts that began to wait together and were kept waiting took the
    // two worker places together.
    int entered_together = 0;
    // Both worker places came free together while parts that began to wait
    // in different seconds waited for them.
    int both_freed = 0;
    // A part began to wait for a worker in an earlier second than another
    // part, but for the dryer in a later one, and both waited for the dryer
    // at once.
    int fresh_dryer_stamps = 0;
};

// Which reading of the fair policy a check holds a run to. The policy wakes
// the waiting parts only when a place is given back, so a part stamped in a
// later second that tested while an earlier part still waited goes back to
// waiting, and when the earlier part then enters without waking anyone it
// waits beside the place that is left until the next release.
enum class Rules {
    // The policy as users are asked to build it: that stall is allowed, and
    // told as a remark.
    as_given,
    // The policy with a broadcast on admission, as the shop of this project
    // does it: no part ever waits beside a free place.
    strict,
};

// Checks the lines of a run as its judgement says (see Judgement). The rules
// of time, stamps and places are judged only in simulation, where every line
// has the exact time of its call: the stamps read the same virtual clock as
// the lines, so two waits are stamped in different seconds exactly when the
// whole seconds of their lines differ, and the parts arrive 0 to 14 s after
// the start, when they began their delays. On the kernel's scheduler the
// order of each part's lines and the stations' capacities are judged.
Verdict check(const Narrative &narrative, Rules rules = Rules::as_given);

// The lines that the shop prints, with their meanings in English.
const std::vector<Text> &texts();

} // namespace paintshop::fair
