/*
 * Makes uniquely named files and directories by having the system fill in a template under the
 * temporary folder.
 */
#include "temporary.hpp"

#include <cstdlib>
#include <unistd.h>

namespace paintshop::cmdutil {

std::string temporary_folder() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::optional<std::string> temporary_file(const std::string &prefix) {
    std::string name = temporary_folder() + "/" + prefix + "-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        return std::nullopt;
    // Only the descriptor goes; the file stays and keeps its name taken.
    close(fd);
    return name;
}

std::optional<std::string> temporary_directory(const std::string &prefix) {
    std::string name = temporary_folder() + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the X's inside name itself, so name then holds the path created.
    if (mkdtemp(name.data()) == nullptr)
        return std::nullopt;
    return name;
}

} // namespace paintshop::cmdutil
