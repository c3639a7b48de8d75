#include "csv.hpp"

namespace paintshop::lab {

void write_csv(std::ostream &out, const Run &run) {
    (void)out;
    (void)run;
}

} // namespace paintshop::lab
