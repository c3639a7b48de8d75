// Whole numbers and seeds as the commands' options take them: see
// numbers.hpp. std::from_chars takes digits alone, with no blanks or plus
// sign that strtol would let through, and says when a number is too large.
#include "numbers.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace paintshop::cmdutil {

namespace {

// The number that the whole of text writes, if it is one of type T.
template <typename T>
bool parse(const char *text, T &value) {
    const char *end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, value);
    return *text != '\0' && error == std::errc() && at == end;
}

} // namespace

long long whole(const char *option, const char *text, long long low,
                long long high, Reject reject) {
    long long v = 0;
    if (!parse(text, v) || v < low || v > high) {
        reject(std::string(option) + " " + text,
               "not a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high));
        return low;
    }
    return v;
}

std::uint64_t seed(const char *text, Reject reject) {
    std::uint64_t v = 0;
    if (!parse(text, v)) {
        reject(std::string("--seed ") + text,
               "not a whole number from 0 to " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()));
        return 0;
    }
    return v;
}

} // namespace paintshop::cmdutil
