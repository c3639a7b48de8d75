// The clock's start as the commands' --start takes it: see dates.hpp. The
// date is read digit by digit at fixed places: strptime and sscanf would
// both let blanks and signs through, and neither knows the days of a month.
#include "dates.hpp"

#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <system_error>

namespace paintshop::cmdutil {

namespace {

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
}

// The number that the digits from text[at] on, n of them, write; -1 if
// any is not a digit.
int digits(const char *text, int at, int n) {
    int v = 0;
    for (int i = at; i < at + n; i++) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

} // namespace

long long start_date(const char *text, Reject reject) {
    const std::string what = std::string("--start ") + text;
    if (text[0] == '@') {
        long long v = 0;
        const char *end = text + std::strlen(text);
        auto [at, error] = std::from_chars(text + 1, end, v);
        if (text[1] == '\0' || error != std::errc() || at != end ||
            v < -FARTHEST_START || v > FARTHEST_START) {
            reject(what, "not a number of seconds since the epoch");
            return 0;
        }
        return v;
    }
    // 'YYYY-MM-DD HH:MM:SS': the separators at their places, digits between.
    const char form[] = "dddd-dd-dd dd:dd:dd";
    bool shaped = std::strlen(text) == sizeof form - 1;
    for (size_t i = 0; shaped && i < sizeof form - 1; i++)
        shaped = form[i] == 'd'
                     ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                     : text[i] == form[i];
    if (!shaped) {
        reject(what, "not a date 'YYYY-MM-DD HH:MM:SS' or @SECONDS");
        return 0;
    }
    int year = digits(text, 0, 4), month = digits(text, 5, 2),
        day = digits(text, 8, 2), hour = digits(text, 11, 2),
        minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (month < 1 || month > 12 || day < 1 || day > days_in(month, year) ||
        hour > 23 || minute > 59 || second > 59) {
        reject(what, "no such moment");
        return 0;
    }
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<long long>(timegm(&t));
}

std::string date_text(long long seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", gmtime_r(&t, &tm));
    return text;
}

} // namespace paintshop::cmdutil
