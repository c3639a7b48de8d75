// Temporary files: where they go, $TMPDIR as every program takes it, and a
// file or a directory of one's own there, created empty under a name that
// no other process has, for a caller that removes it again when done.
#pragma once

#include <optional>
#include <string>

namespace paintshop::cmdutil {

// $TMPDIR, or /tmp where it is unset or empty.
std::string temporary_folder();

// Creates an empty file, readable and writable by its owner alone, named
// "PREFIX-" and six characters of its own in the temporary folder, and
// returns its path; none, with errno set, if it cannot be created.
std::optional<std::string> temporary_file(const std::string &prefix);

// The same for an empty directory, which its owner alone may use.
std::optional<std::string> temporary_directory(const std::string &prefix);

} // namespace paintshop::cmdutil
