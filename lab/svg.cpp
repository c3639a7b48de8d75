#include "svg.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

namespace paintshop::lab {

namespace {

// The figure's geometry, in user units (pixels at 100 %). The width is
// fixed, so that figures of runs of any length compare side by side; the
// height follows from the number of parts and stations.
constexpr double WIDTH = 1000;
constexpr double LEFT = 96;  // room for the labels of the rows
constexpr double RIGHT = 32; // room for the counts of the lanes
constexpr double PLOT = WIDTH - LEFT - RIGHT;
constexpr double ROW = 22;  // a part's row
constexpr double BAR = 14;  // a bar in its row
constexpr double LANE = 40; // a station's lane, without its gap
constexpr double LANE_GAP = 14;
constexpr double FONT = 11;
// The widest that a character of the generic sans-serif family is, on
// average, in units of the font size; used to tell whether a text fits.
constexpr double CHAR = 0.6;
// Ticks at least this far apart keep their labels apart as well.
constexpr double TICK_ROOM = 64;
constexpr int MOST_TICKS = 15;

const char *const INK = "#222222";
const char *const FAULT = "#c00000";

// The colours of the kinds: a part waiting is drawn in a light tone, a part
// being worked on in a strong one. The workers' kinds are orange and the
// dryer's blue, which viewers who do not tell red from green still tell
// apart.
struct Style {
    Kind kind;
    const char *fill;
    const char *stroke;
    const char *ink; // for a text on the bar
    const char *legend;
};

const Style STYLES[] = {
    {Kind::waiting_worker, "#fdd0a2", "#e08a3c", INK, "waiting for a worker"},
    {Kind::painting, "#e6550d", "#a63603", "#ffffff", "painting"},
    {Kind::waiting_dryer, "#c6dbef", "#6b9ecf", INK, "waiting for the dryer"},
    {Kind::drying, "#2171b5", "#08468a", "#ffffff", "drying"},
};

const Style &style(Kind kind) {
    for (const Style &s : STYLES)
        if (s.kind == kind)
            return s;
    return STYLES[0];
}

// A number with at most the given decimals and no trailing zeros, in the
// same form whatever the locale.
std::string number(double value, int decimals) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                      std::chars_format::fixed, decimals);
    if (error != std::errc())
        return "0";
    std::string s(text, end);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string px(double value) {
    return number(value, 2);
}

std::string seconds(double value) {
    return number(value, 9);
}

// The length of a UTF-8 sequence that begins with byte c, or 0 if none
// does; code_point checks the bytes that follow.
std::size_t sequence_length(unsigned char c) {
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf)
        return 2;
    if (c >= 0xe0 && c <= 0xef)
        return 3;
    if (c >= 0xf0 && c <= 0xf4)
        return 4;
    return 0;
}

// The code point of the well-formed sequence of n bytes at s[i], or -1.
long code_point(std::string_view s, std::size_t i, std::size_t n) {
    if (n == 0 || i + n > s.size())
        return -1;
    static const unsigned char LEAD_BITS[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    long c = static_cast<unsigned char>(s[i]) & LEAD_BITS[n];
    for (std::size_t k = 1; k < n; k++) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80)
            return -1;
        c = (c << 6) | (b & 0x3f);
    }
    static const long LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    bool surrogate = c >= 0xd800 && c <= 0xdfff;
    return c < LEAST[n] || surrogate || c > 0x10ffff ? -1 : c;
}

// Whether XML 1.0 allows the character at all, even as a reference.
bool xml_char(long c) {
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xfffe);
}

// A text of the shop, which may hold any byte, as XML character data or an
// attribute's value. What XML cannot hold, a byte that is not UTF-8 or a
// control character, becomes U+FFFD; white space is kept by reference.
std::string xml(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequence_length(static_cast<unsigned char>(s[i]));
        long c = code_point(s, i, n);
        if (c < 0 || !xml_char(c)) {
            out += "\xef\xbf\xbd";
            i += c < 0 ? 1 : n;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

// How wide a text is at a font size, as the fit of texts reckons it.
double text_width(std::string_view s, double size) {
    std::size_t chars = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            chars++;
    return static_cast<double>(chars) * size * CHAR;
}

// Drops the last character of a text, with all the bytes of its sequence.
void drop_last(std::string &s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xc0) == 0x80)
        s.pop_back();
    if (!s.empty())
        s.pop_back();
}

// The text cut to a width at a font size, with an ellipsis if it was cut.
std::string fitted(std::string s, double width, double size) {
    if (text_width(s, size) <= width)
        return s;
    while (!s.empty() && text_width(s, size) + size * CHAR > width)
        drop_last(s);
    return s + "\xe2\x80\xa6";
}

// The steps between ticks that a reader counts in easily, in seconds.
double tick_step(double span) {
    static const double STEPS[] = {1,   2,   5,   10,   20,   30,  60,
                                   120, 300, 600, 1200, 1800, 3600};
    int most = std::min(MOST_TICKS, static_cast<int>(PLOT / TICK_ROOM));
    for (double step : STEPS)
        if (span / step <= most)
            return step;
    double step = 3600;
    while (span / step > most)
        step *= 2;
    return step;
}

// Where everything goes, from the run.
struct Chart {
    double span = 1;  // seconds shown, from 0
    double scale = 1; // units a second
    double step = 1;  // between ticks
    long rows = 0;    // parts
    bool two_title_lines = false;
    double legend_y = 0;
    double fault_y = 0; // the baseline of the fault's text, if any
    double rows_y = 0;
    double lanes_y = 0;
    double axis_y = 0;
    double height = 0;

    std::vector<double> ticks() const {
        std::vector<double> out;
        for (long k = 0; k * step <= span + 1e-9; k++)
            out.push_back(k * step);
        return out;
    }
    double x(double t) const {
        return LEFT + t * scale;
    }
    double row_y(long part) const {
        return rows_y + static_cast<double>(part) * ROW;
    }
};

double fault_time(const Run &run, bool &found) {
    std::size_t i = run.reading.fault_line;
    found = !run.reading.fault.empty() && i < run.narrative.lines.size();
    return found ? run.narrative.lines[i].at : 0;
}

double span_of(const Run &run) {
    double span = std::max(1.0, run.end);
    for (const Event &e : run.reading.events)
        span = std::max({span, e.begin, e.end});
    bool found = false;
    return std::max(span, fault_time(run, found));
}

std::string shop_name(const Run &run) {
    return run.shop != nullptr ? run.shop->program : run.program;
}

// The title without the verdict, which follows it on the same line when
// both fit.
std::string title_head(const Run &run) {
    std::string clock =
        run.real ? "real clock" : "seed " + std::to_string(run.seed);
    return shop_name(run) + " \xc2\xb7 " + clock + " \xc2\xb7 start " +
           start_text(run.start);
}

constexpr double TITLE_FONT = 15;

Chart layout(const Run &run) {
    Chart c;
    c.span = span_of(run);
    c.scale = PLOT / c.span;
    c.step = tick_step(c.span);
    c.rows = parts_of(run.shop, run.reading.events);
    std::string title = title_head(run) + " \xc2\xb7 " + run.verdict;
    c.two_title_lines = text_width(title, TITLE_FONT) > WIDTH - 2 * 16;
    double y = c.two_title_lines ? 68 : 48;
    c.legend_y = y;
    y += 26;
    if (!run.reading.fault.empty()) {
        c.fault_y = y + 4;
        y += 16;
    }
    c.rows_y = y;
    c.lanes_y = c.row_y(c.rows) + 20;
    c.axis_y = c.lanes_y +
               static_cast<double>(run.lanes.size()) * (LANE + LANE_GAP) - 4;
    c.height = c.axis_y + 44;
    return c;
}

void header(std::ostream &out, const Chart &c, const Run &run) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << px(WIDTH) << "\" height=\"" << px(c.height) << "\" viewBox=\"0 0 "
        << px(WIDTH) << ' ' << px(c.height) << "\">\n"
        << "<title>" << xml(title_head(run) + " \xc2\xb7 " + run.verdict)
        << "</title>\n"
        << "<style>\n"
        << "text { font-family: sans-serif; font-size: " << px(FONT)
        << "px; }\n"
        << "text.title { font-size: " << px(TITLE_FONT) << "px; }\n"
        << "text.small { font-size: 10px; fill: #666666; }\n"
        << "text.on-bar { font-size: 10px; }\n"
        << "</style>\n"
        << "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" << px(WIDTH)
        << "\" height=\"" << px(c.height) << "\" fill=\"#ffffff\"/>\n"
        << "<g fill=\"" << INK << "\">\n";
}

void title(std::ostream &out, const Chart &c, const Run &run) {
    const char *verdict_fill = run.failed ? FAULT : "#1a7a3a";
    out << "<text class=\"title\" x=\"16\" y=\"28\"><tspan "
           "font-weight=\"bold\">"
        << xml(shop_name(run)) << "</tspan>"
        << xml(title_head(run).substr(shop_name(run).size()));
    if (c.two_title_lines)
        out << "</text>\n<text class=\"title verdict\" x=\"16\" y=\"48\" "
               "fill=\""
            << verdict_fill << "\">"
            << xml(fitted(run.verdict, WIDTH - 32, TITLE_FONT)) << "</text>\n";
    else
        out << " \xc2\xb7 <tspan class=\"verdict\" fill=\"" << verdict_fill
            << "\">" << xml(run.verdict) << "</tspan></text>\n";
}

// A ragged right end over a bar whose interval the narrative cut off: the
// bar's end is not where the interval ended.
void ragged_end(std::ostream &out, double x1, double y, double height,
                double width, const char *background) {
    double depth = std::min(4.0, width / 2);
    out << "<path class=\"cut\" fill=\"" << background << "\" d=\"M"
        << px(x1 + 0.5) << ',' << px(y - 0.5);
    for (int k = 0; k <= 4; k++)
        out << " L" << px(k % 2 == 0 ? x1 - depth : x1 + 0.5) << ','
            << px(y + height * k / 4);
    out << " L" << px(x1 + 0.5) << ',' << px(y + height + 0.5) << " Z\"/>\n";
}

// The words of an entry of the legend, after its sample; where the next
// entry begins.
double legend_words(std::ostream &out, double x, double y, const char *words) {
    out << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\">" << words
        << "</text>\n";
    return x + text_width(words, FONT) + 14;
}

void legend(std::ostream &out, const Chart &c) {
    double x = LEFT;
    double y = c.legend_y;
    out << "<g class=\"legend\">\n";
    for (const Style &s : STYLES) {
        out << "<rect class=\"swatch " << name(s.kind) << "\" x=\"" << px(x)
            << "\" y=\"" << px(y - 10)
            << "\" width=\"22\" height=\"12\" fill=\"" << s.fill
            << "\" stroke=\"" << s.stroke << "\"/>\n";
        x = legend_words(out, x + 28, y, s.legend);
    }
    out << "<circle cx=\"" << px(x + 4) << "\" cy=\"" << px(y - 4)
        << "\" r=\"3.5\" fill=\"#ffffff\" stroke=\"" << INK
        << "\" stroke-width=\"1.5\"/>\n";
    x = legend_words(out, x + 12, y, "arrival");
    out << "<circle cx=\"" << px(x + 4) << "\" cy=\"" << px(y - 4)
        << "\" r=\"3.5\" fill=\"" << INK << "\"/>\n";
    x = legend_words(out, x + 12, y, "done");
    out << "<rect x=\"" << px(x) << "\" y=\"" << px(y - 10)
        << "\" width=\"22\" height=\"12\" fill=\"#bdbdbd\" "
           "stroke=\"#8c8c8c\"/>\n";
    ragged_end(out, x + 22, y - 10, 12, 22, "#ffffff");
    legend_words(out, x + 28, y, "cut off");
    out << "</g>\n";
}

const char *row_background(long part) {
    return part % 2 == 1 ? "#f4f4f4" : "#ffffff";
}

// The rows' bands and the ticks' lines, under everything else.
void grid(std::ostream &out, const Chart &c) {
    for (long p = 1; p < c.rows; p += 2)
        out << "<rect class=\"band\" x=\"" << px(LEFT) << "\" y=\""
            << px(c.row_y(p)) << "\" width=\"" << px(PLOT) << "\" height=\""
            << px(ROW) << "\" fill=\"" << row_background(p) << "\"/>\n";
    for (double t : c.ticks())
        out << "<line class=\"grid\" x1=\"" << px(c.x(t)) << "\" y1=\""
            << px(c.rows_y) << "\" x2=\"" << px(c.x(t)) << "\" y2=\""
            << px(c.axis_y) << "\" stroke=\"#e0e0e0\" stroke-width=\"1\"/>\n";
}

// The texts that a bar may carry, the most telling first; the first that
// fits is drawn.
std::vector<std::string> bar_texts(const Event &e, const Run &run) {
    std::string layer = std::to_string(e.layer);
    bool worker = e.kind == Kind::painting && run.shop != nullptr &&
                  run.shop->numbered_workers && e.worker >= 0;
    std::string w = std::to_string(e.worker);
    if (worker && e.layer > 0)
        return {"worker " + w + " \xc2\xb7 layer " + layer,
                "W" + w + " \xc2\xb7 L" + layer, "W" + w};
    if (worker)
        return {"worker " + w, "W" + w};
    if (e.layer > 0)
        return {"layer " + layer, "L" + layer};
    return {};
}

// What a bar tells when the pointer rests on it: the interval in words and
// the narrative's line that began it.
std::string bar_tooltip(const Event &e, double end, const Run &run) {
    std::string s = "part " + std::to_string(e.part);
    if (e.cycle > 0)
        s += ", cycle " + std::to_string(e.cycle);
    s += ": " + std::string(style(e.kind).legend);
    if (e.layer > 0)
        s += ", layer " + std::to_string(e.layer);
    if (e.worker >= 0)
        s += ", worker " + std::to_string(e.worker);
    s += ", " + seconds(e.begin) + " s to " + seconds(end) + " s";
    if (e.cut)
        s += " (cut off)";
    if (e.line < run.narrative.lines.size())
        s += "\nline " + std::to_string(e.line + 1) + ": " +
             run.narrative.lines[e.line].text;
    return s;
}

void bar(std::ostream &out, const Chart &c, const Event &e, const Run &run) {
    const Style &s = style(e.kind);
    double end = e.end < 0 ? c.span : e.end;
    double x0 = c.x(e.begin), x1 = c.x(end);
    double y = c.row_y(e.part) + (ROW - BAR) / 2;
    out << "<rect class=\"bar " << name(e.kind) << "\" x=\"" << px(x0)
        << "\" y=\"" << px(y) << "\" width=\"" << px(x1 - x0) << "\" height=\""
        << px(BAR) << "\" fill=\"" << s.fill << "\" stroke=\"" << s.stroke
        << "\" stroke-width=\"" << px(x1 - x0 < 3 ? 0 : 0.75)
        << "\" data-part=\"" << e.part << "\" data-cycle=\"" << e.cycle
        << "\" data-layer=\"" << e.layer << "\" data-worker=\"" << e.worker
        << "\" data-begin=\"" << seconds(e.begin) << "\" data-end=\""
        << seconds(end) << "\"><title>" << xml(bar_tooltip(e, end, run))
        << "</title></rect>\n";
    if (e.cut || e.end < 0)
        ragged_end(out, x1, y, BAR, x1 - x0, row_background(e.part));
    for (const std::string &text : bar_texts(e, run)) {
        if (text_width(text, 10) + 6 > x1 - x0)
            continue;
        out << "<text class=\"on-bar\" x=\"" << px((x0 + x1) / 2) << "\" y=\""
            << px(y + BAR / 2 + 3.5) << "\" text-anchor=\"middle\" fill=\""
            << s.ink << "\">" << xml(text) << "</text>\n";
        break;
    }
}

// Marks shrink on a long run, where they would hide the bars between them.
void mark(std::ostream &out, const Chart &c, const Event &e) {
    bool arrival = e.kind == Kind::arrival;
    double r = std::clamp(c.scale * 1.2, 2.0, 3.5);
    out << "<circle class=\"mark " << name(e.kind) << "\" cx=\""
        << px(c.x(e.begin)) << "\" cy=\"" << px(c.row_y(e.part) + ROW / 2)
        << "\" r=\"" << px(r) << "\" fill=\"" << (arrival ? "#ffffff" : INK)
        << "\" stroke=\"" << INK << "\" stroke-width=\""
        << px(arrival ? r * 0.43 : 0) << "\" data-part=\"" << e.part
        << "\" data-at=\"" << seconds(e.begin) << "\"/>\n";
}

void parts(std::ostream &out, const Chart &c, const Run &run) {
    for (long p = 0; p < c.rows; p++)
        out << "<text class=\"row\" x=\"" << px(LEFT - 10) << "\" y=\""
            << px(c.row_y(p) + ROW / 2 + 4) << "\" text-anchor=\"end\">part "
            << p << "</text>\n";
    for (const Event &e : run.reading.events)
        if (e.part >= 0 && !is_instant(e.kind))
            bar(out, c, e, run);
    // The marks go over the bars, whose ends they sit on.
    for (const Event &e : run.reading.events)
        if (e.part >= 0 && is_instant(e.kind))
            mark(out, c, e);
}

// A station is drawn in the colours of what it holds: the dryer a part that
// dries, a worker a part that is painted.
const Style &lane_style(const Lane &lane) {
    return style(lane.name == "dryer" ? Kind::drying : Kind::painting);
}

// The lane's occupancy as the outline of a step function from 0 to the
// span's end, at the lane's scale of units a part.
std::string steps(const Chart &c, const Lane &lane, double bottom,
                  double unit) {
    std::string d;
    for (std::size_t i = 0; i < lane.levels.size(); i++) {
        const Level &l = lane.levels[i];
        double next =
            i + 1 < lane.levels.size() ? lane.levels[i + 1].at : c.span;
        double y = bottom - l.count * unit;
        d += (i == 0 ? "M" : " L") + px(c.x(l.at)) + ',' + px(y);
        d += " L" + px(c.x(std::max(next, l.at))) + ',' + px(y);
    }
    return d;
}

void lane_counts(std::ostream &out, double bottom, double unit, int top) {
    for (int n = 0; n <= top; n++) {
        if (top > 6 && n != 0 && n != top)
            continue;
        double y = bottom - n * unit;
        if (n > 0)
            out << "<line x1=\"" << px(LEFT) << "\" y1=\"" << px(y)
                << "\" x2=\"" << px(LEFT + PLOT) << "\" y2=\"" << px(y)
                << "\" stroke=\"#eeeeee\" stroke-width=\"1\"/>\n";
        out << "<text class=\"small\" x=\"" << px(LEFT + PLOT + 6) << "\" y=\""
            << px(y + 3.5) << "\">" << n << "</text>\n";
    }
}

// A station fuller than its capacity breaks a rule of the shop; what is
// over the capacity is drawn in red.
void over_capacity(std::ostream &out, const Chart &c, const Lane &lane,
                   double bottom, double unit) {
    for (std::size_t i = 0; i < lane.levels.size(); i++) {
        const Level &l = lane.levels[i];
        if (l.count <= lane.capacity)
            continue;
        double next =
            i + 1 < lane.levels.size() ? lane.levels[i + 1].at : c.span;
        out << "<rect class=\"over\" x=\"" << px(c.x(l.at)) << "\" y=\""
            << px(bottom - l.count * unit) << "\" width=\""
            << px(c.x(std::max(next, l.at)) - c.x(l.at)) << "\" height=\""
            << px((l.count - lane.capacity) * unit) << "\" fill=\"" << FAULT
            << "\"/>\n";
    }
}

void station(std::ostream &out, const Chart &c, const Lane &lane,
             double top_y) {
    const Style &s = lane_style(lane);
    int top = std::max(1, lane.capacity);
    for (const Level &l : lane.levels)
        top = std::max(top, l.count);
    double bottom = top_y + LANE;
    double unit = LANE / top;
    out << "<g class=\"lane\" data-lane=\"" << xml(lane.name)
        << "\" data-capacity=\"" << lane.capacity << "\">\n"
        << "<text class=\"row\" x=\"" << px(LEFT - 10) << "\" y=\""
        << px(top_y + LANE / 2) << "\" text-anchor=\"end\">" << xml(lane.name)
        << "</text>\n<text class=\"small\" x=\"" << px(LEFT - 10) << "\" y=\""
        << px(top_y + LANE / 2 + 13) << "\" text-anchor=\"end\">capacity "
        << lane.capacity << "</text>\n";
    lane_counts(out, bottom, unit, top);
    std::string d = steps(c, lane, bottom, unit);
    if (!d.empty())
        out << "<path class=\"level\" d=\"" << d << " L" << px(c.x(c.span))
            << ',' << px(bottom) << " L" << px(c.x(0)) << ',' << px(bottom)
            << " Z\" fill=\"" << s.fill << "\" fill-opacity=\"0.3\" "
            << "stroke=\"none\"/>\n"
            << "<path d=\"" << d << "\" fill=\"none\" stroke=\"" << s.stroke
            << "\" stroke-width=\"1.25\"/>\n";
    over_capacity(out, c, lane, bottom, unit);
    double cap_y = bottom - lane.capacity * unit;
    out << "<line class=\"capacity\" x1=\"" << px(LEFT) << "\" y1=\""
        << px(cap_y) << "\" x2=\"" << px(LEFT + PLOT) << "\" y2=\"" << px(cap_y)
        << "\" stroke=\"#555555\" stroke-width=\"1\" "
        << "stroke-dasharray=\"5,3\"/>\n<line x1=\"" << px(LEFT) << "\" y1=\""
        << px(bottom) << "\" x2=\"" << px(LEFT + PLOT) << "\" y2=\""
        << px(bottom) << "\" stroke=\"#999999\" stroke-width=\"1\"/>\n</g>\n";
}

void stations(std::ostream &out, const Chart &c, const Run &run) {
    for (std::size_t i = 0; i < run.lanes.size(); i++)
        station(out, c, run.lanes[i],
                c.lanes_y + static_cast<double>(i) * (LANE + LANE_GAP));
}

void axis(std::ostream &out, const Chart &c) {
    out << "<line class=\"axis\" x1=\"" << px(LEFT) << "\" y1=\""
        << px(c.axis_y) << "\" x2=\"" << px(LEFT + PLOT) << "\" y2=\""
        << px(c.axis_y) << "\" stroke=\"" << INK << "\" stroke-width=\"1\"/>\n";
    for (double t : c.ticks())
        out << "<line class=\"tick\" data-at=\"" << seconds(t) << "\" x1=\""
            << px(c.x(t)) << "\" y1=\"" << px(c.axis_y) << "\" x2=\""
            << px(c.x(t)) << "\" y2=\"" << px(c.axis_y + 5) << "\" stroke=\""
            << INK << "\" stroke-width=\"1\"/>\n<text class=\"tick\" x=\""
            << px(c.x(t)) << "\" y=\"" << px(c.axis_y + 17)
            << "\" text-anchor=\"middle\">" << seconds(t) << "</text>\n";
    out << "<text class=\"axis\" x=\"" << px(LEFT + PLOT / 2) << "\" y=\""
        << px(c.axis_y + 35) << "\" text-anchor=\"middle\">time (s)</text>\n";
}

// The line that broke a rule, across the parts and the stations, and the
// rule in words beside it where it fits.
void fault(std::ostream &out, const Chart &c, const Run &run) {
    if (run.reading.fault.empty())
        return;
    bool found = false;
    double x = c.x(fault_time(run, found));
    std::string text = fitted(run.reading.fault, PLOT, FONT);
    double width = text_width(text, FONT);
    double text_x = LEFT;
    if (found && x + 4 + width <= LEFT + PLOT)
        text_x = x + 4;
    else if (found)
        text_x = std::max(LEFT, x - 4 - width);
    if (found)
        out << "<line class=\"fault\" x1=\"" << px(x) << "\" y1=\""
            << px(c.fault_y - 12) << "\" x2=\"" << px(x) << "\" y2=\""
            << px(c.axis_y) << "\" stroke=\"" << FAULT
            << "\" stroke-width=\"1.5\"/>\n";
    out << "<text class=\"fault\" x=\"" << px(text_x) << "\" y=\""
        << px(c.fault_y) << "\" fill=\"" << FAULT << "\">" << xml(text)
        << "</text>\n";
}

} // namespace

void write_svg(std::ostream &out, const Run &run) {
    // The numbers that go through the stream are integers, which some
    // locales would group.
    std::locale locale = out.imbue(std::locale::classic());
    Chart c = layout(run);
    header(out, c, run);
    title(out, c, run);
    legend(out, c);
    grid(out, c);
    parts(out, c, run);
    stations(out, c, run);
    axis(out, c);
    fault(out, c, run);
    out << "</g>\n</svg>\n";
    out.imbue(locale);
}

} // namespace paintshop::lab
