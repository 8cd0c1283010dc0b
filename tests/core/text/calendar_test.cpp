/*
 * Checks the calendar helpers by their results: day numbers counted from 1970-01-01 against civil
 * dates, the strict ISO date-time and time parsers, the looser field reader whose out-of-range
 * fields rollOver carries into larger units, the move of zoned moments to UTC, and ISO durations
 * in milliseconds. Each test walks a table of cases under SCOPED_TRACE, so a failure names its
 * input. Most tests compare the text that show builds rather than single fields.
 */
#include "core/text/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vellor {
namespace {

// The moment as yyyy-MM-ddTHH:mm:ss.mmm, with "+zone" minutes when it has one.
std::string show(const IsoMoment& moment) {
  std::string out;
  appendIsoDateTime(out, moment);
  // Microseconds below the millisecond are not part of the ISO text, so they are added as
  // "+NNNus". For example, ",1234567" reads as 123456 microseconds and shows as .123+456us, with
  // the seventh digit dropped, not rounded.
  if (moment.microsecond % 1000 != 0) out += "+" + std::to_string(moment.microsecond % 1000) + "us";
  if (moment.hasZone) out += " zone " + std::to_string(moment.zoneMinutes);
  return out;
}

TEST(Calendar, daysAndDatesRoundTripAcrossErasAndLeapYears) {
  struct Case {
    std::int64_t year, month, day, days;
  };
  // Day 0 is 1970-01-01, and earlier dates count down from it. For example, 2000-01-01 is 30*365
  // plus the 7 leap days from 1972 to 1996, which is 10957. Adding 31 days for January and 28 more
  // reaches 2000-02-29 at 11016.
  const Case cases[] = {
      {1970, 1, 1, 0},        {1969, 12, 31, -1},      {2000, 2, 29, 11'016},         {2000, 3, 1, 11'017},
      {1900, 3, 1, -25'508},  {1899, 12, 30, -25'569}, {1, 1, 1, -719'162},           {0, 3, 1, -719'468},
      {-1, 12, 31, -719'529}, {2400, 2, 29, 157'113},  {275'760, 9, 13, 100'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
    const CivilDate date = civilFromDays(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
  }
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 is divisible by
  // 400 and has one.
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(daysInMonth(2024, 4), 30);
}

TEST(Calendar, readsIsoDatesAndTimesInTheirAcceptedForms) {
  struct Case {
    const char* text;
    const char* moment;  // "no" when the text is refused
  };
  const Case cases[] = {
      {"2024-03-01", "2024-03-01T00:00:00.000"},
      {"20240301T083015", "2024-03-01T08:30:15.000"},
      {"2024-03-01 08:30", "2024-03-01T08:30:00.000"},
      {"2024-03-01T08", "2024-03-01T08:00:00.000"},
      {"2024-03-01T08:30:15,1234567", "2024-03-01T08:30:15.123+456us"},
      {"2024-03-01T08:30:00Z", "2024-03-01T08:30:00.000 zone 0"},
      {"2024-03-01T08:30:00 -05:30", "2024-03-01T08:30:00.000 zone -330"},
      {"-0044-03-15", "-0044-03-15T00:00:00.000"},
      {"+012345-01-01", "+012345-01-01T00:00:00.000"},
      {"2024-02-30", "no"},
      {"2024-03-01T24:00", "no"},
      {"2024-03-01T08:30+24:00", "no"},
      {"2024-3-1", "no"},
      {"2024-03-01T", "no"},
      {" 2024-03-01", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IsoMoment moment;
    EXPECT_EQ(parseIsoDateTime(c.text, moment) ? show(moment) : "no", c.moment);
  }
}

// Out-of-range fields have the date form and roll over into the next larger unit.
TEST(Calendar, rollsFieldsOutsideTheCalendarOver) {
  struct Case {
    const char* text;
    const char* moment;
  };
  // Month 99 of 2024 is 98 months past January, which is eight years and two months, giving
  // 2032-03-01. Day 00 is the last day of the month before: 29 in the leap year 2024 and 28 in
  // 2023.
  const Case cases[] = {
      {"1900-02-29", "1900-03-01T00:00:00.000"},
      {"2021-04-31T10:00:00", "2021-05-01T10:00:00.000"},
      {"2024-13-01", "2025-01-01T00:00:00.000"},
      {"2024-99-01", "2032-03-01T00:00:00.000"},
      {"2024-00-31", "2023-12-31T00:00:00.000"},
      {"2024-03-00", "2024-02-29T00:00:00.000"},
      {"2023-03-00", "2023-02-28T00:00:00.000"},
      {"2024-12-31T24:00:00", "2025-01-01T00:00:00.000"},
      {"2024-03-01T99:99:99", "2024-03-05T04:40:39.000"},
      {"2024-03-01T08:30:15.5Z", "2024-03-01T08:30:15.500 zone 0"},
      {"2024-06-15", "2024-06-15T00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IsoMoment moment;
    ASSERT_TRUE(readIsoDateTimeForm(c.text, moment));
    // For T99:99:99, 99 s is 1 min 39 s, 100 min is 1 h 40 min, and 100 h is 4 days 4 h, so
    // 2024-03-01 becomes 2024-03-05T04:40:39.
    rollOver(moment);
    EXPECT_EQ(show(moment), c.moment);
  }
  IsoMoment moment;
  EXPECT_FALSE(readIsoDateTimeForm("2024-03-01T08:30+01:60", moment));
  EXPECT_FALSE(readIsoDateTimeForm("2024-03-1", moment));
}

TEST(Calendar, movesZonedMomentsToUtcAcrossDaysAndYears) {
  struct Case {
    const char* text;
    const char* utc;
  };
  // The offset is subtracted, so 01:00 at +02:00 becomes 23:00 on the day before, which in 2024 is
  // 29 February. The zone minutes stay on the moment.
  const Case cases[] = {
      {"2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00.000 zone 120"},
      {"2023-12-31T23:30:00-01:00", "2024-01-01T00:30:00.000 zone -60"},
      {"0000-01-01T00:00:00+01:00", "-0001-12-31T23:00:00.000 zone 60"},
      {"2024-03-01T08:30:00", "2024-03-01T08:30:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IsoMoment moment;
    ASSERT_TRUE(parseIsoDateTime(c.text, moment));
    shiftToUtc(moment);
    EXPECT_EQ(show(moment), c.utc);
  }
}

TEST(Calendar, readsTimesOfDayAndDurations) {
  struct TimeCase {
    const char* text;
    const char* clock;  // HH:mm:ss.mmm, or "no"
  };
  const TimeCase times[] = {
      {"08:30", "08:30:00.000"},
      {"T08:30:15.25", "08:30:15.250"},
      {"23:59:59", "23:59:59.000"},
      {"24:00", "no"},
      {"08", "no"},
      {"0830", "no"},
  };
  for (const TimeCase& c : times) {
    SCOPED_TRACE(c.text);
    IsoMoment moment;
    std::string clock;
    if (parseIsoTime(c.text, moment)) {
      // The moment becomes milliseconds of the day for appendClock: 08:30:15.25 gives
      // (8*3600+30*60+15)*1000+250 = 30615250.
      appendClock(
          clock, (moment.hour * 3600 + moment.minute * 60 + moment.second) * 1000 + moment.microsecond / 1000,
          true);
    } else {
      clock = "no";
    }
    EXPECT_EQ(clock, c.clock);
  }

  struct DurationCase {
    const char* text;
    std::int64_t milliseconds;  // -1: refused
  };
  // Only days, hours, minutes and seconds are taken, in that order. For example, 12H30M15.500S is
  // 43200000+1800000+15500 = 45015500. Years, a bare T, a wrong unit order and a fraction on
  // minutes are refused.
  const DurationCase durations[] = {
      {"PT12H30M15.500S", 45'015'500},
      {"P1DT12H", 129'600'000},
      {"-PT0H0M0.000S", 0},
      {"PT24H0M0.000S", 86'400'000},
      {"P1Y", -1},
      {"PT", -1},
      {"P1DT", -1},
      {"PT1M1H", -1},
      {"PT1.5M", -1},
  };
  for (const DurationCase& c : durations) {
    SCOPED_TRACE(c.text);
    std::int64_t milliseconds = 0;
    EXPECT_EQ(parseIsoDuration(c.text, milliseconds) ? milliseconds : -1, c.milliseconds);
  }
}

}  // namespace
}  // namespace vellor
