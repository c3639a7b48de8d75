// Running a child process: starting it with its standard streams where the
// caller wants them and its signals as a terminal gives them, reading its
// output through a pipe or a pseudo-terminal line by line while it runs,
// stopping it by a signal or killing it at a real-time limit, and reaping
// it, so that no child is left behind as a zombie or an orphan.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace paintshop::cmdutil {

// What could not be done, and the errno value that says why; what() is
// "action: reason".
struct ChildError : std::runtime_error {
    ChildError(const std::string &action, int error);
    std::string action;
    int error;
};

// Where a standard stream of the child goes.
enum class Sink {
    discard,  // /dev/null
    pipe,     // a pipe that the caller reads, so the child writes in blocks
    terminal, // a pseudo-terminal in raw mode, so it writes line by line
    full,     // /dev/full, where every write fails
    inherit,  // where this process's own stream goes
};

struct Spawn {
    std::vector<std::string> argv;
    // The environment, "NAME=value" each; this process's own when none.
    std::optional<std::vector<std::string>> env;
    // Whether argv[0] is looked up on PATH, as a shell does.
    bool search_path = false;
    // Standard input from this descriptor, or /dev/null when it is -1.
    int input = -1;
    Sink out = Sink::discard;
    Sink err = Sink::discard; // not a terminal
    // Standard error to this descriptor instead, which the caller opened
    // and closes: a file that is read once the child has ended.
    int err_fd = -1;
    // In a process group of its own, so that a signal sent to its group
    // cannot reach the caller.
    bool own_group = false;
    // In a session of its own (and so in a group of its own), away from the
    // caller's terminal and whatever that terminal sends.
    bool own_session = false;
    // The CPU that the child runs on alone; -1: those the caller may use.
    int cpu = -1;
    // Started by fork rather than posix_spawn, for a child whose use of
    // memory is measured: posix_spawn's child runs in the caller's address
    // space until it execs, and the kernel counts that space's peak into
    // the child's peak resident memory.
    bool by_fork = false;
    // Killed by the kernel (SIGKILL) when the caller's process ends, even
    // by SIGKILL, and one of the children that end_children() ends. Such a
    // child is started by fork, since only the child itself can ask for
    // the signal of its parent's death; and the signal comes when the
    // thread that started it ends, so the thread that spawns it must
    // outlive it (the main thread does).
    bool end_with_caller = false;
    // The signals that the child starts with at their default action,
    // whatever the caller ignores: a shell ignores SIGINT in its background
    // jobs. The child starts with no signal blocked.
    std::vector<int> default_signals = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
                                        SIGTERM};
};

// A child that has been started, and the caller's ends of its output: -1
// for a stream that is not read. The caller closes them.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts the child; throws a ChildError, "cannot run PROGRAM" when it
// cannot be run at all.
Started spawn(const Spawn &spawn);

// How a child ended.
struct Ending {
    bool exited = false; // by exit; then status is valid
    int status = -1;
    int signal = 0; // the signal that ended it, if one did
    int raw = 0;    // the wait status
};

// Waits for the child to end and reaps it.
Ending reap(pid_t pid);

// Kills the child by SIGKILL, and the process group that it leads, if it
// leads one, with whatever else the child has started in it. It is not
// reaped.
void kill_child(pid_t pid);

// Kills every one of the children, as kill_child does, and only then
// reaps them, so that they all end together rather than one after another.
void kill_and_reap(const std::vector<pid_t> &pids);

// Waits until one of the children has ended, or until the seconds have
// passed (none: no limit); returns the one that has ended, still to be
// reaped, or -1 when none ended in time. With continue_stopped, a child
// that stops is continued, as Watch::continue_stopped says.
pid_t wait_any(const std::vector<pid_t> &pids, std::optional<double> seconds,
               bool continue_stopped = false);

// Kills every child started with end_with_caller that is not yet reaped,
// as kill_child does, and reaps it; from then on, spawn() of such a child
// and reap() of any child wait forever, whatever thread calls them. For a
// process that is about to end: a signal's handling, in a thread of its own.
void end_children();

// What run() does while the child runs. The times are real seconds since
// just before the child was started.
struct Watch {
    // When the child is killed (SIGKILL) and the reading stops; 0: never.
    double limit = 0;
    // When stop_signal is sent to the child; 0: never.
    double stop_after = 0;
    int stop_signal = SIGINT;
    // Asked at least every tenth of a second while the child runs; once it
    // says true, stop_signal is sent, once, as at stop_after.
    std::function<bool()> stop_now;
    // Each line of standard output, as soon as it has arrived, with the
    // time it arrived and whether a line end ended it: only the last line
    // may lack one, and it comes when the output ends. Returning false
    // closes the reading end, as a reader such as head does, and drops
    // what is left. Without it, run() keeps the output whole in out.
    std::function<bool(const std::string &line, double at, bool whole)> line;
    // Whether a child that stops, by a signal of its own or of another's,
    // is continued with SIGCONT: seen at least every tenth of a second.
    // Without it, a stopped child keeps the reading waiting.
    bool continue_stopped = false;
};

struct Finished : Ending {
    pid_t pid = -1;
    std::string out;        // standard output, when no line hook took it
    std::string err;        // standard error, when it went to a pipe
    bool timed_out = false; // killed at the limit
    double stopped_at = -1; // when stop_signal was sent; -1: never
    int continued = 0;      // how often it was found stopped and continued
    double ended_at = 0;    // when it had been reaped
};

// Starts the child, reads its output to the end (or to the limit), and
// reaps it. Throws a ChildError when it cannot; a child that it started
// is killed and reaped first.
Finished run(const Spawn &spawn, const Watch &watch = {});

// Splits what arrives in pieces into lines, keeping a line whose end has
// not arrived yet.
class LineSplitter {
  public:
    // Hands each line that the text completes to line, without its line
    // end, for as long as line returns true; returns false if it did not.
    bool feed(const std::string &text,
              const std::function<bool(const std::string &)> &line);
    // What is left: the start of a line that never got its end.
    const std::string &rest() const {
        return pending_;
    }
    void clear() {
        pending_.clear();
    }

  private:
    std::string pending_;
};

// The lines of a text, the last one whether or not it ends with a line end.
std::vector<std::string> lines_of(const std::string &text);

} // namespace paintshop::cmdutil
