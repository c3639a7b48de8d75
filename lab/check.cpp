#include "check.hpp"

#include "cli.hpp"
#include "explore.hpp"
#include "html.hpp"
#include "report.hpp"
#include "run.hpp"
#include "server.hpp"
#include "signals.hpp"
#include "svg.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace paintshop::lab {

namespace {

// The schedules of each program when nothing else is said: as many as
// check the four shops of this project side by side, with the default
// jobs, in about half a minute on two cores. Measured on the build of the
// default preset by
//   taskset -c 0,1 paintshop_lab check parity random fair endless -n N
// on a machine busy with other work, each program in a fork server: 2500
// schedules took 28 to 29 s, 1800 took 21 s. The endless shop's schedules,
// two minutes of shop time each, take the longest, and its exploration is
// the last to end.
constexpr long DEFAULT_SCHEDULES = 2500;
constexpr long MOST_SCHEDULES = 1000000;

const char *const usage_text =
    "Usage: paintshop_lab check PROGRAM... [OPTION...]\n"
    "Explore the schedules of each program in simulation, against the rules\n"
    "of its shop, and explain the first failure of each, made small: the\n"
    "rule, the narrative up to it, and the commands that replay it. A\n"
    "program's file name says its shop (paintshop_parity, paintshop_random,\n"
    "paintshop_fair or paintshop_endless), or --as gives it; parity, random,\n"
    "fair and endless name this project's own shops. A program compiled\n"
    "with -fsanitize=thread and linked with $(paintshop_sim --link-flags)\n"
    "is seen access by access, and its first data race is a failure.\n"
    "\n"
    "      --as=SHOP          the rules of every program given: parity,\n"
    "                           random, fair or endless\n"
    "  -n, --schedules=N      schedules of each program, at most, 1 to\n"
    "                           1000000 (default 2500)\n"
    "  -j, --jobs=N           programs checked side by side (default: twice\n"
    "                           the number of cores)\n"
    "  -l, --limit=SECONDS    the real time that a run may take before it is\n"
    "                           killed as stalled (default 60)\n"
    "      --csv=FILE         write the table as CSV, with the replays\n"
    "      --html=FILE        write the report as one self-contained page\n"
    "      --svg=FILE         write the timeline of the first failing\n"
    "                           program's failure as an SVG picture\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 every program kept every rule, 1 a program failed, 2\n"
    "usage error, 3 a program cannot be found or run, 4 an output cannot be\n"
    "written, 5 a program could not be checked (and none failed), 128+N\n"
    "ended by signal N (SIGINT, SIGTERM, SIGHUP).\n";

// What the command line of check asks for.
struct CheckOptions {
    std::vector<std::string> programs; // as the command line names them
    const Shop *as = nullptr;
    long schedules = DEFAULT_SCHEDULES;
    long jobs = 1;
    double limit = DEFAULT_LIMIT;
    std::string csv, html, svg; // the outputs' files; empty if not asked
};

// Reads the options of check, each value checked as it is read.
CheckOptions read_check_options(int argc, char **argv) {
    CheckOptions o;
    o.jobs = default_jobs();
    int first = read_options(
        argc, argv,
        {
            {"as", 0, [&](const char *v) { o.as = shop_as(v); }},
            {"schedules", 'n',
             [&](const char *v) {
                 o.schedules = whole("--schedules", v, 1, MOST_SCHEDULES);
             }},
            {"jobs", 'j',
             [&](const char *v) { o.jobs = whole("--jobs", v, 1, MOST_JOBS); }},
            {"limit", 'l', [&](const char *v) { o.limit = limit_seconds(v); }},
            file_option("csv", o.csv),
            file_option("html", o.html),
            file_option("svg", o.svg),
        },
        usage_text, "check");
    o.programs.assign(argv + first, argv + argc);
    if (o.programs.empty())
        bad_usage("check", "no program given");
    return o;
}

// The programs that the options name, each with its shop, once they are
// found; nothing is run yet.
std::vector<Checked> chosen_programs(const CheckOptions &o) {
    std::vector<Checked> checked;
    for (const std::string &name : o.programs) {
        Checked c;
        c.program = name;
        c.shop = choose_shop(name, c.path, o.as);
        checked.push_back(std::move(c));
    }
    return checked;
}

// Explores every program, jobs of them at once, each in a thread of its
// own that runs one schedule after another; counts in done the schedules
// run, for the progress line and a signal's line. A program whose
// exploration paintshop_sim could not carry out keeps its failure.
void explore_all(std::vector<Checked> &checked, long jobs,
                 const std::string &sim, double limit, long schedules,
                 std::atomic<long> &done,
                 std::vector<std::optional<Failure>> &failures) {
    Progress progress(checked.size() * static_cast<size_t>(schedules), "check",
                      "schedules");
    std::mutex shown;
    std::atomic<size_t> next{0};
    // Each program is started once in a fork server of its own thread and
    // forked for each of its schedules.
    Runner runner = served_runner(sim, limit);
    auto work = [&] {
        for (size_t k; (k = next++) < checked.size();) {
            Checked &c = checked[k];
            long counted = 0;
            Exploration what;
            what.shop = c.shop;
            what.program = c.path;
            what.schedules = schedules;
            what.limit = limit;
            what.progress = [&](long n) {
                long now = done += n - counted;
                counted = n;
                std::lock_guard<std::mutex> held(shown);
                progress.update(static_cast<size_t>(now));
            };
            try {
                c.finding = explore(what, runner);
            } catch (const Failure &f) {
                failures[k] = f;
            }
        }
    };
    std::vector<std::thread> threads;
    size_t at_once = std::min(checked.size(), static_cast<size_t>(jobs));
    for (size_t t = 1; t < at_once; t++)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    progress.clear();
}

// The first program that failed, in the order given; null if none did.
const Checked *first_failed(const std::vector<Checked> &checked) {
    for (const Checked &c : checked)
        if (failed(c))
            return &c;
    return nullptr;
}

// Checks the programs, writes the outputs and the report; returns the
// exit status.
int make_check(const CheckOptions &o, std::vector<Checked> &checked) {
    std::string sim = beside_me("paintshop_sim", "sim");
    std::atomic<long> done{0};
    take_signals(
        [&done, total = static_cast<long>(checked.size()) * o.schedules] {
            return "check stopped after " + std::to_string(done) + " of " +
                   std::to_string(total) + " schedules";
        });
    signal(SIGPIPE, SIG_IGN);
    check_distinct({{"--csv", o.csv}, {"--html", o.html}, {"--svg", o.svg}});
    Output csv = prepare(o.csv), html = prepare(o.html), svg = prepare(o.svg);

    std::vector<std::optional<Failure>> failures(checked.size());
    explore_all(checked, o.jobs, sim, o.limit, o.schedules, done, failures);
    for (const std::optional<Failure> &f : failures)
        if (f) {
            remove_temporaries();
            die(EXIT_CANNOT_RUN, f->what, f->reason);
        }

    finish(csv,
           [&](std::ostream &out) { write_check_csv(out, checked, o.limit); });
    finish(html, [&](std::ostream &out) { write_html(out, checked, o.limit); });
    const Checked *first = first_failed(checked);
    if (first != nullptr)
        finish(svg,
               [&](std::ostream &out) { write_svg(out, failing_run(*first)); });
    // With no failure there is no timeline to draw, and the file is left
    // as it was.
    remove_temporaries();
    std::ostringstream report;
    write_report(report, checked, o.limit);
    std::string text = report.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    check_standard_output();
    settle();
    if (first == nullptr && !o.svg.empty())
        std::fprintf(stderr,
                     "paintshop_lab: --svg %s: no program failed; no "
                     "timeline drawn\n",
                     o.svg.c_str());
    if (first != nullptr)
        return EXIT_BROKEN;
    for (const Checked &c : checked)
        if (c.finding.verdict == Finding::Verdict::not_checked)
            return EXIT_NOT_CHECKED;
    return 0;
}

} // namespace

int check_command(int argc, char **argv) {
    CheckOptions options = read_check_options(argc, argv);
    std::vector<Checked> checked = chosen_programs(options);
    return make_check(options, checked);
}

} // namespace paintshop::lab
