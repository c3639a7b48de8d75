// The exploration of one program: schedule after schedule in simulation,
// each chosen by a plan that takes turns between strategies, spurious
// wake-ups, start moments and scripted draws, until one breaks a rule or
// the count is reached. The same options give the same finding whatever
// runs beside it: every schedule depends on its number alone and on what
// the program's own earlier schedules gave.
#pragma once

#include "run.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace paintshop::lab {

// Runs a Run in simulation and judges it, as simulate() does.
using Runner = std::function<void(Run &run)>;

// The Runner of simulate() with the paintshop_sim at sim, each run at
// most limit real seconds.
Runner simulation(const std::string &sim, double limit);

// Sets schedule k (from 0) of the plan on run: strategy (random, PCT of
// depth 2 and 3 over `steps`, the choices the program's runs make), seed,
// spurious wake-ups, start moment, and scripted draws (draw_scripts) in
// some rounds. Everything else of run is left as it is.
void plan(Run &run, long k, long steps);

struct Finding {
    enum class Verdict { kept, failed, not_checked } verdict = Verdict::kept;
    long schedules = 0;               // explored
    long failed_at = 0;               // the schedule (from 1) that failed
    std::optional<Run> first;         // that run, as found
    std::optional<Run> shrunk;        // made small, same broken rule
    std::string reason;               // not_checked: why, one line
    std::vector<std::string> remarks; // distinct, in order seen, at most a few
};

struct Exploration {
    const Shop *shop = nullptr;
    std::string program;
    long schedules = 0; // at most; stops at the first failure
    double limit = 0;   // real seconds a run may take: the runner's to
                        // keep (see simulation()), explore's to report
    std::function<void(long done)> progress; // may be empty
};

Finding explore(const Exploration &what, const Runner &runner);

// Whether a run's outcome is the program's failure: a rule broken, a
// deadlock, misuse, a data race, a crash, a stall or a status of its own. A
// refused run is the runtime's limit, neither kept nor failed.
bool is_failure(const Run &run);

} // namespace paintshop::lab
