#include "platform/rtl/RtlDateTime.h"

#include <cmath>
#include <ctime>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlSettings.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
/// Serial day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
/// 1970-01-01 counted from 1899-12-30.
constexpr int64_t kUnixEpochDay = 25569;

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

/// Day 1 Sunday .. 7 Saturday of a serial day (day 0 was a Saturday).
int WeekDay(int64_t day)
{
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

/// Encodes a broken-down local time.
TDateTime FromTm(const std::tm& tm, int millisecond, bool withDate, bool withTime)
{
    TDateTime date = 0, time = 0;
    if (withDate)
        TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date);
    if (withTime)
        TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond, time);
    return date + time;
}

TDateTime LocalNow(bool withDate, bool withTime)
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, int(ts.tv_nsec / 1000000), withDate, withTime);
}

/// The serial day and the millisecond of the day of a value; false outside years 1..9999.
bool SplitDateTime(TDateTime value, int64_t& day, int64_t& millisecond)
{
    if (!std::isfinite(value) || value <= double(kFirstDay - 1) || value >= double(kLastDay + 1))
        return false;
    const double whole = std::trunc(value);
    day = int64_t(whole);
    millisecond = std::llround(std::fabs(value - whole) * double(kMsPerDay));
    // A time that rounds up to 24:00 is midnight of the following calendar day.
    if (millisecond >= kMsPerDay) {
        millisecond -= kMsPerDay;
        ++day;
    }
    return day >= kFirstDay && day <= kLastDay;
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + kUnixEpochDay);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0
        || millisecond > 999)
        return false;
    const int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    out = double(ms) / double(kMsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError("Invalid argument to date encode");
    return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, value))
        throw EConvertError("Invalid argument to time encode");
    return value;
}

TSystemTime DecodeDateTime(TDateTime value)
{
    TSystemTime t;
    int64_t day = 0, ms = 0;
    if (!SplitDateTime(value, day, ms))
        return t;
    CivilFromDays(day - kUnixEpochDay, t.Year, t.Month, t.Day);
    t.Hour = int(ms / 3600000);
    t.Minute = int(ms / 60000 % 60);
    t.Second = int(ms / 1000 % 60);
    t.Millisecond = int(ms % 1000);
    t.DayOfWeek = WeekDay(day);
    return t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const TSystemTime t = DecodeDateTime(value);
    year = t.Year;
    month = t.Month;
    day = t.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    const TSystemTime t = DecodeDateTime(value);
    hour = t.Hour;
    minute = t.Minute;
    second = t.Second;
    millisecond = t.Millisecond;
}

TDateTime EncodeDateTime(const TSystemTime& t)
{
    const TDateTime date = EncodeDate(t.Year, t.Month, t.Day);
    const TDateTime time = EncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond);
    return ComposeDateTime(date, time);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

int DayOfWeek(TDateTime value)
{
    return DecodeDateTime(value).DayOfWeek;
}

TDateTime Now()
{
    return LocalNow(true, true);
}
TDateTime Date()
{
    return LocalNow(true, false);
}
TDateTime Time()
{
    return LocalNow(false, true);
}

TDateTime DateOf(TDateTime value)
{
    int64_t day = 0, ms = 0;
    return SplitDateTime(value, day, ms) ? double(day) : std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    int64_t day = 0, ms = 0;
    if (!SplitDateTime(value, day, ms))
        return std::fabs(value - std::trunc(value));
    return double(ms) / double(kMsPerDay);
}

// --- locale settings -------------------------------------------------------------------------

TFormatSettings::TFormatSettings()
{
    static const char* const shortMonths[13]
        = { "", "sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru" };
    static const char* const longMonths[13] = { "", "styczeń", "luty", "marzec", "kwiecień", "maj",
        "czerwiec", "lipiec", "sierpień", "wrzesień", "październik", "listopad", "grudzień" };
    static const char* const shortDays[8] = { "", "nd", "pn", "wt", "śr", "cz", "pt", "sb" };
    static const char* const longDays[8]
        = { "", "niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota" };
    for (int i = 0; i < 13; ++i) {
        ShortMonthNames[i] = shortMonths[i];
        LongMonthNames[i] = longMonths[i];
    }
    for (int i = 0; i < 8; ++i) {
        ShortDayNames[i] = shortDays[i];
        LongDayNames[i] = longDays[i];
    }
}

namespace {

/// Overrides from the settings store. A broken store must not stop the program, so every
/// failure leaves the defaults.
void ApplyStoredOverrides(TFormatSettings& s)
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly("Control Panel\\International"))
            return;
        auto read = [&](const char* name) {
            try {
                return reg.ReadString(name);
            } catch (const ERegistryException&) {
                return AnsiString();
            }
        };
        auto text = [&](const char* name, AnsiString& field) {
            if (AnsiString value = read(name); !value.empty())
                field = value;
        };
        auto character = [&](const char* name, char& field) {
            if (AnsiString value = read(name); !value.empty())
                field = value[0];
        };
        character("sDecimal", s.DecimalSeparator);
        character("sThousand", s.ThousandSeparator);
        character("sDate", s.DateSeparator);
        character("sTime", s.TimeSeparator);
        text("sShortDate", s.ShortDateFormat);
        text("sLongDate", s.LongDateFormat);
        text("sShortTime", s.ShortTimeFormat);
        text("sLongTime", s.LongTimeFormat);
        text("sCurrency", s.CurrencyString);
    } catch (const std::exception&) {
    }
}

} // namespace

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = [] {
        TFormatSettings s;
        ApplyStoredOverrides(s);
        return s;
    }();
    return settings;
}
