// One run of a shop as paintshop_lab makes it: in simulation by
// paintshop_sim, or on the real clock on a pseudo-terminal, read through the
// shop's narrative reading into events, stations and a verdict.
#pragma once

#include "narrative/narrative.hpp"
#include "narrative/record.hpp"

#include <csignal>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace paintshop::lab {

// How a run ended, by what went wrong in it: a rule broken is the program's
// fault as its shop's rules say; the others are wrong in a way that is not
// a rule of the shop.
enum class Outcome {
    kept,     // it ended as the shop's runs end and kept every rule
    rule,     // its narrative broke a rule, or did not keep its draws
    deadlock, // every thread waited and none could go on
    misuse,   // a lock, condition or thread used against its rules
    race,     // two threads accessed a location, one of them writing, with
              // neither access before the other (a program built so that
              // the runtime sees its accesses)
    crash,    // a signal of its own ended it
    refused,  // the runtime refused a call it does not model, or could not
              // take the program over: the runtime's limit, not the
              // program's fault
    stalled,  // past its real-time limit, a thread that never yields, or
              // still running at the virtual stop
    other,    // a status of its own, an endless shop that ended by itself
              // or ran on after its stop, a replay that did not fit
};

struct Run {
    const Shop *shop = nullptr;
    std::string program;      // the shop's binary
    bool as = false;          // its shop named by --as, not by its file name
    std::uint64_t seed = 0;   // the schedule's seed
    long long start = 0;      // the shop's clock at the start, in seconds
                              // since the epoch
    double for_seconds = 300; // how long an endless shop runs
    std::string replay;       // a schedule to replay instead of the seed's
    bool lenient = false;     // replayed leniently (paintshop_sim --lenient):
                              // the default option where it lacks one
    std::string strategy;     // random, pct:D or pct:D:K; empty: random
    bool spurious = false;    // with spurious wake-ups
    std::string rand;         // scripted draws (paintshop_sim --rand); empty:
                              // the program's own generator
    bool real = false;        // on the real clock instead of simulated
    Narrative narrative;      // its lines with their times
    Reading reading;          // the events and the first rule broken
    std::vector<Lane> lanes;  // the stations, how full over time
    double end = 0;           // when the run ended, in seconds
    bool failed = false;      // a rule broken, a deadlock, a stall
    bool cut_off = false;     // it did not end as a run of the shop ends:
                              // the runtime ended it, it stalled, or it
                              // ended by a signal or a status of its own
    bool at_limit = false;    // in simulation, killed at its real-time limit
    std::string verdict;      // one line: what the reading or the runtime
                              // found; "every rule holds" when all is well
    std::string report;       // the run's standard error, if any: in
                              // simulation the runtime's report
    std::string schedule;     // in simulation, its choices, to replay it
    std::string build_id;     // in simulation, the program's GNU build-id as
                              // its record names it (empty: none); before
                              // a replay, the one its program must have
    long choices = 0;         // in simulation, how many choices it made
    // In simulation, where its schedule preempted a thread that could
    // have gone on (the record's, see paintshop_sim).
    std::vector<Record::Preemption> preemptions;
    std::vector<long> departures; // and its other choices off the default
                                  // order (the record's)
    // In simulation, the data races that the record marks, and the two
    // accesses of the first as the runtime's report gives them.
    std::vector<Record::Race> races;
    struct Access {
        std::string text; // "write by thread 1 at 2 s, in dry (shop.c:57)"
        double at = 0;    // its time, in seconds
    };
    std::vector<Access> accesses;
    Outcome outcome = Outcome::kept;
};

// Seconds as an option or a verdict gives them: no more digits than
// they have.
std::string seconds_text(double s);

// The start as "YYYY-MM-DD HH:MM:SS" in UTC.
std::string start_text(long long start);

// Where the run's choices came from, for a title: "seed 5", "replayed
// schedule" or "real clock".
std::string choices_text(const Run &run);

// A failure of paintshop_lab's own while it runs a shop: what failed and why.
struct Failure {
    std::string what;
    std::string reason;
};

// The command line of paintshop_sim that runs the shop of run in
// simulation, its record going to record_file.
std::vector<std::string> sim_command(const Run &run, const std::string &sim,
                                     const std::string &record_file);

// The lines of the run's standard error that paintshop_sim and its
// runtime wrote, each with its line end: the report of a run that the
// runtime ended, and the command that replays it.
std::string sim_report(const Run &run);

// The whole of the run's standard error as a terminal may show it: the
// lines of paintshop_sim as they are, the program's own escaped.
std::string shown_report(const Run &run);

// The command that makes a run again, with the shop named as the user
// named it: exactly, by its schedule where it has one, or by its seed, as
// a comparison names its runs. Either way it gives the start, the time an
// endless shop runs for, the shop by --as where the user named it so or
// the program's file name does not say it, spurious wake-ups and scripted
// draws, and a real-time limit other than the default, each of which the
// run depends on; by its seed, the strategy too, and by its schedule the
// program's build-id, on which alone the schedule tells the same story.
enum class Again { exactly, by_seed };
std::string again_command(const Run &run, const std::string &shop, double limit,
                          Again how);

// The verdict of a run in simulation that the real clock's limit ended.
std::string stall(double limit);

// Starts a command of sim_command's, in a process group of its own that
// ends with paintshop_lab, its standard output thrown away and its
// standard error to err_fd, or thrown away as well when it is -1; returns
// its process. Throws a Failure when it cannot run it.
pid_t start(const std::vector<std::string> &args, int err_fd = -1);

// Reads the record of a simulated run that ended with this wait status, and
// its narrative, and judges them; stalled, when set, is how it stalled.
// Throws a Failure if paintshop_sim itself failed.
void conclude(Run &run, int status, std::istream &record,
              const std::string &stalled);

// Runs the shop in simulation under the paintshop_sim at sim, with its
// standard output thrown away and its record read instead, and reads the
// narrative; kills it once it has taken limit real seconds, a stall.
// Throws a Failure when it cannot run it at all.
void simulate(Run &run, const std::string &sim, double limit);

// Runs the shop on the real clock, its standard output a pseudo-terminal,
// and hands each line to show as it comes, with the seconds since the
// start. An endless shop is sent SIGINT after run.for_seconds, any shop as
// soon as a gentle SIGINT has come (see signals.hpp). Throws a Failure
// when it cannot run it.
void watch(Run &run, const std::function<void(const Line &)> &show);

// A line of the narrative as paintshop_lab prints it: its time, then its
// text or, with english, what it means.
std::string shown(const Run &run, const Line &line, bool english);

} // namespace paintshop::lab
