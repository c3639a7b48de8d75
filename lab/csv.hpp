// The CSV tables of paintshop_lab, as RFC 4180 writes them: the events of a
// run (run --csv) and the figures of a comparison (compare --csv) go
// through the one writer of records, with one line end, CRLF.
#pragma once

#include "run.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace paintshop::lab {

// The events of a run, after a header.
void write_csv(std::ostream &out, const Run &run);

// One record: its fields as csv_field writes them, between commas, and
// CRLF.
void write_record(std::ostream &out, const std::vector<std::string> &fields);

// A field as RFC 4180 writes it: in double quotes, with its quotes doubled,
// when it holds a comma, a quote or a line break; as it is otherwise.
std::string csv_field(std::string_view field);

} // namespace paintshop::lab
