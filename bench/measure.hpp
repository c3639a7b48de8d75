// What the benches of the lab share: the clock they read, the cores they
// keep to, a command run to its end, and the best of a few passes.
#pragma once

#include "cmdutil/child.hpp"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <string>
#include <vector>

namespace paintshop::bench {

inline double now() {
    return std::chrono::duration<double>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a command to its end, its output thrown away; false if it failed.
inline bool run(const std::vector<std::string> &args) {
    cmdutil::Spawn spawn;
    spawn.argv = args;
    try {
        cmdutil::Ending e = cmdutil::reap(cmdutil::spawn(spawn).pid);
        return e.exited && e.status == 0;
    } catch (const cmdutil::ChildError &) {
        return false;
    }
}

// Keeps this process and its children on the first n of the cores it may
// use.
inline bool pin(int n) {
    cpu_set_t allowed, chosen;
    CPU_ZERO(&chosen);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0, k = 0; cpu < CPU_SETSIZE && k < n; cpu++)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            k++;
        }
    return CPU_COUNT(&chosen) == n &&
           sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

// The best of a few passes, in seconds; -1 if a pass failed.
template <typename F>
double best(int passes, F pass) {
    double least = 1e30;
    for (int i = 0; i < passes; i++) {
        double t0 = now();
        if (!pass())
            return -1;
        least = std::min(least, now() - t0);
    }
    return least;
}

} // namespace paintshop::bench
