// What paintshop_lab check found, as each of its outputs tells it: a row
// per program for the table and the CSV, and for a program that failed
// its explanation: the rule (or the data race and its two accesses), the
// narrative up to the failure with the lines that matter marked, the
// scripted draws, the remarks and the commands that replay the failure,
// made small.
#pragma once

#include "explore.hpp"
#include "run.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace paintshop::lab {

// A program checked: as the command line names it, its shop, and what the
// exploration found.
struct Checked {
    std::string program; // as the command line names it
    std::string path;    // the file that runs
    const Shop *shop = nullptr;
    Finding finding;
};

// Whether the program failed, with the run that shows it.
bool failed(const Checked &c);

// The run that a failure's explanation shows: the failing run made
// small, or as found if it could not be.
const Run &failing_run(const Checked &c);

// A row of the table: every field one line.
struct Row {
    std::string program;
    std::string shop;
    std::string verdict; // "kept every rule", "FAILED", "not checked"
    std::string schedules;
    std::string failure; // its rule or kind; "-" if none
    std::string at;      // its virtual time, as "4 s"; "-" if none
    std::string replay;  // the command that replays it; empty if none
};

Row row_of(const Checked &c, double limit);

// How a failure is explained.
struct Explanation {
    enum class Mark { none, cited, fault };
    struct Line {
        std::string text; // with the shop's time in front
        Mark mark = Mark::none;
    };
    std::string rule;            // what was seen, against what was wanted
    std::vector<Line> narrative; // up to the failure
    std::string draws;           // the scripted draws' values, if any
    std::string shrunk;          // how small the failure was made
    std::string lab_replay;      // paintshop_lab run ...
    std::string sim_replay;      // paintshop_sim ...
    // A data race's two accesses, as the runtime reports them; none for a
    // failure of another kind.
    std::vector<std::string> accesses;
};

Explanation explain(const Checked &c, double limit);

// The report on standard output: the table, then each failing program's
// explanation and each other program's reason or remarks.
void write_report(std::ostream &out, const std::vector<Checked> &checked,
                  double limit);

// The table as CSV, with the command that replays each failure.
void write_check_csv(std::ostream &out, const std::vector<Checked> &checked,
                     double limit);

} // namespace paintshop::lab
