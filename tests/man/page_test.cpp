// Each shop's manual page lists, under OUTPUT, every line the shop prints.
// These tests read those lines out of the page source and hold them against
// real runs: every line a shop prints must be one the page lists, to the
// byte, and every line the page lists must turn up in the runs.

#include "runner.hpp"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace paintshop {
namespace {

// A line of output as the page gives it, as a format for match(): the
// italic placeholders become %ld.
struct Documented {
    std::string format;
    std::string source; // the page's own text of it
};

// Turns the roff text of a tag into the line it shows. Only the escapes
// that the pages use are known; any other is an error, not a guess.
std::string to_format(const std::string &roff, std::string &error) {
    std::string text = roff.rfind(".B ", 0) == 0 ? roff.substr(3) : roff;
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            break;
        char c = text[i];
        if (c == 'f' && i + 1 < text.size()) {
            char font = text[++i];
            if (font == 'I') {
                // A placeholder: its name runs to the next font change.
                size_t end = text.find("\\f", i + 1);
                if (end == std::string::npos)
                    break;
                out += "%ld";
                i = end - 1;
            } else if (font != 'B' && font != 'R' && font != 'P') {
                error = "unknown font \\f" + std::string(1, font);
            }
        } else if (c == '-') {
            out += '-';
        } else if (c == 't') {
            out += '\t';
        } else if (c == ' ') {
            out += ' ';
        } else if (c == 'e') {
            out += '\\';
        } else if (c != '&') {
            error = "unknown escape \\" + std::string(1, c);
        }
    }
    return out;
}

// The tags of the page's OUTPUT section: the line after each .TP or .TQ.
std::vector<Documented> documented(const std::string &page) {
    std::ifstream in(page);
    EXPECT_TRUE(in) << "cannot read " << page;
    std::vector<Documented> lines;
    bool output = false, tag = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0)
            output = line == ".SH OUTPUT";
        else if (output && (line == ".TP" || line == ".TQ"))
            tag = true;
        else if (tag) {
            std::string error;
            lines.push_back({to_format(line, error), line});
            EXPECT_EQ(error, "") << "in the tag " << line;
            tag = false;
        }
    }
    return lines;
}

struct Page {
    const char *name;
    const char *shop; // as find_shop knows it
    const char *program;
    const char *page;
    // Each run: scripted draws, or none for the program's own.
    std::vector<std::string> rand_scripts;
    double stop_after = 0; // virtual seconds, for the endless shop
    // A line that the page says is followed by an empty line.
    const char *blank_after = nullptr;
};

void PrintTo(const Page &p, std::ostream *os) {
    *os << p.name;
}

const Page pages[] = {
    // Parity, as raw values for every part: delay 1, painting 1 s and 3
    // layers. One second of painting and two of drying fill the dryer, so
    // both workers' parts wait for it, and all arriving at once makes them
    // wait for workers.
    {.name = "Parity",
     .shop = "parity",
     .program = PARITY,
     .page = PAGES "/paintshop_parity.1",
     .rand_scripts = {"", "0,0,2"},
     .blank_after = "SVAKI DEO STIZE U T VREMENSKOM TRENUTKU"},
    {.name = "Random",
     .shop = "random",
     .program = RANDOM,
     .page = PAGES "/paintshop_random.1",
     .rand_scripts = {""}},
    {.name = "Fair",
     .shop = "fair",
     .program = FAIR,
     .page = PAGES "/paintshop_fair.1",
     .rand_scripts = {""}},
    // Endless, as raw values for every cycle: arrival at once, painting
    // 1 s and one layer, so every part goes round many times before the
    // stop.
    {.name = "Endless",
     .shop = "endless",
     .program = ENDLESS,
     .page = PAGES "/paintshop_endless.1",
     .rand_scripts = {"", "0,0,0"},
     .stop_after = 60},
};

class PageTest : public testing::TestWithParam<Page> {};

TEST_P(PageTest, ListsEveryLineOfARealRunExactly) {
    const Page &p = GetParam();
    std::vector<Documented> lines = documented(p.page);
    ASSERT_FALSE(lines.empty()) << p.page << " lists no lines";
    std::vector<bool> seen(lines.size(), false);
    std::vector<long> numbers;

    for (const std::string &script : p.rand_scripts) {
        Options o;
        o.program = p.program;
        o.rand_script = script;
        o.stop_after = p.stop_after;
        Result r = run(o);
        ASSERT_FALSE(r.timed_out) << describe(r);
        for (size_t i = 0; i < r.lines.size(); i++) {
            const std::string &text = r.lines[i].text;
            if (text.empty() && p.blank_after != nullptr && i > 0 &&
                r.lines[i - 1].text == p.blank_after)
                continue;
            size_t k = 0;
            while (k < lines.size() && !match(lines[k].format, text, numbers))
                k++;
            ASSERT_LT(k, lines.size())
                << "the page does not list " << broken(r, i, "this line");
            seen[k] = true;
        }
    }
    for (size_t k = 0; k < lines.size(); k++)
        EXPECT_TRUE(seen[k])
            << "no run printed the page's line " << lines[k].source;
}

// What paintshop_lab --english prints comes from the shop's texts, each
// with its meaning; every line that the page lists, and so every line that
// the shop prints, must have one, with a place for each of its numbers.
TEST_P(PageTest, GivesEveryLineAnEnglishMeaning) {
    const Page &p = GetParam();
    const Shop *shop = find_shop(p.shop);
    ASSERT_NE(shop, nullptr);
    for (const Documented &d : documented(p.page)) {
        std::string line = d.format;
        for (size_t at; (at = line.find("%ld")) != std::string::npos;)
            line.replace(at, 3, "7");
        std::string meaning = english(shop->texts(), line);
        EXPECT_NE(meaning, "") << "no meaning for the page's line " << d.source;
        EXPECT_EQ(meaning.find_first_of("{}?"), std::string::npos)
            << "a number left out of the meaning of " << d.source << ": "
            << meaning;
    }
    for (const Text &t : shop->texts()) {
        size_t numbers = 0;
        for (const char *c = t.format; *c != '\0'; c++)
            numbers += *c == '%';
        for (size_t k = 0; k < numbers; k++)
            EXPECT_NE(
                std::string(t.english).find("{" + std::to_string(k) + "}"),
                std::string::npos)
                << "the meaning of \"" << t.format << "\" leaves out number "
                << k << ": " << t.english;
    }
}

// Every page's header gives the project's version and the date of its
// release, as every program's --version gives the version.
TEST(PageHeader, GivesTheProjectsVersion) {
    for (std::string name :
         {"paintshop_parity", "paintshop_random", "paintshop_fair",
          "paintshop_endless", "paintshop_sim", "paintshop_lab"}) {
        std::ifstream in(PAGES "/" + name + ".1");
        std::string first;
        std::getline(in, first);
        std::string upper;
        for (char c : name)
            upper +=
                static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(first, ".TH " + upper +
                             " 1 " PAINTSHOP_DATE
                             " \"paintshop " PAINTSHOP_VERSION
                             "\" \"User Commands\"");
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTest, testing::ValuesIn(pages),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop
