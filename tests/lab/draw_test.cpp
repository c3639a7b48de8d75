// The drawing kit of paintshop_lab's pictures, where it holds logic of its
// own: the forms of numbers, the steps of ticks, the cleaning, fitting and
// escaping of texts, and the lines of the SVG document that it writes.
#include "draw.hpp"
#include "grouping.hpp"

#include <gtest/gtest.h>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab::draw {
namespace {

struct Form {
    const char *name;
    // A plain function pointer that takes the value alone. general fits as it is, while number and
    // fixed also need a count of decimals, which the small functions below supply.
    std::string (*format)(double);
    double value;
    const char *expected;
};

void PrintTo(const Form &f, std::ostream *os) {
    *os << f.name;
}

// The decimals are an upper limit for number, which drops zeros at the end, but an exact count for
// fixed: with 2, the value 110 becomes "110" from the one and "110.00" from the other.
std::string two_decimals(double v) {
    return number(v, 2);
}
std::string nine_decimals(double v) {
    return number(v, 9);
}
std::string fixed_two(double v) {
    return fixed(v, 2);
}

// NoNegativeZero guards the order of rounding and sign: -0.0001 rounds to zero at two decimals,
// and a minus sign left from before the rounding would give "-0".
const Form forms[] = {
    {"TrailingZerosGo", two_decimals, 12.5, "12.5"},
    {"AWholeNumberHasNoPoint", two_decimals, 110, "110"},
    {"RoundsToItsDecimals", two_decimals, 1.23656, "1.24"},
    {"NoNegativeZero", two_decimals, -0.0001, "0"},
    {"ANegativeNumber", two_decimals, -3.5, "-3.5"},
    {"Nanoseconds", nine_decimals, 1.000000001, "1.000000001"},
    {"NoDigitsBeyondNine", nine_decimals, 0.1234567891234, "0.123456789"},
    {"FixedKeepsItsZeros", fixed_two, 110, "110.00"},
    {"FixedRounds", fixed_two, 7.0949, "7.09"},
    {"GeneralHasSixDigits", general, 0.30000000000000004, "0.3"},
    {"GeneralOfAWholeNumber", general, 170, "170"},
    {"GeneralOfALargeNumber", general, 1234567, "1.23457e+06"},
};

class DrawNumber : public testing::TestWithParam<Form> {};

TEST_P(DrawNumber, HasItsForm) {
    EXPECT_EQ(GetParam().format(GetParam().value), GetParam().expected);
}

// The global locale belongs to the whole process and new streams take it up, so a formatter that
// builds a stream without setting its locale would pick up the grouping installed here.
TEST_P(DrawNumber, IsTheSameInAnyLocale) {
    // std::locale::global returns the locale it replaces, which is kept so that it can be put
    // back. A facet with the default reference count is deleted by the last locale that holds it,
    // so the new here needs no delete.
    std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    // Multiplying by 1000 gives most values enough digits to be grouped: 110 becomes 110000, while
    // 110 itself would look the same with or without grouping.
    std::string got = GetParam().format(GetParam().value * 1000);
    // The locale is restored before the checks, so that the second call of format runs without the
    // grouping and later tests do not inherit it.
    std::locale::global(before);
    EXPECT_EQ(got, GetParam().format(GetParam().value * 1000));
    EXPECT_EQ(got.find(','), std::string::npos) << got;
}

INSTANTIATE_TEST_SUITE_P(Forms, DrawNumber, testing::ValuesIn(forms),
                         [](const auto &info) { return info.param.name; });

struct Step {
    const char *name;
    double span;
    // The limit counts steps and not ticks: a span of 1200 in steps of 100 has 12 steps, which is
    // allowed at 12, although it draws 13 ticks.
    int most;
    Ladder ladder;
    double step;
};

void PrintTo(const Step &s, std::ostream *os) {
    *os << s.name;
}

// Each step is the first of its ladder that keeps within the limit. For ClockFewerTicks, 25
// seconds in steps of 5 would make 5 steps where 4 are allowed, so 10 is expected. For
// ClockDoubledHours, steps of 7200 would make nearly 14, so 14400 is.
const Step steps[] = {
    {"ClockSeconds", 11, 12, Ladder::clock, 1},
    {"ClockFiveSeconds", 25, 12, Ladder::clock, 5},
    {"ClockHalfMinutes", 300, 12, Ladder::clock, 30},
    {"ClockMinutes", 700, 12, Ladder::clock, 60},
    {"ClockHours", 36000, 12, Ladder::clock, 3600},
    // Past an hour the steps double.
    {"ClockDoubledHours", 100000, 12, Ladder::clock, 14400},
    {"ClockFewerTicks", 25, 4, Ladder::clock, 10},
    {"DecimalTenths", 1, 12, Ladder::decimal, 0.1},
    // Three tenths are a little more than 0.3 in binary.
    {"DecimalThreeTenths", 0.3, 12, Ladder::decimal, 0.1},
    {"DecimalHalves", 4, 12, Ladder::decimal, 0.5},
    {"DecimalFives", 26, 12, Ladder::decimal, 5},
    {"DecimalFifties", 300, 12, Ladder::decimal, 50},
    {"DecimalAtItsEnd", 1200, 12, Ladder::decimal, 100},
};

class DrawTicks : public testing::TestWithParam<Step> {};

TEST_P(DrawTicks, TakeTheLeastStepThatFits) {
    const Step &s = GetParam();
    EXPECT_DOUBLE_EQ(tick_step(s.span, s.most, s.ladder), s.step);
}

// From 0 to the span, the last one at the span itself where a step ends
// there, even when the steps do not add up to it exactly.
TEST_P(DrawTicks, RunFromZeroToTheSpan) {
    const Step &s = GetParam();
    // The ticks are built from the step in the table and not from what tick_step returns, so an
    // error in one function does not show up as a failure of the other.
    std::vector<double> t = ticks(s.span, s.step);
    // This has to stop the test when it fails: front and back are undefined on an empty vector,
    // and size() - 1 would wrap to a huge number.
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), 0);
    EXPECT_LE(static_cast<double>(t.size() - 1), s.most);
    EXPECT_LE(t.back(), s.span + 1e-9);
    // Together with the check before it, this pins the last tick. For 0.3 in steps of 0.1, three
    // steps come to slightly more than 0.3, which the allowance of 1e-9 lets pass; ending at 0.2
    // instead would fail here, since one more step would still fit.
    EXPECT_GT(t.back() + s.step, s.span + 1e-9);
    for (std::size_t k = 1; k < t.size(); k++)
        EXPECT_NEAR(t[k] - t[k - 1], s.step, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Spans, DrawTicks, testing::ValuesIn(steps),
                         [](const auto &info) { return info.param.name; });

// The UTF-8 bytes of U+FFFD, the replacement character. It has to stay above texts, whose rows are
// built from it: objects in one source file are initialized in the order of their definitions.
const std::string FFFD = "\xef\xbf\xbd";

struct Text {
    const char *name;
    std::string text;
    std::string clean;     // what XML may hold
    std::string content;   // as an element's text
    std::string attribute; // as an attribute's value
};

void PrintTo(const Text &t, std::ostream *os) {
    *os << t.name;
}

// The count of replacements matters. A sequence cut short, an overlong form or a surrogate gives a
// single one for all its bytes, while \xff and \xfe, which can begin nothing, give one each. The
// carriage return is written as a reference even in an element's text, because an XML reader would
// otherwise turn it into a line feed.
const Text texts[] = {
    {"Plain", "DEO 1 STIGAO", "DEO 1 STIGAO", "DEO 1 STIGAO", "DEO 1 STIGAO"},
    {"Ampersand", "a & b", "a & b", "a &amp; b", "a &amp; b"},
    {"AngleBrackets", "<x>", "<x>", "&lt;x&gt;", "&lt;x&gt;"},
    {"Quotes", "\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; 'a'",
     "&quot;q&quot; 'a'"},
    // An attribute keeps its white space only by reference.
    {"WhiteSpace", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc&#13;d",
     "a&#9;b&#10;c&#13;d"},
    {"NonAscii", "\xc4\x90 \xc2\xb7 \xe2\x80\xa6",
     "\xc4\x90 \xc2\xb7 \xe2\x80\xa6", "\xc4\x90 \xc2\xb7 \xe2\x80\xa6",
     "\xc4\x90 \xc2\xb7 \xe2\x80\xa6"},
    {"BeyondTheBasicPlane", "\xf0\x9f\x8e\xa8", "\xf0\x9f\x8e\xa8",
     "\xf0\x9f\x8e\xa8", "\xf0\x9f\x8e\xa8"},
    {"StrayContinuationByte", "a\x80z", "a" + FFFD + "z", "a" + FFFD + "z",
     "a" + FFFD + "z"},
    {"BytesThatNeverLead", "\xff\xfe", FFFD + FFFD, FFFD + FFFD, FFFD + FFFD},
    {"CutSequence", "x\xe2\x82 y", "x" + FFFD + " y", "x" + FFFD + " y",
     "x" + FFFD + " y"},
    {"CutSequenceAtTheEnd", "x\xe2\x82", "x" + FFFD, "x" + FFFD, "x" + FFFD},
    {"Overlong", "\xc0\xaf", FFFD, FFFD, FFFD},
    {"Surrogate", "\xed\xa0\x80", FFFD, FFFD, FFFD},
    {"ControlCharacter", "a\x01z", "a" + FFFD + "z", "a" + FFFD + "z",
     "a" + FFFD + "z"},
    {"NotACharacter", "\xef\xbf\xbe", FFFD, FFFD, FFFD},
    {"EscapedAndCleaned", "&\xff", "&" + FFFD, "&amp;" + FFFD, "&amp;" + FFFD},
};

class DrawText : public testing::TestWithParam<Text> {};

TEST_P(DrawText, IsCleanedToWhatXmlHolds) {
    // Cleaning does not escape: "a & b" passes through unchanged here and gets its &amp; only when
    // it is written to a document.
    EXPECT_EQ(clean(GetParam().text), GetParam().clean);
}

const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";

TEST_P(DrawText, IsEscapedInAnElementAndAnAttribute) {
    Svg svg({});
    // The same text goes in both as an attribute and as content, so one document shows both ways
    // of escaping. Svg is given the raw text and has to clean it as well.
    svg.element("text", {{"data-line", GetParam().text}}, GetParam().text);
    std::ostringstream out;
    svg.finish(out);
    EXPECT_EQ(out.str(), DECLARATION + "<text data-line=\"" +
                             GetParam().attribute + "\">" + GetParam().content +
                             "</text>\n</svg>\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, DrawText, testing::ValuesIn(texts),
                         [](const auto &info) { return info.param.name; });

TEST(DrawSvg, WritesAnElementALine) {
    // Attribute values are given as strings, as a long and, below, as an int, and all of them must
    // come out as quoted text in the order of the list.
    Svg svg({{"width", "1000"}, {"height", 20L}});
    svg.open("g", {{"class", "lane"}, {"data-capacity", 2}});
    // An element without text closes itself, as <rect x="0.5"/> does.
    svg.element("rect", {{"x", number(0.5, 2)}});
    // The inline calls add no line breaks. One between the tspan and what follows would be white
    // space inside the text and could show in the picture.
    svg.open_inline("text", {});
    svg.open_inline("tspan", {{"font-weight", "bold"}});
    svg.write("bold");
    svg.close_inline();
    svg.write(" plain");
    // The first close ends the text element and its line, the second ends the g, and finish adds
    // the end of the svg itself. The closes have to match what is still open, innermost first.
    svg.close();
    svg.close();
    std::ostringstream out;
    svg.finish(out);
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                         "width=\"1000\" height=\"20\">\n"
                         "<g class=\"lane\" data-capacity=\"2\">\n"
                         "<rect x=\"0.5\"/>\n"
                         "<text><tspan font-weight=\"bold\">bold</tspan> "
                         "plain</text>\n"
                         "</g>\n"
                         "</svg>\n");
}

struct Fit {
    const char *name;
    std::string text;
    // In the same units as the font size. A width of 30 holds five characters of 6, so ten letters
    // are cut to four and the ellipsis, which takes the fifth place. A width of 5 holds not even
    // one, and the ellipsis is still written.
    double width;
    std::string fitted;
};

void PrintTo(const Fit &f, std::ostream *os) {
    *os << f.name;
}

// At 10 units a character is 6 wide.
const Fit fits[] = {
    {"Fits", "part 1", 36, "part 1"},
    {"CutWithAnEllipsis", "abcdefghij", 30, "abcd\xe2\x80\xa6"},
    {"CutAtACharacter", "\xc4\x90\xc4\x90\xc4\x90\xc4\x90\xc4\x90\xc4\x90", 30,
     "\xc4\x90\xc4\x90\xc4\x90\xc4\x90\xe2\x80\xa6"},
    {"NoRoomButTheEllipsis", "abc", 5, "\xe2\x80\xa6"},
    // A text of 100 KB is cut as a short one is.
    {"HundredKilobytes", std::string(102400, 'a'), 30, "aaaa\xe2\x80\xa6"},
    {"HundredKilobytesOfTwoByteCharacters",
     [] {
         // The string constructor that repeats takes a single char, so a character of two bytes
         // has to be appended in a loop: 51200 times 2 bytes makes the same 102400 bytes as the
         // row before.
         std::string s;
         for (int k = 0; k < 51200; k++)
             s += "\xc4\x90";
         return s;
     }(),
     30, "\xc4\x90\xc4\x90\xc4\x90\xc4\x90\xe2\x80\xa6"},
    {"HundredKilobytesThatFit", std::string(102400, 'a'), 614400,
     std::string(102400, 'a')},
};

class DrawFit : public testing::TestWithParam<Fit> {};

TEST_P(DrawFit, CutsWholeCharactersToTheWidth) {
    EXPECT_EQ(fitted(GetParam().text, GetParam().width, 10), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(Texts, DrawFit, testing::ValuesIn(fits),
                         [](const auto &info) { return info.param.name; });

TEST(DrawFit, CountsCharactersNotBytes) {
    // The text has 2 + 3 + 1 = 6 bytes but three characters, so its width is 3 * 6 = 18 and not
    // 36. The literal is split before the "a" because a hexadecimal escape takes in every hex
    // digit that follows, and "\xa6a" would be read as one escape.
    EXPECT_DOUBLE_EQ(text_width("\xc4\x90\xe2\x80\xa6"
                                "a",
                                10),
                     18);
    EXPECT_DOUBLE_EQ(text_width("", 10), 0);
}

} // namespace
} // namespace paintshop::lab::draw
