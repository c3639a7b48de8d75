#include "signals.hpp"

#include "cli.hpp"

#include "cmdutil/child.hpp"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace paintshop::lab {

namespace {

// What the signals' thread shares with the rest of the program. None of it
// is ever destroyed: the program may end by exit() while that thread still
// waits for the lock.
struct Shared {
    // Held by a step that a signal must not split, and for good by a signal
    // that is being handled or by the program's last words.
    std::recursive_mutex lock;
    Stopping stopping;
    bool gentle = false;
    std::atomic<bool> gently_interrupted{false};
    std::set<std::string> temporaries; // under the lock
    std::vector<std::string> written;  // under the lock
};

Shared &shared() {
    static Shared *s = new Shared;
    return *s;
}

const int taken[] = {SIGINT, SIGTERM, SIGHUP};

// What the program does at a signal, in the signals' thread: nothing of the
// rest of it goes on once the lock is taken.
[[noreturn]] void handle(int sig) {
    Shared &s = shared();
    s.lock.lock();
    cmdutil::end_children();
    std::error_code ignored;
    for (const std::string &path : s.temporaries)
        std::filesystem::remove_all(path, ignored);
    remove_temporaries();
    std::string line = interrupted_line(sig, s.stopping()) + "\n";
    // On a terminal, over whatever the line holds, such as a progress line.
    if (isatty(STDERR_FILENO) == 1)
        line = "\r\033[K" + line;
    // Straight to the descriptor: the main thread may hold stderr's lock.
    for (size_t at = 0; at < line.size();) {
        ssize_t n = write(STDERR_FILENO, line.data() + at, line.size() - at);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    _exit(128 + sig);
}

void take(sigset_t set) {
    Shared &s = shared();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        if (sig == SIGINT && s.gentle && !s.gently_interrupted.exchange(true))
            continue;
        handle(sig);
    }
}

} // namespace

void take_signals(Stopping stopping, bool gentle_interrupt) {
    Shared &s = shared();
    s.stopping = std::move(stopping);
    s.gentle = gentle_interrupt;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : taken) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(take, set).detach();
}

bool gentle_interrupt() {
    return shared().gently_interrupted;
}

std::string interrupted_line(int sig, const std::string &what) {
    std::string name = sigabbrev_np(sig) != nullptr ? sigabbrev_np(sig) : "";
    std::string line =
        "paintshop_lab: interrupted by SIG" + name + ": " + what + "; ";
    const std::vector<std::string> &written = shared().written;
    if (written.empty())
        return line + "nothing written";
    line += "written: ";
    for (size_t k = 0; k < written.size(); k++)
        line += (k == 0 ? "" : ", ") + written[k];
    return line;
}

std::unique_lock<std::recursive_mutex> hold_signals() {
    return std::unique_lock<std::recursive_mutex>(shared().lock);
}

void note_written(const std::string &path) {
    shared().written.push_back(path);
}

void settle() {
    static bool settled = false;
    if (!settled)
        shared().lock.lock();
    settled = true;
}

Temporary::Temporary(const std::function<std::string()> &create) {
    auto held = hold_signals();
    path_ = create();
    shared().temporaries.insert(path_);
}

Temporary::~Temporary() {
    auto held = hold_signals();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    shared().temporaries.erase(path_);
}

} // namespace paintshop::lab
