// paintshop_lab: runs a paint shop and shows what happened in it. "run"
// runs one shop in simulation, instantly, or on the real clock, prints its
// narrative with the time of every line, and draws its timeline: an SVG
// picture, a trace for a trace viewer, a CSV table of its events.

#include "csv.hpp"
#include "run.hpp"
#include "svg.hpp"
#include "trace.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef PAINTSHOP_VERSION
#error "PAINTSHOP_VERSION must give the project's version"
#endif

namespace paintshop::lab {
namespace {

// The exit statuses.
constexpr int EXIT_BROKEN = 1;     // the shop broke a rule or did not end
constexpr int EXIT_USAGE = 2;      // a bad command line
constexpr int EXIT_CANNOT_RUN = 3; // a shop or paintshop_sim is missing
constexpr int EXIT_OUTPUT = 4;     // an output could not be written

// The clock's start when none is given: 2026-01-01 00:00:00 UTC.
constexpr long long DEFAULT_START = 1767225600;
constexpr double DEFAULT_FOR = 300;
// The longest an endless shop may run: a day of shop time.
constexpr double LONGEST_FOR = 86400;

const char *const usage_text =
    "Usage: paintshop_lab run SHOP [OPTION...]\n"
    "Run a paint shop and show what happened in it. SHOP is parity, random,\n"
    "fair, endless, or the path of a shop's program.\n"
    "\n"
    "  -e, --english        print what each line means, in English\n"
    "  -s, --seed=N         the schedule's seed, 0 to 18446744073709551615\n"
    "                         (default 0)\n"
    "  -t, --start=DATE     the shop's clock at the start: 'YYYY-MM-DD "
    "HH:MM:SS'\n"
    "                         in UTC, or @SECONDS (default 2026-01-01 "
    "00:00:00)\n"
    "  -f, --for=SECONDS    how long the endless shop runs (default 300)\n"
    "  -r, --replay=STRING  replay a schedule instead of the seed's\n"
    "      --real           run on the real clock, lines shown as they come\n"
    "      --svg=FILE       write the timeline as an SVG picture\n"
    "      --trace=FILE     write the run in Chrome's trace event format\n"
    "      --csv=FILE       write the events as CSV\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 every rule held, 1 the shop broke a rule, deadlocked or\n"
    "stalled, 2 usage error, 3 a program cannot be found or run, 4 an output\n"
    "cannot be written.\n";

[[noreturn]] void die(int status, const std::string &what,
                      const std::string &reason) {
    std::fprintf(stderr, "paintshop_lab: %s: %s\n", what.c_str(),
                 reason.c_str());
    std::exit(status);
}

[[noreturn]] void bad_usage(const std::string &what,
                            const std::string &reason) {
    die(EXIT_USAGE, what, reason + " (see paintshop_lab --help)");
}

// The temporary files of the outputs, removed if a signal ends the run
// before they are complete; plain arrays, for the signal handler.
constexpr int OUTPUTS = 3;
char temporaries[OUTPUTS][PATH_MAX];
volatile std::sig_atomic_t interrupted = 0;

void remove_and_die(int sig) {
    for (auto &t : temporaries)
        if (t[0] != '\0')
            unlink(t);
    signal(sig, SIG_DFL);
    raise(sig);
}

void note_interrupt(int) {
    interrupted = 1;
}

// An output file, written under a temporary name beside it and renamed
// only once it is whole, so that no half-written file is left as if whole.
struct Output {
    const char *option;
    void (*write)(std::ostream &, const Run &);
    std::string path;
};

// Creates the temporary file of output k, to find out before the run
// whether the file can be written at all.
void prepare(const Output &o, int k) {
    struct stat st;
    if (stat(o.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        die(EXIT_OUTPUT, "cannot write " + o.path, std::strerror(EISDIR));
    std::string temp = o.path + ".XXXXXX";
    if (temp.size() >= PATH_MAX)
        die(EXIT_OUTPUT, "cannot write " + o.path, std::strerror(ENAMETOOLONG));
    std::memcpy(temporaries[k], temp.c_str(), temp.size() + 1);
    int fd = mkstemp(temporaries[k]);
    if (fd < 0) {
        int e = errno;
        temporaries[k][0] = '\0';
        die(EXIT_OUTPUT, "cannot write " + o.path, std::strerror(e));
    }
    fchmod(
        fd, 0666 & ~[] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }());
    close(fd);
}

void remove_temporaries() {
    for (auto &t : temporaries)
        if (t[0] != '\0')
            unlink(t);
}

// Writes output k and puts it in place; false, with errno, if it failed.
bool finish(const Output &o, int k, const Run &run) {
    errno = 0;
    {
        std::ofstream file(temporaries[k], std::ios::binary | std::ios::trunc);
        o.write(file, run);
        file.flush();
        if (!file)
            return false;
    }
    if (rename(temporaries[k], o.path.c_str()) != 0)
        return false;
    temporaries[k][0] = '\0';
    return true;
}

std::uint64_t seed(const char *text) {
    std::uint64_t v = 0;
    const char *end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, v);
    if (*text == '\0' || error != std::errc() || at != end)
        bad_usage(std::string("--seed ") + text,
                  "not a whole number from 0 to 18446744073709551615");
    return v;
}

double shop_seconds(const char *text) {
    double v = 0;
    char *end = nullptr;
    errno = 0;
    v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(v > 0) ||
        v > LONGEST_FOR)
        bad_usage(std::string("--for ") + text,
                  "not a number of seconds above 0 and at most 86400");
    return v;
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 'YYYY-MM-DD HH:MM:SS' in UTC, or @SECONDS since the epoch.
long long start_date(const char *text) {
    const std::string bad = std::string("--start ") + text;
    if (text[0] == '@') {
        long long v = 0;
        const char *end = text + std::strlen(text);
        auto [at, error] = std::from_chars(text + 1, end, v);
        if (text[1] == '\0' || error != std::errc() || at != end ||
            v < -(1LL << 40) || v > (1LL << 40))
            bad_usage(bad, "not a number of seconds since the epoch");
        return v;
    }
    int y, mo, d, h, mi, s;
    char rest;
    if (std::strlen(text) != 19 ||
        std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s,
                    &rest) != 6 ||
        text[4] != '-' || text[7] != '-' || text[10] != ' ')
        bad_usage(bad, "not a date 'YYYY-MM-DD HH:MM:SS' or @SECONDS");
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] + (mo == 2 && leap(y)) ||
        h > 23 || mi > 59 || s > 59)
        bad_usage(bad, "no such moment");
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<long long>(timegm(&t));
}

std::string schedule(const char *text) {
    bool ok = *text != '\0' && !std::isdigit(static_cast<unsigned char>(*text));
    for (const char *c = text; *c != '\0'; c++)
        ok = ok && std::isalnum(static_cast<unsigned char>(*c));
    if (!ok)
        bad_usage(std::string("--replay ") + text, "not a schedule string");
    return text;
}

// The directory of this program's own file.
std::string own_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        die(EXIT_CANNOT_RUN, "cannot find its own file", std::strerror(errno));
    path[n] = '\0';
    std::string s = path;
    return s.substr(0, s.rfind('/'));
}

// A program of the project: beside this one once installed, or in its own
// folder of the build tree.
std::string beside_me(const std::string &name, const std::string &folder) {
    std::string dir = own_directory();
    for (const std::string &candidate :
         {dir + "/" + name, dir + "/../" + folder + "/" + name})
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    die(EXIT_CANNOT_RUN, "cannot find " + name, std::strerror(ENOENT));
}

// The shop of the command line: a name, or the path of its program, whose
// file name says which shop it is.
void choose_shop(Run &run, const std::string &arg) {
    if (arg.find('/') == std::string::npos) {
        run.shop = find_shop(arg);
        if (run.shop == nullptr || arg == run.shop->program)
            bad_usage("unknown shop " + arg,
                      "not parity, random, fair, endless or a path");
        run.program = beside_me(run.shop->program, run.shop->program);
        return;
    }
    std::string file = arg.substr(arg.rfind('/') + 1);
    run.shop = find_shop(file);
    if (run.shop == nullptr || file != run.shop->program)
        bad_usage(arg, "not a shop's program (its name must be paintshop_"
                       "parity, paintshop_random, paintshop_fair or "
                       "paintshop_endless)");
    struct stat st;
    if (stat(arg.c_str(), &st) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + arg, std::strerror(errno));
    if (!S_ISREG(st.st_mode) || access(arg.c_str(), X_OK) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + arg,
            std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EACCES));
    run.program = arg;
}

// Prints a line of the narrative; a failed write is found at the end.
void print(const Run &run, const Line &line, bool english) {
    std::string text = shown(run, line, english);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The command that runs the same run again, schedule and all.
std::string again(const Run &run, const std::string &shop) {
    std::string line =
        "paintshop_lab run " + shop + " --start=@" + std::to_string(run.start);
    if (run.shop->endless) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.9g", run.for_seconds);
        line += std::string(" --for=") + seconds;
    }
    return line + " --replay=" + run.schedule;
}

int run_command(int argc, char **argv) {
    enum { REAL = 256, SVG, TRACE, CSV };
    static const option options[] = {
        {"english", no_argument, nullptr, 'e'},
        {"seed", required_argument, nullptr, 's'},
        {"start", required_argument, nullptr, 't'},
        {"for", required_argument, nullptr, 'f'},
        {"replay", required_argument, nullptr, 'r'},
        {"real", no_argument, nullptr, REAL},
        {"svg", required_argument, nullptr, SVG},
        {"trace", required_argument, nullptr, TRACE},
        {"csv", required_argument, nullptr, CSV},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Run run;
    run.start = DEFAULT_START;
    run.for_seconds = DEFAULT_FOR;
    bool english = false, seeded = false, started = false, timed = false;
    Output outputs[OUTPUTS] = {{"--svg", write_svg, ""},
                               {"--trace", write_trace, ""},
                               {"--csv", write_csv, ""}};
    int c;
    opterr = 0;
    while ((c = getopt_long(argc, argv, ":es:t:f:r:hV", options, nullptr)) !=
           -1) {
        switch (c) {
        case 'e':
            english = true;
            break;
        case 's':
            run.seed = seed(optarg);
            seeded = true;
            break;
        case 't':
            run.start = start_date(optarg);
            started = true;
            break;
        case 'f':
            run.for_seconds = shop_seconds(optarg);
            timed = true;
            break;
        case 'r':
            run.replay = schedule(optarg);
            break;
        case REAL:
            run.real = true;
            break;
        case SVG:
        case TRACE:
        case CSV:
            if (*optarg == '\0')
                bad_usage(outputs[c - SVG].option, "an empty file name");
            outputs[c - SVG].path = optarg;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout)
                       ? 0
                       : EXIT_OUTPUT;
        case 'V':
            std::puts("paintshop_lab (paintshop) " PAINTSHOP_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout)
                       ? 0
                       : EXIT_OUTPUT;
        case ':':
            bad_usage(argv[optind - 1], "needs a value");
        default:
            bad_usage(optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                  : std::string(argv[optind - 1]),
                      "not an option of run");
        }
    }
    if (optind == argc)
        bad_usage("run", "no shop given");
    if (optind + 1 < argc)
        bad_usage(argv[optind + 1], "one shop at a time");
    const std::string shop_arg = argv[optind];
    choose_shop(run, shop_arg);
    if (timed && !run.shop->endless)
        bad_usage("--for", std::string("only the endless shop runs for a "
                                       "given time; ") +
                               run.shop->program + " ends by itself");
    if (run.real && (seeded || started || !run.replay.empty()))
        bad_usage("--real", "the real clock takes no --seed, --start or "
                            "--replay");
    if (seeded && !run.replay.empty())
        bad_usage("--replay", "a replay takes no --seed");
    std::string sim = run.real ? "" : beside_me("paintshop_sim", "sim");

    for (int k = 0; k < OUTPUTS; k++)
        if (!outputs[k].path.empty())
            prepare(outputs[k], k);
    for (int sig : {SIGHUP, SIGTERM, SIGPIPE})
        signal(sig, remove_and_die);
    signal(SIGINT, run.real ? note_interrupt : remove_and_die);

    try {
        if (run.real)
            watch(
                run,
                [&](const Line &l) {
                    print(run, l, english);
                    std::fflush(stdout);
                },
                &interrupted);
        else
            simulate(run, sim);
    } catch (const Failure &f) {
        remove_temporaries();
        die(EXIT_CANNOT_RUN, f.what, f.reason);
    }
    for (int k = 0; k < OUTPUTS; k++)
        if (!outputs[k].path.empty() && !finish(outputs[k], k, run)) {
            int e = errno != 0 ? errno : EIO;
            remove_temporaries();
            die(EXIT_OUTPUT, "cannot write " + outputs[k].path,
                std::strerror(e));
        }
    if (!run.real)
        for (const Line &l : run.narrative.lines)
            print(run, l, english);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        die(EXIT_OUTPUT, "cannot write standard output", std::strerror(errno));

    std::fprintf(stderr, "paintshop_lab: %s: %s\n", run.shop->program,
                 run.verdict.c_str());
    if (!run.failed)
        return 0;
    if (!run.report.empty())
        std::fputs(run.report.c_str(), stderr);
    if (!run.real && !run.schedule.empty())
        std::fprintf(stderr, "paintshop_lab: the same run again: %s\n",
                     again(run, shop_arg).c_str());
    return EXIT_BROKEN;
}

} // namespace
} // namespace paintshop::lab

int main(int argc, char **argv) {
    using namespace paintshop::lab;
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return run_command(argc - 1, argv + 1);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                      std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0
                                                                : EXIT_OUTPUT;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 ||
                      std::strcmp(argv[1], "-V") == 0)) {
        std::puts("paintshop_lab (paintshop) " PAINTSHOP_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0
                                                                : EXIT_OUTPUT;
    }
    if (argc < 2)
        bad_usage("no command", "the command is run");
    bad_usage("unknown command " + std::string(argv[1]), "the command is run");
}
