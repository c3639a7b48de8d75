// Where a command's own file is, so that it can find the programs and the
// runtime that are installed or built beside it.
#pragma once

#include <optional>
#include <string>

namespace paintshop::cmdutil {

// The directory of this program's own file; none, with errno set, if the
// system cannot say.
std::optional<std::string> own_directory();

} // namespace paintshop::cmdutil
