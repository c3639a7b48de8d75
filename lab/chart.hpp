// Writes the chart of paintshop_lab compare: how long a layer waited for a
// worker and for the dryer in each shop, as box plots, in an SVG picture.
#pragma once

#include "figures.hpp"
#include "narrative/narrative.hpp"

#include <cstdint>
#include <ostream>
#include <vector>

namespace paintshop::lab {

void write_chart(std::ostream &out, const std::vector<const Shop *> &shops,
                 const std::vector<ShopFigures> &figures, long runs,
                 std::uint64_t first_seed);

} // namespace paintshop::lab
