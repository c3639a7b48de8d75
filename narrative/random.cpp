#include "random.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace paintshop::random {

namespace {

constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 3;
constexpr size_t LINES = 5 * PARTS;

const char *const ARRIVAL =
    "Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima povrsinu "
    "%d i na njega je potrebno naneti %d slojeva";
const char *const PAINTING =
    "Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s";
const char *const PAINTED = "Radnik %d je zavrsion nanosenje farbe za deo %ld";
const char *const DRYING = "Deo je %ld je u susari i susenje ce trajati %d s";
const char *const DRIED = "Gotovo je susenje za deo %ld ";

// Where a part is, as far as its own lines tell.
enum class Phase {
    arriving, // before its arrival line
    arrived,  // arrival line printed; waits for its worker or takes it
    painting, // painting line printed; holds its worker
    painted,  // painted line printed; has given its worker up
    drying,   // drying line printed; holds a dryer place
    dried,
};

struct Part {
    Phase phase = Phase::arriving;
    Draws draws;
    size_t arrival_line = 0;
    size_t painting_line = 0;
    size_t painted_line = 0;
    size_t drying_line = 0;
    double arrived_at = 0;
    double painting_at = 0;
    double painted_at = 0;
    double drying_at = 0;
};

constexpr double never = -std::numeric_limits<double>::infinity();

// What a part was doing, as a message tells it against what a line wants.
std::string doing(long q, const Part &p) {
    std::string who = "part " + std::to_string(q);
    switch (p.phase) {
    case Phase::arriving:
        return who + " had not arrived";
    case Phase::arrived:
        return who + " was waiting for worker " +
               std::to_string(p.draws.worker) + " (since " +
               line_no(p.arrival_line) + ")";
    case Phase::painting:
        return who + " was being painted (since " + line_no(p.painting_line) +
               ")";
    case Phase::painted:
        return who + " was waiting for the dryer (since " +
               line_no(p.painted_line) + ")";
    case Phase::drying:
        return who + " was in the dryer (since " + line_no(p.drying_line) + ")";
    case Phase::dried:
        return who + " had dried";
    }
    return who;
}

// The line at which the part entered its phase, if it has one.
std::vector<size_t> since(const Part &p) {
    switch (p.phase) {
    case Phase::arrived:
        return {p.arrival_line};
    case Phase::painting:
        return {p.painting_line};
    case Phase::painted:
        return {p.painted_line};
    case Phase::drying:
        return {p.drying_line};
    default:
        return {};
    }
}

class Replay : public LineReplay<Verdict> {
  public:
    explicit Replay(const Narrative &run)
        : LineReplay(run), exact_(run.exact()) {}

    Verdict verdict() {
        for (i_ = 0; i_ < run_.lines.size(); i_++) {
            if (!step(run_.lines[i_]))
                return verdict_;
            if (exact_ && !settled())
                return verdict_;
        }
        if (!all_reached(parts_, Phase::dried, "dried"))
            return verdict_;
        // Five lines of each part and nothing else make the whole count;
        // stated once more so that a verdict never rests on the replay alone.
        if (run_.lines.size() != LINES)
            return fail(run_.lines.size(),
                        "a run prints exactly 25 lines: it printed " +
                            std::to_string(run_.lines.size()));
        whole_last_line();
        return verdict_;
    }

  private:
    // In simulation the clock stands still while any thread can run, so
    // everything that follows from an event happens at the event's own
    // virtual second, and the lines come in the order of their times. When
    // the clock is about to move on, after the last line of a second, no
    // part may still wait beside a free place: a part whose worker is free
    // takes it, and a painted part takes a free dryer place, before the
    // clock can move. This is the instant-by-instant form of the rules of
    // time below, which see a late start only when nobody else took the
    // place meanwhile.
    bool settled() {
        const Line &line = run_.lines[i_];
        bool last = i_ + 1 == run_.lines.size();
        if (!last && run_.lines[i_ + 1].at < line.at) {
            fail(i_ + 1,
                 "the lines must come in the order of their times: this line "
                 "is at " +
                     seconds(run_.lines[i_ + 1].at) + ", " + line_no(i_) +
                     " at " + seconds(line.at),
                 {i_});
            return false;
        }
        if (!last && run_.lines[i_ + 1].at == line.at)
            return true;
        for (long q = 0; q < PARTS; q++) {
            const Part &p = parts_[q];
            std::string part = "part " + std::to_string(q);
            int w = p.draws.worker;
            if (p.phase == Phase::arrived && painter_[w] < 0) {
                std::vector<size_t> lines{p.arrival_line};
                std::string free = "since the start";
                if (freed_at_[w] != never) {
                    free = "since " + seconds(freed_at_[w]) + " (" +
                           line_no(freed_line_[w]) + ")";
                    lines.push_back(freed_line_[w]);
                }
                return fault(
                    part + " still waits for worker " + std::to_string(w) +
                        ", who is free, when the clock moves on: it "
                        "arrived at " +
                        seconds(p.arrived_at) + " (" + line_no(p.arrival_line) +
                        "), the worker has been free " + free +
                        ", and this is the last line of " + seconds(line.at),
                    lines);
            }
            if (p.phase == Phase::painted && in_dryer_ < DRYER_PLACES)
                return fault(part + " still waits for the dryer beside a " +
                                 "free place when the clock moves on: it was "
                                 "painted at " +
                                 seconds(p.painted_at) + " (" +
                                 line_no(p.painted_line) + "), " +
                                 counted(in_dryer_, "part was", "parts were") +
                                 " in the dryer's 2 places, and this is the "
                                 "last line of " +
                                 seconds(line.at),
                             {p.painted_line});
        }
        return true;
    }

    // Takes the part index from the n-th number and checks it.
    Part *part_at(size_t n) {
        part_ = n_[n];
        return part_ >= 0 && part_ < PARTS ? &parts_[part_] : nullptr;
    }

    // Lines 2 and 3 are printed under the worker's lock and lines 4 and 5
    // under the dryer's, each beside the change it reports, so their order
    // is the order of the changes: the worker's painter and the dryer's
    // count follow from the lines exactly.
    bool step(const Line &line) {
        Part *p = nullptr;
        if (is(ARRIVAL) && (p = part_at(0))) {
            if (p->phase != Phase::arriving)
                return fault("a part arrives once, before anything else: "
                             "part " +
                                 std::to_string(part_) +
                                 " arrived already at " +
                                 line_no(p->arrival_line),
                             {p->arrival_line});
            Draws d{.delay = static_cast<int>(n_[2]),
                    .area = static_cast<int>(n_[3]),
                    .layers = static_cast<int>(n_[4]),
                    .worker = static_cast<int>(n_[1])};
            if (d.delay < 0 || d.delay > 9 || d.area < 1 || d.area > 5 ||
                d.layers < 1 || d.layers > 3 || d.worker < 0 ||
                d.worker >= WORKERS)
                return fault("the delay must be 0 to 9, the area 1 to 5, the "
                             "layers 1 to 3 and the worker 0 or 1: the line "
                             "gives a delay of " +
                             std::to_string(d.delay) + ", area " +
                             std::to_string(d.area) + ", " +
                             counted(d.layers, "layer", "layers") +
                             " and worker " + std::to_string(d.worker));
            // In simulation the clock starts with the program, and the part
            // sleeps its delay from there: it arrives at that very second.
            if (exact_ && line.at != d.delay)
                return fault("the part must arrive exactly its delay after "
                             "the start: it arrived at " +
                             seconds(line.at) + ", its delay is " +
                             seconds(d.delay));
            p->draws = verdict_.draws[part_] = d;
            p->arrival_line = i_;
            p->arrived_at = line.at;
            p->phase = Phase::arrived;
            // It waits for its worker from its arrival, for it prints
            // nothing more until it has the worker.
            arrive(part_, d.layers);
            enter(Kind::waiting_worker, part_, 0, d.worker);
        } else if (is(PAINTING) && (p = part_at(1))) {
            int w = static_cast<int>(n_[0]);
            if (p->phase != Phase::arrived)
                return fault("painting must follow the arrival: " +
                                 doing(part_, *p),
                             since(*p));
            if (w != p->draws.worker)
                return fault("the part must be painted by the worker it "
                             "chose: worker " +
                                 std::to_string(w) + " paints it, it chose " +
                                 std::to_string(p->draws.worker) + " at " +
                                 line_no(p->arrival_line),
                             {p->arrival_line});
            if (n_[2] != p->draws.area * p->draws.layers)
                return fault(
                    "the painting time must be area times layers: "
                    "the line gives " +
                        std::to_string(n_[2]) + " s, wanted " +
                        std::to_string(p->draws.area) + " x " +
                        std::to_string(p->draws.layers) + " = " +
                        std::to_string(p->draws.area * p->draws.layers) +
                        " s, as " + line_no(p->arrival_line) + " gives",
                    {p->arrival_line});
            if (painter_[w] >= 0)
                return fault("worker " + std::to_string(w) +
                                 " began a painting before finishing part " +
                                 std::to_string(painter_[w]) +
                                 ": it began "
                                 "painting part " +
                                 std::to_string(painter_[w]) + " at " +
                                 line_no(parts_[painter_[w]].painting_line) +
                                 " and has not finished it",
                             {parts_[painter_[w]].painting_line});
            // A part that arrived before the worker's last painting ended
            // found the worker busy.
            if (freed_line_[w] > p->arrival_line)
                verdict_.worker_waits++;
            // The worker takes a waiting part as soon as it is free: with
            // exact times, since the lines come in time order, at that very
            // second.
            if (exact_ && line.at > std::max(p->arrived_at, freed_at_[w]))
                return waited_beside(
                    "the part waited although its worker was free",
                    {"arrived", p->arrived_at, p->arrival_line},
                    {"its worker", freed_at_[w], freed_line_[w]},
                    "its painting began");
            painter_[w] = part_;
            verdict_.paintings[w]++;
            p->painting_at = line.at;
            p->painting_line = i_;
            p->phase = Phase::painting;
            // One painting gives every layer: the layer is 0.
            enter(Kind::painting, part_, 0, w);
        } else if (is(PAINTED) && (p = part_at(1))) {
            int w = static_cast<int>(n_[0]);
            if (p->phase != Phase::painting)
                return fault("the worker that began the painting ends it: " +
                                 doing(part_, *p),
                             since(*p));
            if (w != p->draws.worker)
                return fault("the worker that began the painting ends it: "
                             "worker " +
                                 std::to_string(w) + " ends it, worker " +
                                 std::to_string(p->draws.worker) +
                                 " began it at " + line_no(p->painting_line),
                             {p->painting_line});
            int painting_time = p->draws.area * p->draws.layers;
            if (exact_ &&
                std::fabs(line.at - p->painting_at - painting_time) > 0)
                return fault("the painting must last area times layers "
                             "seconds: it began at " +
                                 seconds(p->painting_at) + " (" +
                                 line_no(p->painting_line) + ") and ended at " +
                                 seconds(line.at) + ", " +
                                 seconds(line.at - p->painting_at) +
                                 " later, wanted " + seconds(painting_time),
                             {p->painting_line});
            painter_[w] = -1;
            freed_line_[w] = i_;
            freed_at_[w] = line.at;
            p->painted_line = i_;
            p->painted_at = line.at;
            p->phase = Phase::painted;
            // The worker is given up with this line, before the part asks
            // for a place, so it waits for the dryer holding nobody.
            enter(Kind::waiting_dryer, part_);
        } else if (is(DRYING) && (p = part_at(0))) {
            if (p->phase != Phase::painted)
                return fault("a part goes to the dryer after its painting: " +
                                 doing(part_, *p),
                             since(*p));
            if (n_[1] != DRYING_TIME)
                return fault("drying takes 3 seconds: the line gives " +
                             std::to_string(n_[1]) + " s");
            if (in_dryer_ == DRYER_PLACES) {
                std::vector<long> who;
                std::vector<size_t> lines;
                for (long q = 0; q < PARTS; q++)
                    if (parts_[q].phase == Phase::drying) {
                        who.push_back(q);
                        lines.push_back(parts_[q].drying_line);
                    }
                return fault("more than two parts are in the dryer: " +
                                 parts_at(who, lines) + " were in it already",
                             lines);
            }
            if (dryer_freed_line_ > p->painted_line)
                verdict_.dryer_waits++;
            // A part waits for the dryer only while both places are taken.
            if (exact_ && line.at > std::max(p->painted_at, dryer_freed_at_))
                return waited_beside(
                    "the part waited although a dryer place was free",
                    {"was painted", p->painted_at, p->painted_line},
                    {"a dryer place", dryer_freed_at_, dryer_freed_line_},
                    "it went into the dryer");
            in_dryer_++;
            verdict_.most_in_dryer =
                std::max(verdict_.most_in_dryer, in_dryer_);
            p->drying_at = line.at;
            p->drying_line = i_;
            p->phase = Phase::drying;
            enter(Kind::drying, part_);
        } else if (is(DRIED) && (p = part_at(0))) {
            if (p->phase != Phase::drying)
                return fault("a part leaves the dryer after drying: " +
                                 doing(part_, *p),
                             since(*p));
            if (exact_ && std::fabs(line.at - p->drying_at - DRYING_TIME) > 0)
                return fault(
                    "drying must last 3 seconds: it went into the "
                    "dryer at " +
                        seconds(p->drying_at) + " (" + line_no(p->drying_line) +
                        ") and came out at " + seconds(line.at) + ", " +
                        seconds(line.at - p->drying_at) + " later",
                    {p->drying_line});
            if (in_dryer_ == DRYER_PLACES) {
                dryer_freed_line_ = i_;
                dryer_freed_at_ = line.at;
            }
            in_dryer_--;
            p->phase = Phase::dried;
            // Drying is the part's last step; the shop prints no line after.
            enter(Kind::done, part_);
        } else {
            return fault(unknown(texts(), run_.lines[i_].text, PARTS));
        }
        return true;
    }

    // What a message tells of a moment: what happened, when, at which line.
    struct Moment {
        const char *what;
        double at;
        size_t line;
    };

    // A part that was ready for a station and found it free, or saw it
    // freed later, yet took it only at the current line: the rule, and the
    // two moments against the current one.
    bool waited_beside(const std::string &rule, Moment ready, Moment freed,
                       const char *began) {
        std::vector<size_t> lines{ready.line};
        std::string free = ", when " + std::string(freed.what) + " was free";
        if (freed.at > ready.at) {
            free = ", and " + std::string(freed.what) + " was free from " +
                   seconds(freed.at) + " (" + line_no(freed.line) + ")";
            lines.push_back(freed.line);
        }
        return fault(rule + ": it " + ready.what + " at " + seconds(ready.at) +
                         " (" + line_no(ready.line) + ")" + free + ", yet " +
                         began + " at " + seconds(run_.lines[i_].at),
                     lines);
    }

    bool exact_; // judged exactly: every time is exact
    long part_ = -1;
    Part parts_[PARTS];
    long painter_[WORKERS] = {-1, -1};    // the part each worker paints now
    size_t freed_line_[WORKERS] = {0, 0}; // its last painted line
    double freed_at_[WORKERS] = {never, never};
    int in_dryer_ = 0;            // parts between their drying and dried lines
    size_t dryer_freed_line_ = 0; // last dried line that left a full dryer
    double dryer_freed_at_ = never;
};

// The first values of rand before any seeding: the generator's own state
// seeded with 1, so the tests' process keeps its rand untouched.
std::vector<int> unseeded_values(size_t count) {
    char state[128];
    random_data data{};
    initstate_r(1, state, sizeof state, &data);
    std::vector<int> values;
    for (size_t k = 0; k < count; k++) {
        std::int32_t r;
        random_r(&data, &r);
        values.push_back(r);
    }
    return values;
}

} // namespace

Verdict check(const Narrative &run) {
    return replay<Replay>(run);
}

bool drawn_unseeded(const Verdict &v) {
    constexpr int DRAWS = 4;
    const std::vector<int> values = unseeded_values(PARTS * DRAWS);
    // Draw k of a part, from the generator's raw value r.
    auto fits = [&](long part, int k, int r) {
        const Draws &d = v.draws[part];
        switch (k) {
        case 0:
            return r % 10 == d.delay;
        case 1:
            return r % 5 + 1 == d.area;
        case 2:
            return r % 3 + 1 == d.layers;
        default:
            return r % 2 == d.worker;
        }
    };
    // A state is how many draws each part has made, one base-5 digit per
    // part; the draws made so far are the sum of the digits. Search the
    // states that the values seen so far can reach.
    constexpr int STATES = 5 * 5 * 5 * 5 * 5;
    std::vector<char> reachable(STATES, 0);
    reachable[0] = 1;
    for (int s = 0; s < STATES; s++) {
        if (!reachable[s])
            continue;
        int made[PARTS];
        int total = 0;
        for (long p = 0, rest = s; p < PARTS; p++, rest /= 5)
            total += made[p] = static_cast<int>(rest % 5);
        if (total == PARTS * DRAWS)
            return true;
        for (long p = 0, digit = 1; p < PARTS; p++, digit *= 5)
            if (made[p] < DRAWS &&
                fits(p, made[p], values[static_cast<size_t>(total)]))
                reachable[s + digit] = 1;
    }
    return false;
}

const std::vector<Text> &texts() {
    static const std::vector<Text> all = {
        {ARRIVAL, "Part {0} came into the shop, to worker {1}, at time {2}; "
                  "it has area {3} and needs {4} layers."},
        {PAINTING, "Worker {0} begins to apply the layers to part {1}, which "
                   "will take {2} s."},
        {PAINTED, "Worker {0} has finished painting part {1}."},
        {DRYING, "Part {0} is in the dryer, and drying will take {1} s."},
        {DRIED, "Drying of part {0} is done."},
    };
    return all;
}

} // namespace paintshop::random
