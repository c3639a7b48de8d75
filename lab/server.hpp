// Runs in simulation through a fork server: the program is started once
// under paintshop_sim --serve and forked just before main for each run, so
// that a run costs its own schedule and not the start of two processes.
// Each run is the same as under paintshop_sim alone with the same settings:
// the same record, exit status and report, judged by the same conclude().
// A program that the runtime cannot serve (see paintshop_sim(1), --serve)
// runs under paintshop_sim alone instead, and the server says why.
#pragma once

#include "run.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace paintshop::lab {

// The runtime's settings, NAME=VALUE as paintshop_sim hands them over in
// the environment, for the words of a paintshop_sim command line (such as
// sim_command's) that runs command, the program and its arguments, whose
// build-id is build_id (empty: none); none if the words have anything that
// a server of command cannot take, such as a --build-id of another build,
// which paintshop_sim alone refuses.
std::optional<std::vector<std::string>>
served_settings(const std::vector<std::string> &words,
                const std::vector<std::string> &command,
                const std::string &build_id = "");

// One program under paintshop_sim --serve, in a process group of its own
// that ends with paintshop_lab; killed and reaped, with the run it serves,
// when this goes. A run at a time.
class Server {
  public:
    // Starts the server and waits until it serves or refuses; throws a
    // Failure if paintshop_sim cannot be run at all.
    Server(const std::string &sim, const std::string &program,
           const std::vector<std::string> &args = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Why the program cannot be served, in one line; empty if it can.
    const std::string &refusal() const {
        return refusal_;
    }
    // Whether the server has ended, or never served.
    bool gone() const {
        return gone_;
    }

    // How a run ended: its wait status and its standard error, and whether
    // it was killed at its limit.
    struct Ended {
        int status = 0;
        std::string err;
        bool timed_out = false;
    };
    // Runs one schedule with the runtime's settings (served_settings), its
    // standard input and output /dev/null, killed after limit real seconds
    // (0: never). Throws a Failure if the server has gone.
    Ended schedule(const std::vector<std::string> &settings, double limit);

    // Runs run in simulation and judges it, as simulate(run, sim, limit)
    // does.
    void run(Run &run, double limit);

  private:
    void say(const std::string &text);
    // The server has gone: reaps it and throws a Failure that says how.
    [[noreturn]] void lost();
    std::optional<std::string> heard(int timeout_ms);
    std::string sim_, program_, refusal_;
    std::vector<std::string> command_; // the program and its arguments
    std::string build_id_;             // the program's; empty: none
    pid_t pid_ = -1;
    int socket_ = -1;
    int in_ = -1, out_ = -1; // /dev/null, for the runs
    int err_ = -1;           // the server's own standard error
    bool gone_ = false;
};

// A Runner for the exploration: runs each Run through a server of its
// program, started at its first run and kept for the next, or several
// when runs come from several threads at once; a program that cannot be
// served runs under paintshop_sim alone. A server is started by the thread
// that first needs it, and the kernel ends it when that thread ends.
class ServedRuns {
  public:
    ServedRuns(std::string sim, double limit);
    void operator()(Run &run);
    // Why a program was not served; empty if it was, or has not run.
    std::string refusal(const std::string &program) const;

  private:
    std::unique_ptr<Server> take(const std::string &program);
    void give_back(const std::string &program, std::unique_ptr<Server> s);
    std::string sim_;
    double limit_;
    mutable std::mutex lock_;
    std::map<std::string, std::vector<std::unique_ptr<Server>>> idle_;
    std::map<std::string, std::string> refused_;
};

// The same as a std::function, which copies share.
std::function<void(Run &)> served_runner(const std::string &sim, double limit);

} // namespace paintshop::lab
