#include "server.hpp"

#include "signals.hpp"

#include "build_id.h"
#include "cmdutil/child.hpp"
#include "cmdutil/temporary.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace paintshop::lab {

namespace {

// The real seconds that a program may take to reach main.
constexpr int STARTUP_MS = 10000;
// The longest request that a server takes, well within what a socket's
// buffer holds; a run whose settings are longer runs under paintshop_sim
// alone.
constexpr size_t MOST_REQUEST = 65536;

// The signal of a stop, by its number, as paintshop_sim reads a name
// ("INT", "SIGINT") or a number; 0 if it is neither.
int signal_number(const std::string &name) {
    if (!name.empty() && name.find_first_not_of("0123456789") == name.npos)
        return std::atoi(name.c_str());
    std::string plain = name.rfind("SIG", 0) == 0 ? name.substr(3) : name;
    for (int sig = 1; sig < NSIG; sig++)
        if (const char *abbrev = sigabbrev_np(sig); abbrev && plain == abbrev)
            return sig;
    return 0;
}

// The setting of one of paintshop_sim's options, "--NAME=VALUE" or
// "--spurious"; none for one that a server does not take.
std::optional<std::string> setting(const std::string &word) {
    size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    std::string value = equals == word.npos ? "" : word.substr(equals + 1);
    if (name == "--spurious" && equals == word.npos)
        return "PAINTSHOP_SIM_SPURIOUS=1";
    if (name == "--lenient" && equals == word.npos)
        return "PAINTSHOP_SIM_LENIENT=1";
    if (name == "--all-races" && equals == word.npos)
        return "PAINTSHOP_SIM_ALL_RACES=1";
    if (equals == word.npos)
        return std::nullopt;
    static const std::pair<const char *, const char *> plain[] = {
        {"--seed", "SEED"},         {"--strategy", "STRATEGY"},
        {"--replay", "REPLAY"},     {"--record", "RECORD"},
        {"--rand", "RAND"},         {"--fail-start", "FAIL_START"},
        {"--watchdog", "WATCHDOG"},
    };
    for (const auto &[option, runtime] : plain)
        if (name == option)
            return std::string("PAINTSHOP_SIM_") + runtime + "=" + value;
    if (name == "--start" && value.rfind('@', 0) == 0)
        return "PAINTSHOP_SIM_START=" + value.substr(1);
    if (name == "--stop") {
        size_t colon = value.find(':');
        int sig = colon == value.npos ? SIGINT
                                      : signal_number(value.substr(colon + 1));
        if (sig <= 0 || sig >= NSIG)
            return std::nullopt;
        return "PAINTSHOP_SIM_STOP=" + value.substr(0, colon) + ":" +
               std::to_string(sig);
    }
    return std::nullopt;
}

[[noreturn]] void fail(const std::string &what, int error = errno) {
    throw Failure{what, std::strerror(error)};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
}

// The first line that paintshop_sim wrote, without its name.
std::string first_line(const std::string &err) {
    std::string line = err.substr(0, err.find('\n'));
    const std::string name = "paintshop_sim: ";
    return line.rfind(name, 0) == 0 ? line.substr(name.size()) : line;
}

// Everything that can be read from a descriptor now, without waiting.
std::string drain(int fd) {
    std::string text;
    pollfd p = {fd, POLLIN, 0};
    char buf[4096];
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

std::string lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The build-id of a program's file, as paintshop_sim reads it; empty if it
// has none.
std::string build_id_of(const std::string &program) {
    int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    char id[BUILD_ID_SIZE] = "";
    if (fd < 0)
        return "";
    if (!build_id_of_file(fd, id, sizeof id))
        id[0] = '\0';
    close(fd);
    return id;
}

} // namespace

std::optional<std::vector<std::string>>
served_settings(const std::vector<std::string> &words,
                const std::vector<std::string> &command,
                const std::string &build_id) {
    std::vector<std::string> settings;
    size_t k = 1;
    for (; k < words.size() && words[k] != "--"; k++) {
        // paintshop_sim checks the build-id before the program runs, and
        // the server's program has one build.
        if (!build_id.empty() && lower(words[k]) == "--build-id=" + build_id)
            continue;
        std::optional<std::string> s = setting(words[k]);
        if (!s)
            return std::nullopt;
        settings.push_back(*s);
    }
    // The server runs the program with the arguments it was started with.
    if (k == words.size() ||
        std::vector<std::string>(words.begin() + static_cast<long>(k) + 1,
                                 words.end()) != command)
        return std::nullopt;
    return settings;
}

Server::Server(const std::string &sim, const std::string &program,
               const std::vector<std::string> &args)
    : sim_(sim), program_(program) {
    command_ = {program};
    command_.insert(command_.end(), args.begin(), args.end());
    build_id_ = build_id_of(program);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        fail("socketpair");
    socket_ = ends[0];
    in_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    out_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    cmdutil::Spawn spawn;
    spawn.argv = {sim, "--serve=0", "--"};
    spawn.argv.insert(spawn.argv.end(), command_.begin(), command_.end());
    spawn.input = ends[1];
    spawn.err = cmdutil::Sink::pipe;
    // As a run of paintshop_sim alone: in a group of its own, and ended
    // with paintshop_lab, at its signals too (signals.hpp).
    spawn.own_group = true;
    spawn.end_with_caller = true;
    cmdutil::Started started;
    try {
        started = cmdutil::spawn(spawn);
    } catch (const cmdutil::ChildError &e) {
        close(ends[1]);
        throw Failure{e.action, std::strerror(e.error)};
    }
    close(ends[1]);
    pid_ = started.pid;
    err_ = started.err;
    std::optional<std::string> hello = heard(STARTUP_MS);
    std::string err = drain(err_);
    if (hello && *hello == "ready" && err.empty())
        return;
    if (!hello)
        refusal_ = "it did not reach main within " +
                   std::to_string(STARTUP_MS / 1000) + " s";
    else if (*hello == "ready")
        refusal_ = "it writes to standard error before main";
    else if (hello->rfind("refused ", 0) == 0)
        refusal_ = hello->substr(8);
    else
        refusal_ = !err.empty() ? first_line(err)
                                : "paintshop_sim --serve ended at its start";
    gone_ = true;
}

Server::~Server() {
    // The server ends at the end of its socket, and kills the run it
    // serves first; one that does not is killed.
    close(socket_);
    try {
        if (pid_ > 0 && cmdutil::wait_any({pid_}, 2.0) < 0)
            cmdutil::kill_child(pid_);
        if (pid_ > 0)
            cmdutil::reap(pid_);
    } catch (const cmdutil::ChildError &) {
        // Nothing is left to do for a child that cannot be waited for.
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0)
            close(fd);
}

void Server::say(const std::string &text) {
    while (send(socket_, text.data(), text.size(), MSG_NOSIGNAL) < 0)
        if (errno != EINTR)
            lost();
}

void Server::lost() {
    gone_ = true;
    // Reaped here, unless paintshop_lab ends at a signal: then this waits
    // for its end, as every reap does (cmdutil::end_children).
    cmdutil::Ending e;
    try {
        e = cmdutil::reap(pid_);
    } catch (const cmdutil::ChildError &error) {
        throw Failure{"the fork server of " + program_, error.what()};
    }
    pid_ = -1;
    throw Failure{"the fork server of " + program_,
                  e.exited
                      ? "it ended with status " + std::to_string(e.status)
                      : std::string("it was ended by ") + strsignal(e.signal)};
}

std::optional<std::string> Server::heard(int timeout_ms) {
    pollfd p = {socket_, POLLIN, 0};
    int got;
    while ((got = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR)
        continue;
    if (got <= 0)
        return std::nullopt;
    char text[256];
    ssize_t n;
    while ((n = recv(socket_, text, sizeof text - 1, 0)) < 0 && errno == EINTR)
        continue;
    if (n <= 0) {
        gone_ = true;
        return std::string();
    }
    return std::string(text, static_cast<size_t>(n));
}

Server::Ended Server::schedule(const std::vector<std::string> &settings,
                               double limit) {
    if (gone_)
        throw Failure{"the fork server of " + program_, "it has ended"};
    std::string request = "run";
    request.push_back('\0');
    for (const std::string &s : settings) {
        request += s;
        request.push_back('\0');
    }
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        fail("pipe");
    int fds[3] = {in_, out_, err[1]};
    union {
        cmsghdr head;
        char room[CMSG_SPACE(sizeof fds)];
    } control{};
    iovec io = {request.data(), request.size()};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control.room;
    m.msg_controllen = sizeof control.room;
    cmsghdr *c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    const auto start = std::chrono::steady_clock::now();
    ssize_t sent;
    while ((sent = sendmsg(socket_, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR)
        continue;
    int e = errno;
    close(err[1]);
    if (sent < 0) {
        close(err[0]);
        if (e == EPIPE || e == ECONNRESET)
            lost();
        fail("the fork server of " + program_, e);
    }
    Ended ended;
    bool over = false, reading = true;
    while (!over || reading) {
        double t = seconds_since(start);
        if (limit > 0 && t >= limit && !ended.timed_out) {
            say("kill");
            ended.timed_out = true;
        }
        // What the run's processes write after it was killed is not read.
        if (over && ended.timed_out)
            break;
        int wait_ms = limit > 0 && !ended.timed_out
                          ? static_cast<int>((limit - t) * 1000) + 1
                          : -1;
        pollfd p[2] = {{over ? -1 : socket_, POLLIN, 0},
                       {reading ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, wait_ms) < 0 && errno != EINTR) {
            e = errno;
            close(err[0]);
            fail("poll", e);
        }
        if (p[1].revents != 0) {
            char buf[4096];
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n > 0)
                ended.err.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                reading = false;
        }
        if (p[0].revents != 0) {
            std::optional<std::string> message = heard(0);
            if (message && message->empty()) {
                close(err[0]);
                lost();
            }
            if (message && message->rfind("ended ", 0) == 0) {
                ended.status = std::atoi(message->c_str() + 6);
                over = true;
            } else if (message && (message->rfind("failed ", 0) == 0 ||
                                   message->rfind("refused ", 0) == 0)) {
                // The server could not start the run: it serves on.
                close(err[0]);
                throw Failure{
                    "the fork server of " + program_,
                    message->rfind("failed ", 0) == 0
                        ? std::strerror(std::atoi(message->c_str() + 7))
                        : message->substr(8)};
            }
        }
    }
    close(err[0]);
    return ended;
}

void Server::run(Run &run, double limit) {
    Temporary record_file([] {
        std::optional<std::string> name =
            cmdutil::temporary_file("paintshop_lab");
        if (!name)
            fail("cannot create a file in " + cmdutil::temporary_folder());
        return *name;
    });
    std::optional<std::vector<std::string>> settings =
        served_settings(sim_command(run, sim_, record_file.path()), command_);
    size_t size = 0;
    for (const std::string &s :
         settings ? *settings : std::vector<std::string>{})
        size += s.size() + 1;
    if (!settings || !refusal_.empty() || size > MOST_REQUEST) {
        simulate(run, sim_, limit);
        return;
    }
    Ended ended = schedule(*settings, limit);
    run.report = ended.err;
    run.at_limit = ended.timed_out;
    std::ifstream in(record_file.path());
    conclude(run, ended.status, in, ended.timed_out ? stall(limit) : "");
}

ServedRuns::ServedRuns(std::string sim, double limit)
    : sim_(std::move(sim)), limit_(limit) {}

std::unique_ptr<Server> ServedRuns::take(const std::string &program) {
    {
        std::lock_guard<std::mutex> held(lock_);
        if (refused_.count(program) != 0)
            return nullptr;
        std::vector<std::unique_ptr<Server>> &idle = idle_[program];
        if (!idle.empty()) {
            std::unique_ptr<Server> s = std::move(idle.back());
            idle.pop_back();
            return s;
        }
    }
    auto s = std::make_unique<Server>(sim_, program);
    if (s->refusal().empty())
        return s;
    std::lock_guard<std::mutex> held(lock_);
    refused_[program] = s->refusal();
    return nullptr;
}

void ServedRuns::give_back(const std::string &program,
                           std::unique_ptr<Server> s) {
    std::lock_guard<std::mutex> held(lock_);
    idle_[program].push_back(std::move(s));
}

void ServedRuns::operator()(Run &run) {
    std::unique_ptr<Server> server = take(run.program);
    if (server == nullptr) {
        simulate(run, sim_, limit_);
        return;
    }
    try {
        server->run(run, limit_);
    } catch (const Failure &) {
        // A server that has gone (the thread that started it ended, or it
        // was killed) is left, and the run made under paintshop_sim alone;
        // any other failure is the run's, and the server serves on.
        if (server->gone()) {
            simulate(run, sim_, limit_);
            return;
        }
        give_back(run.program, std::move(server));
        throw;
    }
    give_back(run.program, std::move(server));
}

std::string ServedRuns::refusal(const std::string &program) const {
    std::lock_guard<std::mutex> held(lock_);
    auto found = refused_.find(program);
    return found == refused_.end() ? "" : found->second;
}

std::function<void(Run &)> served_runner(const std::string &sim, double limit) {
    auto runs = std::make_shared<ServedRuns>(sim, limit);
    return [runs](Run &run) { (*runs)(run); };
}

} // namespace paintshop::lab
