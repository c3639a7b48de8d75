// instrument_bench: what the race detector costs the shops. Each shop is
// built twice, as it is and as a user builds a program whose accesses the
// runtime sees (compiled with -fsanitize=thread against the access
// library, tests/explore's instrumented copies); each build is first
// explored over its first schedules, which must keep every rule (the
// instrumented one with no data race), and then the same schedules run by
// paintshop_sim alone, a process and an exec of the shop each, writing its
// record, best of three passes on one core. The instrumented build's
// schedules are its own exploration's: the plan is the same, but PCT
// spreads its change points over the steps that a build's runs take. It
// prints runs per second of both and the ratio of their times, beside the
// goal that the instrumentation cost at most three times the plain run. It
// measures and prints; it judges nothing but that the runs kept the rules.
//
// Usage: instrument_bench SIMULATOR PARITY RANDOM FAIR ENDLESS
//                         PARITY_INSTRUMENTED RANDOM_INSTRUMENTED
//                         FAIR_INSTRUMENTED ENDLESS_INSTRUMENTED

#include "explored.hpp"
#include "measure.hpp"

#include "cli.hpp"
#include "explore.hpp"
#include "narrative/narrative.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace paintshop;

constexpr long SCHEDULES = 300; // of each build of each shop
constexpr int PASSES = 3;
constexpr double GOAL = 3; // instrumented time ÷ plain time, at most
const std::string RECORD = "/tmp/instrument_bench-record";

// The best time of the passes over the commands, each run alone; an
// endless shop ends by its stop's signal, with a status of its own.
double alone(const bench::Commands &commands) {
    return bench::best(PASSES, [&] {
        for (const std::vector<std::string> &c : commands)
            bench::run(c);
        return true;
    });
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: instrument_bench SIMULATOR PARITY RANDOM FAIR "
                     "ENDLESS PARITY_INSTRUMENTED RANDOM_INSTRUMENTED "
                     "FAIR_INSTRUMENTED ENDLESS_INSTRUMENTED\n");
        return 2;
    }
    std::string sim = argv[1];
    const char *names[] = {"parity", "random", "fair", "endless"};
    if (!bench::pin(1)) {
        std::fprintf(stderr, "instrument_bench: cannot keep to one core\n");
        return 1;
    }
    std::printf("### The shops built plain and instrumented: runs per second "
                "on one core under paintshop_sim, the first %ld schedules of "
                "each build's exploration, best of %d passes\n\n",
                SCHEDULES, PASSES);
    std::printf("| shop | plain | instrumented | instrumented ÷ plain, time "
                "| goal ≤ %.0f |\n|---|--:|--:|--:|---|\n",
                GOAL);
    std::fflush(stdout);
    int status = 0;
    lab::Runner runner = lab::simulation(sim, lab::DEFAULT_LIMIT);
    for (int k = 0; k < 4; k++) {
        const Shop *shop = find_shop(names[k]);
        const std::string builds[] = {argv[2 + k], argv[6 + k]};
        double seconds[2];
        bool kept = true;
        try {
            for (int b = 0; b < 2; b++) {
                bench::Commands commands;
                kept = kept && bench::explored(*shop, builds[b], sim, SCHEDULES,
                                               RECORD, runner, commands);
                seconds[b] = alone(commands);
            }
        } catch (const lab::Failure &f) {
            std::fprintf(stderr, "instrument_bench: %s: %s\n", f.what.c_str(),
                         f.reason.c_str());
            return 1;
        }
        if (!kept) {
            std::printf("| %s | a schedule broke a rule |\n", names[k]);
            status = 1;
            continue;
        }
        double ratio = seconds[1] / seconds[0];
        std::printf("| %s | %.0f | %.0f | %.2f | %s |\n", names[k],
                    SCHEDULES / seconds[0], SCHEDULES / seconds[1], ratio,
                    ratio <= GOAL ? "met" : "missed");
        std::fflush(stdout);
    }
    std::remove(RECORD.c_str());
    return status;
}
