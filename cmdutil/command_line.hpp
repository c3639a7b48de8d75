// Command lines: the words of one that runs a program under paintshop_sim,
// and the line that a shell can run again, each word quoted where it must
// be (by quote.c, which the runtime's own replay line uses too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace paintshop::cmdutil {

// A word as a shell reads it back as itself.
std::string quoted(const std::string &word);

// The words joined by blanks, each quoted where it must be.
std::string shell_line(const std::vector<std::string> &words);

// A run of a program under paintshop_sim, as its options say it.
struct SimCommand {
    std::string sim;                   // paintshop_sim, as a path or a name
    long long start = 0;               // --start=@SECONDS
    std::optional<std::uint64_t> seed; // --seed, unless replayed
    std::string strategy;              // --strategy, unless empty
    std::optional<std::string> replay; // --replay, instead of the seed's
    std::string build_id;              // --build-id, with a replay, unless
                                       // empty
    bool lenient = false;              // --lenient, with replay
    std::string record;                // --record, unless empty
    bool spurious = false;             // --spurious
    std::string stop;                  // --stop, SECONDS:SIGNAL, unless empty
    std::string rand_script;           // --rand, unless empty
    long fail_start = 0;               // --fail-start, unless 0
    std::string program;
    std::vector<std::string> args; // the program's
};

// Its words, paintshop_sim's first and the program's after "--".
std::vector<std::string> words(const SimCommand &command);

} // namespace paintshop::cmdutil
