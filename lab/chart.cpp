// The chart of a comparison as an SVG picture: for each shop a box plot of
// how long its layers waited for a worker, and one of how long they waited
// for the dryer, from the spreads that the table prints.
#include "chart.hpp"

#include "draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace paintshop::lab {

namespace {

using namespace draw;

// The shops' names go left of the plot, the figures right of it.
constexpr Page PAGE = {PAGE_WIDTH, 110, 290};
constexpr double ROW = 34; // a shop's row
constexpr double BOX = 16; // the box in its row
constexpr double TOP = 70; // title and legend
constexpr double PANEL_GAP = 56;
constexpr int MOST_TICKS = 12;

// The worker's tones and the dryer's.
const Tones TONES[] = {WORKER_TONES, DRYER_TONES};

std::string num(double v) {
    return fixed(v, 2);
}

struct Panel {
    const char *title;
    double top;  // of its first row
    double span; // seconds from 0 to the right end
    double step; // between ticks
    double x(double seconds) const {
        return PAGE.left + seconds / span * PAGE.plot();
    }
};

void axis(Svg &svg, const Panel &p, size_t rows) {
    double bottom = p.top + static_cast<double>(rows) * ROW;
    svg.element("text",
                {{"x", general(PAGE.left)},
                 {"y", general(p.top - 12)},
                 {"font-size", "13"},
                 {"font-weight", "bold"},
                 {"fill", INK}},
                p.title);
    for (double t : ticks(p.span, p.step)) {
        svg.element("line", {{"class", "tick"},
                             {"x1", num(p.x(t))},
                             {"y1", general(p.top)},
                             {"x2", num(p.x(t))},
                             {"y2", general(bottom)},
                             {"stroke", "#e4e4e4"}});
        svg.element("text",
                    {{"x", num(p.x(t))},
                     {"y", general(bottom + 14)},
                     {"font-size", "10"},
                     {"text-anchor", "middle"},
                     {"fill", MUTED}},
                    general(t));
    }
    svg.element("text",
                {{"x", general(PAGE.left + PAGE.plot() / 2)},
                 {"y", general(bottom + 30)},
                 {"font-size", "10"},
                 {"text-anchor", "middle"},
                 {"fill", MUTED}},
                "seconds");
}

// A line of the box plot from (x1, y1) to (x2, y2), in the stroke's colour.
void stroke_line(Svg &svg, double x1, double y1, double x2, double y2,
                 const char *stroke, const char *width) {
    svg.element("line", {{"x1", num(x1)},
                         {"y1", general(y1)},
                         {"x2", num(x2)},
                         {"y2", general(y2)},
                         {"stroke", stroke},
                         {"stroke-width", width}});
}

// One box plot of the figures' spread: the box from the first to the third
// quartile, the median across it, a whisker from the least wait to the
// 95th percentile, a ring at the longest and a diamond at the mean.
void box(Svg &svg, const Panel &p, double y, const Spread &s, int colour) {
    if (s.count == 0) {
        svg.element("text",
                    {{"x", general(PAGE.left + 4)},
                     {"y", general(y + 4)},
                     {"font-size", "11"},
                     {"fill", MUTED}},
                    "no waits");
        return;
    }
    const char *stroke = TONES[colour].work_stroke;
    stroke_line(svg, p.x(s.min), y, p.x(s.p95), y, stroke, "1.5");
    for (double end : {s.min, s.p95})
        stroke_line(svg, p.x(end), y - 5, p.x(end), y + 5, stroke, "1.5");
    svg.element("rect", {{"class", "box"},
                         {"x", num(p.x(s.q1))},
                         {"y", general(y - BOX / 2)},
                         {"width", num(std::max(p.x(s.q3) - p.x(s.q1), 1.0))},
                         {"height", general(BOX)},
                         {"fill", TONES[colour].wait_fill},
                         {"stroke", stroke}});
    stroke_line(svg, p.x(s.median), y - BOX / 2, p.x(s.median), y + BOX / 2,
                stroke, "3");
    svg.element("circle", {{"cx", num(p.x(s.max))},
                           {"cy", general(y)},
                           {"r", "3.5"},
                           {"fill", PAPER},
                           {"stroke", stroke},
                           {"stroke-width", "1.5"}});
    svg.element("path", {{"d", "M" + num(p.x(s.mean)) + " " + general(y - 4) +
                                   "l4 4l-4 4l-4 -4z"},
                         {"fill", INK}});
    svg.element("text",
                {{"x", general(PAGE.width - PAGE.right + 24)},
                 {"y", general(y + 4)},
                 {"font-size", "11"},
                 {"fill", INK}},
                "median " + general(s.median) + " \xc2\xb7 p95 " +
                    general(s.p95) + " \xc2\xb7 max " + general(s.max) +
                    " \xc2\xb7 mean " + num(s.mean));
}

void panel(Svg &svg, const Panel &p, const std::vector<const Shop *> &shops,
           const std::vector<Spread> &waits, int colour) {
    axis(svg, p, shops.size());
    for (size_t k = 0; k < shops.size(); k++) {
        double y = p.top + (static_cast<double>(k) + 0.5) * ROW;
        svg.element("text",
                    {{"x", general(PAGE.left - 10)},
                     {"y", general(y + 4)},
                     {"font-size", "12"},
                     {"text-anchor", "end"},
                     {"fill", INK}},
                    shops[k]->name);
        box(svg, p, y, waits[k], colour);
    }
}

} // namespace

void write_chart(std::ostream &out, const std::vector<const Shop *> &shops,
                 const std::vector<ShopFigures> &figures, long runs,
                 std::uint64_t first_seed) {
    std::vector<Spread> waits[2];
    for (const ShopFigures &f : figures) {
        waits[0].push_back(f.worker_wait);
        waits[1].push_back(f.dryer_wait);
    }
    double rows = static_cast<double>(shops.size()) * ROW;
    Panel panels[2] = {{"Waiting for a worker", TOP + 30, 1, 1},
                       {"Waiting for the dryer", 0, 1, 1}};
    panels[1].top = panels[0].top + rows + PANEL_GAP + 30;
    for (int k = 0; k < 2; k++) {
        double most = 1;
        for (const Spread &w : waits[k])
            most = std::max(most, w.max);
        panels[k].step = tick_step(most, MOST_TICKS, Ladder::decimal);
        panels[k].span = std::ceil(most / panels[k].step) * panels[k].step;
    }
    double height = panels[1].top + rows + PANEL_GAP;
    Svg svg({{"version", "1.1"},
             {"width", general(PAGE.width)},
             {"height", general(height)},
             {"viewBox", "0 0 " + general(PAGE.width) + " " + general(height)},
             {"font-family", "sans-serif"}});
    svg.element("rect",
                {{"width", "100%"}, {"height", "100%"}, {"fill", PAPER}});
    svg.open_inline(
        "text", {{"x", "16"}, {"y", "28"}, {"font-size", "16"}, {"fill", INK}});
    svg.open_inline("tspan", {{"font-weight", "bold"}});
    svg.write("How long a layer waits");
    svg.close_inline();
    long left_out = 0;
    for (const ShopFigures &f : figures)
        left_out += runs - f.runs;
    svg.write(" \xc2\xb7 " + std::to_string(runs) +
              " runs of each shop \xc2\xb7 first seed " +
              std::to_string(first_seed) +
              (left_out > 0 ? " \xc2\xb7 " + std::to_string(left_out) +
                                  " left out, cut off before their end"
                            : ""));
    svg.close();
    svg.element(
        "text",
        {{"x", "16"}, {"y", "50"}, {"font-size", "11"}, {"fill", MUTED}},
        "box: the middle half of the waits \xc2\xb7 bar: median "
        "\xc2\xb7 whisker: least to 95th percentile (p95) \xc2\xb7 "
        "ring: longest \xc2\xb7 diamond: mean");
    for (int k = 0; k < 2; k++)
        panel(svg, panels[k], shops, waits[k], k);
    svg.finish(out);
}

} // namespace paintshop::lab
