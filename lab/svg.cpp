// The timeline of a run as an SVG picture: a row for each part with a bar
// for each interval and a mark for each instant, a lane for each station
// with how full it was, the axis of time, and what went wrong, if anything:
// its moment a red line, the earlier lines that it rests on dashed.
#include "svg.hpp"

#include "draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace paintshop::lab {

double failure_moment(const Run &run, bool &found) {
    std::size_t i = run.reading.fault_line;
    // A data race is at its later access, where the record marks it,
    // unless a rule was broken before it.
    if (run.outcome == Outcome::race && run.reading.fault.empty() &&
        !run.races.empty()) {
        found = true;
        return run.races.front().at;
    }
    if (run.reading.fault.empty()) {
        found = run.failed;
        return found ? run.end : 0;
    }
    found = i < run.narrative.lines.size();
    return found ? run.narrative.lines[i].at : 0;
}

namespace {

using namespace draw;

// The figure's geometry, in user units: the rows' labels left of the plot,
// the lanes' counts right of it. The height follows from the number of
// parts and stations.
constexpr Page PAGE = {PAGE_WIDTH, 96, 32};
// A bar of height 14 is centred in its row of 22, which leaves 4 units above and below it.
constexpr double ROW = 22;  // a part's row
constexpr double BAR = 14;  // a bar in its row
constexpr double LANE = 40; // a station's lane, without its gap
// Layout and stations() both use a pitch of LANE + LANE_GAP, 54 units, so a change here moves the
// lanes and the axis together.
constexpr double LANE_GAP = 14;
constexpr double FONT = 11;
// Ticks at least this far apart keep their labels apart as well.
constexpr double TICK_ROOM = 64;
// An upper bound for wide plots; on a narrow plot TICK_ROOM gives the tighter limit, see layout().
constexpr int MOST_TICKS = 15;

// The colours of the kinds, in the tones of their stations.
struct Style {
    Kind kind;
    const char *fill;
    const char *stroke;
    const char *ink; // for a text on the bar
    // Serves the legend and, as the name of the interval, the tooltip of a bar.
    const char *legend;
};

// The order here is the order of the legend's entries, and the first entry is also what style()
// falls back on.
const Style STYLES[] = {
    {Kind::waiting_worker, WORKER_TONES.wait_fill, WORKER_TONES.wait_stroke,
     INK, "waiting for a worker"},
    {Kind::painting, WORKER_TONES.work_fill, WORKER_TONES.work_stroke,
     WORKER_TONES.work_ink, "painting"},
    {Kind::waiting_dryer, DRYER_TONES.wait_fill, DRYER_TONES.wait_stroke, INK,
     "waiting for the dryer"},
    {Kind::drying, DRYER_TONES.work_fill, DRYER_TONES.work_stroke,
     DRYER_TONES.work_ink, "drying"},
};

// Looks the kind up by a linear search. The reference points into the static table, so it stays
// valid after the call.
const Style &style(Kind kind) {
    for (const Style &s : STYLES)
        if (s.kind == kind)
            return s;
    // Kinds without an entry, such as arrival and done, would end here; mark() colours those
    // itself and does not ask for a style.
    return STYLES[0];
}

// For coordinates and lengths; times go through seconds(), which passes 9 to number() where this
// passes 2.
std::string px(double value) {
    return number(value, 2);
}

std::string seconds(double value) {
    return number(value, 9);
}

// Where everything goes, from the run.
struct Chart {
    // At least 1 after layout(), because span_of() starts there; the division that gives the scale
    // relies on it.
    double span = 1;  // seconds shown, from 0
    double scale = 1; // units a second
    double step = 1;  // between ticks
    long rows = 0;    // parts
    bool two_title_lines = false;
    double legend_y = 0;
    // Stays 0 without a fault, and fault() returns before reading it in that case.
    double fault_y = 0; // the baseline of the fault's text, if any
    double rows_y = 0;
    double lanes_y = 0;
    double axis_y = 0;
    double height = 0;

    // Grid and axis both take their ticks from here, so each grid line meets its tick and label.
    std::vector<double> ticks() const {
        return draw::ticks(span, step);
    }
    // Linear: time 0 falls on the plot's left edge and the span's end on its right edge, because
    // the scale is the plot's width divided by the span.
    double x(double t) const {
        return PAGE.left + t * scale;
    }
    // The top of a part's row. With part equal to the number of rows it gives the bottom of the
    // last row, from which layout() places the lanes.
    double row_y(long part) const {
        return rows_y + static_cast<double>(part) * ROW;
    }
};

// What went wrong, as the picture marks it: the rule broken, or else the
// verdict of a run that failed in another way (a deadlock, a crash, a
// stall); empty if nothing did.
std::string failure_text(const Run &run) {
    if (!run.reading.fault.empty())
        return run.reading.fault;
    return run.failed ? run.verdict : "";
}

double span_of(const Run &run) {
    double span = std::max(1.0, run.end);
    for (const Event &e : run.reading.events)
        span = std::max({span, e.begin, e.end});
    bool found = false;
    return std::max(span, failure_moment(run, found));
}

std::string shop_name(const Run &run) {
    return clean(run.shop != nullptr ? run.shop->program : run.program);
}

// The title without the verdict, which follows it on the same line when
// both fit.
std::string title_head(const Run &run) {
    // The bytes c2 b7 are the UTF-8 form of the middle dot. The shop's name must stay at the
    // front, because title() cuts it off by its length to set it in bold.
    return shop_name(run) + " \xc2\xb7 " + choices_text(run) +
           " \xc2\xb7 start " + start_text(run.start);
}

// Used both to measure the title in layout() and to set it in the style sheet; the two must agree
// for the choice between one and two lines to hold.
constexpr double TITLE_FONT = 15;

Chart layout(const Run &run) {
    Chart c;
    c.span = span_of(run);
    c.scale = PAGE.plot() / c.span;
    int most = std::min(MOST_TICKS, static_cast<int>(PAGE.plot() / TICK_ROOM));
    c.step = tick_step(c.span, most, Ladder::clock);
    c.rows = parts_of(run.shop, run.reading.events);
    std::string title = title_head(run) + " \xc2\xb7 " + clean(run.verdict);
    c.two_title_lines = text_width(title, TITLE_FONT) > PAGE.width - 2 * 16;
    double y = c.two_title_lines ? 68 : 48;
    c.legend_y = y;
    y += 26;
    if (!failure_text(run).empty()) {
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

// Must come before all other drawing: it paints the background and opens the group that the rest
// is drawn into.
void header(Svg &svg, const Chart &c, const Run &run) {
    // The document's own title holds the verdict in full, even where the visible one is shortened
    // to fit.
    svg.element("title", {},
                title_head(run) + " \xc2\xb7 " + clean(run.verdict));
    // Sizes set here are measured elsewhere: text_width() is called with FONT, with TITLE_FONT
    // and, in bar(), with a plain 10 for the on-bar class. Changing one side alone would make
    // texts overrun the room reckoned for them.
    svg.element("style", {},
                "\ntext { font-family: sans-serif; font-size: " + px(FONT) +
                    "px; }\n"
                    "text.title { font-size: " +
                    px(TITLE_FONT) +
                    "px; }\n"
                    "text.small { font-size: 10px; fill: #666666; }\n"
                    "text.on-bar { font-size: 10px; }\n");
    svg.element("rect", {{"class", "background"},
                         {"x", "0"},
                         {"y", "0"},
                         {"width", px(PAGE.width)},
                         {"height", px(c.height)},
                         {"fill", PAPER}});
    // Left open on purpose; the last close() in write_svg() ends it. Shapes and texts that set no
    // fill of their own inherit INK from this group.
    svg.open("g", {{"fill", INK}});
}

void title(Svg &svg, const Chart &c, const Run &run) {
    const char *verdict_fill = run.failed ? FAULT : "#1a7a3a";
    std::string verdict = clean(run.verdict);
    svg.open_inline("text", {{"class", "title"}, {"x", "16"}, {"y", "28"}});
    svg.open_inline("tspan", {{"font-weight", "bold"}});
    svg.write(shop_name(run));
    svg.close_inline();
    // The rest of the head after the bold name, found by length because title_head() begins with
    // the same string.
    svg.write(title_head(run).substr(shop_name(run).size()));
    // The verdict moves to a second text element and is fitted to the page less both margins. On
    // one line it needs no fitting, since layout() has measured the whole title already.
    if (c.two_title_lines) {
        svg.close();
        svg.element("text",
                    {{"class", "title verdict"},
                     {"x", "16"},
                     {"y", "48"},
                     {"fill", verdict_fill}},
                    fitted(verdict, PAGE.width - 32, TITLE_FONT));
        return;
    }
    svg.write(" \xc2\xb7 ");
    svg.open_inline("tspan", {{"class", "verdict"}, {"fill", verdict_fill}});
    svg.write(verdict);
    svg.close_inline();
    svg.close();
}

// A ragged right end over a bar whose interval the narrative cut off: the
// bar's end is not where the interval ended.
void ragged_end(Svg &svg, double x1, double y, double height, double width,
                const char *background) {
    // The teeth reach 4 units into the bar, or half its width if it is narrower than 8, so that
    // part of a short bar remains.
    double depth = std::min(4.0, width / 2);
    // The half unit beyond the bar on the right, top and bottom covers its outline, which is
    // centred on the edge and so sticks out by half its stroke.
    std::string d = "M" + px(x1 + 0.5) + ',' + px(y - 0.5);
    // Five points go down the end, in turn inside the bar and just outside it. For a bar 14 high
    // and wide enough, they lie at heights 0, 3.5, 7, 10.5 and 14, at x1 - 4, x1 + 0.5, x1 - 4, x1
    // + 0.5 and x1 - 4.
    for (int k = 0; k <= 4; k++)
        d += " L" + px(k % 2 == 0 ? x1 - depth : x1 + 0.5) + ',' +
             px(y + height * k / 4);
    // Closing the path along the right side gives a patch in the background's colour. It hides
    // what is under it, so it has to be drawn after the bar.
    d += " L" + px(x1 + 0.5) + ',' + px(y + height + 0.5) + " Z";
    svg.element("path", {{"class", "cut"}, {"fill", background}, {"d", d}});
}

// The words of an entry of the legend, after its sample; where the next
// entry begins.
double legend_words(Svg &svg, double x, double y, const char *words) {
    svg.element("text", {{"x", px(x)}, {"y", px(y)}}, words);
    // The measured width plus a gap of 14, so entries follow one another whatever the length of
    // their words.
    return x + text_width(words, FONT) + 14;
}

// Runs x from left to right on a single line; each sample is followed by its words, whose end
// decides where the next sample stands.
void legend(Svg &svg, const Chart &c) {
    double x = PAGE.left;
    double y = c.legend_y;
    svg.open("g", {{"class", "legend"}});
    for (const Style &s : STYLES) {
        svg.element("rect", {{"class", std::string("swatch ") + name(s.kind)},
                             {"x", px(x)},
                             {"y", px(y - 10)},
                             {"width", "22"},
                             {"height", "12"},
                             {"fill", s.fill},
                             {"stroke", s.stroke}});
        // The sample is 22 wide, and 6 more units separate it from its words.
        x = legend_words(svg, x + 28, y, s.legend);
    }
    // Hollow for an arrival and filled for a finished part, as mark() draws them at their largest
    // size.
    svg.element("circle", {{"cx", px(x + 4)},
                           {"cy", px(y - 4)},
                           {"r", "3.5"},
                           {"fill", PAPER},
                           {"stroke", INK},
                           {"stroke-width", "1.5"}});
    x = legend_words(svg, x + 12, y, "arrival");
    svg.element(
        "circle",
        {{"cx", px(x + 4)}, {"cy", px(y - 4)}, {"r", "3.5"}, {"fill", INK}});
    x = legend_words(svg, x + 12, y, "done");
    svg.element("rect", {{"x", px(x)},
                         {"y", px(y - 10)},
                         {"width", "22"},
                         {"height", "12"},
                         {"fill", "#bdbdbd"},
                         {"stroke", "#8c8c8c"}});
    // The legend lies on the bare page, so the patch takes PAPER and not the colour of a row.
    ragged_end(svg, x + 22, y - 10, 12, 22, PAPER);
    legend_words(svg, x + 28, y, "cut off");
    svg.close();
}

// Shared by grid() and bar(): a ragged end blends in only if its patch has exactly the colour of
// the row behind it.
const char *row_background(long part) {
    return part % 2 == 1 ? "#f4f4f4" : PAPER;
}

// The rows' bands and the ticks' lines, under everything else.
void grid(Svg &svg, const Chart &c) {
    // Only odd rows need a band; the even ones show the background that header() painted.
    for (long p = 1; p < c.rows; p += 2)
        svg.element("rect", {{"class", "band"},
                             {"x", px(PAGE.left)},
                             {"y", px(c.row_y(p))},
                             {"width", px(PAGE.plot())},
                             {"height", px(ROW)},
                             {"fill", row_background(p)}});
    for (double t : c.ticks())
        svg.element("line", {{"class", "grid"},
                             {"x1", px(c.x(t))},
                             {"y1", px(c.rows_y)},
                             {"x2", px(c.x(t))},
                             {"y2", px(c.axis_y)},
                             {"stroke", "#e0e0e0"},
                             {"stroke-width", "1"}});
}

// The texts that a bar may carry, the most telling first; the first that
// fits is drawn.
std::vector<std::string> bar_texts(const Event &e, const Run &run) {
    std::string layer = std::to_string(e.layer);
    // A worker is named on a bar only while painting, and only if the shop is known, numbers its
    // workers and the event has one.
    bool worker = e.kind == Kind::painting && run.shop != nullptr &&
                  run.shop->numbered_workers && e.worker >= 0;
    std::string w = std::to_string(e.worker);
    // For worker 1 and layer 2 the candidates are "worker 1 · layer 2", "W1 · L2" and "W1"; the
    // order from long to short matters, as bar() stops at the first that fits.
    if (worker && e.layer > 0)
        return {"worker " + w + " \xc2\xb7 layer " + layer,
                "W" + w + " \xc2\xb7 L" + layer, "W" + w};
    if (worker)
        return {"worker " + w, "W" + w};
    if (e.layer > 0)
        return {"layer " + layer, "L" + layer};
    // With neither a worker nor a layer to show, the bar stays without text.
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
    // Unlike the text on the bar, the tooltip gives the worker for any kind of interval and does
    // not ask whether the shop numbers its workers.
    if (e.worker >= 0)
        s += ", worker " + std::to_string(e.worker);
    s += ", " + seconds(e.begin) + " s to " + seconds(end) + " s";
    if (e.cut)
        s += " (cut off)";
    // Lines are counted from 0 in the event and from 1 in the text. An index past the narrative's
    // end leaves the quotation out.
    if (e.line < run.narrative.lines.size())
        s += "\nline " + std::to_string(e.line + 1) + ": " +
             run.narrative.lines[e.line].text;
    return s;
}

// Draws the interval, then its ragged end if needed, then the text, so that the text lies on top
// of both.
void bar(Svg &svg, const Chart &c, const Event &e, const Run &run) {
    const Style &s = style(e.kind);
    // A negative end marks an interval still open; it is drawn to the end of the span.
    double end = e.end < 0 ? c.span : e.end;
    double x0 = c.x(e.begin), x1 = c.x(end);
    double y = c.row_y(e.part) + (ROW - BAR) / 2;
    // A bar less than 3 units wide gets no outline, which would cover most of its fill. The data
    // attributes keep the event's own numbers beside the rounded coordinates.
    svg.open_inline("rect", {{"class", std::string("bar ") + name(e.kind)},
                             {"x", px(x0)},
                             {"y", px(y)},
                             {"width", px(x1 - x0)},
                             {"height", px(BAR)},
                             {"fill", s.fill},
                             {"stroke", s.stroke},
                             {"stroke-width", px(x1 - x0 < 3 ? 0 : 0.75)},
                             {"data-part", e.part},
                             {"data-cycle", e.cycle},
                             {"data-layer", e.layer},
                             {"data-worker", e.worker},
                             {"data-begin", seconds(e.begin)},
                             {"data-end", seconds(end)}});
    // A title element inside a shape is what browsers show as its tooltip, so the rect must stay
    // open until this child is written.
    svg.open_inline("title", {});
    svg.write(bar_tooltip(e, end, run));
    svg.close_inline();
    svg.close();
    // An open interval is treated like one that was cut, since its true end is unknown in both
    // cases.
    if (e.cut || e.end < 0)
        ragged_end(svg, x1, y, BAR, x1 - x0, row_background(e.part));
    for (const std::string &text : bar_texts(e, run)) {
        // Leaves 3 units free on each side of the text. If no candidate fits, none is drawn and
        // the tooltip still tells everything.
        if (text_width(text, 10) + 6 > x1 - x0)
            continue;
        svg.element("text",
                    {{"class", "on-bar"},
                     {"x", px((x0 + x1) / 2)},
                     {"y", px(y + BAR / 2 + 3.5)},
                     {"text-anchor", "middle"},
                     {"fill", s.ink}},
                    text);
        break;
    }
}

// Marks shrink on a long run, where they would hide the bars between them.
void mark(Svg &svg, const Chart &c, const Event &e) {
    bool arrival = e.kind == Kind::arrival;
    // The radius follows the scale between two limits: at 1 unit a second it is 2, at 2 units 2.4,
    // and from about 2.9 units on 3.5.
    double r = std::clamp(c.scale * 1.2, 2.0, 3.5);
    // An arrival is a ring whose stroke shrinks with its radius: 3.5 * 0.43 is about 1.5, the
    // stroke of the legend's sample.
    svg.element("circle", {{"class", std::string("mark ") + name(e.kind)},
                           {"cx", px(c.x(e.begin))},
                           {"cy", px(c.row_y(e.part) + ROW / 2)},
                           {"r", px(r)},
                           {"fill", arrival ? PAPER : INK},
                           {"stroke", INK},
                           {"stroke-width", px(arrival ? r * 0.43 : 0)},
                           {"data-part", e.part},
                           {"data-at", seconds(e.begin)}});
}

void parts(Svg &svg, const Chart &c, const Run &run) {
    for (long p = 0; p < c.rows; p++)
        svg.element("text",
                    {{"class", "row"},
                     {"x", px(PAGE.left - 10)},
                     {"y", px(c.row_y(p) + ROW / 2 + 4)},
                     {"text-anchor", "end"}},
                    "part " + std::to_string(p));
    // Events with a negative part belong to no row and are passed over here and in the loop for
    // the marks.
    for (const Event &e : run.reading.events)
        if (e.part >= 0 && !is_instant(e.kind))
            bar(svg, c, e, run);
    // The marks go over the bars, whose ends they sit on.
    for (const Event &e : run.reading.events)
        if (e.part >= 0 && is_instant(e.kind))
            mark(svg, c, e);
}

// A station is drawn in the colours of what it holds: the dryer a part that
// dries, a worker a part that is painted.
const Style &lane_style(const Lane &lane) {
    // Decided by the lane's name alone: anything but exactly "dryer" gets the tones of painting.
    return style(lane.name == "dryer" ? Kind::drying : Kind::painting);
}

// The lane's occupancy as the outline of a step function from 0 to the
// span's end, at the lane's scale of units a part.
std::string steps(const Chart &c, const Lane &lane, double bottom,
                  double unit) {
    // Each level adds a point at its start and one at the start of the next level, at the same
    // height; the line to the following level's first point is then the vertical step. Counts 0,
    // 1, 0 at seconds 0, 3, 5 with a span of 8 give a line at the bottom up to 3, one unit higher
    // up to 5, and at the bottom again up to 8. Without levels the result is empty.
    std::string d;
    for (std::size_t i = 0; i < lane.levels.size(); i++) {
        const Level &l = lane.levels[i];
        double next =
            i + 1 < lane.levels.size() ? lane.levels[i + 1].at : c.span;
        double y = bottom - l.count * unit;
        d += (i == 0 ? "M" : " L") + px(c.x(l.at)) + ',' + px(y);
        // The maximum keeps the line from running backwards if the next time is smaller than this
        // one.
        d += " L" + px(c.x(std::max(next, l.at))) + ',' + px(y);
    }
    return d;
}

// A line across the plot at height y.
void across(Svg &svg, double y, const char *stroke) {
    svg.element("line", {{"x1", px(PAGE.left)},
                         {"y1", px(y)},
                         {"x2", px(PAGE.left + PAGE.plot())},
                         {"y2", px(y)},
                         {"stroke", stroke},
                         {"stroke-width", "1"}});
}

void lane_counts(Svg &svg, double bottom, double unit, int top) {
    for (int n = 0; n <= top; n++) {
        // A lane that reaches above 6 shows only 0 and its top, as the labels between would crowd:
        // at 8 they would be 5 units apart.
        if (top > 6 && n != 0 && n != top)
            continue;
        double y = bottom - n * unit;
        // The line for 0 is left to station(), which draws it darker and last.
        if (n > 0)
            across(svg, y, "#eeeeee");
        svg.element("text",
                    {{"class", "small"},
                     {"x", px(PAGE.left + PAGE.plot() + 6)},
                     {"y", px(y + 3.5)}},
                    std::to_string(n));
    }
}

// A station fuller than its capacity breaks a rule of the shop; what is
// over the capacity is drawn in red.
void over_capacity(Svg &svg, const Chart &c, const Lane &lane, double bottom,
                   double unit) {
    for (std::size_t i = 0; i < lane.levels.size(); i++) {
        const Level &l = lane.levels[i];
        if (l.count <= lane.capacity)
            continue;
        double next =
            i + 1 < lane.levels.size() ? lane.levels[i + 1].at : c.span;
        // The rectangle hangs from the level's height down to the capacity. With capacity 2, count
        // 3 and a unit of 40 / 3, it fills the upper third of the lane.
        svg.element("rect",
                    {{"class", "over"},
                     {"x", px(c.x(l.at))},
                     {"y", px(bottom - l.count * unit)},
                     {"width", px(c.x(std::max(next, l.at)) - c.x(l.at))},
                     {"height", px((l.count - lane.capacity) * unit)},
                     {"fill", FAULT}});
    }
}

void station(Svg &svg, const Chart &c, const Lane &lane, double top_y) {
    const Style &s = lane_style(lane);
    // At least 1, so that the division for the unit holds for a capacity of 0. The loop raises it
    // to the highest count, which keeps an overfull station inside its lane.
    int top = std::max(1, lane.capacity);
    for (const Level &l : lane.levels)
        top = std::max(top, l.count);
    double bottom = top_y + LANE;
    double unit = LANE / top;
    svg.open("g", {{"class", "lane"},
                   {"data-lane", lane.name},
                   {"data-capacity", lane.capacity}});
    svg.element("text",
                {{"class", "row"},
                 {"x", px(PAGE.left - 10)},
                 {"y", px(top_y + LANE / 2)},
                 {"text-anchor", "end"}},
                lane.name);
    svg.element("text",
                {{"class", "small"},
                 {"x", px(PAGE.left - 10)},
                 {"y", px(top_y + LANE / 2 + 13)},
                 {"text-anchor", "end"}},
                "capacity " + std::to_string(lane.capacity));
    lane_counts(svg, bottom, unit, top);
    std::string d = steps(c, lane, bottom, unit);
    // A lane without levels still gets its labels, its capacity line and its bottom line.
    if (!d.empty()) {
        // The steps are closed along the bottom to make an area. It has no stroke, or the closing
        // edges would look like changes of the count.
        svg.element("path",
                    {{"class", "level"},
                     {"d", d + " L" + px(c.x(c.span)) + ',' + px(bottom) +
                               " L" + px(c.x(0)) + ',' + px(bottom) + " Z"},
                     {"fill", s.fill},
                     {"fill-opacity", "0.3"},
                     {"stroke", "none"}});
        // The outline alone, from the open path; without the explicit "none" it would be filled
        // with the group's INK.
        svg.element("path", {{"d", d},
                             {"fill", "none"},
                             {"stroke", s.stroke},
                             {"stroke-width", "1.25"}});
    }
    over_capacity(svg, c, lane, bottom, unit);
    // Drawn after the levels and the red areas, so the dashed line stays visible across them.
    double cap_y = bottom - lane.capacity * unit;
    svg.element("line", {{"class", "capacity"},
                         {"x1", px(PAGE.left)},
                         {"y1", px(cap_y)},
                         {"x2", px(PAGE.left + PAGE.plot())},
                         {"y2", px(cap_y)},
                         {"stroke", "#555555"},
                         {"stroke-width", "1"},
                         {"stroke-dasharray", "5,3"}});
    across(svg, bottom, "#999999");
    svg.close();
}

void stations(Svg &svg, const Chart &c, const Run &run) {
    for (std::size_t i = 0; i < run.lanes.size(); i++)
        station(svg, c, run.lanes[i],
                c.lanes_y + static_cast<double>(i) * (LANE + LANE_GAP));
}

void axis(Svg &svg, const Chart &c) {
    svg.element("line", {{"class", "axis"},
                         {"x1", px(PAGE.left)},
                         {"y1", px(c.axis_y)},
                         {"x2", px(PAGE.left + PAGE.plot())},
                         {"y2", px(c.axis_y)},
                         {"stroke", INK},
                         {"stroke-width", "1"}});
    for (double t : c.ticks()) {
        svg.element("line", {{"class", "tick"},
                             {"data-at", seconds(t)},
                             {"x1", px(c.x(t))},
                             {"y1", px(c.axis_y)},
                             {"x2", px(c.x(t))},
                             {"y2", px(c.axis_y + 5)},
                             {"stroke", INK},
                             {"stroke-width", "1"}});
        svg.element("text",
                    {{"class", "tick"},
                     {"x", px(c.x(t))},
                     {"y", px(c.axis_y + 17)},
                     {"text-anchor", "middle"}},
                    seconds(t));
    }
    svg.element("text",
                {{"class", "axis"},
                 {"x", px(PAGE.left + PAGE.plot() / 2)},
                 {"y", px(c.axis_y + 35)},
                 {"text-anchor", "middle"}},
                "time (s)");
}

// A dashed line in the fault's colour at a moment that the failure rests
// on, of a kind, with the datum that says which, and what it was when the
// pointer rests on it (none if empty).
void evidence(Svg &svg, const Chart &c, double t, const char *kind,
              const char *datum, Value which, const std::string &tip) {
    double at = c.x(t);
    Attributes line = {{"class", kind},
                       {datum, std::move(which)},
                       {"x1", px(at)},
                       {"y1", px(c.rows_y)},
                       {"x2", px(at)},
                       {"y2", px(c.axis_y)},
                       {"stroke", FAULT},
                       {"stroke-width", "1"},
                       {"stroke-dasharray", "4,3"}};
    if (tip.empty()) {
        svg.element("line", line);
        return;
    }
    svg.open_inline("line", line);
    svg.open_inline("title", {});
    svg.write(tip);
    svg.close_inline();
    svg.close();
}

// The line that broke a rule, across the parts and the stations, and the
// rule in words beside it where it fits.
void fault(Svg &svg, const Chart &c, const Run &run) {
    if (failure_text(run).empty())
        return;
    // The earlier lines that the rule broken rests on, and the accesses of
    // a data race, under the line of the fault itself.
    for (std::size_t i : run.reading.evidence)
        if (i < run.narrative.lines.size())
            evidence(svg, c, run.narrative.lines[i].at, "evidence", "data-line",
                     static_cast<long>(i), "");
    for (const Run::Access &a : run.accesses)
        if (a.at >= 0)
            evidence(svg, c, a.at, "evidence access", "data-at", seconds(a.at),
                     a.text);
    bool found = false;
    double x = c.x(failure_moment(run, found));
    std::string text = fitted(clean(failure_text(run)), PAGE.plot(), FONT);
    double width = text_width(text, FONT);
    double text_x = PAGE.left;
    if (found && x + 4 + width <= PAGE.left + PAGE.plot())
        text_x = x + 4;
    else if (found)
        text_x = std::max(PAGE.left, x - 4 - width);
    if (found)
        svg.element("line", {{"class", "fault"},
                             {"x1", px(x)},
                             {"y1", px(c.fault_y - 12)},
                             {"x2", px(x)},
                             {"y2", px(c.axis_y)},
                             {"stroke", FAULT},
                             {"stroke-width", "1.5"}});
    svg.element("text",
                {{"class", "fault"},
                 {"x", px(text_x)},
                 {"y", px(c.fault_y)},
                 {"fill", FAULT}},
                text);
}

} // namespace

// SVG paints in document order, so the calls go from back to front: the grid lies under the bars,
// and the fault's line over everything. The layout comes first because the size of the page
// depends on it.
void write_svg(std::ostream &out, const Run &run) {
    Chart c = layout(run);
    Svg svg({{"version", "1.1"},
             {"width", px(PAGE.width)},
             {"height", px(c.height)},
             {"viewBox", "0 0 " + px(PAGE.width) + ' ' + px(c.height)}});
    header(svg, c, run);
    title(svg, c, run);
    legend(svg, c);
    grid(svg, c);
    parts(svg, c, run);
    stations(svg, c, run);
    axis(svg, c);
    fault(svg, c, run);
    // Ends the group that header() opened; the other functions close what they open themselves.
    svg.close();
    svg.finish(out);
}

} // namespace paintshop::lab
