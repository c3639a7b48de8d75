// A failing run is made small by replaying candidates leniently
// (paintshop_sim --lenient): a schedule cut short goes on in the runtime's
// default order, option 0 at every choice, so any string makes some run,
// and a candidate is kept only where its run still fails with the same
// rule. Option 0 is the enabled thread listed first, the first waiter, no
// spurious wake-up: a choice other than 0 is one that the run made of its
// own. Which thread an option stands for depends on which threads can run,
// so the schedule string cannot tell a preemption (the running thread could
// have gone on, another was chosen); the record lists them, each with the
// option that lets the running thread go on, and that is how they are
// undone here.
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
// How far an undone preemption is followed: each time the default order
// preempts the thread again, it is let go on once more.
constexpr int MOST_FOLLOWED = 40;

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

long non_default(const std::vector<int> &options) {
    return static_cast<long>(std::count_if(options.begin(), options.end(),
                                           [](int o) { return o != 0; }));
}

// The places of the options that are not the default.
std::vector<std::size_t> own_choices(const std::vector<int> &options) {
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < options.size(); i++)
        if (options[i] != 0)
            own.push_back(i);
    return own;
}

// The options up to the last that is not the default: the default order
// makes the rest.
std::size_t needed(const std::vector<int> &options) {
    std::size_t n = options.size();
    while (n > 0 && options[n - 1] == 0)
        n--;
    return n;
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

// The search: the current smallest failure, the budget, and the measure
// that the first failure sets.
struct Search {
    const Runner &runner;
    const Run &failing;
    std::string key;
    long limit_non_default; // never more than the first failure's
    double for_seconds;     // how long an endless shop's candidates run
    long replays = 0;
    Run best;
    std::vector<int> options; // best's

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
        // first choice, and a run without choices does not read it.
        run.replay = size == 0 ? "a" : schedule_of(candidate, size);
        run.lenient = true;
        replays++;
        runner(run);
        return run;
    }

    // Whether a run fails as the first did, with no more choices of its
    // own.
    bool fails_so(const Run &run) const {
        return is_failure(run) && rule_key(run) == key &&
               non_default(options_of(run.schedule)) <= limit_non_default;
    }

    // The run of the options if it fails as the first did.
    std::optional<Run> attempt(const std::vector<int> &candidate,
                               std::size_t size) {
        if (spent())
            return std::nullopt;
        Run run = replay(candidate, size);
        if (!fails_so(run))
            return std::nullopt;
        return run;
    }

    void take(Run run) {
        options = options_of(run.schedule);
        best = std::move(run);
    }

    // Fewer choices of the run's own, preemptions not growing unless
    // allowed.
    bool fewer_choices(const std::vector<int> &candidate, std::size_t size,
                       bool keep_preemptions) {
        std::optional<Run> run = attempt(candidate, size);
        if (!run)
            return false;
        long now = non_default(options),
             then = non_default(options_of(run->schedule));
        if (then >= now || (keep_preemptions &&
                            run->preemptions.size() > best.preemptions.size()))
            return false;
        take(std::move(*run));
        return true;
    }

    // Whether the run has no choice of its own: it runs in the default
    // order alone.
    bool in_the_default_order() const {
        return non_default(options) == 0;
    }

    // The shortest prefix of the choices that still fails, the rest made
    // in the default order: by halves over the choices not the default.
    void cut_short() {
        std::vector<std::size_t> own = own_choices(options);
        std::vector<int> from = options;
        // The default order alone first: a failure that does not hang on
        // the order (a draw not kept, a fault in every order) needs no more.
        if (!own.empty() && fewer_choices(from, 0, false))
            return;
        std::size_t low = 0, high = own.size();
        while (low < high && !spent()) {
            std::size_t mid = (low + high) / 2;
            std::size_t size = mid == 0 ? 0 : own[mid - 1] + 1;
            if (fewer_choices(from, size, false))
                high = mid;
            else
                low = mid + 1;
        }
    }

    // The choices not the default set to it, in chunks from halves down to
    // one at a time, the later ones first.
    bool to_default(bool keep_preemptions) {
        bool changed = false;
        for (std::size_t chunk = std::max<long>(non_default(options) / 2, 1);
             chunk >= 1 && !spent(); chunk /= 2) {
            for (bool again = true; again && !spent();) {
                again = false;
                std::vector<std::size_t> own = own_choices(options);
                for (std::size_t end = own.size(); end > 0 && !spent();) {
                    std::size_t begin = end > chunk ? end - chunk : 0;
                    std::vector<int> candidate = options;
                    for (std::size_t i = begin; i < end; i++)
                        candidate[own[i]] = 0;
                    if (fewer_choices(candidate, needed(candidate),
                                      keep_preemptions)) {
                        changed = again = true;
                        break;
                    }
                    end = begin;
                }
            }
            if (chunk == 1)
                break;
        }
        return changed;
    }

    // Each preemption undone, the latest first: the running thread goes on
    // there, and each time the default order preempts it again, it goes on
    // again, until the run has fewer preemptions and still fails.
    bool fewer_preemptions() {
        for (std::size_t p = best.preemptions.size(); p > 0 && !spent(); p--) {
            Record::Preemption undone = best.preemptions[p - 1];
            std::vector<int> candidate = options;
            std::size_t size = static_cast<std::size_t>(undone.choice);
            if (size >= candidate.size())
                continue;
            for (int followed = 0; followed < MOST_FOLLOWED && !spent();
                 followed++) {
                candidate.resize(size + 1);
                candidate[size] = undone.running;
                Run run = replay(candidate, candidate.size());
                if (fails_so(run) &&
                    run.preemptions.size() < best.preemptions.size()) {
                    take(std::move(run));
                    return true;
                }
                // The next preemption after the undone one, if any.
                auto next =
                    std::find_if(run.preemptions.begin(), run.preemptions.end(),
                                 [&](const Record::Preemption &q) {
                                     return q.choice > undone.choice;
                                 });
                if (next == run.preemptions.end())
                    break;
                undone = *next;
                candidate = options_of(run.schedule);
                size = static_cast<std::size_t>(undone.choice);
            }
        }
        return false;
    }
};

} // namespace

std::string rule_key(const Run &run) {
    std::string key = outcome_name(run.outcome);
    if (run.outcome == Outcome::rule)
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
    std::vector<int> first = options_of(failing.schedule);
    Search search{runner,
                  failing,
                  rule_key(failing),
                  non_default(first),
                  candidates_for(failing),
                  0,
                  failing,
                  first};
    search.cut_short();
    // A run in the default order alone is as small as a run gets: the
    // preemptions its record lists are the default order's own, and
    // undoing any of them takes a choice of the run's own, which only
    // tells a longer story of a failure that needs none.
    if (!search.in_the_default_order()) {
        search.to_default(false);
        while (!search.spent() && search.fewer_preemptions())
            search.to_default(true);
    }
    how.replays = search.replays;
    Run shrunk = search.best;
    // The run as its own schedule gives it, replayed as it is reported.
    shrunk.replay = shrunk.schedule;
    shrunk.lenient = false;
    return shrunk;
}

long off_default(const Run &run) {
    return non_default(options_of(run.schedule));
}

} // namespace paintshop::lab
