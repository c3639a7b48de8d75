// compare_bench: what paintshop_lab compare costs. It times a whole
// comparison of the four shops, 1000 runs each and the endless shop for 300
// shop seconds a run, on two cores; and, shop by shop on one core, the time
// per run of a comparison against that of paintshop_sim alone running the
// same shop with the same seeds and starts, writing its record as the
// comparison has it do, so that the difference is what reading and
// counting the runs costs. It measures and prints; it judges nothing.
//
// Usage: compare_bench LAB SIMULATOR PARITY RANDOM FAIR ENDLESS

#include "cmdutil/child.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr long RUNS = 1000;    // of each shop, in the whole comparison
constexpr long PER_SHOP = 200; // runs of one shop on one core
constexpr long START = 1767225600;
constexpr int PASSES = 3;

double now() {
    return std::chrono::duration<double>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a command to its end, its output thrown away; false if it failed.
bool run(const std::vector<std::string> &args) {
    paintshop::cmdutil::Spawn spawn;
    spawn.argv = args;
    try {
        paintshop::cmdutil::Ending e =
            paintshop::cmdutil::reap(paintshop::cmdutil::spawn(spawn).pid);
        return e.exited && e.status == 0;
    } catch (const paintshop::cmdutil::ChildError &) {
        return false;
    }
}

// Keeps this process and its children on the first n of the cores it may
// use.
bool pin(int n) {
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

// The best of a few passes, in seconds.
template <typename F>
double best(F pass) {
    double least = 1e30;
    for (int i = 0; i < PASSES; i++) {
        double t0 = now();
        if (!pass())
            return -1;
        least = std::min(least, now() - t0);
    }
    return least;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: compare_bench LAB SIMULATOR PARITY RANDOM "
                             "FAIR ENDLESS\n");
        return 2;
    }
    std::string lab = argv[1], sim = argv[2];
    const char *names[] = {"parity", "random", "fair", "endless"};
    std::string record = "/tmp/compare_bench-record";

    if (!pin(2)) {
        std::fprintf(stderr, "compare_bench: cannot keep to two cores\n");
        return 1;
    }
    double whole = best([&] {
        return run({lab, "compare", "--runs=" + std::to_string(RUNS)});
    });
    std::printf("paintshop_lab compare, %ld runs of each shop, endless for "
                "300 s, on 2 cores with its default --jobs: %.1f s (best of "
                "%d)\n\n",
                RUNS, whole, PASSES);

    pin(1);
    std::printf("| shop | paintshop_sim alone, ms/run | compare, ms/run | "
                "ratio |\n|---|---|---|---|\n");
    for (int k = 0; k < 4; k++) {
        std::string shop = argv[3 + k];
        bool endless = k == 3;
        double alone = best([&] {
            for (long i = 0; i < PER_SHOP; i++) {
                std::vector<std::string> args = {
                    sim,
                    "--seed=" + std::to_string(i),
                    "--start=@" + std::to_string(START + i),
                    "--record=" + record,
                    endless ? "--stop=300:INT" : "--stop=3600:TERM",
                    "--",
                    shop};
                run(args); // the endless shop ends by its stop's signal
            }
            return true;
        });
        double compared = best([&] {
            return run({lab, "compare", names[k],
                        "--runs=" + std::to_string(PER_SHOP), "--jobs=1"});
        });
        std::printf("| %s | %.2f | %.2f | %.2f |\n", names[k],
                    alone / PER_SHOP * 1000, compared / PER_SHOP * 1000,
                    compared / alone);
    }
    std::remove(record.c_str());
    return whole < 0 ? 1 : 0;
}
