// What paintshop_lab does at SIGINT, SIGTERM and SIGHUP, whenever one comes:
// while it starts a child, while its children run, while it writes its
// outputs. It kills and reaps every child it started, removes every
// temporary file and folder, says in one line what the signal stopped,
// and exits with 128 plus the signal's number. The signals are blocked in
// every thread and taken by a thread of their own, so that all of this
// happens at once, in plain code rather than in a handler, whatever the
// rest of the program is doing; the steps that a signal must find either
// not begun or done hold it off for as long as they last.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace paintshop::lab {

// What a signal stops, as "run of paintshop_endless stopped after 2.5 s".
// It is asked from the signals' thread, while the rest of the program is
// held where it was, so it reads only what another thread may read then.
using Stopping = std::function<std::string()>;

// From now on the signals are taken as above; called by the main thread
// before it starts any other. A signal that the program was started with
// ignored, as nohup and a shell's background jobs start it, stays ignored.
// With gentle_interrupt, the first SIGINT is only noted, for the caller to
// stop its child as Ctrl-C does and to end by itself (see
// gentle_interrupt()); another signal after it is taken as above.
void take_signals(Stopping stopping, bool gentle_interrupt = false);

// Whether a gentle SIGINT has come.
bool gentle_interrupt();

// The one line that tells of a signal, without its line end:
// "paintshop_lab: interrupted by SIGTERM: WHAT; nothing written", or
// "...; written: FILE, FILE" for the outputs put in place before it.
std::string interrupted_line(int sig, const std::string &what);

// Holds off a signal's handling while it lives: for a step that a signal
// must find either not begun or done, such as putting an output in place.
std::unique_lock<std::recursive_mutex> hold_signals();

// Notes an output that has been put in place, for interrupted_line(); the
// caller holds the signals off.
void note_written(const std::string &path);

// Holds off the signals for good, for the program's last words and its
// end by its own status: a signal after it waits until the program has
// ended. Called by the main thread.
void settle();

// A temporary file or folder, removed with what is in it when this goes
// out of scope, or at a signal. create makes it and returns its path, with
// the signals held off, so that no signal comes between; it may throw, or
// end the program.
class Temporary {
  public:
    explicit Temporary(const std::function<std::string()> &create);
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    const std::string &path() const {
        return path_;
    }

  private:
    std::string path_;
};

} // namespace paintshop::lab
