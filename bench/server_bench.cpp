// server_bench: schedules per second on one core, for each shop, run by
// paintshop_sim alone (lab::simulate, a process and an exec of the program
// per schedule) and through the fork server (lab::Server, a fork of the
// program just before main per schedule). Both run the same schedules (the
// seeds 0 to RUNS - 1, random and PCT in turn, as an exploration varies
// them) and judge them by the same conclude(), so the difference is what
// starting a run costs. The bench and its children keep to one core. It
// measures and prints; it judges nothing.
//
// Usage: server_bench SIMULATOR PARITY RANDOM FAIR ENDLESS

#include "narrative/narrative.hpp"
#include "run.hpp"
#include "server.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using paintshop::lab::Run;

constexpr long RUNS = 300; // schedules of each shop in a pass
constexpr int PASSES = 3;
constexpr double LIMIT = 60;   // real seconds a run may take
constexpr double STRETCH = 30; // virtual seconds an endless shop runs

double now() {
    return std::chrono::duration<double>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first of the cores this process may use, for it and its children.
bool pin_to_one() {
    cpu_set_t allowed, one;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof one, &one) == 0;
        }
    return false;
}

Run schedule(const paintshop::Shop &shop, const std::string &program, long k) {
    Run run;
    run.shop = &shop;
    run.program = program;
    run.seed = static_cast<std::uint64_t>(k);
    run.for_seconds = STRETCH;
    static const char *const strategies[] = {"random", "pct:2", "pct:3"};
    run.strategy = strategies[k % 3];
    return run;
}

// The schedules per second of the best of the passes, and whether every
// run was judged.
double rate(const std::function<void(Run &)> &runner,
            const paintshop::Shop &shop, const std::string &program) {
    double best = 0;
    for (int pass = 0; pass < PASSES; pass++) {
        double t0 = now();
        for (long k = 0; k < RUNS; k++) {
            Run run = schedule(shop, program, k);
            runner(run);
        }
        best = std::max(best, RUNS / (now() - t0));
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: server_bench SIMULATOR PARITY RANDOM "
                             "FAIR ENDLESS\n");
        return 2;
    }
    std::string sim = argv[1];
    if (!pin_to_one()) {
        std::fprintf(stderr, "server_bench: cannot keep to one core\n");
        return 1;
    }
    std::printf("### Schedules per second on one core, %ld schedules of each "
                "shop (random, pct:2, pct:3 in turn), best of %d passes; the "
                "endless shop for %.0f virtual seconds\n\n",
                RUNS, PASSES, STRETCH);
    std::printf("| shop | paintshop_sim alone | fork server | × |\n"
                "|---|--:|--:|--:|\n");
    const char *names[] = {"parity", "random", "fair", "endless"};
    for (int k = 0; k < 4; k++) {
        const paintshop::Shop *shop = paintshop::find_shop(names[k]);
        std::string program = argv[2 + k];
        try {
            double alone = rate(
                [&](Run &run) { paintshop::lab::simulate(run, sim, LIMIT); },
                *shop, program);
            paintshop::lab::Server server(sim, program);
            if (!server.refusal().empty()) {
                std::printf("| %s | %.0f | not served: %s | |\n", names[k],
                            alone, server.refusal().c_str());
                continue;
            }
            double served =
                rate([&](Run &run) { server.run(run, LIMIT); }, *shop, program);
            std::printf("| %s | %.0f | %.0f | %.1f |\n", names[k], alone,
                        served, served / alone);
        } catch (const paintshop::lab::Failure &f) {
            std::fprintf(stderr, "server_bench: %s: %s\n", f.what.c_str(),
                         f.reason.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    return 0;
}
