// Where a command's own file is: see self.hpp.
#include "self.hpp"

#include <climits>
#include <unistd.h>

namespace paintshop::cmdutil {

std::optional<std::string> own_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        return std::nullopt;
    path[n] = '\0';
    std::string s = path;
    return s.substr(0, s.rfind('/'));
}

} // namespace paintshop::cmdutil
