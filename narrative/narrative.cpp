/*
 * Shared helpers for the four shops: matching printed lines against printf formats, wording
 * messages, and turning a replay's events into station counts. The shop table ties each shop's
 * name and capacities to its texts and its reader. A reading's events pass first through
 * close_open, which gives open ones an end, and then to lanes, which sums them per station. The
 * lane indices from held_station and used_station are positions in the vector that lanes builds,
 * so the two must keep the same order: workers first, dryer last.
 */
#include "narrative.hpp"

#include "endless.hpp"
#include "fair.hpp"
#include "parity.hpp"
#include "random.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utf8.h>

namespace paintshop {

const char *name(Kind kind) {
    switch (kind) {
    case Kind::arrival:
        return "arrival";
    case Kind::waiting_worker:
        return "waiting_worker";
    case Kind::painting:
        return "painting";
    case Kind::waiting_dryer:
        return "waiting_dryer";
    case Kind::drying:
        return "drying";
    case Kind::done:
        return "done";
    }
    // Reached only by a value that is none of the enumerators; without a default case, compilers
    // can warn when a new kind is not handled.
    return "?";
}

bool is_instant(Kind kind) {
    return kind == Kind::arrival || kind == Kind::done;
}

bool match(std::string_view format, std::string_view line,
           std::vector<long> &numbers) {
    // Cleared even when the match fails later, so after a false result the vector may hold the
    // numbers read up to the mismatch.
    numbers.clear();
    size_t f = 0, l = 0;
    while (f < format.size()) {
        if (format[f] != '%') {
            if (l >= line.size() || line[l] != format[f])
                return false;
            f++;
            l++;
            continue;
        }
        // Steps over the whole conversion: three characters for %ld, two for any other, which by
        // the contract is %d.
        f += format.compare(f, 3, "%ld") == 0 ? 3 : 2;
        size_t begin = l;
        if (l < line.size() && line[l] == '-')
            l++;
        size_t digits = l;
        while (l < line.size() && line[l] >= '0' && line[l] <= '9')
            l++;
        // At least one digit is needed: a lone minus sign or an empty place does not count as a
        // number.
        if (l == digits)
            return false;
        // The copy gives strtol the terminating null that a string_view does not promise.
        numbers.push_back(std::strtol(
            std::string(line.substr(begin, l - begin)).c_str(), nullptr, 10));
    }
    // Text left over after the format makes the line a different one.
    return l == line.size();
}

namespace {

// A character below U+00A0 that is not printable ASCII, C-style.
std::string control(std::uint32_t c) {
    static const char letters[] = "abtnvfr";
    // The codes 7 to 13 are consecutive and follow the order of the letters: a tab, 9, takes index
    // 2 and gives \t.
    if (c >= '\a' && c <= '\r')
        return std::string("\\") + letters[c - '\a'];
    char text[16];
    std::snprintf(text, sizeof text, c < 0x80 ? "\\x%02x" : "\\u%04x",
                  static_cast<unsigned>(c));
    return text;
}

} // namespace

std::string escaped(std::string_view line) {
    std::string out;
    auto it = line.begin();
    // The limit counts characters read, not written, so an escape such as \x1b uses up one of them
    // although it prints four.
    for (size_t shown = 0; it != line.end() && shown < SHOWN_CHARACTERS;
         shown++) {
        auto begin = it;
        try {
            std::uint32_t c = utf8::next(it, line.end());
            if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                out += control(c);
            else
                out.append(begin, it);
        } catch (const utf8::exception &) {
            // utf8::next leaves the iterator where it was; the byte stands
            // for itself.
            char text[16];
            std::snprintf(text, sizeof text, "\\x%02x",
                          static_cast<unsigned char>(*it));
            out += text;
            ++it;
        }
    }
    if (it != line.end())
        out += "... (" + std::to_string(line.size()) + " bytes in all)";
    return out;
}

// An index equal to the number of lines is allowed and means the end of the output;
// LineReplay::all_reached uses it for a part that never finished.
std::string broken(const Narrative &r, size_t i, const std::string &rule) {
    std::string text =
        i < r.lines.size() ? escaped(r.lines[i].text) : "(end of output)";
    return "line " + std::to_string(i + 1) + ": " + rule + ": \"" + text + "\"";
}

std::string seconds(double at) {
    // To the millisecond, without the zeros that end a fraction, so that
    // the whole seconds of a simulation read as whole numbers.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", at);
    std::string out = text;
    // The three decimals guarantee a point, so the zeros of the whole part survive: 10.000 becomes
    // "10." and then "10", while 3.250 becomes "3.25".
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    // A tiny negative value such as -0.0004 rounds to -0.000 and would otherwise keep its sign.
    if (out == "-0")
        out = "0";
    return out + " s";
}

std::string line_no(size_t i) {
    return "line " + std::to_string(i + 1);
}

std::string parts_at(const std::vector<long> &parts,
                     const std::vector<size_t> &lines) {
    std::string who, where;
    for (size_t k = 0; k < parts.size() && k < lines.size(); k++) {
        // Three parts read "0, 1 and 2": nothing before the first, "and" before the last, commas
        // between.
        const char *sep = k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ";
        who += sep + std::to_string(parts[k]);
        where += sep + std::to_string(lines[k] + 1);
    }
    bool one = parts.size() == 1;
    return (one ? "part " : "parts ") + who + (one ? " (line " : " (lines ") +
           where + ")";
}

std::string counted(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string english(const std::vector<Text> &texts, std::string_view line) {
    std::vector<long> n;
    for (const Text &t : texts) {
        if (!match(t.format, line, n))
            continue;
        std::string out;
        for (const char *c = t.english; *c != '\0'; c++) {
            if (c[0] == '{' && c[1] >= '0' && c[1] <= '9' && c[2] == '}') {
                size_t k = static_cast<size_t>(c[1] - '0');
                // A placeholder has a single digit, so it reaches the first ten numbers; one
                // beyond those the line gave shows as a question mark.
                out += k < n.size() ? std::to_string(n[k]) : "?";
                // Together with the loop's own step this passes the three characters of the
                // placeholder.
                c += 2;
            } else {
                out += *c;
            }
        }
        return out;
    }
    return "";
}

std::string unknown(const std::vector<Text> &texts, std::string_view line,
                    long parts) {
    std::vector<long> n;
    for (const Text &t : texts) {
        if (!match(t.format, line, n))
            continue;
        // The line has a known text although the caller refused it, so the reason is sought in its
        // numbers: without any, the text is taken for an opening line that came again.
        if (n.empty())
            return std::string("not a line of this program: it is printed "
                               "only once, at the start");
        return "not a line of this program: it names a part other than 0 to " +
               std::to_string(parts - 1);
    }
    return "not a line of this program: it is none of its " +
           std::to_string(texts.size()) + " texts";
}

// Built once, on the first call, and kept until the program ends, so the pointers that find_shop
// returns into it stay valid.
const std::vector<Shop> &shops() {
    // Each row names what sets the shop apart; the rest is as Shop gives
    // it.
    static const std::vector<Shop> all = {
        {.name = "parity",
         .program = "paintshop_parity",
         .parts = parity::PARTS,
         .workers = 2,
         .numbered_workers = true,
         .first_worker = 1,
         .dryer_places = 2,
         .keeps_worker = true,
         .texts = parity::texts,
         .read = reader<parity::check>},
        {.name = "random",
         .program = "paintshop_random",
         .parts = random::PARTS,
         .workers = 2,
         .numbered_workers = true,
         .dryer_places = 2,
         .texts = random::texts,
         .read = reader<random::check>},
        {.name = "fair",
         .program = "paintshop_fair",
         .parts = fair::PARTS,
         .workers = 2,
         .dryer_places = 1,
         .texts = fair::texts,
         // Users are asked for the policy as it is given, which allows a
         // stall that the project's own shop avoids.
         .read = [](const Narrative &n) -> Reading {
             return fair::check(n, fair::Rules::as_given);
         }},
        {.name = "endless",
         .program = "paintshop_endless",
         .parts = endless::PARTS,
         .workers = 2,
         .dryer_places = 3,
         .endless = true,
         .texts = endless::texts,
         .read = reader<endless::check>},
    };
    return all;
}

const Shop *find_shop(std::string_view name) {
    for (const Shop &s : shops())
        if (name == s.name || name == s.program)
            return &s;
    return nullptr;
}

void close_open(Reading &reading, const Narrative &narrative) {
    const double until = narrative.stopped_at;
    double end = 0;
    // A fault at the end of the output has no line of its own and takes the time of the branches
    // below: with the last line at 12 s and the stop at 15 s, open events end at 15 s.
    if (!reading.fault.empty() && reading.fault_line < narrative.lines.size())
        end = narrative.lines[reading.fault_line].at;
    else if (!narrative.lines.empty())
        end = std::max(narrative.lines.back().at, until);
    else
        end = until;
    for (Event &e : reading.events)
        if (e.end < 0) {
            // An event never ends before it began, even if it began after the chosen end.
            e.end = std::max(end, e.begin);
            e.cut = true;
        }
}

// Expects closed events: an end still at -1 would be counted as a release before time 0. Counts
// are not limited to the capacity, so an overfull station shows as such.
std::vector<Lane> lanes(const Shop &shop, const std::vector<Event> &events) {
    // Changes of each lane's count, by time; the lanes' order is the order
    // in which they are drawn.
    std::vector<Lane> out;
    if (shop.numbered_workers)
        for (int w = 0; w < shop.workers; w++)
            out.push_back(
                {"worker " + std::to_string(shop.first_worker + w), 1, {}});
    else
        out.push_back({"workers", shop.workers, {}});
    out.push_back({"dryer", shop.dryer_places, {}});
    std::vector<std::map<double, int>> changes(out.size());
    for (const Event &e : events)
        if (std::optional<size_t> lane = held_station(shop, e)) {
            // Summing the changes by moment lets a handover cancel out: paintings from 0 to 3 and
            // 3 to 5 at one worker give +1, 0 and -1, hence the levels 1 from 0 and 0 from 5.
            changes[*lane][e.begin]++;
            changes[*lane][e.end]--;
        }
    for (size_t l = 0; l < out.size(); l++) {
        int count = 0;
        out[l].levels.push_back({0, 0});
        for (auto [at, change] : changes[l]) {
            if (change == 0)
                continue;
            count += change;
            // A change at time 0 replaces the initial empty level, so that no moment has two
            // levels.
            if (out[l].levels.back().at == at)
                out[l].levels.back().count = count;
            else
                out[l].levels.push_back({at, count});
        }
    }
    return out;
}

namespace {

// The lane of a worker by the shop's own number for it, where the shop
// numbers its workers; the one lane of them all where it does not.
std::optional<size_t> worker_lane(const Shop &shop, int worker) {
    if (!shop.numbered_workers)
        return 0;
    // With first_worker 1 and two workers, worker 1 has lane 0 and worker 2 lane 1; worker 3, or
    // the unset -1, has none.
    if (worker < shop.first_worker ||
        worker >= shop.first_worker + shop.workers)
        return std::nullopt;
    return static_cast<size_t>(worker - shop.first_worker);
}

size_t dryer_lane(const Shop &shop) {
    // The dryer follows the worker lanes: index 2 after two numbered workers, 1 after the single
    // shared lane.
    return shop.numbered_workers ? static_cast<size_t>(shop.workers) : 1;
}

} // namespace

std::optional<size_t> held_station(const Shop &shop, const Event &e) {
    // Where parts keep their worker, a wait for the dryer still fills the worker's lane, whereas
    // used_station files the same wait under the dryer.
    if (e.kind == Kind::painting ||
        (e.kind == Kind::waiting_dryer && shop.keeps_worker))
        return worker_lane(shop, e.worker);
    if (e.kind == Kind::drying)
        return dryer_lane(shop);
    return std::nullopt;
}

std::optional<size_t> used_station(const Shop &shop, const Event &e) {
    if (e.kind == Kind::waiting_worker || e.kind == Kind::painting)
        return worker_lane(shop, e.worker);
    if (e.kind == Kind::waiting_dryer || e.kind == Kind::drying)
        return dryer_lane(shop);
    return std::nullopt;
}

long parts_of(const Shop *shop, const std::vector<Event> &events) {
    // A null shop gives the count from the events alone. Parts count from 0, so an event of part 7
    // in a shop of 6 raises the result to 8.
    long parts = shop != nullptr ? shop->parts : 0;
    for (const Event &e : events)
        parts = std::max(parts, e.part + 1);
    return parts;
}

} // namespace paintshop
