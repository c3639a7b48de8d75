/*
 * Starts commands as child processes and gathers output, end and record into an Outcome for tests
 * to compare. The simulate and run_line functions follow one path: they make a temporary file,
 * name it to the simulator with --record, run the command through execute, and only then read the
 * file and parse it into entries. The temporary file must outlive the child, since its destructor
 * removes it. The remaining functions work on a finished Outcome or on schedule strings: they pick
 * report lines out of standard error, convert schedules, and build test assertions whose failure
 * text is the whole run.
 */
#include "driver.hpp"

#include "cmdutil/child.hpp"
#include "cmdutil/command_line.hpp"
#include "cmdutil/temporary.hpp"
#include "schedule.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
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

// Reads errno when it builds the message, so call it straight after the call that failed, before
// anything else can change errno.
[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        std::string_view v(*e);
        // With a start position of 0, rfind tests only for a prefix, so a variable that merely
        // contains one of these names is kept.
        if (v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("PAINTSHOP_SIM_", 0) != 0)
            env.emplace_back(v);
    }
    // The extra entries are added after the filter and do not pass through it, so a command can
    // still set LD_PRELOAD or a PAINTSHOP_SIM_ variable for itself.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

using cmdutil::lines_of;

// Everything that can be read from a descriptor, which it closes.
std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) != 0;) {
        // An interrupted read has lost nothing, so the loop reads again; without this a signal to
        // the tests would look like a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EIO) // a pseudo-terminal's end
            break;
        if (got < 0)
            fail("read");
        text.append(buf, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Waits for the child until it stops, continues it, and reaps it.
void continue_and_reap(const cmdutil::Started &child, Outcome &run) {
    int status;
    // WUNTRACED makes the wait return for a stop as well as for an end. A child that ends without
    // stopping is reaped here, the block below is skipped, and stopped_by stays 0.
    while (waitpid(child.pid, &status, WUNTRACED) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFSTOPPED(status)) {
        run.stopped_by = WSTOPSIG(status);
        kill(child.pid, SIGCONT);
        // Without WUNTRACED this wait returns only for the end, so a second stop is not reported
        // and nothing continues the child again.
        while (waitpid(child.pid, &status, 0) < 0)
            if (errno != EINTR)
                fail("waitpid");
    }
    run.exited = WIFEXITED(status);
    // The exit status has meaning only after a normal exit. A child killed by a signal gets status
    // -1 and its signal's number; one that exits with 3 gets status 3 and signal 0.
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = child.out >= 0 ? read_all(child.out) : "";
    run.err = read_all(child.err);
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
    // If a record holds several schedule entries, the last one counts.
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
    cmdutil::Spawn spawn;
    spawn.argv = command.argv;
    spawn.env = environment(command.env);
    spawn.out = sink_of(command.output);
    spawn.input = command.input;
    // Standard error has a pipe of its own even when standard output is a pseudo-terminal, so the
    // two texts never mix.
    spawn.err = cmdutil::Sink::pipe;
    // The program starts with the signals as a terminal gives them, in a
    // process group of its own, so that a stop sent to its group, as a
    // terminal sends it, cannot reach the tests.
    spawn.default_signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,
                             SIGALRM, SIGTERM, SIGUSR1, SIGUSR2};
    spawn.own_group = true;
    // This path needs the child while it is still running, to see it stop, so it uses spawn and
    // waits itself. The other path leaves the waiting to run, and stopped_by keeps its 0.
    if (command.continue_stopped) {
        Outcome run;
        cmdutil::Started child = cmdutil::spawn(spawn);
        run.pid = child.pid;
        continue_and_reap(child, run);
        return run;
    }
    cmdutil::Finished child = cmdutil::run(spawn);
    Outcome run;
    run.pid = child.pid;
    run.out = child.out;
    run.err = child.err;
    run.exited = child.exited;
    run.status = child.status;
    run.signal = child.signal;
    return run;
}

Outcome execute(const std::vector<std::string> &argv,
                const std::vector<std::string> &env) {
    Command c;
    c.argv = argv;
    c.env = env;
    return execute(c);
}

namespace {

// The record's build-id, from its first line, and its events.
void read_book(Outcome &run) {
    // An empty record gives an empty book, so front is looked at only after the check. The
    // build-id line is taken out so that tests can compare the book with events alone; run.record
    // still holds it.
    run.book = parse_record(run.record);
    if (!run.book.empty() && run.book.front().kind == "build-id") {
        run.build_id = run.book.front().rest;
        run.book.erase(run.book.begin());
    }
}

} // namespace

Outcome simulate(const std::vector<std::string> &options,
                 const std::string &program,
                 const std::vector<std::string> &args, Output output) {
    Command c;
    c.output = output;
    return simulate(options, program, args, c);
}

Outcome simulate(const std::vector<std::string> &options,
                 const std::string &program,
                 const std::vector<std::string> &args, Command c) {
    TempFile record;
    // Whatever argv the caller set is replaced. The command's other fields, such as env, input and
    // continue_stopped, are kept.
    c.argv.clear();
    c.argv.push_back(SIM_COMMAND);
    c.argv.insert(c.argv.end(), options.begin(), options.end());
    c.argv.push_back("--record=" + record.path());
    // Separates the simulator's options from the program, so that the program's own arguments stay
    // its own.
    c.argv.push_back("--");
    c.argv.push_back(program);
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    Outcome run = execute(c);
    run.record = record.read();
    read_book(run);
    return run;
}

Outcome run_line(const std::string &line) {
    const std::string name = "paintshop_sim";
    if (line.rfind(name + " ", 0) != 0)
        throw std::runtime_error("not a paintshop_sim command: " + line);
    TempFile record;
    // The shell splits and unquotes the line, and exec lets the simulator take the shell's place,
    // so the pid, status and signal are the simulator's. The record option goes right after the
    // command's name, ahead of any "--" in the line. The cut at name.size() keeps the blank that
    // follows the name.
    std::string command = "exec " + cmdutil::quoted(SIM_COMMAND) + " " +
                          cmdutil::quoted("--record=" + record.path()) +
                          line.substr(name.size());
    Outcome run = execute({"/bin/sh", "-c", command});
    run.record = record.read();
    read_book(run);
    return run;
}

std::vector<Entry> parse_record(const std::string &text) {
    std::vector<Entry> book;
    for (const std::string &line : lines_of(text)) {
        Entry e;
        // Only the first three blanks separate fields, so rest may contain blanks. In "0.500000000
        // main out took 42" they are at 11, 16 and 20, which gives "main", "out" and "took 42".
        // Once a blank is missing, the later positions are npos too and their fields stay empty.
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
        // The preemptions and departures are for shrinking a failing run
        // (the lab's tests judge them); the book is what the program did.
        // The record keeps them, byte for byte.
        if (e.thread == "-" &&
            (e.kind == "preemptions" || e.kind == "departures"))
            continue;
        book.push_back(e);
    }
    return book;
}

std::string stamp(long long nanoseconds) {
    char text[40];
    // The fraction is padded to nine digits, so 1500000000 becomes "1.500000000" and 5 becomes
    // "0.000000005".
    std::snprintf(text, sizeof text, "%lld.%09lld", nanoseconds / 1000000000,
                  nanoseconds % 1000000000);
    return text;
}

std::vector<int> decode(const std::string &schedule, bool &ok) {
    std::vector<int> choices;
    // The string is checked as a whole first, since the loop below stops at the first result that
    // is not a choice and could not tell an error from the end. An empty list with ok true is
    // therefore a valid schedule without choices.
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
    // The writer is freed before the result is tested, so it is released whether or not the text
    // could be made.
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
    // Sorting lets tests compare with a fixed list, whatever order the report used.
    std::sort(found.begin(), found.end());
    return found;
}

std::string replay_line(const Outcome &run) {
    const std::string prefix = "paintshop_sim: replay: ";
    for (const std::string &line : run.err_lines())
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

int line_of(const std::string &source, const std::string &what) {
    std::ifstream in(source);
    std::string line;
    const std::string mark = "ACCESS: " + what;
    for (int n = 1; std::getline(in, line); n++) {
        size_t at = line.find(mark);
        // The mark must end the line or be followed by a blank, so a search for "write" does not
        // stop at "ACCESS: writer".
        if (at != std::string::npos &&
            (line.size() == at + mark.size() || line[at + mark.size()] == ' '))
            return n;
    }
    ADD_FAILURE() << "no line marked " << what << " in " << source;
    return 0;
}

void expect_same_by_replay_line(const Outcome &run) {
    std::string line = replay_line(run);
    // Without a replay line the check ends here; run_line would throw on the empty string.
    ASSERT_NE(line, "") << describe(run);
    Outcome again = run_line(line);
    EXPECT_EQ(again.exited, run.exited);
    EXPECT_EQ(again.status, run.status);
    EXPECT_EQ(again.signal, run.signal);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, run.err);
    EXPECT_EQ(again.record, run.record);
}

testing::AssertionResult exited_with(const Outcome &run, int status) {
    if (run.exited && run.status == status)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected exit status " << status << "\n"
           << describe(run);
}

testing::AssertionResult killed_by(const Outcome &run, int signal) {
    // The exited flag is checked as well, because a normal exit also leaves a value in signal,
    // namely 0.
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
    if (run.stopped_by != 0)
        s += "stopped by signal " + std::to_string(run.stopped_by) +
             " and continued\n";
    s += "--- standard error:\n" + run.err;
    s += "--- standard output:\n" + run.out;
    s += "\n--- record:\n" + run.record;
    return s;
}

TempFile::TempFile() {
    std::optional<std::string> name =
        cmdutil::temporary_file("paintshop-sim-test");
    if (!name)
        fail("mkstemp");
    path_ = *name;
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

std::string TempFile::read() const {
    // Each call opens the file afresh, so it sees what the child has written by then. Binary mode
    // keeps the bytes unchanged, and a file that is empty or cannot be opened gives an empty
    // string.
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace paintshop::sim
