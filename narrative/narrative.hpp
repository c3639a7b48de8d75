// Reads the narrative of a paint shop: the lines that it printed, each with
// the moment it was printed. A shop's reading matches every line against the
// shop's texts, replays the states of its parts and the counts of its
// stations, and yields what happened, as intervals and instants, and the
// first rule that the narrative breaks. The tests judge the shops by it and
// paintshop_lab draws its timelines from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paintshop {

struct Line {
    std::string text; // without its line end
    double at;        // seconds after the start: exact in simulation, when
                      // it arrived otherwise
};

// Which rules a reading judges, by the clock that timed the narrative. Each
// clock judges what it can, and this is the one place that says so.
enum class Judgement {
    // In simulation every line carries the exact virtual time of the call
    // that printed it: every rule is judged, each duration to its exact
    // second and the stations' counts at every instant, with no tolerance.
    exact,
    // On the kernel's own scheduler (libfaketime's accelerated clock, or the
    // real one) a line's time is only when it arrived, after a lag that the
    // load of the machine and a race detector's slowness set without bound.
    // What only that scheduler can break is judged: order and safety, that
    // is which part holds what, the stations' capacities, who is woken, the
    // order of each part's lines and the counts. No duration is judged.
    order_and_safety,
};

struct Narrative {
    std::vector<Line> lines;
    bool last_line_whole = true; // false when output ends inside a line
    Judgement judgement = Judgement::order_and_safety;
    // When the shop was sent its stopping signal, in the lines' seconds; 0
    // when it was not. Whatever fell due before it must have been printed.
    double stopped_at = 0;

    bool exact() const {
        return judgement == Judgement::exact;
    }
};

// What a part did, or what befell it. An instant has begin == end.
enum class Kind {
    arrival,        // instant: the part came into the shop
    waiting_worker, // it wants a worker and has none yet
    painting,       // a worker paints it
    waiting_dryer,  // it is painted and wants a dryer place
    drying,         // it holds a dryer place
    done,           // instant: its last layer has dried
};

const char *name(Kind kind);

// Whether an event of the kind is an instant, which begins and ends at
// once, rather than an interval.
bool is_instant(Kind kind);

struct Event {
    Kind kind;
    long part;
    int cycle = 0;   // the part's round through the shop, from 0; only the
                     // endless shop starts a part over
    int layer = 0;   // from 1; 0 where one painting gives every layer
    int worker = -1; // the worker it waits for, that paints it, or that it
                     // holds while it waits for the dryer, by the shop's
                     // own number; -1 at the dryer and where workers have
                     // no numbers
    double begin = 0;
    double end = -1;      // -1 while it lasts
    std::size_t line = 0; // the line that told of its beginning
    bool cut = false;     // the narrative ended while it lasted
    int layers = 0;       // how many layers the part needs, as its arrival
                          // line told
};

// What every shop's verdict holds: the first rule broken and what happened
// up to it.
struct Reading {
    std::string fault;          // "line N: rule: \"text\""; empty when all hold
    std::size_t fault_line = 0; // the line that broke it, from 0
    std::vector<Event> events;  // in the order of the lines that began them
    // What the shop's policy allows but its user should know, one sentence
    // each, in the order in which the narrative showed them.
    std::vector<std::string> remarks;
    // The lines, from 0, that the fault's message cites besides fault_line:
    // the earlier lines that the broken rule rests on.
    std::vector<std::size_t> evidence;
};

// Matches a line against a printf format that uses only %d and %ld, byte for
// byte, and collects the numbers. Nothing else is accepted.
bool match(std::string_view format, std::string_view line,
           std::vector<long> &numbers);

// How many characters of a line of a program a message shows at most.
constexpr std::size_t SHOWN_CHARACTERS = 200;

// A line of a program as a message shows it, on a terminal or in a file,
// whatever bytes the program wrote: the control characters C-style (\t,
// \x1b, \u0085 ...), a backslash as \\, every byte that is not UTF-8 as
// \xNN, and no more than SHOWN_CHARACTERS characters of it, the cut said:
// "... (1048576 bytes in all)". Its cost grows with what it shows, not with
// the line.
std::string escaped(std::string_view line);

// A verdict's words for a rule broken by line i (from 0), the line
// escaped.
std::string broken(const Narrative &narrative, std::size_t i,
                   const std::string &rule);

// A moment or a duration as a message gives it, in seconds: "3 s", or
// "3.25 s" when it is not whole (on the kernel's own clock).
std::string seconds(double at);

// A line, from 0, as a message cites it: "line 4".
std::string line_no(std::size_t i);

// Parts and the lines at which each began what a message tells of, as it
// cites them: "part 0 (line 3)", "parts 0 and 1 (lines 3 and 5)". The
// lines are from 0.
std::string parts_at(const std::vector<long> &parts,
                     const std::vector<std::size_t> &lines);

// A count of things as a message gives it: "1 part", "2 parts".
std::string counted(long n, const char *one, const char *many);

// A text of a shop and its meaning in English, in which {0}, {1} ... stand
// for the text's numbers in their order.
struct Text {
    const char *format;
    const char *english;
};

// The meaning of a line in English by the shop's texts, or an empty string
// when it is none of them.
std::string english(const std::vector<Text> &texts, std::string_view line);

// Why a line is not one of a shop's: its text is none of the shop's, or it
// names a part that the shop does not have. The rule and what was seen.
std::string unknown(const std::vector<Text> &texts, std::string_view line,
                    long parts);

// How full a station was from a moment on.
struct Level {
    double at;
    int count;
};

struct Lane {
    std::string name; // "worker 1", "workers", "dryer"
    int capacity;
    std::vector<Level> levels; // from 0, in order of time
};

// A shop as the readers and the tools see it.
struct Shop {
    const char *name;    // parity, random, fair, endless
    const char *program; // the file name of its binary
    long parts;
    int workers;
    // Each part has a worker of its own number, counted from first_worker.
    bool numbered_workers = false;
    int first_worker = 0; // the number of the first, 0 or 1
    int dryer_places;
    bool keeps_worker = false; // a part keeps its worker until it has a place
    bool endless = false;      // it runs until it is stopped
    const std::vector<Text> &(*texts)(); // every line it prints
    // Reads a narrative and judges it as its judgement says.
    Reading (*read)(const Narrative &narrative);
};

// A shop's check as its reader (Shop::read): the same reading, with only
// what every shop's verdict holds.
template <auto check>
Reading reader(const Narrative &narrative) {
    return check(narrative);
}

// The four shops, and the one of a name or a program name; null if none.
const std::vector<Shop> &shops();
const Shop *find_shop(std::string_view name);

// Closes every event still open at the end of the narrative and marks it
// cut: at the line that broke a rule, or else at the time of its last line
// or at the moment the shop was stopped, whichever is later.
void close_open(Reading &reading, const Narrative &narrative);

// The stations of a shop and how full they were, from its events.
std::vector<Lane> lanes(const Shop &shop, const std::vector<Event> &events);

// The station whose place an event holds while it lasts, by its lane's
// index in lanes(): a painting holds its worker, a drying the dryer, and a
// wait for the dryer the worker where the shop's parts keep theirs. None
// for the other kinds, and for a worker that the shop does not have.
std::optional<std::size_t> held_station(const Shop &shop, const Event &e);

// The station that an event waits for or has a place at, by its lane's
// index in lanes(): the waits and the work at a worker are the worker's,
// those at the dryer the dryer's. None for the instants, and for a worker
// that the shop does not have.
std::optional<std::size_t> used_station(const Shop &shop, const Event &e);

// The parts of a run: as many as the shop has, or more where its events
// name more (a narrative that breaks the rules may).
long parts_of(const Shop *shop, const std::vector<Event> &events);

// What every shop's reading does alike as it replays a narrative line by
// line: it matches the current line against the shop's texts, keeps the
// first rule broken with the line that broke it, and writes down the parts'
// intervals as they begin and end.
template <typename Verdict>
class LineReplay {
  protected:
    explicit LineReplay(const Narrative &run) : run_(run) {}

    // Records that line i broke the rule, unless a rule was broken before;
    // evidence are the other lines that the message cites.
    Verdict fail(std::size_t i, const std::string &rule,
                 std::vector<std::size_t> evidence = {}) {
        if (verdict_.fault.empty()) {
            verdict_.fault = broken(run_, i, rule);
            verdict_.fault_line = i;
            verdict_.evidence = std::move(evidence);
        }
        return verdict_;
    }

    // The same for the current line; false, so that a step can return it.
    bool fault(const std::string &rule,
               std::vector<std::size_t> evidence = {}) {
        fail(i_, rule, std::move(evidence));
        return false;
    }

    // Whether the current line is this text; its numbers go to n_.
    bool is(const char *format) {
        return match(format, run_.lines[i_].text, n_);
    }

    // Part p enters the interval kind on the current line, which ends the
    // interval it was in. An instant ends it too.
    void enter(Kind kind, long p, int layer = 0, int worker = -1) {
        leave(p);
        saw(p);
        double at = run_.lines[i_].at;
        Event e{.kind = kind,
                .part = p,
                .cycle = cycle_of(p),
                .layer = layer,
                .worker = worker,
                .begin = at,
                .line = i_,
                .layers = layers_[p]};
        if (is_instant(kind))
            e.end = at;
        else
            open_[p] = verdict_.events.size() + 1;
        verdict_.events.push_back(e);
    }

    // Part p leaves its interval on the current line.
    void leave(long p) {
        saw(p);
        if (open_[p] != 0)
            verdict_.events[open_[p] - 1].end = run_.lines[i_].at;
        open_[p] = 0;
    }

    // Part p printed the current line, which its events may not show.
    void saw(long p) {
        cycle_of(p);
        last_line_[p] = i_ + 1;
    }

    // Part p arrives on the current line, needing this many layers.
    void arrive(long p, int layers) {
        cycle_of(p);
        layers_[p] = layers;
        enter(Kind::arrival, p);
    }

    // Whether every part of the run reached its last phase; the first that
    // did not breaks the rule at the end of the narrative, as one that
    // never did what that phase says (ended: "finished", "dried" ...).
    template <typename Part, std::size_t N, typename Phase>
    bool all_reached(const Part (&parts)[N], Phase last, const char *ended) {
        for (std::size_t p = 0; p < N; p++)
            if (parts[p].phase != last) {
                std::size_t seen = p < last_line_.size() ? last_line_[p] : 0;
                std::string rule =
                    "part " + std::to_string(p) + " never " + ended + ": ";
                if (seen == 0)
                    fail(run_.lines.size(), rule + "it printed nothing");
                else
                    fail(run_.lines.size(),
                         rule + "its last line is " + line_no(seen - 1),
                         {seen - 1});
                return false;
            }
        return true;
    }

    // Whether the narrative ends with a whole line; a line cut off breaks
    // the rule.
    bool whole_last_line() {
        if (run_.last_line_whole)
            return true;
        fail(run_.lines.size() - 1,
             "the last line is cut off: the output ends without a line end");
        return false;
    }

    // Part p starts over as a new part under the same index.
    void start_over(long p) {
        leave(p);
        cycles_[p]++;
    }

    const Narrative &run_;
    Verdict verdict_;
    std::size_t i_ = 0;   // the current line
    std::vector<long> n_; // its numbers

  private:
    int cycle_of(long p) {
        if (static_cast<std::size_t>(p) >= open_.size()) {
            open_.resize(p + 1, 0);
            last_line_.resize(p + 1, 0);
            cycles_.resize(p + 1, 0);
            layers_.resize(p + 1, 0);
        }
        return cycles_[p];
    }

    std::vector<std::size_t> open_;      // per part, its open event, from 1
    std::vector<std::size_t> last_line_; // per part, its last line, from 1
    std::vector<int> cycles_;            // per part, its current cycle
    std::vector<int> layers_;            // per part, the layers it needs
};

// Every shop's check: replays the whole narrative with the shop's Replay, a
// LineReplay whose verdict() returns at the first rule broken, and then
// closes the events that were still open where the replay stopped.
template <typename Replay>
auto replay(const Narrative &run) {
    auto verdict = Replay(run).verdict();
    close_open(verdict, run);
    return verdict;
}

} // namespace paintshop
