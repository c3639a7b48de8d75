#include "compare.hpp"

#include "chart.hpp"
#include "cli.hpp"
#include "csv.hpp"
#include "figures.hpp"
#include "run.hpp"
#include "signals.hpp"

#include "cmdutil/child.hpp"
#include "cmdutil/command_line.hpp"
#include "cmdutil/temporary.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace paintshop::lab {

namespace {

constexpr long DEFAULT_RUNS = 1000;
constexpr long MOST_RUNS = 100000;

const char *const usage_text =
    "Usage: paintshop_lab compare [SHOP...] [OPTION...]\n"
    "Run each shop many times in simulation and compare what their policies\n"
    "cost: waits, busy stations, fairness, order. SHOP is parity, random,\n"
    "fair, endless or the path of a shop's program; all four if none.\n"
    "\n"
    "  -n, --runs=N       runs of each shop, 1 to 100000 (default 1000)\n"
    "  -f, --for=SECONDS  how long each run of the endless shop lasts\n"
    "                       (default 300)\n"
    "  -j, --jobs=N       runs at once (default: twice the number of cores)\n"
    "  -s, --seed=N       the first run's seed; run k has seed N+k and starts\n"
    "                       k seconds after 2026-01-01 00:00:00 (default 0)\n"
    "  -l, --limit=SECONDS\n"
    "                     the real time that a run may take before it is\n"
    "                       killed as stalled (default 60)\n"
    "      --csv=FILE     write the figures as CSV, one row per figure\n"
    "      --svg=FILE     write a chart of the waits as an SVG picture\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "A run that does not end as a run of its shop ends is left out of the\n"
    "figures, and said to be.\n"
    "\n"
    "Exit status: 0 every run kept every rule, 1 a run broke a rule or did\n"
    "not end as it should, 2 usage error, 3 a program cannot be found or run,\n"
    "4 an output cannot be written, 128+N ended by signal N (SIGINT,\n"
    "SIGTERM, SIGHUP).\n";

struct Shops {
    std::vector<const Shop *> shops;
    std::vector<std::string> programs;
};

// The runs to make: each shop's, one after the other, run i of a shop with
// the seed first_seed + i and its clock i seconds after the default start,
// so that the shops that seed their draws from the clock draw anew.
struct Plan {
    Shops shops;
    long runs;
    std::uint64_t first_seed;
    double for_seconds;

    size_t size() const {
        return shops.shops.size() * static_cast<size_t>(runs);
    }
    size_t shop_of(size_t job) const {
        return job / static_cast<size_t>(runs);
    }
    Run run(size_t job) const {
        Run r;
        size_t i = job % static_cast<size_t>(runs);
        r.shop = shops.shops[shop_of(job)];
        r.program = shops.programs[shop_of(job)];
        r.seed = first_seed + i;
        r.start = DEFAULT_START + static_cast<long long>(i);
        r.for_seconds = for_seconds;
        return r;
    }
};

// The directory of the runs' records, removed with them at the end.
class Records {
  public:
    Records()
        : dir_([] {
              std::optional<std::string> name =
                  cmdutil::temporary_directory("paintshop_lab");
              if (!name)
                  die(EXIT_CANNOT_RUN,
                      "cannot create a directory in " +
                          cmdutil::temporary_folder(),
                      std::strerror(errno));
              return *name;
          }) {}
    std::string file(size_t job) const {
        return dir() + "/" + std::to_string(job);
    }
    // The file of the job's standard error, which holds the runtime's
    // report.
    std::string report(size_t job) const {
        return file(job) + ".err";
    }
    const std::string &dir() const {
        return dir_.path();
    }

  private:
    Temporary dir_; // removed with what is in it at the end, or at a signal
};

// The runs of a shop that went wrong in one way: how many, and the one of
// them with the lowest number, which the verdict names, whatever order the
// runs ended in.
struct Failed {
    long count = 0;
    size_t job = 0;
    std::string again; // the command that makes it again
    std::string verdict;
    std::string report; // paintshop_sim's own lines of its standard error

    void note(size_t j, const Run &run, const std::string &shop, double limit) {
        if (count++ > 0 && j > job)
            return;
        job = j;
        again = again_command(run, shop, limit, Again::by_seed);
        verdict = run.verdict;
        report = sim_report(run);
    }
};

// What went wrong in the runs of a shop: a rule broken in a run that ended
// as the shop's runs end, which is measured with the others, and a run
// that did not end so (a deadlock, a call that the runtime refused, a
// stall), which is not: its figures would be those of a run cut short.
struct ShopFailures {
    Failed broken;
    Failed cut_off;
};

// Spreads the runs over the cores. paintshop_sim keeps a run on the core it
// starts on, and two runs started on one core would stay there together
// while another idles; so each run starts from the core that has the fewest
// runs, as a child takes its parent's cores with it.
class Cores {
  public:
    Cores() {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
                if (CPU_ISSET(cpu, &set))
                    load_[cpu] = 0;
        all_ = set;
    }
    ~Cores() {
        sched_setaffinity(0, sizeof all_, &all_);
    }
    Cores(const Cores &) = delete;
    Cores &operator=(const Cores &) = delete;
    // Moves this process to the least loaded core and counts a run on it.
    int take() {
        if (load_.empty())
            return -1;
        auto least = load_.begin();
        for (auto it = load_.begin(); it != load_.end(); ++it)
            if (it->second < least->second)
                least = it;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(least->first, &one);
        sched_setaffinity(0, sizeof one, &one);
        least->second++;
        return least->first;
    }
    void give_back(int cpu) {
        if (load_.count(cpu) != 0)
            load_[cpu]--;
    }

  private:
    std::map<int, int> load_; // runs on each core that this process may use
    cpu_set_t all_;
};

// A run under way: its job, the core it started on, and when its real
// time is up.
struct Running {
    size_t job;
    int cpu;
    std::chrono::steady_clock::time_point deadline;
};

// Waits for a run to end, or for the first one's time to be up, and kills
// that one then; returns the run, to be reaped, and whether it was killed.
std::pair<pid_t, bool> next_ended(const std::map<pid_t, Running> &running) {
    auto first = std::min_element(
        running.begin(), running.end(), [](const auto &a, const auto &b) {
            return a.second.deadline < b.second.deadline;
        });
    std::vector<pid_t> pids;
    for (const auto &r : running)
        pids.push_back(r.first);
    double left = std::chrono::duration<double>(
                      first->second.deadline - std::chrono::steady_clock::now())
                      .count();
    pid_t pid;
    try {
        // A run that stopped itself would wait for good: continued, it
        // goes on, or paintshop_sim ends it if it is past its stop.
        pid = cmdutil::wait_any(pids, std::max(left, 0.0), true);
    } catch (const cmdutil::ChildError &e) {
        throw Failure{e.action, std::strerror(e.error)};
    }
    if (pid >= 0)
        return {pid, false};
    cmdutil::kill_child(first->first);
    return {first->first, true};
}

// Starts the job's run, its record and its report going to files of
// records.
pid_t start_job(const Plan &plan, size_t job, const std::string &sim,
                const Records &records) {
    std::string report = records.report(job);
    int fd =
        open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure{"cannot create a file in " + records.dir(),
                      std::strerror(errno)};
    try {
        pid_t child =
            start(sim_command(plan.run(job), sim, records.file(job)), fd);
        close(fd);
        return child;
    } catch (const Failure &) {
        close(fd);
        std::remove(report.c_str());
        throw;
    }
}

// A file's bytes, and the file removed.
std::string take_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

// Runs every job, jobs at a time, and measures each that ended as a run
// of its shop ends, killing a run whose real time is up as stalled; counts
// in done the runs that are done, for a signal's line. Throws a Failure
// with every run under way killed and reaped, and the records removed.
std::vector<std::optional<RunFigures>>
run_all(const Plan &plan, long at_once, const std::string &sim, double limit,
        std::vector<ShopFailures> &failures, std::atomic<size_t> &done) {
    Records records;
    Progress progress(plan.size(), "compare", "runs");
    std::vector<std::optional<RunFigures>> figures(plan.size());
    std::map<pid_t, Running> running;
    Cores cores;
    size_t next = 0;
    auto record_of = [&](size_t j) { return records.file(j); };
    const auto time =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(limit));
    try {
        while (next < plan.size() || !running.empty()) {
            while (next < plan.size() &&
                   static_cast<long>(running.size()) < at_once) {
                int cpu = cores.take();
                pid_t child = start_job(plan, next, sim, records);
                running[child] = {next, cpu,
                                  std::chrono::steady_clock::now() + time};
                next++;
            }
            auto [pid, killed] = next_ended(running);
            cmdutil::Ending ending = cmdutil::reap(pid);
            size_t j = running[pid].job;
            cores.give_back(running[pid].cpu);
            running.erase(pid);
            Run run = plan.run(j);
            run.report = take_file(records.report(j));
            {
                std::ifstream in(record_of(j));
                conclude(run, ending.raw, in, killed ? stall(limit) : "");
            }
            std::remove(record_of(j).c_str());
            ShopFailures &failed = failures[plan.shop_of(j)];
            const std::string &shop = plan.shops.programs[plan.shop_of(j)];
            if (run.cut_off) {
                failed.cut_off.note(j, run, shop, limit);
            } else {
                figures[j] = measure(*run.shop, run.reading, run.end);
                figures[j]->broken = run.failed;
                if (run.failed)
                    failed.broken.note(j, run, shop, limit);
            }
            progress.update(++done);
        }
    } catch (...) {
        std::vector<pid_t> pids;
        for (const auto &r : running)
            pids.push_back(r.first);
        cmdutil::kill_and_reap(pids);
        progress.clear();
        throw;
    }
    progress.clear();
    return figures;
}

// A figure as the table shows it.
std::string value(double v, const char *format = "%.2f") {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string percent(double share) {
    return value(100 * share, "%.1f %%");
}

// The table of the figures, one column per shop, in at most 100 columns;
// a shop none of whose runs was measured has no figures but its counts.
void print_table(const Shops &s, const std::vector<ShopFigures> &f) {
    auto counts = [&](const char *label, auto cell) {
        std::printf("%-32s", label);
        for (size_t k = 0; k < f.size(); k++)
            std::printf("%17s", cell(*s.shops[k], f[k]).c_str());
        std::printf("\n");
    };
    auto row = [&](const char *label, auto cell) {
        counts(label, [&](const Shop &shop, const ShopFigures &x) {
            return x.runs == 0 ? std::string("-") : cell(shop, x);
        });
    };
    auto spread_rows = [&](const char *title, auto pick, bool ending_only) {
        const char *labels[] = {"mean", "median", "95th percentile", "maximum"};
        for (int r = 0; r < 4; r++) {
            std::string label = r == 0 ? std::string(title) + ": mean"
                                       : std::string("  ") + labels[r];
            row(label.c_str(), [&](const Shop &shop, const ShopFigures &x) {
                if (ending_only && shop.endless)
                    return std::string("-");
                Spread sp = pick(x);
                double v[] = {sp.mean, sp.median, sp.p95, sp.max};
                return value(v[r]);
            });
        }
    };
    counts("", [](const Shop &shop, const ShopFigures &) {
        return std::string(shop.name);
    });
    counts("runs", [](const Shop &, const ShopFigures &x) {
        return std::to_string(x.runs);
    });
    counts("rules broken", [](const Shop &, const ShopFigures &x) {
        return std::to_string(x.broken);
    });
    spread_rows(
        "run length, s", [](const ShopFigures &x) { return x.length; }, true);
    spread_rows(
        "wait for a worker, s",
        [](const ShopFigures &x) { return x.worker_wait; }, false);
    spread_rows(
        "wait for the dryer, s",
        [](const ShopFigures &x) { return x.dryer_wait; }, false);
    row("workers busy", [](const Shop &, const ShopFigures &x) {
        return percent(x.worker_busy);
    });
    row("dryer busy", [](const Shop &, const ShopFigures &x) {
        return percent(x.dryer_busy);
    });
    row("layers per shop-hour", [](const Shop &, const ShopFigures &x) {
        return value(x.layers_per_hour, "%.1f");
    });
    row("fairness (Jain's index)", [](const Shop &, const ShopFigures &x) {
        return value(x.jain, "%.3f");
    });
    row("places given out of order", [](const Shop &, const ShopFigures &x) {
        return std::to_string(x.out_of_order) + " of " +
               std::to_string(x.grants);
    });
    row("parts finished per index: least",
        [](const Shop &shop, const ShopFigures &x) {
            return shop.endless ? std::to_string(x.least_finished) : "-";
        });
    row("  most", [](const Shop &shop, const ShopFigures &x) {
        return shop.endless ? std::to_string(x.most_finished) : "-";
    });
    row("longest single wait, s", [](const Shop &, const ShopFigures &x) {
        return value(x.longest_wait);
    });
}

// The figures as CSV: one row per shop and figure; a shop none of whose
// runs was measured has only its counts.
void write_csv(std::ostream &out, const Shops &s,
               const std::vector<ShopFigures> &f) {
    write_record(out, {"shop", "figure", "value"});
    for (size_t k = 0; k < f.size(); k++) {
        const Shop &shop = *s.shops[k];
        const ShopFigures &x = f[k];
        auto put = [&](const std::string &name, double v) {
            write_record(out, {shop.name, name, value(v, "%.9g")});
        };
        auto put_spread = [&](const std::string &name, const Spread &sp) {
            put(name + "_mean", sp.mean);
            put(name + "_median", sp.median);
            put(name + "_p95", sp.p95);
            put(name + "_max", sp.max);
        };
        put("runs", static_cast<double>(x.runs));
        put("rules_broken", static_cast<double>(x.broken));
        // No figure of no run measured.
        if (x.runs == 0)
            continue;
        if (!shop.endless)
            put_spread("length", x.length);
        put_spread("worker_wait", x.worker_wait);
        put_spread("dryer_wait", x.dryer_wait);
        put("workers_busy", x.worker_busy);
        put("dryer_busy", x.dryer_busy);
        put("layers_per_hour", x.layers_per_hour);
        put("jain", x.jain);
        put("grants", static_cast<double>(x.grants));
        put("out_of_order", static_cast<double>(x.out_of_order));
        if (shop.endless) {
            put("least_finished", static_cast<double>(x.least_finished));
            put("most_finished", static_cast<double>(x.most_finished));
        }
        put("longest_wait", x.longest_wait);
    }
}

// What the command line of compare asks for.
struct CompareOptions {
    std::vector<std::string> shops; // as the command line names them
    long runs = DEFAULT_RUNS;
    long jobs = 1;
    std::optional<double> for_seconds;
    std::uint64_t first_seed = 0;
    double limit = DEFAULT_LIMIT;
    std::string csv, svg; // the outputs' files; empty if not asked
};

// Reads the options of compare, each value checked as it is read.
CompareOptions read_compare_options(int argc, char **argv) {
    CompareOptions o;
    o.jobs = default_jobs();
    int first = read_options(
        argc, argv,
        {
            {"runs", 'n',
             [&](const char *v) { o.runs = whole("--runs", v, 1, MOST_RUNS); }},
            {"for", 'f',
             [&](const char *v) { o.for_seconds = shop_seconds(v); }},
            {"jobs", 'j',
             [&](const char *v) { o.jobs = whole("--jobs", v, 1, MOST_JOBS); }},
            {"seed", 's', [&](const char *v) { o.first_seed = seed(v); }},
            {"limit", 'l', [&](const char *v) { o.limit = limit_seconds(v); }},
            file_option("csv", o.csv),
            file_option("svg", o.svg),
        },
        usage_text, "compare");
    o.shops.assign(argv + first, argv + argc);
    return o;
}

// The shops that the options name, all four if none, once they are found
// and the options are found to go together.
Shops chosen_shops(const CompareOptions &o) {
    Shops s;
    for (const std::string &name : o.shops) {
        std::string program;
        const Shop *shop = choose_shop(name, program);
        for (const Shop *other : s.shops)
            if (other == shop)
                bad_usage(name, "a shop named twice");
        s.shops.push_back(shop);
        s.programs.push_back(program);
    }
    if (s.shops.empty())
        for (const Shop &shop : shops()) {
            std::string program;
            s.shops.push_back(choose_shop(shop.name, program));
            s.programs.push_back(program);
        }
    bool endless = false;
    for (const Shop *shop : s.shops)
        endless = endless || shop->endless;
    if (o.for_seconds && !endless)
        bad_usage("--for", "only the endless shop runs for a given time");
    return s;
}

// Tells of the runs of shop k that went wrong in one way: how many, and the
// first with the command that makes it again, its verdict and the
// runtime's report of it.
void tell(const Shops &s, size_t k, const Failed &f, long runs,
          const char *what) {
    std::fprintf(stderr,
                 "paintshop_lab: %s: %ld of %ld runs %s; the first: %s: %s\n",
                 s.shops[k]->program, f.count, runs, what, f.again.c_str(),
                 f.verdict.c_str());
    std::fputs(f.report.c_str(), stderr);
}

// Makes the runs, writes the outputs and the table, and tells of the
// shops that broke a rule; returns the exit status.
int make_comparison(const CompareOptions &o, const Shops &s) {
    std::string sim = beside_me("paintshop_sim", "sim");
    Plan plan{s, o.runs, o.first_seed, o.for_seconds.value_or(DEFAULT_FOR)};
    std::atomic<size_t> done{0};
    take_signals([&done, total = plan.size()] {
        return "compare stopped after " + std::to_string(done) + " of " +
               std::to_string(total) + " runs";
    });
    signal(SIGPIPE, SIG_IGN);
    check_distinct({{"--csv", o.csv}, {"--svg", o.svg}});
    Output csv = prepare(o.csv), svg = prepare(o.svg);

    std::vector<ShopFailures> failures(s.shops.size());
    std::vector<std::optional<RunFigures>> measured;
    try {
        measured = run_all(plan, o.jobs, sim, o.limit, failures, done);
    } catch (const Failure &f) {
        remove_temporaries();
        die(EXIT_CANNOT_RUN, f.what, f.reason);
    }

    std::vector<ShopFigures> figures;
    for (size_t k = 0; k < s.shops.size(); k++) {
        std::vector<RunFigures> whole;
        for (long i = 0; i < o.runs; i++)
            if (const auto &m = measured[k * static_cast<size_t>(o.runs) +
                                         static_cast<size_t>(i)])
                whole.push_back(*m);
        figures.push_back(summarise(whole));
    }
    finish(csv, [&](std::ostream &out) { write_csv(out, s, figures); });
    finish(svg, [&](std::ostream &out) {
        write_chart(out, s.shops, figures, o.runs, o.first_seed);
    });
    print_table(s, figures);
    check_standard_output();
    settle();
    bool failed = false;
    for (size_t k = 0; k < s.shops.size(); k++) {
        const ShopFailures &f = failures[k];
        if (f.broken.count > 0)
            tell(s, k, f.broken, o.runs, "broke a rule");
        if (f.cut_off.count > 0)
            tell(s, k, f.cut_off, o.runs,
                 "did not end as the shop's runs end and are left out of the "
                 "figures");
        failed = failed || f.broken.count > 0 || f.cut_off.count > 0;
    }
    return failed ? EXIT_BROKEN : 0;
}

} // namespace

int compare_command(int argc, char **argv) {
    CompareOptions options = read_compare_options(argc, argv);
    Shops shops = chosen_shops(options);
    return make_comparison(options, shops);
}

} // namespace paintshop::lab
