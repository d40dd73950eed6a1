#pragma once
// The value tools: strings, numbers, dates, class-name ancestry, colour shift, message-box hook.
//
// TxTools, TfTools, TxfTools and TdtTools are small value classes wrapped around one text, double,
// extended or date-time value. Their operations never change the held value; each returns a new
// one. Failures raise the platform's plain Exception whose text begins with the tool's name in
// brackets, in English when EMException::Language is 1 and in Polish otherwise.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlObject.h"
#include "lib/foundation/Juvwrap.h"
#include "platform/win/WinColors.h"

class TStrings;

/// Whether the object's class or one of its ancestors is named `name` (exact, case-sensitive).
/// When the object's own class bears the name, the result is `includeSelf` and the ancestors are
/// not examined. No object: false.
bool IsNameOfObjectParentClass(const TObject* object, std::string_view name, bool includeSelf);

/// `color` moved toward `target` by `percentage` (0..100) per RGB channel; `minimum` (0..100)
/// mirrors a shift that would take a channel closer to black (dark channels) or white (bright
/// ones) than that share of its distance. System colours are resolved first. The result is an
/// RGB value with a zero high byte.
TColor JuvShiftColor(TColor color, TColor target, int percentage, int minimum);

/// The message-box hook: result (preset to 2, Cancel), text, caption, message-box flags.
using TMsgBoxEvent =
    std::function<void(int& result, const AnsiString& text, const AnsiString& caption, int flags)>;

/// One cp1250 text and the operations on it. Positions are 0-based byte indexes, lengths count
/// bytes, character sets are texts whose bytes form the set. A NUL byte inside the text is not
/// supported.
class TxTools {
public:
    TxTools() = default;
    TxTools(AnsiString text) : FValue(std::move(text)) {}
    TxTools(const char* text) : FValue(text ? text : "") {}
    explicit TxTools(std::string_view text) : FValue(text) {}

    const AnsiString& Value() const { return FValue; }

    // --- hexadecimal digits ---

    /// The digit of the value's lowest 4 bits: 0-9, then A-F (upper) or a-f.
    static char Hex2Char(int value, bool upper);
    /// The value of a hexadecimal digit; any other character clears `ok` and gives 0. A cleared
    /// `ok` on entry gives 0 at once.
    static int Char2Hex(char c, bool& ok);
    /// The lowest n (at most 8) hexadecimal digits of the value, most significant first.
    static AnsiString FromHexN(uint32_t value, int n, bool upper);
    /// The first n (at most 8) characters as a hexadecimal number. A non-digit or a text shorter
    /// than n clears `ok` and gives 0; a cleared `ok` on entry or n below 1 gives 0 at once.
    uint32_t ToHexN(int n, bool& ok) const;

    // --- inserting and replacing ---

    /// s inserted before the character at `index`; an index outside the text appends.
    AnsiString InsStr(int index, std::string_view s) const;
    AnsiString InsChar(int index, char c) const;
    /// The character at `index` replaced by s; an index outside the text appends s.
    AnsiString CharNo2Str(int index, std::string_view s) const;
    AnsiString CharNo2Char(int index, char c) const;
    AnsiString Chars2Str(char c, std::string_view s) const;
    AnsiString Chars2Char(char from, char to) const;
    AnsiString AnyChar2Str(std::string_view set, std::string_view s) const;
    AnsiString AnyChar2Char(std::string_view set, char c) const;
    /// Translation: a character at position k of `from` (first occurrence) becomes `to`[k]; only
    /// the first min(|from|, |to|) positions take part.
    AnsiString Chars2Chars(std::string_view from, std::string_view to) const;
    /// The first occurrence of `from` (ASCII case folded when `ignoreCase`) replaced by `to`.
    AnsiString Str2Str(std::string_view from, std::string_view to, bool ignoreCase) const;

    // --- deleting and extracting ---

    AnsiString DelCharsFrom(int index, int count) const;
    AnsiString DelCharNo(int index) const;
    /// Up to `count` characters from `index`; a negative index starts at 0 and shortens the count.
    AnsiString ExtractFrom(int index, int count) const;
    AnsiString DelChars(char c) const;
    AnsiString DelAnyChar(std::string_view set) const;
    /// Keeps only the characters of the set.
    AnsiString DelAnyOtherChar(std::string_view set) const;
    /// Without the codes 1..31 and 127.
    AnsiString DelControlCodes() const;

    // --- searching, testing, counting (start indexes are 0 or more) ---

    /// First occurrence of s at or after `start`, -1 when none. `ignoreCase` folds the ASCII
    /// letters only. An empty s is found at `start` when it lies inside the text.
    int FindStr(std::string_view s, bool ignoreCase, int start) const;
    int FindChar(char c, int start) const;
    int FindAnyChar(std::string_view set, int start) const;
    int FindAnyOtherChar(std::string_view set, int start) const;
    /// The smallest code 1..255 not in the text, stored in `c`; false (c unchanged) when none.
    bool FindCharNotContained(char& c) const;
    bool ContainsStr(std::string_view s, bool ignoreCase) const;
    bool ContainsChar(char c) const;
    bool ContainsAnyChar(std::string_view set) const;
    /// Whether the text holds a character outside the set.
    bool ContainsAnyOtherChar(std::string_view set) const;
    /// Non-overlapping occurrences (ASCII case folded when `ignoreCase`); 0 for an empty s.
    int CountStr(std::string_view s, bool ignoreCase) const;
    int CountChar(char c) const;
    int CountAnyChar(std::string_view set) const;
    int CountAnyOtherChar(std::string_view set) const;

    // --- comparing: <0, 0, >0, bytes unsigned; ignoreCase upper-cases by the cp1250 table ---

    int Compare(std::string_view s, bool ignoreCase) const;
    /// At most the first n characters of each.
    int NCompare(std::string_view s, int n, bool ignoreCase) const;
    /// NCompare applied to ExtractFrom(index, n).
    int NCompareFrom(int index, std::string_view s, int n, bool ignoreCase) const;

    // --- words and fields ---

    /// Word n (0-based); runs of separators count as one. Empty set: the whole text.
    AnsiString SelectWord(int n, std::string_view separators) const;
    /// Field n (0-based); repeated identical separators delimit empty fields. `notFound` is set
    /// (and the result empty) when the text ends before field n.
    AnsiString SelectWordEx(int n, bool& notFound, std::string_view separators) const;
    /// Clears `list` and adds the fields split at `separator` (a trailing empty field is not
    /// added). Returns the list's count. The list is borrowed.
    int ParseLineFields(TStrings* list, char separator) const;

    // --- filling and cutting to a width ---

    /// Longer than `maxLength`: the last maxLength characters; else filled in front to `minLength`.
    AnsiString PadLeft(char fill, int minLength, int maxLength) const;
    /// Longer than `maxLength`: the first maxLength characters; else filled at the end.
    AnsiString PadRight(char fill, int minLength, int maxLength) const;

    // --- decimal numbers inside texts ---

    /// The `count` digits from `start` of the buffer as a number. False when they run past
    /// `bufferLength`, are not all digits, or do not fit 32 bits; `value` is 0 then.
    static bool DecodeSubStringToUnsignedInt(uint32_t& value, int start, int count,
                                             const char* buffer, int bufferLength);
    /// The value right-aligned in `width` zero-filled digits at `position`; false (nothing
    /// written) when its digits do not fit. No terminator is written.
    static bool EncodeUnsignedIntToSubString(int position, int width, char* buffer, uint32_t value);
    /// DecodeSubStringToUnsignedInt on the held text; raises Exception on failure.
    uint32_t SubStringToUnsignedInt(int start, int count) const;

    // --- conversions ---

    /// The 18 Polish letters replaced by their base letters.
    AnsiString NoPl() const;
    /// cp1250 to the OEM code page 852 and back (same length).
    AnsiString ToOEM() const;
    AnsiString FromOEM() const;
    /// One UTF-16 character to cp1250 ('?' when it has none) and back.
    static char ConvertWchartToChar(char16_t c);
    static char16_t ConvertCharToWchart(char c);
    /// Whether the character may stand unchanged inside a quoted SQL literal.
    static bool DBPrintableChar(char c);
    /// The SQL string literal of the text cut to `maxLength` (negative: no cut), in the form that
    /// DBLiterals selects: 1 plus-joined, 2 MySQL, 3 PostgreSQL, otherwise the escaped form.
    AnsiString ToDBField(int maxLength) const;
    AnsiString Chars2StrMySQL() const;
    AnsiString Chars2StrPostgre() const;
    /// The trimmed text, or one blank when nothing remains.
    AnsiString ToASEParam() const;

    // --- path parts ("\" and "/" both separate) ---

    static AnsiString MakePath(std::string_view drive, std::string_view directory,
                               std::string_view name, std::string_view extension);
    AnsiString Drive() const;
    AnsiString Directory() const;
    AnsiString FileName() const;
    AnsiString FileExtension() const;
    bool IsFileMask() const;

    // --- folders of the system ---

    static AnsiString SystemDirectory();
    static AnsiString WindowsDirectory();
    static AnsiString TempDirectory();
    static AnsiString CurrentDirectory();
    static bool SetCurrentDirectoryA(std::string_view path);

    // --- message box ---

    /// Shows a message box through OnMsgBox when assigned (result 2 unless the hook sets it), or
    /// else the platform's message box. Returns the pressed button's result code.
    static int MsgBox(const AnsiString& text, const AnsiString& caption, int flags);

    /// Process-wide: the SQL literal form of ToDBField (0 at start: the escaped form).
    static inline int DBLiterals = 0;
    /// Process-wide: the message-box hook, empty at start.
    static inline TMsgBoxEvent OnMsgBox;

    // Word wrapping by drawing width (with the canvas's text width) and by character count.
    AnsiString AutoBreak(TCanvas* canvas, int width, int tabSize, bool accel) const
    {
        return TxWordWrap::AutoBreak(FValue, canvas, width, tabSize, accel);
    }
    int AutoBreakEx(TCanvas* canvas, int width, int tabSize, TStrings* lines, TJuvListOfIntegers* widths,
                    TJuvListOfIntegers* accelPlace, bool accel, int maxLines) const
    {
        return TxWordWrap::AutoBreakEx(FValue, canvas, width, tabSize, lines, widths, accelPlace, accel, maxLines);
    }
    AnsiString AutoBreakText(int width, int tabSize) const { return TxWordWrap::AutoBreakText(FValue, width, tabSize); }

private:
    AnsiString FValue;
};

/// One double value: parsing user input, lenient database parsing, printing and rounding.
class TfTools {
public:
    TfTools(double value = 0) : FValue(value) {}

    double Value() const { return FValue; }

    /// The trimmed text ("." and "," both read as the decimal point) rounded to `decimals`
    /// (0..12, rounding stops at 10). Raises Exception when it is not a number, or when it is
    /// negative and `allowNegative` is false.
    static TfTools FromString(std::string_view text, int decimals, bool allowNegative);
    /// The leading number of a database text; never raises (0 without digits).
    static TfTools FromDBField(std::string_view text);
    /// Fixed-point with `maxDecimals` (0..12), trailing zeros dropped down to `minDecimals`, the
    /// locale's decimal separator.
    AnsiString ToString(int minDecimals, int maxDecimals) const;
    /// ToString with "." as the decimal separator.
    AnsiString ToDBField(int minDecimals, int maxDecimals) const;
    /// Rounded to n (-10..10) decimal places: half away from zero, toward minus infinity, toward
    /// plus infinity. A value within 1e-10 of a step is that step.
    double Round(int n) const;
    double RoundDown(int n) const;
    double RoundUp(int n) const;

private:
    double FValue;
};

/// The same operations for one extended (80-bit) value, computed in extended precision.
class TxfTools {
public:
    TxfTools(long double value = 0) : FValue(value) {}

    long double Value() const { return FValue; }

    /// TfTools::FromString widened to extended; the same errors.
    static TxfTools FromString(std::string_view text, int decimals, bool allowNegative);
    static TxfTools FromDBField(std::string_view text);
    AnsiString ToString(int minDecimals, int maxDecimals) const;
    AnsiString ToDBField(int minDecimals, int maxDecimals) const;
    long double Round(int n) const;
    long double RoundDown(int n) const;
    long double RoundUp(int n) const;

private:
    long double FValue;
};

/// One date-time value: the fourteen text forms, SQL literals, Polish names and calendar
/// questions with Monday as the first day of the week.
class TdtTools {
public:
    enum TdtFormat {
        fmtDate,               ///< the locale's short date
        fmt4YDate,             ///< day, month, year in the locale's order, four-digit year
        fmtTime,               ///< the locale's long time
        fmtTimeHM,             ///< hh:mm
        fmtTimeHMS,            ///< hh:mm:ss
        fmtTimeHMSms,          ///< hh:mm:ss.zzz
        fmtDateTime,           ///< the locale's date and time
        fmt4YDateTime,         ///< fmt4YDate, a blank, fmtTime
        fmtASE11,              ///< yyyy/mm/dd hh:nn:ss
        fmtSQLAnyDate,         ///< yyyy/mm/dd
        fmtSQLAnyDateTime,     ///< yyyy/mm/dd hh:nn:ss
        fmtCompileDate,        ///< "Jul 4 2026"
        fmtDateLN,             ///< 2026-07-04
        fmtDateTimeCompressed, ///< 17 digits, year to millisecond
    };

    /// The current local date and time.
    TdtTools();
    TdtTools(TDateTime value) : FValue(value) {}

    TDateTime Value() const { return FValue; }
    /// The calendar day at 00:00.
    TDateTime Date() const;
    /// The time of day (to the millisecond) without the day.
    TDateTime Time() const;

    /// The value in one of the forms; raises Exception for a format outside the enumeration.
    AnsiString ToString(TdtFormat format) const;
    /// ToString as an SQL string literal (TxTools::ToDBField without a cut).
    AnsiString ToDBField(TdtFormat format) const;
    /// Parses a text in one of the forms; raises Exception naming the expected form.
    static TdtTools FromString(std::string_view text, TdtFormat format);

    /// The order of day, month and year in the locale's short date format ("DMY", "YMD", ...)
    /// and its separator; false (order "YMD", separator "-") when it has fewer than three parts.
    static bool GetDateOrderAndSeparator(AnsiString& order, char& separator);
    /// "DD.MM.YYYY" or the like in the locale's order and separator.
    static AnsiString Short4YFormat();
    /// The value in the Short4YFormat form.
    static AnsiString DateToShort4YFormat(TDateTime value);

    /// 1 Monday .. 7 Sunday.
    int DayOfWeekPl() const;
    /// The first Monday on or after 1 January of the year, at 00:00.
    static TDateTime FirstMondayOfYear(unsigned short year);
    /// The week number counted from the year's first Monday; days before it count in the
    /// previous year's weeks (`previousYear` true).
    int WeekOfYearPl(bool& previousYear) const;
    /// 1, 0, -1 as the held calendar day is after, on or before the other's.
    int DateCompare(TDateTime other) const;

    /// Polish day names, 1 Monday .. 7 Sunday; empty for other numbers.
    static AnsiString DayOfWeekNamePl(int day, bool abbreviated);
    /// Polish month names, 1..12; empty for other numbers.
    static AnsiString MonthNamePl(unsigned short month, bool abbreviated);
    AnsiString ToDayOfWeekNamePl(bool abbreviated) const;
    AnsiString ToMonthNamePl(bool abbreviated) const;

private:
    TDateTime FValue;
};

using TdtFormat = TdtTools::TdtFormat;
using enum TdtTools::TdtFormat;

// The text cipher and the byte-stream scrambler belong to the value tools too.
#include "lib/foundation/Udes.h"
