// The clock's start as the commands' --start takes it: a moment
// 'YYYY-MM-DD HH:MM:SS' in UTC, or @SECONDS since the epoch, turned into
// seconds since the epoch; and a moment written back in the first form.
#pragma once

#include "cmdutil/numbers.hpp"

#include <string>

namespace paintshop::cmdutil {

// The farthest from the epoch, either way, that @SECONDS may be: well
// beyond any date that the first form can write, and small enough that a
// run's clock, counted in nanoseconds, cannot overflow.
constexpr long long FARTHEST_START = 1LL << 40;

// The seconds since the epoch of the moment that text writes; or reject,
// with "--start TEXT" and one of three reasons: not a date of that form at
// all, no such moment (a day that its month does not have, an hour past
// 23, a minute or second past 59), or not a number of seconds in range.
long long start_date(const char *text, Reject reject);

// A moment as 'YYYY-MM-DD HH:MM:SS' in UTC.
std::string date_text(long long seconds);

} // namespace paintshop::cmdutil
