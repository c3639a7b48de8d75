#include "explore.hpp"

#include "cli.hpp"
#include "shrink.hpp"

#include "narrative/draws.hpp"

#include <algorithm>

namespace paintshop::lab {

namespace {

// The strategies take turns over the schedules: random, then PCT of depth
// 2 and of depth 3, which find the faults that need one or two threads
// held back at the wrong moment.
constexpr long STRATEGIES = 3;
// Every fifth schedule runs on scripted draws, the rounds one after the
// other, so that with the ten or so rounds of a shop each comes within
// fifty schedules, and with each strategy within a hundred and fifty.
constexpr long SCRIPTED_EVERY = 5;
// Each schedule starts the shop's clock an hour and seven seconds after the
// one before, so that a shop that seeds its generator from the clock draws
// anew in each, whatever part of the date it takes.
constexpr long long START_STEP = 3607;
// PCT spreads its change points over the steps it expects; the most
// choices that the program's first schedules made stand for them.
constexpr long ESTIMATE_FROM = 6;
// A program of which these first schedules were all refused, or made no
// choice at all, is not explored further: the others would be the same.
constexpr long GIVE_UP_AFTER = 20;
// The remarks a finding keeps, the first distinct ones.
constexpr std::size_t MOST_REMARKS = 5;
// The endless shop runs for this many virtual seconds in an exploration
// rather than the five minutes of a run. Its faults show as soon as its
// stations fill, in the first minute: the copies of the shop with a fault
// put in are found at the same schedule after 20, 60, 120 or 300 seconds.
// Two minutes still take every part of its slower rounds of draws (every
// draw in its middle, values of each part's own) into a second cycle,
// whose values differ from the first's, where one minute leaves most of
// them in their first; and a schedule takes two fifths of the time.
constexpr double EXPLORE_FOR = 120;

// The scripted draws of the rounds that run on them, as paintshop_sim
// --rand takes them.
std::vector<std::string> scripted_rounds(const Shop &shop) {
    std::vector<std::string> texts;
    for (const DrawScript &script : draw_scripts(shop))
        texts.push_back(script.text());
    return texts;
}

// What a run's reading remarks on.
const std::vector<std::string> &remarks_of(const Run &run) {
    return run.reading.remarks;
}

std::string strategy(long turn, long steps) {
    long kind = turn % STRATEGIES;
    if (kind == 0)
        return "random";
    std::string pct = "pct:" + std::to_string(kind + 1);
    // Without an estimate PCT places its change points as the run goes.
    return steps > 0 ? pct + ":" + std::to_string(steps) : pct;
}

void add_remarks(Finding &f, const Run &run) {
    for (const std::string &r : remarks_of(run))
        if (f.remarks.size() < MOST_REMARKS &&
            std::find(f.remarks.begin(), f.remarks.end(), r) == f.remarks.end())
            f.remarks.push_back(r);
}

std::string schedules_text(long n) {
    return std::to_string(n) + (n == 1 ? " schedule" : " schedules");
}

} // namespace

Runner simulation(const std::string &sim, double limit) {
    return [sim, limit](Run &run) { simulate(run, sim, limit); };
}

void plan(Run &run, long k, long steps) {
    run.seed = static_cast<std::uint64_t>(k);
    run.start = DEFAULT_START + k * START_STEP;
    run.replay.clear();
    run.lenient = false;
    run.rand.clear();
    std::vector<std::string> rounds = run.shop != nullptr
                                          ? scripted_rounds(*run.shop)
                                          : std::vector<std::string>{};
    long turn = k, pair = k / (2 * STRATEGIES);
    if (!rounds.empty() && k % SCRIPTED_EVERY == SCRIPTED_EVERY - 1) {
        // The scripted schedules go through the rounds first under random
        // schedules, then under PCT 2 and PCT 3, then again with spurious
        // wake-ups.
        const long n = static_cast<long>(rounds.size());
        const long r = k / SCRIPTED_EVERY;
        run.rand = rounds[static_cast<std::size_t>(r % n)];
        turn = r / n;
        pair = r / (n * STRATEGIES);
    }
    run.strategy = strategy(turn, steps);
    // Every other pair of rounds of the strategies with spurious wake-ups.
    run.spurious = pair % 2 == 1;
}

bool is_failure(const Run &run) {
    switch (run.outcome) {
    case Outcome::kept:
    case Outcome::refused:
        return false;
    case Outcome::rule:
    case Outcome::deadlock:
    case Outcome::misuse:
    case Outcome::race:
    case Outcome::crash:
    case Outcome::stalled:
    case Outcome::other:
        break;
    }
    return true;
}

Finding explore(const Exploration &what, const Runner &runner) {
    Finding f;
    long steps = 0, refused = 0, without_choices = 0;
    std::string refusal;
    for (long k = 0; k < what.schedules; k++) {
        Run run;
        run.shop = what.shop;
        run.program = what.program;
        run.for_seconds = EXPLORE_FOR;
        plan(run, k, steps);
        runner(run);
        f.schedules = k + 1;
        if (what.progress)
            what.progress(f.schedules);
        add_remarks(f, run);
        if (k < ESTIMATE_FROM)
            steps = std::max(steps, run.choices);
        if (run.outcome == Outcome::refused) {
            refused++;
            if (refusal.empty())
                refusal = run.verdict;
        }
        if (run.choices == 0)
            without_choices++;
        if (is_failure(run)) {
            f.verdict = Finding::Verdict::failed;
            f.failed_at = f.schedules;
            f.shrunk = shrink(run, runner);
            f.first = std::move(run);
            return f;
        }
        if (f.schedules == GIVE_UP_AFTER &&
            (refused == f.schedules || without_choices == f.schedules))
            break;
    }
    if (f.schedules == 0)
        return f;
    if (refused == f.schedules) {
        f.verdict = Finding::Verdict::not_checked;
        f.reason = "every schedule was refused (" +
                   schedules_text(f.schedules) + "): " + refusal;
    } else if (without_choices == f.schedules) {
        f.verdict = Finding::Verdict::not_checked;
        f.reason = "no schedule made a single choice (" +
                   schedules_text(f.schedules) +
                   "): the runtime never saw the program's threads run";
    } else if (refused > 0) {
        f.verdict = Finding::Verdict::not_checked;
        f.reason = std::to_string(refused) + " of " +
                   schedules_text(f.schedules) + " were refused: " + refusal;
    }
    return f;
}

} // namespace paintshop::lab
