// Calendar arithmetic and the ISO 8601 forms of dates, times and durations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellor {

// Calendar arithmetic on the proleptic Gregorian calendar, without time zones: workbooks hold
// wall-clock dates and times, which read the same on every machine.

constexpr std::int64_t millisecondsPerDay = 24 * 3600 * 1000;

// a / b rounded toward negative infinity.
std::int64_t floorDivide(std::int64_t a, std::int64_t b);

struct CivilDate {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

// Days since 1970-01-01 of a date, and back.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civilFromDays(std::int64_t days);

std::int64_t daysInMonth(std::int64_t year, std::int64_t month);

// A date and time as an ISO 8601 text states it.
struct IsoMoment {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  std::int64_t microsecond = 0;
  bool hasZone = false;
  std::int64_t zoneMinutes = 0;  // offset east of UTC
};

// Reads an ISO 8601 date or date and time: an optional sign, a year of four to six digits, month
// and day (with or without "-"), then optionally "T" or a space, the hour, minutes and seconds
// (with or without ":"), a fraction (point or comma; microseconds kept, further digits ignored)
// and a zone ("Z", or "+hh", "+hh:mm", "+hhmm", optionally after a space). False for any other
// text and for fields outside the calendar (month 13, 30 February, hour 24, second 60).
bool parseIsoDateTime(std::string_view text, IsoMoment& moment);

// Reads the same form as parseIsoDateTime but leaves the fields as written, two digits each, even
// when they lie outside the calendar (month 13, 30 February, hour 24); rollOver makes a date of them.
bool readIsoDateTimeForm(std::string_view text, IsoMoment& moment);

// Carries fields beyond their range into the next larger unit, as calendar arithmetic does: month
// 13 is January of the next year, day 0 the last day of the month before, 1900-02-29 is
// 1900-03-01, hour 24 the start of the next day. A moment within the calendar stays as it is.
void rollOver(IsoMoment& moment);

// Reads an ISO 8601 time of day: "hh:mm", "hh:mm:ss" with an optional fraction, optionally
// after a "T", with an optional zone as above. The date fields are left as they are.
bool parseIsoTime(std::string_view text, IsoMoment& moment);

// Reads an ISO 8601 duration of days and time, "P1DT2H3M4.5S" or "-PT0H0M0.000S", as
// milliseconds (a fraction of a second beyond them is cut off). False for any other text, years,
// months and weeks included: their length in days is not fixed.
bool parseIsoDuration(std::string_view text, std::int64_t& milliseconds);

// Moves a moment with a zone to UTC (the date may change); a moment without one stays.
void shiftToUtc(IsoMoment& moment);

// Appends the decimal digits of a number that is not negative, zero-padded to `width`.
void appendPaddedDigits(std::string& out, std::int64_t number, std::size_t width);

// Appends yyyy-MM-dd; years beyond four digits take six and a sign, as in extended ISO 8601.
void appendIsoDate(std::string& out, std::int64_t year, std::int64_t month, std::int64_t day);

// Appends yyyy-MM-ddTHH:mm:ss.mmm of a moment (its microseconds cut to milliseconds, no zone).
void appendIsoDateTime(std::string& out, const IsoMoment& moment);

// Appends HH:mm:ss of a time of day in milliseconds, with ".mmm" when `withMilliseconds`.
void appendClock(std::string& out, std::int64_t msOfDay, bool withMilliseconds);

}  // namespace vellor
