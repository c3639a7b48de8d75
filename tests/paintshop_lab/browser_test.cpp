// paintshop_lab check's page as a browser shows it: Debian's chromium,
// headless, reads it with no script error, draws more than a blank page,
// and its document holds the table's rows and each failure's timeline. A
// machine without chromium skips these tests and says so.

#include "driver.hpp"
#include "lab.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

const std::string chromium = CHROMIUM;

// The page of a check of a correct shop, two faulty twins and a program
// that the runtime cannot take over, in a folder of its own.
class Page : public testing::Test {
  protected:
    void SetUp() override {
        if (chromium.empty())
            GTEST_SKIP() << "chromium is not installed: the page is not "
                            "opened in a browser (apt-get install chromium)";
        page_ = folder_ / "check.html";
        Outcome run = lab({"check", PARITY_SEMAPHORE, PARITY_SEMAPHORE_TOO_MANY,
                           UNMODELLED, FAIR_C11_THREADS_UNSEEN,
                           "--schedules=40", "--html=" + page_});
        ASSERT_TRUE(sim::exited_with(run, 1)) << run.err;
    }

    // chromium run headless on the page with these options, a profile of
    // its own in the test's folder.
    Outcome browse(std::vector<std::string> options) {
        std::vector<std::string> args = {
            chromium, "--headless", "--no-sandbox", "--disable-gpu",
            "--user-data-dir=" + folder_ / "profile"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("file://" + page_);
        return sim::execute(args);
    }

    Folder folder_;
    std::string page_;
};

// Every element of a kind in the rendered document, from its start tag to
// the start of the next of the kind.
std::vector<std::string> elements(const std::string &dom,
                                  const std::string &tag) {
    std::vector<std::string> found;
    for (size_t at = dom.find("<" + tag); at != std::string::npos;) {
        size_t next = dom.find("<" + tag, at + 1);
        found.push_back(dom.substr(at, next - at));
        at = next;
    }
    return found;
}

TEST_F(Page, HoldsTheRowsAndTheTimelinesOnceRendered) {
    Outcome dump = browse({"--dump-dom"});
    ASSERT_TRUE(sim::exited_with(dump, 0)) << dump.err;
    std::vector<std::string> rows = elements(dump.out, "tr ");
    ASSERT_EQ(rows.size(), 4u) << dump.out;
    const std::string programs[] = {PARITY_SEMAPHORE, PARITY_SEMAPHORE_TOO_MANY,
                                    UNMODELLED, FAIR_C11_THREADS_UNSEEN};
    const char *verdicts[] = {"kept every rule", "FAILED", "not checked",
                              "FAILED"};
    for (size_t k = 0; k < 4; k++) {
        EXPECT_NE(rows[k].find("<td class=\"program\">" + programs[k] + "<"),
                  std::string::npos)
            << rows[k];
        EXPECT_NE(rows[k].find(std::string(">") + verdicts[k] + "<"),
                  std::string::npos)
            << rows[k];
    }
    // Each failure's section holds its timeline, drawn as SVG, with the
    // moment of the failure marked.
    std::vector<std::string> sections = elements(dump.out, "section ");
    size_t timelines = 0;
    for (const std::string &s : sections) {
        bool failed = s.find("class=\"failed\"") < s.find('>');
        bool drawn = s.find("<svg") != std::string::npos &&
                     s.find("class=\"fault\"") != std::string::npos;
        EXPECT_EQ(drawn, failed) << s.substr(0, 200);
        timelines += drawn ? 1 : 0;
    }
    EXPECT_EQ(timelines, 2u);
}

TEST_F(Page, HasNoScriptError) {
    Outcome dump = browse({"--dump-dom", "--enable-logging=stderr", "--v=1"});
    ASSERT_TRUE(sim::exited_with(dump, 0)) << dump.err;
    // What the page's scripts and the browser's console say is logged as
    // CONSOLE; a page with no error says nothing there.
    for (const std::string &line : dump.err_lines())
        EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
    EXPECT_NE(dump.out.find("</html>"), std::string::npos);
}

TEST_F(Page, IsNotBlank) {
    std::string shot = folder_ / "shot.png";
    Outcome run = browse({"--screenshot=" + shot, "--window-size=1200,1600",
                          "--hide-scrollbars"});
    ASSERT_TRUE(sim::exited_with(run, 0)) << run.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()))
        << shot << ": " << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        << image.message;
    EXPECT_EQ(image.width, 1200u);
    std::set<unsigned long> colours;
    for (size_t at = 0; at + 2 < pixels.size() && colours.size() < 16; at += 3)
        colours.insert(static_cast<unsigned long>(pixels[at]) << 16 |
                       static_cast<unsigned long>(pixels[at + 1]) << 8 |
                       pixels[at + 2]);
    // The text, the red of a failure, the timeline's tones.
    EXPECT_GE(colours.size(), 16u);
}

} // namespace
} // namespace paintshop::lab
