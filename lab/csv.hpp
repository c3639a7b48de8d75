// Writes a run in the form that --csv asks for.
#pragma once

#include "run.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace paintshop::lab {

void write_csv(std::ostream &out, const Run &run);

// A field as RFC 4180 writes it: in double quotes, with its quotes doubled,
// when it holds a comma, a quote or a line break; as it is otherwise.
std::string csv_field(std::string_view field);

} // namespace paintshop::lab
