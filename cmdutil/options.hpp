// Reading a command's options: each option is written once, with its long
// name, its letter and what reading it does, and the table that
// getopt_long wants is made from that list, so that the options and what
// they do cannot drift apart. Every value is handed over as it is read, in
// the order of the command line, so that a command can check it there and
// then; what getopt_long cannot take goes to the command's own refusal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace paintshop::cmdutil {

struct Option {
    // An option that takes no value.
    Option(const char *name, char letter, std::function<void()> flag);
    // An option that takes a value, which is never a null pointer.
    Option(const char *name, char letter,
           std::function<void(const char *value)> read);

    const char *name;
    char letter; // 0 for an option that has only its long name
    std::function<void()> flag;
    std::function<void(const char *)> read;
};

// What could not be taken of the command line, and the option as it was
// written there: "--spurious" of "--spurious=1", "-s" of "-as", "--sp" of
// an abbreviation.
struct Refused {
    enum Why {
        unknown,        // no option of that name or letter
        ambiguous,      // an abbreviation of more than one option's name
        needs_value,    // a value is missing, or the next word, which
                        // would have been taken for it, is an option
        takes_no_value, // "--flag=value" of an option that takes none
    } why;
    std::string option;
};

// What a command does with a refusal: it ends the command, as a rule.
using Refusal = std::function<void(const Refused &refused)>;

// The words of a refusal that every command gives alike ("needs a value",
// "takes no value" ...); for unknown, the command's own words.
std::string reason(const Refused &refused, const std::string &unknown);

// Reads the options of argv, from argv[1] on, calling each one's flag or
// read as it comes. With operands_end, the options stop at the first word
// that is not one (the rest are a program's own); else the operands may
// stand among them and are moved behind. Returns the index of the first
// operand.
//
// A value given in a word of its own is refused as missing when that word
// is an option: one that begins with "--", or "-" and one of the letters
// of the options; so "--svg --trace" is never a file named "--trace".
// "-" alone and "-5" stay values; a value given in the same word as its
// option ("--seed=--x", "-s-w") is taken as written.
int read_options(int argc, char **argv, const std::vector<Option> &options,
                 const Refusal &refused, bool operands_end = false);

} // namespace paintshop::cmdutil
