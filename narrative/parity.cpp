#include "parity.hpp"

#include <cmath>
#include <vector>

namespace paintshop::parity {

namespace {

constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 2;

const char *const BANNER = "SVAKI DEO STIZE U T VREMENSKOM TRENUTKU";
const char *const ARRIVAL = "DEO %ld SLOJEVA %d STIGAO ZA %d sekundi";
const char *const WORKER = "\t--- RADNIK %d, STIZE DEO %ld, SLOJ %d";
const char *const BUSY = "\t--- RADNIK %d JE ZAUZET, CEKA DEO %ld";
const char *const PAINTING =
    "\t--- RADNIK %d, DEO %ld, SLOJ %d, FARBA %d sekundi";
const char *const DRYER_WAIT_1 = "\tRADNIK 1 CEKA SUSARU, DEO %ld";
const char *const DRYER_WAIT_2 = "\t--- RADNIK 2 CEKA SUSARU, DEO %ld";
const char *const DRYING = "\t--- DEO %ld, SLOJ %d, SUSI %d sekundi";
const char *const DRIED = "\t--- DEO %ld, SLOJ %d, ZAVRSIO SUSENJE";
const char *const DONE = "!!! DEO %ld ZAVRSEN CEO PROCES";

// Where a part is, as far as its own lines tell.
enum class Phase {
    arriving,       // before its arrival line
    between_layers, // arrived, or out of the dryer
    waiting_worker, // worker line printed; may already hold the worker
    painting,       // painting line printed; holds the worker
    waiting_dryer,  // dryer-wait line printed; still holds the worker
    drying,         // drying line printed; holds a dryer place
    done,
};

struct Part {
    Phase phase = Phase::arriving;
    int layers = 0;
    int painting_time = 0;
    int layer = 0;
    bool said_busy = false; // a busy line in this layer
    double last_at = 0;     // the time of its last line
    size_t last_line = 0;   // that line
    size_t since = 0;       // the line that began its phase
    size_t arrival = 0;     // its arrival line
    size_t painting = 0;    // its latest painting line
    size_t drying = 0;      // its latest drying line
    double painted_at = 0;
    double drying_at = 0;
};

int worker_of(long part) {
    return part % 2 == 0 ? 1 : 2;
}

bool holds_worker(Phase phase) {
    return phase == Phase::painting || phase == Phase::waiting_dryer;
}

// What a part was doing, as a message tells it against what a line wants.
std::string doing(long q, const Part &p) {
    std::string who = "part " + std::to_string(q);
    std::string at = " (since " + line_no(p.since) + ")";
    switch (p.phase) {
    case Phase::arriving:
        return who + " had not arrived";
    case Phase::between_layers:
        return who + " had done " + counted(p.layer, "layer", "layers") +
               " of " + std::to_string(p.layers) + at;
    case Phase::waiting_worker:
        return who + " was at worker " + std::to_string(worker_of(q)) +
               " for layer " + std::to_string(p.layer) + at;
    case Phase::painting:
        return who + " was being painted, layer " + std::to_string(p.layer) +
               at;
    case Phase::waiting_dryer:
        return who + " was waiting for the dryer" + at;
    case Phase::drying:
        return who + " was in the dryer, layer " + std::to_string(p.layer) + at;
    case Phase::done:
        return who + " was done" + at;
    }
    return who;
}

class Replay : public LineReplay<Verdict> {
  public:
    explicit Replay(const Narrative &run)
        : LineReplay(run), exact_(run.exact()) {}

    Verdict verdict() {
        if (run_.lines.empty() || run_.lines[0].text != BANNER)
            return fail(0, std::string("the banner must come first: wanted "
                                       "\"") +
                               BANNER + "\"");
        if (run_.lines.size() < 2 || run_.lines[1].text != "")
            return fail(1, "one empty line must follow the banner: the "
                           "second line is not empty");
        banner_at_ = now_ = run_.lines[0].at;
        for (i_ = 2; i_ < run_.lines.size(); i_++)
            if (!step(run_.lines[i_]))
                return verdict_;
        if (exact_ && !settled())
            return verdict_;
        if (all_reached(parts_, Phase::done, "finished"))
            whole_last_line();
        return verdict_;
    }

  private:
    // Takes the part index from the n-th number and checks it.
    Part *part_at(size_t n) {
        part_ = n_[n];
        return part_ >= 0 && part_ < PARTS ? &parts_[part_] : nullptr;
    }

    // Parts other than this one that may hold worker w right now: a part may
    // take its worker silently, right after its worker line, and gives it up
    // silently, just before its drying line.
    int may_hold_worker(int w) const {
        int n = 0;
        for (long q = 0; q < PARTS; q++)
            if (q != part_ && worker_of(q) == w &&
                (parts_[q].phase == Phase::waiting_worker ||
                 holds_worker(parts_[q].phase)))
                n++;
        return n;
    }

    // Parts other than this one that may have a dryer place right now: a part
    // takes it silently before its drying line and gives it up right after
    // its dried line, under the same lock. In an exact run a part that is
    // still being painted cannot have taken one.
    int may_be_in_dryer() const {
        int n = 0;
        for (long q = 0; q < PARTS; q++) {
            const Part &o = parts_[q];
            bool painted = o.phase == Phase::painting &&
                           (!exact_ || o.painted_at + o.painting_time <= now_);
            if (q != part_ && (painted || o.phase == Phase::waiting_dryer ||
                               o.phase == Phase::drying))
                n++;
        }
        return n;
    }

    // In an exact run, whether the state at the end of the instant now_
    // keeps the rules. Within an instant the lines that a part prints after
    // its lock is let go may trail what it did, but by the end of the
    // instant every part has printed all that it did in it, so its last line
    // tells exactly where it is. The design promises that a worker given up
    // passes at once to a part that waits for it, and that a dryer place
    // given up goes at once to a part that waits for one.
    bool settled() {
        int holding[3] = {0, 0, 0};
        for (long q = 0; q < PARTS; q++)
            if (holds_worker(parts_[q].phase))
                holding[worker_of(q)]++;
        for (long q = 0; q < PARTS; q++) {
            const Part &o = parts_[q];
            int w = worker_of(q);
            std::string who = "part " + std::to_string(q);
            std::string end = " at the end of " + seconds(now_);
            if (holding[w] > 1) {
                std::vector<size_t> lines;
                std::string whom = holders(w, lines);
                return settle_fault("two parts hold worker " +
                                        std::to_string(w) +
                                        " at once: " + whom + end,
                                    lines);
            }
            if (o.phase == Phase::waiting_worker && !o.said_busy)
                return settle_fault(who +
                                        " neither is painted nor says "
                                        "that it waits for its worker: "
                                        "it went to worker " +
                                        std::to_string(w) + " at " +
                                        line_no(o.since) +
                                        " and printed nothing more by the "
                                        "end of " +
                                        seconds(now_),
                                    {o.since});
            if (o.phase == Phase::waiting_worker && holding[w] == 0)
                return settle_fault(who + " waits for worker " +
                                        std::to_string(w) +
                                        " while the worker is free: it has "
                                        "waited since " +
                                        line_no(o.since) +
                                        ", and no part held the worker" + end,
                                    {o.since});
            if (o.phase == Phase::waiting_dryer && drying_ < DRYER_PLACES)
                return settle_fault(
                    who +
                        " waits for the dryer beside a "
                        "free place: it has waited since " +
                        line_no(o.since) + ", and " +
                        counted(drying_, "part was", "parts were") +
                        " in the dryer's 2 places" + end,
                    {o.since});
        }
        return true;
    }

    // A rule broken by the state after the last line of an instant.
    bool settle_fault(const std::string &rule,
                      std::vector<size_t> evidence = {}) {
        fail(i_ - 1, rule, std::move(evidence));
        return false;
    }

    // The parts that hold worker w, with the lines at which their
    // paintings began.
    std::string holders(int w, std::vector<size_t> &lines) const {
        std::vector<long> who;
        for (long q = 0; q < PARTS; q++)
            if (worker_of(q) == w && holds_worker(parts_[q].phase)) {
                who.push_back(q);
                lines.push_back(parts_[q].painting);
            }
        return parts_at(who, lines);
    }

    // The parts in the dryer, with the lines at which they went in.
    std::string in_dryer(std::vector<size_t> &lines) const {
        std::vector<long> who;
        for (long q = 0; q < PARTS; q++)
            if (parts_[q].phase == Phase::drying) {
                who.push_back(q);
                lines.push_back(parts_[q].drying);
            }
        return parts_at(who, lines);
    }

    // A line that the part may not print where it is: the rule, and where
    // the part was instead.
    bool misplaced(const Part &p, const std::string &rule) {
        std::vector<size_t> evidence;
        if (p.phase != Phase::arriving)
            evidence.push_back(p.since);
        return fault(rule + ": " + doing(part_, p), evidence);
    }

    // The part's next phase begins with the current line.
    void go(Part &p, Phase phase) {
        p.phase = phase;
        p.since = i_;
    }

    bool step(const Line &line) {
        if (exact_) {
            if (line.at < now_)
                return fault("the lines must come in the order of their "
                             "times: this line is at " +
                                 seconds(line.at) + ", " + line_no(i_ - 1) +
                                 " at " + seconds(now_),
                             {i_ - 1});
            if (line.at > now_ && !settled())
                return false;
            now_ = line.at;
        }
        if (!event(line))
            return false;
        parts_[part_].last_at = line.at;
        parts_[part_].last_line = i_;
        return true;
    }

    bool event(const Line &line) {
        Part *p = nullptr;
        if (is(ARRIVAL) && (p = part_at(0))) {
            if (p->phase != Phase::arriving)
                return fault("a part arrives once, before anything else: "
                             "part " +
                                 std::to_string(part_) +
                                 " arrived already at " + line_no(p->arrival),
                             {p->arrival});
            if (n_[1] < 1 || n_[1] > 3 || n_[2] < 1 || n_[2] > 10)
                return fault("layers must be 1 to 3 and the delay 1 to 10: "
                             "the line gives " +
                             counted(n_[1], "layer", "layers") +
                             " and a delay of " + std::to_string(n_[2]));
            // The banner comes before the parts' threads are started, and
            // in simulation no virtual time passes between them.
            if (exact_ && line.at - banner_at_ - n_[2] != 0)
                return fault("the part must arrive after its delay: it "
                             "arrived at " +
                                 seconds(line.at) + ", " +
                                 seconds(line.at - banner_at_) +
                                 " after the banner (line 1), wanted " +
                                 seconds(static_cast<double>(n_[2])),
                             {0});
            p->layers = static_cast<int>(n_[1]);
            verdict_.drawn[part_].layers = p->layers;
            verdict_.drawn[part_].delay = static_cast<int>(n_[2]);
            verdict_.most_layers = std::max(verdict_.most_layers, p->layers);
            p->arrival = i_;
            go(*p, Phase::between_layers);
            arrive(part_, p->layers);
        } else if (is(WORKER) && (p = part_at(1))) {
            if (n_[0] != worker_of(part_))
                return fault("even parts go to worker 1, odd ones to 2: part " +
                             std::to_string(part_) + " went to worker " +
                             std::to_string(n_[0]) + ", wanted " +
                             std::to_string(worker_of(part_)));
            if (p->phase != Phase::between_layers || p->layer >= p->layers)
                return misplaced(*p, "the worker line must open the next "
                                     "layer");
            if (n_[2] != p->layer + 1)
                return fault("the worker line must open the next layer: the "
                             "line gives layer " +
                                 std::to_string(n_[2]) + ", wanted " +
                                 std::to_string(p->layer + 1),
                             {p->since});
            if (exact_ && line.at != p->last_at)
                return fault(
                    "a part goes to its worker as soon as it has "
                    "arrived or left the dryer: part " +
                        std::to_string(part_) +
                        (p->layer == 0 ? " arrived" : " left the dryer") +
                        " at " + seconds(p->last_at) + " (" +
                        line_no(p->last_line) + ") and reached its worker at " +
                        seconds(line.at),
                    {p->last_line});
            p->layer++;
            p->said_busy = false;
            go(*p, Phase::waiting_worker);
            enter(Kind::waiting_worker, part_, p->layer, worker_of(part_));
        } else if (is(BUSY) && (p = part_at(1))) {
            if (n_[0] != worker_of(part_))
                return fault("only a part waiting for its worker finds it "
                             "busy: the line names worker " +
                             std::to_string(n_[0]) + ", part " +
                             std::to_string(part_) + "'s is worker " +
                             std::to_string(worker_of(part_)));
            if (p->phase != Phase::waiting_worker)
                return misplaced(*p, "only a part waiting for its worker "
                                     "finds it busy");
            if (may_hold_worker(worker_of(part_)) == 0)
                return fault("the worker is busy, yet no part can hold it: "
                             "no other part of worker " +
                             std::to_string(worker_of(part_)) +
                             " was at it or being painted");
            p->said_busy = true;
            saw(part_);
            verdict_.busy_waits++;
        } else if (is(PAINTING) && (p = part_at(1))) {
            int w = worker_of(part_);
            if (n_[0] != w)
                return fault("painting must follow the worker line: worker " +
                             std::to_string(n_[0]) + " paints, part " +
                             std::to_string(part_) + "'s is worker " +
                             std::to_string(w));
            if (p->phase != Phase::waiting_worker)
                return misplaced(*p, "painting must follow the worker line");
            if (n_[2] != p->layer)
                return fault("painting must follow the worker line: the line "
                             "gives layer " +
                                 std::to_string(n_[2]) + ", " +
                                 line_no(p->since) + " layer " +
                                 std::to_string(p->layer),
                             {p->since});
            if (n_[3] < 1 || n_[3] > 3)
                return fault("one painting time of 1 to 3 for every layer: "
                             "the line gives " +
                             std::to_string(n_[3]));
            if (p->painting_time != 0 && n_[3] != p->painting_time)
                return fault("one painting time of 1 to 3 for every layer: "
                             "the line gives " +
                                 std::to_string(n_[3]) + ", " +
                                 line_no(p->painting) + " gave " +
                                 std::to_string(p->painting_time),
                             {p->painting});
            if (exact_ && !worker_passes(w))
                return false;
            p->painting_time = static_cast<int>(n_[3]);
            verdict_.drawn[part_].painting_time = p->painting_time;
            p->painted_at = line.at;
            p->painting = i_;
            painter_[w] = part_;
            go(*p, Phase::painting);
            enter(Kind::painting, part_, p->layer, w);
        } else if (int waiting = dryer_wait(); waiting && (p = part_at(0))) {
            int w = worker_of(part_);
            if (waiting != w)
                return fault("the dryer-wait line of the other worker: the "
                             "line is worker " +
                             std::to_string(waiting) + "'s, part " +
                             std::to_string(part_) + "'s is worker " +
                             std::to_string(w));
            if (p->phase != Phase::painting && p->phase != Phase::waiting_dryer)
                return misplaced(*p, "only a painted part waits for the "
                                     "dryer");
            if (painter_[w] != part_) {
                // A part that holds its worker has begun a painting there,
                // so the worker's last painter is known.
                long other = painter_[w];
                size_t at = other >= 0 ? parts_[other].painting : p->painting;
                return fault("another part was painted at this worker while "
                             "this part still held it: part " +
                                 std::to_string(other) +
                                 " began painting at worker " +
                                 std::to_string(w) + " at " + line_no(at) +
                                 ", after part " + std::to_string(part_) +
                                 "'s painting at " + line_no(p->painting),
                             {at, p->painting});
            }
            if (!painting_over(*p, line))
                return false;
            if (int can = may_be_in_dryer(); can < DRYER_PLACES)
                return fault("the dryer is full, yet fewer than two parts can "
                             "be in it: " +
                             counted(can, "part", "parts") + " can");
            verdict_.dryer_waits++;
            if (p->phase == Phase::painting) {
                enter(Kind::waiting_dryer, part_, p->layer, w);
                go(*p, Phase::waiting_dryer);
            }
            saw(part_);
        } else if (is(DRYING) && (p = part_at(0))) {
            if (p->phase != Phase::painting && p->phase != Phase::waiting_dryer)
                return misplaced(*p, "drying for 2 seconds must follow "
                                     "painting");
            if (n_[1] != p->layer || n_[2] != DRYING_TIME)
                return fault("drying for 2 seconds must follow painting: the "
                             "line gives layer " +
                                 std::to_string(n_[1]) + " for " +
                                 std::to_string(n_[2]) +
                                 " seconds, wanted layer " +
                                 std::to_string(p->layer) + " for 2",
                             {p->painting});
            if (!painting_over(*p, line))
                return false;
            if (drying_ == DRYER_PLACES) {
                std::vector<size_t> lines;
                std::string who = in_dryer(lines);
                return fault("more than two parts are in the dryer: " + who +
                                 " were in it already",
                             lines);
            }
            drying_++;
            p->drying_at = line.at;
            p->drying = i_;
            go(*p, Phase::drying);
            enter(Kind::drying, part_, p->layer);
        } else if (is(DRIED) && (p = part_at(0))) {
            if (p->phase != Phase::drying)
                return misplaced(*p, "a part leaves the dryer after drying");
            if (n_[1] != p->layer)
                return fault("a part leaves the dryer after drying: the line "
                             "gives layer " +
                                 std::to_string(n_[1]) + ", " +
                                 line_no(p->drying) + " layer " +
                                 std::to_string(p->layer),
                             {p->drying});
            if (exact_ && std::fabs(line.at - p->drying_at - DRYING_TIME) > 0)
                return fault(
                    "drying must last 2 seconds: part " +
                        std::to_string(part_) + " went into the dryer at " +
                        seconds(p->drying_at) + " (" + line_no(p->drying) +
                        ") and left it at " + seconds(line.at) + ", " +
                        seconds(line.at - p->drying_at) + " later",
                    {p->drying});
            drying_--;
            go(*p, Phase::between_layers);
            leave(part_);
        } else if (is(DONE) && (p = part_at(0))) {
            if (p->phase != Phase::between_layers || p->layer != p->layers)
                return misplaced(*p, "a part is done after its last layer");
            if (exact_ && line.at != p->last_at)
                return fault("a part is done as soon as its last layer has "
                             "dried: its last layer dried at " +
                                 seconds(p->last_at) + " (" +
                                 line_no(p->last_line) +
                                 ") and it was done at " + seconds(line.at),
                             {p->last_line});
            go(*p, Phase::done);
            enter(Kind::done, part_);
        } else {
            return fault(unknown(texts(), run_.lines[i_].text, PARTS));
        }
        return true;
    }

    // Whether the painting of part p lasted as it should, on a line of the
    // part after its painting line: its dryer-wait line, or its drying line
    // if drying is set. In an exact run the first such line comes in the
    // very second in which the painting time is up. Only an exact run
    // judges it: on the kernel's scheduler a line's time is only when it
    // arrived.
    bool painting_over(const Part &p, const Line &line) {
        double end = p.painted_at + p.painting_time;
        if (exact_ && p.phase == Phase::painting && line.at != end)
            return fault(
                "the painting must last its painting time: part " +
                    std::to_string(part_) + " began painting at " +
                    seconds(p.painted_at) + " (" + line_no(p.painting) +
                    ") for " + seconds(p.painting_time) + ", until " +
                    seconds(end) + ", and this line is at " + seconds(line.at),
                {p.painting});
        return true;
    }

    // In an exact run, whether worker w is free for the part on the current
    // painting line. A part that held it may have given it up silently, just
    // before its drying line, but only once its painting was over; that it
    // did give it up, the end of this instant shows.
    bool worker_passes(int w) {
        for (long q = 0; q < PARTS; q++) {
            const Part &o = parts_[q];
            if (q != part_ && worker_of(q) == w && holds_worker(o.phase) &&
                o.painted_at + o.painting_time > now_)
                return fault("the worker began a painting while part " +
                                 std::to_string(q) +
                                 " was still being painted: it began at " +
                                 seconds(o.painted_at) + " (" +
                                 line_no(o.painting) + ") for " +
                                 seconds(o.painting_time) + ", until " +
                                 seconds(o.painted_at + o.painting_time),
                             {o.painting});
        }
        return true;
    }

    // The worker whose dryer-wait line this is, or 0. The two lines differ
    // in more than the number, so each has a text of its own.
    int dryer_wait() {
        return is(DRYER_WAIT_1) ? 1 : is(DRYER_WAIT_2) ? 2 : 0;
    }

    bool exact_;     // judged exactly: every time is exact
    double now_ = 0; // in an exact run, the instant being replayed
    long part_ = -1;
    Part parts_[PARTS];
    double banner_at_ = 0;
    long painter_[3] = {-1, -1, -1}; // last part to begin painting at w
    int drying_ = 0; // parts between their drying and dried lines
};

} // namespace

Verdict check(const Narrative &run) {
    return replay<Replay>(run);
}

const std::vector<Text> &texts() {
    static const std::vector<Text> all = {
        {BANNER, "Every part arrives at time T."},
        {"", ""},
        {ARRIVAL, "Part {0}, {1} layers, arrived after {2} seconds."},
        {WORKER, "Worker {0}: part {1} arrives for layer {2}."},
        {BUSY, "Worker {0} is busy; part {1} waits."},
        {PAINTING, "Worker {0} paints part {1}, layer {2}, for {3} seconds."},
        {DRYER_WAIT_1, "Worker 1 waits for the dryer with part {0}."},
        {DRYER_WAIT_2, "Worker 2 waits for the dryer with part {0}."},
        {DRYING, "Part {0}, layer {1}, dries for {2} seconds."},
        {DRIED, "Part {0}, layer {1}, has dried."},
        {DONE, "The whole process of part {0} is done."},
    };
    return all;
}

} // namespace paintshop::parity
