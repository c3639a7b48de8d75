// The three writers of paintshop_lab, on a short run of the parity shop
// built by hand: its narrative, the events that its reading gives and the
// stations that follow from them. The SVG is read back by xmllint and
// drawn by rsvg-convert, the trace is parsed, and the CSV is read line by
// line.
#include "chart.hpp"
#include "csv.hpp"
#include "figures.hpp"
#include "grouping.hpp"
#include "html.hpp"
#include "narrative/draws.hpp"
#include "report.hpp"
#include "svg.hpp"
#include "trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <locale>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <png.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace paintshop::lab {
namespace {

using nlohmann::json;

// A line of the narrative and the event that it begins, if any.
struct Told {
    double at;
    const char *text;
    std::optional<Kind> kind = {};
    long part = 0;
    int layer = 0;
    int worker = -1;
    double end = -1; // an instant ends where it begins
    bool cut = false;
};

// Parts 0, 2 and 4 go to worker 1, the others to worker 2; the dryer holds
// two. Part 3 waits for the dryer, parts 2 and 4 for worker 1, and the
// narrative ends while part 4 dries.
const Told PARITY[] = {
    {0, "SVAKI DEO STIZE U T VREMENSKOM TRENUTKU"},
    {0, ""},
    {1, "DEO 0 SLOJEVA 2 STIGAO ZA 1 sekundi", Kind::arrival, 0},
    {1, "\t--- RADNIK 1, STIZE DEO 0, SLOJ 1", Kind::waiting_worker, 0, 1, 1,
     1},
    {1, "\t--- RADNIK 1, DEO 0, SLOJ 1, FARBA 3 sekundi", Kind::painting, 0, 1,
     1, 4},
    {1, "DEO 1 SLOJEVA 1 STIGAO ZA 1 sekundi", Kind::arrival, 1},
    {1, "\t--- RADNIK 2, STIZE DEO 1, SLOJ 1", Kind::waiting_worker, 1, 1, 2,
     1},
    {1, "\t--- RADNIK 2, DEO 1, SLOJ 1, FARBA 2 sekundi", Kind::painting, 1, 1,
     2, 3},
    {2, "DEO 2 SLOJEVA 1 STIGAO ZA 2 sekundi", Kind::arrival, 2},
    {2, "\t--- RADNIK 1, STIZE DEO 2, SLOJ 1", Kind::waiting_worker, 2, 1, 1,
     4},
    {2, "\t--- RADNIK 1 JE ZAUZET, CEKA DEO 2"},
    {3, "\t--- DEO 1, SLOJ 1, SUSI 2 sekundi", Kind::drying, 1, 1, -1, 5},
    {3, "DEO 3 SLOJEVA 1 STIGAO ZA 3 sekundi", Kind::arrival, 3},
    {3, "\t--- RADNIK 2, STIZE DEO 3, SLOJ 1", Kind::waiting_worker, 3, 1, 2,
     3},
    {3, "\t--- RADNIK 2, DEO 3, SLOJ 1, FARBA 1 sekundi", Kind::painting, 3, 1,
     2, 4},
    {4, "\t--- DEO 0, SLOJ 1, SUSI 2 sekundi", Kind::drying, 0, 1, -1, 6},
    {4, "\t--- RADNIK 1, DEO 2, SLOJ 1, FARBA 2 sekundi", Kind::painting, 2, 1,
     1, 6},
    {4, "\t--- RADNIK 2 CEKA SUSARU, DEO 3", Kind::waiting_dryer, 3, 1, 2, 5},
    {5, "\t--- DEO 1, SLOJ 1, ZAVRSIO SUSENJE"},
    {5, "!!! DEO 1 ZAVRSEN CEO PROCES", Kind::done, 1},
    {5, "\t--- DEO 3, SLOJ 1, SUSI 2 sekundi", Kind::drying, 3, 1, -1, 7},
    {6, "\t--- DEO 0, SLOJ 1, ZAVRSIO SUSENJE"},
    {6, "\t--- DEO 2, SLOJ 1, SUSI 2 sekundi", Kind::drying, 2, 1, -1, 8},
    {6, "\t--- RADNIK 1, STIZE DEO 0, SLOJ 2", Kind::waiting_worker, 0, 2, 1,
     6},
    {6, "\t--- RADNIK 1, DEO 0, SLOJ 2, FARBA 3 sekundi", Kind::painting, 0, 2,
     1, 9},
    {7, "\t--- DEO 3, SLOJ 1, ZAVRSIO SUSENJE"},
    {7, "!!! DEO 3 ZAVRSEN CEO PROCES", Kind::done, 3},
    {8, "\t--- DEO 2, SLOJ 1, ZAVRSIO SUSENJE"},
    {8, "!!! DEO 2 ZAVRSEN CEO PROCES", Kind::done, 2},
    {8, "DEO 4 SLOJEVA 1 STIGAO ZA 8 sekundi", Kind::arrival, 4},
    {8, "\t--- RADNIK 1, STIZE DEO 4, SLOJ 1", Kind::waiting_worker, 4, 1, 1,
     9},
    {8, "\t--- RADNIK 1 JE ZAUZET, CEKA DEO 4"},
    {9, "\t--- DEO 0, SLOJ 2, SUSI 2 sekundi", Kind::drying, 0, 2, -1, 11},
    {9, "\t--- RADNIK 1, DEO 4, SLOJ 1, FARBA 1 sekundi", Kind::painting, 4, 1,
     1, 10},
    {10, "\t--- DEO 4, SLOJ 1, SUSI 2 sekundi", Kind::drying, 4, 1, -1, 11,
     true},
    {11, "\t--- DEO 0, SLOJ 2, ZAVRSIO SUSENJE"},
    {11, "!!! DEO 0 ZAVRSEN CEO PROCES", Kind::done, 0},
};

// The line in PARITY on which part 4 goes into the dryer.
std::size_t part_4_dries() {
    std::size_t i = 0;
    while (i < std::size(PARITY) &&
           std::string(PARITY[i].text) != "\t--- DEO 4, SLOJ 1, SUSI 2 sekundi")
        i++;
    return i;
}

// The parity run of PARITY, its times stretched by a factor, which the
// reading found to end before part 4 was done.
Run parity_run(double stretch = 1) {
    lab::Run run;
    run.shop = find_shop("parity");
    run.program = "/usr/bin/paintshop_parity";
    run.seed = 7;
    run.start = 1767225600; // 2026-01-01 00:00:00
    run.narrative.judgement = Judgement::exact;
    for (const Told &t : PARITY) {
        std::size_t i = run.narrative.lines.size();
        run.narrative.lines.push_back({t.text, t.at * stretch});
        if (!t.kind)
            continue;
        double end = t.end < 0 ? t.at : t.end;
        run.reading.events.push_back({*t.kind, t.part, 0, t.layer, t.worker,
                                      t.at * stretch, end * stretch, i, t.cut});
    }
    run.reading.fault_line = run.narrative.lines.size();
    run.reading.fault =
        broken(run.narrative, run.reading.fault_line, "part 4 never finished");
    run.lanes = lanes(*run.shop, run.reading.events);
    run.end = 11 * stretch;
    run.failed = true;
    run.verdict = run.reading.fault;
    return run;
}

std::vector<Event> intervals(const Run &run) {
    std::vector<Event> out;
    for (const Event &e : run.reading.events)
        if (!is_instant(e.kind))
            out.push_back(e);
    return out;
}

using Writer = void (*)(std::ostream &, const Run &);

std::string written(Writer write, const Run &run) {
    std::ostringstream out;
    write(out, run);
    return out.str();
}

// The files that the tests write, removed at the end unless a test failed,
// so that what it looked at can be looked at again.
class Scratch : public testing::Environment {
  public:
    static std::vector<std::string> &files() {
        static std::vector<std::string> all;
        return all;
    }

    void TearDown() override {
        if (!testing::UnitTest::GetInstance()->Passed()) {
            for (const std::string &f : files())
                std::fprintf(stderr, "kept %s\n", f.c_str());
            return;
        }
        for (const std::string &f : files())
            std::remove(f.c_str());
    }
};

testing::Environment *const scratch =
    testing::AddGlobalTestEnvironment(new Scratch);

// A file of the test's own, apart from those of other tests that run at the
// same time.
std::string temp_file(const std::string &suffix) {
    const testing::TestInfo *test =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." +
                       test->name() + "." + std::to_string(getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    std::string path = testing::TempDir() + "paintshop_lab_" + name + suffix;
    Scratch::files().push_back(path);
    return path;
}

std::string save(const std::string &text, const std::string &suffix) {
    std::string path = temp_file(suffix);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct Output {
    int status;
    std::string out;
};

// Runs a command through the shell; its standard error goes to the test's.
Output command(const std::string &line) {
    Output o{-1, ""};
    FILE *pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return o;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        o.out.append(buffer, n);
    int status = pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

void expect_program(const char *path) {
    ASSERT_EQ(access(path, X_OK), 0)
        << path << ": the test needs it (xmllint is in libxml2-utils, "
        << "rsvg-convert in librsvg2-bin)";
}

// The values of an attribute over the nodes that an XPath finds, in the
// order of the document. xmllint exits with 10 when it finds none.
std::vector<std::string> xpath(const std::string &file,
                               const std::string &nodes,
                               const std::string &attribute) {
    Output o = command(std::string(XMLLINT) + " --xpath \"" + nodes + "/@" +
                       attribute + "\" '" + file + "' 2>/dev/null");
    EXPECT_TRUE(o.status == 0 || o.status == 10) << nodes << "/@" << attribute;
    std::vector<std::string> values;
    std::string key = " " + attribute + "=\"";
    for (std::size_t at = o.out.find(key); at != std::string::npos;
         at = o.out.find(key, at)) {
        at += key.size();
        std::size_t end = o.out.find('"', at);
        values.push_back(o.out.substr(at, end - at));
    }
    return values;
}

// The text of the first node that an XPath finds, without the line end
// that xmllint adds.
std::string xpath_text(const std::string &file, const std::string &nodes) {
    std::string text = command(std::string(XMLLINT) + " --xpath \"string(" +
                               nodes + ")\" '" + file + "' 2>/dev/null")
                           .out;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The texts of the nodes that an XPath finds, in the order of the document;
// xmllint writes a line for each.
std::vector<std::string> xpath_texts(const std::string &file,
                                     const std::string &nodes) {
    Output o = command(std::string(XMLLINT) + " --xpath \"" + nodes +
                       "/text()\" '" + file + "' 2>/dev/null");
    EXPECT_TRUE(o.status == 0 || o.status == 10) << nodes;
    std::vector<std::string> texts;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line);
    return texts;
}

const char *const BARS =
    "//*[local-name()='rect'][contains(concat(' ',@class,' '),' bar ')]";
const char *const TICKS = "//*[local-name()='line'][@class='tick']";
const char *const FAULT_LINE = "//*[local-name()='line'][@class='fault']";
const char *const FAULT_TEXT = "//*[local-name()='text'][@class='fault']";

struct Bar {
    std::string kind;
    long part;
    double begin, end, x, y, width, height;
    std::string fill;
};

std::vector<Bar> bars(const std::string &file) {
    std::vector<std::string> c = xpath(file, BARS, "class"),
                             part = xpath(file, BARS, "data-part"),
                             begin = xpath(file, BARS, "data-begin"),
                             end = xpath(file, BARS, "data-end"),
                             x = xpath(file, BARS, "x"),
                             y = xpath(file, BARS, "y"),
                             width = xpath(file, BARS, "width"),
                             height = xpath(file, BARS, "height"),
                             fill = xpath(file, BARS, "fill");
    std::vector<Bar> out;
    for (std::size_t i = 0; i < c.size(); i++) {
        if (i >= part.size() || i >= begin.size() || i >= end.size() ||
            i >= x.size() || i >= y.size() || i >= width.size() ||
            i >= height.size() || i >= fill.size()) {
            ADD_FAILURE() << "bar " << i << " lacks an attribute";
            break;
        }
        out.push_back({c[i].substr(c[i].find(' ') + 1), std::stol(part[i]),
                       std::stod(begin[i]), std::stod(end[i]), std::stod(x[i]),
                       std::stod(y[i]), std::stod(width[i]),
                       std::stod(height[i]), fill[i]});
    }
    return out;
}

// Where the axis puts a time: x = left + t * scale, from its ticks at 0 and
// at the last of them.
struct Axis {
    double left = 0, scale = 0;
    std::vector<double> at, x;
};

Axis axis(const std::string &file) {
    Axis a;
    for (const std::string &s : xpath(file, TICKS, "data-at"))
        a.at.push_back(std::stod(s));
    for (const std::string &s : xpath(file, TICKS, "x1"))
        a.x.push_back(std::stod(s));
    EXPECT_GE(a.at.size(), 2u);
    EXPECT_EQ(a.at.size(), a.x.size());
    if (a.at.size() < 2 || a.at.size() != a.x.size())
        return a;
    EXPECT_EQ(a.at.front(), 0);
    a.left = a.x.front();
    a.scale = (a.x.back() - a.x.front()) / (a.at.back() - a.at.front());
    return a;
}

TEST(Svg, IsWellFormedXml) {
    expect_program(XMLLINT);
    std::string file = save(written(write_svg, parity_run()), ".svg");
    Output o = command(std::string(XMLLINT) + " --noout '" + file + "'");
    EXPECT_EQ(o.status, 0);
}

TEST(Svg, HasABarPerIntervalWhereItsTimesPutIt) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    std::string file = save(written(write_svg, run), ".svg");
    std::vector<Bar> found = bars(file);
    Axis a = axis(file);
    ASSERT_GT(a.scale, 0);

    std::multiset<std::tuple<std::string, long, double, double>> want, got;
    for (const Event &e : intervals(run))
        want.insert({name(e.kind), e.part, e.begin, e.end});
    for (const Bar &b : found) {
        got.insert({b.kind, b.part, b.begin, b.end});
        EXPECT_NEAR(b.x, a.left + b.begin * a.scale, 0.01)
            << b.kind << " of part " << b.part << " at " << b.begin;
        EXPECT_NEAR(b.width, (b.end - b.begin) * a.scale, 0.01)
            << b.kind << " of part " << b.part << " at " << b.begin;
    }
    EXPECT_EQ(got, want);

    // Each part has a row of its own, in the order of the parts.
    std::map<long, std::set<double>> rows;
    for (const Bar &b : found)
        rows[b.part].insert(b.y);
    double last = -1;
    for (const auto &[part, ys] : rows) {
        EXPECT_EQ(ys.size(), 1u) << "part " << part;
        EXPECT_GT(*ys.begin(), last) << "part " << part;
        last = *ys.begin();
    }
}

TEST(Svg, MarksTheInstantsAndTheCutInterval) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    std::string file = save(written(write_svg, run), ".svg");
    Axis a = axis(file);
    for (Kind kind : {Kind::arrival, Kind::done}) {
        std::string marks = std::string("//*[local-name()='circle'][@class="
                                        "'mark ") +
                            name(kind) + "']";
        std::vector<std::string> cx = xpath(file, marks, "cx");
        std::vector<std::string> part = xpath(file, marks, "data-part");
        std::vector<std::pair<long, double>> want, got;
        for (const Event &e : run.reading.events)
            if (e.kind == kind)
                want.push_back({e.part, a.left + e.begin * a.scale});
        for (std::size_t i = 0; i < cx.size() && i < part.size(); i++)
            got.push_back({std::stol(part[i]), std::stod(cx[i])});
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size()) << name(kind);
        for (std::size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].first, want[i].first) << name(kind);
            EXPECT_NEAR(got[i].second, want[i].second, 0.01) << name(kind);
        }
    }
    std::vector<std::string> cuts = xpath(
        file, "//*[@class='cut'][not(ancestor::*[@class='legend'])]", "d");
    EXPECT_EQ(cuts.size(), 1u) << "part 4's drying is cut off";
}

TEST(Svg, LabelsABarOnlyWhereTheLabelFits) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    std::string file = save(written(write_svg, run), ".svg");
    std::string texts = "//*[local-name()='text'][@class='on-bar']";
    std::vector<std::string> x = xpath(file, texts, "x"),
                             y = xpath(file, texts, "y"),
                             words = xpath_texts(file, texts);
    ASSERT_EQ(words.size(), x.size());
    std::vector<Bar> found = bars(file);
    for (const Bar &b : found) {
        std::vector<std::string> on;
        for (std::size_t i = 0; i < x.size() && i < y.size(); i++) {
            double tx = std::stod(x[i]), ty = std::stod(y[i]);
            if (tx >= b.x && tx <= b.x + b.width && ty >= b.y &&
                ty <= b.y + b.height)
                on.push_back(words[i]);
        }
        std::string what = b.kind + " of part " + std::to_string(b.part) +
                           " at " + std::to_string(b.begin);
        if (b.width < 12) {
            EXPECT_TRUE(on.empty()) << what;
            continue;
        }
        ASSERT_EQ(on.size(), 1u) << what;
        // The painting of part 0's second layer by worker 1, and part 3 by
        // worker 2, in bars wide enough to say so.
        if (b.kind == "painting" && b.part == 0 && b.begin == 6) {
            EXPECT_NE(on[0].find('1'), std::string::npos) << on[0];
            EXPECT_NE(on[0].find('2'), std::string::npos) << on[0];
        }
        if (b.kind == "painting" && b.part == 3) {
            EXPECT_NE(on[0].find('2'), std::string::npos) << on[0];
        }
    }
}

TEST(Svg, NamesTheStations) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    std::string file = save(written(write_svg, run), ".svg");
    std::string lanes = "//*[@class='lane']";
    std::vector<std::string> names = xpath(file, lanes, "data-lane"),
                             capacities = xpath(file, lanes, "data-capacity");
    ASSERT_EQ(names.size(), run.lanes.size());
    ASSERT_EQ(capacities.size(), run.lanes.size());
    for (std::size_t i = 0; i < run.lanes.size(); i++) {
        EXPECT_EQ(names[i], run.lanes[i].name);
        EXPECT_EQ(capacities[i], std::to_string(run.lanes[i].capacity));
    }
}

struct Title {
    const char *what;
    bool real;
    const char *replay; // the schedule replayed; none if empty
    const char *rule;   // broken by part 4 going into the dryer; none if empty
    const char *clock;  // what the title says of it
};

void PrintTo(const Title &t, std::ostream *out) {
    *out << t.what;
}

class SvgTitle : public testing::TestWithParam<Title> {};

// The title names the shop, the seed or the real clock, the start and the
// verdict, in the document's title and on the figure.
TEST_P(SvgTitle, NamesTheRun) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    run.real = GetParam().real;
    run.replay = GetParam().replay;
    run.failed = *GetParam().rule != '\0';
    run.verdict = run.failed
                      ? broken(run.narrative, part_4_dries(), GetParam().rule)
                      : "every rule holds";
    std::string file = save(written(write_svg, run), ".svg");
    std::string want = std::string("paintshop_parity \xc2\xb7 ") +
                       GetParam().clock + " \xc2\xb7 start 2026-01-01 00:00:00";
    std::string title = xpath_text(file, "/*/*[local-name()='title']");
    EXPECT_EQ(title, want + " \xc2\xb7 " + run.verdict);
    // The verdict may have a line of its own.
    std::string lines = "(//*[local-name()='text'][contains(@class,'title')])";
    std::string shown =
        xpath_text(file, lines + "[1]") + " " + xpath_text(file, lines + "[2]");
    EXPECT_NE(shown.find(want), std::string::npos) << shown;
    EXPECT_NE(shown.find(run.verdict), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SvgTitle,
    testing::Values(Title{"Simulated", false, "", "", "seed 7"},
                    Title{"Replayed", false, "a3bab", "", "replayed schedule"},
                    Title{"OnTheRealClock", true, "", "", "real clock"},
                    Title{"Failed", false, "", "too full", "seed 7"},
                    Title{"FailedAtLength", false, "",
                          "more than two parts are in the dryer", "seed 7"}),
    [](const testing::TestParamInfo<Title> &info) {
        return std::string(info.param.what);
    });

struct Span {
    double stretch; // of the parity run, which lasts 11 s
    double end;
};

// How the parameters show in the tests' names, which would otherwise hold
// their bytes, pointers among them.
void PrintTo(const Span &s, std::ostream *out) {
    *out << s.end << " s";
}

class SvgTicks : public testing::TestWithParam<Span> {};

// The ticks come at a step that one counts in easily, cover the run, and
// stay far enough apart for their labels.
TEST_P(SvgTicks, AreFewAndNiceAndApart) {
    expect_program(XMLLINT);
    lab::Run run = parity_run(GetParam().stretch);
    run.end = GetParam().end;
    std::string file = save(written(write_svg, run), ".svg");
    Axis a = axis(file);
    ASSERT_GE(a.at.size(), 4u);
    ASSERT_LE(a.at.size(), 15u);
    double step = a.at[1] - a.at[0];
    const std::set<double> nice = {1,   2,   5,   10,   20,   30,  60,
                                   120, 300, 600, 1200, 1800, 3600};
    EXPECT_EQ(nice.count(step), 1u) << step;
    std::vector<std::string> labels =
        xpath_texts(file, "//*[local-name()='text'][@class='tick']");
    ASSERT_EQ(labels.size(), a.at.size());
    for (std::size_t i = 0; i < a.at.size(); i++) {
        EXPECT_NEAR(a.at[i], i * step, 1e-9);
        EXPECT_EQ(std::stod(labels[i]), a.at[i]);
    }
    EXPECT_LE(a.at.back(), run.end);
    EXPECT_GT(a.at.back() + step, run.end);
    // A digit of the axis' labels is at most 8 units wide.
    for (std::size_t i = 1; i < a.x.size(); i++)
        EXPECT_GE(
            a.x[i] - a.x[i - 1],
            4.0 * static_cast<double>(labels[i - 1].size() + labels[i].size()) +
                8)
            << labels[i - 1] << " and " << labels[i];
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SvgTicks,
    testing::Values(Span{1, 11}, Span{20.0 / 11, 20}, Span{300.0 / 11, 300},
                    Span{3300.0 / 11, 3600}, Span{30000.0 / 11, 36000}),
    [](const testing::TestParamInfo<Span> &info) {
        return "Of" + std::to_string(static_cast<long>(info.param.end)) + "s";
    });

// A picture decoded to RGBA, a row after the other.
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char *at(unsigned x, unsigned y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

Picture rendered(const std::string &svg) {
    Picture p;
    std::string png = svg + ".png";
    Scratch::files().push_back(png);
    Output o = command(std::string(RSVG_CONVERT) + " -f png -o '" + png +
                       "' '" + svg + "'");
    EXPECT_EQ(o.status, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) {
        ADD_FAILURE() << png << ": " << image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << png << ": " << image.message;
        return p;
    }
    p.width = image.width;
    p.height = image.height;
    return p;
}

struct Rgb {
    int r, g, b;
};

Rgb colour(const std::string &hex) {
    unsigned v = static_cast<unsigned>(std::stoul(hex.substr(1), nullptr, 16));
    return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xff),
            static_cast<int>(v & 0xff)};
}

double distance(Rgb a, Rgb b) {
    return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b);
}

double lightness(Rgb c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// The share of the pixels inside a bar, away from its edges, that have its
// colour; a text on the bar takes the rest.
double share_of_colour(const Picture &p, const Bar &b, Rgb c) {
    long match = 0, all = 0;
    for (double y = b.y + 2; y < b.y + b.height - 2; y++)
        for (double x = b.x + 2; x < b.x + b.width - 2; x++) {
            const unsigned char *px =
                p.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
            all++;
            if (distance({px[0], px[1], px[2]}, c) < 12)
                match++;
        }
    return all == 0 ? 0 : static_cast<double>(match) / all;
}

TEST(Svg, DrawsEachKindInAColourOfItsOwn) {
    expect_program(XMLLINT);
    expect_program(RSVG_CONVERT);
    std::string file = save(written(write_svg, parity_run()), ".svg");
    Picture picture = rendered(file);
    ASSERT_EQ(picture.width, 1000u);
    long blank = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > 250 && picture.rgba[i + 1] > 250 &&
            picture.rgba[i + 2] > 250)
            blank++;
    EXPECT_LT(blank,
              static_cast<long>(picture.width * picture.height * 9 / 10));

    // The widest bar of each kind shows the colour that it declares.
    std::map<std::string, Bar> widest;
    for (const Bar &b : bars(file))
        if (widest.count(b.kind) == 0 || b.width > widest.at(b.kind).width)
            widest[b.kind] = b;
    ASSERT_EQ(widest.size(), 4u);
    for (const auto &[kind, b] : widest) {
        ASSERT_LE(b.x + b.width, picture.width) << kind;
        EXPECT_GT(share_of_colour(picture, b, colour(b.fill)), 0.6) << kind;
    }
    // The colours are far apart, and a part that waits is drawn lighter
    // than one that is being worked on.
    for (const auto &[k1, b1] : widest)
        for (const auto &[k2, b2] : widest)
            if (k1 < k2) {
                EXPECT_GT(distance(colour(b1.fill), colour(b2.fill)), 60)
                    << k1 << " and " << k2;
            }
    EXPECT_GT(lightness(colour(widest.at("waiting_worker").fill)),
              lightness(colour(widest.at("painting").fill)) + 40);
    EXPECT_GT(lightness(colour(widest.at("waiting_dryer").fill)),
              lightness(colour(widest.at("drying").fill)) + 40);
}

struct Fault {
    const char *what;
    const char *rule; // none if empty
    std::size_t line;
    bool drawn; // the line is there to draw
};

void PrintTo(const Fault &f, std::ostream *out) {
    *out << f.what;
}

class SvgFault : public testing::TestWithParam<Fault> {};

// A broken rule is drawn as a red line at the time of the line that broke
// it, with the rule beside it.
TEST_P(SvgFault, IsARedLineAtItsTime) {
    expect_program(XMLLINT);
    expect_program(RSVG_CONVERT);
    lab::Run run = parity_run();
    const Fault &f = GetParam();
    run.reading.fault =
        *f.rule == '\0' ? "" : broken(run.narrative, f.line, f.rule);
    run.reading.fault_line = f.line;
    run.failed = !run.reading.fault.empty();
    run.verdict = run.failed ? run.reading.fault : "every rule holds";
    std::string file = save(written(write_svg, run), ".svg");
    Axis a = axis(file);
    std::vector<std::string> x = xpath(file, FAULT_LINE, "x1");
    ASSERT_EQ(x.size(), GetParam().drawn ? 1u : 0u);
    EXPECT_EQ(xpath_text(file, FAULT_TEXT), run.reading.fault);
    if (!GetParam().drawn)
        return;
    double at = run.narrative.lines[GetParam().line].at;
    EXPECT_NEAR(std::stod(x[0]), a.left + at * a.scale, 0.01);

    // Down the line, over the parts' rows, the picture is red.
    Picture picture = rendered(file);
    std::vector<Bar> found = bars(file);
    ASSERT_FALSE(found.empty());
    double top = found.front().y, bottom = top;
    for (const Bar &b : found)
        bottom = std::max(bottom, b.y + b.height);
    long red = 0, all = 0;
    for (double y = top; y < bottom; y++) {
        int most = 0;
        for (int dx = -1; dx <= 1; dx++) {
            const unsigned char *px =
                picture.at(static_cast<unsigned>(std::stod(x[0]) + dx),
                           static_cast<unsigned>(y));
            most = std::max(most, px[0] - (px[1] + px[2]) / 2);
        }
        all++;
        if (most > 80)
            red++;
    }
    EXPECT_GT(red, all * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SvgFault,
    testing::Values(Fault{"InRange", "more than two parts are in the dryer",
                          part_4_dries(), true},
                    Fault{"AtTheEnd", "part 4 never finished",
                          std::size(PARITY), false},
                    Fault{"None", "", 0, false}),
    [](const testing::TestParamInfo<Fault> &info) {
        return std::string(info.param.what);
    });

const char *const EVIDENCE_LINE = "//*[local-name()='line'][@class='evidence']";

const char *const ACCESS_LINE =
    "//*[local-name()='line'][@class='evidence access']";

struct Moment {
    const char *what;
    bool rule;                      // a rule broken at part 4's drying
    std::vector<std::size_t> cited; // the lines the rule rests on
    double at;                      // where the red line is, in seconds
    std::size_t dashed;             // the first cited lines, dashed
    // A data race that the record marks at `at`, with its accesses at
    // these times; none if empty.
    std::vector<double> accesses = {};
};

// A race between part 3's painting and part 0's drying, as the runtime
// reports it, at 4 s.
const char *const RACE =
    "data race at 4 s on susara: a write by thread 4 and a read by thread 1, "
    "neither before the other";

// The run made a data race's at `at`, with accesses at these times.
void race_at(lab::Run &run, double at, const std::vector<double> &accesses) {
    run.outcome = Outcome::race;
    run.verdict = RACE;
    run.races = {{at, "1", "on susara"}};
    for (double t : accesses)
        run.accesses.push_back(
            {"read by thread 1 at " + seconds_text(t) + " s, in farbaj (x.c:3)",
             t});
}

void PrintTo(const Moment &m, std::ostream *out) {
    *out << m.what;
}

class SvgMoment : public testing::TestWithParam<Moment> {};

// The moment of a failure is marked whatever it was: a deadlock, which
// broke no rule of the narrative, at the run's end, with its verdict; a
// broken rule at its line, with the lines that it cites dashed.
TEST_P(SvgMoment, IsMarkedWithTheLinesItRestsOn) {
    expect_program(XMLLINT);
    const Moment &m = GetParam();
    lab::Run run = parity_run();
    run.reading.fault.clear();
    run.verdict = "paintshop_sim: deadlock at 11 s: no thread can run";
    if (m.rule) {
        run.reading.fault_line = part_4_dries();
        run.reading.fault = broken(run.narrative, part_4_dries(),
                                   "more than two parts are in the dryer");
        run.verdict = run.reading.fault;
    }
    run.reading.evidence = m.cited;
    if (!m.accesses.empty())
        race_at(run, m.at, m.accesses);
    std::string file = save(written(write_svg, run), ".svg");
    Axis a = axis(file);
    std::vector<std::string> x = xpath(file, FAULT_LINE, "x1");
    ASSERT_EQ(x.size(), 1u);
    EXPECT_NEAR(std::stod(x[0]), a.left + m.at * a.scale, 0.01);
    EXPECT_EQ(xpath_text(file, FAULT_TEXT), run.verdict);
    std::vector<std::string> dashed = xpath(file, EVIDENCE_LINE, "x1");
    ASSERT_EQ(dashed.size(), m.dashed);
    for (std::size_t k = 0; k < dashed.size(); k++)
        EXPECT_NEAR(std::stod(dashed[k]),
                    a.left + run.narrative.lines[m.cited[k]].at * a.scale,
                    0.01);
    std::vector<std::string> accesses = xpath(file, ACCESS_LINE, "x1");
    ASSERT_EQ(accesses.size(), m.accesses.size());
    for (std::size_t k = 0; k < accesses.size(); k++)
        EXPECT_NEAR(std::stod(accesses[k]), a.left + m.accesses[k] * a.scale,
                    0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SvgMoment,
    testing::Values(Moment{"Deadlock", false, {}, 11, 0},
                    Moment{"RuleCitingTwoLines", true, {2, 12}, 10, 2},
                    Moment{
                        "CitedLineBeyondTheNarrative", true, {12, 999}, 10, 1},
                    Moment{"DataRace", false, {}, 4, 0, {2.5, 4}}),
    [](const testing::TestParamInfo<Moment> &info) {
        return std::string(info.param.what);
    });

// A line that is no text of the shop's: XML's own characters, a tab, a
// control character, bytes that are not UTF-8 and a cut sequence.
const std::string STRANGE = "\t\"<&>' \x01 \xff\xfe \xe2\x82";

// The parity run with part 4's drying line STRANGE, the rule that it
// broke.
Run strange_run() {
    lab::Run run = parity_run();
    run.narrative.lines[part_4_dries()].text = STRANGE;
    run.reading.fault_line = part_4_dries();
    run.reading.fault = broken(run.narrative, part_4_dries(), "not a line");
    run.verdict = run.reading.fault;
    return run;
}

TEST(Svg, EscapesEveryByteOfTheNarrative) {
    expect_program(XMLLINT);
    lab::Run run = strange_run();
    std::string file = save(written(write_svg, run), ".svg");
    Output o = command(std::string(XMLLINT) + " --noout '" + file + "'");
    ASSERT_EQ(o.status, 0);
    // The verdict shows the line escaped, as every message does, and XML's
    // own characters come back from the picture as they were.
    const std::string shown = "\"\\t\"<&>' \\x01 \\xff\\xfe \\xe2\\x82\"";
    std::string text = xpath_text(file, FAULT_TEXT);
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    std::string title = xpath_text(file, "/*/*[local-name()='title']");
    EXPECT_NE(title.find(shown), std::string::npos) << title;
}

// A program that check found to fail at schedule `at` with this run, made
// small, and a remark.
lab::Checked failed_check(const std::string &program, const lab::Run &run,
                          long at, const std::string &remark) {
    lab::Checked c;
    c.program = program;
    c.path = program;
    c.shop = run.shop;
    c.finding.verdict = lab::Finding::Verdict::failed;
    c.finding.schedules = c.finding.failed_at = at;
    c.finding.shrunk = run;
    c.finding.remarks = {remark};
    return c;
}

// check's page, of a program whose name and narrative hold XML's own
// characters and bytes that are not UTF-8, is well-formed all the same,
// and gives them back as the report has them.
TEST(Html, EscapesEveryByteOfTheNameAndTheNarrative) {
    expect_program(XMLLINT);
    lab::Run run = strange_run();
    run.schedule = "a3b";
    lab::Checked c = failed_check("./<&>/paintshop_parity", run, 3,
                                  "a remark <b>with</b> & markup");
    std::ostringstream page;
    lab::write_html(page, {c}, 60);
    std::string file = save(page.str(), ".html");
    Output o = command(std::string(XMLLINT) + " --noout '" + file + "'");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(xpath_text(file, "//*[local-name()='td'][@class='program']"),
              c.program);
    EXPECT_EQ(xpath_text(file, "//*[local-name()='ul'][@class='remarks']/*"),
              c.finding.remarks[0]);
    std::string fault =
        xpath_text(file, "//*[local-name()='li'][@class='fault']");
    EXPECT_NE(fault.find("\t\"<&>' "), std::string::npos) << fault;
    // The timeline is inside the page, in its own namespace.
    EXPECT_EQ(xpath(file, "//*[local-name()='svg']", "width").size(), 1u);
}

// check's report of a failure: its row, the narrative up to the line that
// broke the rule with that line and those it cites marked, the values of
// the run's scripted draws, the remarks and both replays.
TEST(Report, MarksTheFaultAndTheLinesItCitesAndGivesTheDraws) {
    lab::Run run = parity_run();
    run.reading.fault_line = part_4_dries();
    run.reading.fault = broken(run.narrative, part_4_dries(),
                               "more than two parts are in the dryer");
    run.reading.evidence = {2, 12};
    run.verdict = run.reading.fault;
    run.schedule = "a3b";
    run.rand = draw_scripts(*run.shop).front().text();
    lab::Checked c = failed_check("mine/paintshop_parity", run, 7, "a remark");
    std::ostringstream out;
    lab::write_report(out, {c}, 60);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_GE(lines.size(), 2u);
    // Each column as wide as its widest field or its head.
    EXPECT_EQ(lines[0],
              "program                shop    verdict  schedules    at  "
              "first failure");
    EXPECT_EQ(lines[1],
              "mine/paintshop_parity  parity  FAILED           7  10 s  " +
                  run.verdict);
    std::vector<std::string> marked;
    size_t plain = 0;
    for (const std::string &l : lines)
        if (l.rfind("  > ", 0) == 0 || l.rfind("  * ", 0) == 0)
            marked.push_back(l);
        else if (l.rfind("     ", 0) == 0)
            plain++;
    ASSERT_EQ(marked.size(), 3u) << out.str();
    EXPECT_EQ(marked[0], "  * " + shown(run, run.narrative.lines[2], false));
    EXPECT_EQ(marked[1], "  * " + shown(run, run.narrative.lines[12], false));
    EXPECT_EQ(marked[2],
              "  > " + shown(run, run.narrative.lines[part_4_dries()], false));
    // Every line up to the fault, and none after it.
    EXPECT_EQ(plain + marked.size(), part_4_dries() + 1);
    EXPECT_NE(out.str().find("  Scripted draws: " +
                             script_values(*run.shop, run.rand) + "\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  Remark: a remark\n"), std::string::npos);
    EXPECT_NE(out.str().find("  Replay it:  paintshop_lab run "
                             "mine/paintshop_parity --start=@1767225600 "
                             "--replay=a3b"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  or alone:   paintshop_sim --start=@1767225600 "
                             "--replay=a3b "),
              std::string::npos)
        << out.str();
}

// check's report of a data race: its row at the race's moment, the race
// as the runtime reports it, and its two accesses under it, on the page
// too.
TEST(Report, GivesADataRaceWithItsAccesses) {
    lab::Run run = parity_run();
    run.reading.fault.clear();
    race_at(run, 4, {2.5, 4});
    run.schedule = "a3b";
    lab::Checked c = failed_check("mine/paintshop_parity", run, 1, "a remark");
    std::ostringstream out;
    lab::write_report(out, {c}, 60);
    EXPECT_NE(out.str().find("mine/paintshop_parity  parity  FAILED          "
                             " 1  4 s  " +
                             std::string(RACE) + "\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\n  " + std::string(RACE) +
                             "\n"
                             "  The accesses that race:\n"
                             "    " +
                             run.accesses[0].text + "\n    " +
                             run.accesses[1].text + "\n"),
              std::string::npos)
        << out.str();

    expect_program(XMLLINT);
    std::ostringstream page;
    lab::write_html(page, {c}, 60);
    std::string file = save(page.str(), ".html");
    std::string first =
        xpath_text(file, "(//*[local-name()='ul'][@class='accesses']/*)[1]");
    std::string second =
        xpath_text(file, "(//*[local-name()='ul'][@class='accesses']/*)[2]");
    EXPECT_EQ(first, run.accesses[0].text);
    EXPECT_EQ(second, run.accesses[1].text);
}

// A rule broken by a line of 100 KB, which the verdict holds whole: the
// picture is drawn, well-formed, with the rule's words cut to the page.
TEST(Svg, DrawsAVerdictOfAHundredKilobytes) {
    expect_program(XMLLINT);
    lab::Run run = parity_run();
    run.reading.fault_line = part_4_dries();
    run.reading.fault =
        "line 35: not a line: \"" + std::string(102400, 'x') + "\"";
    run.verdict = run.reading.fault;
    std::string file = save(written(write_svg, run), ".svg");
    ASSERT_EQ(command(std::string(XMLLINT) + " --noout '" + file + "'").status,
              0);
    std::string text = xpath_text(file, FAULT_TEXT);
    EXPECT_EQ(text.rfind("line 35: not a line: \"xxx", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "x\xe2\x80\xa6") << text;
    EXPECT_LT(text.size(), 200u) << text;
}

// The chart of a comparison draws the spreads that its table prints: the
// median of an even count of waits is the mean of the two middle ones, in
// the words beside the box and in the bar across it, which is as far from
// the box's ends as the median is from the quartiles.
TEST(Chart, DrawsTheTablesMedianOfAnEvenCount) {
    expect_program(XMLLINT);
    RunFigures run;
    run.worker_waits = {4, 1, 3, 2};
    run.dryer_waits = {0, 6, 1, 5, 8, 2};
    ShopFigures figures = summarise({run});
    std::ostringstream out;
    write_chart(out, {find_shop("parity")}, {figures}, 1, 0);
    std::string file = save(out.str(), ".svg");
    ASSERT_EQ(command(std::string(XMLLINT) + " --noout '" + file + "'").status,
              0);
    const Spread *spreads[] = {&figures.worker_wait, &figures.dryer_wait};
    for (int panel = 1; panel <= 2; panel++) {
        const Spread &s = *spreads[panel - 1];
        SCOPED_TRACE("panel " + std::to_string(panel));
        auto nth = [&](const std::string &nodes) {
            return "(" + nodes + ")[" + std::to_string(panel) + "]";
        };
        std::string words =
            xpath_text(file, nth("//*[local-name()='text'][starts-with(., "
                                 "'median')]"));
        std::ostringstream want;
        want << "median " << s.median << " ";
        EXPECT_EQ(words.rfind(want.str(), 0), 0u) << words;
        std::string box = nth("//*[local-name()='rect'][@class='box']");
        double x = std::stod(xpath_text(file, box + "/@x"));
        double width = std::stod(xpath_text(file, box + "/@width"));
        double bar = std::stod(xpath_text(
            file, nth("//*[local-name()='line'][@stroke-width='3']") + "/@x1"));
        ASSERT_GT(s.q3, s.q1);
        EXPECT_NEAR(bar, x + width * (s.median - s.q1) / (s.q3 - s.q1), 0.02);
    }
}

TEST(Trace, ParsesAsTheChromeTraceFormat) {
    lab::Run run = parity_run();
    json trace = json::parse(written(write_trace, run));
    EXPECT_EQ(trace.at("displayTimeUnit"), "ms");
    const json &other = trace.at("otherData");
    EXPECT_EQ(other.at("shop"), "paintshop_parity");
    EXPECT_EQ(other.at("seed"), 7);
    EXPECT_EQ(other.at("start"), "2026-01-01 00:00:00");
    EXPECT_EQ(other.at("verdict"), run.verdict);
    EXPECT_FALSE(other.contains("replay"));
    const json &events = trace.at("traceEvents");
    ASSERT_TRUE(events.is_array());
    for (const json &e : events) {
        EXPECT_EQ(e.at("pid"), 1) << e;
        EXPECT_TRUE(e.at("name").is_string()) << e;
        if (e.at("ph") != "M") {
            EXPECT_TRUE(e.at("ts").is_number_integer()) << e;
        }
    }
}

// The events of a phase in a trace.
std::vector<json> phase(const json &trace, const std::string &ph) {
    std::vector<json> out;
    for (const json &e : trace.at("traceEvents"))
        if (e.at("ph") == ph)
            out.push_back(e);
    return out;
}

// A replayed run was not drawn from its seed: the trace gives the schedule
// in the seed's place.
TEST(Trace, GivesTheScheduleOfAReplayedRun) {
    lab::Run run = parity_run();
    run.replay = "a3bab";
    const json other = json::parse(written(write_trace, run)).at("otherData");
    EXPECT_EQ(other.at("replay"), "a3bab");
    EXPECT_FALSE(other.contains("seed"));
}

TEST(Trace, NamesAThreadForEachPart) {
    lab::Run run = parity_run();
    json trace = json::parse(written(write_trace, run));
    std::map<std::string, std::map<long, json>> meta;
    for (const json &e : phase(trace, "M")) {
        long tid = e.at("tid");
        EXPECT_EQ(meta[e.at("name")].count(tid), 0u) << e;
        meta[e.at("name")][tid] = e.at("args");
    }
    EXPECT_EQ(meta["process_name"][0].at("name"), "paintshop_parity");
    ASSERT_EQ(meta["thread_name"].size(), 5u);
    ASSERT_EQ(meta["thread_sort_index"].size(), 5u);
    for (long p = 0; p < 5; p++) {
        EXPECT_EQ(meta["thread_name"][p + 1].at("name"),
                  "part " + std::to_string(p));
        EXPECT_EQ(meta["thread_sort_index"][p + 1].at("sort_index"), p);
    }
}

long long micros(double seconds) {
    return std::llround(seconds * 1e6);
}

TEST(Trace, HasASliceForEachIntervalAndAnInstantForEachMoment) {
    lab::Run run = parity_run();
    json trace = json::parse(written(write_trace, run));
    using Slice = std::tuple<long, std::string, long long, long long, int, int,
                             int, bool>;
    std::multiset<Slice> want, got;
    for (const Event &e : intervals(run))
        want.insert({e.part + 1, name(e.kind), micros(e.begin),
                     micros(e.end) - micros(e.begin), e.layer, e.worker,
                     e.cycle, e.cut});
    for (const json &e : phase(trace, "X")) {
        const json &args = e.at("args");
        got.insert({e.at("tid").get<long>(), e.at("name").get<std::string>(),
                    e.at("ts").get<long long>(), e.at("dur").get<long long>(),
                    args.at("layer").get<int>(), args.value("worker", -1),
                    args.at("cycle").get<int>(), args.at("cut").get<bool>()});
    }
    EXPECT_EQ(got, want);

    std::multiset<std::tuple<long, std::string, long long>> moments, marks;
    for (const Event &e : run.reading.events)
        if (is_instant(e.kind))
            moments.insert({e.part + 1, name(e.kind), micros(e.begin)});
    for (const json &e : phase(trace, "i"))
        if (e.value("cat", "") == "part") {
            EXPECT_EQ(e.at("s"), "t") << e;
            marks.insert({e.at("tid").get<long>(),
                          e.at("name").get<std::string>(),
                          e.at("ts").get<long long>()});
        }
    EXPECT_EQ(marks, moments);
}

TEST(Trace, CountsEachStationAtEveryChange) {
    lab::Run run = parity_run();
    json trace = json::parse(written(write_trace, run));
    std::map<std::string, std::vector<std::pair<long long, int>>> want, got;
    for (const Lane &lane : run.lanes)
        for (const Level &l : lane.levels)
            want[lane.name].push_back({micros(l.at), l.count});
    for (const json &e : phase(trace, "C"))
        got[e.at("name")].push_back({e.at("ts"), e.at("args").at("count")});
    EXPECT_EQ(got, want);
    EXPECT_EQ(want.size(), 3u) << "workers 1 and 2 and the dryer";
}

TEST(Trace, ShowsEveryLineOfTheNarrativeAsValidUtf8) {
    lab::Run run = parity_run();
    run.narrative.lines[part_4_dries()].text = STRANGE;
    std::string text = written(write_trace, run);
    json trace;
    ASSERT_NO_THROW(trace = json::parse(text));
    std::map<long, std::string> lines;
    for (const json &e : phase(trace, "i"))
        if (e.value("cat", "") == "narrative") {
            const json &args = e.at("args");
            EXPECT_EQ(e.at("name"), args.at("text")) << e;
            lines[args.at("line")] = args.at("text");
        }
    ASSERT_EQ(lines.size(), run.narrative.lines.size());
    for (std::size_t i = 0; i < run.narrative.lines.size(); i++) {
        if (i == part_4_dries())
            continue;
        EXPECT_EQ(lines[i + 1], run.narrative.lines[i].text) << i;
    }
    std::string strange = lines[part_4_dries() + 1];
    EXPECT_EQ(strange.rfind("\t\"<&>' \x01 ", 0), 0u) << strange;
    EXPECT_NE(strange.find("\xef\xbf\xbd"), std::string::npos) << strange;
}

// The lines of a CSV text, without their CRLF; a line that lacks one fails.
std::vector<std::string> records(const std::string &text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos;
         from = end + 2)
        out.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "the last line ends in CRLF";
    return out;
}

TEST(Csv, HasTheHeaderAndARowPerEventInTheirOrder) {
    lab::Run run = parity_run();
    std::vector<std::string> rows = records(written(write_csv, run));
    ASSERT_EQ(rows.size(), run.reading.events.size() + 1);
    EXPECT_EQ(rows[0], "part,cycle,kind,layer,worker,begin,end,cut");
    for (std::size_t i = 0; i < run.reading.events.size(); i++) {
        const Event &e = run.reading.events[i];
        std::string start = std::to_string(e.part) + ",0," + name(e.kind) + ",";
        EXPECT_EQ(rows[i + 1].rfind(start, 0), 0u) << rows[i + 1];
    }
    const std::set<std::string> some = {
        "0,0,arrival,0,,1,1,0",
        "0,0,painting,2,1,6,9,0",
        "3,0,waiting_dryer,1,2,4,5,0",
        "4,0,drying,1,,10,11,1",
    };
    for (const std::string &row : some)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
}

struct Time {
    const char *what;
    double seconds;
    const char *text;
};

void PrintTo(const Time &t, std::ostream *out) {
    *out << t.what;
}

class CsvTime : public testing::TestWithParam<Time> {};

TEST_P(CsvTime, HasAtMostNineDecimalsAndNoTrailingZeros) {
    lab::Run run;
    run.reading.events.push_back(
        {Kind::painting, 2, 1, 3, 0, GetParam().seconds, 7.25, 4, false});
    std::vector<std::string> rows = records(written(write_csv, run));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1],
              std::string("2,1,painting,3,0,") + GetParam().text + ",7.25,0");
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, CsvTime,
    testing::Values(Time{"Whole", 4, "4"}, Time{"Half", 4.5, "4.5"},
                    Time{"Zero", 0, "0"}, Time{"Third", 1.0 / 3, "0.333333333"},
                    Time{"BelowANanosecond", 2.0000000004, "2"},
                    Time{"ANanosecond", 0.000000001, "0.000000001"},
                    Time{"Large", 1234567.125, "1234567.125"}),
    [](const testing::TestParamInfo<Time> &info) {
        return std::string(info.param.what);
    });

struct Field {
    const char *what;
    const char *field;
    const char *written;
};

void PrintTo(const Field &f, std::ostream *out) {
    *out << f.what;
}

class CsvField : public testing::TestWithParam<Field> {};

TEST_P(CsvField, IsQuotedWhenItMustBe) {
    EXPECT_EQ(csv_field(GetParam().field), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4180, CsvField,
    testing::Values(Field{"Plain", "painting", "painting"},
                    Field{"Empty", "", ""}, Field{"Comma", "a,b", "\"a,b\""},
                    Field{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                    Field{"LineFeed", "two\nlines", "\"two\nlines\""},
                    Field{"CarriageReturn", "cr\r", "\"cr\r\""},
                    Field{"TabAndSpace", "tab\tand space", "tab\tand space"}),
    [](const testing::TestParamInfo<Field> &info) {
        return std::string(info.param.what);
    });

struct Named {
    const char *what;
    Writer write;
};

void PrintTo(const Named &n, std::ostream *out) {
    *out << n.what;
}

class Writers : public testing::TestWithParam<Named> {};

// Two runs alike give the same bytes, whatever the stream's locale. A long
// run, and a part in its 1234th cycle, make numbers that a locale would
// group; part 4 is in it.
TEST_P(Writers, WriteTheSameBytesForTheSameRun) {
    lab::Run one = parity_run(300), other = parity_run(300);
    for (lab::Run *run : {&one, &other})
        for (Event &e : run->reading.events)
            if (e.part == 4)
                e.cycle = 1234;
    std::string first = written(GetParam().write, one);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, written(GetParam().write, other));
    // The stream's locale, and the global one that new streams take.
    std::locale grouping(std::locale::classic(), new Grouping);
    std::ostringstream german;
    german.imbue(grouping);
    std::locale before = std::locale::global(grouping);
    GetParam().write(german, one);
    std::locale::global(before);
    EXPECT_EQ(german.str(), first);
}

INSTANTIATE_TEST_SUITE_P(Three, Writers,
                         testing::Values(Named{"Svg", write_svg},
                                         Named{"Trace", write_trace},
                                         Named{"Csv", write_csv}),
                         [](const testing::TestParamInfo<Named> &info) {
                             return std::string(info.param.what);
                         });

// An interval that no line ended yet lasts to the end of the run, cut off.
TEST(Writers, DrawAnOpenIntervalToTheEndOfTheRun) {
    lab::Run run = parity_run();
    run.reading.events.push_back(
        {Kind::waiting_worker, 1, 1, 1, 2, 9, -1, 20, false});
    run.end = 12;
    std::vector<std::string> rows = records(written(write_csv, run));
    EXPECT_EQ(rows.back(), "1,1,waiting_worker,1,2,9,,0");

    json trace = json::parse(written(write_trace, run));
    std::vector<json> open;
    for (const json &e : phase(trace, "X"))
        if (e.at("args").at("cycle") == 1)
            open.push_back(e);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].at("ts"), 9000000);
    EXPECT_EQ(open[0].at("dur"), 3000000);
    EXPECT_EQ(open[0].at("args").at("cut"), true);

    expect_program(XMLLINT);
    std::string file = save(written(write_svg, run), ".svg");
    std::vector<std::string> ends =
        xpath(file, std::string(BARS) + "[@data-cycle='1']", "data-end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(std::stod(ends[0]), 12);
}

} // namespace
} // namespace paintshop::lab
