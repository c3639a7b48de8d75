// The page of paintshop_lab check --html: one self-contained file, with
// its style inline and each failure's timeline drawn inside it, that a
// browser shows with nothing fetched. It is XHTML, so that an XML reader
// checks it as well as a browser reads it as HTML.
#pragma once

#include "report.hpp"

#include <ostream>
#include <vector>

namespace paintshop::lab {

void write_html(std::ostream &out, const std::vector<Checked> &checked,
                double limit);

} // namespace paintshop::lab
