// paintshop_lab compare: runs each shop many times in simulation and sets
// their figures side by side.
#pragma once

namespace paintshop::lab {

// The command, with argv[0] the word compare; returns the exit status.
int compare_command(int argc, char **argv);

} // namespace paintshop::lab
