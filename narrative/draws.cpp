#include "draws.hpp"

extern "C" {
#include "sim/rand_script.h"
}

#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

namespace paintshop {

namespace {

// The endless shop draws anew at the start of every cycle: its rounds give
// each part this many cycles of values, each unlike the one before it, and
// the part goes through them in turn.
constexpr int ENDLESS_CYCLES = 4;

bool is(const Shop &shop, const char *name) {
    return std::strcmp(shop.name, name) == 0;
}

int cycles_of(const Shop &shop) {
    return shop.endless ? ENDLESS_CYCLES : 1;
}

// "rand() % 10 + 1": how a draw turns rand's value into its own.
std::string formula(const DrawRange &r) {
    std::string text = "rand() % " + std::to_string(r.width);
    if (r.low != 0)
        text += " + " + std::to_string(r.low);
    return text;
}

// A value as a report says it: "arrival delay 3 s", "2 layers", "area 4".
std::string said(Drawn what, int value) {
    switch (what) {
    case Drawn::delay:
    case Drawn::painting_time:
        return std::string(name(what)) + " " + std::to_string(value) + " s";
    case Drawn::layers:
        return std::to_string(value) + (value == 1 ? " layer" : " layers");
    case Drawn::area:
    case Drawn::worker:
        break;
    }
    return std::string(name(what)) + " " + std::to_string(value);
}

// The script read, or what is wrong with it.
struct Script {
    rand_script values;
    std::string wrong;

    explicit Script(const std::string &text) {
        const char *why = rand_script_read(text.c_str(), &values);
        if (why != nullptr)
            wrong = std::string("the scripted draws are not a script: ") + why;
    }
};

// What one cycle of a part draws: each draw's rand value and its own value.
struct Cycle {
    std::vector<int> raw;
    std::vector<int> value;

    int of(Drawn what, const std::vector<DrawRange> &ranges) const {
        for (std::size_t i = 0; i < ranges.size(); i++)
            if (ranges[i].what == what)
                return value[i];
        return 0;
    }
};

Cycle cycle_of(const rand_script &script, const std::vector<DrawRange> &ranges,
               long part, int cycle) {
    Cycle c;
    long first = static_cast<long>(cycle) * static_cast<long>(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); i++) {
        int raw =
            rand_script_value(&script, part, first + static_cast<long>(i));
        c.raw.push_back(raw);
        c.value.push_back(ranges[i].value(raw));
    }
    return c;
}

// The draws of a round, each a function of the part, its cycle and the
// draw's index in the order of the shop's draws.
template <typename Raw>
DrawScript round_of(const Shop &shop, std::string name, Raw raw) {
    const std::vector<DrawRange> &ranges = draws_of(shop);
    DrawScript s{std::move(name), {}};
    for (long p = 0; p < shop.parts; p++) {
        std::vector<int> group;
        for (int c = 0; c < cycles_of(shop); c++)
            for (std::size_t i = 0; i < ranges.size(); i++)
                group.push_back(raw(p, c, i, ranges[i]));
        s.raw.push_back(group);
    }
    return s;
}

// In the endless shop's later cycles of a round at one end, one draw in
// turn moves a step in from that end, so that no cycle is like the one
// before it.
int stepped_in(int c, std::size_t i) {
    return c > 0 && static_cast<std::size_t>(c - 1) == i ? 1 : 0;
}

// Judges a run's events against its script.
class Judge {
  public:
    Judge(const Shop &shop, const Reading &reading, const rand_script &script,
          const Narrative *narrative)
        : shop_(shop), reading_(reading), script_(script),
          narrative_(narrative), ranges_(draws_of(shop)) {}

    std::string first_difference() {
        // The moment each cycle of a part closed, from which the endless
        // shop counts the next cycle's arrival delay.
        for (const Event &e : reading_.events)
            if (e.kind == Kind::done && judged(e))
                closed_[{e.part, e.cycle}] = e.end;
        for (const Event &e : reading_.events) {
            if (!judged(e))
                continue;
            std::string wrong = difference(e);
            if (!wrong.empty())
                return wrong;
        }
        return "";
    }

  private:
    // Whether the event is whole and came before any rule was broken.
    bool judged(const Event &e) const {
        if (e.cut || e.part < 0)
            return false;
        return reading_.fault.empty() || e.line < reading_.fault_line;
    }

    std::string difference(const Event &e) {
        Cycle c = cycle_of(script_, ranges_, e.part, e.cycle);
        switch (e.kind) {
        case Kind::arrival:
            return arrival(e, c);
        case Kind::painting:
            return painting(e, c);
        case Kind::waiting_worker:
            return worker(e, c);
        default:
            return "";
        }
    }

    std::string arrival(const Event &e, const Cycle &c) {
        std::string layers = drawn(Drawn::layers, c);
        if (e.layers != c.of(Drawn::layers, ranges_))
            return scripted(e, "", layers) + " but its arrival line gave " +
                   std::to_string(e.layers) + line(e);
        double start = 0;
        std::string after;
        if (e.cycle > 0) {
            auto closed = closed_.find({e.part, e.cycle - 1});
            if (closed == closed_.end())
                return "";
            start = closed->second;
            after = " after its closing line at " + seconds(start) + " s";
        }
        if (e.begin != start + c.of(Drawn::delay, ranges_))
            return scripted(e, "an ", drawn(Drawn::delay, c)) + after +
                   " but arrived at " + seconds(e.begin) + " s" + line(e);
        return "";
    }

    std::string painting(const Event &e, const Cycle &c) {
        double lasted = e.end - e.begin;
        if (is(shop_, "random")) {
            int area = c.of(Drawn::area, ranges_);
            int layers = c.of(Drawn::layers, ranges_);
            if (lasted != area * layers)
                return scripted(e, "a painting of ",
                                drawn(Drawn::area, c) + " times " +
                                    drawn(Drawn::layers, c) + ", " +
                                    std::to_string(area * layers) + " s,") +
                       " but was painted for " + seconds(lasted) + " s" +
                       line(e);
            return "";
        }
        if (lasted != c.of(Drawn::painting_time, ranges_))
            return scripted(e, "a ", drawn(Drawn::painting_time, c)) +
                   " but was painted for " + seconds(lasted) + " s" +
                   (e.layer > 0 ? " in layer " + std::to_string(e.layer) : "") +
                   line(e);
        return "";
    }

    // Where a part chose its worker, whether it is the one drawn: the
    // random shop's reader holds its paintings to the worker of its wait.
    std::string worker(const Event &e, const Cycle &c) {
        if (!is(shop_, "random") || e.worker < 0 ||
            e.worker == c.of(Drawn::worker, ranges_))
            return "";
        return scripted(e, "", drawn(Drawn::worker, c)) +
               " but went to worker " + std::to_string(e.worker) + line(e);
    }

    // "part 2 was scripted", and in the endless shop which cycle.
    std::string scripted(const Event &e, const char *article,
                         const std::string &what) const {
        std::string text = "part " + std::to_string(e.part) + " was scripted ";
        if (shop_.endless)
            text += "in its cycle " + std::to_string(e.cycle + 1) + " ";
        return text + article + what;
    }

    // "arrival delay of 10 s (rand 9, by rand() % 10 + 1)".
    std::string drawn(Drawn what, const Cycle &c) const {
        for (std::size_t i = 0; i < ranges_.size(); i++) {
            if (ranges_[i].what != what)
                continue;
            std::string value;
            if (what == Drawn::layers)
                value = said(what, c.value[i]);
            else if (what == Drawn::delay || what == Drawn::painting_time)
                value = std::string(name(what)) + " of " +
                        std::to_string(c.value[i]) + " s";
            else
                value = said(what, c.value[i]);
            return value + " (rand " + std::to_string(c.raw[i]) + ", by " +
                   formula(ranges_[i]) + ")";
        }
        return "";
    }

    std::string line(const Event &e) const {
        std::string text = " (line " + std::to_string(e.line + 1);
        if (narrative_ != nullptr && e.line < narrative_->lines.size())
            text += ": \"" + escaped(narrative_->lines[e.line].text) + "\"";
        return text + ")";
    }

    static std::string seconds(double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", s);
        return text;
    }

    const Shop &shop_;
    const Reading &reading_;
    const rand_script &script_;
    const Narrative *narrative_;
    const std::vector<DrawRange> &ranges_;
    std::map<std::pair<long, int>, double> closed_;
};

std::string held(const Shop &shop, const Reading &reading,
                 const std::string &script, const Narrative *narrative) {
    // Only exact times tell a duration: on the kernel's clock a line's
    // time is when it arrived.
    if (script.empty() || (narrative != nullptr && !narrative->exact()))
        return "";
    Script s(script);
    if (!s.wrong.empty())
        return s.wrong;
    return Judge(shop, reading, s.values, narrative).first_difference();
}

} // namespace

const char *name(Drawn what) {
    switch (what) {
    case Drawn::delay:
        return "arrival delay";
    case Drawn::painting_time:
        return "painting time";
    case Drawn::layers:
        return "layers";
    case Drawn::area:
        return "area";
    case Drawn::worker:
        return "worker";
    }
    return "";
}

const std::vector<DrawRange> &draws_of(const Shop &shop) {
    static const std::vector<DrawRange> parity = {{Drawn::delay, 1, 10},
                                                  {Drawn::painting_time, 1, 3},
                                                  {Drawn::layers, 1, 3}};
    static const std::vector<DrawRange> random = {{Drawn::delay, 0, 10},
                                                  {Drawn::area, 1, 5},
                                                  {Drawn::layers, 1, 3},
                                                  {Drawn::worker, 0, 2}};
    static const std::vector<DrawRange> fair = {{Drawn::painting_time, 1, 3},
                                                {Drawn::layers, 1, 5},
                                                {Drawn::delay, 0, 15}};
    static const std::vector<DrawRange> endless = {
        {Drawn::delay, 0, 11},
        {Drawn::painting_time, 1, 11},
        {Drawn::layers, 1, 5}};
    static const std::vector<DrawRange> none;
    if (is(shop, "parity"))
        return parity;
    if (is(shop, "random"))
        return random;
    if (is(shop, "fair"))
        return fair;
    if (is(shop, "endless"))
        return endless;
    return none;
}

std::string DrawScript::text() const {
    std::string text;
    for (const std::vector<int> &group : raw) {
        if (!text.empty())
            text += ";";
        for (std::size_t i = 0; i < group.size(); i++)
            text += (i > 0 ? "," : "") + std::to_string(group[i]);
    }
    return text;
}

std::vector<DrawScript> draw_scripts(const Shop &shop) {
    using R = const DrawRange &;
    // The crowding rounds: every part at once, the longest paintings and
    // most layers; in the endless shop's later cycles the painting and the
    // layers move a step down in turn.
    auto crowding = [](long, int c, std::size_t, R r) {
        if (r.what == Drawn::delay)
            return 0;
        int down = (r.what == Drawn::layers ? c / 2 : c) % 2;
        return r.width - 1 - down;
    };
    std::vector<DrawScript> rounds = {
        round_of(
            shop, "every draw at its low end",
            [](long, int c, std::size_t i, R) { return stepped_in(c, i); }),
        round_of(shop, "every draw at its high end",
                 [](long, int c, std::size_t i, R r) {
                     return r.width - 1 - stepped_in(c, i);
                 }),
        // rand's values lie past the range's width, so a draw by another
        // modulus gives another value.
        round_of(shop, "every draw in its middle",
                 [](long, int c, std::size_t, R r) {
                     static const int around[ENDLESS_CYCLES] = {0, 1, -1, 1};
                     return r.width + (r.width - 1) / 2 + around[c];
                 }),
    };
    if (is(shop, "random")) {
        rounds.push_back(round_of(
            shop, "the stations crowded, every part at worker 0",
            [&](long p, int c, std::size_t i, R r) {
                return r.what == Drawn::worker ? 0 : crowding(p, c, i, r);
            }));
        rounds.push_back(round_of(shop,
                                  "the stations crowded, the workers in turn",
                                  [&](long p, int c, std::size_t i, R r) {
                                      return r.what == Drawn::worker
                                                 ? static_cast<int>(p % 2)
                                                 : crowding(p, c, i, r);
                                  }));
    } else {
        rounds.push_back(
            round_of(shop,
                     "the stations crowded: every part at once, the longest "
                     "paintings, most layers",
                     crowding));
    }
    // Each part's values its own, and each of its draws unlike the next, so
    // that a part that takes another's draws, or its draws in another
    // order, shows.
    rounds.push_back(round_of(shop, "every part with values of its own",
                              [](long p, int c, std::size_t i, R r) {
                                  return static_cast<int>(
                                      (p + static_cast<long>(i) + c) % r.width);
                              }));
    return rounds;
}

std::string draws_held(const Shop &shop, const Reading &reading,
                       const std::string &script) {
    return held(shop, reading, script, nullptr);
}

std::string draws_held(const Shop &shop, const Reading &reading,
                       const std::string &script, const Narrative &narrative) {
    return held(shop, reading, script, &narrative);
}

std::string script_values(const Shop &shop, const std::string &script) {
    Script s(script);
    if (!s.wrong.empty())
        return s.wrong;
    const std::vector<DrawRange> &ranges = draws_of(shop);
    const int n = static_cast<int>(ranges.size());
    std::string text;
    for (long p = 0; p < shop.parts; p++) {
        // A group goes round its values, so the endless shop's cycles come
        // back after as many as make a whole number of rounds of them.
        int size = s.values.size[p % s.values.groups];
        int cycles = shop.endless ? size / std::gcd(size, n) : 1;
        text += (p > 0 ? "; part " : "part ") + std::to_string(p) + ": ";
        for (int c = 0; c < cycles; c++) {
            Cycle drawn = cycle_of(s.values, ranges, p, c);
            text += c > 0 ? ", then " : "";
            for (int i = 0; i < n; i++)
                text += (i > 0 ? ", " : "") +
                        said(ranges[static_cast<std::size_t>(i)].what,
                             drawn.value[static_cast<std::size_t>(i)]);
        }
        if (cycles > 1)
            text += ", and so on in turn";
    }
    return text;
}

} // namespace paintshop
