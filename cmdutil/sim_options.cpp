// The values of a run in simulation: see sim_options.hpp.
#include "sim_options.hpp"

#include "rand_script.h"

#include <climits>
#include <memory>

namespace paintshop::cmdutil {

std::string strategy(const char *text, Reject reject) {
    std::string s = text;
    if (s == "random")
        return s;
    if (s.rfind("pct:", 0) != 0) {
        reject("--strategy " + s, "not random, pct:D or pct:D:K");
        return "random";
    }
    std::string rest = s.substr(4);
    size_t colon = rest.find(':');
    whole("--strategy depth", rest.substr(0, colon).c_str(), 1, 64, reject);
    if (colon != std::string::npos)
        whole("--strategy steps", rest.substr(colon + 1).c_str(), 1, LLONG_MAX,
              reject);
    return s;
}

std::string rand_script(const char *text, Reject reject) {
    // Too large for the stack of a command that may run on a small one.
    auto script = std::make_unique<struct rand_script>();
    if (const char *why = rand_script_read(text, script.get())) {
        reject(std::string("--rand ") + text, why);
        return "";
    }
    return text;
}

} // namespace paintshop::cmdutil
