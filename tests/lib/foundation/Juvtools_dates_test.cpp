/*
 * Checks how TdtTools turns date-time values into text and back, its week, weekday and name
 * functions, and the messages it raises for bad input. Guards on the stack change the global
 * locale settings or the message language and put them back when they go out of scope. Helpers
 * build a value from its parts, compare two values to the millisecond and turn an exception into
 * text. Most tests send a table of rows through one call, and the last one writes values under
 * three locales and reads them back. Tests without a guard expect the yyyy-MM-dd date format and
 * Polish messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Sets the locale's short date format and date separator for one test and restores them.
class DateLocaleGuard {
public:
    // The settings are global, so the old ones are saved in the initialisers, which run before the
    // body overwrites them.
    DateLocaleGuard(const char* shortDateFormat, char separator)
        : FFormat(FormatSettings().ShortDateFormat), FSeparator(FormatSettings().DateSeparator)
    {
        FormatSettings().ShortDateFormat = shortDateFormat;
        FormatSettings().DateSeparator = separator;
    }
    // Runs on an early return or an exception too, so a failed test does not hand its locale to
    // the next one.
    ~DateLocaleGuard()
    {
        FormatSettings().ShortDateFormat = FFormat;
        FormatSettings().DateSeparator = FSeparator;
    }

private:
    AnsiString FFormat;
    char FSeparator;
};

// Does the same for the language of the messages: the old value is saved first and restored at
// scope end. The tests below use 1 for English.
class LanguageGuard {
public:
    explicit LanguageGuard(int language) : FSaved(EMException::Language) { EMException::Language = language; }
    ~LanguageGuard() { EMException::Language = FSaved; }

private:
    int FSaved;
};

// Turns the outcome of f into one string that a table row can hold. A plain Exception gives its
// message, while other types give their class name in angle brackets, so a row can ask for a type
// without fixing its text.
AnsiString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMException&) {
        return "<EMException>";
    } catch (const Exception& e) {
        // Compares the exact class name, so a derived class such as EConvertError is reported by
        // name although this handler catches it.
        if (std::string_view(e.ClassName()) != "Exception")
            return AnsiString("<") + e.ClassName() + ">";
        return e.Message;
    }
    // Differs from the expected texts, so a call that fails to throw shows up as a mismatch.
    return "<no exception>";
}

// Adding date and time is right only from 30 Dec 1899 on. Before that the fraction counts away
// from the date, so the rows with an earlier time give -1.25 as a number.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Equal to the millisecond.
::testing::AssertionResult SameInstant(TDateTime a, TDateTime b)
{
    // A value counts days, and a day has 86400000 ms. Rounding to whole milliseconds hides the
    // tiny differences that floating-point sums leave.
    if (std::llround(a * 86400000.0) == std::llround(b * 86400000.0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << TdtTools(a).ToString(fmtDateTimeCompressed) << " vs "
                                         << TdtTools(b).ToString(fmtDateTimeCompressed) << " (" << a
                                         << " vs " << b << ")";
}

} // namespace

// --- text forms ---

TEST(TdtTools, FixedForms)
{
    struct Row {
        TDateTime value;
        TdtFormat format;
        const char* text;
    };
    // Some rows fix details that are easy to change by accident: the compile date does not pad its
    // day, fmtDateLN writes the year 987 with three digits, and fmtASE11 drops 500 ms without
    // rounding the second up.
    const Row rows[] = {
        {At(2026, 7, 4, 9, 5, 3, 7), fmtTimeHMSms, "09:05:03.007"},
        {At(2026, 7, 4, 9, 5, 3, 7), fmtTimeHMS, "09:05:03"},
        {At(2026, 7, 4, 9, 5, 3, 7), fmtTimeHM, "09:05"},
        {At(2026, 7, 4, 23, 59, 0, 45), fmtTimeHMSms, "23:59:00.045"},
        {At(2026, 2, 1, 4, 5, 6, 78), fmtDateTimeCompressed, "20260201040506078"},
        {At(2026, 7, 4), fmtCompileDate, "Jul 4 2026"},
        {At(2026, 12, 14), fmtCompileDate, "Dec 14 2026"},
        {At(2026, 7, 4), fmtDateLN, "2026-07-04"},
        {At(987, 7, 4), fmtDateLN, "987-07-04"},
        {At(2026, 7, 4, 13, 2, 3, 500), fmtASE11, "2026/07/04 13:02:03"},
        {At(2026, 7, 4, 13, 2, 3), fmtSQLAnyDate, "2026/07/04"},
        {At(2026, 7, 4, 13, 2, 3), fmtSQLAnyDateTime, "2026/07/04 13:02:03"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TdtTools(r.value).ToString(r.format), r.text) << int(r.format);
}

TEST(TdtTools, LocaleFormsFollowTheSettings)
{
    const TdtTools t(At(2026, 7, 4, 8, 9, 10));
    EXPECT_EQ(t.ToString(fmtDate), "2026-07-04");
    EXPECT_EQ(t.ToString(fmt4YDate), "2026-07-04");
    EXPECT_EQ(t.ToString(fmtTime), "08:09:10");
    EXPECT_EQ(t.ToString(fmt4YDateTime), "2026-07-04 08:09:10");
    // This form belongs to the locale, so it is compared with the runtime's own function and not
    // with a literal.
    EXPECT_EQ(t.ToString(fmtDateTime), DateTimeToStr(t.Value()));

    // The same object must now give other texts, since the settings are read at each ToString and
    // not when the object is built.
    DateLocaleGuard dmy("dd.MM.yyyy", '.');
    EXPECT_EQ(t.ToString(fmtDate), "04.07.2026");
    EXPECT_EQ(t.ToString(fmt4YDate), "04.07.2026");
    EXPECT_EQ(t.ToString(fmt4YDateTime), "04.07.2026 08:09:10");
}

TEST(TdtTools, ToDBFieldQuotesTheForm)
{
    EXPECT_EQ(TdtTools(At(2026, 7, 4, 1, 2, 3)).ToDBField(fmtSQLAnyDateTime), "'2026/07/04 01:02:03'");
}

TEST(TdtTools, UnknownDisplayFormatRaises)
{
    // 14 is not a format ToString knows. The message quotes the number, so the caller can see what
    // was passed.
    EXPECT_EQ(MessageOf([] { TdtTools(0).ToString(TdtFormat(14)); }),
              "[TdtTools] Format wyświetlania 14 nie jest obsługiwany");
    LanguageGuard english(1);
    // ToDBField must raise the same refusal and not return a quoted empty text.
    EXPECT_EQ(MessageOf([] { TdtTools(0).ToDBField(TdtFormat(-1)); }),
              "[TdtTools] The -1 format of date/time displaying is not available");
}

TEST(TdtTools, DateOrderAndSeparator)
{
    struct Row {
        const char* format;
        char separator;
        // The return value. When it is false the outputs are still filled, with YMD and '-'.
        bool ok;
        const char* order;
        char foundSeparator;
        const char* short4Y;
        const char* date; // 4 July 2026
    };
    // The short forms M, d and yy widen to MM, DD and YYYY. Where the setting is a NUL or a blank,
    // the separator comes from the format text instead: '/' in d/M/yyyy and '.' in tt rr.MM.
    // MM/yyyy has no day, so the call fails and the defaults apply.
    const Row rows[] = {
        {"dd.MM.yyyy", '.', true, "DMY", '.', "DD.MM.YYYY", "04.07.2026"},
        {"yyyy-MM-dd", '-', true, "YMD", '-', "YYYY-MM-DD", "2026-07-04"},
        {"M/d/yy", '/', true, "MDY", '/', "MM/DD/YYYY", "07/04/2026"},
        {"d/M/yyyy", '\0', true, "DMY", '/', "DD/MM/YYYY", "04/07/2026"},
        {"tt rr.MM", ' ', true, "DYM", '.', "DD.YYYY.MM", "04.2026.07"},
        {"MM/yyyy", '/', false, "YMD", '-', "YYYY-MM-DD", "2026-07-04"},
    };
    for (const Row& r : rows) {
        DateLocaleGuard locale(r.format, r.separator);
        // Neither start value is a possible answer, so an output left unwritten is noticed.
        AnsiString order = "?";
        char separator = '?';
        EXPECT_EQ(TdtTools::GetDateOrderAndSeparator(order, separator), r.ok) << r.format;
        EXPECT_EQ(order, r.order) << r.format;
        EXPECT_EQ(separator, r.foundSeparator) << r.format;
        EXPECT_EQ(TdtTools::Short4YFormat(), r.short4Y) << r.format;
        EXPECT_EQ(TdtTools::DateToShort4YFormat(At(2026, 7, 4)), r.date) << r.format;
    }
}

// --- calendar ---

TEST(TdtTools, WeeksCountFromTheFirstMonday)
{
    struct Row {
        int y, m, d;
        int week;
        bool previousYear;
    };
    // Week 1 starts on the first Monday, and earlier days belong to the last week of the year
    // before. In 2026 that Monday is 5 January, so 1 January is still week 52 of 2025. 2024 began
    // on a Monday, so its day 366 falls into week 53.
    const Row rows[] = {
        {2026, 1, 1, 52, true}, {2026, 1, 5, 1, false},  {2024, 12, 31, 53, false},
        {2024, 1, 1, 1, false}, {2024, 1, 7, 1, false},  {2024, 1, 8, 2, false},
        {2023, 1, 1, 52, true},
    };
    for (const Row& r : rows) {
        // Starts as the opposite of the expected flag, so the call has to write it in both cases.
        bool previousYear = !r.previousYear;
        // One minute before midnight, to show that the time of day does not move a date into the
        // next week.
        EXPECT_EQ(TdtTools(At(r.y, r.m, r.d, 23, 59)).WeekOfYearPl(previousYear), r.week)
            << r.y << "-" << r.m << "-" << r.d;
        EXPECT_EQ(previousYear, r.previousYear) << r.y << "-" << r.m << "-" << r.d;
    }
    EXPECT_EQ(TdtTools::FirstMondayOfYear(2026), At(2026, 1, 5));
    EXPECT_EQ(TdtTools::FirstMondayOfYear(2024), At(2024, 1, 1));
}

TEST(TdtTools, DayOfWeekAndDayComparison)
{
    EXPECT_EQ(TdtTools(At(2026, 7, 6)).DayOfWeekPl(), 1); // a Monday
    EXPECT_EQ(TdtTools(At(2026, 7, 5, 12)).DayOfWeekPl(), 7);
    // Almost 24 hours apart but on the same day, so the result is 0. In the next line a single
    // minute crosses midnight and gives 1.
    EXPECT_EQ(TdtTools(At(2026, 12, 14, 23, 59)).DateCompare(At(2026, 12, 14, 0, 1)), 0);
    EXPECT_EQ(TdtTools(At(2026, 12, 15)).DateCompare(At(2026, 12, 14, 23, 59)), 1);
    EXPECT_EQ(TdtTools(At(2025, 12, 31)).DateCompare(At(2026, 1, 1)), -1);
    const TdtTools t(At(2026, 7, 4, 13, 14, 15, 16));
    EXPECT_EQ(t.Date(), At(2026, 7, 4));
    // Separating the fraction from the date loses some floating-point precision, so an exact
    // comparison could fail.
    EXPECT_TRUE(SameInstant(t.Time(), EncodeTime(13, 14, 15, 16)));
    // The default constructor takes the current time; 1/86400 of a day allows one second between
    // the two readings.
    EXPECT_NEAR(TdtTools().Value(), Now(), 1.0 / 86400);
}

TEST(TdtTools, PolishNames)
{
    EXPECT_EQ(TdtTools::DayOfWeekNamePl(1, false), "poniedziałek");
    // The second argument chooses the short name.
    EXPECT_EQ(TdtTools::DayOfWeekNamePl(3, true), "śr");
    EXPECT_EQ(TdtTools::DayOfWeekNamePl(7, false), "niedziela");
    // Numbers outside 1 to 7 give an empty text and no exception; months outside 1 to 12 do the
    // same.
    EXPECT_EQ(TdtTools::DayOfWeekNamePl(0, false), "");
    EXPECT_EQ(TdtTools::DayOfWeekNamePl(8, true), "");
    EXPECT_EQ(TdtTools::MonthNamePl(10, true), "paź");
    EXPECT_EQ(TdtTools::MonthNamePl(12, false), "grudzień");
    EXPECT_EQ(TdtTools::MonthNamePl(0, false), "");
    EXPECT_EQ(TdtTools::MonthNamePl(13, true), "");
    const TdtTools t(At(2026, 7, 4)); // a Saturday
    EXPECT_EQ(t.ToDayOfWeekNamePl(false), "sobota");
    EXPECT_EQ(t.ToMonthNamePl(false), "lipiec");
}

// --- parsing ---

struct ParseCase {
    // Used as the test name, so only letters, digits and underscores are allowed.
    const char* name;
    const char* text;
    TdtFormat format;
    TDateTime value;
};

class TdtToolsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(TdtToolsParse, ReadsTheValue)
{
    const ParseCase& c = GetParam();
    EXPECT_TRUE(SameInstant(TdtTools::FromString(c.text, c.format).Value(), c.value)) << c.text;
}

// The accepted input is looser than the written forms. A lone hour after a compressed date is
// ignored, and unreadable seconds count as 0. One digit after the point means that many
// milliseconds, so 15.5 is 15 s and 5 ms. In fmtDateLN a two-digit year up to 69 belongs to 2000
// and from 70 to 1900.
INSTANTIATE_TEST_SUITE_P(
    Cases, TdtToolsParse,
    testing::Values(
        ParseCase{"CompressedDate", "20260704", fmtDateTimeCompressed, At(2026, 7, 4)},
        ParseCase{"CompressedHourMinute", "202607041230", fmtDateTimeCompressed, At(2026, 7, 4, 12, 30)},
        ParseCase{"CompressedLoneHourIgnored", "2026070412", fmtDateTimeCompressed, At(2026, 7, 4)},
        ParseCase{"CompressedSeconds", "20260704123045", fmtDateTimeCompressed, At(2026, 7, 4, 12, 30, 45)},
        ParseCase{"CompressedFull", "20260704123045123", fmtDateTimeCompressed, At(2026, 7, 4, 12, 30, 45, 123)},
        ParseCase{"CompressedLeadingLetter", "x20260704", fmtDateTimeCompressed, At(2026, 7, 4)},
        ParseCase{"CompressedTrailingIgnored", "20260704123045123999z", fmtDateTimeCompressed,
                  At(2026, 7, 4, 12, 30, 45, 123)},
        // Before 30 Dec 1899 the time is the fraction away from the date: 29 Dec 06:00 is -1.25.
        ParseCase{"CompressedBefore1899WithTime", "18991229060000000", fmtDateTimeCompressed, -1.25},
        ParseCase{"FourYDateTimeBefore1899WithTime", "1899-12-29 06:00", fmt4YDateTime, -1.25},
        ParseCase{"CompressedBadSecondsCountZero", "202607041230xx", fmtDateTimeCompressed, At(2026, 7, 4, 12, 30)},
        ParseCase{"TimeShortParts", "7:5", fmtTimeHM, EncodeTime(7, 5, 0, 0)},
        ParseCase{"TimePointSeparator", "12.30", fmtTimeHMS, EncodeTime(12, 30, 0, 0)},
        ParseCase{"TimeCommaMilliseconds", "12:30:15,250", fmtTimeHMSms, EncodeTime(12, 30, 15, 250)},
        ParseCase{"TimeOneDigitMilliseconds", "12:30:15.5", fmtTimeHMSms, EncodeTime(12, 30, 15, 5)},
        ParseCase{"TimeTailAfterMillisecondsIgnored", " 1:2:3.45:junk ", fmtTimeHM, EncodeTime(1, 2, 3, 45)},
        ParseCase{"FourYDateTimeTimeOnly", "12:30", fmt4YDateTime, EncodeTime(12, 30, 0, 0)},
        ParseCase{"FourYDateTimeDateOnly", "2026-07-04", fmt4YDateTime, At(2026, 7, 4)},
        ParseCase{"FourYDateTimeBoth", " 2026/07/04 \t 08:09:10.011 ", fmt4YDateTime, At(2026, 7, 4, 8, 9, 10, 11)},
        ParseCase{"DateTimeBoth", "2026-07-04 08:09:10", fmtDateTime, At(2026, 7, 4, 8, 9, 10)},
        ParseCase{"DateAnySeparator", "2026.07.04", fmtDate, At(2026, 7, 4)},
        ParseCase{"FourYDate", "2026/7/4", fmt4YDate, At(2026, 7, 4)},
        ParseCase{"LNDash", "2026-07-04", fmtDateLN, At(2026, 7, 4)},
        ParseCase{"LNSlash", "2026/7/4", fmtDateLN, At(2026, 7, 4)},
        ParseCase{"LNTwoDigitYear", "26.7.4", fmtDateLN, At(2026, 7, 4)},
        ParseCase{"LNYear69", "69-1-1", fmtDateLN, At(2069, 1, 1)},
        ParseCase{"LNYear70", "70-1-1", fmtDateLN, At(1970, 1, 1)},
        ParseCase{"CompileDate", "Jul 4 2026", fmtCompileDate, At(2026, 7, 4)},
        ParseCase{"CompileDateLowerTwoSpaces", "jul  4 2026", fmtCompileDate, At(2026, 7, 4)},
        ParseCase{"CompileDateLongMonth", "September\t30\r\n2026", fmtCompileDate, At(2026, 9, 30)}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(TdtTools, ParseRefusalsNameTheExpectedForm)
{
    const AnsiString compressed =
        "[TdtTools] Błąd wprowadzania daty i czasu. Poprawny format: YYYYMMDDHHNNSSmmm";
    const AnsiString time = "[TdtTools] Błąd wprowadzania czasu. Poprawny format: HH:MM[:SS[.mmm]]";
    const AnsiString ln = "[TdtTools] Błąd wprowadzania daty. Poprawny format: YYYY-MM-DD";
    const AnsiString compile = "[TdtTools] Błąd formatu daty";
    // Completed in each row. fmtDate quotes the locale's format as it is set, while fmt4YDate and
    // fmt4YDateTime quote the upper-case form with a four-digit year.
    const AnsiString date = "[TdtTools] Błąd wprowadzania daty. Poprawny format: ";
    struct Row {
        const char* text;
        TdtFormat format;
        AnsiString message;
    };
    // Wrong shapes get the message of their format. Well-formed parts that are out of range
    // differ: the compressed and LN forms still give their own message, but hour 24 or 25 and 30
    // February in a compile date surface as EConvertError. In "2026-07-04 12" the date is good, so
    // the time form is named. The last three rows are formats that FromString does not read.
    const Row rows[] = {
        {"2026-07-04", fmtDateTimeCompressed, compressed},
        {"20261304", fmtDateTimeCompressed, compressed},
        {"20260230", fmtDateTimeCompressed, compressed},
        {"202607042560", fmtDateTimeCompressed, compressed},
        {"abc", fmtDateTimeCompressed, compressed},
        {"2026070", fmtDateTimeCompressed, compressed},
        {"12", fmtTimeHM, time},
        {"12:30:", fmtTimeHMS, time},
        {"123:00", fmtTimeHMSms, time},
        {"12:3x", fmtTimeHM, time},
        {"", fmtTimeHM, time},
        {"12:30:15.1234", fmtTimeHMSms, time},
        {"1899-12-31", fmtDateLN, ln},
        {"2026-02-30", fmtDateLN, ln},
        {"2026-13-01", fmtDateLN, ln},
        {"x-1-1", fmtDateLN, ln},
        {"Ma 4 2026", fmtCompileDate, compile},
        {"Jul 32 2026", fmtCompileDate, compile},
        {"Jul 4 1899", fmtCompileDate, compile},
        {"Jul four 2026", fmtCompileDate, compile},
        {"2026-07-04x", fmtDate, date + "yyyy-MM-dd"},
        {"26-07-04", fmt4YDate, date + "YYYY-MM-DD"},
        {"junk", fmt4YDateTime, date + "YYYY-MM-DD"},
        {"2026-07-04 25:00", fmt4YDateTime, "<EConvertError>"},
        {"2026-07-04 12", fmt4YDateTime, time},
        {"24:00", fmtTimeHM, "<EConvertError>"},
        {"Feb 30 2026", fmtCompileDate, "<EConvertError>"},
        {"12:00:00", fmtTime, "[TdtTools] Konwersja według formatu 2 nie jest obsługiwana"},
        {"2026/07/04", fmtSQLAnyDate, "[TdtTools] Konwersja według formatu 9 nie jest obsługiwana"},
        {"x", TdtFormat(14), "[TdtTools] Konwersja według formatu 14 nie jest obsługiwana"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MessageOf([&] { TdtTools::FromString(r.text, r.format); }), r.message)
            << r.text << " as " << int(r.format);

    // Stays in force to the end of the test, so the calls below are answered in English.
    LanguageGuard english(1);
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmtCompileDate); }), "[TdtTools] Invalid date text.");
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmtTimeHM); }),
              "[TdtTools] Invalid time text. Correct format: HH:MM[:SS[.mmm]]");
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmt4YDate); }),
              "[TdtTools] Invalid date text. Correct format: YYYY-MM-DD");
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmtDateLN); }),
              "[TdtTools] Invalid date text. Correct format: YYYY-MM-DD");
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmtDateTimeCompressed); }),
              "[TdtTools] Invalid date and time text. Correct format: YYYYMMDDHHNNSSmmm");
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("x", fmtASE11); }),
              "[TdtTools] The 8 format of date/time conversion is not available");
}

TEST(TdtTools, FourDigitYearIsRequiredEvenWhenTheLocaleReadsTheDate)
{
    DateLocaleGuard dmy("dd.MM.yyyy", '.');
    // fmtDate takes the short year and the locale's order, day first. The next call refuses the
    // same text because fmt4YDate wants four digits.
    EXPECT_TRUE(SameInstant(TdtTools::FromString("4.7.26", fmtDate).Value(), At(2026, 7, 4)));
    EXPECT_EQ(MessageOf([] { TdtTools::FromString("4.7.26", fmt4YDate); }),
              "[TdtTools] Błąd wprowadzania daty. Poprawny format: DD.MM.YYYY");
    // The locale's separator is a point, but dashes are accepted as well; only the order of the
    // parts is fixed.
    EXPECT_TRUE(SameInstant(TdtTools::FromString("04-07-2026", fmt4YDate).Value(), At(2026, 7, 4)));
}

// What ToString writes in a form that FromString reads comes back, under either locale order.
TEST(TdtTools, ReadableFormsRoundTrip)
{
    // Chosen for their edges: one-digit parts and small milliseconds, the last millisecond of a
    // year, a leap day at midnight, and one second after midnight.
    const TDateTime values[] = {At(2026, 7, 4, 8, 9, 10, 11), At(1999, 12, 31, 23, 59, 59, 999),
                                At(2024, 2, 29), At(1970, 1, 1, 0, 0, 1)};
    struct Form {
        TdtFormat format;
        int keep; // 0 the date, 1 the time to the second, 2 to the minute, 3 to the millisecond
    };
    // Two more codes are used here: 4 keeps the date and the time to the second, and 5 keeps the
    // whole value. Forms that FromString refuses, such as fmtTime, are left out.
    const Form forms[] = {
        {fmtDate, 0},       {fmt4YDate, 0},      {fmtTimeHM, 2},          {fmtTimeHMS, 1}, {fmtTimeHMSms, 3},
        {fmtDateTime, 4},   {fmt4YDateTime, 4},  {fmtCompileDate, 0},     {fmtDateLN, 0},
        {fmtDateTimeCompressed, 5},
    };
    // Each entry is a short date format with its separator as a text of one character; together
    // they cover year first, day first and month first.
    const char* const locales[][2] = {{"yyyy-MM-dd", "-"}, {"dd.MM.yyyy", "."}, {"M/d/yyyy", "/"}};
    for (const auto& locale : locales) {
        // Lives for one pass, so writing and reading use the same locale and the next pass starts
        // from the original settings.
        DateLocaleGuard guard(locale[0], locale[1][0]);
        for (TDateTime v : values) {
            int y, mo, d, h, mi, s, ms;
            DecodeDate(v, y, mo, d);
            DecodeTime(v, h, mi, s, ms);
            for (const Form& f : forms) {
                TDateTime expected = 0;
                // Builds the value that can survive the form. 08:09:10.011 written as fmtTimeHM is
                // "08:09", so 08:09:00.000 is expected back.
                switch (f.keep) {
                case 0: expected = EncodeDate(y, mo, d); break;
                case 1: expected = EncodeTime(h, mi, s, 0); break;
                case 2: expected = EncodeTime(h, mi, 0, 0); break;
                case 3: expected = EncodeTime(h, mi, s, ms); break;
                case 4: expected = EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); break;
                default: expected = v; break;
                }
                const AnsiString text = TdtTools(v).ToString(f.format);
                EXPECT_TRUE(SameInstant(TdtTools::FromString(text, f.format).Value(), expected))
                    << locale[0] << " form " << int(f.format) << " text " << text;
            }
        }
    }
}
