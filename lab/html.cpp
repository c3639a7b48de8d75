/*
 * Builds the page through one Svg writer that the writing helpers share, so each helper must close
 * what it opens before the next one writes. write_html makes the head, then the body: table gives
 * every program a row, and explanation adds a section where there is more to tell. Both take their
 * words from row_of, so a row and its section agree on the verdict and its class. A failure's
 * timeline is drawn by write_svg into a string and set into the page as markup.
 */
#include "html.hpp"

#include "draw.hpp"
#include "svg.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab {

namespace {

using draw::Svg;

// The selectors repeat class names written further down: row_class gives failed, kept and
// not-checked, and explanation gives rule, narrative, fault and cited. A name changed in one place
// alone loses its style.
const char *const STYLE = R"(
body { font-family: sans-serif; color: #222222; margin: 2em; max-width: 72em; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #cccccc; padding: 0.3em 0.8em; text-align: left; vertical-align: top; }
td.number { text-align: right; white-space: nowrap; }
tr.failed td.verdict { color: #c00000; font-weight: bold; }
tr.kept td.verdict { color: #1a7a3a; }
tr.not-checked td.verdict { color: #8a6d00; }
section { margin-top: 2.5em; }
p.rule { color: #c00000; font-weight: bold; }
ol.narrative { font-family: monospace; list-style: none; padding-left: 0; }
ol.narrative li { white-space: pre-wrap; padding: 0 0.4em; }
ol.narrative li.fault { background: #f8d0d0; }
ol.narrative li.cited { background: #fbe9e9; }
pre { background: #f4f4f4; padding: 0.5em; white-space: pre-wrap; word-break: break-all; }
div.timeline svg { max-width: 100%; height: auto; }
)";

// Matches the exact words that row_of puts in the verdict; other words count as kept. The hyphen
// is needed because a space in a class attribute would make two classes.
const char *row_class(const Row &r) {
    return r.verdict == "FAILED"        ? "failed"
           : r.verdict == "not checked" ? "not-checked"
                                        : "kept";
}

// A timeline as this page holds it: the picture without its XML
// declaration, which only a document's start may have.
std::string inline_svg(const Run &run) {
    std::ostringstream picture;
    write_svg(picture, run);
    std::string text = picture.str();
    // Takes the declaration to fill the first line. With no line end after it, find gives npos,
    // npos + 1 wraps to 0, and nothing is erased.
    if (text.rfind("<?xml", 0) == 0)
        text.erase(0, text.find('\n') + 1);
    return text;
}

// The cells follow the order of the headings, so a column must be changed in both places. limit
// only reaches the replay command in the row, which this table leaves out.
void table(Svg &page, const std::vector<Checked> &checked, double limit) {
    page.open("table", {{"id", "verdicts"}});
    page.open("tr", {});
    for (const char *head :
         {"program", "shop", "verdict", "schedules", "first failure", "at"})
        page.element("th", {}, head);
    page.close();
    for (const Checked &c : checked) {
        Row r = row_of(c, limit);
        page.open("tr", {{"class", row_class(r)}, {"data-program", r.program}});
        page.element("td", {{"class", "program"}}, r.program);
        page.element("td", {{"class", "shop"}}, r.shop);
        page.element("td", {{"class", "verdict"}}, r.verdict);
        page.element("td", {{"class", "number"}}, r.schedules);
        page.element("td", {{"class", "failure"}}, r.failure);
        page.element("td", {{"class", "number"}}, r.at);
        page.close();
    }
    page.close();
}

// A list under its heading, of a class; nothing if it is empty.
void items(Svg &page, const char *heading, const char *kind,
           const std::vector<std::string> &texts) {
    if (texts.empty())
        return;
    page.element("h3", {}, heading);
    page.open("ul", {{"class", kind}});
    for (const std::string &text : texts)
        page.element("li", {}, text);
    page.close();
}

void explanation(Svg &page, const Checked &c, double limit) {
    const Finding &f = c.finding;
    // The variable hides the function of the same name even in its own initialiser, hence lab::.
    bool failed = lab::failed(c);
    if (!failed && f.verdict != Finding::Verdict::not_checked &&
        f.remarks.empty())
        return;
    Row r = row_of(c, limit);
    page.open("section",
              {{"class", row_class(r)}, {"data-program", c.program}});
    page.element("h2", {}, c.program + " (" + c.shop->name + "): " + r.verdict);
    if (f.verdict == Finding::Verdict::not_checked)
        page.element("p", {{"class", "reason"}}, f.reason);
    if (failed) {
        // explain and failing_run dereference the run that was found, so they may be called only
        // where failed(c) is true.
        Explanation e = explain(c, limit);
        page.element("p", {},
                     "At schedule " + std::to_string(f.failed_at) + ":");
        page.element("p", {{"class", "rule"}}, e.rule);
        items(page, "The accesses that race", "accesses", e.accesses);
        page.element("h3", {}, "The narrative up to the failure");
        page.open("ol", {{"class", "narrative"}});
        // STYLE has no rule for the class line, so unmarked lines keep the list's plain look.
        for (const Explanation::Line &l : e.narrative)
            page.element(
                "li",
                {{"class", l.mark == Explanation::Mark::fault   ? "fault"
                           : l.mark == Explanation::Mark::cited ? "cited"
                                                                : "line"}},
                l.text);
        page.close();
        if (!e.draws.empty())
            page.element("p", {{"class", "draws"}},
                         "Scripted draws: " + e.draws);
        if (!e.shrunk.empty())
            page.element("p", {{"class", "shrunk"}}, e.shrunk);
        page.open("div", {{"class", "timeline"}});
        // The picture shows the same run that explain tells of. It is markup and not text, so it
        // goes in by raw.
        page.raw(inline_svg(failing_run(c)));
        page.close();
        page.element("h3", {}, "Replay it");
        page.element("pre", {{"class", "replay"}}, e.lab_replay);
        page.element("p", {}, "or with paintshop_sim alone:");
        page.element("pre", {{"class", "replay"}}, e.sim_replay);
    }
    items(page, "Remarks", "remarks", f.remarks);
    page.close();
}

} // namespace

void write_html(std::ostream &out, const std::vector<Checked> &checked,
                double limit) {
    Svg page({"html", "http://www.w3.org/1999/xhtml", "html"},
             {{"lang", "en"}});
    page.open("head", {});
    page.element("meta", {{"charset", "utf-8"}});
    page.element("title", {}, "paintshop_lab check");
    page.element("style", {}, STYLE);
    page.close();
    page.open("body", {});
    page.element("h1", {}, "paintshop_lab check");
    table(page, checked, limit);
    for (const Checked &c : checked)
        explanation(page, c, limit);
    page.close();
    page.finish(out);
}

} // namespace paintshop::lab
