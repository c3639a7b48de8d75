// A rejection that the tests can catch: the option's parsers hand what and
// why to it, and it throws them instead of ending the program.
#pragma once

#include <string>

namespace paintshop::cmdutil {

struct Rejected {
    std::string what;
    std::string reason;
};

[[noreturn]] inline void reject(const std::string &what,
                                const std::string &reason) {
    throw Rejected{what, reason};
}

} // namespace paintshop::cmdutil
