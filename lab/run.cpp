#include "run.hpp"

#include <ctime>

namespace paintshop::lab {

std::string start_text(long long start) {
    std::time_t t = static_cast<std::time_t>(start);
    std::tm tm{};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", gmtime_r(&t, &tm));
    return text;
}

} // namespace paintshop::lab
