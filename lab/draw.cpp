// The drawing kit: numbers through std::to_chars, which no locale sways;
// the two ladders of ticks; texts cleaned with UTF8-CPP; and the SVG
// document through libxml2's text writer into memory, written out whole.
#include "draw.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <libxml/xmlwriter.h>
#include <new>
#include <utf8.h>

namespace paintshop::lab::draw {

namespace {

// The 64 characters bound the result: a value whose text does not fit, such as 1e70 in fixed form,
// comes out as "0".
std::string formatted(double value, std::chars_format form, int precision) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, form, precision);
    return error == std::errc() ? std::string(text, end) : "0";
}

// Whether XML 1.0 allows the character at all, even as a reference.
bool xml_char(std::uint32_t c) {
    // The gaps leave out the control characters other than tab, line feed and carriage return, the
    // surrogates, and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) ||
           (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

constexpr std::uint32_t REPLACEMENT = 0xfffd;

} // namespace

std::string number(double value, int decimals) {
    std::string s = formatted(value, std::chars_format::fixed, decimals);
    // Zeros go only after a point, so that 100 with no decimals keeps its own. With two decimals
    // 2.5 goes from 2.50 to 2.5, 3 from 3.00 through "3." to 3, and -0.001 from -0.00 to -0, which
    // is returned as 0.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string fixed(double value, int decimals) {
    return formatted(value, std::chars_format::fixed, decimals);
}

std::string general(double value) {
    return formatted(value, std::chars_format::general, 6);
}

double tick_step(double span, int most, Ladder ladder) {
    if (ladder == Ladder::decimal) {
        double step = 0.1;
        // The factors 2, 2.5 and 2 in turn give 0.1, 0.2, 0.5, 1, 2, 5 and so on. A span of 37
        // with at most 10 steps stops at 5, since 37 / 2 is 18.5 and 37 / 5 is 7.4.
        for (int k = 0; span / step > most; k++)
            step *= k % 3 == 1 ? 2.5 : 2;
        return step;
    }
    static const double CLOCK[] = {1,   2,   5,   10,   20,   30,  60,
                                   120, 300, 600, 1200, 1800, 3600};
    for (double step : CLOCK)
        if (span / step <= most)
            return step;
    // Past the table the hour doubles: 100000 seconds in at most 10 steps take 14400.
    double step = 3600;
    while (span / step > most)
        step *= 2;
    return step;
}

// Each tick is a product, so rounding does not add up along the axis. The slack keeps the last
// tick where the product lands just above the span, as 3 * 0.1 does above 0.3. The step must be
// positive, or the loop would not end.
std::vector<double> ticks(double span, double step) {
    std::vector<double> out;
    for (long k = 0; static_cast<double>(k) * step <= span + 1e-9; k++)
        out.push_back(static_cast<double>(k) * step);
    return out;
}

std::string clean(std::string_view text) {
    std::string valid;
    // This pass comes first because the unchecked calls below need valid UTF-8. The second pass
    // also replaces NUL, which would otherwise cut the text short when it is handed on as a C
    // string.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid),
                          REPLACEMENT);
    std::string out;
    for (auto it = valid.begin(); it != valid.end();) {
        std::uint32_t c = utf8::unchecked::next(it);
        utf8::unchecked::append(xml_char(c) ? c : REPLACEMENT,
                                std::back_inserter(out));
    }
    return out;
}

// Counts code points, not bytes, and needs valid UTF-8: five characters at size 10 are 30 wide.
double text_width(std::string_view text, double size) {
    return static_cast<double>(
               utf8::unchecked::distance(text.begin(), text.end())) *
           size * GLYPH_WIDTH;
}

std::string fitted(std::string text, double width, double size) {
    if (text_width(text, size) <= width)
        return text;
    // The most characters that fit before the ellipsis, reckoned as
    // text_width reckons them, found from the width at once and not by
    // taking off a character at a time, whose cost grew with the square
    // of the text.
    auto fits = [&](size_t n) {
        return static_cast<double>(n) * size * GLYPH_WIDTH +
                   size * GLYPH_WIDTH <=
               width;
    };
    size_t count = utf8::unchecked::distance(text.begin(), text.end());
    double estimate = width / (size * GLYPH_WIDTH);
    // A width below one character, or a negative one, gives 0 without being cast to an unsigned
    // type.
    size_t n =
        estimate >= 1 ? std::min(count, static_cast<size_t>(estimate)) : 0;
    // The estimate leaves no room for the ellipsis, so it usually steps down: width 30 at size 10
    // gives 5, then 4, as 24 + 6 fits. The second loop makes up for rounding. At n = 0 the
    // ellipsis stands alone, even if it is wider than the width.
    while (n > 0 && !fits(n))
        n--;
    while (n + 1 < count && fits(n + 1))
        n++;
    auto end = text.begin();
    utf8::unchecked::advance(end, n);
    text.erase(end, text.end());
    return text + "\xe2\x80\xa6";
}

// The writer and the buffer that it writes into. libxml2 fails only where
// memory runs out.
struct Svg::Writer {
    xmlBufferPtr buffer = xmlBufferCreate();
    // Reads buffer, which must therefore stay declared before it.
    xmlTextWriterPtr xml =
        buffer != nullptr ? xmlNewTextWriterMemory(buffer, 0) : nullptr;

    ~Writer() {
        // The writer goes first, as it still refers to the buffer.
        if (xml != nullptr)
            xmlFreeTextWriter(xml);
        if (buffer != nullptr)
            xmlBufferFree(buffer);
    }

    static void check(int written) {
        if (written < 0)
            throw std::bad_alloc();
    }
    static const xmlChar *chars(const std::string &s) {
        return reinterpret_cast<const xmlChar *>(s.c_str());
    }
    static const xmlChar *chars(const char *s) {
        return reinterpret_cast<const xmlChar *>(s);
    }

    // Leaves the start tag open, so more attributes can follow until content, a line end or the
    // element's end is written.
    void start(const char *name, Attributes attributes) {
        check(xmlTextWriterStartElement(xml, chars(name)));
        for (const auto &[key, value] : attributes)
            attribute(key, value.text);
    }
    void attribute(const char *key, const std::string &value) {
        check(
            xmlTextWriterWriteAttribute(xml, chars(key), chars(clean(value))));
    }
    void text(std::string_view s) {
        check(xmlTextWriterWriteString(xml, chars(clean(s))));
    }
    void end() {
        check(xmlTextWriterEndElement(xml));
    }
    void line_end() {
        check(xmlTextWriterWriteRaw(xml, chars("\n")));
    }
};

Svg::Svg(Attributes root)
    : Svg(Kind{"svg", "http://www.w3.org/2000/svg", nullptr}, root) {}

Svg::Svg(const Kind &kind, Attributes root)
    : writer_(std::make_unique<Writer>()) {
    // Throwing here still frees what was made, since writer_ is already built.
    if (writer_->xml == nullptr)
        throw std::bad_alloc();
    if (kind.doctype == nullptr)
        Writer::check(
            xmlTextWriterStartDocument(writer_->xml, "1.0", "UTF-8", nullptr));
    else
        Writer::check(xmlTextWriterWriteFormatRaw(
            writer_->xml, "<!DOCTYPE %s>\n", kind.doctype));
    writer_->start(kind.root, {{"xmlns", kind.xmlns}});
    for (const auto &[key, value] : root)
        writer_->attribute(key, value.text);
    writer_->line_end();
}

// Defined here, where Writer is a complete type that unique_ptr can delete.
Svg::~Svg() = default;

void Svg::element(const char *name, Attributes attributes) {
    // Ending the element before the line end keeps the newline out of its content.
    writer_->start(name, attributes);
    writer_->end();
    writer_->line_end();
}

void Svg::element(const char *name, Attributes attributes,
                  std::string_view text) {
    writer_->start(name, attributes);
    writer_->text(text);
    writer_->end();
    writer_->line_end();
}

void Svg::open(const char *name, Attributes attributes) {
    writer_->start(name, attributes);
    writer_->line_end();
}

void Svg::close() {
    writer_->end();
    writer_->line_end();
}

void Svg::open_inline(const char *name, Attributes attributes) {
    writer_->start(name, attributes);
}

void Svg::write(std::string_view text) {
    writer_->text(text);
}

void Svg::close_inline() {
    writer_->end();
}

void Svg::end_line() {
    writer_->line_end();
}

// Skips both clean and the escaping, and takes the length from the view, so the markup needs no
// terminating NUL.
void Svg::raw(std::string_view markup) {
    Writer::check(xmlTextWriterWriteRawLen(
        writer_->xml, reinterpret_cast<const xmlChar *>(markup.data()),
        static_cast<int>(markup.size())));
}

void Svg::finish(std::ostream &out) {
    Writer::check(xmlTextWriterEndDocument(writer_->xml));
    // Moves what the writer still holds into the buffer before the buffer is read.
    Writer::check(xmlTextWriterFlush(writer_->xml));
    out.write(reinterpret_cast<const char *>(xmlBufferContent(writer_->buffer)),
              xmlBufferLength(writer_->buffer));
}

} // namespace paintshop::lab::draw
