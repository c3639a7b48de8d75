// compare_bench: what paintshop_lab compare costs. It times a whole
// comparison of the four shops, 1000 runs each and the endless shop for 300
// shop seconds a run, on two cores; and, shop by shop on one core, the time
// per run of a comparison against that of paintshop_sim alone running the
// same shop with the same seeds and starts, writing its record as the
// comparison has it do, so that the difference is what reading and
// counting the runs costs. It measures and prints; it judges nothing.
//
// Usage: compare_bench LAB SIMULATOR PARITY RANDOM FAIR ENDLESS

#include "measure.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using paintshop::bench::pin;
using paintshop::bench::run;

constexpr long RUNS = 1000;    // of each shop, in the whole comparison
constexpr long PER_SHOP = 200; // runs of one shop on one core
constexpr long START = 1767225600;
constexpr int PASSES = 3;

template <typename F>
double best(F pass) {
    return paintshop::bench::best(PASSES, pass);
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
