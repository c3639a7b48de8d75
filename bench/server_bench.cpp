// server_bench: what paintshop_lab check costs. First the time of check's
// default count of schedules of the four shops side by side, on two cores.
// Then, shop by shop on one core, schedules per second of the same
// schedules (the engine's plan, as explore() makes them: its strategies,
// seeds, starts, spurious wake-ups and scripted draws) run four ways: by
// paintshop_sim alone, a process and an exec of the shop per schedule as
// a user types its command line, writing its record and nothing else;
// through the fork server (lab::Server, a fork of the shop just before main
// per schedule), writing the same record and nothing else; explored
// through the fork server, each run read and judged by the same conclude()
// as check's; and by paintshop_lab check itself, which adds its own start
// and its report to that. The bench and its children keep to the
// cores it gives them. It measures and prints; it judges nothing.
//
// Usage: server_bench LAB SIMULATOR PARITY RANDOM FAIR ENDLESS

#include "explored.hpp"
#include "measure.hpp"

#include "cli.hpp"
#include "narrative/narrative.hpp"
#include "run.hpp"
#include "server.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace paintshop;
using bench::Commands;
using lab::Run;

constexpr long SCHEDULES = 300; // of each shop on one core
constexpr int PASSES = 3;
// The whole check with its default count takes half a minute; two passes
// show how much the machine's other work moves it.
constexpr int WHOLE_PASSES = 2;
const std::string RECORD = "/tmp/server_bench-record";

// Schedules per second, from the best time of the passes; or -1.
double rate(double seconds) {
    return seconds > 0 ? SCHEDULES / seconds : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: server_bench LAB SIMULATOR PARITY RANDOM "
                             "FAIR ENDLESS\n");
        return 2;
    }
    std::string lab = argv[1], sim = argv[2];
    const char *names[] = {"parity", "random", "fair", "endless"};

    if (!bench::pin(2)) {
        std::fprintf(stderr, "server_bench: cannot keep to two cores\n");
        return 1;
    }
    double whole = bench::best(WHOLE_PASSES, [&] {
        return bench::run(
            {lab, "check", "parity", "random", "fair", "endless"});
    });
    std::printf("paintshop_lab check parity random fair endless, its default "
                "count of schedules and --jobs, on 2 cores: %.1f s (best of "
                "%d)\n\n",
                whole, WHOLE_PASSES);
    std::fflush(stdout);

    if (!bench::pin(1)) {
        std::fprintf(stderr, "server_bench: cannot keep to one core\n");
        return 1;
    }
    std::printf("### Schedules per second on one core, the first %ld "
                "schedules of each shop's exploration, best of %d passes\n\n",
                SCHEDULES, PASSES);
    std::printf("| shop | paintshop_sim alone | fork server | explored "
                "through it | check | server × alone | check ÷ alone | check "
                "÷ explored |\n|---|--:|--:|--:|--:|--:|--:|--:|\n");
    int status = whole < 0 ? 1 : 0;
    for (int k = 0; k < 4; k++) {
        const Shop *shop = find_shop(names[k]);
        std::string program = argv[3 + k];
        Commands commands;
        try {
            lab::Server server(sim, program);
            if (!server.refusal().empty()) {
                std::printf("| %s | not served: %s |\n", names[k],
                            server.refusal().c_str());
                status = 1;
                continue;
            }
            double judged = bench::best(PASSES, [&] {
                return bench::explored(
                    *shop, program, sim, SCHEDULES, RECORD,
                    [&](Run &run) { server.run(run, lab::DEFAULT_LIMIT); },
                    commands);
            });
            // An endless shop ends by its stop's signal, with a status of
            // its own.
            double alone = bench::best(PASSES, [&] {
                for (const std::vector<std::string> &c : commands)
                    bench::run(c);
                return true;
            });
            double served = bench::best(PASSES, [&] {
                for (const std::vector<std::string> &c : commands) {
                    auto settings = lab::served_settings(c, {program});
                    if (!settings)
                        return false;
                    server.schedule(*settings, lab::DEFAULT_LIMIT);
                }
                return true;
            });
            double checked = bench::best(PASSES, [&] {
                return bench::run({lab, "check", program,
                                   "--schedules=" + std::to_string(SCHEDULES),
                                   "--jobs=1"});
            });
            if (judged < 0 || served < 0 || checked < 0)
                status = 1;
            std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.2f | %.2f | "
                        "%.2f |\n",
                        names[k], rate(alone), rate(served), rate(judged),
                        rate(checked), alone / served, checked / alone,
                        checked / judged);
        } catch (const lab::Failure &f) {
            std::fprintf(stderr, "server_bench: %s: %s\n", f.what.c_str(),
                         f.reason.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    std::remove(RECORD.c_str());
    return status;
}
