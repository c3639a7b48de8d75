// Writes a run in the form that --csv asks for.
#pragma once

#include "run.hpp"

#include <ostream>

namespace paintshop::lab {

void write_csv(std::ostream &out, const Run &run);

} // namespace paintshop::lab
