// paintshop_lab: runs a paint shop and shows what happened in it. "run"
// runs one shop in simulation, instantly, or on the real clock, prints its
// narrative with the time of every line, and draws its timeline: an SVG
// picture, a trace for a trace viewer, a CSV table of its events.

#include "check.hpp"
#include "cli.hpp"
#include "compare.hpp"
#include "csv.hpp"
#include "run.hpp"
#include "signals.hpp"
#include "svg.hpp"
#include "trace.hpp"

#include "cmdutil/command_line.hpp"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

// Shown by main for a help option given in place of a command; run's own help is usage_text.
const char *const overview_text =
    "Usage: paintshop_lab run SHOP [OPTION...]\n"
    "       paintshop_lab compare [SHOP...] [OPTION...]\n"
    "       paintshop_lab check PROGRAM... [OPTION...]\n"
    "Run a paint shop and show what happened in it (run), run the shops\n"
    "many times and compare their figures (compare), or explore the\n"
    "schedules of your own shop's program and explain its first failure\n"
    "(check). 'paintshop_lab COMMAND --help' gives a command's options.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// The defaults and exit statuses are spelled out by hand here, while the code takes them from
// DEFAULT_START, DEFAULT_FOR, DEFAULT_LIMIT and the EXIT_ constants. A change to one of those
// needs a change to this text as well.
const char *const usage_text =
    "Usage: paintshop_lab run SHOP [OPTION...]\n"
    "Run a paint shop and show what happened in it. SHOP is parity, random,\n"
    "fair, endless, or the path of a shop's program: one named\n"
    "paintshop_parity, paintshop_random, paintshop_fair or paintshop_endless,\n"
    "or any program with --as.\n"
    "\n"
    "  -e, --english        print what each line means, in English\n"
    "  -s, --seed=N         the schedule's seed, 0 to 18446744073709551615\n"
    "                         (default 0)\n"
    "  -t, --start=DATE     the shop's clock at the start: 'YYYY-MM-DD "
    "HH:MM:SS'\n"
    "                         in UTC, or @SECONDS (default 2026-01-01 "
    "00:00:00)\n"
    "  -f, --for=SECONDS    how long the endless shop runs (default 300)\n"
    "  -S, --strategy=NAME  the choices' strategy: random (default), pct:D or\n"
    "                         pct:D:K (PCT of depth D, over K steps)\n"
    "  -r, --replay=STRING  replay a schedule instead of the seed's\n"
    "      --build-id=HEX   replay only on the build of the program that has\n"
    "                         this GNU build-id, the one that made the "
    "schedule\n"
    "  -w, --spurious       with spurious wake-ups\n"
    "      --rand=SCRIPT    scripted rand values, \"a,b;c,d\", a group per\n"
    "                         created thread\n"
    "      --as=SHOP        judge the program by the rules of SHOP: parity,\n"
    "                         random, fair or endless\n"
    "  -l, --limit=SECONDS  the real time that a run in simulation may take\n"
    "                         before it is killed as stalled (default 60)\n"
    "      --real           run on the real clock, lines shown as they come\n"
    "      --svg=FILE       write the timeline as an SVG picture\n"
    "      --trace=FILE     write the run in Chrome's trace event format\n"
    "      --csv=FILE       write the events as CSV\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 every rule held, 1 the shop broke a rule, deadlocked,\n"
    "stalled or had a data race, or the simulation could not check it, 2\n"
    "usage error, 3 a program cannot be found or run, 4 an output cannot be\n"
    "written, 128+N ended by signal N (SIGINT, SIGTERM, SIGHUP).\n";

// Prints a line of the narrative; a failed write is found at the end.
void print(const Run &run, const Line &line, bool english) {
    std::string text = shown(run, line, english);
    // Written by its size, so that a zero byte in a shop's line would not cut the line short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// What a signal stops in a run, after so many real seconds.
std::string stopped_run(const Run &run, double seconds) {
    // Two decimals are kept: 3.14159 seconds of the fair shop read "run of paintshop_fair stopped
    // after 3.14 s".
    char after[32];
    std::snprintf(after, sizeof after, "%.2f", seconds);
    return std::string("run of ") + run.shop->program + " stopped after " +
           after + " s";
}

// What the command line of run asks for.
struct RunOptions {
    std::string shop; // as the command line names it
    bool english = false;
    // Optional, so that a value given can be told from a default: --seed=0 beside --replay is
    // refused, though 0 is also the seed used when none is given.
    std::optional<std::uint64_t> seed;
    std::optional<long long> start;
    std::optional<double> for_seconds;
    std::optional<double> limit;
    std::string replay;
    std::string strategy;
    bool spurious = false;
    std::string rand;
    std::string build_id;
    // The shop whose rules judge the program; null without --as, and then choose_shop has only the
    // name to go by.
    const Shop *as = nullptr;
    bool real = false;
    std::string svg, trace, csv; // the outputs' files; empty if not asked
};

// Reads the options of run, each value checked as it is read.
RunOptions read_run_options(int argc, char **argv) {
    RunOptions o;
    // The handlers fill o by reference while read_options runs, and the result is the index in
    // argv of the first word that is no option. An option with 0 in place of a letter has only its
    // long form.
    int first = read_options(
        argc, argv,
        {
            {"english", 'e', [&] { o.english = true; }},
            {"seed", 's', [&](const char *v) { o.seed = seed(v); }},
            {"start", 't', [&](const char *v) { o.start = start_date(v); }},
            {"for", 'f',
             [&](const char *v) { o.for_seconds = shop_seconds(v); }},
            {"strategy", 'S', [&](const char *v) { o.strategy = strategy(v); }},
            {"replay", 'r', [&](const char *v) { o.replay = schedule(v); }},
            {"build-id", 0, [&](const char *v) { o.build_id = build_id(v); }},
            {"spurious", 'w', [&] { o.spurious = true; }},
            {"rand", 0, [&](const char *v) { o.rand = rand_script(v); }},
            {"as", 0, [&](const char *v) { o.as = shop_as(v); }},
            {"limit", 'l', [&](const char *v) { o.limit = limit_seconds(v); }},
            {"real", 0, [&] { o.real = true; }},
            file_option("svg", o.svg),
            file_option("trace", o.trace),
            file_option("csv", o.csv),
        },
        usage_text, "run");
    // The lines below count on bad_usage not returning: argv[argc] is null, and no string can be
    // made from it.
    if (first == argc)
        bad_usage("run", "no shop given");
    // With argc 3, first 2 leaves one shop, while first 1 leaves two words, and the second of them
    // is named in the error.
    if (first + 1 < argc)
        bad_usage(argv[first + 1], "one shop at a time");
    o.shop = argv[first];
    return o;
}

// The run that the options ask for, once their shop is found and they are
// found to go together.
Run planned_run(const RunOptions &o) {
    Run run;
    // Comes before the checks, as they ask the shop whether it is endless. choose_shop also fills
    // run.program, the file to run.
    run.shop = choose_shop(o.shop, run.program, o.as);
    // Kept so that again_command writes --as into the command that repeats the run.
    run.as = o.as != nullptr;
    if (o.for_seconds && !run.shop->endless)
        bad_usage("--for", std::string("only the endless shop runs for a "
                                       "given time; ") +
                               run.shop->program + " ends by itself");
    // These options steer or bound a simulation. --build-id is missing from the list but is
    // refused as well: past this check a real run has no replay, so the --build-id check below
    // stops it.
    if (o.real && (o.seed || o.start || !o.replay.empty() || o.limit ||
                   !o.strategy.empty() || o.spurious || !o.rand.empty()))
        bad_usage("--real", "the real clock takes no --seed, --start, "
                            "--replay, --limit, --strategy, --spurious or "
                            "--rand");
    // A replay brings its own choices, which a seed or a strategy would make anew. --start,
    // --limit, --spurious and --rand may still go with it.
    if ((o.seed || !o.strategy.empty()) && !o.replay.empty())
        bad_usage("--replay", "a replay takes no --seed or --strategy");
    if (!o.build_id.empty() && o.replay.empty())
        bad_usage("--build-id", "only a replay is held to a build-id");
    // The defaults are filled in only after the checks, which need to know what was really given.
    run.seed = o.seed.value_or(0);
    run.start = o.start.value_or(DEFAULT_START);
    run.for_seconds = o.for_seconds.value_or(DEFAULT_FOR);
    run.replay = o.replay;
    run.strategy = o.strategy;
    run.spurious = o.spurious;
    run.rand = o.rand;
    run.build_id = o.build_id;
    run.real = o.real;
    return run;
}

// Makes the run, writes its outputs and its narrative, and tells its
// verdict; returns the exit status.
int make_run(const RunOptions &o, Run &run) {
    // Only a simulation needs paintshop_sim; a real run starts the shop's program itself and
    // leaves this empty.
    std::string sim = run.real ? "" : beside_me("paintshop_sim", "sim");
    // The steady clock, as a change of the system's time must not alter the seconds told.
    const auto began = std::chrono::steady_clock::now();
    // The function holds run by reference, so run must outlive its use; it belongs to run_command,
    // which waits for this call. Signals are taken before the outputs are prepared and the shop is
    // started.
    take_signals(
        [&run, began] {
            return stopped_run(run,
                               std::chrono::duration<double>(
                                   std::chrono::steady_clock::now() - began)
                                   .count());
        },
        run.real);
    // By default SIGPIPE ends the process at once when the reader of its output has gone, with no
    // chance to tidy up; remove_and_die takes its place.
    signal(SIGPIPE, remove_and_die);
    check_distinct({{"--svg", o.svg}, {"--trace", o.trace}, {"--csv", o.csv}});
    // Prepared before the run, which may last as long as the limit, and filled by finish once the
    // run can be drawn.
    Output svg = prepare(o.svg), trace = prepare(o.trace), csv = prepare(o.csv);
    double limit = o.limit.value_or(DEFAULT_LIMIT);

    try {
        if (run.real)
            watch(run, [&](const Line &l) {
                // Lines are shown while the shop still runs. Without the flush, output to a pipe
                // or a file would wait in the buffer and come in blocks.
                print(run, l, o.english);
                std::fflush(stdout);
            });
        else
            simulate(run, sim, limit);
    } catch (const Failure &f) {
        // Only a run that could not be made or read ends here. A broken rule, a deadlock or a
        // stall is no exception: it comes back in run.failed with its verdict. The temporaries go
        // first, since die ends the program.
        remove_temporaries();
        die(EXIT_CANNOT_RUN, f.what, f.reason);
    }
    // The outputs are written before the verdict is looked at, so a failed run has its picture,
    // trace and table too.
    finish(svg, [&](std::ostream &out) { write_svg(out, run); });
    finish(trace, [&](std::ostream &out) { write_trace(out, run); });
    finish(csv, [&](std::ostream &out) { write_csv(out, run); });
    if (!run.real)
        for (const Line &l : run.narrative.lines)
            print(run, l, o.english);
    // print ignores the results of its writes, so a full disk, say, is noticed here, before any
    // verdict is told.
    check_standard_output();

    settle();
    // Ctrl-C on the real clock stops the shop as the terminal does, and
    // the outputs are still written; the status is a signal's all the same.
    if (run.real && gentle_interrupt()) {
        // Takes the place of the verdict, so a shop stopped this way is not reported as kept or
        // failed. SIGINT is 2, which makes the status 130.
        std::fprintf(
            stderr, "%s\n",
            interrupted_line(SIGINT, stopped_run(run, run.end)).c_str());
        return 128 + SIGINT;
    }
    // The verdict goes to standard error, so that standard output holds nothing but the narrative.
    // It is told for a good run too, as "every rule holds".
    std::fprintf(stderr, "paintshop_lab: %s: %s\n", run.shop->program,
                 run.verdict.c_str());
    if (!run.failed)
        return 0;
    // Each line of shown_report brings its own line end, and an empty report prints nothing.
    std::fputs(shown_report(run).c_str(), stderr);
    // A run cut at the limit has no schedule of its own; its seed runs it
    // again.
    if (!run.real && (!run.schedule.empty() || run.at_limit))
        std::fprintf(stderr, "paintshop_lab: the same run again: %s\n",
                     again_command(run, o.shop, limit, Again::exactly).c_str());
    return EXIT_BROKEN;
}

// Usage errors are found in the first two steps, before make_run takes signals, prepares files or
// starts the shop.
int run_command(int argc, char **argv) {
    RunOptions options = read_run_options(argc, argv);
    Run run = planned_run(options);
    return make_run(options, run);
}

} // namespace
} // namespace paintshop::lab

// Each command gets argv from its own name on: "paintshop_lab run fair" has argc 3, and
// run_command sees argc 2 with "fair" at argv[1]. The calls of shared_option are counted on not to
// return, or --help would go on to be an unknown command.
int main(int argc, char **argv) {
    using namespace paintshop::lab;
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return run_command(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "compare") == 0)
        return compare_command(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "check") == 0)
        return check_command(argc - 1, argv + 1);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                      std::strcmp(argv[1], "-h") == 0))
        shared_option('h', overview_text);
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 ||
                      std::strcmp(argv[1], "-V") == 0))
        shared_option('V', overview_text);
    // Must come before the last error, which makes a string of argv[1]; without arguments that
    // pointer is null.
    if (argc < 2)
        bad_usage("no command", "the command is run, compare or check");
    bad_usage("unknown command " + std::string(argv[1]),
              "the command is run, compare or check");
}
