#pragma once
// The date-time value and the locale settings.

#include <cstdint>

#include "platform/rtl/RtlObject.h"

/// Days since 1899-12-30, the time of day as the fraction, local time. Before 1899-12-30 the
/// integral part is negative and the fraction still counts forward from midnight
/// (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

struct TSystemTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 0; ///< 1 Sunday .. 7 Saturday
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
/// Raise EConvertError "Invalid argument to date encode" / "... time encode" when out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
/// Rounds to the nearest millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
TSystemTime DecodeDateTime(TDateTime value);
TDateTime EncodeDateTime(const TSystemTime& t);
/// 1 Sunday .. 7 Saturday.
int DayOfWeek(TDateTime value);
TDateTime Now();
TDateTime Date();
TDateTime Time();
/// The date part (days) and the time part of a value, with the sign rule above.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

/// The locale settings of the platform: one process-wide object with the Polish defaults, which
/// the settings store may override. Nothing reads the POSIX locale.
struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '\xA0';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    AnsiString ShortDateFormat = "yyyy-MM-dd";
    AnsiString LongDateFormat = "d MMMM yyyy";
    AnsiString ShortTimeFormat = "HH:mm";
    AnsiString LongTimeFormat = "HH:mm:ss";
    AnsiString TimeAMString;
    AnsiString TimePMString;
    AnsiString CurrencyString = "zł";
    /// 1-based: [1] = January. Texts in cp1250.
    AnsiString ShortMonthNames[13];
    AnsiString LongMonthNames[13];
    /// 1-based: [1] = Sunday.
    AnsiString ShortDayNames[8];
    AnsiString LongDayNames[8];

    TFormatSettings();
};

/// The process-wide settings. Change only at start-up.
TFormatSettings& FormatSettings();

/// Formats a date-time with the platform's pattern letters: d dd ddd dddd, m mm mmm mmmm (month,
/// or minutes after h), M MM MMM MMMM (month), yy yyyy, h hh H HH, n nn (minutes), s ss, z zzz,
/// "/" the date separator, ":" the time separator, "c" short date + long time, quoted literals.
AnsiString FormatDateTime(std::string_view format, TDateTime value);
/// Short date, long time, and both.
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value);
