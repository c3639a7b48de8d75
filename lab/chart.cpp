#include "chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace paintshop::lab {

namespace {

constexpr double WIDTH = 1000;
constexpr double LEFT = 110;  // the shops' names
constexpr double RIGHT = 290; // the figures beside each box
constexpr double PLOT = WIDTH - LEFT - RIGHT;
constexpr double ROW = 34; // a shop's row
constexpr double BOX = 16; // the box in its row
constexpr double TOP = 70; // title and legend
constexpr double PANEL_GAP = 56;
constexpr int MOST_TICKS = 12;

const char *const INK = "#222222";
const char *const MUTED = "#666666";
const char *const FILLS[] = {"#fdd0a2", "#c6dbef"}; // worker, dryer
const char *const STROKES[] = {"#a63603", "#08468a"};

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string label(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A step between ticks of 1, 2 or 5 times a power of ten, so that at most
// MOST_TICKS ticks cover the span.
double tick_step(double span) {
    double step = 0.1;
    for (int k = 0; span / step > MOST_TICKS; k++)
        step *= k % 3 == 1 ? 2.5 : 2;
    return step;
}

struct Panel {
    const char *title;
    double top;  // of its first row
    double span; // seconds from 0 to the right end
    double step; // between ticks
    double x(double seconds) const {
        return LEFT + seconds / span * PLOT;
    }
};

void axis(std::ostream &out, const Panel &p, size_t rows) {
    double bottom = p.top + static_cast<double>(rows) * ROW;
    out << "<text x=\"" << LEFT << "\" y=\"" << p.top - 12
        << "\" font-size=\"13\" font-weight=\"bold\" fill=\"" << INK << "\">"
        << p.title << "</text>\n";
    for (double t = 0; t <= p.span + 1e-9; t += p.step) {
        out << "<line class=\"tick\" x1=\"" << num(p.x(t)) << "\" y1=\""
            << p.top << "\" x2=\"" << num(p.x(t)) << "\" y2=\"" << bottom
            << "\" stroke=\"#e4e4e4\"/>\n";
        out << "<text x=\"" << num(p.x(t)) << "\" y=\"" << bottom + 14
            << "\" font-size=\"10\" text-anchor=\"middle\" fill=\"" << MUTED
            << "\">" << label(t) << "</text>\n";
    }
    out << "<text x=\"" << LEFT + PLOT / 2 << "\" y=\"" << bottom + 30
        << "\" font-size=\"10\" text-anchor=\"middle\" fill=\"" << MUTED
        << "\">seconds</text>\n";
}

// One box plot of the figures' spread: the box from the first to the third
// quartile, the median across it, a whisker from the least wait to the
// 95th percentile, a ring at the longest and a diamond at the mean.
void box(std::ostream &out, const Panel &p, double y, const Spread &s,
         int colour) {
    if (s.count == 0) {
        out << "<text x=\"" << LEFT + 4 << "\" y=\"" << y + 4
            << "\" font-size=\"11\" fill=\"" << MUTED << "\">no waits</text>\n";
        return;
    }
    double lo = s.min, q1 = s.q1, med = s.median, q3 = s.q3, p95 = s.p95,
           hi = s.max, mean = s.mean;
    const char *stroke = STROKES[colour];
    out << "<line x1=\"" << num(p.x(lo)) << "\" y1=\"" << y << "\" x2=\""
        << num(p.x(p95)) << "\" y2=\"" << y << "\" stroke=\"" << stroke
        << "\" stroke-width=\"1.5\"/>\n";
    for (double end : {lo, p95})
        out << "<line x1=\"" << num(p.x(end)) << "\" y1=\"" << y - 5
            << "\" x2=\"" << num(p.x(end)) << "\" y2=\"" << y + 5
            << "\" stroke=\"" << stroke << "\" stroke-width=\"1.5\"/>\n";
    out << "<rect class=\"box\" x=\"" << num(p.x(q1)) << "\" y=\""
        << y - BOX / 2 << "\" width=\"" << num(std::max(p.x(q3) - p.x(q1), 1.0))
        << "\" height=\"" << BOX << "\" fill=\"" << FILLS[colour]
        << "\" stroke=\"" << stroke << "\"/>\n";
    out << "<line x1=\"" << num(p.x(med)) << "\" y1=\"" << y - BOX / 2
        << "\" x2=\"" << num(p.x(med)) << "\" y2=\"" << y + BOX / 2
        << "\" stroke=\"" << stroke << "\" stroke-width=\"3\"/>\n";
    out << "<circle cx=\"" << num(p.x(hi)) << "\" cy=\"" << y
        << "\" r=\"3.5\" fill=\"#ffffff\" stroke=\"" << stroke
        << "\" stroke-width=\"1.5\"/>\n";
    double m = p.x(mean);
    out << "<path d=\"M" << num(m) << " " << y - 4
        << "l4 4l-4 4l-4 -4z\" fill=\"" << INK << "\"/>\n";
    out << "<text x=\"" << WIDTH - RIGHT + 24 << "\" y=\"" << y + 4
        << "\" font-size=\"11\" fill=\"" << INK << "\">median " << label(med)
        << " · p95 " << label(p95) << " · max " << label(hi) << " · mean "
        << num(mean) << "</text>\n";
}

void panel(std::ostream &out, const Panel &p,
           const std::vector<const Shop *> &shops,
           const std::vector<Spread> &waits, int colour) {
    axis(out, p, shops.size());
    for (size_t k = 0; k < shops.size(); k++) {
        double y = p.top + (static_cast<double>(k) + 0.5) * ROW;
        out << "<text x=\"" << LEFT - 10 << "\" y=\"" << y + 4
            << "\" font-size=\"12\" text-anchor=\"end\" fill=\"" << INK << "\">"
            << shops[k]->name << "</text>\n";
        box(out, p, y, waits[k], colour);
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
        panels[k].step = tick_step(most);
        panels[k].span = std::ceil(most / panels[k].step) * panels[k].step;
    }
    double height = panels[1].top + rows + PANEL_GAP;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        << WIDTH << "\" height=\"" << height << "\" viewBox=\"0 0 " << WIDTH
        << " " << height << "\" font-family=\"sans-serif\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"16\" y=\"28\" font-size=\"16\" fill=\"" << INK
        << "\"><tspan font-weight=\"bold\">How long a layer waits</tspan> · "
        << runs << " runs of each shop · first seed " << first_seed
        << "</text>\n"
        << "<text x=\"16\" y=\"50\" font-size=\"11\" fill=\"" << MUTED
        << "\">box: the middle half of the waits · bar: median · whisker: "
           "least to 95th percentile (p95) · ring: longest · diamond: "
           "mean</text>\n";
    for (int k = 0; k < 2; k++)
        panel(out, panels[k], shops, waits[k], k);
    out << "</svg>\n";
}

} // namespace paintshop::lab
