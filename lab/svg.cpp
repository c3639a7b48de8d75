#include "svg.hpp"

namespace paintshop::lab {

void write_svg(std::ostream &out, const Run &run) {
    (void)out;
    (void)run;
}

} // namespace paintshop::lab
