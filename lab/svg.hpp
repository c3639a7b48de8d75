// Writes a run in the form that --svg asks for.
#pragma once

#include "run.hpp"

#include <ostream>

namespace paintshop::lab {

void write_svg(std::ostream &out, const Run &run);

} // namespace paintshop::lab
