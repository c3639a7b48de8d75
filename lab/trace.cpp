#include "trace.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

namespace paintshop::lab {

namespace {

using nlohmann::json;

// The shop is one process; part p is its thread p + 1, so that the tracks
// come in the order of the parts.
constexpr int PID = 1;

long long micros(double seconds) {
    return std::llround(seconds * 1e6);
}

long tid(long part) {
    return part + 1;
}

std::string shop_name(const Run &run) {
    return run.shop != nullptr ? run.shop->program : run.program;
}

json metadata(const char *what, long thread, json args) {
    return {{"ph", "M"},
            {"pid", PID},
            {"tid", thread},
            {"name", what},
            {"args", std::move(args)}};
}

void add_names(json &events, const Run &run) {
    events.push_back(metadata("process_name", 0, {{"name", shop_name(run)}}));
    for (long p = 0; p < parts_of(run.shop, run.reading.events); p++) {
        std::string name = "part " + std::to_string(p);
        events.push_back(metadata("thread_name", tid(p), {{"name", name}}));
        events.push_back(
            metadata("thread_sort_index", tid(p), {{"sort_index", p}}));
    }
}

// An interval as a complete slice, an instant as an instant on its part's
// thread; the worker only where there is one. The duration is taken between the
// rounded ends, so that slices that meet in the narrative meet in the trace. An
// interval still open lasts to the end of the run.
json event(const Event &e, double run_end) {
    bool open = e.end < 0;
    double end = open ? std::max(e.begin, run_end) : e.end;
    json args = {{"layer", e.layer},
                 {"cycle", e.cycle},
                 {"cut", e.cut || open},
                 {"line", e.line + 1}};
    if (e.worker >= 0)
        args["worker"] = e.worker;
    json out = {{"name", name(e.kind)},
                {"cat", "part"},
                {"pid", PID},
                {"tid", tid(e.part)},
                {"ts", micros(e.begin)},
                {"args", std::move(args)}};
    if (!is_instant(e.kind)) {
        out["ph"] = "X";
        out["dur"] = std::max(0LL, micros(end) - micros(e.begin));
    } else {
        out["ph"] = "i";
        out["s"] = "t";
    }
    return out;
}

void add_events(json &events, const Run &run) {
    for (const Event &e : run.reading.events)
        if (e.part >= 0)
            events.push_back(event(e, run.end));
}

void add_counters(json &events, const Run &run) {
    for (const Lane &lane : run.lanes)
        for (const Level &l : lane.levels)
            events.push_back({{"ph", "C"},
                              {"pid", PID},
                              {"name", lane.name},
                              {"ts", micros(l.at)},
                              {"args", {{"count", l.count}}}});
}

// Each line of the narrative, on the thread of the part whose interval it
// began, or over the whole shop when it began none.
void add_lines(json &events, const Run &run) {
    std::map<std::size_t, long> part_of_line;
    for (const Event &e : run.reading.events)
        if (e.part >= 0)
            part_of_line.emplace(e.line, e.part);
    const std::vector<Line> &lines = run.narrative.lines;
    for (std::size_t i = 0; i < lines.size(); i++) {
        json line = {{"name", lines[i].text},
                     {"cat", "narrative"},
                     {"ph", "i"},
                     {"pid", PID},
                     {"ts", micros(lines[i].at)},
                     {"args", {{"line", i + 1}, {"text", lines[i].text}}}};
        auto part = part_of_line.find(i);
        if (part != part_of_line.end()) {
            line["s"] = "t";
            line["tid"] = tid(part->second);
        } else {
            line["s"] = "g";
        }
        events.push_back(std::move(line));
    }
}

// The rule broken, over the whole shop at the line that broke it.
void add_fault(json &events, const Run &run) {
    const Reading &r = run.reading;
    if (r.fault.empty())
        return;
    double at = r.fault_line < run.narrative.lines.size()
                    ? run.narrative.lines[r.fault_line].at
                    : run.end;
    events.push_back({{"name", "rule broken"},
                      {"cat", "verdict"},
                      {"ph", "i"},
                      {"s", "g"},
                      {"pid", PID},
                      {"ts", micros(at)},
                      {"args", {{"fault", r.fault}}}});
}

} // namespace

void write_trace(std::ostream &out, const Run &run) {
    json events = json::array();
    add_names(events, run);
    add_events(events, run);
    add_counters(events, run);
    add_lines(events, run);
    add_fault(events, run);
    json other = {{"shop", shop_name(run)},
                  {"clock", run.real ? "real" : "simulated"},
                  {"start", start_text(run.start)},
                  {"verdict", run.verdict}};
    // A replayed run has no seed: its schedule stands in the seed's place.
    if (!run.real) {
        if (run.replay.empty())
            other["seed"] = run.seed;
        else
            other["replay"] = run.replay;
    }
    json trace = {{"traceEvents", std::move(events)},
                  {"displayTimeUnit", "ms"},
                  {"otherData", std::move(other)}};
    // A line of the narrative may hold bytes that are not UTF-8; they become
    // U+FFFD rather than make the dump throw.
    out << trace.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

} // namespace paintshop::lab
