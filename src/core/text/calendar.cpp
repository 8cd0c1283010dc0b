// Calendar arithmetic and the ISO 8601 forms of dates, times and durations.
#include "core/text/calendar.h"

#include "core/text/ascii.h"

namespace vellor {

namespace {

// `count` decimal digits at `pos`; false when there are fewer.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, std::int64_t& out) {
  // Checks the bound before reading any character, so a short text fails without reading past its
  // end; `out` is written only on success, so a failed read leaves the caller's field as it was.
  if (pos + count > text.size()) return false;
  std::int64_t value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!isAsciiDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not. The remainder tests compare with
// zero, so negative years such as -4 work too.
bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Hour, minutes, seconds and fraction at `pos`, then a zone; true when that reaches the end.
bool readClockAndZone(std::string_view text, std::size_t pos, IsoMoment& moment) {
  const std::size_t size = text.size();
  // Minutes and seconds are optional and each colon is optional, so "10", "1030" and "10:30:15"
  // all read.
  if (!readDigits(text, pos, 2, moment.hour)) return false;
  pos += 2;
  std::size_t next = pos < size && text[pos] == ':' ? pos + 1 : pos;
  if (readDigits(text, next, 2, moment.minute)) {
    pos = next + 2;
    next = pos < size && text[pos] == ':' ? pos + 1 : pos;
    if (readDigits(text, next, 2, moment.second)) {
      pos = next + 2;
      if (pos + 1 < size && (text[pos] == '.' || text[pos] == ',') && isAsciiDigit(text[pos + 1])) {
        ++pos;
        // Microseconds are the finest unit kept; further digits are ignored, not rounded.
        std::int64_t scale = 100'000;
        for (; pos < size && isAsciiDigit(text[pos]); ++pos) {
          // This adds to `microsecond`, so clearClock must have set it to 0. ".5" gives 500000;
          // the scale reaches 0 after six digits.
          moment.microsecond += (text[pos] - '0') * scale;
          scale /= 10;
        }
      }
    }
  }
  // One space may stand before the zone. "+05:30" gives 330 minutes, "-0800" gives -480, and "+05"
  // without minutes gives 300.
  next = pos < size && text[pos] == ' ' ? pos + 1 : pos;
  if (next < size && (text[next] == 'Z' || text[next] == 'z')) {
    moment.hasZone = true;
    pos = next + 1;
  } else if (next < size && (text[next] == '+' || text[next] == '-')) {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (!readDigits(text, next + 1, 2, hours)) return false;
    pos = next + 3;
    const std::size_t minutesAt = pos < size && text[pos] == ':' ? pos + 1 : pos;
    if (readDigits(text, minutesAt, 2, minutes)) pos = minutesAt + 2;
    if (hours > 23 || minutes > 59) return false;
    moment.hasZone = true;
    moment.zoneMinutes = (text[next] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  // Any character left after the clock and zone makes the whole text fail.
  return pos == size;
}

void clearClock(IsoMoment& moment) {
  // readIsoDateTimeForm tries several year lengths on the same moment, so each try must start from
  // a zeroed clock; a date with no time keeps these zeros.
  moment.hour = moment.minute = moment.second = moment.microsecond = moment.zoneMinutes = 0;
  moment.hasZone = false;
}

// Month, day, time and zone after the year digits; false when they are not in the accepted form.
bool readAfterYear(std::string_view text, std::size_t pos, IsoMoment& moment) {
  const std::size_t size = text.size();
  clearClock(moment);
  // Each dash is optional on its own, so "2024-03-01", "20240301" and "2024-0301" are all
  // accepted.
  if (pos < size && text[pos] == '-') ++pos;
  if (!readDigits(text, pos, 2, moment.month)) return false;
  pos += 2;
  if (pos < size && text[pos] == '-') ++pos;
  if (!readDigits(text, pos, 2, moment.day)) return false;
  pos += 2;
  if (pos == size) return true;
  if (text[pos] != 'T' && text[pos] != ' ') return false;
  return readClockAndZone(text, pos + 1, moment);
}

bool clockInRange(const IsoMoment& moment) {
  // Only upper bounds are checked: the fields come from digits, so they are never negative; a leap
  // second of 60 fails.
  return moment.hour <= 23 && moment.minute <= 59 && moment.second <= 59;
}

}  // namespace

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  // Rounds toward negative infinity: -1 / 12 truncates to 0, the remainder -1 is nonzero and the
  // signs differ, so the result is -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01, counting years from March so that the leap day falls last. Trace for
// (1970, 1, 1): year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080; 4 *
// 146097 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floorDivide(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

CivilDate civilFromDays(std::int64_t days) {
  // This is the inverse of daysFromCivil, so 0 gives 1970-01-01. The year counted from March gets
  // 1 added back for January and February.
  days += 719'468;
  const std::int64_t era = floorDivide(days, 146'097);
  const std::int64_t dayOfEra = days - era * 146'097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  return CivilDate{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
  static constexpr std::int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, since it indexes the table.
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool readIsoDateTimeForm(std::string_view text, IsoMoment& moment) {
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  // At most six year digits are counted. Years under four digits are rejected because the loop
  // below stops at 4.
  std::size_t digits = 0;
  while (digits < 6 && pos + digits < text.size() && isAsciiDigit(text[pos + digits])) ++digits;
  // The year takes as many digits as leave a valid rest, longest first: 20240301 is 2024-03-01.
  std::size_t yearDigits = 0;
  // For "20240301", length 6 leaves "01", which has no day, and length 5 leaves "301", whose day
  // lacks a second digit. Length 4 succeeds. The moment keeps the fields of the try that
  // succeeded.
  for (std::size_t length = digits; length >= 4; --length) {
    if (readAfterYear(text, pos + length, moment)) {
      yearDigits = length;
      break;
    }
  }
  if (yearDigits == 0 || !readDigits(text, pos, yearDigits, moment.year)) return false;
  if (negative) moment.year = -moment.year;
  return true;
}

bool parseIsoDateTime(std::string_view text, IsoMoment& moment) {
  // The month range is tested before daysInMonth is called, and && stops there, so an out-of-range
  // month never reaches the table.
  return readIsoDateTimeForm(text, moment) && moment.month >= 1 && moment.month <= 12 && moment.day >= 1 &&
         moment.day <= daysInMonth(moment.year, moment.month) && clockInRange(moment);
}

// Carries out-of-range fields over through a day count. Month 13 of 2024 becomes January 2025, day
// 32 of January becomes February 1, hour 24 becomes the next day, and negative seconds go back a
// day through floorDivide. Microseconds and the zone are left as they are.
void rollOver(IsoMoment& moment) {
  const std::int64_t months = moment.year * 12 + moment.month - 1;
  const std::int64_t year = floorDivide(months, 12);
  const std::int64_t days = daysFromCivil(year, months - year * 12 + 1, 1) + moment.day - 1;
  const std::int64_t seconds = moment.hour * 3600 + moment.minute * 60 + moment.second;
  const std::int64_t dayShift = floorDivide(seconds, 86'400);
  const std::int64_t secondOfDay = seconds - dayShift * 86'400;
  const CivilDate date = civilFromDays(days + dayShift);
  moment.year = date.year;
  moment.month = date.month;
  moment.day = date.day;
  moment.hour = secondOfDay / 3600;
  moment.minute = secondOfDay / 60 % 60;
  moment.second = secondOfDay % 60;
}

bool parseIsoTime(std::string_view text, IsoMoment& moment) {
  clearClock(moment);
  // A leading T is allowed, and the colon at the third character is required.
  const std::size_t pos = !text.empty() && text[0] == 'T' ? 1 : 0;
  // A time needs its minutes: two digits alone are no time.
  if (text.size() < pos + 5 || text[pos + 2] != ':') return false;
  return readClockAndZone(text, pos, moment) && clockInRange(moment);
}

bool parseIsoDuration(std::string_view text, std::int64_t& milliseconds) {
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++pos;
  if (pos >= text.size() || text[pos] != 'P') return false;
  ++pos;
  // The check on `value` before each digit keeps the digit accumulation within 64 bits.
  constexpr std::int64_t limit = std::int64_t{1} << 53;  // far beyond any date a sheet shows
  std::int64_t total = 0;
  bool inTime = false;
  bool any = false;
  char lastUnit = 0;
  while (pos < text.size()) {
    if (text[pos] == 'T' && !inTime) {
      inTime = true;
      ++pos;
      continue;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos, ++digits) {
      if (value > limit) return false;
      value = value * 10 + (text[pos] - '0');
    }
    std::int64_t fraction = 0;  // milliseconds, only on seconds
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      // Only milliseconds are kept, and digits after the third add nothing. The fraction must be
      // followed at once by S.
      std::int64_t scale = 100;
      std::size_t fractionDigits = 0;
      for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos, ++fractionDigits) {
        fraction += (text[pos] - '0') * scale;
        scale /= 10;
      }
      if (fractionDigits == 0 || pos >= text.size() || text[pos] != 'S') return false;
    }
    if (digits == 0 || pos >= text.size()) return false;
    const char unit = text[pos++];
    std::int64_t unitMilliseconds = 0;
    // Units stand in their order, each at most once: D before T; H, M, S after it.
    if (!inTime && unit == 'D' && lastUnit == 0) {
      unitMilliseconds = millisecondsPerDay;
    } else if (inTime && unit == 'H' && (lastUnit == 0 || lastUnit == 'D')) {
      unitMilliseconds = 3'600'000;
    } else if (inTime && unit == 'M' && lastUnit != 'M' && lastUnit != 'S') {
      unitMilliseconds = 60'000;
    } else if (inTime && unit == 'S' && lastUnit != 'S') {
      unitMilliseconds = 1000;
    } else {
      return false;
    }
    lastUnit = unit;
    total += value * unitMilliseconds + fraction;
    if (total > limit * 1000) return false;
    any = true;
  }
  // "P" alone fails, and so do "PT" and "P1DT", where a T is followed by no unit.
  if (!any || (inTime && lastUnit == 'D') || (inTime && lastUnit == 0)) return false;
  milliseconds = negative ? -total : total;
  return true;
}

void shiftToUtc(IsoMoment& moment) {
  if (!moment.hasZone) return;
  // Subtracts the zone. For example, 01:30 at +02:00 gives -30 minutes, which becomes day shift -1
  // and 23:30 on the day before. The zone fields are kept.
  const std::int64_t minutes = moment.hour * 60 + moment.minute - moment.zoneMinutes;
  const std::int64_t dayShift = floorDivide(minutes, 1440);
  const std::int64_t minuteOfDay = minutes - dayShift * 1440;
  const CivilDate date = civilFromDays(daysFromCivil(moment.year, moment.month, moment.day) + dayShift);
  moment.year = date.year;
  moment.month = date.month;
  moment.day = date.day;
  moment.hour = minuteOfDay / 60;
  moment.minute = minuteOfDay % 60;
}

void appendPaddedDigits(std::string& out, std::int64_t number, std::size_t width) {
  char digits[24];
  std::size_t count = 0;
  // `number` must not be negative, which is why appendIsoDate passes the absolute year. The digits
  // are gathered in reverse order, and 0 still gives one digit.
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  for (std::size_t i = count; i < width; ++i) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

void appendIsoDate(std::string& out, std::int64_t year, std::int64_t month, std::int64_t day) {
  // A year of 12345 is written "+012345", and -5 is written "-0005".
  const bool shortYear = year >= -9999 && year <= 9999;
  if (year < 0) {
    out.push_back('-');
  } else if (!shortYear) {
    out.push_back('+');
  }
  appendPaddedDigits(out, year < 0 ? -year : year, shortYear ? 4 : 6);
  out.push_back('-');
  appendPaddedDigits(out, month, 2);
  out.push_back('-');
  appendPaddedDigits(out, day, 2);
}

void appendIsoDateTime(std::string& out, const IsoMoment& moment) {
  appendIsoDate(out, moment.year, moment.month, moment.day);
  out.push_back('T');
  appendClock(out,
              (moment.hour * 3600 + moment.minute * 60 + moment.second) * 1000 + moment.microsecond / 1000,
              true);
}

void appendClock(std::string& out, std::int64_t msOfDay, bool withMilliseconds) {
  // The hours are not reduced modulo 24, so 90000000 ms is written as 25:00:00.
  appendPaddedDigits(out, msOfDay / 3'600'000, 2);
  out.push_back(':');
  appendPaddedDigits(out, msOfDay / 60'000 % 60, 2);
  out.push_back(':');
  appendPaddedDigits(out, msOfDay / 1000 % 60, 2);
  if (withMilliseconds) {
    out.push_back('.');
    appendPaddedDigits(out, msOfDay % 1000, 3);
  }
}

}  // namespace vellor
