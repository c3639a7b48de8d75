#include "driver.hpp"

#include "schedule.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SIM_COMMAND
#error "SIM_COMMAND must name paintshop_sim"
#endif

extern char **environ;

namespace paintshop::sim {

namespace {

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        std::string_view v(*e);
        if (v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("PAINTSHOP_SIM_", 0) != 0)
            env.emplace_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads both streams to their ends, whichever has something to read.
void drain(int out, int err, std::string &out_text, std::string &err_text) {
    struct Stream {
        int fd;
        std::string *text;
    } streams[2] = {{out, &out_text}, {err, &err_text}};
    int open = 2;
    while (open > 0) {
        pollfd fds[2];
        nfds_t n = 0;
        for (auto &s : streams)
            if (s.fd >= 0)
                fds[n++] = {s.fd, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (nfds_t i = 0; i < n; i++) {
            if (fds[i].revents == 0)
                continue;
            Stream &s = fds[i].fd == streams[0].fd ? streams[0] : streams[1];
            char buf[4096];
            ssize_t got = read(s.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            // A pseudo-terminal reports EIO once the program has closed it.
            if (got <= 0) {
                close(s.fd);
                s.fd = -1;
                open--;
                continue;
            }
            s.text->append(buf, static_cast<size_t>(got));
        }
    }
}

} // namespace

void PrintTo(const Entry &e, std::ostream *os) {
    *os << '"' << e.at << ' ' << e.thread << ' ' << e.kind << ' ' << e.rest
        << '"';
}

std::vector<Entry> Outcome::entries(const std::string &kind) const {
    std::vector<Entry> found;
    for (const Entry &e : book)
        if (e.kind == kind)
            found.push_back(e);
    return found;
}

std::string Outcome::schedule() const {
    auto found = entries("schedule");
    return found.empty() ? "" : found.back().rest;
}

std::vector<std::string> Outcome::out_lines() const {
    return lines_of(out);
}

std::vector<std::string> Outcome::err_lines() const {
    return lines_of(err);
}

Outcome execute(const Command &command) {
    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = environment(command.env);
    auto argv = c_strings(args);
    auto envp = c_strings(env);

    int out[2]; // read end, write end
    open_output(command.output, out);
    int err[2];
    if (pipe2(err, O_CLOEXEC) < 0)
        fail("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // The program starts with the signals as a terminal gives them, in a
    // process group of its own, so that a stop sent to its group, as a
    // terminal sends it, cannot reach the tests.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig :
         {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETPGROUP);

    Outcome run;
    int rc = posix_spawn(&run.pid, argv[0], &actions, &attr, argv.data(),
                         envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        errno = rc;
        fail("posix_spawn " + args[0]);
    }

    drain(out[0], err[0], run.out, run.err);
    int status;
    while (waitpid(run.pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFEXITED(status)) {
        run.exited = true;
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

Outcome execute(const std::vector<std::string> &argv,
                const std::vector<std::string> &env) {
    Command c;
    c.argv = argv;
    c.env = env;
    return execute(c);
}

Outcome simulate(const std::vector<std::string> &options,
                 const std::string &program,
                 const std::vector<std::string> &args, Output output) {
    TempFile record;
    Command c;
    c.output = output;
    c.argv.push_back(SIM_COMMAND);
    c.argv.insert(c.argv.end(), options.begin(), options.end());
    c.argv.push_back("--record=" + record.path());
    c.argv.push_back("--");
    c.argv.push_back(program);
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    Outcome run = execute(c);
    run.record = record.read();
    run.book = parse_record(run.record);
    return run;
}

Outcome run_line(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; std::getline(in, word, ' ');)
        words.push_back(word);
    if (words.empty() || words[0] != "paintshop_sim")
        throw std::runtime_error("not a paintshop_sim command: " + line);
    TempFile record;
    Command c;
    c.argv = words;
    c.argv[0] = SIM_COMMAND;
    c.argv.insert(c.argv.begin() + 1, "--record=" + record.path());
    Outcome run = execute(c);
    run.record = record.read();
    run.book = parse_record(run.record);
    return run;
}

std::vector<Entry> parse_record(const std::string &text) {
    std::vector<Entry> book;
    for (const std::string &line : lines_of(text)) {
        Entry e;
        size_t a = line.find(' ');
        size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
        e.at = line.substr(0, a);
        if (a != std::string::npos)
            e.thread = line.substr(a + 1, b - a - 1);
        if (b != std::string::npos)
            e.kind = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
        if (c != std::string::npos)
            e.rest = line.substr(c + 1);
        book.push_back(e);
    }
    return book;
}

std::string stamp(long long nanoseconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09lld", nanoseconds / 1000000000,
                  nanoseconds % 1000000000);
    return text;
}

std::vector<int> decode(const std::string &schedule, bool &ok) {
    std::vector<int> choices;
    ok = schedule_check(schedule.c_str(), nullptr) == nullptr;
    if (!ok)
        return {};
    schedule_reader reader;
    schedule_read_from(&reader, schedule.c_str());
    for (int option; schedule_read(&reader, &option) == SCHEDULE_CHOICE;)
        choices.push_back(option);
    return choices;
}

std::string encode(const std::vector<int> &choices) {
    schedule_writer writer{};
    for (int option : choices)
        if (!schedule_add(&writer, option))
            throw std::bad_alloc();
    char *text = schedule_write(&writer);
    schedule_writer_free(&writer);
    if (text == nullptr)
        throw std::bad_alloc();
    std::string s = text;
    std::free(text);
    return s;
}

std::vector<std::string> waits(const Outcome &run) {
    const std::string prefix = "paintshop_sim:  ";
    std::vector<std::string> found;
    for (const std::string &line : run.err_lines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(
                line.substr(line.find_first_not_of(' ', prefix.size())));
    std::sort(found.begin(), found.end());
    return found;
}

bool match(const std::string &format, const std::string &text,
           std::vector<long> &numbers) {
    numbers.clear();
    size_t f = 0, t = 0;
    while (f < format.size()) {
        if (format.compare(f, 2, "%d") != 0) {
            if (t >= text.size() || text[t] != format[f])
                return false;
            f++;
            t++;
            continue;
        }
        f += 2;
        size_t begin = t;
        if (t < text.size() && text[t] == '-')
            t++;
        size_t digits = t;
        while (t < text.size() && text[t] >= '0' && text[t] <= '9')
            t++;
        if (t == digits)
            return false;
        numbers.push_back(
            std::strtol(text.substr(begin, t - begin).c_str(), nullptr, 10));
    }
    return t == text.size();
}

std::string replay_line(const Outcome &run) {
    const std::string prefix = "paintshop_sim: replay: ";
    for (const std::string &line : run.err_lines())
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

testing::AssertionResult exited_with(const Outcome &run, int status) {
    if (run.exited && run.status == status)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected exit status " << status << "\n"
           << describe(run);
}

testing::AssertionResult killed_by(const Outcome &run, int signal) {
    if (!run.exited && run.signal == signal)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected the end by signal " << signal << " ("
           << strsignal(signal) << ")\n"
           << describe(run);
}

std::string describe(const Outcome &run) {
    std::string s;
    if (run.exited)
        s += "exit status " + std::to_string(run.status) + "\n";
    else
        s += "ended by signal " + std::to_string(run.signal) + "\n";
    s += "--- standard error:\n" + run.err;
    s += "--- standard output:\n" + run.out;
    s += "\n--- record:\n" + run.record;
    return s;
}

TempFile::TempFile() {
    const char *dir = std::getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
        "/paintshop-sim-test-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    path_ = name;
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

std::string TempFile::read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace paintshop::sim
