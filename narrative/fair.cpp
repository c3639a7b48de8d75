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
    std::vector<Layer> done;
    Layer current{};
};

// One wait for a station and the stay that followed, in virtual seconds of
// the lines that bracket them: the line after which the part stamps its
// wait, the line that follows its entry, and the line that follows its
// giving the place back.
struct Stay {
    long part;
    double waits, entered, released;
    size_t entry_line;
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

    bool step() {
        Part *p = nullptr;
        if (is(ARRIVAL) && (p = part())) {
            if (p->phase != Phase::arriving)
                return fault("a part arrives once, before anything else");
            if (n_[1] < 1 || n_[1] > 5 || n_[2] < 1 || n_[2] > 3)
                return fault("layers must be 1 to 5 and painting 1 to 3 s");
            p->layers = p->left_to_do = static_cast<int>(n_[1]);
            p->painting_time = static_cast<int>(n_[2]);
            p->arrival = i_;
            verdict_.parts[n_[0]] = {p->layers, p->painting_time, at(i_)};
            verdict_.most_layers = std::max(verdict_.most_layers, p->layers);
            p->phase = Phase::between_layers;
            arrive(n_[0], p->layers);
        } else if (is(WAITS_WORKER) && (p = part())) {
            if (p->phase != Phase::between_layers || p->left_to_do == 0)
                return fault("a part waits for a worker when it has a layer "
                             "to do");
            p->current.waits_worker = i_;
            p->phase = Phase::waiting_worker;
            enter(Kind::waiting_worker, n_[0], layer(*p));
        } else if (is(PAINTING) && (p = part())) {
            if (p->phase != Phase::waiting_worker)
                return fault("a part is painted after it waited for a worker");
            if (++painting_ > WORKER_PLACES)
                return fault("more than two parts are being painted");
            p->current.painting = i_;
            p->phase = Phase::painting;
            enter(Kind::painting, n_[0], layer(*p));
        } else if (is(PAINTED) && (p = part())) {
            if (p->phase != Phase::painting)
                return fault("only a part being painted is done painting");
            painting_--;
            p->current.painted = i_;
            p->phase = Phase::painted;
            // The painting ends here: the part gives its worker back
            // silently after this line, and its wait for the dryer begins
            // only with its next line, in the same instant.
            leave(n_[0]);
        } else if (is(WAITS_DRYER) && (p = part())) {
            if (p->phase != Phase::painted)
                return fault("a part waits for the dryer after painting");
            p->current.waits_dryer = i_;
            p->phase = Phase::waiting_dryer;
            enter(Kind::waiting_dryer, n_[0], layer(*p));
        } else if (is(DRYING) && (p = part())) {
            if (p->phase != Phase::waiting_dryer)
                return fault("a part dries after it waited for the dryer");
            if (++drying_ > DRYER_PLACES)
                return fault("two parts are in the dryer");
            p->current.drying = i_;
            p->phase = Phase::drying;
            enter(Kind::drying, n_[0], layer(*p));
        } else if (is(DRIED) && (p = part())) {
            if (p->phase != Phase::drying)
                return fault("only a part in the dryer is done drying");
            if (n_[1] != p->left_to_do - 1)
                return fault("the count of layers left must fall by one "
                             "to 0");
            drying_--;
            // The drying ends here, and what follows, the next layer's wait
            // or the part's leaving, begins with its next line.
            leave(n_[0]);
            p->left_to_do--;
            p->current.dried = i_;
            p->done.push_back(p->current);
            p->phase = Phase::between_layers;
        } else if (is(LEAVES) && (p = part())) {
            if (p->phase != Phase::between_layers || p->left_to_do != 0)
                return fault("a part leaves after its last layer");
            p->leaving = i_;
            p->phase = Phase::left;
            enter(Kind::done, n_[0]);
        } else {
            return fault("not a line of this program");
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

    bool lasts(size_t from, size_t to, double seconds,
               const std::string &rule) {
        if (at(to) - at(from) == seconds)
            return true;
        i_ = to;
        return fault(rule);
    }

    // Each part's own steps: what takes time takes its time, and nothing
    // else does.
    bool judge_steps(const Part &p) {
        size_t before = p.arrival;
        for (const Layer &l : p.done) {
            if (!lasts(before, l.waits_worker, 0,
                       "a part waits for a worker at once") ||
                !lasts(l.painting, l.painted, p.painting_time,
                       "painting takes the part's painting time") ||
                !lasts(l.painted, l.waits_dryer, 0,
                       "a part waits for the dryer right after painting") ||
                !lasts(l.drying, l.dried, DRYING_TIME,
                       "drying takes 2 seconds"))
                return false;
            before = l.dried;
        }
        return lasts(before, p.leaving, 0,
                     "a part leaves right after its last drying");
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

    // A station's rules: a free place goes to a part that no waiting part
    // precedes by its stamp, and it never stays free while a part waits. (If
    // one did, the waiting part with the earliest stamp would be one that no
    // other precedes, waiting beside a free place.)
    bool judge_station(const std::vector<Stay> &stays, int places,
                       const char *station) {
        // A part stamped in an earlier second waited from before the
        // other's entry, and entered in a later instant.
        for (const Stay &x : stays)
            for (const Stay &y : stays)
                if (later_second(x.waits, y.waits) && y.entered < x.entered) {
                    i_ = y.entry_line;
                    return fault("part " + std::to_string(y.part) +
                                 " took a place at the " + station +
                                 " before part " + std::to_string(x.part) +
                                 ", which had waited since an earlier second");
                }

        // These are the exact intervals in which a part waits and places are
        // held, so the rule holds between every two instants, when every
        // part has done all it could.
        for (const Stay &q : stays) {
            double from = q.waits, to = q.entered;
            if (from >= to)
                continue;
            // The number of places that others may hold changes only at
            // these moments.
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
                if (held < places) {
                    i_ = q.entry_line;
                    return fault("part " + std::to_string(q.part) +
                                 " waited beside a free place at the " +
                                 station);
                }
            }
        }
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
            if (!judge_steps(part))
                return;
            for (size_t j = 0; j < part.done.size(); j++) {
                const Layer &l = part.done[j];
                size_t next = j + 1 < part.done.size()
                                  ? part.done[j + 1].waits_worker
                                  : part.leaving;
                worker.push_back({p, at(l.waits_worker), at(l.painting),
                                  at(l.waits_dryer), l.painting});
                dryer.push_back(
                    {p, at(l.waits_dryer), at(l.drying), at(next), l.drying});
            }
        }
        // The parts start their delays at the start of the run.
        for (const Part &part : parts_)
            if (at(part.arrival) > LONGEST_DELAY) {
                fail(part.arrival, "a part arrives 0 to 14 s after the start");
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
