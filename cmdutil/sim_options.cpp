// The values of a run in simulation: see sim_options.hpp.
#include "sim_options.hpp"

#include "build_id.h"
#include "rand_script.h"

#include <cctype>
#include <climits>
#include <memory>

namespace paintshop::cmdutil {

std::string strategy(const char *text, Reject reject) {
    std::string s = text;
    if (s == "random")
        return s;
    // Searching back from position 0 can match only at the start, so this is a prefix test.
    if (s.rfind("pct:", 0) != 0) {
        reject("--strategy " + s, "not random, pct:D or pct:D:K");
        return "random";
    }
    std::string rest = s.substr(4);
    size_t colon = rest.find(':');
    // The numbers are only checked here, and the text goes on unchanged. For pct:3:1000, rest is
    // 3:1000 and the depth 3; without a colon, substr takes all of rest. A trailing colon, as in
    // pct:3:, leaves an empty step count, which whole() rejects.
    whole("--strategy depth", rest.substr(0, colon).c_str(), 1, 64, reject);
    if (colon != std::string::npos)
        whole("--strategy steps", rest.substr(colon + 1).c_str(), 1, LLONG_MAX,
              reject);
    return s;
}

std::string rand_script(const char *text, Reject reject) {
    // Too large for the stack of a command that may run on a small one.
    auto script = std::make_unique<struct rand_script>();
    // A null result means that the script was read; otherwise it is the reason handed to reject.
    // The parsed script is dropped, since callers get the text.
    if (const char *why = rand_script_read(text, script.get())) {
        reject(std::string("--rand ") + text, why);
        return "";
    }
    return text;
}

std::string build_id(const char *text, Reject reject) {
    std::string s = text;
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Letters are lower case by now, so AB12 passes as ab12, while ab1 fails for its odd length.
    if (s.empty() || s.size() % 2 != 0 || s.size() >= BUILD_ID_SIZE ||
        s.find_first_not_of("0123456789abcdef") != std::string::npos) {
        reject(std::string("--build-id ") + text,
               "not a build-id: 2 to 128 hexadecimal digits, two a byte");
        return "";
    }
    return s;
}

} // namespace paintshop::cmdutil
