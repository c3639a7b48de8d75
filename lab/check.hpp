// paintshop_lab check: explores the schedules of each program in
// simulation, against the rules of its shop, and explains the first
// failure of each, made small.
#pragma once

namespace paintshop::lab {

// The command, with argv[0] the word check; returns the exit status.
int check_command(int argc, char **argv);

} // namespace paintshop::lab
