// Runs a command, most often a fixture under paintshop_sim, and collects
// what it did: its standard output and standard error byte for byte, how it
// ended, and the record that paintshop_sim wrote. Everything the tests judge
// happens in virtual time, so nothing here waits for or measures real time.
#pragma once

#include "narrative/narrative.hpp" // match(), for a line of a fixture
#include "runner.hpp"
#include "schedule.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace paintshop::sim {

// Where the command's standard output goes: a pipe, so that stdio buffers
// it in blocks, or a pseudo-terminal, so that it buffers it by lines.
using paintshop::Output;

// One line of a record: "SECONDS THREAD KIND REST".
struct Entry {
    std::string at;     // the seconds as written, nine decimals
    std::string thread; // "main", a creation number, or "-"
    std::string kind;   // out, part, srand, stop or schedule
    std::string rest;   // exactly what follows the kind and one blank

    bool operator==(const Entry &) const = default;
};

// Shows an entry as its record line, in failure messages.
void PrintTo(const Entry &entry, std::ostream *os);

struct Outcome {
    pid_t pid = -1; // the process that was started
    std::string out;
    std::string err;
    bool exited = false; // ended by exit; then status is valid
    int status = -1;
    int signal = 0;          // the signal that ended it, if any
    int stopped_by = 0;      // the signal that stopped it, if it was seen
                             // stopped and continued
    std::string record;      // the record file, byte for byte
    std::string build_id;    // what its first line names: the program's
                             // build-id, or "none"; empty without one
    std::vector<Entry> book; // the record's events, line by line, after
                             // the line of the build-id, but for the
                             // preemptions and departures

    // The record's entries of one kind.
    std::vector<Entry> entries(const std::string &kind) const;
    // The schedule string of the record; empty when there is none.
    std::string schedule() const;
    // The lines of standard output and of standard error, without ends.
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;
};

struct Command {
    std::vector<std::string> argv; // argv[0] is the file to run
    std::vector<std::string> env;  // added to the cleaned environment
    Output output = Output::pipe;
    // Waits for the command to stop, as a shell waits for a job, and then
    // continues it once, as fg does, before it waits for its end; its
    // output is read once it has ended, and must fit in a pipe.
    bool continue_stopped = false;
    int input = -1; // standard input's descriptor; /dev/null when -1
};

// Runs the command to its end. The environment is the tests' own without
// LD_PRELOAD and the PAINTSHOP_SIM_ settings, plus the command's env.
Outcome execute(const Command &command);
Outcome execute(const std::vector<std::string> &argv,
                const std::vector<std::string> &env = {});

// Runs PROGRAM ARGS under paintshop_sim with these options and a record.
Outcome simulate(const std::vector<std::string> &options,
                 const std::string &program,
                 const std::vector<std::string> &args = {},
                 Output output = Output::pipe);
Outcome simulate(const std::vector<std::string> &options,
                 const std::string &program,
                 const std::vector<std::string> &args, Command command);

// Runs a report's replay line as a shell reads it, with paintshop_sim's
// path for its first word and a record.
Outcome run_line(const std::string &line);

// The record's lines as entries, the line of the build-id among them.
std::vector<Entry> parse_record(const std::string &text);

// Virtual nanoseconds since the start as a record writes them.
std::string stamp(long long nanoseconds);
constexpr long long seconds(long long s) {
    return s * 1000000000LL;
}

// A schedule string as its list of choices, and back in its shortest form.
// decode returns an empty list with ok false for a string that is not one.
std::vector<int> decode(const std::string &schedule, bool &ok);
std::string encode(const std::vector<int> &choices);

// The lines of a report that tell what a thread waits on, without their
// prefix and indentation, sorted: the report promises no order for them.
std::vector<std::string> waits(const Outcome &run);

// The text after "paintshop_sim: replay: " on a line of standard error, or
// empty.
std::string replay_line(const Outcome &run);

// The number of the line of a fixture's source (its path) that is marked
// "ACCESS: what", in a C comment or a C++ one: the access that a race's
// report must name there. 0, and a failure of the test, without one.
int line_of(const std::string &source, const std::string &what);

// The run's replay line, run by run_line, makes the run again to the byte:
// the same end, output, report and record.
void expect_same_by_replay_line(const Outcome &run);

// Whether the run ended by exit with this status, or by this signal; if
// not, a description of the run.
testing::AssertionResult exited_with(const Outcome &run, int status);
testing::AssertionResult killed_by(const Outcome &run, int signal);

// Describes a run for a failure message.
std::string describe(const Outcome &run);

// A file that is removed when this goes out of scope.
class TempFile {
  public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const {
        return path_;
    }
    std::string read() const;

  private:
    std::string path_;
};

} // namespace paintshop::sim
