#include "scenarios.hpp"

namespace paintshop::parity {

namespace {

// Every part alike draws these values, from the smallest raw values that
// give them.
std::vector<Draws> every_part(int delay, int painting_time, int layers) {
    return {{{raw(delay, 1), delay},
             {raw(painting_time, 1), painting_time},
             {raw(layers, 1), layers}}};
}

// Raw values far beyond every range, for both ends of each range and its
// middle. A draw whose width is one too small or too large, or whose low end
// is one off, makes another value of each of them, and a range narrowed at
// one end makes another value of the raw value for that end: a part that
// prints and sleeps the value given here has drawn it by the right formula.
constexpr Draw delay_1{1000000000, 1};
constexpr Draw delay_5{1000000004, 5};
constexpr Draw delay_10{1000000009, 10};
constexpr Draw painting_1{1000000005, 1};
constexpr Draw painting_2{1000000000, 2};
constexpr Draw painting_3{1000000004, 3};
constexpr Draw layers_1{1000000011, 1};
constexpr Draw layers_2{1000000006, 2};
constexpr Draw layers_3{1000000016, 3};

std::string rand_script(const std::vector<Draws> &draws) {
    std::string script;
    for (const Draws &d : draws)
        script += (script.empty() ? "" : ";") + std::to_string(d.delay.raw) +
                  "," + std::to_string(d.painting_time.raw) + "," +
                  std::to_string(d.layers.raw);
    return script;
}

// How a run ended, if not as it must.
std::string ending(const Result &run) {
    if (run.timed_out)
        return "killed at the time limit";
    if (!run.exited)
        return "ended by signal " + std::to_string(run.signal) +
               "; standard error: " + run.errors;
    if (run.status != 0)
        return "exit status " + std::to_string(run.status) +
               "; standard error: " + run.errors;
    if (!run.errors.empty())
        return "wrote on standard error: " + run.errors;
    if (run.srand_calls != 1)
        return "seeded its generator " + std::to_string(run.srand_calls) +
               " times instead of once";
    return "";
}

// Where a part's printed values differ from what its scripted draws give.
std::string draws_kept(const Scenario &s, const Verdict &v) {
    if (s.draws.empty())
        return "";
    for (long part = 0; part < PARTS; part++) {
        const Draws &d = s.draws[static_cast<size_t>(part) % s.draws.size()];
        const Drawn &seen = v.drawn[static_cast<size_t>(part)];
        auto differs = [&](const char *what, const Draw &draw, int value) {
            return "part " + std::to_string(part) + " drew " +
                   std::to_string(draw.raw) + " for its " + what +
                   ", which makes " + std::to_string(draw.value) +
                   ", but it printed " + std::to_string(value);
        };
        if (seen.delay != d.delay.value)
            return differs("delay", d.delay, seen.delay);
        if (seen.painting_time != d.painting_time.value)
            return differs("painting time", d.painting_time,
                           seen.painting_time);
        if (seen.layers != d.layers.value)
            return differs("layers", d.layers, seen.layers);
    }
    return "";
}

} // namespace

const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> table = {
        {.name = "SeededFromTheClock"},
        {.name = "OtherClockStart", .clock_start = "1999-12-31 23:59:50"},
        {.name = "ClockStartAfter2038", .clock_start = "2040-07-15 12:00:00"},
        {.name = "AllArriveInTheSameSecond",
         .draws = every_part(4, 2, 2),
         .must_wait_for_worker = true},
        // Painting of 1 second and drying of 2: the dryer fills while the
        // next parts finish painting, and they wait for it holding their
        // workers.
        {.name = "ThreeLayersFillTheDryer",
         .draws = every_part(1, 1, 3),
         .must_wait_for_worker = true,
         .must_wait_for_dryer = true},
        {.name = "LongestDraws",
         .draws = every_part(10, 3, 3),
         .must_wait_for_worker = true},
        {.name = "ShortestRun", .draws = every_part(1, 1, 1)},
        {.name = "OnAPipe",
         .draws = every_part(1, 1, 3),
         .output = Output::pipe,
         .must_wait_for_worker = true,
         .must_wait_for_dryer = true},
        {.name = "ArgumentsAreIgnored", .args = {"-h", "--version", "7"}},
        // Every draw of every part at the low end, the high end and the
        // middle of its range, from raw values far beyond it.
        {.name = "LowEndsOfEveryRange",
         .draws = {{delay_1, painting_1, layers_1}},
         .must_wait_for_worker = true,
         .must_wait_for_dryer = true},
        {.name = "HighEndsOfEveryRange",
         .draws = {{delay_10, painting_3, layers_3}},
         .must_wait_for_worker = true},
        {.name = "MiddlesOfEveryRange",
         .draws = {{delay_5, painting_2, layers_2}},
         .must_wait_for_worker = true},
        // Each part draws values of its own, so that a part that took
        // another's draws, or drew them in another order, shows.
        {.name = "EachPartItsOwnDraws",
         .draws = {{delay_1, painting_3, layers_2},
                   {delay_5, painting_1, layers_3},
                   {delay_10, painting_2, layers_1},
                   {delay_10, painting_1, layers_2},
                   {delay_1, painting_2, layers_3}},
         .must_wait_for_worker = true},
    };
    return table;
}

void PrintTo(const Scenario &s, std::ostream *os) {
    *os << s.name;
}

Options options_for(const Scenario &s) {
    Options o;
    o.program = PROGRAM;
    o.args = s.args;
    o.output = s.output;
    o.clock_start = s.clock_start;
    o.rand_script = rand_script(s.draws);
    o.limit = 300;
    return o;
}

std::string judge(const Scenario &s, const Result &run) {
    Verdict v = check(run);
    // A run that ended wrong also tells the first rule that its narrative
    // broke on the way, which is often the cause.
    std::string end = ending(run);
    if (!end.empty() && !v.fault.empty() && end.back() != '\n')
        end += '\n';
    if (!end.empty())
        return end + v.fault;
    if (!v.fault.empty())
        return v.fault;
    return draws_kept(s, v);
}

} // namespace paintshop::parity
