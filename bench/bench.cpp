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
// Usage: bench [-r RUNS] [-s SPEEDUP] FAKETIME_LIBRARY EMPTY_FLOOR
//              THREADS_FLOOR PARITY RANDOM FAIR ENDLESS

#include <algorithm>
#include <cmath>
#include <errno.h>
#include <error.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr const char *CLOCK_START = "2026-03-01 08:00:00";
// Shop seconds after which a shop that should end by itself has hung.
constexpr double LIMIT = 900;
constexpr double ENDLESS_STRETCH = 120; // shop seconds in the main table
constexpr int GROWTH_MINUTES[] = {1, 2, 4, 8};
constexpr int GROWTH_RUNS = 3;

struct Program {
    const char *name;
    std::string path;
    long threads; // part threads, which the threads floor starts as well
    bool endless;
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

std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> p;
    for (std::string &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Starts the program with its standard output on a new pseudo-terminal,
// whose master end it returns in master.
pid_t start(std::vector<std::string> argv, bool accelerated, int *master) {
    *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0)
        error(EXIT_FAILURE, errno, "cannot open a pseudo-terminal");
    std::string slave = ptsname(*master);
    std::vector<std::string> env = environment(accelerated);
    std::vector<char *> args = pointers(argv), envp = pointers(env);

    pid_t pid = fork();
    if (pid < 0)
        error(EXIT_FAILURE, errno, "cannot fork");
    if (pid == 0) {
        setsid();
        int out = open(slave.c_str(), O_WRONLY);
        int in = open("/dev/null", O_RDONLY);
        termios raw;
        if (out < 0 || in < 0 || tcgetattr(out, &raw) != 0)
            _exit(127);
        cfmakeraw(&raw); // no carriage returns added to the lines
        tcsetattr(out, TCSANOW, &raw);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Runs the program once. An endless shop is sent SIGTERM after stop shop
// seconds; any other must end by itself, with status 0, within the limit.
Run measure(const std::vector<std::string> &argv, bool accelerated,
            double stop) {
    double scale = accelerated ? speedup : 1;
    double deadline = (stop > 0 ? stop : LIMIT) / scale;
    Run r;
    double begin = now();
    int master;
    pid_t pid = start(argv, accelerated, &master);

    bool signalled = false;
    for (;;) {
        double left = deadline - (now() - begin);
        if (left <= 0 && !signalled) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        pollfd p = {master, POLLIN, 0};
        int timeout = signalled ? -1 : static_cast<int>(ceil(left * 1000));
        if (poll(&p, 1, timeout) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EIO: the last writer is gone
        long ends = std::count(buffer, buffer + got, '\n');
        if (ends > 0) {
            r.lines += static_cast<double>(ends);
            r.last_line_s = now() - begin;
        }
    }

    int status;
    rusage use;
    while (wait4(pid, &status, 0, &use) < 0)
        if (errno != EINTR)
            error(EXIT_FAILURE, errno, "cannot wait for %s", argv[0].c_str());
    r.gone_s = now() - begin;
    close(master);

    bool expected = stop > 0
                        ? WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM
                        : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!expected || (stop == 0 && signalled))
        error(EXIT_FAILURE, 0, "%s did not end as it should", argv[0].c_str());

    auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    r.cpu_ms = ms(use.ru_utime) + ms(use.ru_stime);
    r.rss_kib = static_cast<double>(use.ru_maxrss);
    r.voluntary = static_cast<double>(use.ru_nvcsw);
    r.involuntary = static_cast<double>(use.ru_nivcsw);
    return r;
}

// The median and the range of one figure over several runs.
struct Spread {
    double median, low, high;
};

Spread spread(const std::vector<Run> &rs, double Run::*field) {
    std::vector<double> v;
    for (const Run &r : rs)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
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

[[noreturn]] void usage() {
    error(2, 0,
          "usage: bench [-r RUNS] [-s SPEEDUP] FAKETIME_LIBRARY EMPTY_FLOOR "
          "THREADS_FLOOR PARITY RANDOM FAIR ENDLESS");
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
    if (argc - optind != 7 || runs < 1 || speedup < 1)
        usage();
    char **a = argv + optind;
    faketime_library = a[0];
    std::vector<Program> shops = {{"paintshop_parity", a[3], 5, false},
                                  {"paintshop_random", a[4], 5, false},
                                  {"paintshop_fair", a[5], 6, false},
                                  {"paintshop_endless", a[6], 10, true}};

    machine();
    accelerated(shops, a[1], a[2]);
    growth(shops[3]);
    // The random shop is never seeded, so its real-time run is the same
    // from one benchmark to the next.
    real_time(shops[1], a[1], a[2]);

    if (fflush(stdout) != 0 || ferror(stdout))
        error(EXIT_FAILURE, errno, "write error");
    return 0;
}
