// Reads the record that paintshop_sim writes of a simulated run: the
// program's build-id, every line of the program's output with the exact
// virtual time of the call that printed it, the calls of srand, the stop,
// the data races and the schedule.
#pragma once

#include "narrative.hpp"

#include <istream>
#include <string>
#include <vector>

namespace paintshop {

struct Record {
    bool taken_over = false; // the runtime started in the program and
                             // named its build-id
    std::string build_id;    // the program's GNU build-id in hexadecimal;
                             // empty if it has none
    Narrative narrative;     // exact: the lines in the order of the output
    int srand_calls = 0;
    int stop_signal = 0;   // the signal of the stop, if it was sent
    double stopped_at = 0; // and when
    bool ended = false;    // the run's end was recorded
    double ended_at = 0;
    std::string schedule; // its choices, to replay it
    // The choices (from 0) at which the running thread could have gone on
    // but another was chosen, each with the option that lets it go on.
    struct Preemption {
        long choice;
        int running;
    };
    std::vector<Preemption> preemptions;
    // The other choices (from 0) off the runtime's default order: where the
    // running thread could not go on, or the choice is not of a thread,
    // and an option other than 0 was taken.
    std::vector<long> departures;
    // The data races that the runtime reported, each at the virtual time
    // and in the thread of its later access: "on dryer_count".
    struct Race {
        double at;
        std::string thread;
        std::string what;
    };
    std::vector<Race> races;
};

// Reads a record; false, with the record as far as it went, when a line of
// it is not a record.
bool read_record(std::istream &in, Record &record);

// The number of choices in a schedule string (sim/schedule.h), or -1 for a
// string that is not one.
long choices(const std::string &schedule);

} // namespace paintshop
