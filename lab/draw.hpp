// The drawing kit of paintshop_lab's pictures, the timeline of a run and
// the chart of a comparison: the page and its margins, the colours of the
// stations, the steps of an axis's ticks, the form of a number, the fit of
// a text, and an SVG document written through libxml2's text writer, which
// escapes what XML must not hold as it is. A shop's text may hold any byte;
// it is made well-formed UTF-8 of characters that XML allows, by UTF8-CPP,
// before it is written.
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paintshop::lab::draw {

// A page of a fixed width, so that pictures of any size compare side by
// side, and the margins beside the plot, in user units (pixels at 100 %).
struct Page {
    double width;
    double left;  // before the plot: the labels of the rows
    double right; // after it
    constexpr double plot() const {
        return width - left - right;
    }
};

constexpr double PAGE_WIDTH = 1000;

// The colours. A station's part waiting is drawn in a light tone, a part
// being worked on in a strong one; the workers are orange and the dryer
// blue, which viewers who do not tell red from green still tell apart.
inline constexpr const char *INK = "#222222";
inline constexpr const char *MUTED = "#666666";
inline constexpr const char *PAPER = "#ffffff";
inline constexpr const char *FAULT = "#c00000";

struct Tones {
    const char *wait_fill;
    const char *wait_stroke;
    const char *work_fill;
    const char *work_stroke;
    const char *work_ink; // for a text on a strong tone
};

inline constexpr Tones WORKER_TONES = {"#fdd0a2", "#e08a3c", "#e6550d",
                                       "#a63603", "#ffffff"};
inline constexpr Tones DRYER_TONES = {"#c6dbef", "#6b9ecf", "#2171b5",
                                      "#08468a", "#ffffff"};

// Numbers in the same form whatever the locale. number: at most this many
// decimals, without trailing zeros; fixed: exactly this many; general: six
// significant digits, as printf's %g.
std::string number(double value, int decimals);
std::string fixed(double value, int decimals);
std::string general(double value);

// The steps between ticks that a reader counts in easily: the seconds,
// minutes and hours of a clock, or 1, 2 and 5 times a power of ten.
enum class Ladder { clock, decimal };

// The least step of the ladder at which at most `most` steps cover the
// span (at least one tick's worth on the decimal ladder, 0.1).
double tick_step(double span, int most, Ladder ladder);

// The ticks from 0 to the span, a step apart.
std::vector<double> ticks(double span, double step);

// A text of the shop as XML may hold it: well-formed UTF-8 in which every
// byte that is not, and every character that XML does not allow even as a
// reference, has become U+FFFD.
std::string clean(std::string_view text);

// The widest that a character of the generic sans-serif family is, on
// average, in units of the font size; used to tell whether a text fits.
constexpr double GLYPH_WIDTH = 0.6;

// How wide a clean text is at a font size, as the fit of texts reckons it.
double text_width(std::string_view text, double size);

// The clean text cut to a width at a font size, whole characters at a
// time, with an ellipsis if it was cut.
std::string fitted(std::string text, double width, double size);

// The value of an attribute: a text or a whole number. Other numbers are
// given in a form of their own, by number, fixed or general.
struct Value {
    std::string text;
    Value(const char *t) : text(t) {}
    Value(std::string t) : text(std::move(t)) {}
    Value(int n) : text(std::to_string(n)) {}
    Value(long n) : text(std::to_string(n)) {}
    Value(long long n) : text(std::to_string(n)) {}
};

using Attributes = std::initializer_list<std::pair<const char *, Value>>;

// An SVG document, one element a line as it is written: an element
// without content, one that holds a text, or one opened and closed around
// others. Within a line, open_inline, write and close_inline mix texts and
// elements. Every text and attribute goes through clean and is escaped.
class Svg {
  public:
    // The document, its root element <svg> with these attributes after its
    // namespace.
    explicit Svg(Attributes root);
    // A document of another kind through the same writer, such as a page
    // of XHTML that a browser reads as HTML: its root element and
    // namespace, and the document type, if any, that comes before them in
    // place of the XML declaration.
    struct Kind {
        const char *root;
        const char *xmlns;
        const char *doctype; // <!DOCTYPE doctype>; none if null
    };
    Svg(const Kind &kind, Attributes root);
    ~Svg();
    Svg(const Svg &) = delete;
    Svg &operator=(const Svg &) = delete;

    void element(const char *name, Attributes attributes);
    void element(const char *name, Attributes attributes,
                 std::string_view text);
    void open(const char *name, Attributes attributes);
    void close();

    void open_inline(const char *name, Attributes attributes);
    void write(std::string_view text);
    void close_inline();
    void end_line();
    // Markup that is well-formed already, such as a picture of this
    // writer's inside a page, as it is.
    void raw(std::string_view markup);

    // Closes the root and writes the document.
    void finish(std::ostream &out);

  private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

} // namespace paintshop::lab::draw
