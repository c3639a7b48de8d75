// A failing run is made small by replaying candidates leniently
// (paintshop_sim --lenient): a schedule cut short goes on in the runtime's
// default order, so any string makes some run, and a candidate is kept
// only where its run still fails with the same rule. The default order
// preempts nobody: the running thread goes on while it can, and where it
// cannot (or the choice is not of a thread) option 0 is taken, the enabled
// thread listed first, the first waiter, no spurious wake-up. Which thread
// an option stands for depends on which threads can run, so the schedule
// string cannot tell which of its choices are off that order; the record
// lists them, the preemptions with the option that lets the running
// thread go on and the other choices (departures), whose default is 0, and
// that is how they are counted and undone here.
#include "shrink.hpp"

#include "schedule.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace paintshop::lab {

namespace {

// The replays a shrinking may take: a run of a small program takes a few
// milliseconds, so that shrinking stays within a few seconds.
constexpr long MOST_REPLAYS = 300;

std::vector<int> options_of(const std::string &schedule) {
    std::vector<int> options;
    schedule_reader reader;
    schedule_read_from(&reader, schedule.c_str());
    for (int option; schedule_read(&reader, &option) == SCHEDULE_CHOICE;)
        options.push_back(option);
    return options;
}

std::string schedule_of(const std::vector<int> &options, std::size_t size) {
    schedule_writer writer{};
    for (std::size_t i = 0; i < size && i < options.size(); i++)
        if (!schedule_add(&writer, options[i]))
            throw std::bad_alloc();
    std::unique_ptr<char, decltype(&std::free)> text(schedule_write(&writer),
                                                     &std::free);
    schedule_writer_free(&writer);
    if (!text)
        throw std::bad_alloc();
    return text.get();
}

// A choice off the default order and the option that the default order
// takes there.
struct Off {
    std::size_t choice;
    int by_default;
};

// The run's choices off the default order, in order, as its record lists
// them.
std::vector<Off> offs_of(const Run &run) {
    std::vector<Off> offs;
    for (const Record::Preemption &p : run.preemptions)
        offs.push_back({static_cast<std::size_t>(p.choice), p.running});
    for (long d : run.departures)
        offs.push_back({static_cast<std::size_t>(d), 0});
    std::sort(offs.begin(), offs.end(),
              [](const Off &a, const Off &b) { return a.choice < b.choice; });
    return offs;
}

// The options up to the last choice off the default order that the
// candidate keeps: the lenient replay's default order makes the rest.
std::size_t needed(const std::vector<Off> &kept) {
    return kept.empty() ? 0 : kept.back().choice + 1;
}

const char *outcome_name(Outcome o) {
    switch (o) {
    case Outcome::kept:
        return "kept";
    case Outcome::rule:
        return "rule";
    case Outcome::deadlock:
        return "deadlock";
    case Outcome::misuse:
        return "misuse";
    case Outcome::race:
        return "race";
    case Outcome::crash:
        return "crash";
    case Outcome::refused:
        return "refused";
    case Outcome::stalled:
        return "stalled";
    case Outcome::other:
        return "other";
    }
    return "other";
}

// A verdict without its numbers and quoted lines: "line N: rule: text",
// whatever N and the text.
std::string without_particulars(const std::string &verdict) {
    std::string key;
    bool quoted = false;
    for (std::size_t i = 0; i < verdict.size(); i++) {
        char c = verdict[i];
        if (quoted) {
            if (c == '\\')
                i++;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            key += "\"\"";
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (key.empty() || key.back() != '#')
                key += '#';
        } else if (c != '.' || key.empty() || key.back() != '#') {
            key += c;
        }
    }
    return key;
}

// A broken rule shows at its line, and nothing after it changes that: an
// endless shop's candidates run a little past it, and not the whole time,
// as the rest would only be read to be thrown away. What the stop itself
// may bring about (a shop that ignores it) needs the whole time.
constexpr double PAST_THE_FAULT = 5;

double candidates_for(const Run &failing) {
    const Reading &r = failing.reading;
    if (!failing.shop->endless || failing.outcome != Outcome::rule ||
        r.fault.empty() || r.fault_line >= failing.narrative.lines.size())
        return failing.for_seconds;
    return std::min(failing.for_seconds,
                    failing.narrative.lines[r.fault_line].at + PAST_THE_FAULT);
}

// Whether a run is smaller than another: fewer choices off the default
// order, or as many and fewer preemptions.
bool smaller(const Run &a, const Run &b) {
    long off_a = off_default(a), off_b = off_default(b);
    return off_a < off_b ||
           (off_a == off_b && a.preemptions.size() < b.preemptions.size());
}

// The search: the current smallest failure, the budget, and the measure
// that the first failure sets.
struct Search {
    const Runner &runner;
    const Run &failing;
    std::string key;
    long limit_off;     // never more than the first failure's
    double for_seconds; // how long an endless shop's candidates run
    long replays = 0;
    Run best;
    std::optional<Run> alone; // the default order's run, once replayed

    bool spent() const {
        return replays >= MOST_REPLAYS;
    }

    // A lenient replay of the first size options, whatever its outcome.
    Run replay(const std::vector<int> &candidate, std::size_t size) {
        Run run;
        run.shop = failing.shop;
        run.program = failing.program;
        run.start = failing.start;
        run.for_seconds = for_seconds;
        run.spurious = failing.spurious;
        run.rand = failing.rand;
        // An empty string would replay nothing; "a" is the default order's
        // first choice (the first choice of a run is the first thread's
        // own, listed first, or not of a thread), and a run without
        // choices does not read it.
        run.replay = size == 0 ? "a" : schedule_of(candidate, size);
        run.lenient = true;
        replays++;
        runner(run);
        return run;
    }

    // Whether a run fails as the first did, with no more choices off the
    // default order.
    bool fails_so(const Run &run) const {
        return is_failure(run) && rule_key(run) == key &&
               off_default(run) <= limit_off;
    }

    // Takes the run of the first size options of the candidate if it
    // fails as the first did and is smaller than the best so far.
    bool smaller_failure(const std::vector<int> &candidate, std::size_t size) {
        if (spent())
            return false;
        Run run = replay(candidate, size);
        if (size == 0)
            alone = run;
        if (!fails_so(run) || !smaller(run, best))
            return false;
        best = std::move(run);
        return true;
    }

    // Whether the run has no choice off the default order.
    bool in_the_default_order() const {
        return off_default(best) == 0;
    }

    // The shortest prefix of the choices that still fails, the rest made
    // in the default order: by halves over the choices off it.
    void cut_short() {
        std::vector<Off> offs = offs_of(best);
        std::vector<int> from = options_of(best.schedule);
        // The default order alone first: a failure that does not hang on
        // the order (a draw not kept, a fault in every order) needs no more.
        if (!offs.empty() && smaller_failure(from, 0))
            return;
        std::size_t low = 0, high = offs.size();
        while (low < high && !spent()) {
            std::size_t mid = (low + high) / 2;
            std::size_t size = mid == 0 ? 0 : offs[mid - 1].choice + 1;
            if (smaller_failure(from, size))
                high = mid;
            else
                low = mid + 1;
        }
    }

    // The choices off the default order set to it, in chunks from halves
    // down to one at a time, the later ones first, until none can be.
    void to_default() {
        for (std::size_t chunk =
                 std::max<std::size_t>(offs_of(best).size() / 2, 1);
             chunk >= 1 && !spent(); chunk /= 2) {
            for (bool again = true; again && !spent();) {
                again = false;
                std::vector<Off> offs = offs_of(best);
                for (std::size_t end = offs.size(); end > 0 && !spent();) {
                    std::size_t begin = end > chunk ? end - chunk : 0;
                    std::vector<int> candidate = options_of(best.schedule);
                    for (std::size_t i = begin; i < end; i++)
                        if (offs[i].choice < candidate.size())
                            candidate[offs[i].choice] = offs[i].by_default;
                    std::vector<Off> kept(offs.begin(), offs.begin() + begin);
                    kept.insert(kept.end(), offs.begin() + end, offs.end());
                    if (smaller_failure(candidate, needed(kept))) {
                        again = true;
                        break;
                    }
                    end = begin;
                }
            }
            if (chunk == 1)
                break;
        }
    }

    // A failure with a single choice off the default order: the default
    // order's run with one of its choices changed, each to its other
    // options in turn, and the rest left to the default order. Setting the
    // best run's choices to the default one by one cannot find it where an
    // early choice of its own only moves the threads about, as every later
    // option then stands for another thread. The run is the same as the
    // default order's up to the best run's first choice off it, so the
    // search starts there, and comes to the choices before last.
    void one_off() {
        if (!alone && !spent())
            alone = replay({}, 0);
        if (!alone || off_default(best) <= 1)
            return;
        std::vector<int> base = options_of(alone->schedule);
        std::vector<Off> offs = offs_of(best);
        std::size_t from = offs.empty() ? 0 : offs.front().choice;
        if (from >= base.size())
            from = 0;
        for (std::size_t step = 0; step < base.size() && !spent(); step++) {
            std::size_t at = (from + step) % base.size();
            std::vector<int> candidate(base.begin(), base.begin() + at);
            for (int option = 0; !spent(); option++) {
                if (option == base[at])
                    continue;
                candidate.resize(at);
                candidate.push_back(option);
                Run run = replay(candidate, at + 1);
                // Past the choice's options the lenient replay takes the
                // default, and the run is the default order's again.
                std::vector<int> made = options_of(run.schedule);
                if (made.size() <= at || made[at] != option)
                    break;
                if (fails_so(run) && smaller(run, best)) {
                    best = std::move(run);
                    return;
                }
            }
        }
    }
};

} // namespace

std::string rule_key(const Run &run) {
    std::string key = outcome_name(run.outcome);
    // A data race is kept to its location and its kinds of access, by the
    // report's first line, whatever its time and its threads' numbers.
    if (run.outcome == Outcome::rule || run.outcome == Outcome::race)
        key += ": " + without_particulars(run.verdict);
    return key;
}

Run shrink(const Run &failing, const Runner &runner) {
    Shrinking how;
    return shrink(failing, runner, how);
}

Run shrink(const Run &failing, const Runner &runner, Shrinking &how) {
    // A run that the real-time limit ended took the whole limit, and each
    // candidate could take it again; its record may be cut short, too. It
    // is reported as it was found.
    if (failing.at_limit)
        return failing;
    Search search{runner,
                  failing,
                  rule_key(failing),
                  off_default(failing),
                  candidates_for(failing),
                  0,
                  failing,
                  std::nullopt};
    search.cut_short();
    // A run in the default order alone is as small as a run gets.
    if (!search.in_the_default_order()) {
        search.to_default();
        search.one_off();
    }
    how.replays = search.replays;
    Run shrunk = search.best;
    // The run as its own schedule gives it, replayed as it is reported.
    shrunk.replay = shrunk.schedule;
    shrunk.lenient = false;
    return shrunk;
}

long off_default(const Run &run) {
    return static_cast<long>(run.preemptions.size() + run.departures.size());
}

} // namespace paintshop::lab
