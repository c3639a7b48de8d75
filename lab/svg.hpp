// Writes a run in the form that --svg asks for.
#pragma once

#include "run.hpp"

#include <ostream>

namespace paintshop::lab {

void write_svg(std::ostream &out, const Run &run);

// The moment of a run's failure, as the timeline marks it: the time of the
// line that broke the rule, the time of a data race's later access, or the
// end of a run that failed otherwise (deadlocked, crashed, stalled), when
// the runtime stopped it. found is
// false for a rule that no line broke, such as a part that never
// finished, which is told at the end of the narrative, and for a run that
// did not fail.
double failure_moment(const Run &run, bool &found);

} // namespace paintshop::lab
