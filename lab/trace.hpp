// Writes a run in the form that --trace asks for.
#pragma once

#include "run.hpp"

#include <ostream>

namespace paintshop::lab {

void write_trace(std::ostream &out, const Run &run);

} // namespace paintshop::lab
