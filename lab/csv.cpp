#include "csv.hpp"

#include <charconv>
#include <locale>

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

// One record a line, ended by CRLF as RFC 4180 has it. An interval that is
// still open has no end.
void write_csv(std::ostream &out, const Run &run) {
    std::locale locale = out.imbue(std::locale::classic());
    out << "part,cycle,kind,layer,worker,begin,end,cut\r\n";
    for (const Event &e : run.reading.events)
        out << e.part << ',' << e.cycle << ',' << csv_field(name(e.kind)) << ','
            << e.layer << ',' << worker(e) << ',' << seconds(e.begin) << ','
            << (e.end < 0 ? "" : seconds(e.end)) << ',' << (e.cut ? 1 : 0)
            << "\r\n";
    out.imbue(locale);
}

} // namespace paintshop::lab
