// Reading a command's options: each option is written once, with its long
// name, its letter and what reading it does, and the table that
// getopt_long wants is made from that list, so that the options and what
// they do cannot drift apart. Every value is handed over as it is read, in
// the order of the command line, so that a command can check it there and
// then; what getopt_long cannot take goes to the command's own refusal.
#pragma once

#include <functional>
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

// What getopt_long could not take: ':' an option without its value, '?'
// one it does not know; argv and getopt's optind and optopt say which.
using Refusal = std::function<void(int c)>;

// Reads the options of argv, from argv[1] on, calling each one's flag or
// read as it comes. With operands_end, the options stop at the first word
// that is not one (the rest are a program's own); else the operands may
// stand among them and are moved behind. Returns the index of the first
// operand.
int read_options(int argc, char **argv, const std::vector<Option> &options,
                 const Refusal &refused, bool operands_end = false);

} // namespace paintshop::cmdutil
