// bench: what a run of each paint shop costs, beside the floor. A shop should
// cost little more than its sleeps: threads blocked on condition variables,
// no busy waiting, and no cost that grows while the parts wait.
//
// Every program runs on libfaketime's accelerated clock, with its output on a
// pseudo-terminal as in a terminal, and the kernel's accounting of the ended
// child (wait4) gives its CPU time, peak resident memory and context
// switches; nothing inside the programs is timed. Two floors run the same
// way: an empty program, and one that starts as many threads as the shop has
// parts, each sleeping once. The endless shop runs for a fixed stretch of
// shop time and is then stopped with SIGTERM; it also runs for 1, 2, 4 and 8
// shop minutes, to show that its cost follows its events and not the time it
// waits. Last, one shop and the floors run once in real time, which shows
// how long after its last line the process is gone.
//
// Then every shop runs in simulation, under paintshop_sim, beside its run on
// the real clock. In simulation a run costs only its own work and that of
// the runtime, so its CPU time is set against that of the same shop really
// sleeping; the runs per second of one core say what a search over many
// schedules can afford; and one shop-hour of the endless shop says how long
// a long narrative takes to make. Both kinds of run are pinned to one core,
// and the bench drains their terminals from another.
//
// Usage: bench [-r RUNS] [-s SPEEDUP] FAKETIME_LIBRARY SIMULATOR EMPTY_FLOOR
//              THREADS_FLOOR PARITY RANDOM FAIR ENDLESS

#include "cmdutil/child.hpp"

#include <algorithm>
#include <cmath>
#include <ctype.h>
#include <errno.h>
#include <error.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace cmdutil = paintshop::cmdutil;

constexpr const char *CLOCK_START = "2026-03-01 08:00:00";
// Shop seconds after which a shop that should end by itself has hung.
constexpr double LIMIT = 900;
constexpr double ENDLESS_STRETCH = 120; // shop seconds in the main table
constexpr int GROWTH_MINUTES[] = {1, 2, 4, 8};
constexpr int GROWTH_RUNS = 3;

// In simulation every shop runs with the seeds 0 to SIM_SEEDS - 1, in
// SIM_PASSES passes over them, back to back; the spread of the passes shows
// what the other work on the machine takes from one core.
constexpr int SIM_SEEDS = 50;
constexpr int SIM_PASSES = 3;
// Real seconds after which a run in simulation has hung: one takes
// milliseconds, and the runtime reports a deadlock instead of waiting.
constexpr double SIM_LIMIT = 60;
// The endless shop's stretch, in real seconds on the real clock and in
// virtual seconds in simulation, both ended by SIGTERM.
constexpr double REAL_STRETCH = 60;
constexpr double SHOP_HOUR = 3600;
constexpr int SHOP_HOUR_RUNS = 5;
// What simulation should cost at most: CPU time against the real clock's,
// and real seconds for one shop-hour.
constexpr double CPU_GOAL = 2;
constexpr double SHOP_HOUR_GOAL = 1;
// How far into a second the real runs start, so that a shop that seeds its
// generator from the clock as it starts reads the second that the bench read.
constexpr long ALIGN_NS = 10'000'000;

struct Program {
    const char *name;
    std::string path;
    long threads; // part threads, which the threads floor starts as well
    bool endless;
    bool seeded; // it seeds its generator from the calendar clock
};

// What one run cost, from the kernel's accounting of the ended child.
struct Run {
    double cpu_ms = 0;      // user and system time of all its threads
    double rss_kib = 0;     // peak resident memory
    double voluntary = 0;   // context switches: a thread blocked
    double involuntary = 0; // context switches: a thread was preempted
    double lines = 0;       // narrative lines
    double last_line_s = 0; // real seconds from start to the last line
    double gone_s = 0;      // real seconds from start until it was reaped
};

std::string faketime_library;
std::string simulator;
int speedup = 20;
int runs = 5;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The child's environment: ours, on the accelerated clock or the real one.
std::vector<std::string> environment(bool accelerated) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++)
        if (strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            strncmp(*e, "FAKETIME", 8) != 0)
            env.emplace_back(*e);
    if (accelerated) {
        env.push_back("LD_PRELOAD=" + faketime_library);
        env.push_back(std::string("FAKETIME=@") + CLOCK_START + " x" +
                      std::to_string(speedup));
    }
    return env;
}

// How a run is made and how it must end. A run that must end by itself is
// sent SIGTERM at its deadline only because it has hung, which fails it.
struct Launch {
    std::vector<std::string> argv;
    bool accelerated = false; // on libfaketime's clock
    int core = -1;            // the one core that it may run on, or -1
    double deadline = LIMIT;  // real seconds until the bench sends SIGTERM
    bool stopped = false;     // that SIGTERM is how the run is meant to end
    int signal = 0;           // the signal it must die of; 0: exit with 0
};

// A started run, whose terminal the bench drains until the last writer is
// gone. The master end stays open until the child is reaped: closing it
// earlier would hang up a child that is still on its way out.
struct Child {
    Launch launch;
    double begin = 0;
    pid_t pid = 0;
    int master = -1; // the pseudo-terminal's master end
    bool drained = false;
    bool signalled = false;
    Run run;
};

std::string command(const std::vector<std::string> &argv) {
    std::string line;
    for (const std::string &a : argv)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

bool pin(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Starts the program with its standard output on a new pseudo-terminal,
// in a session of its own, and on its core if it has one.
Child start(const Launch &launch) {
    Child c;
    c.launch = launch;
    c.begin = now();
    cmdutil::Spawn spawn;
    spawn.argv = launch.argv;
    spawn.env = environment(launch.accelerated);
    spawn.out = cmdutil::Sink::terminal;
    spawn.err = cmdutil::Sink::inherit;
    spawn.own_session = true;
    spawn.cpu = launch.core;
    spawn.by_fork = true; // for the peak RSS of the program, not the bench's
    try {
        cmdutil::Started started = cmdutil::spawn(spawn);
        c.pid = started.pid;
        c.master = started.out;
    } catch (const cmdutil::ChildError &e) {
        error(EXIT_FAILURE, e.error, "%s", e.action.c_str());
    }
    return c;
}

// Reads what the child has written and counts its lines; false once the
// last writer is gone.
bool take(Child &c) {
    char buffer[4096];
    ssize_t got = read(c.master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0)
        return false; // EIO: the last writer is gone
    long ends = std::count(buffer, buffer + got, '\n');
    if (ends > 0) {
        c.run.lines += static_cast<double>(ends);
        c.run.last_line_s = now() - c.begin;
    }
    return true;
}

// Sends SIGTERM to every child whose deadline has passed, and returns the
// milliseconds until the next deadline of the others, or -1 if none is due.
int deadlines(std::vector<Child> &children) {
    double next = -1;
    for (Child &c : children) {
        if (c.drained || c.signalled)
            continue;
        double left = c.launch.deadline - (now() - c.begin);
        if (left <= 0) {
            kill(c.pid, SIGTERM);
            c.signalled = true;
        } else if (next < 0 || left < next) {
            next = left;
        }
    }
    return next < 0 ? -1 : static_cast<int>(ceil(next * 1000));
}

// Drains the terminals of children that run at the same time until every
// one of them is gone.
void drain(std::vector<Child> &children) {
    for (;;) {
        int timeout = deadlines(children);
        std::vector<pollfd> fds;
        std::vector<Child *> owners;
        for (Child &c : children)
            if (!c.drained) {
                fds.push_back({c.master, POLLIN, 0});
                owners.push_back(&c);
            }
        if (fds.empty())
            return;
        if (poll(fds.data(), fds.size(), timeout) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); i++)
            if (fds[i].revents != 0 && !take(*owners[i]))
                owners[i]->drained = true;
    }
}

// Reaps a drained child, fails the bench unless it ended as it should, and
// returns what its run cost.
Run finish(Child &c) {
    int status;
    rusage use;
    while (wait4(c.pid, &status, 0, &use) < 0)
        if (errno != EINTR)
            error(EXIT_FAILURE, errno, "cannot wait for %s",
                  c.launch.argv[0].c_str());
    c.run.gone_s = now() - c.begin;
    close(c.master);

    int signal = c.launch.signal;
    bool expected = signal != 0
                        ? WIFSIGNALED(status) && WTERMSIG(status) == signal
                        : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!expected || (c.signalled && !c.launch.stopped))
        error(EXIT_FAILURE, 0, "%s did not end as it should",
              command(c.launch.argv).c_str());

    auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    Run r = c.run;
    r.cpu_ms = ms(use.ru_utime) + ms(use.ru_stime);
    r.rss_kib = static_cast<double>(use.ru_maxrss);
    r.voluntary = static_cast<double>(use.ru_nvcsw);
    r.involuntary = static_cast<double>(use.ru_nivcsw);
    return r;
}

Run run(const Launch &launch) {
    std::vector<Child> children = {start(launch)};
    drain(children);
    return finish(children[0]);
}

// Runs the program once. An endless shop is sent SIGTERM after stop shop
// seconds; any other must end by itself, with status 0, within the limit.
Run measure(const std::vector<std::string> &argv, bool accelerated,
            double stop) {
    double scale = accelerated ? speedup : 1;
    Launch launch;
    launch.argv = argv;
    launch.accelerated = accelerated;
    launch.deadline = (stop > 0 ? stop : LIMIT) / scale;
    launch.stopped = stop > 0;
    launch.signal = stop > 0 ? SIGTERM : 0;
    return run(launch);
}

// The median and the range of one figure over several runs.
struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

Spread spread(const std::vector<Run> &rs, double Run::*field) {
    std::vector<double> v;
    for (const Run &r : rs)
        v.push_back(r.*field);
    return spread(v);
}

std::vector<Run> repeat(int times, const std::vector<std::string> &argv,
                        bool accelerated, double stop) {
    std::vector<Run> rs;
    for (int i = 0; i < times; i++)
        rs.push_back(measure(argv, accelerated, stop));
    return rs;
}

std::string fixed(double value, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "median (low–high)", with the given number of decimals.
std::string cell(Spread s, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", decimals, s.median,
             decimals, s.low, decimals, s.high);
    return text;
}

std::string ratio(double value, double floor) {
    return floor > 0 ? fixed(value / floor, 2) : "–";
}

std::string per_line(Spread count, Spread lines) {
    return lines.median > 0 ? fixed(count.median / lines.median, 2) : "–";
}

struct Floors {
    Spread cpu, rss;
};

Floors floors_of(const std::vector<Run> &rs) {
    return {spread(rs, &Run::cpu_ms), spread(rs, &Run::rss_kib)};
}

// One row of a table of runs against the two floors.
void row(const std::string &name, long threads, const std::vector<Run> &rs,
         Floors empty, Floors nap) {
    Spread cpu = spread(rs, &Run::cpu_ms), rss = spread(rs, &Run::rss_kib),
           vol = spread(rs, &Run::voluntary),
           invol = spread(rs, &Run::involuntary),
           lines = spread(rs, &Run::lines);
    printf("| %s | %ld | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
           name.c_str(), threads, cell(lines, 0).c_str(), cell(cpu, 1).c_str(),
           ratio(cpu.median, empty.cpu.median).c_str(),
           ratio(cpu.median, nap.cpu.median).c_str(), cell(rss, 0).c_str(),
           ratio(rss.median, empty.rss.median).c_str(),
           ratio(rss.median, nap.rss.median).c_str(), cell(vol, 0).c_str(),
           cell(invol, 0).c_str(), per_line(vol, lines).c_str());
}

void table_head() {
    printf("| program | threads | lines | CPU ms | × empty | × threads | peak "
           "RSS KiB | × empty | × threads | voluntary switches | involuntary "
           "switches | wake-ups per line |\n");
    printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
}

std::vector<std::string> nap_argv(const std::string &floor, long threads) {
    return {floor, std::to_string(threads), "1"};
}

void machine() {
    utsname u;
    uname(&u);
    std::string cpu = "unknown processor";
    if (FILE *info = fopen("/proc/cpuinfo", "r")) {
        char line[256];
        while (fgets(line, sizeof line, info) != nullptr)
            if (strncmp(line, "model name", 10) == 0) {
                const char *colon = strchr(line, ':');
                cpu = colon != nullptr ? colon + 2 : line;
                cpu.erase(cpu.find_last_not_of(" \n") + 1);
                break;
            }
        fclose(info);
    }
    printf("Machine: %s, %ld cores, Linux %s (%s)\n\n", cpu.c_str(),
           sysconf(_SC_NPROCESSORS_ONLN), u.release, u.machine);
}

// The threads floor for each number of threads that a shop starts.
struct NapFloor {
    long threads;
    Floors floors;
};

const Floors *nap_floor(const std::vector<NapFloor> &naps, long threads) {
    for (const NapFloor &n : naps)
        if (n.threads == threads)
            return &n.floors;
    return nullptr;
}

void accelerated(const std::vector<Program> &shops, const std::string &empty,
                 const std::string &nap) {
    printf("### On the accelerated clock (×%d), %d runs each: median "
           "(min–max)\n\n",
           speedup, runs);
    printf("Floors: `empty` does nothing; `threads N` starts N threads that "
           "each sleep 1 s once. The endless shop is stopped after %.0f shop "
           "seconds.\n\n",
           ENDLESS_STRETCH);
    table_head();
    std::vector<Run> e = repeat(runs, {empty}, true, 0);
    Floors empty_floor = floors_of(e);
    row("empty", 0, e, empty_floor, empty_floor);

    std::vector<NapFloor> naps;
    for (const Program &p : shops) {
        if (nap_floor(naps, p.threads) != nullptr)
            continue;
        std::vector<Run> n = repeat(runs, nap_argv(nap, p.threads), true, 0);
        naps.push_back({p.threads, floors_of(n)});
        row("threads " + std::to_string(p.threads), p.threads, n, empty_floor,
            naps.back().floors);
    }
    for (const Program &p : shops) {
        std::vector<Run> s =
            repeat(runs, {p.path}, true, p.endless ? ENDLESS_STRETCH : 0);
        row(p.name, p.threads, s, empty_floor, *nap_floor(naps, p.threads));
    }
    printf("\n");
    fflush(stdout);
}

void growth(const Program &endless) {
    printf("### %s by shop time (×%d), %d runs each: median (min–max)\n\n",
           endless.name, speedup, GROWTH_RUNS);
    printf("| shop minutes | lines | CPU ms | CPU µs per line | voluntary "
           "switches per line | CPU ms per shop minute |\n");
    printf("|--:|--:|--:|--:|--:|--:|\n");
    for (int minutes : GROWTH_MINUTES) {
        std::vector<Run> rs =
            repeat(GROWTH_RUNS, {endless.path}, true, minutes * 60.0);
        Spread cpu = spread(rs, &Run::cpu_ms), lines = spread(rs, &Run::lines),
               vol = spread(rs, &Run::voluntary);
        printf("| %d | %s | %s | %s | %s | %s |\n", minutes,
               cell(lines, 0).c_str(), cell(cpu, 1).c_str(),
               fixed(cpu.median * 1000 / lines.median, 1).c_str(),
               per_line(vol, lines).c_str(),
               fixed(cpu.median / minutes, 2).c_str());
        fflush(stdout);
    }
    printf("\n");
}

void real_time(const Program &shop, const std::string &empty,
               const std::string &nap) {
    printf("### In real time: the floors %d runs each, %s once\n\n", runs,
           shop.name);
    table_head();
    std::vector<Run> e = repeat(runs, {empty}, false, 0);
    Floors empty_floor = floors_of(e);
    row("empty", 0, e, empty_floor, empty_floor);
    std::vector<Run> n = repeat(runs, nap_argv(nap, shop.threads), false, 0);
    Floors nap_floor = floors_of(n);
    row("threads " + std::to_string(shop.threads), shop.threads, n, empty_floor,
        nap_floor);
    std::vector<Run> s = repeat(1, {shop.path}, false, 0);
    row(shop.name, shop.threads, s, empty_floor, nap_floor);
    printf("\n%s: last line at %.3f s, process gone at %.3f s: %.1f ms "
           "beyond its last event.\n",
           shop.name, s[0].last_line_s, s[0].gone_s,
           (s[0].gone_s - s[0].last_line_s) * 1000);
}

// The core that the runs in simulation and on the real clock are pinned to,
// and how busy it was with other work when the bench chose it.
int core = -1;
double core_busy = 0;

// How long every core has been busy, and how long it has been up, in clock
// ticks, from /proc/stat; indexed by the core's number. Without /proc/stat
// every core reads as idle, and the first that the bench may use is chosen.
struct Ticks {
    double busy = 0, total = 0;
};

std::vector<Ticks> ticks() {
    std::vector<Ticks> t(CPU_SETSIZE);
    FILE *stat = fopen("/proc/stat", "r");
    if (stat == nullptr)
        return t;
    char line[512];
    while (fgets(line, sizeof line, stat) != nullptr) {
        // The first line sums the cores, with a blank in place of a number.
        if (strncmp(line, "cpu", 3) != 0 ||
            !isdigit(static_cast<unsigned char>(line[3])))
            continue;
        int n;
        double v[8] = {};
        if (sscanf(line, "cpu%d %lf %lf %lf %lf %lf %lf %lf %lf", &n, &v[0],
                   &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) < 5 ||
            n < 0 || n >= CPU_SETSIZE)
            continue;
        double idle = v[3] + v[4]; // idle and waiting for I/O
        for (double x : v)
            t[n].total += x;
        t[n].busy = t[n].total - idle;
    }
    fclose(stat);
    return t;
}

// The cores that the bench may use, the idlest first, by how busy each was
// over the last half second; busy gets the share of each, by core number.
std::vector<int> idlest_cores(std::vector<double> *busy) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        error(EXIT_FAILURE, errno, "cannot read the bench's cores");
    std::vector<Ticks> before = ticks();
    usleep(500'000);
    std::vector<Ticks> after = ticks();
    std::vector<int> allowed;
    busy->assign(CPU_SETSIZE, 0);
    for (int i = 0; i < CPU_SETSIZE; i++) {
        double total = after[i].total - before[i].total;
        (*busy)[i] = total > 0 ? (after[i].busy - before[i].busy) / total : 0;
        if (CPU_ISSET(i, &set))
            allowed.push_back(i);
    }
    std::stable_sort(allowed.begin(), allowed.end(),
                     [&](int a, int b) { return (*busy)[a] < (*busy)[b]; });
    return allowed;
}

// Chooses the two idlest cores: the runs go on the first, and the bench
// pins itself to the second, so that draining a terminal takes nothing from
// the run that writes to it. Other work on the machine can still share the
// runs' core, which is why the figures are medians.
void set_cores() {
    std::vector<double> busy;
    std::vector<int> idlest = idlest_cores(&busy);
    core = idlest[0];
    core_busy = busy[core];
    int bench_core = idlest.size() > 1 ? idlest[1] : core;
    if (!pin(bench_core))
        error(EXIT_FAILURE, errno, "cannot pin the bench to core %d",
              bench_core);
}

// Waits until just after the next second begins and returns that second. A
// shop started now seeds its generator from it, as its runs in simulation
// are told to.
time_t next_second() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    timespec at = {t.tv_sec + 1, ALIGN_NS};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) ==
           EINTR)
        continue;
    return at.tv_sec;
}

std::string utc(time_t seconds) {
    tm t;
    gmtime_r(&seconds, &t);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &t);
    return text;
}

// A run of the shop in simulation from the given date, under the schedule
// of the given seed. The endless shop is sent the signal at the given
// virtual second, and must die of it.
Launch simulated(const Program &p, time_t date, int seed, double stop,
                 int signal) {
    Launch launch;
    launch.argv = {simulator, "--start=@" + std::to_string(date),
                   "--seed=" + std::to_string(seed)};
    if (p.endless)
        launch.argv.push_back("--stop=" + fixed(stop, 0) + ":" +
                              std::to_string(signal));
    launch.argv.insert(launch.argv.end(), {"--", p.path});
    launch.core = core;
    launch.deadline = SIM_LIMIT;
    launch.signal = p.endless ? signal : 0;
    return launch;
}

// A run of the shop on the real clock, really sleeping; the endless shop is
// stopped with SIGTERM after its stretch.
Launch real_clock(const Program &p) {
    Launch launch;
    launch.argv = {p.path};
    launch.core = core;
    if (p.endless) {
        launch.deadline = REAL_STRETCH;
        launch.stopped = true;
        launch.signal = SIGTERM;
    }
    return launch;
}

// Runs every shop once on the real clock, all at the same time from the
// start of the same second, which it returns in date. Running them together
// costs one stretch of real time instead of four, and they sleep nearly all
// of it, so they hardly share the core.
std::vector<Run> real_runs(const std::vector<Program> &shops, time_t *date) {
    *date = next_second();
    std::vector<Child> children;
    for (const Program &p : shops)
        children.push_back(start(real_clock(p)));
    drain(children);
    std::vector<Run> rs;
    for (Child &c : children)
        rs.push_back(finish(c));
    return rs;
}

// The runs of one shop in simulation: each pass runs every seed once, back
// to back, and takes the real time that it took.
struct Passes {
    std::vector<Run> runs;
    std::vector<double> wall_s;
};

Passes simulate(const Program &p, time_t date) {
    Passes ps;
    for (int pass = 0; pass < SIM_PASSES; pass++) {
        double begin = now();
        for (int seed = 0; seed < SIM_SEEDS; seed++)
            ps.runs.push_back(
                run(simulated(p, date, seed, REAL_STRETCH, SIGTERM)));
        ps.wall_s.push_back(now() - begin);
    }
    return ps;
}

// What the shop draws from, the same in simulation as on the real clock.
std::string draws(const Program &p, time_t date) {
    return p.seeded ? "srand(" + std::to_string(date) + ")" : "rand() unseeded";
}

std::string stretch(const Program &p) {
    return p.endless ? fixed(REAL_STRETCH, 0) + " s, then SIGTERM"
                     : "to its end";
}

std::string goal(bool met) {
    return met ? "met" : "missed";
}

// What the two kinds of run share, and what they cannot.
void against_real_notes() {
    printf("Both pinned to core %d, the idlest when the bench chose it "
           "(%.0f%% busy with other work), with their output on a "
           "pseudo-terminal. "
           "In simulation the seeds 0–%d, %d passes (%d runs): median "
           "(min–max); on the real clock, really sleeping, one run of each "
           "shop, all four at once.\n\n",
           core, core_busy * 100, SIM_SEEDS - 1, SIM_PASSES,
           SIM_SEEDS * SIM_PASSES);
    printf("Both start the calendar clock at the same second, the real runs "
           "%ld ms into it, and so draw the same values: from srand of that "
           "second or from the generator that is never seeded. Three things "
           "cannot be matched. The schedule, which decides which part takes "
           "which value and when each thread runs, is the seed's in "
           "simulation and the kernel's on the real clock, so the lines "
           "differ. The monotonic clock, by whose seconds the fair shop "
           "stamps its waits, starts at 0 in simulation and at the machine's "
           "uptime on the real clock. The endless shop is stopped at %.0f s "
           "exactly in simulation and a little later on the real clock.\n\n",
           ALIGN_NS / 1'000'000, REAL_STRETCH);
    printf("Goal: at most %.0f times the real clock's CPU time.\n\n", CPU_GOAL);
}

void against_real(const std::vector<Program> &shops,
                  const std::vector<Passes> &sims, const std::vector<Run> &real,
                  time_t date) {
    printf("### In simulation against the real clock: CPU time of one run\n\n");
    against_real_notes();
    printf("| program | run | clock start | draws | lines in simulation | "
           "lines on the real clock | CPU ms in simulation | CPU ms on the "
           "real clock | simulation / real | goal |\n");
    printf("|---|---|---|---|--:|--:|--:|--:|--:|---|\n");
    for (size_t i = 0; i < shops.size(); i++) {
        Spread cpu = spread(sims[i].runs, &Run::cpu_ms);
        double times = cpu.median / real[i].cpu_ms;
        printf("| %s | %s | %s | %s | %s | %.0f | %s | %.1f | %.2f | %s |\n",
               shops[i].name, stretch(shops[i]).c_str(), utc(date).c_str(),
               draws(shops[i], date).c_str(),
               cell(spread(sims[i].runs, &Run::lines), 0).c_str(),
               real[i].lines, cell(cpu, 1).c_str(), real[i].cpu_ms, times,
               goal(times <= CPU_GOAL).c_str());
    }
    printf("\n");
}

void per_core(const std::vector<Program> &shops,
              const std::vector<Passes> &sims) {
    printf("### In simulation: runs per second on one core, %d passes of %d "
           "runs: median (min–max)\n\n",
           SIM_PASSES, SIM_SEEDS);
    printf("| program | run | wall ms per run | runs per second per core |\n");
    printf("|---|---|--:|--:|\n");
    for (size_t i = 0; i < shops.size(); i++) {
        std::vector<double> ms, rate;
        for (double wall : sims[i].wall_s) {
            ms.push_back(wall * 1000 / SIM_SEEDS);
            rate.push_back(SIM_SEEDS / wall);
        }
        printf("| %s | %s | %s | %s |\n", shops[i].name,
               stretch(shops[i]).c_str(), cell(spread(ms), 2).c_str(),
               cell(spread(rate), 0).c_str());
    }
    printf("\n");
}

void shop_hour(const Program &endless, time_t date) {
    std::vector<Run> rs;
    for (int seed = 0; seed < SHOP_HOUR_RUNS; seed++)
        rs.push_back(run(simulated(endless, date, seed, SHOP_HOUR, SIGINT)));
    Spread wall = spread(rs, &Run::gone_s);
    printf("### One shop-hour of %s in simulation, seeds 0–%d: median "
           "(min–max)\n\n",
           endless.name, SHOP_HOUR_RUNS - 1);
    printf("Stopped with SIGINT at %.0f shop seconds, pinned to core %d. "
           "Goal: at most %.0f s of real time.\n\n",
           SHOP_HOUR, core, SHOP_HOUR_GOAL);
    printf("| shop seconds | lines | wall s | CPU ms | shop seconds per wall "
           "second | goal |\n");
    printf("|--:|--:|--:|--:|--:|---|\n");
    printf("| %.0f | %s | %s | %s | %.0f | %s |\n\n", SHOP_HOUR,
           cell(spread(rs, &Run::lines), 0).c_str(), cell(wall, 3).c_str(),
           cell(spread(rs, &Run::cpu_ms), 1).c_str(), SHOP_HOUR / wall.median,
           goal(wall.median <= SHOP_HOUR_GOAL).c_str());
}

void simulation(const std::vector<Program> &shops) {
    set_cores();
    time_t date;
    std::vector<Run> real = real_runs(shops, &date);
    std::vector<Passes> sims;
    for (const Program &p : shops)
        sims.push_back(simulate(p, date));
    printf("\n");
    against_real(shops, sims, real, date);
    per_core(shops, sims);
    shop_hour(shops[3], date);
}

[[noreturn]] void usage() {
    error(2, 0,
          "usage: bench [-r RUNS] [-s SPEEDUP] FAKETIME_LIBRARY SIMULATOR "
          "EMPTY_FLOOR THREADS_FLOOR PARITY RANDOM FAIR ENDLESS");
    abort();
}

} // namespace

int main(int argc, char *argv[]) {
    program_invocation_name = program_invocation_short_name;
    for (int c; (c = getopt(argc, argv, "r:s:")) != -1;) {
        if (c == 'r')
            runs = atoi(optarg);
        else if (c == 's')
            speedup = atoi(optarg);
        else
            usage();
    }
    if (argc - optind != 8 || runs < 1 || speedup < 1)
        usage();
    char **a = argv + optind;
    faketime_library = a[0];
    simulator = a[1];
    a += 2;
    std::vector<Program> shops = {{"paintshop_parity", a[2], 5, false, true},
                                  {"paintshop_random", a[3], 5, false, false},
                                  {"paintshop_fair", a[4], 6, false, true},
                                  {"paintshop_endless", a[5], 10, true, false}};

    machine();
    accelerated(shops, a[0], a[1]);
    growth(shops[3]);
    // The random shop is never seeded, so its real-time run is the same
    // from one benchmark to the next.
    real_time(shops[1], a[0], a[1]);
    // Last, as it pins the bench to a core of its own.
    simulation(shops);

    if (fflush(stdout) != 0 || ferror(stdout))
        error(EXIT_FAILURE, errno, "write error");
    return 0;
}
