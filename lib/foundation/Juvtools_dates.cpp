// TdtTools: text forms, locale order, calendar questions and Polish names.

#include <cmath>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Juvtools_p.h"
#include "platform/rtl/RtlText.h"

using namespace juvtools_detail;

namespace {

// Pads with leading zeros, so 7 at width 2 becomes "07".
AnsiString Digits(int value, int width) { return TxTools(IntToStr(value)).PadLeft('0', width, width); }

AnsiString TwoDigits(int value) { return Digits(value, 2); }

// Fixed English names for fmtCompileDate, independent of the locale and of the program's language.
const char* const kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Sunday, 1, becomes (1 + 5) % 7 + 1 = 7, and Monday, 2, becomes 7 % 7 + 1 = 1. The week
// arithmetic and the Polish day names both rely on this numbering.
int DayOfWeekPlOf(TDateTime value)
{
    // The platform counts 1 = Sunday; Monday comes first here.
    return (DayOfWeek(value) + 5) % 7 + 1;
}

} // namespace

TdtTools::TdtTools() : FValue(Now()) {}

TDateTime TdtTools::Date() const { return DateOf(FValue); }

// Decoding and encoding again drops the date and leaves a time of day in whole milliseconds.
TDateTime TdtTools::Time() const
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(FValue, h, m, s, ms);
    return EncodeTime(h, m, s, ms);
}

// The shared pieces are built first, with fixed separators. The cases that call DateToStr,
// TimeToStr, DateTimeToStr or DateToShort4YFormat follow the format settings instead, so their
// text can vary between machines.
AnsiString TdtTools::ToString(TdtFormat format) const
{
    const TSystemTime t = DecodeDateTime(FValue);
    const AnsiString hm = TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute);
    const AnsiString hms = hm + ":" + TwoDigits(t.Second);
    const AnsiString ymd = Digits(t.Year, 4) + "/" + TwoDigits(t.Month) + "/" + TwoDigits(t.Day);
    switch (format) {
    case fmtDate: return DateToStr(FValue);
    case fmt4YDate: return DateToShort4YFormat(FValue);
    case fmtTime: return TimeToStr(FValue);
    case fmtTimeHM: return hm;
    case fmtTimeHMS: return hms;
    case fmtTimeHMSms: return hms + "." + Digits(t.Millisecond, 3);
    case fmtDateTime: return DateTimeToStr(FValue);
    case fmt4YDateTime: return DateToShort4YFormat(FValue) + " " + TimeToStr(FValue);
    case fmtASE11:
    case fmtSQLAnyDateTime: return ymd + " " + hms;
    case fmtSQLAnyDate: return ymd;
    case fmtCompileDate:
        return AnsiString(t.Month >= 1 && t.Month <= 12 ? kEnglishMonths[t.Month - 1] : "") + " " +
               IntToStr(t.Day) + " " + IntToStr(t.Year);
    case fmtDateLN: return IntToStr(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day);
    case fmtDateTimeCompressed:
        // Fixed width of 17 digits, so the texts sort in time order: 2024-03-05 07:08:09.045 gives
        // 20240305070809045.
        return Digits(t.Year, 4) + TwoDigits(t.Month) + TwoDigits(t.Day) + TwoDigits(t.Hour) +
               TwoDigits(t.Minute) + TwoDigits(t.Second) + Digits(t.Millisecond, 3);
    }
    // Reached by any format without a case above. No value is returned after Raise, so it has to
    // leave by an exception.
    const AnsiString n = IntToStr(int(format));
    Raise(English() ? "[TdtTools] The " + n + " format of date/time displaying is not available"
                    : "[TdtTools] Format wyświetlania " + n + " nie jest obsługiwany");
}

// The -1 means no length cut; quoting follows the same DBLiterals setting as ordinary text.
AnsiString TdtTools::ToDBField(TdtFormat format) const { return TxTools(ToString(format)).ToDBField(-1); }

// --- locale order ---

bool TdtTools::GetDateOrderAndSeparator(AnsiString& order, char& separator)
{
    // Set before the scan, so a caller that ignores the result, as Short4Y does, still gets a
    // usable order and separator.
    order = "YMD";
    separator = '-';
    const TFormatSettings& fs = FormatSettings();
    // The configured separator wins if it is set and is not a space; punctuation found in the
    // format is then ignored.
    char candidate = fs.DateSeparator;
    AnsiString collected;
    for (char c : fs.ShortDateFormat) {
        char part = 0;
        switch (c) {
        // A space is a weak candidate: it is taken only when there is none yet, and later
        // punctuation replaces it.
        case ' ':
            if (candidate == 0)
                candidate = c;
            break;
        case ',': case '-': case '.': case '/': case ':': case ';':
            if (candidate == 0 || candidate == ' ')
                candidate = c;
            break;
        case 'D': case 'T': case 'd': case 't': part = 'D'; break;
        case 'M': case 'm': part = 'M'; break;
        case 'J': case 'R': case 'Y': case 'j': case 'r': case 'y': part = 'Y'; break;
        default: break;
        }
        // Repeated letters count once, so "dd.mm.yyyy" collects D, M, Y and returns at the first
        // y. Whatever follows the third part is not read.
        if (part && collected.find(part) == AnsiString::npos) {
            collected += part;
            if (collected.size() == 3) {
                order = collected;
                if (candidate != 0)
                    separator = candidate;
                return true;
            }
        }
    }
    // Fewer than three different parts were found, so the defaults stand, the separator included.
    return false;
}

namespace {

// A null t gives the pattern, otherwise the date itself. Both come from one loop and so agree:
// with order DMY and a dot, DD.MM.YYYY and 05.03.2024.
AnsiString Short4Y(const TSystemTime* t)
{
    AnsiString order;
    char separator = '-';
    TdtTools::GetDateOrderAndSeparator(order, separator);
    AnsiString r;
    for (size_t i = 0; i < order.size(); ++i) {
        switch (order[i]) {
        case 'D': r += t ? Digits(t->Day, 2) : "DD"; break;
        case 'M': r += t ? Digits(t->Month, 2) : "MM"; break;
        default: r += t ? Digits(t->Year, 4) : "YYYY"; break;
        }
        // The order always holds three letters, so the separator follows the first two.
        if (i < 2)
            r += separator;
    }
    return r;
}

} // namespace

AnsiString TdtTools::Short4YFormat() { return Short4Y(nullptr); }

AnsiString TdtTools::DateToShort4YFormat(TDateTime value)
{
    const TSystemTime t = DecodeDateTime(value);
    return Short4Y(&t);
}

// --- calendar ---

int TdtTools::DayOfWeekPl() const { return DayOfWeekPlOf(FValue); }

TDateTime TdtTools::FirstMondayOfYear(unsigned short year)
{
    TDateTime d = 0;
    // A year that cannot be encoded yields 0 instead of an error.
    if (!TryEncodeDate(year, 1, 1, d))
        return 0;
    const int w = DayOfWeekPlOf(d);
    // On a Monday, w = 1 and 8 - w = 7, so January 1 itself is the answer. A Tuesday start adds 6
    // days and gives January 7; a Sunday start adds 1 and gives January 2.
    return 8 - w < 7 ? d + (8 - w) : d;
}

// Week 1 starts on the year's first Monday. Earlier days belong to the last week of the year
// before, and previousYear reports that. Sunday 1 January 2023 counts from Monday 3 January 2022:
// 363 days, 363 / 7 + 1 = week 52.
int TdtTools::WeekOfYearPl(bool& previousYear) const
{
    // Without the time of day the difference below is a whole number of days.
    const TDateTime d = Date();
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    TDateTime monday = FirstMondayOfYear(static_cast<unsigned short>(y));
    previousYear = !(monday <= d);
    if (previousYear)
        monday = FirstMondayOfYear(static_cast<unsigned short>(y - 1));
    return int(std::lround(d - monday)) / 7 + 1;
}

int TdtTools::DateCompare(TDateTime other) const
{
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    DecodeDate(FValue, y1, m1, d1);
    DecodeDate(other, y2, m2, d2);
    // Packs the date into one number, 5 March 2024 into 20240305, so one comparison orders year,
    // month and day. The time of day plays no part, and the result is -1, 0 or 1.
    const long a = (long(y1) * 100 + m1) * 100 + d1;
    const long b = (long(y2) * 100 + m2) * 100 + d2;
    return (a > b) - (a < b);
}

// --- Polish names ---

AnsiString TdtTools::DayOfWeekNamePl(int day, bool abbreviated)
{
    static const char* const names[7][2] = {
        {"poniedziałek", "pn"}, {"wtorek", "wt"}, {"środa", "śr"},    {"czwartek", "cz"},
        {"piątek", "pt"},       {"sobota", "sb"}, {"niedziela", "nd"},
    };
    // Days run from 1 for Monday, as DayOfWeekPl returns them; other numbers give an empty string
    // rather than an error.
    if (day < 1 || day > 7)
        return {};
    return names[day - 1][abbreviated ? 1 : 0];
}

AnsiString TdtTools::MonthNamePl(unsigned short month, bool abbreviated)
{
    static const char* const names[12][2] = {
        {"styczeń", "sty"},  {"luty", "lut"},     {"marzec", "mar"},      {"kwiecień", "kwi"},
        {"maj", "maj"},      {"czerwiec", "cze"}, {"lipiec", "lip"},      {"sierpień", "sie"},
        {"wrzesień", "wrz"}, {"październik", "paź"}, {"listopad", "lis"}, {"grudzień", "gru"},
    };
    // Guards the table index below; a month outside 1 to 12 gives an empty string.
    if (month < 1 || month > 12)
        return {};
    return names[month - 1][abbreviated ? 1 : 0];
}

AnsiString TdtTools::ToDayOfWeekNamePl(bool abbreviated) const
{
    return DayOfWeekNamePl(DayOfWeekPl(), abbreviated);
}

AnsiString TdtTools::ToMonthNamePl(bool abbreviated) const
{
    int y = 0, m = 0, d = 0;
    DecodeDate(FValue, y, m, d);
    return MonthNamePl(static_cast<unsigned short>(m), abbreviated);
}
