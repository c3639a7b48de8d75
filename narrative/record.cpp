/*
 * Turns a stream of lines, each a time, a thread, a kind and a rest, into a Record. read_record
 * cuts the first three words off a line and lets the kind decide where the rest goes, handing the
 * two lists of choices to parsers of their own. The first line that does not parse ends the
 * reading. Vectors and counters are added to and never cleared, so the caller passes a fresh
 * Record.
 */
#include "record.hpp"

#include "schedule.h"

#include <sstream>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace paintshop {

namespace {

// Splits off the next word of a record line, up to a blank.
bool word(const std::string &line, size_t &at, std::string &out) {
    size_t end = line.find(' ', at);
    // Two blanks in a row make an empty word, which is refused, as is a word with no blank after
    // it; so even a kind with an empty rest needs its blank.
    if (end == std::string::npos || end == at)
        return false;
    out = line.substr(at, end - at);
    at = end + 1;
    return true;
}

bool seconds(const std::string &text, double &out) {
    char *end = nullptr;
    // strtod sets errno only on failure, so an older error must be cleared first.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && out >= 0;
}

// "CHOICE:OPTION CHOICE:OPTION ...", as the runtime writes them.
bool read_preemptions(const std::string &text,
                      std::vector<Record::Preemption> &out) {
    std::istringstream in(text);
    for (std::string pair; in >> pair;) {
        Record::Preemption p;
        char colon = 0;
        std::istringstream one(pair);
        // "12:1" gives choice 12 and running 1.
        if (!(one >> p.choice >> colon >> p.running) || colon != ':' ||
            p.choice < 0 || p.running < 0)
            return false;
        out.push_back(p);
    }
    return true;
}

// "CHOICE CHOICE ...", as the runtime writes them.
bool read_departures(const std::string &text, std::vector<long> &out) {
    std::istringstream in(text);
    for (std::string one; in >> one;) {
        char *end = nullptr;
        errno = 0;
        long choice = std::strtol(one.c_str(), &end, 10);
        // strtol would take a leading sign, so the first character must be a digit: "+5" is
        // refused.
        if (errno != 0 || *end != '\0' || choice < 0 ||
            !std::isdigit(static_cast<unsigned char>(one[0])))
            return false;
        out.push_back(choice);
    }
    return true;
}

} // namespace

bool read_record(std::istream &in, Record &record) {
    record.narrative.judgement = Judgement::exact;
    for (std::string line; std::getline(in, line);) {
        size_t at = 0;
        std::string time, thread, kind;
        double t;
        if (!word(line, at, time) || !word(line, at, thread) ||
            !word(line, at, kind) || !seconds(time, t))
            return false;
        std::string rest = line.substr(at);
        if (kind == "build-id") {
            record.taken_over = true;
            // With "none" the id stays empty, and taken_over alone tells that the line came.
            record.build_id = rest == "none" ? "" : rest;
        } else if (kind == "out") {
            record.narrative.lines.push_back({rest, t});
        } else if (kind == "part") {
            record.narrative.lines.push_back({rest, t});
            // The text still counts as a line, but one whose end was never printed.
            record.narrative.last_line_whole = false;
        } else if (kind == "srand") {
            record.srand_calls++;
        } else if (kind == "stop") {
            record.stop_signal = std::atoi(rest.c_str());
            record.stopped_at = t;
        } else if (kind == "preemptions") {
            if (!read_preemptions(rest, record.preemptions))
                return false;
        } else if (kind == "departures") {
            if (!read_departures(rest, record.departures))
                return false;
        } else if (kind == "race") {
            record.races.push_back({t, thread, rest});
        } else if (kind == "schedule") {
            record.ended = true;
            record.ended_at = t;
            record.schedule = rest;
        } else {
            return false;
        }
    }
    return true;
}

long choices(const std::string &schedule) {
    long long n;
    // The count comes back through n; the call's own result is not used.
    schedule_check(schedule.c_str(), &n);
    return static_cast<long>(n);
}

} // namespace paintshop
