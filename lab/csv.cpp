#include "csv.hpp"

#include <charconv>

namespace paintshop::lab {

namespace {

// Seconds with at most nine decimals and no trailing zeros, in the same form
// whatever the locale.
std::string seconds(double value) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                      std::chars_format::fixed, 9);
    if (error != std::errc())
        return "";
    std::string s(text, end);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// The worker's number, empty where there is none, since a shop may number
// its workers from 0.
std::string worker(const Event &e) {
    return e.worker < 0 ? "" : std::to_string(e.worker);
}

} // namespace

std::string csv_field(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void write_record(std::ostream &out, const std::vector<std::string> &fields) {
    for (std::size_t i = 0; i < fields.size(); i++)
        out << (i > 0 ? "," : "") << csv_field(fields[i]);
    out << "\r\n";
}

// An interval that is still open has no end.
void write_csv(std::ostream &out, const Run &run) {
    write_record(out, {"part", "cycle", "kind", "layer", "worker", "begin",
                       "end", "cut"});
    for (const Event &e : run.reading.events)
        write_record(out, {std::to_string(e.part), std::to_string(e.cycle),
                           name(e.kind), std::to_string(e.layer), worker(e),
                           seconds(e.begin), e.end < 0 ? "" : seconds(e.end),
                           e.cut ? "1" : "0"});
}

} // namespace paintshop::lab
