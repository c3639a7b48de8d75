#include "cli.hpp"

#include "signals.hpp"

#include "cmdutil/dates.hpp"
#include "cmdutil/numbers.hpp"
#include "cmdutil/self.hpp"
#include "cmdutil/sim_options.hpp"

#include <algorithm>
#include <csignal>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sstream>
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
    settle();
    std::fprintf(stderr, "paintshop_lab: %s: %s\n", what.c_str(),
                 reason.c_str());
    std::exit(status);
}

[[noreturn]] void bad_usage(const std::string &what,
                            const std::string &reason) {
    die(EXIT_USAGE, what, reason + " (see paintshop_lab --help)");
}

void shared_option(int c, const char *usage) {
    if (c == 'h')
        std::fputs(usage, stdout);
    else if (c == 'V')
        std::puts("paintshop_lab (paintshop) " PAINTSHOP_VERSION);
    check_standard_output();
    std::exit(0);
}

int read_options(int argc, char **argv, std::vector<cmdutil::Option> options,
                 const char *usage, const char *command) {
    options.emplace_back("help", 'h', [usage] { shared_option('h', usage); });
    options.emplace_back("version", 'V',
                         [usage] { shared_option('V', usage); });
    return cmdutil::read_options(
        argc, argv, options, [command](const cmdutil::Refused &r) {
            bad_usage(r.option, cmdutil::reason(r, std::string("not an option "
                                                               "of ") +
                                                       command));
        });
}

cmdutil::Option file_option(const char *name, std::string &path) {
    return {name, 0, [name, &path](const char *value) {
                if (*value == '\0')
                    bad_usage(std::string("--") + name, "an empty file name");
                path = value;
            }};
}

long default_jobs() {
    cpu_set_t set;
    long cores =
        sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::min(2 * cores, MOST_JOBS);
}

Progress::Progress(size_t total, const char *command, const char *unit)
    : total_(total), command_(command), unit_(unit),
      shown_(isatty(STDERR_FILENO) == 1) {}

void Progress::update(size_t done) {
    auto now = std::chrono::steady_clock::now();
    if (!shown_ ||
        (done < total_ && now - last_ < std::chrono::milliseconds(100)))
        return;
    last_ = now;
    std::fprintf(stderr, "\rpaintshop_lab: %s: %zu of %zu %s", command_, done,
                 total_, unit_);
    std::fflush(stderr);
}

void Progress::clear() {
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void remove_and_die(int sig) {
    remove_temporaries();
    signal(sig, SIG_DFL);
    raise(sig);
}

namespace {

// The folder of a path as the path names it, to find the temporary file's
// place and to read a relative link from.
std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// The folder of open descriptors, /proc/PID/fd, that a folder is, as
// /dev/fd and /proc/self/fd are, or empty: its names stand for files that
// are open already, whatever their paths, and are written where they are.
std::string descriptor_folder(const std::string &folder) {
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr)
        return "";
    std::string r = real;
    bool is = r.rfind("/proc/", 0) == 0 && r.size() > 9 &&
              r.compare(r.size() - 3, 3, "/fd") == 0;
    return is ? r : "";
}

// The descriptor of this process that a name in a folder of descriptors
// is, or -1 for another process's.
int own_descriptor(const std::string &folder, const std::string &name) {
    if (folder != "/proc/" + std::to_string(getpid()) + "/fd" || name.empty() ||
        name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(name.c_str());
}

// Where an output goes: the path with the symbolic links of its last name
// followed (those of its folders rename follows as any call does), to the
// file they lead to or to the name that a dangling link would create.
struct Place {
    std::string path;
    bool exists = false;
    bool in_place = false;
    int descriptor = -1; // one of this process's, written through a copy
    struct stat st {};
};

// Finds the place of a path; returns 0, or the errno value that says why
// it cannot be written.
int locate(const std::string &path, Place &place) {
    place.path = path;
    for (int links = 0; links < 40; links++) {
        std::string descriptors = descriptor_folder(folder_of(place.path));
        if (!descriptors.empty()) {
            if (stat(place.path.c_str(), &place.st) != 0)
                return errno;
            place.exists = place.in_place = true;
            place.descriptor = own_descriptor(descriptors, name_of(place.path));
            return S_ISDIR(place.st.st_mode) ? EISDIR : 0;
        }
        if (lstat(place.path.c_str(), &place.st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(place.st.st_mode)) {
            place.exists = true;
            place.in_place = !S_ISREG(place.st.st_mode);
            return S_ISDIR(place.st.st_mode) ? EISDIR : 0;
        }
        char to[PATH_MAX];
        ssize_t n = readlink(place.path.c_str(), to, sizeof to - 1);
        if (n < 0)
            return errno;
        to[n] = '\0';
        place.path =
            to[0] == '/' ? std::string(to) : folder_of(place.path) + "/" + to;
    }
    return ELOOP;
}

// What names a file, to tell two outputs' files apart: its device and
// inode once it is there, and before that the real path of its folder and
// its own name.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;

    bool operator==(const Identity &o) const {
        return exists == o.exists &&
               (exists ? dev == o.dev && ino == o.ino : path == o.path);
    }
};

Identity identity(const std::string &path) {
    Identity id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    Place place;
    locate(path, place);
    char real[PATH_MAX];
    std::string folder = folder_of(place.path);
    id.path = realpath(folder.c_str(), real) != nullptr
                  ? std::string(real) + "/" + name_of(place.path)
                  : place.path;
    return id;
}

[[noreturn]] void cannot_write(const std::string &path, int error) {
    remove_temporaries();
    die(EXIT_OUTPUT, "cannot write " + path, std::strerror(error));
}

// Creates the temporary file beside the place, with the mode of the file
// that it replaces, or that of a new file; returns it open.
Output temporary_beside(const std::string &path, const Place &place) {
    int k = prepared++;
    if (k >= OUTPUTS)
        cannot_write(path, EMFILE);
    std::string temp = place.path + ".XXXXXX";
    if (temp.size() >= PATH_MAX)
        cannot_write(path, ENAMETOOLONG);
    auto held = hold_signals();
    std::memcpy(temporaries[k], temp.c_str(), temp.size() + 1);
    int fd = mkostemp(temporaries[k], O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        temporaries[k][0] = '\0';
        cannot_write(path, e);
    }
    mode_t mode = place.exists ? place.st.st_mode & 0777 : 0666 & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    fchmod(fd, mode);
    Output output{path, place.path};
    output.fd = fd;
    output.slot = k;
    return output;
}

// Writes the bytes to the output's open file, or to its FIFO, and closes
// it; returns 0, or the errno value of the call that failed.
int write_out(const Output &output, const std::string &bytes) {
    int fd = output.fd;
    if (fd < 0)
        fd = open(output.place.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = 0;
    if (output.truncate && ftruncate(fd, 0) != 0)
        e = errno;
    for (size_t done = 0; e == 0 && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            e = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    return e;
}

} // namespace

void check_distinct(
    const std::vector<std::pair<std::string, std::string>> &outputs) {
    std::vector<
        std::pair<const std::pair<std::string, std::string> *, Identity>>
        seen;
    for (const auto &output : outputs) {
        if (output.second.empty())
            continue;
        Identity id = identity(output.second);
        for (const auto &[other, other_id] : seen)
            if (other->second == output.second || other_id == id)
                bad_usage(output.first + " " + output.second,
                          "the same file as " + other->first + " " +
                              other->second);
        seen.emplace_back(&output, id);
    }
}

Output prepare(const std::string &path) {
    if (path.empty())
        return {};
    Place place;
    if (int e = locate(path, place); e != 0)
        cannot_write(path, e);
    if (!place.in_place)
        return temporary_beside(path, place);
    Output output{path, place.path};
    // A descriptor of its own is written where it stands, as the shell's
    // redirection left it, and shares its place with what this process
    // writes to it besides: the narrative on /dev/stdout follows a table
    // written to it.
    if (place.descriptor >= 0) {
        output.fd = fcntl(place.descriptor, F_DUPFD_CLOEXEC, 0);
        if (output.fd < 0)
            cannot_write(path, errno);
        return output;
    }
    output.truncate = S_ISREG(place.st.st_mode);
    if (!S_ISFIFO(place.st.st_mode)) {
        output.fd = open(place.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (output.fd < 0)
            cannot_write(path, errno);
    }
    return output;
}

void remove_temporaries() {
    for (auto &t : temporaries)
        if (t[0] != '\0')
            unlink(t);
}

void finish(const Output &output,
            const std::function<void(std::ostream &)> &write) {
    if (output.path.empty())
        return;
    std::ostringstream text;
    write(text);
    int e = write_out(output, text.str());
    auto held = hold_signals();
    if (e == 0 && output.slot >= 0 &&
        rename(temporaries[output.slot], output.place.c_str()) != 0)
        e = errno;
    if (e != 0)
        cannot_write(output.path, e);
    if (output.slot >= 0)
        temporaries[output.slot][0] = '\0';
    note_written(output.path);
}

void check_standard_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        die(EXIT_OUTPUT, "cannot write standard output",
            std::strerror(errno != 0 ? errno : EIO));
}

std::uint64_t seed(const char *text) {
    return cmdutil::seed(text, bad_usage);
}

// The seconds of an option: above 0 and at most most.
static double seconds(const char *option, const char *text, double most) {
    double v = 0;
    char *end = nullptr;
    errno = 0;
    v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(v > 0) || v > most)
        bad_usage(std::string(option) + " " + text,
                  "not a number of seconds above 0 and at most " +
                      std::to_string(static_cast<long>(most)));
    return v;
}

double shop_seconds(const char *text) {
    return seconds("--for", text, LONGEST_FOR);
}

double limit_seconds(const char *text) {
    return seconds("--limit", text, LONGEST_LIMIT);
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

std::string strategy(const char *text) {
    return cmdutil::strategy(text, bad_usage);
}

std::string rand_script(const char *text) {
    return cmdutil::rand_script(text, bad_usage);
}

std::string build_id(const char *text) {
    return cmdutil::build_id(text, bad_usage);
}

const Shop *shop_as(const char *text) {
    const Shop *shop = find_shop(text);
    if (shop == nullptr || text != std::string(shop->name))
        bad_usage(std::string("--as ") + text,
                  "not parity, random, fair or endless");
    return shop;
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

const Shop *choose_shop(const std::string &arg, std::string &program,
                        const Shop *as) {
    if (arg.find('/') == std::string::npos) {
        // A shop named by its name is that shop, whatever --as says.
        if (as != nullptr)
            bad_usage(std::string("--as ") + as->name,
                      arg + " is a shop by its name; --as names the shop of "
                            "a program given by its path");
        const Shop *shop = find_shop(arg);
        if (shop == nullptr || arg == shop->program)
            bad_usage("unknown shop " + arg,
                      "not parity, random, fair, endless or a path");
        program = beside_me(shop->program, shop->program);
        return shop;
    }
    std::string file = arg.substr(arg.rfind('/') + 1);
    const Shop *shop = as != nullptr ? as : find_shop(file);
    if (shop == nullptr || (as == nullptr && file != shop->program))
        bad_usage(arg, "not a shop's program (its name must be paintshop_"
                       "parity, paintshop_random, paintshop_fair or "
                       "paintshop_endless, or --as name its shop)");
    expect_runnable(arg);
    program = arg;
    return shop;
}

void expect_runnable(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + path, std::strerror(errno));
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        die(EXIT_CANNOT_RUN, "cannot run " + path,
            std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EACCES));
}

} // namespace paintshop::lab
