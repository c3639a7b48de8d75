// Running a child process: see child.hpp. Children are started by
// posix_spawn rather than fork where they can be: it copies nothing of the
// caller's address space, and resets the signals without any code of ours
// running in the child. A child whose use of memory is measured is started
// by fork (see Spawn::by_fork), and so is one that must die with its
// caller (see Spawn::end_with_caller), as only code in the child can ask
// for that; paintshop_lab's are, and a comparison of thousands of runs
// takes no longer for it, since its address space is small beside a run.
#include "child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace paintshop::cmdutil {

namespace {

[[noreturn]] void fail(const std::string &action, int error = errno) {
    throw ChildError(action, error);
}

// A descriptor that is closed when it goes out of scope, unless released.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// The children started with end_with_caller and not yet reaped, for
// end_children(), which may come from another thread at any moment: a child
// is entered as it is started and left out as it is reaped, both under the
// lock, so that end_children() finds every child that is not yet reaped and
// no other (a reaped child's number may be another process's by then).
std::mutex children_lock;
std::set<pid_t> children;

// Fails for the child that could not be waited for, unless end_children()
// has reaped it: then waits forever, as it says.
[[noreturn]] void lost(const std::string &action, int error = errno) {
    std::lock_guard<std::mutex> held(children_lock);
    fail(action, error);
}

// A descriptor that refers to the child, which becomes readable once it has
// ended; -1 where the system gives none. By the system call: the C
// library's pidfd_open of Debian 12 is not declared for C++.
int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Opens where a stream of the child goes: the caller's end, if it reads
// one, and the child's, both closed on exec.
void open_sink(Sink sink, Descriptor &reader, Descriptor &child) {
    switch (sink) {
    case Sink::inherit:
        return;
    case Sink::discard:
    case Sink::full: {
        const char *file = sink == Sink::full ? "/dev/full" : "/dev/null";
        if ((child.fd = open(file, O_WRONLY | O_CLOEXEC)) < 0)
            fail(file);
        return;
    }
    case Sink::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) < 0)
            fail("pipe");
        reader.fd = ends[0];
        child.fd = ends[1];
        return;
    }
    case Sink::terminal: {
        if (openpty(&reader.fd, &child.fd, nullptr, nullptr, nullptr) < 0)
            fail("openpty");
        // Raw: the line ends arrive as the child wrote them.
        termios t;
        tcgetattr(child.fd, &t);
        cfmakeraw(&t);
        tcsetattr(child.fd, TCSANOW, &t);
        fcntl(reader.fd, F_SETFD, FD_CLOEXEC);
        fcntl(child.fd, F_SETFD, FD_CLOEXEC);
        return;
    }
    }
}

// The calling thread on one CPU for as long as this lives, and on those it
// could use before after that.
class Pinned {
  public:
    explicit Pinned(int cpu) {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0)
            fail("sched_getaffinity");
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            fail("cannot run on CPU " + std::to_string(cpu));
    }
    ~Pinned() {
        sched_setaffinity(0, sizeof before_, &before_);
    }
    Pinned(const Pinned &) = delete;
    Pinned &operator=(const Pinned &) = delete;

  private:
    cpu_set_t before_;
};

// A null-terminated array of C strings over strings that outlive it.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> array;
    for (auto &s : strings)
        array.push_back(s.data());
    array.push_back(nullptr);
    return array;
}

// Starts the child by posix_spawn, its streams, signals, group and session
// as the caller asks. Returns 0, or the error number.
int posix_spawned(const Spawn &s, int out, int err, char **argv, char **envp,
                  pid_t &pid) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (s.input >= 0)
        posix_spawn_file_actions_adddup2(&files, s.input, 0);
    else
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&files, out, 1);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&files, err, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : s.default_signals)
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session is a new group as well, whose leader could not be
    // moved to another group.
    if (s.own_session) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (s.own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    int e = s.search_path
                ? posix_spawnp(&pid, argv[0], &files, &attr, argv, envp)
                : posix_spawn(&pid, argv[0], &files, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return e;
}

// Starts the child by fork and exec, as posix_spawned does; the exec's
// errno comes back through a pipe that the exec closes. The child runs
// only calls that are safe after a fork.
int fork_and_exec(const Spawn &s, int out, int err, char **argv, char **envp,
                  pid_t &pid) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0)
        return errno;
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The caller may have died before the death signal was asked for,
        // and then the child would have been adopted by another already.
        if (s.end_with_caller &&
            (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent))
            _exit(127);
        if (s.own_session)
            setsid();
        else if (s.own_group)
            setpgid(0, 0);
        struct sigaction initial = {};
        initial.sa_handler = SIG_DFL;
        for (int sig : s.default_signals)
            sigaction(sig, &initial, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int in =
            s.input >= 0 ? s.input : open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || dup2(in, 0) < 0 || (out >= 0 && dup2(out, 1) < 0) ||
            (err >= 0 && dup2(err, 2) < 0)) {
            int e = errno;
            (void)!write(report[1], &e, sizeof e);
            _exit(127);
        }
        if (s.search_path)
            execvpe(argv[0], argv, envp);
        else
            execve(argv[0], argv, envp);
        int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    int e = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return e;
    }
    ssize_t got;
    while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR)
        ;
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof e)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
            ;
        pid = -1;
        return e;
    }
    return 0;
}

// Continues the child if it has stopped; returns whether it had.
bool continue_if_stopped(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG) != 0 ||
        info.si_pid != pid)
        return false;
    kill(pid, SIGCONT);
    return true;
}

} // namespace

ChildError::ChildError(const std::string &action_, int error_)
    : std::runtime_error(action_ + ": " + std::strerror(error_)),
      action(action_), error(error_) {}

Started spawn(const Spawn &s) {
    if (s.argv.empty())
        fail("cannot run a command of no words", EINVAL);
    if (s.err == Sink::terminal)
        fail("cannot run " + s.argv[0] + " with errors on a terminal", EINVAL);
    // posix_spawn has no attribute for the CPUs, and the child takes the
    // calling thread's: this thread is pinned for the spawn and let go
    // again after it.
    std::optional<Pinned> pinned;
    if (s.cpu >= 0)
        pinned.emplace(s.cpu);
    Descriptor out, out_child, err, err_child;
    open_sink(s.out, out, out_child);
    open_sink(s.err, err, err_child);

    std::vector<std::string> args = s.argv;
    std::vector<std::string> env;
    if (s.env)
        env = *s.env;
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    char **environment = s.env ? envp.data() : environ;
    Started started;
    std::unique_lock<std::mutex> entering(children_lock, std::defer_lock);
    if (s.end_with_caller)
        entering.lock();
    int e = (s.by_fork || s.end_with_caller ? fork_and_exec : posix_spawned)(
        s, out_child.fd, s.err_fd >= 0 ? s.err_fd : err_child.fd, argv.data(),
        environment, started.pid);
    if (e == 0 && s.end_with_caller)
        children.insert(started.pid);
    if (entering.owns_lock())
        entering.unlock();
    pinned.reset();
    if (e != 0)
        fail("cannot run " + s.argv[0], e);
    started.out = out.release();
    started.err = err.release();
    return started;
}

Ending reap(pid_t pid) {
    // Waits without reaping, so that the child's number stays its own until
    // it has been left out of the children under the lock.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0)
        if (errno != EINTR)
            lost("waitid");
    int status;
    {
        std::lock_guard<std::mutex> leaving(children_lock);
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                fail("waitpid");
        children.erase(pid);
    }
    Ending e;
    e.raw = status;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

namespace {

// Kills the child and the group it leads; the caller holds the lock, under
// which it cannot be reaped meanwhile. A child that is not yet reaped
// keeps its number, and so its group's.
void kill_unreaped(pid_t pid) {
    if (getpgid(pid) == pid)
        kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

} // namespace

void kill_child(pid_t pid) {
    std::lock_guard<std::mutex> held(children_lock);
    kill_unreaped(pid);
}

void kill_and_reap(const std::vector<pid_t> &pids) {
    for (pid_t pid : pids)
        kill_child(pid);
    for (pid_t pid : pids)
        reap(pid);
}

pid_t wait_any(const std::vector<pid_t> &pids, std::optional<double> seconds,
               bool continue_stopped) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<pollfd> ends;
    {
        // Under the lock, the numbers are still the children's.
        std::lock_guard<std::mutex> held(children_lock);
        for (pid_t pid : pids) {
            int fd = open_pidfd(pid);
            if (fd < 0) {
                int e = errno;
                for (pollfd &p : ends)
                    close(p.fd);
                fail("pidfd_open", e);
            }
            ends.push_back({fd, POLLIN, 0});
        }
    }
    pid_t ended = -1;
    int got;
    for (;;) {
        int wait_ms = -1;
        if (seconds) {
            double left =
                *seconds -
                std::chrono::duration<double>(Clock::now() - start).count();
            wait_ms = left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
        }
        if (continue_stopped) {
            for (pid_t pid : pids)
                continue_if_stopped(pid);
            if (wait_ms < 0 || wait_ms > 100)
                wait_ms = 100;
        }
        got = poll(ends.data(), ends.size(), wait_ms);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && continue_stopped &&
            (!seconds ||
             std::chrono::duration<double>(Clock::now() - start).count() <
                 *seconds))
            continue;
        for (size_t i = 0; got > 0 && i < ends.size() && ended < 0; i++)
            if (ends[i].revents != 0)
                ended = pids[i];
        break;
    }
    int e = errno;
    for (pollfd &p : ends)
        close(p.fd);
    if (got < 0)
        fail("poll", e);
    return ended;
}

void end_children() {
    // Taken for good: no child is started or reaped after this.
    children_lock.lock();
    for (pid_t pid : children)
        kill_unreaped(pid);
    for (pid_t pid : children)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
            ;
    children.clear();
}

Finished run(const Spawn &spawn_, const Watch &w) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto now = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    Started child = spawn(spawn_);
    Finished f;
    f.pid = child.pid;
    // The caller's ends: standard output's first, then standard error's;
    // and the child itself, which becomes readable once it has ended, so
    // that the limit and the stop hold for a child that closes its output
    // and goes on. Where the system gives no such descriptor, the reading
    // ends with the output.
    Descriptor ends[3];
    ends[0].fd = child.out;
    ends[1].fd = child.err;
    ends[2].fd = open_pidfd(child.pid);
    LineSplitter split;
    bool stopped = false;
    try {
        while (ends[0].fd >= 0 || ends[1].fd >= 0 ||
               (ends[2].fd >= 0 &&
                (w.limit > 0 || w.stop_after > 0 || w.stop_now))) {
            double t = now();
            if (w.limit > 0 && t >= w.limit) {
                kill_child(child.pid);
                f.timed_out = true;
                break;
            }
            if (!stopped && ((w.stop_after > 0 && t >= w.stop_after) ||
                             (w.stop_now && w.stop_now()))) {
                kill(child.pid, w.stop_signal);
                stopped = true;
                f.stopped_at = t;
            }
            // Sleeps until there is something to read or to do.
            double next = w.limit > 0 ? w.limit : -1;
            if (w.stop_after > 0 && !stopped)
                next = next < 0 ? w.stop_after : std::min(next, w.stop_after);
            int wait_ms =
                next < 0 ? -1 : static_cast<int>((next - t) * 1000) + 1;
            if (((w.stop_now && !stopped) || w.continue_stopped) &&
                (wait_ms < 0 || wait_ms > 100))
                wait_ms = 100;
            if (w.continue_stopped && continue_if_stopped(child.pid))
                f.continued++;
            pollfd p[3];
            int which[3];
            nfds_t n = 0;
            for (int k = 0; k < 3; k++)
                if (ends[k].fd >= 0) {
                    p[n] = {ends[k].fd, POLLIN, 0};
                    which[n++] = k;
                }
            if (poll(p, n, wait_ms) < 0) {
                if (errno == EINTR)
                    continue;
                fail("poll");
            }
            double at = now();
            for (nfds_t i = 0; i < n; i++) {
                Descriptor &end = ends[which[i]];
                if (p[i].revents == 0 || end.fd < 0)
                    continue;
                if (which[i] == 2) {
                    close(end.release()); // it has ended: reaped below
                    continue;
                }
                char buf[4096];
                ssize_t got = read(end.fd, buf, sizeof buf);
                if (got < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                // A pseudo-terminal reports EIO once the child has closed
                // it, where a pipe reports its end.
                if (got <= 0) {
                    close(end.release());
                    continue;
                }
                std::string piece(buf, static_cast<size_t>(got));
                if (which[i] == 1)
                    f.err += piece;
                else if (!w.line)
                    f.out += piece;
                else if (!split.feed(piece, [&](const std::string &line) {
                             return w.line(line, at, true);
                         })) {
                    close(end.release());
                    split.clear();
                }
            }
        }
        if (w.line && !split.rest().empty())
            w.line(split.rest(), now(), false);
    } catch (...) {
        kill_child(child.pid);
        try {
            reap(child.pid);
        } catch (const ChildError &) {
            // What was thrown first says what went wrong.
        }
        throw;
    }
    for (Descriptor &end : ends)
        if (end.fd >= 0)
            close(end.release());
    static_cast<Ending &>(f) = reap(child.pid);
    f.ended_at = now();
    return f;
}

bool LineSplitter::feed(const std::string &text,
                        const std::function<bool(const std::string &)> &line) {
    pending_ += text;
    size_t begin = 0;
    for (size_t end; (end = pending_.find('\n', begin)) != std::string::npos;) {
        bool more = line(pending_.substr(begin, end - begin));
        begin = end + 1;
        if (!more) {
            pending_.erase(0, begin);
            return false;
        }
    }
    pending_.erase(0, begin);
    return true;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    LineSplitter split;
    split.feed(text, [&](const std::string &line) {
        lines.push_back(line);
        return true;
    });
    if (!split.rest().empty())
        lines.push_back(split.rest());
    return lines;
}

} // namespace paintshop::cmdutil
