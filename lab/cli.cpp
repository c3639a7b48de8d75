#include "cli.hpp"

#include "cmdutil/dates.hpp"
#include "cmdutil/numbers.hpp"
#include "cmdutil/self.hpp"

#include <csignal>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PAINTSHOP_VERSION
#error "PAINTSHOP_VERSION must give the project's version"
#endif

namespace paintshop::lab {

namespace {

// The temporary files of the outputs, as plain arrays for the signal
// handler that removes them: as many as a command writes at most.
constexpr int OUTPUTS = 3;
char temporaries[OUTPUTS][PATH_MAX];
int prepared = 0;

} // namespace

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

void shared_option(int c, char **argv, const char *usage, const char *command) {
    if (c == 'h')
        std::fputs(usage, stdout);
    else if (c == 'V')
        std::puts("paintshop_lab (paintshop) " PAINTSHOP_VERSION);
    else if (c == ':')
        bad_usage(argv[optind - 1], "needs a value");
    else
        bad_usage(optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                              : std::string(argv[optind - 1]),
                  std::string("not an option of ") + command);
    check_standard_output();
    std::exit(0);
}

int read_options(int argc, char **argv, std::vector<cmdutil::Option> options,
                 const char *usage, const char *command) {
    options.emplace_back("help", 'h',
                         [&] { shared_option('h', argv, usage, command); });
    options.emplace_back("version", 'V',
                         [&] { shared_option('V', argv, usage, command); });
    return cmdutil::read_options(argc, argv, options, [&](int c) {
        shared_option(c, argv, usage, command);
    });
}

cmdutil::Option file_option(const char *name, std::string &path) {
    return {name, 0, [name, &path](const char *value) {
                if (*value == '\0')
                    bad_usage(std::string("--") + name, "an empty file name");
                path = value;
            }};
}

void remove_and_die(int sig) {
    for (auto &t : temporaries)
        if (t[0] != '\0')
            unlink(t);
    signal(sig, SIG_DFL);
    raise(sig);
}

Output prepare(const std::string &path) {
    if (path.empty())
        return {};
    int k = prepared++;
    if (k >= OUTPUTS)
        die(EXIT_OUTPUT, "cannot write " + path, std::strerror(EMFILE));
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        die(EXIT_OUTPUT, "cannot write " + path, std::strerror(EISDIR));
    std::string temp = path + ".XXXXXX";
    if (temp.size() >= PATH_MAX)
        die(EXIT_OUTPUT, "cannot write " + path, std::strerror(ENAMETOOLONG));
    std::memcpy(temporaries[k], temp.c_str(), temp.size() + 1);
    int fd = mkstemp(temporaries[k]);
    if (fd < 0) {
        int e = errno;
        temporaries[k][0] = '\0';
        die(EXIT_OUTPUT, "cannot write " + path, std::strerror(e));
    }
    fchmod(
        fd, 0666 & ~[] {
            mode_t m = umask(0);
            umask(m);
            return m;
        }());
    close(fd);
    return {path, k};
}

void remove_temporaries() {
    for (auto &t : temporaries)
        if (t[0] != '\0')
            unlink(t);
}

void finish(const Output &output,
            const std::function<void(std::ostream &)> &write) {
    if (output.slot < 0)
        return;
    int k = output.slot;
    const std::string &path = output.path;
    errno = 0;
    bool written;
    {
        std::ofstream file(temporaries[k], std::ios::binary | std::ios::trunc);
        write(file);
        file.flush();
        written = static_cast<bool>(file);
    }
    if (written && rename(temporaries[k], path.c_str()) == 0) {
        temporaries[k][0] = '\0';
        return;
    }
    int e = errno != 0 ? errno : EIO;
    remove_temporaries();
    die(EXIT_OUTPUT, "cannot write " + path, std::strerror(e));
}

void check_standard_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        die(EXIT_OUTPUT, "cannot write standard output",
            std::strerror(errno != 0 ? errno : EIO));
}

std::uint64_t seed(const char *text) {
    return cmdutil::seed(text, bad_usage);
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

long whole(const char *option, const char *text, long low, long high) {
    return static_cast<long>(
        cmdutil::whole(option, text, low, high, bad_usage));
}

long long start_date(const char *text) {
    return cmdutil::start_date(text, bad_usage);
}

std::string schedule(const char *text) {
    // Empty, it would be no replay at all.
    if (*text == '\0')
        bad_usage("--replay", "the schedule string is empty");
    if (schedule_check(text, nullptr) != nullptr) {
        char fault[128];
        schedule_explain(text, fault, sizeof fault);
        bad_usage(std::string("--replay ") + text,
                  std::string("the schedule string ") + fault);
    }
    return text;
}

std::string beside_me(const std::string &name, const std::string &folder) {
    std::optional<std::string> dir = cmdutil::own_directory();
    if (!dir)
        die(EXIT_CANNOT_RUN, "cannot find its own file", std::strerror(errno));
    for (const std::string &candidate :
         {*dir + "/" + name, *dir + "/../" + folder + "/" + name})
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    die(EXIT_CANNOT_RUN, "cannot find " + name, std::strerror(ENOENT));
}

const Shop *choose_shop(const std::string &arg, std::string &program) {
    if (arg.find('/') == std::string::npos) {
        const Shop *shop = find_shop(arg);
        if (shop == nullptr || arg == shop->program)
            bad_usage("unknown shop " + arg,
                      "not parity, random, fair, endless or a path");
        program = beside_me(shop->program, shop->program);
        return shop;
    }
    std::string file = arg.substr(arg.rfind('/') + 1);
    const Shop *shop = find_shop(file);
    if (shop == nullptr || file != shop->program)
        bad_usage(arg, "not a shop's program (its name must be paintshop_"
                       "parity, paintshop_random, paintshop_fair or "
                       "paintshop_endless)");
    struct stat st;
    if (stat(arg.c_str(), &st) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + arg, std::strerror(errno));
    if (!S_ISREG(st.st_mode) || access(arg.c_str(), X_OK) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + arg,
            std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EACCES));
    program = arg;
    return shop;
}

} // namespace paintshop::lab
