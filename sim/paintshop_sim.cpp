// paintshop_sim: runs a program in simulated time, with its threads one at
// a time in an order that a strategy chooses. It checks its options, hands
// them to the simulation runtime in the environment, puts the runtime in
// front of the program with LD_PRELOAD and then becomes the program, so
// that the program's output, exit status and signal are its own.

#include "cmdutil/dates.hpp"
#include "cmdutil/numbers.hpp"
#include "cmdutil/options.hpp"
#include "cmdutil/self.hpp"
#include "cmdutil/sim_options.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "build_id.h"
#include "elf_file.h"
#include "schedule.h"

#ifndef PAINTSHOP_VERSION
#error "PAINTSHOP_VERSION must give the project's version"
#endif
#ifndef RUNTIME_NAME
#error "RUNTIME_NAME must name the runtime's file"
#endif
#ifndef ACCESS_LIBRARY_NAME
#error "ACCESS_LIBRARY_NAME must name the access library's file"
#endif
#ifndef RUNTIME_FROM_BINDIR
#error "RUNTIME_FROM_BINDIR must give the runtime's directory after install"
#endif

namespace {

// The exit statuses of paintshop_sim's own failures.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILED = 125;
constexpr int EXIT_CANNOT_RUN = 126;
constexpr int EXIT_NOT_FOUND = 127;

const char *const usage_text =
    "Usage: paintshop_sim [OPTION...] -- PROGRAM [ARGUMENT...]\n"
    "  or:  paintshop_sim --link-flags\n"
    "Run PROGRAM in simulated time, one thread at a time, in an order that\n"
    "a strategy chooses.\n"
    "\n"
    "  -s, --seed=N                 seed of the random choices (default 0)\n"
    "  -S, --strategy=NAME          random (default), pct:D or pct:D:K\n"
    "                                 (PCT of depth D, over K steps; without\n"
    "                                 K, adapted to the run's length)\n"
    "  -r, --replay=STRING          make the choices of a schedule string\n"
    "      --lenient                with --replay: where the string has "
    "ended\n"
    "                                 or lacks the choice's option, let the\n"
    "                                 running thread go on (option 0 where "
    "it\n"
    "                                 cannot), instead of ending\n"
    "  -t, --start=DATE             the clock's start: 'YYYY-MM-DD "
    "HH:MM:SS'\n"
    "                                 in UTC, or @SECONDS since the epoch\n"
    "                                 (default 2026-01-01 00:00:00)\n"
    "  -x, --stop=SECONDS[:SIGNAL]  send SIGNAL (default INT) at that "
    "virtual\n"
    "                                 time\n"
    "  -w, --spurious               inject spurious wake-ups\n"
    "      --all-races              report every data race, once for each "
    "pair\n"
    "                                 of instructions, and go on; end with "
    "90\n"
    "  -o, --record=FILE            write the run's record to FILE\n"
    "      --rand=SCRIPT            scripted rand values, \"a,b;c,d\", a "
    "group\n"
    "                                 per created thread\n"
    "      --fail-start=K           the K-th thread start fails with "
    "EAGAIN\n"
    "      --watchdog=SECONDS       end the run when a thread runs SECONDS "
    "of\n"
    "                                 real time without a synchronisation "
    "point\n"
    "                                 (default 10; 0: never)\n"
    "      --build-id=HEX           run PROGRAM only if its GNU build-id is "
    "HEX,\n"
    "                                 so that a replay runs on the build "
    "that\n"
    "                                 made its schedule\n"
    "      --serve=FD               serve runs of PROGRAM on the Unix "
    "socket FD:\n"
    "                                 start it once and fork it before main "
    "for\n"
    "                                 each run that a request asks for\n"
    "      --link-flags             print the flags that link a program\n"
    "                                 compiled with -fsanitize=thread "
    "against\n"
    "                                 the access library, so that the runtime\n"
    "                                 sees its accesses, and exit\n"
    "  -h, --help                   show this help and exit\n"
    "  -V, --version                show the version and exit\n"
    "\n"
    "Exit status: the program's, or 128+N if signal N ended it; 80\n"
    "deadlock, 81 misuse, 82 unmodelled call, 83 replay does not fit or\n"
    "another build-id, 84 bad setting, 85 a thread hangs or the threads only\n"
    "yield, 86 the program ran on after the stop, 87 record cannot be\n"
    "written, 88 the runtime cannot take the program over, 89 a thread the\n"
    "runtime never saw, 90 a data race; 2 usage error, 125 failure of\n"
    "paintshop_sim, 126 program cannot run, 127 program not found.\n";

[[noreturn]] void die(int status, const char *what, const char *reason) {
    std::fprintf(stderr, "paintshop_sim: %s: %s\n", what, reason);
    std::exit(status);
}

[[noreturn]] void bad_usage(const std::string &what,
                            const std::string &reason) {
    std::fprintf(stderr, "paintshop_sim: %s: %s\n", what.c_str(),
                 reason.c_str());
    std::exit(EXIT_USAGE);
}

// A whole number from low to high, and nothing else.
long long whole(const char *option, const char *text, long long low,
                long long high) {
    return paintshop::cmdutil::whole(option, text, low, high, bad_usage);
}

std::string schedule(const char *text) {
    if (schedule_check(text, nullptr) != nullptr) {
        char fault[128];
        schedule_explain(text, fault, sizeof fault);
        bad_usage(std::string("--replay ") + text,
                  std::string("the schedule string ") + fault);
    }
    return text;
}

int signal_number(const std::string &option, const std::string &name) {
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))
        return static_cast<int>(
            whole(option.c_str(), name.c_str(), 1, NSIG - 1));
    std::string plain = name.rfind("SIG", 0) == 0 ? name.substr(3) : name;
    for (int sig = 1; sig < NSIG; sig++) {
        const char *abbrev = sigabbrev_np(sig);
        if (abbrev != nullptr && plain == abbrev)
            return sig;
    }
    bad_usage(option, "not a signal");
}

// SECONDS[.FRACTION], with at most nine decimals, for option: what
// names the option and its value as the command line gave them.
std::string seconds(const char *option, const std::string &what,
                    const std::string &when) {
    size_t dot = when.find('.');
    std::string whole_part = when.substr(0, dot);
    whole(option, whole_part.c_str(), 0, 9000000000LL);
    if (dot != std::string::npos) {
        std::string fraction = when.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 9 ||
            fraction.find_first_not_of("0123456789") != std::string::npos)
            bad_usage(what, "not seconds with at most nine decimals");
    }
    return when;
}

// SECONDS[.FRACTION][:SIGNAL], as SECONDS:SIGNUM for the runtime.
std::string stop(const char *text) {
    std::string s = text, option = "--stop " + s;
    size_t colon = s.find(':');
    std::string when = s.substr(0, colon);
    int sig = colon == std::string::npos
                  ? SIGINT
                  : signal_number(option, s.substr(colon + 1));
    return seconds("--stop", option, when) + ":" + std::to_string(sig);
}

// The descriptor of a fork server's socket.
std::string serve_socket(const char *text) {
    int fd = static_cast<int>(whole("--serve", text, 0, INT_MAX));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        bad_usage(std::string("--serve ") + text, "not a socket");
    return std::to_string(fd);
}

// A library of the runtime's, the runtime itself or the access library,
// as what names it: beside this program in the build tree, or where an
// install puts the runtime.
std::string library(const char *what, const char *name) {
    std::optional<std::string> found = paintshop::cmdutil::own_directory();
    if (!found)
        die(EXIT_FAILED, "cannot find its own file", std::strerror(errno));
    const std::string &dir = *found;
    for (std::string candidate :
         {dir + "/" + name, dir + "/" + RUNTIME_FROM_BINDIR + "/" + name})
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    die(EXIT_FAILED, (std::string("cannot find ") + what + " " + name).c_str(),
        std::strerror(ENOENT));
}

std::string runtime() {
    return library("the runtime", RUNTIME_NAME);
}

// The program's file, as execvp would find it.
std::string find_program(const char *name) {
    if (std::strchr(name, '/') != nullptr)
        return name;
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t begin = 0;
    for (;;) {
        size_t end = dirs.find(':', begin);
        std::string dir = dirs.substr(begin, end - begin);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return name;
        begin = end + 1;
    }
}

// The interpreter that a script's "#!" line names, as the kernel reads it
// (the first word after the "#!"); empty for a file that is no script.
std::string interpreter_of(int fd) {
    char head[256];
    ssize_t n = pread(fd, head, sizeof head - 1, 0);
    if (n < 2 || head[0] != '#' || head[1] != '!')
        return "";
    std::string line(head + 2, static_cast<size_t>(n) - 2);
    line = line.substr(0, line.find('\n'));
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    return line.substr(begin, line.find_first_of(" \t", begin) - begin);
}

// What keeps the runtime from taking the program over, as the reason of
// a refusal; empty if nothing does. An ELF file without a program
// interpreter is statically linked, and the runtime cannot be loaded into
// it. A program built with -fsanitize=thread and linked against the
// sanitizer's runtime, the shared library or its static copy, has that
// runtime take the very calls that the runtime's own must take. A file
// that is no 64-bit ELF file is left for the kernel or the loader to
// refuse.
std::string hindrance(int fd) {
    elf_file file;
    if (!elf_file_open(fd, &file))
        return "";
    if (!elf_file_interpreted(&file))
        return "statically linked (no program interpreter), the runtime "
               "cannot be loaded into it";
    // GCC's libtsan.so.2, or Clang's libclang_rt.tsan-x86_64.so.
    char library[256];
    bool shared =
        elf_file_needs(&file, "libtsan.so", library, sizeof library) ||
        elf_file_needs(&file, "libclang_rt.tsan-", library, sizeof library);
    if (shared || elf_file_defines(&file, "__tsan_init"))
        return std::string("linked against ThreadSanitizer's runtime (") +
               (shared ? library : "statically") +
               "), which takes the same calls; link it with $(paintshop_sim "
               "--link-flags) instead of -fsanitize=thread";
    return "";
}

// Looks at the program's file before it runs, or at the interpreter that
// runs a script, as the runtime is loaded into that, and refuses one that
// the runtime cannot take over, which would run on the real clock or its
// calls unseen. And a schedule is replayed only on the build of the
// program that made it, when the command line names that build's id: on
// another, the same choices tell another story.
void examine(const std::string &file, const char *name,
             const std::optional<std::string> &wanted_id) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        die(err == ENOENT ? EXIT_NOT_FOUND : EXIT_CANNOT_RUN,
            (std::string("cannot run ") + name).c_str(), std::strerror(err));
    }
    // The kernel follows a few interpreters of interpreters, no more.
    std::string runs = name;
    for (int depth = 0; depth < 4; depth++) {
        std::string interpreter = interpreter_of(fd);
        if (interpreter.empty())
            break;
        int next = open(interpreter.c_str(), O_RDONLY | O_CLOEXEC);
        // One that cannot be opened is the exec's to report.
        if (next < 0)
            break;
        close(fd);
        fd = next;
        runs = "its interpreter " + interpreter;
    }
    char id[BUILD_ID_SIZE];
    if (!build_id_of_file(fd, id, sizeof id))
        std::strcpy(id, "");
    std::string refused = hindrance(fd);
    close(fd);
    std::string how = runs == name ? "" : runs + " is ";
    if (!refused.empty())
        die(SIM_EXIT_STATIC, (std::string("cannot take over ") + name).c_str(),
            (how + refused).c_str());
    if (wanted_id && *wanted_id != id)
        die(SIM_EXIT_DIVERGED, "replay refused",
            (std::string(name) + (runs == name ? "" : " (" + runs + ")") +
             (*id != '\0' ? " has build-id " + std::string(id)
                          : std::string(" has no build-id")) +
             ", not " + *wanted_id + " as --build-id asks")
                .c_str());
}

void set(const char *name, const std::string &value) {
    if (setenv(name, value.c_str(), 1) != 0)
        die(EXIT_FAILED, "cannot set the environment", std::strerror(errno));
}

// Ends the program once the help or the version is written to standard
// output, with the status that says whether it could be.
[[noreturn]] void show(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0
                                                               : EXIT_FAILED);
}

// The characters that the flags cannot carry, and why: the shell splits
// and expands the words of an unquoted $(paintshop_sim --link-flags), so
// that no quoting written into them would hold; -Wl, splits at a comma,
// and the run path at a colon, and the loader expands a dollar sign in it.
struct Unfit {
    char c;
    const char *why;
};
constexpr Unfit unfit[] = {
    {' ', "a blank, at which the shell splits the flags"},
    {'\t', "a tab, at which the shell splits the flags"},
    {'\n', "a line's end, at which the shell splits the flags"},
    {'*', "a '*', which the shell expands as a pattern"},
    {'?', "a '?', which the shell expands as a pattern"},
    {'[', "a '[', which the shell expands as a pattern"},
    {',', "a comma, at which -Wl, splits the linker's words"},
    {':', "a colon, at which the run path splits"},
    {'$', "a '$', which the loader expands in a run path"},
};

// Prints the flags that link a program compiled with -fsanitize=thread
// against the access library where it is, with the run path that finds
// it there, or says why they cannot be given.
[[noreturn]] void link_flags() {
    std::string file = library("the access library", ACCESS_LIBRARY_NAME);
    std::string dir = file.substr(0, file.rfind('/'));
    // The installed library's directory as the system names it, without
    // the way up from this program's.
    if (char *real = realpath(dir.c_str(), nullptr); real != nullptr) {
        dir = real;
        std::free(real);
    }
    for (const Unfit &u : unfit)
        if (dir.find(u.c) != std::string::npos)
            die(EXIT_FAILED, "--link-flags",
                ("the access library's directory " + dir + " has " + u.why)
                    .c_str());
    std::string stem = ACCESS_LIBRARY_NAME;
    stem = stem.substr(3, stem.rfind(".so") - 3); // libNAME.so: NAME
    show("-L" + dir + " -Wl,-rpath," + dir + " -l" + stem + "\n");
}

// The record's file, created here: one that cannot be written is said by
// this command, before the program runs, rather than by the runtime inside
// it. A device, a FIFO or a pipe the runtime alone opens: opened and
// closed here, a FIFO would wait for its reader and then send it the end
// of its input before the record.
std::string record_file(const char *path) {
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return path;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        die(EXIT_FAILED,
            (std::string("cannot write the record ") + path).c_str(),
            std::strerror(errno));
    close(fd);
    return path;
}

// What the command line asks for: the runtime's settings, as the
// environment hands them over, for the options given, and the program.
struct SimOptions {
    std::optional<std::string> seed, strategy, replay, lenient, start, stop,
        spurious, record, rand, fail_start, watchdog, build_id, all_races;
    std::optional<std::string> serve; // the socket of a fork server
    char **program = nullptr;         // its name, then its arguments
};

// Reads the options, each value checked as it is read; --help and
// --version end the program there.
SimOptions read_sim_options(int argc, char **argv) {
    namespace cmdutil = paintshop::cmdutil;
    SimOptions o;
    auto text = [](long long n) { return std::to_string(n); };
    int first = cmdutil::read_options(
        argc, argv,
        {
            {"seed", 's',
             [&](const char *v) {
                 o.seed = std::to_string(cmdutil::seed(v, bad_usage));
             }},
            {"strategy", 'S',
             [&](const char *v) {
                 o.strategy = cmdutil::strategy(v, bad_usage);
             }},
            {"replay", 'r', [&](const char *v) { o.replay = schedule(v); }},
            {"lenient", 0, [&] { o.lenient = "1"; }},
            {"start", 't',
             [&](const char *v) {
                 o.start = text(cmdutil::start_date(v, bad_usage));
             }},
            {"stop", 'x', [&](const char *v) { o.stop = stop(v); }},
            {"spurious", 'w', [&] { o.spurious = "1"; }},
            {"all-races", 0, [&] { o.all_races = "1"; }},
            {"record", 'o', [&](const char *v) { o.record = record_file(v); }},
            {"rand", 0,
             [&](const char *v) {
                 o.rand = cmdutil::rand_script(v, bad_usage);
             }},
            {"fail-start", 0,
             [&](const char *v) {
                 o.fail_start = text(whole("--fail-start", v, 1, LONG_MAX));
             }},
            {"watchdog", 0,
             [&](const char *v) {
                 o.watchdog =
                     seconds("--watchdog", std::string("--watchdog ") + v, v);
             }},
            {"build-id", 0,
             [&](const char *v) {
                 o.build_id = cmdutil::build_id(v, bad_usage);
             }},
            {"serve", 0, [&](const char *v) { o.serve = serve_socket(v); }},
            // The flags are the whole of what it prints, for $(...).
            {"link-flags", 0,
             [argc] {
                 if (argc != 2)
                     bad_usage("--link-flags",
                               "takes no program and no other option");
                 link_flags();
             }},
            {"help", 'h', [] { show(usage_text); }},
            {"version", 'V',
             [] {
                 show(std::string("paintshop_sim (paintshop) ") +
                      PAINTSHOP_VERSION + "\n");
             }},
        },
        [](const cmdutil::Refused &r) {
            bad_usage(r.option, cmdutil::reason(r, "unknown option"));
        },
        true);
    if (o.lenient && !o.replay)
        bad_usage("--lenient", "needs --replay");
    if (first >= argc)
        bad_usage("PROGRAM", "missing");
    o.program = argv + first;
    // A server's runs each bring their own settings.
    if (o.serve && (o.seed || o.strategy || o.replay || o.lenient || o.start ||
                    o.stop || o.spurious || o.record || o.rand ||
                    o.fail_start || o.watchdog || o.all_races))
        bad_usage("--serve", "takes the settings of each run from its request");
    return o;
}

// Hands the settings to the runtime in the environment, every setting of
// an earlier simulation dropped, so that only the ones asked for here
// hold; and puts the runtime in front of the program. The program runs in
// this process, whose id tells the runtime which process it simulates:
// the programs that this one starts in turn inherit the runtime, and run
// outside the simulation.
void hand_over(const SimOptions &o) {
    const std::optional<std::string> process = std::to_string(getpid());
    const std::pair<const char *, const std::optional<std::string> *>
        settings[] = {
            {"PAINTSHOP_SIM_START", &o.start},
            {"PAINTSHOP_SIM_SEED", &o.seed},
            {"PAINTSHOP_SIM_STRATEGY", &o.strategy},
            {"PAINTSHOP_SIM_REPLAY", &o.replay},
            {"PAINTSHOP_SIM_LENIENT", &o.lenient},
            {"PAINTSHOP_SIM_STOP", &o.stop},
            {"PAINTSHOP_SIM_SPURIOUS", &o.spurious},
            {"PAINTSHOP_SIM_RECORD", &o.record},
            {"PAINTSHOP_SIM_RAND", &o.rand},
            {"PAINTSHOP_SIM_FAIL_START", &o.fail_start},
            {"PAINTSHOP_SIM_WATCHDOG", &o.watchdog},
            {"PAINTSHOP_SIM_ALL_RACES", &o.all_races},
            {"PAINTSHOP_SIM_SERVE", &o.serve},
            {"PAINTSHOP_SIM_PROCESS", &process},
        };
    for (const auto &[name, value] : settings)
        if (*value)
            set(name, **value);
        else
            unsetenv(name);
    std::string preload = runtime();
    if (const char *old = std::getenv("LD_PRELOAD"); old != nullptr && *old)
        preload += std::string(" ") + old;
    set("LD_PRELOAD", preload);
}

// Becomes the program. The runtime puts the stop's signal at its default
// action and the run on one CPU (sim_take_process), for a run of its own as
// for each of a server's.
[[noreturn]] void become(const SimOptions &o) {
    const char *name = o.program[0];
    execvp(name, o.program);
    int err = errno;
    die(err == ENOENT ? EXIT_NOT_FOUND : EXIT_CANNOT_RUN,
        (std::string("cannot run ") + name).c_str(), std::strerror(err));
}

} // namespace

int main(int argc, char *argv[]) {
    SimOptions options = read_sim_options(argc, argv);
    examine(find_program(options.program[0]), options.program[0],
            options.build_id);
    hand_over(options);
    become(options);
}
