#include "endless.hpp"

#include <algorithm>
#include <vector>

namespace paintshop::endless {

namespace {

constexpr int WORKERS = 2;
constexpr int DRYER_PLACES = 3;
constexpr int DRYING_TIME = 2;
constexpr int LONGEST_DELAY = 10;
constexpr int MOST_LAYERS = 5;
constexpr long LONGEST_PAINTING = 11;

const char *const ARRIVAL =
    "Deo %ld pristigao u farbaru. Treba da se predje %d slojeva.";
const char *const BUSY_WORKERS = "-> BROJ ZAUZETIH RADNIKA: %d";
const char *const PAINTING =
    "U toku je farbanje %ld dela %d. sloja koje traje %ld sekundi.";
const char *const PAINTED = "Zavrseno farbanje %ld dela %d sloja.";
const char *const IN_DRYER = "-> BROJ DELOVA U SUSARI: %d";
const char *const DRYING = "Deo %ld je u susari.";
const char *const DRIED = "Deo %ld je zavrsio sa susenjem %d. sloja";
const char *const DONE = "*** DEO %ld JE U POTPUNOSTI OBRADjEN. ***";

// Where a part is, as far as its own lines tell. The count lines carry no
// part index, so who took or gave back a place is only known once the part
// names itself in its next line.
enum class Phase {
    arriving, // before its arrival line: at the start, or after its closing
    arrived,  // arrival line printed; wants a worker for its first layer
    painting, // painting line printed; holds a worker
    painted,  // painting over, worker given back; wants a dryer place
    drying,   // drying line printed; holds a dryer place
    dried,    // drying over; gives the place back, then wants a worker for
              // its next layer or closes its cycle
};

struct Part {
    Phase phase = Phase::arriving;
    int layers = 0;
    int layer = 0; // the layer worked on, from 1
    long painting_time = 0;
    double since = 0; // when it entered its phase
    // The line that began its phase, from 1; 0 at the start of the run.
    size_t since_line = 0;
    size_t cycle = 0; // its current cycle in the verdict
    double ended_at = -1;
};

// Where a part's phase began, as a message cites it.
std::string began(const Part &p) {
    return p.since_line == 0 ? std::string("the start")
                             : line_no(p.since_line - 1);
}

std::vector<size_t> began_at(const Part &p) {
    if (p.since_line == 0)
        return {};
    return {p.since_line - 1};
}

// What a part was doing, as a message tells it against what a line wants.
std::string doing(long q, const Part &p) {
    std::string who = "part " + std::to_string(q);
    std::string at = " (since " + began(p) + ")";
    std::string layer = "layer " + std::to_string(p.layer);
    switch (p.phase) {
    case Phase::arriving:
        return who + " had not arrived in this cycle" + at;
    case Phase::arrived:
        return who + " was waiting for a worker for its first layer" + at;
    case Phase::painting:
        return who + " was painting " + layer + at;
    case Phase::painted:
        return who + " was waiting for the dryer with " + layer + at;
    case Phase::drying:
        return who + " was drying " + layer + at;
    case Phase::dried:
        return who + " had dried " + layer + " of " + std::to_string(p.layers) +
               at;
    }
    return who;
}

// The values that a count shown as `was` may move to, in 0 to most.
std::string next_counts(int was, int most) {
    if (was - 1 >= 0 && was + 1 <= most)
        return std::to_string(was - 1) + " or " + std::to_string(was + 1);
    return std::to_string(was - 1 >= 0 ? was - 1 : was + 1);
}

class Replay : public LineReplay<Verdict> {
  public:
    explicit Replay(const Narrative &run)
        : LineReplay(run), exact_(run.exact()) {}

    Verdict verdict() {
        if (!whole_last_line())
            return verdict_;
        for (i_ = 0; i_ < run_.lines.size(); i_++) {
            const Line &line = run_.lines[i_];
            if ((exact_ && !on_time(line.at)) || !step(line))
                return verdict_;
            observe(line.at);
        }
        // Whatever fell due before the stop must be in the output.
        if (exact_ && run_.stopped_at > 0)
            on_time(run_.stopped_at);
        return verdict_;
    }

  private:
    // Takes the part index from the first number and checks it.
    Part *part() {
        part_ = n_[0];
        return part_ >= 0 && part_ < PARTS ? &parts_[part_] : nullptr;
    }

    // The part's own phase, which the checks judge; its events are written
    // down apart from it, by LineReplay::enter.
    void set_phase(Part &p, Phase phase, double at) {
        p.phase = phase;
        p.since = at;
        p.since_line = i_ + 1;
    }

    // A line that the part may not print where it is: the rule, and where
    // the part was instead.
    bool misplaced(const Part &p, const std::string &rule) {
        return fault(rule + ": " + doing(part_, p), began_at(p));
    }

    // The parts in a phase, with the lines that began it.
    std::string in_phase(Phase phase, std::vector<size_t> &lines) const {
        std::vector<long> who;
        for (long q = 0; q < PARTS; q++)
            if (parts_[q].phase == phase && parts_[q].since_line > 0) {
                who.push_back(q);
                lines.push_back(parts_[q].since_line - 1);
            }
        return parts_at(who, lines);
    }

    // A count line as a message cites it: "the worker count shows 2 (line
    // 7)", or that it was never shown.
    std::string shown(const char *count, int value, size_t line) const {
        if (line == 0)
            return std::string("the ") + count + " count was never shown";
        return std::string("the ") + count + " count shows " +
               std::to_string(value) + " (" + line_no(line - 1) + ")";
    }

    std::vector<size_t> cited(size_t line) const {
        if (line == 0)
            return {};
        return {line - 1};
    }

    int in(Phase phase) const {
        return static_cast<int>(
            std::count_if(std::begin(parts_), std::end(parts_),
                          [&](const Part &p) { return p.phase == phase; }));
    }

    // Parts that want a worker now or as soon as they have given their
    // dryer place back.
    int wanting_worker() const {
        int n = in(Phase::arrived);
        for (const Part &p : parts_)
            if (p.phase == Phase::dried && p.layer < p.layers)
                n++;
        return n;
    }

    // In simulation, where every time is exact: every part that is not
    // waiting for a station prints its next line within a known time, and a
    // part that waits for a station takes a place as soon as one is free.
    // A part's first cycle begins with the program, at virtual second 0.
    bool on_time(double now) {
        if (!settled(now))
            return false;
        for (long q = 0; q < PARTS; q++) {
            const Part &p = parts_[q];
            std::string who = "part " + std::to_string(q);
            std::string from = seconds(p.since) + " (" + began(p) + ")";
            std::string still = ", and at " + seconds(now) + " it had not ";
            if (p.phase == Phase::arriving && now > p.since + LONGEST_DELAY)
                return fault(who +
                                 " did not arrive within 10 seconds: its "
                                 "cycle began at " +
                                 from + still + "arrived",
                             began_at(p));
            if (p.phase == Phase::painting && now > p.since + p.painting_time)
                return fault(who +
                                 " painted for longer than its time: it "
                                 "began painting at " +
                                 from + " for " + seconds(p.painting_time) +
                                 still + "finished",
                             began_at(p));
            if (p.phase == Phase::drying && now > p.since + DRYING_TIME)
                return fault(who +
                                 " dried for longer than 2 seconds: it went "
                                 "into the dryer at " +
                                 from + still + "finished drying",
                             began_at(p));
            if (p.phase == Phase::dried && p.layer == p.layers && now > p.since)
                return fault(who +
                                 " did not close its cycle after drying "
                                 "its last layer: it dried it at " +
                                 from + still + "closed it",
                             began_at(p));
        }
        if (worker_free_since_ >= 0 && now > worker_free_since_)
            return fault("a worker stayed free while a part waited for one: "
                         "from " +
                             seconds(worker_free_since_) + " (" +
                             line_no(worker_free_line_) + ") to " +
                             seconds(now) + ", with " + shown_busy(),
                         {worker_free_line_});
        if (place_free_since_ >= 0 && now > place_free_since_)
            return fault("a dryer place stayed free while a part waited for "
                         "one: from " +
                             seconds(place_free_since_) + " (" +
                             line_no(place_free_line_) + ") to " +
                             seconds(now) + ", with " + shown_in_dryer(),
                         {place_free_line_});
        return true;
    }

    // In simulation the clock moves on only when no thread can run, so
    // whatever a part does between two sleeps is done within one instant:
    // a part that took a station names itself in the same instant, and a
    // part that has dried gives its place back. On the accelerated clock
    // the instants of the lines are not known, and the order must do.
    bool settled(double now) {
        if (now <= instant_)
            return true;
        instant_ = now;
        if (worker_takes_ > 0)
            return fault("a part took a worker and did not begin painting in "
                         "the same instant: " +
                             shown("worker", busy_, busy_line_) +
                             ", and no part began painting before " +
                             seconds(now),
                         cited(busy_line_));
        if (place_takes_ > 0)
            return fault("a part took a dryer place and did not go into the "
                         "dryer in the same instant: " +
                             shown("dryer", in_dryer_, in_dryer_line_) +
                             ", and no part went into the dryer before " +
                             seconds(now),
                         cited(in_dryer_line_));
        if (in(Phase::dried) > place_leaves_) {
            std::vector<size_t> lines;
            std::string who = in_phase(Phase::dried, lines);
            return fault("a part that had dried did not give its dryer place "
                         "back in the same instant: " +
                             who + " had dried, yet the dryer count fell " +
                             counted(place_leaves_, "time", "times") +
                             " before " + seconds(now),
                         lines);
        }
        return true;
    }

    // Notes, after each line, whether a station has room while a part
    // waits for it, and how many wait at a full station.
    void observe(double at) {
        int waiting_worker = wanting_worker() - worker_takes_;
        int waiting_place = in(Phase::painted)-place_takes_;
        note(worker_free_since_, worker_free_line_,
             waiting_worker > 0 && busy_ < WORKERS, at);
        note(place_free_since_, place_free_line_,
             waiting_place > 0 && in_dryer_ < DRYER_PLACES, at);
        if (busy_ == WORKERS)
            verdict_.most_waiting_for_worker =
                std::max(verdict_.most_waiting_for_worker, waiting_worker);
        if (in_dryer_ == DRYER_PLACES)
            verdict_.most_waiting_for_dryer =
                std::max(verdict_.most_waiting_for_dryer, waiting_place);
    }

    void note(double &since, size_t &line, bool free, double at) const {
        if (!free) {
            since = -1;
        } else if (since < 0) {
            since = at;
            line = i_;
        }
    }

    std::string shown_busy() const {
        return shown("worker", busy_, busy_line_);
    }

    std::string shown_in_dryer() const {
        return shown("dryer", in_dryer_, in_dryer_line_);
    }

    bool step(const Line &line) {
        Part *p = nullptr;
        if (is(ARRIVAL) && (p = part())) {
            if (p->phase != Phase::arriving)
                return misplaced(*p, "a part arrives only at the start of a "
                                     "cycle");
            if (n_[1] < 1 || n_[1] > MOST_LAYERS)
                return fault("a part needs 1 to 5 layers: the line gives " +
                             std::to_string(n_[1]));
            p->layers = static_cast<int>(n_[1]);
            p->layer = 0;
            p->painting_time = 0;
            p->cycle = verdict_.cycles.size();
            verdict_.cycles.push_back(
                {part_, p->layers, 0, line.at, p->ended_at, false});
            set_phase(*p, Phase::arrived, line.at);
            arrive(part_, p->layers);
            enter(Kind::waiting_worker, part_, 1);
        } else if (is(BUSY_WORKERS)) {
            if (returning_)
                return not_ended();
            long busy = n_[0];
            if (busy == busy_ + 1 && busy <= WORKERS) {
                if (++worker_takes_ > wanting_worker())
                    return fault("a worker was taken, yet no part wanted one: "
                                 "the count rose to " +
                                 std::to_string(busy) + " with " +
                                 counted(wanting_worker(), "part", "parts") +
                                 " wanting one and " +
                                 std::to_string(worker_takes_ - 1) +
                                 " taken for them already");
            } else if (busy == busy_ - 1 && busy >= 0) {
                if (in(Phase::painting) == 0)
                    return fault("a worker was given back, yet no part was "
                                 "painting: the count fell to " +
                                 std::to_string(busy));
                returning_ = true;
            } else {
                return fault("the worker count moves by 1, from 0 to 2: the "
                             "line shows " +
                                 std::to_string(busy) + " after " +
                                 (busy_line_ == 0
                                      ? std::string("0 at the start")
                                      : std::to_string(busy_) + " at " +
                                            line_no(busy_line_ - 1)) +
                                 ", wanted " + next_counts(busy_, WORKERS),
                             cited(busy_line_));
            }
            busy_ = static_cast<int>(busy);
            busy_line_ = i_ + 1;
            verdict_.most_busy_workers =
                std::max(verdict_.most_busy_workers, busy_);
        } else if (is(PAINTING) && (p = part())) {
            bool next_layer = p->phase == Phase::dried && p->layer < p->layers;
            if (p->phase != Phase::arrived && !next_layer)
                return misplaced(*p, "the painting line opens the part's next "
                                     "layer");
            if (n_[1] != p->layer + 1)
                return fault("the painting line opens the part's next layer: "
                             "the line gives layer " +
                                 std::to_string(n_[1]) + ", wanted " +
                                 std::to_string(p->layer + 1),
                             began_at(*p));
            if (n_[2] < 1 || n_[2] > LONGEST_PAINTING)
                return fault("one painting time of 1 to 11 seconds for every "
                             "layer of a cycle: the line gives " +
                             std::to_string(n_[2]));
            if (p->painting_time != 0 && n_[2] != p->painting_time)
                return fault("one painting time of 1 to 11 seconds for every "
                             "layer of a cycle: the line gives " +
                             std::to_string(n_[2]) + ", an earlier layer " +
                             std::to_string(p->painting_time));
            if (worker_takes_ == 0)
                return fault("a part paints without having taken a worker: " +
                                 shown_busy() +
                                 ", and each worker taken was claimed by a "
                                 "painting already",
                             cited(busy_line_));
            worker_takes_--;
            if (next_layer) {
                if (place_leaves_ == 0)
                    return fault("a part goes on without giving its dryer "
                                 "place back: it dried at " +
                                     began(*p) +
                                     ", and no fall of the dryer count since "
                                     "is left for it",
                                 began_at(*p));
                place_leaves_--;
            }
            p->painting_time = n_[2];
            verdict_.cycles[p->cycle].painting_time = n_[2];
            p->layer++;
            set_phase(*p, Phase::painting, line.at);
            int painting = in(Phase::painting);
            if (painting > WORKERS) {
                std::vector<size_t> lines;
                std::string who = in_phase(Phase::painting, lines);
                return fault("more than two parts are painting: " + who, lines);
            }
            // A part that has just given its worker back counts as painting
            // until the line that ends its painting.
            if (painting - (returning_ ? 1 : 0) > busy_)
                return fault("more parts are painting than workers are busy: " +
                                 counted(painting - (returning_ ? 1 : 0),
                                         "part is", "parts are") +
                                 " painting, and " + shown_busy(),
                             cited(busy_line_));
            enter(Kind::painting, part_, p->layer);
        } else if (is(PAINTED) && (p = part())) {
            if (!returning_)
                return fault(
                    "the painting ends right after a worker is "
                    "given back: the line before it is not a fall "
                    "of the worker count, which " +
                        (busy_line_ == 0
                             ? std::string("was never shown")
                             : "was last shown at " + line_no(busy_line_ - 1)),
                    cited(busy_line_));
            if (p->phase != Phase::painting)
                return misplaced(*p, "a part ends the painting of its own "
                                     "layer");
            if (n_[1] != p->layer)
                return fault("a part ends the painting of its own layer: the "
                             "line gives layer " +
                                 std::to_string(n_[1]) + ", it paints layer " +
                                 std::to_string(p->layer) + " since " +
                                 began(*p),
                             began_at(*p));
            if (exact_ && line.at < p->since + p->painting_time)
                return fault(
                    "the painting ended before its time: it began at " +
                        seconds(p->since) + " (" + began(*p) + ") for " +
                        seconds(p->painting_time) + " and ended at " +
                        seconds(line.at),
                    began_at(*p));
            returning_ = false;
            set_phase(*p, Phase::painted, line.at);
            enter(Kind::waiting_dryer, part_, p->layer);
        } else if (is(IN_DRYER)) {
            if (returning_)
                return not_ended();
            long in_dryer = n_[0];
            if (in_dryer == in_dryer_ + 1 && in_dryer <= DRYER_PLACES) {
                if (++place_takes_ > in(Phase::painted))
                    return fault("a dryer place was taken, yet no part wanted "
                                 "one: the count rose to " +
                                 std::to_string(in_dryer) + " with " +
                                 counted(in(Phase::painted), "part", "parts") +
                                 " wanting one and " +
                                 std::to_string(place_takes_ - 1) +
                                 " taken for them already");
            } else if (in_dryer == in_dryer_ - 1 && in_dryer >= 0) {
                if (++place_leaves_ > in(Phase::dried))
                    return fault("a dryer place was given back, yet no part "
                                 "had dried: the count fell to " +
                                 std::to_string(in_dryer) + " with " +
                                 counted(in(Phase::dried), "part", "parts") +
                                 " dried and " +
                                 std::to_string(place_leaves_ - 1) +
                                 " places given back for them already");
            } else {
                return fault("the dryer count moves by 1, from 0 to 3: the "
                             "line shows " +
                                 std::to_string(in_dryer) + " after " +
                                 (in_dryer_line_ == 0
                                      ? std::string("0 at the start")
                                      : std::to_string(in_dryer_) + " at " +
                                            line_no(in_dryer_line_ - 1)) +
                                 ", wanted " +
                                 next_counts(in_dryer_, DRYER_PLACES),
                             cited(in_dryer_line_));
            }
            in_dryer_ = static_cast<int>(in_dryer);
            in_dryer_line_ = i_ + 1;
            verdict_.most_in_dryer =
                std::max(verdict_.most_in_dryer, in_dryer_);
        } else if (is(DRYING) && (p = part())) {
            if (p->phase != Phase::painted)
                return misplaced(*p, "a part goes into the dryer after its "
                                     "painting");
            if (place_takes_ == 0)
                return fault("a part dries without having taken a dryer "
                             "place: " +
                                 shown_in_dryer() +
                                 ", and each place taken was claimed by a "
                                 "drying already",
                             cited(in_dryer_line_));
            place_takes_--;
            set_phase(*p, Phase::drying, line.at);
            int drying = in(Phase::drying);
            if (drying > DRYER_PLACES) {
                std::vector<size_t> lines;
                std::string who = in_phase(Phase::drying, lines);
                return fault("more than three parts are in the dryer: " + who,
                             lines);
            }
            if (drying > in_dryer_)
                return fault("more parts are drying than dryer places are "
                             "taken: " +
                                 counted(drying, "part is", "parts are") +
                                 " drying, and " + shown_in_dryer(),
                             cited(in_dryer_line_));
            enter(Kind::drying, part_, p->layer);
        } else if (is(DRIED) && (p = part())) {
            if (p->phase != Phase::drying)
                return misplaced(*p, "a part leaves the dryer after drying "
                                     "its layer");
            if (n_[1] != p->layer)
                return fault("a part leaves the dryer after drying its layer: "
                             "the line gives layer " +
                                 std::to_string(n_[1]) + ", it dries layer " +
                                 std::to_string(p->layer) + " since " +
                                 began(*p),
                             began_at(*p));
            if (exact_ && line.at < p->since + DRYING_TIME)
                return fault("drying lasts 2 seconds: it went into the dryer "
                             "at " +
                                 seconds(p->since) + " (" + began(*p) +
                                 ") and left it at " + seconds(line.at) + ", " +
                                 seconds(line.at - p->since) + " later",
                             began_at(*p));
            set_phase(*p, Phase::dried, line.at);
            // The part still holds its dryer place until the count line that
            // follows, but that line names no part; in simulation both come
            // in one instant. A part with layers left wants a worker from
            // here on.
            if (p->layer < p->layers)
                enter(Kind::waiting_worker, part_, p->layer + 1);
            else
                leave(part_);
        } else if (is(DONE) && (p = part())) {
            if (p->phase != Phase::dried || p->layer != p->layers)
                return misplaced(*p, "a part is done when its last layer is "
                                     "dry");
            if (place_leaves_ == 0)
                return fault("a part is done without giving its dryer place "
                             "back: it dried at " +
                                 began(*p) +
                                 ", and no fall of the dryer count since is "
                                 "left for it",
                             began_at(*p));
            place_leaves_--;
            verdict_.cycles[p->cycle].finished = true;
            p->ended_at = line.at;
            set_phase(*p, Phase::arriving, line.at);
            // The thread begins again at once as a new part under the same
            // index, whose events are those of its next cycle.
            enter(Kind::done, part_);
            start_over(part_);
        } else {
            return fault(unknown(texts(), run_.lines[i_].text, PARTS));
        }
        return true;
    }

    // A count line right after a worker was given back, where the line that
    // ends that part's painting must come.
    bool not_ended() {
        return fault("the worker given back must be followed by the end of "
                     "its painting: the worker count fell at " +
                         line_no(busy_line_ - 1) +
                         ", and this line comes before any painting ended",
                     cited(busy_line_));
    }

    bool exact_; // judged exactly: every time is exact
    long part_ = -1;
    double instant_ = 0; // in simulation, the time of the latest line
    Part parts_[PARTS];
    int busy_ = 0;     // the worker count last shown
    int in_dryer_ = 0; // the dryer count last shown
    // The lines that showed them, from 1; 0 while none has.
    size_t busy_line_ = 0;
    size_t in_dryer_line_ = 0;
    // Places taken or given back by parts that have not named themselves
    // since: a taken worker is claimed by a painting line, a taken dryer
    // place by a drying line, a place given back by the part's next
    // painting line or its closing line.
    int worker_takes_ = 0;
    int place_takes_ = 0;
    int place_leaves_ = 0;
    // A worker count just lowered, whose part's painting line must be the
    // next line printed under the shop's lock.
    bool returning_ = false;
    // Since when a station has had room while a part waited for it; -1:
    // not now.
    double worker_free_since_ = -1;
    double place_free_since_ = -1;
    size_t worker_free_line_ = 0; // the lines after which they were
    size_t place_free_line_ = 0;
};

} // namespace

Verdict check(const Narrative &run) {
    return replay<Replay>(run);
}

const std::vector<Text> &texts() {
    static const std::vector<Text> all = {
        {ARRIVAL, "Part {0} has arrived in the shop; {1} layers are to be "
                  "applied."},
        {BUSY_WORKERS, "-> Busy workers: {0}."},
        {PAINTING, "Part {0}, layer {1}, is being painted; it takes {2} "
                   "seconds."},
        {PAINTED, "The painting of part {0}, layer {1}, is done."},
        {IN_DRYER, "-> Parts in the dryer: {0}."},
        {DRYING, "Part {0} is in the dryer."},
        {DRIED, "Part {0} has finished drying layer {1}."},
        {DONE, "*** Part {0} is completely processed. ***"},
    };
    return all;
}

} // namespace paintshop::endless
