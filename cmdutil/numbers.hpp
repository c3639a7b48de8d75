// Whole numbers and seeds as the commands' options take them: decimal
// digits alone, with a minus sign where the range has negative numbers, and
// nothing before or after them. An option's value that is not one is
// rejected with the same words in every command.
#pragma once

#include <cstdint>
#include <string>

namespace paintshop::cmdutil {

// What a command does with an option's value that it cannot take: what
// names the option and its value as the command line gave them ("--seed
// 7x"), reason says what the value should have been. It ends the command
// or throws; should it return, the parser returns a value of its range.
using Reject = void (*)(const std::string &what, const std::string &reason);

// A whole number from low to high, for option; or reject.
long long whole(const char *option, const char *text, long long low,
                long long high, Reject reject);

// A seed: a whole number from 0 to 2^64 - 1, for --seed; or reject.
std::uint64_t seed(const char *text, Reject reject);

} // namespace paintshop::cmdutil
