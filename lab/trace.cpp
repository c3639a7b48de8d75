#include "trace.hpp"

namespace paintshop::lab {

void write_trace(std::ostream &out, const Run &run) {
    (void)out;
    (void)run;
}

} // namespace paintshop::lab
