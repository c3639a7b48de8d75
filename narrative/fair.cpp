#include "fair.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace paintshop::fair {

namespace {

constexpr int WORKER_PLACES = 2;
constexpr int DRYER_PLACES = 1;
constexpr int DRYING_TIME = 2;
constexpr int LONGEST_DELAY = 14;

const char *const ARRIVAL = "%ld: Stigao u farbaru za %d farbanja od %ds.";
const char *const WAITS_WORKER = "%ld: Ceka farbanje";
const char *const PAINTING = "%ld: Stigao na farbanje...";
const char *const PAINTED = "%ld: Zavrsio farbanje.";
const char *const WAITS_DRYER = "%ld: Ceka susenje";
const char *const DRYING = "%ld: Stigao na susenje...";
const char *const DRIED = "%ld: Zavrsio susenje, preostalo %d farbanja.";
const char *const LEAVES = "%ld: Izasao iz farbare.";

// Where a part is, as far as its own lines tell.
enum class Phase {
    arriving,       // before its arrival line
    between_layers, // arrived, or out of the dryer
    waiting_worker, // may already have taken a worker place, silently
    painting,       // holds a worker place
    painted,        // gives the place back, silently
    waiting_dryer,  // may already have taken the dryer place, silently
    drying,         // holds the dryer place
    left,
};

// The lines of one layer of one part, by their index in the run.
struct Layer {
    size_t waits_worker, painting, painted, waits_dryer, drying, dried;
};

struct Part {
    Phase phase = Phase::arriving;
    int layers = 0;
    int painting_time = 0;
    int left_to_do = 0;
    size_t arrival = 0, leaving = 0;
    size_t since = 0; // the line that began its phase
    std::vector<Layer> done;
    Layer current{};
};

// What a part was doing, as a message tells it against what a line wants.
std::string doing(long p, const Part &part) {
    std::string who = "part " + std::to_string(p);
    std::string at = " (since " + line_no(part.since) + ")";
    switch (part.phase) {
    case Phase::arriving:
        return who + " had not arrived";
    case Phase::between_layers:
        return part.left_to_do > 0
                   ? who + " had " +
                         counted(part.left_to_do, "layer", "layers") +
                         " to do and was not waiting" + at
                   : who + " had no layer left to do" + at;
    case Phase::waiting_worker:
        return who + " was waiting for a worker" + at;
    case Phase::painting:
        return who + " was being painted" + at;
    case Phase::painted:
        return who + " had just been painted" + at;
    case Phase::waiting_dryer:
        return who + " was waiting for the dryer" + at;
    case Phase::drying:
        return who + " was in the dryer" + at;
    case Phase::left:
        return who + " had left" + at;
    }
    return who;
}

// One wait for a station and the stay that followed, in virtual seconds of
// the lines that bracket them: the line after which the part stamps its
// wait, the line that follows its entry, and the line that follows its
// giving the place back.
struct Stay {
    long part;
    double waits, entered, released;
    size_t wait_line, entry_line;
    size_t release_line; // the line right before it gives the place back
};

// A stretch of time in which a part waited beside a free place, and what
// the policy makes of it.
struct Stretch {
    enum class Cause {
        // A part stamped in an earlier second waited when this part last
        // tested, and nobody woke it since: the policy as given allows it.
        stalled,
        // Only parts stamped in the same second waited when it last
        // tested: they held it back, which equals never do.
        held_by_equal,
        // Nothing that was waiting could hold it back.
        unexplained,
    } cause;
    double from, to;
    double tested;        // when the part last tested the station before
    const Stay *by;       // the part that held it back, if any
    const Stay *freed_by; // the stay whose release woke it last, if any
};

class Replay : public LineReplay<Verdict> {
  public:
    Replay(const Narrative &run, Rules rules)
        : LineReplay(run), rules_(rules) {}

    Verdict verdict() {
        for (i_ = 0; i_ < run_.lines.size(); i_++)
            if (!step())
                return verdict_;
        if (!all_reached(parts_, Phase::left, "left") || !whole_last_line())
            return verdict_;
        if (run_.exact())
            judge_the_clock();
        return verdict_;
    }

  private:
    // Takes the part index from the first number and checks it.
    Part *part() {
        long p = n_[0];
        return p >= 0 && p < PARTS ? &parts_[p] : nullptr;
    }

    // A line that the part may not print where it is: the rule, and where
    // the part was instead.
    bool misplaced(const Part &p, const std::string &rule) {
        std::vector<size_t> evidence;
        if (p.phase != Phase::arriving)
            evidence.push_back(p.since);
        return fault(rule + ": " + doing(n_[0], p), evidence);
    }

    // The part's next phase begins with the current line.
    void go(Part &p, Phase phase) {
        p.phase = phase;
        p.since = i_;
    }

    // The parts that are in a phase, with the lines that began it.
    std::string in_phase(Phase phase, std::vector<size_t> &lines) const {
        std::vector<long> who;
        for (long q = 0; q < PARTS; q++)
            if (parts_[q].phase == phase) {
                who.push_back(q);
                lines.push_back(parts_[q].since);
            }
        return parts_at(who, lines);
    }

    bool step() {
        Part *p = nullptr;
        if (is(ARRIVAL) && (p = part())) {
            if (p->phase != Phase::arriving)
                return fault("a part arrives once, before anything else: "
                             "part " +
                                 std::to_string(n_[0]) +
                                 " arrived already at " + line_no(p->arrival),
                             {p->arrival});
            if (n_[1] < 1 || n_[1] > 5 || n_[2] < 1 || n_[2] > 3)
                return fault("layers must be 1 to 5 and painting 1 to 3 s: "
                             "the line gives " +
                             counted(n_[1], "layer", "layers") + " of " +
                             std::to_string(n_[2]) + " s");
            p->layers = p->left_to_do = static_cast<int>(n_[1]);
            p->painting_time = static_cast<int>(n_[2]);
            p->arrival = i_;
            verdict_.parts[n_[0]] = {p->layers, p->painting_time, at(i_)};
            verdict_.most_layers = std::max(verdict_.most_layers, p->layers);
            go(*p, Phase::between_layers);
            arrive(n_[0], p->layers);
        } else if (is(WAITS_WORKER) && (p = part())) {
            if (p->phase != Phase::between_layers || p->left_to_do == 0)
                return misplaced(*p, "a part waits for a worker when it has "
                                     "a layer to do");
            p->current.waits_worker = i_;
            go(*p, Phase::waiting_worker);
            enter(Kind::waiting_worker, n_[0], layer(*p));
        } else if (is(PAINTING) && (p = part())) {
            if (p->phase != Phase::waiting_worker)
                return misplaced(*p, "a part is painted after it waited for "
                                     "a worker");
            if (painting_ == WORKER_PLACES) {
                std::vector<size_t> lines;
                std::string who = in_phase(Phase::painting, lines);
                return fault("more than two parts are being painted: " + who +
                                 " were being painted already",
                             lines);
            }
            painting_++;
            p->current.painting = i_;
            go(*p, Phase::painting);
            enter(Kind::painting, n_[0], layer(*p));
        } else if (is(PAINTED) && (p = part())) {
            if (p->phase != Phase::painting)
                return misplaced(*p, "only a part being painted is done "
                                     "painting");
            painting_--;
            p->current.painted = i_;
            go(*p, Phase::painted);
            // The painting ends here: the part gives its worker back
            // silently after this line, and its wait for the dryer begins
            // only with its next line, in the same instant.
            leave(n_[0]);
        } else if (is(WAITS_DRYER) && (p = part())) {
            if (p->phase != Phase::painted)
                return misplaced(*p, "a part waits for the dryer after "
                                     "painting");
            p->current.waits_dryer = i_;
            go(*p, Phase::waiting_dryer);
            enter(Kind::waiting_dryer, n_[0], layer(*p));
        } else if (is(DRYING) && (p = part())) {
            if (p->phase != Phase::waiting_dryer)
                return misplaced(*p, "a part dries after it waited for the "
                                     "dryer");
            if (drying_ == DRYER_PLACES) {
                std::vector<size_t> lines;
                std::string who = in_phase(Phase::drying, lines);
                return fault("two parts are in the dryer: " + who +
                                 " was in it already",
                             lines);
            }
            drying_++;
            p->current.drying = i_;
            go(*p, Phase::drying);
            enter(Kind::drying, n_[0], layer(*p));
        } else if (is(DRIED) && (p = part())) {
            if (p->phase != Phase::drying)
                return misplaced(*p, "only a part in the dryer is done "
                                     "drying");
            if (n_[1] != p->left_to_do - 1)
                return fault("the count of layers left must fall by one "
                             "to 0: the line gives " +
                                 std::to_string(n_[1]) + ", wanted " +
                                 std::to_string(p->left_to_do - 1),
                             {p->since});
            drying_--;
            // The drying ends here, and what follows, the next layer's wait
            // or the part's leaving, begins with its next line.
            leave(n_[0]);
            p->left_to_do--;
            p->current.dried = i_;
            p->done.push_back(p->current);
            go(*p, Phase::between_layers);
        } else if (is(LEAVES) && (p = part())) {
            if (p->phase != Phase::between_layers || p->left_to_do != 0)
                return misplaced(*p, "a part leaves after its last layer");
            p->leaving = i_;
            go(*p, Phase::left);
            enter(Kind::done, n_[0]);
        } else {
            return fault(unknown(texts(), run_.lines[i_].text, PARTS));
        }
        return true;
    }

    // The layer that the part is at, from 1, from its wait for a worker
    // until it leaves the dryer.
    static int layer(const Part &p) {
        return p.layers - p.left_to_do + 1;
    }

    double at(size_t i) const {
        return run_.lines[i].at;
    }

    // Whether part p took exactly this long from line `from` to line `to`;
    // if not, the rule is broken at `to`, with what the two lines say.
    bool lasts(long p, size_t from, size_t to, double wanted,
               const std::string &rule, const char *began, const char *ended) {
        double took = at(to) - at(from);
        if (took == wanted)
            return true;
        i_ = to;
        return fault(
            rule + ": part " + std::to_string(p) + " " + began + " at " +
                seconds(at(from)) + " (" + line_no(from) + ") and " + ended +
                " at " + seconds(at(to)) + ", " + seconds(took) +
                " later, wanted " +
                (wanted == 0 ? std::string("at once") : seconds(wanted)),
            {from});
    }

    // Each part's own steps: what takes time takes its time, and nothing
    // else does.
    bool judge_steps(long q, const Part &p) {
        size_t before = p.arrival;
        const char *then = "arrived";
        for (const Layer &l : p.done) {
            if (!lasts(q, before, l.waits_worker, 0,
                       "a part waits for a worker at once", then,
                       "began to wait for a worker") ||
                !lasts(q, l.painting, l.painted, p.painting_time,
                       "painting takes the part's painting time",
                       "began painting", "finished") ||
                !lasts(q, l.painted, l.waits_dryer, 0,
                       "a part waits for the dryer right after painting",
                       "finished painting", "began to wait for the dryer") ||
                !lasts(q, l.drying, l.dried, DRYING_TIME,
                       "drying takes 2 seconds", "went into the dryer",
                       "finished drying"))
                return false;
            before = l.dried;
            then = "finished drying";
        }
        return lasts(q, before, p.leaving, 0,
                     "a part leaves right after its last drying", then, "left");
    }

    // The steps that a line brackets lie right beside its writing, in the
    // same instant: a part stamps its wait right after the line that says it
    // waits, takes a place right before the line that says it has it, and
    // gives it back before its next line. So a part waits from its waiting
    // line until its entry line, and holds a place from its entry line until
    // the line that follows its giving the place back.
    //
    // Whether a wait that began at y was stamped in a later second than one
    // that began at x. The stamp is the whole second of the line, since the
    // part stamps its wait in the same instant as it prints the line.
    static bool later_second(double x, double y) {
        return std::floor(y) > std::floor(x);
    }

    // Whether two waits got the same stamp.
    static bool same_second(double x, double y) {
        return std::floor(x) == std::floor(y);
    }

    // A wait's stamp as a message gives it.
    static std::string stamp(const Stay &s) {
        return "stamped in second " +
               std::to_string(static_cast<long>(std::floor(s.waits)));
    }

    static std::string who(const Stay &s) {
        return "part " + std::to_string(s.part);
    }

    // Why part q may have waited beside a free place between two moments,
    // from what was waiting when it last tested the station: when it began
    // to wait, or when a place was last given back since, which wakes every
    // waiting part.
    static Stretch explain(const std::vector<Stay> &stays, const Stay &q,
                           double from, double to) {
        double tested = q.waits;
        const Stay *freed = nullptr;
        for (const Stay &p : stays)
            if (p.released <= from && p.released >= tested) {
                tested = p.released;
                freed = &p;
            }
        const Stay *earlier = nullptr, *equal = nullptr;
        for (const Stay &p : stays) {
            if (&p == &q || p.waits > tested || p.entered < tested)
                continue;
            if (later_second(p.waits, q.waits) && earlier == nullptr)
                earlier = &p;
            else if (same_second(p.waits, q.waits) && equal == nullptr)
                equal = &p;
        }
        if (earlier != nullptr)
            return {Stretch::Cause::stalled, from, to, tested, earlier, freed};
        if (equal != nullptr)
            return {
                Stretch::Cause::held_by_equal, from, to, tested, equal, freed};
        return {Stretch::Cause::unexplained, from, to, tested, nullptr, freed};
    }

    // The stretches in which part q waited beside a free place, those of
    // one cause and one part behind it joined. These are the exact intervals
    // in which a part waits and places are held, so the rule holds between
    // every two instants, when every part has done all it could.
    static std::vector<Stretch> free_stretches(const std::vector<Stay> &stays,
                                               const Stay &q, int places) {
        std::vector<Stretch> out;
        double from = q.waits, to = q.entered;
        if (from >= to)
            return out;
        // The number of places that others may hold changes only at these
        // moments.
        std::vector<double> moments{from, to};
        for (const Stay &p : stays)
            for (double t : {p.entered, p.released})
                if (from < t && t < to)
                    moments.push_back(t);
        std::sort(moments.begin(), moments.end());
        for (size_t k = 0; k + 1 < moments.size(); k++) {
            double t = (moments[k] + moments[k + 1]) / 2;
            int held = 0;
            for (const Stay &p : stays)
                held += &p != &q && p.entered <= t && t <= p.released;
            if (held >= places)
                continue;
            Stretch s = explain(stays, q, moments[k], moments[k + 1]);
            if (!out.empty() && out.back().to == s.from &&
                out.back().cause == s.cause && out.back().by == s.by)
                out.back().to = s.to;
            else
                out.push_back(s);
        }
        return out;
    }

    // The place given back that last woke the part of a stretch, if any.
    static std::string woken(const Stretch &s) {
        if (s.freed_by == nullptr)
            return "";
        return ", woken last by a place given back at " +
               line_no(s.freed_by->release_line);
    }

    // The words for a stretch beside a free place.
    static std::string beside(const Stay &q, const Stretch &s,
                              const char *station) {
        return who(q) + " waited " + seconds(s.to - s.from) +
               " beside a free place at the " + station + " (from " +
               seconds(s.from) + " to " + seconds(s.to) + ")";
    }

    // A station's rules: a free place goes to a part that no waiting part
    // precedes by its stamp, and it never stays free while a part waits. (If
    // one did, the waiting part with the earliest stamp would be one that no
    // other precedes, waiting beside a free place.) As the policy is given,
    // a part that tested while one stamped in an earlier second still waited
    // is not woken when that part enters, so it may wait beside the place
    // that is left until the next one is given back: a remark, not a fault,
    // unless the rules are strict.
    bool judge_station(const std::vector<Stay> &stays, int places,
                       const char *station) {
        // A part stamped in an earlier second waited from before the
        // other's entry, and entered in a later instant.
        for (const Stay &x : stays)
            for (const Stay &y : stays)
                if (later_second(x.waits, y.waits) && y.entered < x.entered) {
                    i_ = y.entry_line;
                    return fault(
                        who(y) + " took a place at the " + station +
                            " before " + who(x) +
                            ", which had waited since an earlier second: " +
                            who(x) + " waited from " + seconds(x.waits) + " (" +
                            stamp(x) + ", " + line_no(x.wait_line) +
                            ") and entered at " + seconds(x.entered) + ", " +
                            who(y) + " waited from " + seconds(y.waits) + " (" +
                            stamp(y) + ", " + line_no(y.wait_line) +
                            ") and entered at " + seconds(y.entered),
                        {x.wait_line, y.wait_line, x.entry_line});
                }

        std::vector<std::string> remarks;
        for (const Stay &q : stays)
            for (const Stretch &s : free_stretches(stays, q, places)) {
                std::vector<size_t> evidence{q.wait_line};
                if (s.freed_by != nullptr)
                    evidence.push_back(s.freed_by->release_line);
                i_ = q.entry_line;
                if (s.cause == Stretch::Cause::held_by_equal) {
                    evidence.push_back(s.by->wait_line);
                    return fault(who(q) + ", " + stamp(q) + " (" +
                                     line_no(q.wait_line) +
                                     "), was held back by " + who(*s.by) +
                                     ", stamped in the same second (" +
                                     line_no(s.by->wait_line) +
                                     "): it waited " + seconds(s.to - s.from) +
                                     " beside a free place at the " + station +
                                     " (from " + seconds(s.from) + " to " +
                                     seconds(s.to) + ")" + woken(s) +
                                     "; parts stamped in the same second are "
                                     "equals and do not hold one another back",
                                 evidence);
                }
                if (s.cause == Stretch::Cause::stalled &&
                    rules_ == Rules::as_given) {
                    remarks.push_back(beside(q, s, station) +
                                      ": the fair policy as given allows "
                                      "this, since no part woke it; an "
                                      "admission broadcast prevents it");
                    continue;
                }
                std::string why =
                    s.cause == Stretch::Cause::stalled
                        ? who(*s.by) + ", " + stamp(*s.by) +
                              ", took a place without waking it"
                        : "when it last tested the station, at " +
                              seconds(s.tested) +
                              ", no part stamped before it was waiting";
                return fault(beside(q, s, station) + ", waiting since " +
                                 line_no(q.wait_line) + woken(s) + ", and " +
                                 why +
                                 "; a free place goes at once to a waiting "
                                 "part that no other precedes by its stamp",
                             evidence);
            }
        for (std::string &r : remarks)
            verdict_.remarks.push_back(std::move(r));
        return true;
    }

    // worker[v] and dryer[v] are the two waits of one visit, one layer of
    // one part.
    void count(const std::vector<Stay> &worker,
               const std::vector<Stay> &dryer) {
        for (const Stay &s : worker)
            verdict_.worker_waits += s.entered > s.waits;
        for (const Stay &s : dryer)
            verdict_.dryer_waits += s.entered > s.waits;
        for (const auto *stays : {&worker, &dryer})
            for (const Stay &x : *stays)
                for (const Stay &y : *stays)
                    verdict_.held_back += later_second(x.waits, y.waits) &&
                                          y.waits < x.entered &&
                                          x.entered < y.entered;
        for (size_t a = 0; a < worker.size(); a++)
            for (size_t b = a + 1; b < worker.size(); b++) {
                const Stay &x = worker[a], &y = worker[b];
                verdict_.entered_together +=
                    same_second(x.waits, y.waits) && x.entered == y.entered &&
                    x.entered > x.waits && y.entered > y.waits;
            }
        for (size_t a = 0; a < worker.size(); a++)
            for (size_t b = a + 1; b < worker.size(); b++) {
                double t = worker[a].released;
                if (worker[b].released != t)
                    continue;
                bool counted = false; // each pair of releases once
                for (const Stay &x : worker)
                    for (const Stay &y : worker)
                        if (!counted && later_second(x.waits, y.waits) &&
                            y.waits < t && x.entered >= t && y.entered >= t) {
                            verdict_.both_freed++;
                            counted = true;
                        }
            }
        for (size_t x = 0; x < dryer.size(); x++)
            for (size_t y = 0; y < dryer.size(); y++)
                verdict_.fresh_dryer_stamps +=
                    later_second(worker[x].waits, worker[y].waits) &&
                    later_second(dryer[y].waits, dryer[x].waits) &&
                    dryer[x].waits < dryer[y].entered;
    }

    void judge_the_clock() {
        std::vector<Stay> worker, dryer;
        for (long p = 0; p < PARTS; p++) {
            const Part &part = parts_[p];
            if (!judge_steps(p, part))
                return;
            for (size_t j = 0; j < part.done.size(); j++) {
                const Layer &l = part.done[j];
                size_t next = j + 1 < part.done.size()
                                  ? part.done[j + 1].waits_worker
                                  : part.leaving;
                worker.push_back({p, at(l.waits_worker), at(l.painting),
                                  at(l.waits_dryer), l.waits_worker, l.painting,
                                  l.painted});
                dryer.push_back({p, at(l.waits_dryer), at(l.drying), at(next),
                                 l.waits_dryer, l.drying, l.dried});
            }
        }
        // The parts start their delays at the start of the run.
        for (long p = 0; p < PARTS; p++)
            if (at(parts_[p].arrival) > LONGEST_DELAY) {
                fail(parts_[p].arrival,
                     "a part arrives 0 to 14 s after the start: part " +
                         std::to_string(p) + " arrived at " +
                         seconds(at(parts_[p].arrival)));
                return;
            }
        if (!judge_station(worker, WORKER_PLACES, "workers") ||
            !judge_station(dryer, DRYER_PLACES, "dryer"))
            return;
        count(worker, dryer);
    }

    Rules rules_;
    Part parts_[PARTS];
    int painting_ = 0; // parts between their painting and painted lines
    int drying_ = 0;   // parts between their drying and dried lines
};

} // namespace

Verdict check(const Narrative &run, Rules rules) {
    auto verdict = Replay(run, rules).verdict();
    close_open(verdict, run);
    return verdict;
}

const std::vector<Text> &texts() {
    static const std::vector<Text> all = {
        {ARRIVAL, "{0}: arrived in the shop for {1} paintings of {2} s."},
        {WAITS_WORKER, "{0}: waits for painting."},
        {PAINTING, "{0}: reached painting."},
        {PAINTED, "{0}: finished painting."},
        {WAITS_DRYER, "{0}: waits for drying."},
        {DRYING, "{0}: reached drying."},
        {DRIED, "{0}: finished drying; {1} paintings left."},
        {LEAVES, "{0}: left the paint shop."},
    };
    return all;
}

} // namespace paintshop::fair
