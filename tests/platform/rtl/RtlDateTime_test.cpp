/*
 * Pins down the conversions between calendar fields, day-count serials and text. The first tests
 * compare encoding and decoding with literal serials, and later tests then build their expected
 * values through At and the encoders. Formatting and parsing both read one process-wide settings
 * object, so a test that changes it holds a LocaleGuard, and the others count on the defaults
 * being in place. Parsing comes last and ends with round trips through the formatting functions,
 * which ties both halves together.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// The locale settings read overrides from the settings store at first use; point the store at a
// folder that does not exist so these tests see the defaults whatever the user has configured.
const bool kStoreIsolated = [] {
    // The lambda is run for its side effect during static initialization, so the variable is set
    // before any test body can ask for the settings. The process id keeps runs that share a
    // temporary folder from using the same name.
    const std::string dir = testing::TempDir() + "tavrel-no-store-" + std::to_string(getpid());
    return setenv("TAVREL_CONFIG_DIR", dir.c_str(), 1) == 0;
}();

/// Restores the process-wide locale settings after a test changes them.
class LocaleGuard {
public:
    LocaleGuard()
        : m_saved(FormatSettings())
    {
    }
    // Being a destructor, this also restores the settings when an exception leaves the test early.
    ~LocaleGuard() { FormatSettings() = m_saved; }

private:
    // A full copy, not a reference: a reference would follow the test's changes and leave nothing
    // to restore.
    TFormatSettings m_saved;
};

// Builds most expected values below. Left-out time arguments mean midnight, so At(2026, 7, 4) is a
// whole number of days.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    TSystemTime t;
    t.Year = y, t.Month = mo, t.Day = d, t.Hour = h, t.Minute = mi, t.Second = s;
    t.Millisecond = ms;
    return EncodeDateTime(t);
}

struct CalendarRow {
    const char* name;
    int y, mo, d, h, mi, s, ms;
    // Whole days from 1899-12-30, with the time of day as the fraction. The fraction counts
    // forward from midnight even when the serial is negative: -1.25 is day -1 (29 December) plus a
    // quarter of a day, 06:00, not a quarter of a day before day -1.
    double serial;
    int dayOfWeek; // 1 Sunday .. 7 Saturday
};

class TDateTimeCalendar : public testing::TestWithParam<CalendarRow> { };

TEST_P(TDateTimeCalendar, EncodesAndDecodesBothWays)
{
    const CalendarRow& r = GetParam();
    EXPECT_DOUBLE_EQ(At(r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms), r.serial);
    // Decoding starts from the literal serial rather than from the encoded value, so two matching
    // errors in encoder and decoder cannot cancel out.
    const TSystemTime t = DecodeDateTime(r.serial);
    EXPECT_EQ(t.Year, r.y);
    EXPECT_EQ(t.Month, r.mo);
    EXPECT_EQ(t.Day, r.d);
    EXPECT_EQ(t.Hour, r.h);
    EXPECT_EQ(t.Minute, r.mi);
    EXPECT_EQ(t.Second, r.s);
    EXPECT_EQ(t.Millisecond, r.ms);
    EXPECT_EQ(t.DayOfWeek, r.dayOfWeek);
    // The weekday is available both as a decoded field and from its own function; the two have to
    // agree.
    EXPECT_EQ(DayOfWeek(r.serial), r.dayOfWeek);
}

// The serials are independent of the code under test. For 1900-03-01, 1 January is day 2, January
// adds 31 and February 28, which makes 61; a wrongly assumed leap day would give 62. The name of
// each row becomes part of the test name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Dates, TDateTimeCalendar,
    testing::Values(CalendarRow { "Epoch", 1899, 12, 30, 0, 0, 0, 0, 0.0, 7 },
        CalendarRow { "DayBeforeEpochSixAm", 1899, 12, 29, 6, 0, 0, 0, -1.25, 6 },
        CalendarRow { "TwoDaysBeforeEveningNegative", 1899, 12, 28, 18, 0, 0, 0, -2.75, 5 },
        CalendarRow { "DayAfterEpochNoon", 1899, 12, 31, 12, 0, 0, 0, 1.5, 1 },
        CalendarRow { "NoLeapDayIn1900", 1900, 3, 1, 0, 0, 0, 0, 61.0, 5 },
        CalendarRow { "LeapDay2000", 2000, 2, 29, 0, 0, 0, 0, 36585.0, 3 },
        CalendarRow { "FirstDay", 1, 1, 1, 0, 0, 0, 0, -693593.0, 2 },
        CalendarRow { "LastDay", 9999, 12, 31, 0, 0, 0, 0, 2958465.0, 6 },
        CalendarRow { "LastMillisecond", 2026, 7, 4, 23, 59, 59, 999, 46207.0 + 86399999.0 / 86400000.0, 7 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TDateTime, InvalidDatesAndTimesAreRefused)
{
    // Each row breaks one rule: 1900 is divisible by 100 but not by 400, 2001 is no leap year,
    // April has 30 days, months and days start at 1, and years run from 1 to 9999.
    const int dates[][3] = { { 1900, 2, 29 }, { 2001, 2, 29 }, { 2026, 4, 31 }, { 2026, 13, 1 },
        { 2026, 0, 1 }, { 2026, 1, 0 }, { 0, 1, 1 }, { 10000, 1, 1 } };
    for (const auto& d : dates) {
        // An arbitrary start value that shows whether a refused call wrote to its output.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], v)) << d[0] << "-" << d[1] << "-" << d[2];
        EXPECT_EQ(v, 123) << "a refused encode must leave the output alone";
        try {
            EncodeDate(d[0], d[1], d[2]);
            // Reached only when nothing was thrown; it records the failure without throwing, so
            // the handler below is not involved.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "Invalid argument to date encode");
        }
    }
    // Each row puts one field just outside its range. Nothing is carried over: 1000 ms is refused
    // rather than turned into one second.
    const int times[][4]
        = { { 24, 0, 0, 0 }, { 0, 60, 0, 0 }, { 0, 0, 60, 0 }, { 0, 0, 0, 1000 }, { -1, 0, 0, 0 } };
    for (const auto& t : times) {
        TDateTime v = 0;
        EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], v));
        EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
}

TEST(TDateTime, EveryMillisecondRoundTrips)
{
    // Around a late second, on both sides of the epoch, each millisecond must come back as
    // itself: never as second 60, millisecond 1000 or the neighbouring millisecond.
    for (int year : { 1850, 1899, 2026, 9999 }) {
        for (int ms = 0; ms < 1000; ++ms) {
            // Precision is tightest in year 9999: near serial 2958463 neighbouring doubles lie
            // about 0.04 ms apart, so the stored fraction can fall slightly under the intended
            // millisecond, and cutting it off instead of rounding would give the one before.
            const TDateTime v = At(year, 12, 29, 23, 59, 59, ms);
            const TSystemTime t = DecodeDateTime(v);
            // ASSERT ends the test at the first mismatch, which keeps one error from being
            // reported for thousands of values.
            ASSERT_EQ(t.Millisecond, ms) << year;
            ASSERT_EQ(t.Second, 59) << year << " ms " << ms;
            ASSERT_EQ(t.Day, 29) << year << " ms " << ms;
        }
    }
}

TEST(TDateTime, RoundingToTheMillisecondCarriesIntoTheNextDay)
{
    // Rounding happens before the split into fields, so a carry can run all the way into the date.
    // In the first row 1e-10 of a day is about 0.009 ms, so the time rounds to 86400000 ms, which
    // is midnight of day 1. With -1.9999999999 the same carry leads from day -1 to day 0.
    struct {
        double value;
        int y, mo, d, h, mi, s, ms;
    } rows[] = {
        { 1.0 - 1e-10, 1899, 12, 31, 0, 0, 0, 0 }, // just below midnight: next day
        { 0.5 + 0.9996 / 86400000.0, 1899, 12, 30, 12, 0, 0, 1 }, // 0.9996 ms is 1 ms
        { 0.5 + 999.6 / 86400000.0, 1899, 12, 30, 12, 0, 1, 0 }, // 999.6 ms rounds up a second
        { -1.9999999999, 1899, 12, 30, 0, 0, 0, 0 }, // day -1 at 24:00 is day 0
        { -0.25, 1899, 12, 30, 6, 0, 0, 0 }, // between -1 and 0: the epoch day
    };
    for (const auto& r : rows) {
        const TSystemTime t = DecodeDateTime(r.value);
        // Comparing whole arrays shows all seven fields in one failure message. The extra
        // parentheses are needed because the preprocessor would otherwise split the macro
        // arguments at the commas inside the braces.
        EXPECT_EQ((std::array { t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond }),
            (std::array { r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms }))
            << r.value;
    }
}

TEST(TDateTime, ValuesOutsideTheCalendarDecodeAsZeros)
{
    // The last two values lie just past the ends: -693594.5 belongs to the day before 0001-01-01
    // (-693593), and 2958466 is the day after 9999-12-31. NaN compares false with both limits, so
    // it is not caught by merely asking whether a value is below one or above the other.
    for (double v : { std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -693594.5, 2958466.0 }) {
        const TSystemTime t = DecodeDateTime(v);
        EXPECT_EQ(t.Year + t.Month + t.Day + t.Hour + t.DayOfWeek, 0) << v;
    }
}

TEST(TDateTime, DateAndTimePartsFollowTheSignRule)
{
    // The date part is cut towards zero and the time part is positive. Rounding down instead would
    // split -1.25 into -2 and 0.75, which is another moment under the sign rule.
    EXPECT_EQ(DateOf(-1.25), -1.0);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(DateOf(2.75), 2.0);
    EXPECT_EQ(TimeOf(2.75), 0.75);
    // Both parts round to the millisecond together, as decoding does.
    const TDateTime v = At(2026, 7, 4, 9, 5, 3, 7);
    // Exact equality is intended. Near 46207 a double has steps of about 7e-12 of a day, so simply
    // subtracting the date would in general not give the same bits as EncodeTime; going through
    // whole milliseconds does.
    EXPECT_EQ(TimeOf(v), EncodeTime(9, 5, 3, 7));
    EXPECT_EQ(DateOf(v), EncodeDate(2026, 7, 4));
    // 86399999.9 ms rounds to a full day, so the date moves on to 46208 and the time to 0. If only
    // one part rounded, the pair would be a whole day off.
    const TDateTime almostMidnight = 46207.0 + 86399999.9 / 86400000.0;
    EXPECT_EQ(DateOf(almostMidnight), EncodeDate(2026, 7, 5));
    EXPECT_EQ(TimeOf(almostMidnight), 0.0);
}

TEST(TDateTime, ClockReadsLocalTime)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Taken before the clock functions are called, so their readings are at this moment or
        // later.
        const time_t before = time(nullptr);
        const TDateTime now = Now(), date = Date(), tod = Time();
        std::tm tm {};
        localtime_r(&before, &tm);
        // Outside this minute, midnight is more than a minute's span from the reference reading,
        // so the separate reads below can be expected to fall on one day.
        if (tm.tm_hour == 23 && tm.tm_min == 59)
            continue; // too close to midnight for the parts to agree
        EXPECT_EQ(date, EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
        EXPECT_EQ(DateOf(now), date);
        EXPECT_GE(tod, 0.0);
        EXPECT_LT(tod, 1.0);
        const double expected = EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
        // The reference has whole seconds only and was read first; 5.0 / 86400.0 is five seconds
        // expressed in days.
        EXPECT_NEAR(TimeOf(now), expected, 5.0 / 86400.0);
        return;
    }
}

// --- locale settings and formatting ------------------------------------------------------------

TEST(TFormatSettings, PolishDefaultsInCp1250)
{
    const TFormatSettings& fs = FormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.DateSeparator, '-');
    EXPECT_EQ(fs.TimeSeparator, ':');
    EXPECT_EQ(fs.ShortDateFormat, "yyyy-MM-dd");
    EXPECT_EQ(fs.LongTimeFormat, "HH:mm:ss");
    // The names are cp1250 bytes: ń 0xF1, ź 0x9F, ł 0xB3, ś 0x9C.
    EXPECT_EQ(fs.LongMonthNames[1], "stycze\xF1");
    // The name tables are indexed from 1, so 10 is October; for days 1 is Sunday, matching the
    // numbers DayOfWeek returns.
    EXPECT_EQ(fs.ShortMonthNames[10], "pa\x9F");
    EXPECT_EQ(fs.LongMonthNames[12], "grudzie\xF1");
    EXPECT_EQ(fs.LongDayNames[1], "niedziela");
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // of "ek" is one.
    EXPECT_EQ(fs.LongDayNames[2],
        "poniedzia\xB3"
        "ek");
    EXPECT_EQ(fs.ShortDayNames[4], "\x9Cr");
    EXPECT_EQ(fs.CurrencyString, "z\xB3");
}

struct FormatRow {
    const char* name;
    const char* format;
    const char* expected;
};

class FormatDateTimeTest : public testing::TestWithParam<FormatRow> { };

// Day 4, month 7, hour 9, minute 5 and second 3 all differ, so swapped fields show up, and being
// single digits they also reveal missing or unwanted padding.
TEST_P(FormatDateTimeTest, Saturday4July2026At090503_007)
{
    const TDateTime v = At(2026, 7, 4, 9, 5, 3, 7);
    EXPECT_EQ(FormatDateTime(GetParam().format, v), GetParam().expected);
}

// The rows fix how m is read: lower-case m after an hour means minutes ("h:mm" gives 9:05),
// elsewhere the month, while upper-case M stays the month even after an hour ("hh MM" gives 09
// 07). The characters / and : stand for the locale's separators, hence the dashes in "4-7-26". A
// quote that is never closed makes the rest of the pattern literal.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatDateTimeTest,
    testing::Values(FormatRow { "ShortDate", "yyyy-MM-dd", "2026-07-04" },
        FormatRow { "LongTime", "HH:mm:ss", "09:05:03" },
        FormatRow { "UnpaddedWithSeparators", "d/m/yy h:n:s.z", "4-7-26 9:5:3.7" },
        FormatRow { "Padded", "dd.mm.yyyy hh:nn:ss.zzz", "04.07.2026 09:05:03.007" },
        FormatRow { "DayNames", "ddd dddd", "sb sobota" },
        FormatRow { "MonthNames", "mmm mmmm MMM MMMM", "lip lipiec lip lipiec" },
        FormatRow { "MinutesAfterHour", "h:mm", "9:05" },
        FormatRow { "UpperMIsMonthAfterHour", "hh MM", "09 07" },
        FormatRow { "QuotedLiterals", "'yyyy' \"hh\" yyyy", "yyyy hh 2026" },
        FormatRow { "UnterminatedQuote", "yyyy 'dd", "2026 dd" },
        FormatRow { "LocaleDateForms", "ddddd|dddddd", "2026-07-04|4 lipiec 2026" },
        FormatRow { "DateAndTime", "c", "2026-07-04 09:05:03" },
        FormatRow { "EmptyMeansC", "", "2026-07-04 09:05:03" },
        FormatRow { "OtherCharactersStay", "[x] yyyy", "[x] 2026" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatDateTime, LocaleTextsAndSpecialValues)
{
    const TDateTime v = At(2026, 7, 4, 9, 5, 3, 7);
    EXPECT_EQ(DateToStr(v), "2026-07-04");
    EXPECT_EQ(TimeToStr(v), "09:05:03");
    EXPECT_EQ(DateTimeToStr(v), "2026-07-04 09:05:03");
    EXPECT_EQ(DateTimeToStr(At(2026, 7, 4)), "2026-07-04") << "midnight leaves the time out";
    EXPECT_EQ(DateTimeToStr(-1.25), "1899-12-29 06:00:00");
    // Padding the year to four digits matters for reading it back, since StrToDate treats a
    // two-digit year as one near today.
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd", At(5, 1, 2)), "0005-01-02");
    // A time just below midnight must not show 24:00 or second 60.
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh:nn:ss.zzz", 46207.0 + 86399999.9 / 86400000.0),
        "2026-07-05 00:00:00.000");
}

TEST(FormatDateTime, FollowsTheLocaleAndSurvivesSelfReference)
{
    LocaleGuard guard;
    TFormatSettings& fs = FormatSettings();
    fs.DateSeparator = '.';
    fs.TimeSeparator = '.';
    const TDateTime v = At(2026, 7, 4, 9, 5, 3);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v), "04.07.2026 09.05");
    // The pattern "c" stands for the short date and the long time, so with these two assignments
    // each setting refers to itself.
    fs.ShortDateFormat = "c";
    fs.LongTimeFormat = "c";
    EXPECT_FALSE(DateTimeToStr(v).empty()); // terminates instead of recursing without end
}

// --- parsing -----------------------------------------------------------------------------------

struct ParseRow {
    const char* text;
    bool valid;
    // Compared only for valid rows; the 0 in refused rows is just a filler.
    TDateTime expected;
};

TEST(StrToDate, AcceptedAndRefusedForms)
{
    int year = 0, m = 0, d = 0;
    // A date without a year takes the current one, so the expected value for "07-04" has to come
    // from the clock.
    DecodeDate(Date(), year, m, d);
    // Blanks around the parts and missing leading zeros are accepted. Refused are another
    // separator, anything after the date (a time included), a five-digit year and a leading sign.
    const ParseRow rows[] = {
        { "2026-07-04", true, At(2026, 7, 4) },
        { "  2026 - 7 - 4  ", true, At(2026, 7, 4) },
        { "26-07-04", true, At(2026, 7, 4) }, // two-digit year near today
        { "0026-07-04", true, At(26, 7, 4) }, // four digits are the year itself
        { "07-04", true, At(year, 7, 4) }, // month and day of this year
        { "2000-02-29", true, At(2000, 2, 29) },
        { "1900-02-29", false, 0 },
        { "2026-02-30", false, 0 },
        { "2026/07/04", false, 0 },
        { "2026-07-04x", false, 0 },
        { "2026-07-04 12:30", false, 0 },
        { "12026-01-01", false, 0 },
        { "-2026-07-04", false, 0 },
        { "", false, 0 },
    };
    for (const ParseRow& r : rows) {
        // No row expects -99, so finding it afterwards proves that a refused parse did not touch
        // the output.
        TDateTime v = -99;
        EXPECT_EQ(TryStrToDate(r.text, v), r.valid) << "'" << r.text << "'";
        EXPECT_EQ(v, r.valid ? r.expected : -99) << r.text;
    }
    try {
        StrToDate("2026-13-01");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'2026-13-01' is not a valid date");
    }
}

TEST(StrToDate, TwoDigitYearsStayWithinFiftyYearsOfToday)
{
    int year = 0, m = 0, d = 0;
    DecodeDate(Date(), year, m, d);
    // The window runs from 50 years back to 49 ahead, exactly 100 years, so each two-digit year
    // has one meaning. If today were in 2026, "76" would be 1976 and "75" would be 2075.
    for (int back : { 0, 1, 49, 50 }) {
        const int expected = year - back;
        // Tens and units are written separately to keep a leading zero: 2005 gives 5 / 10 = 0 and
        // 5, so "05".
        const AnsiString text
            = std::to_string(expected % 100 / 10) + std::to_string(expected % 10) + "-01-01";
        EXPECT_EQ(StrToDate(text), At(expected, 1, 1)) << text;
    }
    const int ahead = year + 49;
    const AnsiString text = std::to_string(ahead % 100 / 10) + std::to_string(ahead % 10) + "-01-01";
    EXPECT_EQ(StrToDate(text), At(ahead, 1, 1)) << text;
}

TEST(StrToDate, FollowsADayMonthYearLocale)
{
    LocaleGuard guard;
    // ShortDateFormat decides the order in which the parts are read and DateSeparator the
    // character between them, so both are changed together.
    FormatSettings().ShortDateFormat = "dd.MM.yyyy";
    FormatSettings().DateSeparator = '.';
    int year = 0, m = 0, d = 0;
    DecodeDate(Date(), year, m, d);
    EXPECT_EQ(StrToDate("04.07.2026"), At(2026, 7, 4));
    EXPECT_EQ(StrToDate("4.7.26"), At(2026, 7, 4));
    // With two parts the order is still the locale's: day 4, month 7, and the year from the clock.
    EXPECT_EQ(StrToDate("4.7"), At(year, 7, 4));
    EXPECT_THROW(StrToDate("2026-07-04"), EConvertError);
    EXPECT_EQ(DateToStr(At(2026, 7, 4)), "04.07.2026");
}

TEST(StrToTime, AcceptedAndRefusedForms)
{
    // The digits after the seconds are a count of milliseconds, not a decimal fraction: "15.5" is
    // 15 s and 5 ms, not 500 ms. One to three digits are accepted, after a point or a comma. Hours
    // and minutes are both required, so "12" alone is refused.
    const ParseRow rows[] = {
        { "12:30", true, EncodeTime(12, 30, 0, 0) },
        { " 7:5 ", true, EncodeTime(7, 5, 0, 0) },
        { "07:05:09", true, EncodeTime(7, 5, 9, 0) },
        { "12:30:15,250", true, EncodeTime(12, 30, 15, 250) },
        { "12:30:15.5", true, EncodeTime(12, 30, 15, 5) },
        { "23:59:59.999", true, EncodeTime(23, 59, 59, 999) },
        { "24:00", false, 0 },
        { "12:60", false, 0 },
        { "12", false, 0 },
        { "12:30:", false, 0 },
        { "123:00", false, 0 },
        { "12:30:15.1234", false, 0 },
        { "12:30:15.", false, 0 },
        { "12.30", false, 0 },
    };
    for (const ParseRow& r : rows) {
        TDateTime v = -99;
        EXPECT_EQ(TryStrToTime(r.text, v), r.valid) << "'" << r.text << "'";
        // Unlike the date test, this one checks nothing about the output after a refusal.
        if (r.valid) {
            EXPECT_EQ(v, r.expected) << r.text;
        }
    }
    try {
        StrToTime("25:00");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'25:00' is not a valid time");
    }
}

TEST(StrToDateTime, DateTimeOrEitherPart)
{
    EXPECT_EQ(StrToDateTime("2026-07-04 12:30:15"), At(2026, 7, 4, 12, 30, 15));
    EXPECT_EQ(StrToDateTime("2026-07-04"), At(2026, 7, 4));
    EXPECT_EQ(StrToDateTime("12:30"), EncodeTime(12, 30, 0, 0));
    // The time has to be joined by the sign rule: day -1 with 0.25 gives -1.25. Plain addition
    // would give -0.75, which is 18:00 on 30 December.
    EXPECT_EQ(StrToDateTime("1899-12-29 06:00"), -1.25);
    // A good date does not rescue a bad time: "2026-07-04 25:00" is refused as a whole, and the
    // message quotes the full text.
    for (const char* bad : { "2026-07-04 x", "2026-07-04 25:00", "x", "" }) {
        try {
            StrToDateTime(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + AnsiString(bad) + "' is not a valid date and time");
        }
    }
}

TEST(StrToDateTime, ReadsBackWhatDateTimeToStrWrites)
{
    // All values have zero milliseconds, because the default long time format does not write them
    // and they would be lost. They include a midnight, whose text has no time, dates before the
    // epoch, and year 1, which survives because it is written as 0001.
    for (TDateTime v : { At(2026, 7, 4, 9, 5, 3), At(2026, 7, 4), At(1, 1, 1, 23, 59, 59),
             At(9999, 12, 31, 0, 0, 1), At(1899, 12, 29, 6), At(1850, 3, 1, 18, 30) }) {
        EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v) << DateTimeToStr(v);
        EXPECT_EQ(StrToDate(DateToStr(v)), DateOf(v));
        EXPECT_EQ(StrToTime(TimeToStr(v)), TimeOf(v));
    }
}

} // namespace
