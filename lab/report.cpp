#include "report.hpp"

#include "csv.hpp"
#include "shrink.hpp"
#include "svg.hpp"

#include "cmdutil/command_line.hpp"
#include "narrative/draws.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace paintshop::lab {

namespace {

// A text on one line, as a table's field or a line of the report holds it.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// The run as its replay makes it again: by its own recorded schedule.
Run replayed(const Run &run) {
    Run r = run;
    if (!r.schedule.empty())
        r.replay = r.schedule;
    r.schedule = r.replay;
    return r;
}

// The command of paintshop_lab that replays the run, with the shop named
// by --as where the program's name does not say it.
std::string lab_replay(const Checked &c, const Run &run, double limit) {
    return again_command(replayed(run), c.program, limit, Again::exactly);
}

// The command of paintshop_sim alone that replays the run, on the file
// that ran.
std::string sim_replay(const Run &run) {
    return cmdutil::shell_line(sim_command(replayed(run), "paintshop_sim", ""));
}

const char *verdict_text(Finding::Verdict v) {
    switch (v) {
    case Finding::Verdict::failed:
        return "FAILED";
    case Finding::Verdict::not_checked:
        return "not checked";
    case Finding::Verdict::kept:
        break;
    }
    return "kept every rule";
}

} // namespace

bool failed(const Checked &c) {
    return c.finding.verdict == Finding::Verdict::failed &&
           (c.finding.shrunk || c.finding.first);
}

const Run &failing_run(const Checked &c) {
    return c.finding.shrunk ? *c.finding.shrunk : *c.finding.first;
}

Row row_of(const Checked &c, double limit) {
    Row row{c.program,
            c.shop->name,
            verdict_text(c.finding.verdict),
            std::to_string(c.finding.schedules),
            "-",
            "-",
            ""};
    if (c.finding.verdict == Finding::Verdict::not_checked)
        row.failure = one_line(c.finding.reason);
    if (!failed(c))
        return row;
    const Run &run = failing_run(c);
    row.failure = one_line(run.verdict);
    bool found = false;
    double at = failure_moment(run, found);
    row.at = seconds_text(found ? at : run.end) + " s";
    row.replay = lab_replay(c, run, limit);
    return row;
}

namespace {

// How small the failure was made: its choices off the default order and
// its preemptions, against those of the schedule that first failed.
std::string shrunk_text(const Run &first, const Run &shrunk) {
    auto counts = [](const Run &run) {
        return std::to_string(off_default(run)) + " choices off the default " +
               "order and " + std::to_string(run.preemptions.size()) +
               " preemptions";
    };
    return "Made small: " + counts(shrunk) + ", from " + counts(first) +
           " in the schedule that first failed.";
}

} // namespace

Explanation explain(const Checked &c, double limit) {
    Explanation e;
    const Run &run = failing_run(c);
    e.rule = run.verdict;
    for (const Run::Access &a : run.accesses)
        e.accesses.push_back(a.text);
    const std::vector<Line> &lines = run.narrative.lines;
    // Up to the line of the broken rule; the whole of a run that failed
    // otherwise, which ended where its narrative ends.
    std::size_t end = lines.size();
    if (!run.reading.fault.empty() && run.reading.fault_line < lines.size())
        end = run.reading.fault_line + 1;
    for (std::size_t i = 0; i < end; i++) {
        Explanation::Line l{shown(run, lines[i], false)};
        if (!run.reading.fault.empty() && i == run.reading.fault_line)
            l.mark = Explanation::Mark::fault;
        else if (std::count(run.reading.evidence.begin(),
                            run.reading.evidence.end(), i) != 0)
            l.mark = Explanation::Mark::cited;
        e.narrative.push_back(l);
    }
    if (!run.rand.empty())
        e.draws = script_values(*c.shop, run.rand);
    if (c.finding.first && c.finding.shrunk)
        e.shrunk = shrunk_text(*c.finding.first, *c.finding.shrunk);
    e.lab_replay = lab_replay(c, run, limit);
    e.sim_replay = sim_replay(run);
    return e;
}

void write_report(std::ostream &out, const std::vector<Checked> &checked,
                  double limit) {
    std::vector<Row> rows = {
        {"program", "shop", "verdict", "schedules", "first failure", "at", ""}};
    for (const Checked &c : checked)
        rows.push_back(row_of(c, limit));
    // The columns as wide as their widest field, the numbers to the right;
    // the time last, as the failure's text may be long.
    std::size_t w[5] = {};
    for (const Row &r : rows) {
        const std::string *f[] = {&r.program, &r.shop, &r.verdict, &r.schedules,
                                  &r.at};
        for (int k = 0; k < 5; k++)
            w[k] = std::max(w[k], f[k]->size());
    }
    auto pad = [](const std::string &s, std::size_t width, bool right) {
        std::string fill(width - std::min(width, s.size()), ' ');
        return right ? fill + s : s + fill;
    };
    for (const Row &r : rows)
        out << pad(r.program, w[0], false) << "  " << pad(r.shop, w[1], false)
            << "  " << pad(r.verdict, w[2], false) << "  "
            << pad(r.schedules, w[3], true) << "  " << pad(r.at, w[4], true)
            << "  " << r.failure << "\n";

    for (const Checked &c : checked) {
        const Finding &f = c.finding;
        std::string name = c.program + " (" + c.shop->name + ")";
        std::optional<Explanation> e;
        if (failed(c)) {
            e = explain(c, limit);
            out << "\n"
                << name << ": FAILED at schedule " << f.failed_at << "\n";
            out << "  " << one_line(e->rule) << "\n";
            if (!e->accesses.empty())
                out << "  The accesses that race:\n";
            for (const std::string &a : e->accesses)
                out << "    " << one_line(a) << "\n";
            out << "  The narrative up to the failure (> the line that broke "
                   "it, * a line it rests on):\n";
            for (const Explanation::Line &l : e->narrative)
                out << (l.mark == Explanation::Mark::fault   ? "  > "
                        : l.mark == Explanation::Mark::cited ? "  * "
                                                             : "    ")
                    << l.text << "\n";
            if (e->narrative.empty())
                out << "    (it printed nothing)\n";
            if (!e->draws.empty())
                out << "  Scripted draws: " << one_line(e->draws) << "\n";
            if (!e->shrunk.empty())
                out << "  " << e->shrunk << "\n";
        } else if (f.verdict == Finding::Verdict::not_checked) {
            out << "\n"
                << name << ": not checked: " << one_line(f.reason) << "\n";
        } else if (!f.remarks.empty()) {
            out << "\n"
                << name << ": kept every rule in " << f.schedules
                << " schedules\n";
        } else {
            continue;
        }
        for (const std::string &remark : f.remarks)
            out << "  Remark: " << one_line(remark) << "\n";
        if (e) {
            out << "  Replay it:  " << e->lab_replay << "\n";
            out << "  or alone:   " << e->sim_replay << "\n";
        }
    }
}

void write_check_csv(std::ostream &out, const std::vector<Checked> &checked,
                     double limit) {
    write_record(out, {"program", "shop", "verdict", "schedules",
                       "first_failure", "time", "replay"});
    for (const Checked &c : checked) {
        Row r = row_of(c, limit);
        // The time in seconds alone, as a number.
        std::string time = r.at == "-" ? "" : r.at.substr(0, r.at.size() - 2);
        write_record(out, {r.program, r.shop, r.verdict, r.schedules,
                           r.failure == "-" ? "" : r.failure, time, r.replay});
    }
}

} // namespace paintshop::lab
