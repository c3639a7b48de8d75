#include "checker.hpp"

#include <cmath>
#include <vector>

namespace paintshop::parity {

namespace {

constexpr long PARTS = 5;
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
    double painted_at = 0;
    double drying_at = 0;
};

int worker_of(long part) {
    return part % 2 == 0 ? 1 : 2;
}

class Replay : public LineReplay<Verdict> {
  public:
    Replay(const Result &run, bool timed) : LineReplay(run), timed_(timed) {}

    Verdict verdict() {
        if (run_.lines.size() < 2 || run_.lines[0].text != BANNER)
            return fail(0, "the banner must come first");
        if (run_.lines[1].text != "")
            return fail(1, "one empty line must follow the banner");
        banner_at_ = run_.lines[0].at;
        for (i_ = 2; i_ < run_.lines.size(); i_++)
            if (!step(run_.lines[i_]))
                return verdict_;
        for (long p = 0; p < PARTS; p++)
            if (parts_[p].phase != Phase::done)
                return fail(run_.lines.size(),
                            "part " + std::to_string(p) + " never finished");
        if (!run_.last_line_whole)
            return fail(run_.lines.size() - 1, "the last line is cut off");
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
                 parts_[q].phase == Phase::painting ||
                 parts_[q].phase == Phase::waiting_dryer))
                n++;
        return n;
    }

    // Parts other than this one that may have a dryer place right now: a part
    // takes it silently before its drying line and gives it up right after
    // its dried line, under the same lock.
    int may_be_in_dryer() const {
        int n = 0;
        for (long q = 0; q < PARTS; q++)
            if (q != part_ && (parts_[q].phase == Phase::painting ||
                               parts_[q].phase == Phase::waiting_dryer ||
                               parts_[q].phase == Phase::drying))
                n++;
        return n;
    }

    bool step(const Line &line) {
        Part *p = nullptr;
        double tol = run_.tolerance;
        if (is(ARRIVAL) && (p = part_at(0))) {
            if (p->phase != Phase::arriving)
                return fault("a part arrives once, before anything else");
            if (n_[1] < 1 || n_[1] > 3 || n_[2] < 1 || n_[2] > 10)
                return fault("layers must be 1 to 3 and the delay 1 to 10");
            if (timed_ && std::fabs(line.at - banner_at_ - n_[2]) > tol)
                return fault("the part must arrive after its delay");
            p->layers = static_cast<int>(n_[1]);
            verdict_.most_layers = std::max(verdict_.most_layers, p->layers);
            p->phase = Phase::between_layers;
        } else if (is(WORKER) && (p = part_at(1))) {
            if (n_[0] != worker_of(part_))
                return fault("even parts go to worker 1, odd ones to 2");
            if (p->phase != Phase::between_layers || p->layer >= p->layers ||
                n_[2] != p->layer + 1)
                return fault("the worker line must open the next layer");
            p->layer++;
            p->phase = Phase::waiting_worker;
        } else if (is(BUSY) && (p = part_at(1))) {
            if (n_[0] != worker_of(part_) || p->phase != Phase::waiting_worker)
                return fault(
                    "only a part waiting for its worker finds it busy");
            if (may_hold_worker(worker_of(part_)) == 0)
                return fault("the worker is busy, yet no part can hold it");
            verdict_.busy_waits++;
        } else if (is(PAINTING) && (p = part_at(1))) {
            int w = worker_of(part_);
            if (n_[0] != w || p->phase != Phase::waiting_worker ||
                n_[2] != p->layer)
                return fault("painting must follow the worker line");
            if (n_[3] < 1 || n_[3] > 3 ||
                (p->painting_time != 0 && n_[3] != p->painting_time))
                return fault("one painting time of 1 to 3 for every layer");
            if (timed_ && painter_[w] >= 0 &&
                line.at <
                    last_painting_[w] + parts_[painter_[w]].painting_time - tol)
                return fault("the worker began a painting before the last "
                             "one was over");
            p->painting_time = static_cast<int>(n_[3]);
            p->painted_at = line.at;
            painter_[w] = part_;
            last_painting_[w] = line.at;
            p->phase = Phase::painting;
        } else if (int waiting = dryer_wait(); waiting && (p = part_at(0))) {
            int w = worker_of(part_);
            if (waiting != w)
                return fault("the dryer-wait line of the other worker");
            if (p->phase != Phase::painting && p->phase != Phase::waiting_dryer)
                return fault("only a painted part waits for the dryer");
            if (painter_[w] != part_)
                return fault("another part was painted at this worker while "
                             "this part still held it");
            if (may_be_in_dryer() < DRYER_PLACES)
                return fault("the dryer is full, yet fewer than two parts can "
                             "be in it");
            verdict_.dryer_waits++;
            p->phase = Phase::waiting_dryer;
        } else if (is(DRYING) && (p = part_at(0))) {
            if ((p->phase != Phase::painting &&
                 p->phase != Phase::waiting_dryer) ||
                n_[1] != p->layer || n_[2] != DRYING_TIME)
                return fault("drying for 2 seconds must follow painting");
            if (timed_ && line.at < p->painted_at + p->painting_time - tol)
                return fault("the painting ended before its time");
            if (++drying_ > DRYER_PLACES)
                return fault("more than two parts are in the dryer");
            p->drying_at = line.at;
            p->phase = Phase::drying;
        } else if (is(DRIED) && (p = part_at(0))) {
            if (p->phase != Phase::drying || n_[1] != p->layer)
                return fault("a part leaves the dryer after drying");
            if (timed_ && std::fabs(line.at - p->drying_at - DRYING_TIME) > tol)
                return fault("drying must last 2 seconds");
            drying_--;
            p->phase = Phase::between_layers;
        } else if (is(DONE) && (p = part_at(0))) {
            if (p->phase != Phase::between_layers || p->layer != p->layers)
                return fault("a part is done after its last layer");
            p->phase = Phase::done;
        } else {
            return fault("not a line of this program");
        }
        return true;
    }

    // The worker whose dryer-wait line this is, or 0. The two lines differ
    // in more than the number, so each has a text of its own.
    int dryer_wait() {
        return is(DRYER_WAIT_1) ? 1 : is(DRYER_WAIT_2) ? 2 : 0;
    }

    bool timed_;
    long part_ = -1;
    Part parts_[PARTS];
    double banner_at_ = 0;
    long painter_[3] = {-1, -1, -1}; // last part to begin painting at w
    double last_painting_[3] = {0, 0, 0};
    int drying_ = 0; // parts between their drying and dried lines
};

} // namespace

Verdict check(const Result &run, bool timed) {
    return Replay(run, timed).verdict();
}

} // namespace paintshop::parity
