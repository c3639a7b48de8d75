// What paintshop_lab's commands share on their command lines: the exit
// statuses, one-line errors, the options' values, finding the shops and
// paintshop_sim, and output files that appear only when they are whole.
#pragma once

#include "cmdutil/options.hpp"
#include "narrative/narrative.hpp"
#include "schedule.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace paintshop::lab {

// The exit statuses.
constexpr int EXIT_BROKEN = 1;      // a shop broke a rule or did not end
constexpr int EXIT_USAGE = 2;       // a bad command line
constexpr int EXIT_CANNOT_RUN = 3;  // a shop or paintshop_sim is missing
constexpr int EXIT_OUTPUT = 4;      // an output could not be written
constexpr int EXIT_NOT_CHECKED = 5; // a program could not be checked

// The clock's start when none is given, the runtime's own.
constexpr long long DEFAULT_START = SIM_DEFAULT_START;
// How long the endless shop runs when nothing else is said, and at most.
constexpr double DEFAULT_FOR = 300;
constexpr double LONGEST_FOR = 86400;
// The real seconds that a run in simulation may take when nothing else is
// said, and at most: the virtual clock moves only when every thread
// waits, so a shop that spins or blocks outside the runtime's sight stops
// it, and only the real clock ends such a run.
constexpr double DEFAULT_LIMIT = 60;
constexpr double LONGEST_LIMIT = 86400;

// Ends the program with "paintshop_lab: what: reason" and the status.
[[noreturn]] void die(int status, const std::string &what,
                      const std::string &reason);
// The same for a bad command line, with a pointer to --help.
[[noreturn]] void bad_usage(const std::string &what, const std::string &reason);

// Ends the program as the options that every command shares ask: 'h'
// prints usage, 'V' the version, both with status 0 once standard output
// is written.
[[noreturn]] void shared_option(int c, const char *usage);

// Reads a command's options, as cmdutil::read_options does, with the two
// that every command has, --help and --version, after its own; what it
// refuses is a usage error that names the option as the command line
// wrote it. Returns the index of the first operand.
int read_options(int argc, char **argv, std::vector<cmdutil::Option> options,
                 const char *usage, const char *command);

// The option --NAME, whose value is the file of an output: any path but
// an empty one.
cmdutil::Option file_option(const char *name, std::string &path);

// The values of options, or a usage error that names the option.
std::uint64_t seed(const char *text);
double shop_seconds(const char *text);     // --for
double limit_seconds(const char *text);    // --limit
long long start_date(const char *text);    // --start
std::string schedule(const char *text);    // --replay
std::string strategy(const char *text);    // --strategy, as paintshop_sim's
std::string rand_script(const char *text); // --rand, as paintshop_sim's
const Shop *shop_as(const char *text);     // --as: parity, random, ...
std::string build_id(const char *text);    // --build-id, as paintshop_sim's
long whole(const char *option, const char *text, long low, long high);

// The shop that a command line names, by its name or by the path of its
// program, whose file name says which shop it is unless as (--as) says it;
// and its program.
const Shop *choose_shop(const std::string &arg, std::string &program,
                        const Shop *as = nullptr);

// Ends the program with EXIT_CANNOT_RUN unless the path is a file that it
// may run.
void expect_runnable(const std::string &path);

// A program of the project: beside this one once installed, or in its own
// folder of the build tree.
std::string beside_me(const std::string &name, const std::string &folder);

// Output files, written as the Unix tools write them. A regular file, or a
// name that is not there yet, is written under a temporary name beside it
// and renamed into place only once it is whole, so that no half-written
// file is left as if whole and a run that fails leaves the file as it was;
// through a symbolic link, beside the file that the link leads to, so that
// the link stays a link. Anything else (a device, a FIFO, a descriptor
// named /dev/fd/N or /proc/self/fd/N) is opened and written where it is,
// a descriptor of this process's own through a copy of it: renaming over
// it would put a file in the place of a device and leave a FIFO's reader
// with nothing.
//
// check_distinct ends the program with a usage error when two outputs,
// each given as its option and its file, name one file. prepare finds out
// up front whether an output can be written at all, creating its
// temporary file or opening it, or ends the program; a FIFO alone is
// opened only by finish, as opening it waits for its reader. finish writes
// it and puts it in place, or ends the program if it cannot. An output
// without a path is one that the command line did not ask for, which
// neither makes nor writes anything.
struct Output {
    std::string path;      // as the command line gives it
    std::string place;     // the file its links lead to, or the path itself
    int fd = -1;           // open for writing, once prepared
    int slot = -1;         // its temporary file's, when it is replaced
    bool truncate = false; // a regular file reopened by its descriptor's name
};
void check_distinct(
    const std::vector<std::pair<std::string, std::string>> &outputs);
Output prepare(const std::string &path);
void finish(const Output &output,
            const std::function<void(std::ostream &)> &write);
void remove_temporaries();

// How many runs a command makes at once, at most, and when nothing else is
// said: two a core, as a run leaves its core idle for a good part of its
// time while it starts its processes and hands over between its threads.
// The cores are those this process may use, as nproc counts them.
constexpr long MOST_JOBS = 1024;
long default_jobs();

// Shows how far a command of many runs has come, as "paintshop_lab:
// compare: 12 of 4000 runs", on a terminal only, at most ten times a
// second; clear takes the line away again. Not for several threads at
// once: their caller holds a lock around it.
class Progress {
  public:
    Progress(size_t total, const char *command, const char *unit);
    void update(size_t done);
    void clear();

  private:
    size_t total_;
    const char *command_;
    const char *unit_;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
};

// Removes the temporary files and ends the program by the signal sig, as
// a handler.
void remove_and_die(int sig);

// Prints standard output's failure and ends with EXIT_OUTPUT, or returns.
void check_standard_output();

} // namespace paintshop::lab
