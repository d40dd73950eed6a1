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
/// Years 1..9999; hours 0..23, minutes and seconds 0..59, milliseconds 0..999. Raise EConvertError
/// "Invalid argument to date encode" / "Invalid argument to time encode" when out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
/// Decoding rounds the time to the nearest millisecond; a time that rounds up to 24:00 moves to
/// 00:00 of the next day. A value outside years 1..9999 (or not finite) decodes as all zeros.
/// Between -1 and 0 the value is 1899-12-30 with the time |value|.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
TSystemTime DecodeDateTime(TDateTime value);
TDateTime EncodeDateTime(const TSystemTime& t);
/// A date and a time of day as one value: before day 0 the time counts away from the date, as
/// the fraction of a negative value is read.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
/// 1 Sunday .. 7 Saturday.
int DayOfWeek(TDateTime value);
TDateTime Now();
TDateTime Date();
TDateTime Time();
/// The date part (days) and the time part of a value, with the sign rule above, rounded to the
/// millisecond as decoding does: TimeOf is exactly the encoded time of the decoded parts.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

/// The locale settings of the platform: one process-wide object with the Polish defaults. Nothing
/// reads the POSIX locale. At first use, text values of the settings store key
/// HKEY_CURRENT_USER "Control Panel\International" override the defaults: sDecimal, sThousand,
/// sDate and sTime (their first character), sShortDate, sLongDate, sShortTime, sLongTime and
/// sCurrency. Empty texts and values of another type are ignored.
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

/// Formats a date-time with the platform's pattern letters: d dd (day), ddd dddd (short and long
/// day name), ddddd dddddd (short and long date format), m mm mmm mmmm (month, or minutes when the
/// last letter before was h), M MM MMM MMMM (month), y yy (two-digit year) yyy yyyy (four digits),
/// h hh H HH (hour 0-23), n nn (minutes), s ss (seconds), z zz (milliseconds) zzz (three digits),
/// "/" the date separator, ":" the time separator, "c" the short date and, unless the time is
/// exactly midnight, a space and the long time; text in '...' or "..." is literal, any other
/// character stands for itself. An empty format means "c".
AnsiString FormatDateTime(std::string_view format, TDateTime value);
/// Short date, long time, and both ("c": the time is left out at midnight).
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value);

// Parsing by the locale settings. Blanks (bytes 0..32) around the text and around separators are
// skipped; numbers are decimal digits without sign, at most four in a date and two in hours,
// minutes and seconds.
// - A date is three numbers joined by DateSeparator in the order of ShortDateFormat: the first of
//   the letters d, m, y in it (either case) gives day-month-year, month-day-year or
//   year-month-day; a format without them gives year-month-day. Two numbers are the day and month
//   (in the format's order) of the current year. A year of one or two digits is taken within 50
//   years before and 49 after the current year; three or four digits are the year itself.
// - A time is hours, TimeSeparator, minutes, optionally TimeSeparator and seconds, then optionally
//   DecimalSeparator or "." and one to three digits of milliseconds taken as their plain value
//   (".5" is 5 ms, ".500" is 500 ms).
// - A date-time is a date, optionally followed by blanks and a time, or a time alone (day 0).

/// Raise EConvertError "'<text>' is not a valid date" / "... valid time" / "... valid date and
/// time".
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);
