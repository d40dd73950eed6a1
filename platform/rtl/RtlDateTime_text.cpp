// Date-time texts: formatting by pattern and parsing by the locale settings.

#include <cstdio>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText_p.h"

namespace {

using rtl_text_detail::IsBlank;

// Pads with zeros to at least `digits` characters and never cuts: 5 gives "5" for one digit and
// "05" for two, while 12 stays "12" for either.
void AppendNumber(AnsiString& out, int value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    out += buf;
}

/// Nested formats (c, ddddd, dddddd inside a locale format) go at most this deep, so a locale
/// format that names itself cannot recurse without end.
constexpr int kMaxNesting = 2;

// Declared ahead because the two functions call each other: AppendField comes back here for the
// formats nested in c, ddddd and dddddd.
void AppendFormatted(AnsiString& out, std::string_view fmt, const TSystemTime& t, int depth);

// Appends the field a run of `count` pattern letters `c` stands for; false when `c` is no pattern
// letter. `afterHour`: the last letter before was an hour, so "m" is the minute.
bool AppendField(AnsiString& out, char c, size_t count, bool afterHour, const TSystemTime& t, int depth)
{
    const TFormatSettings& fs = FormatSettings();
    // Case is folded for the switch only; `c` keeps its own case, which the month and minute
    // choice below still needs.
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    switch (upper) {
    case 'D':
        // The run length is the number's width here. For names, a value that decoded as all zeros
        // picks entry 0, which the 1-based arrays do have. At the nesting limit a run of five or
        // more adds nothing but still counts as a field, so its letters are not copied out.
        if (count <= 2)
            AppendNumber(out, t.Day, int(count));
        else if (count == 3)
            out += fs.ShortDayNames[t.DayOfWeek];
        else if (count == 4)
            out += fs.LongDayNames[t.DayOfWeek];
        else if (depth < kMaxNesting)
            AppendFormatted(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, t, depth + 1);
        break;
    case 'M':
        // Only the small letter can mean minutes: in "HH:mm" the run is the minute, in "HH:MM" it
        // is the month.
        if (c == 'm' && afterHour)
            AppendNumber(out, t.Minute, count >= 2 ? 2 : 1);
        else if (count <= 2)
            AppendNumber(out, t.Month, int(count));
        else
            out += count == 3 ? fs.ShortMonthNames[t.Month] : fs.LongMonthNames[t.Month];
        break;
    case 'Y':
        if (count <= 2)
            AppendNumber(out, t.Year % 100, 2);
        else
            AppendNumber(out, t.Year, 4);
        break;
    case 'H':
        AppendNumber(out, t.Hour, count >= 2 ? 2 : 1);
        break;
    case 'N':
        AppendNumber(out, t.Minute, count >= 2 ? 2 : 1);
        break;
    case 'S':
        AppendNumber(out, t.Second, count >= 2 ? 2 : 1);
        break;
    case 'Z':
        // "zz" pads no more than "z" does: 7 ms gives "7" for both and "007" for "zzz".
        AppendNumber(out, t.Millisecond, count >= 3 ? 3 : 1);
        break;
    case 'C':
        if (depth < kMaxNesting) {
            AppendFormatted(out, fs.ShortDateFormat, t, depth + 1);
            // Milliseconds count too, so half a second past midnight still shows a time, even if
            // the long time format prints it as 00:00:00.
            if (t.Hour || t.Minute || t.Second || t.Millisecond) {
                out += ' ';
                AppendFormatted(out, fs.LongTimeFormat, t, depth + 1);
            }
        }
        break;
    default:
        return false;
    }
    return true;
}

void AppendFormatted(AnsiString& out, std::string_view fmt, const TSystemTime& t, int depth)
{
    const TFormatSettings& fs = FormatSettings();
    // This holds for nested formats as well: an empty ShortDateFormat turns into "c", which asks
    // for ShortDateFormat again until kMaxNesting stops it.
    if (fmt.empty())
        fmt = "c";
    bool afterHour = false;
    size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        if (c == '\'' || c == '"') {
            const size_t end = fmt.find(c, i + 1);
            // A quote that is never closed makes the rest of the format literal. Quoted text
            // leaves `afterHour` as it was.
            const size_t stop = end == std::string_view::npos ? fmt.size() : end;
            out += fmt.substr(i + 1, stop - i - 1);
            i = stop == fmt.size() ? stop : stop + 1;
            continue;
        }
        size_t count = 1;
        // Runs are compared by exact character, so "Mm" is two fields of one letter, not one of
        // two.
        while (i + count < fmt.size() && fmt[i + count] == c)
            ++count;
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        const bool letter = upper >= 'A' && upper <= 'Z';
        if (!AppendField(out, c, count, afterHour, t, depth)) {
            // Not a pattern letter: the character stands for itself (a run is copied whole).
            for (size_t k = 0; k < count; ++k)
                out += c == '/' ? fs.DateSeparator : c == ':' ? fs.TimeSeparator : c;
        }
        // Other characters keep the flag, which is how the ":" in "HH:mm" does not hide the hour.
        // Any letter run resets it, so in "HH:mm mm" the second "mm" is the month.
        if (letter)
            afterHour = upper == 'H';
        i += count;
    }
}

// --- parsing ---------------------------------------------------------------------------------

class TScanner {
public:
    // Keeps a view, not a copy: the text must outlive the scanner.
    explicit TScanner(std::string_view s)
        : m_s(s)
    {
    }

    void SkipBlanks()
    {
        while (m_pos < m_s.size() && IsBlank(m_s[m_pos]))
            ++m_pos;
    }
    bool AtEnd() const { return m_pos >= m_s.size(); }
    size_t Position() const { return m_pos; }
    void Rewind(size_t pos) { m_pos = pos; }

    /// One character; a blank separator stands for a run of blanks.
    bool Char(char c)
    {
        // Succeeds only if at least one blank was passed, so that a blank separator cannot match
        // between two adjacent characters.
        if (IsBlank(c)) {
            const size_t start = m_pos;
            SkipBlanks();
            return m_pos > start;
        }
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    /// A separator with optional blanks around it.
    bool Separator(char c)
    {
        const size_t start = m_pos;
        // A blank separator must not be skipped beforehand, or Char would find nothing left to
        // match.
        if (!IsBlank(c))
            SkipBlanks();
        if (Char(c)) {
            SkipBlanks();
            return true;
        }
        m_pos = start;
        return false;
    }
    /// Decimal digits, at most `maxDigits`; false when there is none or too many.
    bool Number(int& value, int& digits, int maxDigits)
    {
        value = 0;
        digits = 0;
        while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9') {
            // A digit too many fails the whole number instead of splitting it: "12345" with four
            // allowed is refused, not read as 1234. The position then stays inside the digits, so
            // a caller that goes on must Rewind first.
            if (++digits > maxDigits)
                return false;
            value = value * 10 + (m_s[m_pos++] - '0');
        }
        return digits > 0;
    }

private:
    std::string_view m_s;
    size_t m_pos = 0;
};

enum class TDateOrder { DMY, MDY, YMD };

TDateOrder LocaleDateOrder()
{
    for (char c : FormatSettings().ShortDateFormat) {
        switch (c) {
        case 'd':
        case 'D':
            return TDateOrder::DMY;
        case 'm':
        case 'M':
            return TDateOrder::MDY;
        case 'y':
        case 'Y':
            return TDateOrder::YMD;
        default:
            break;
        }
    }
    return TDateOrder::YMD;
}

/// A one- or two-digit year within 50 years before and 49 after the current year.
int WindowYear(int year)
{
    int current = 0, month = 0, day = 0;
    DecodeDate(Date(), current, month, day);
    // With 2024 as the current year the base is 1974 and its century 1900: 74 gives 1974, while 73
    // gives 1973, which is below the base and becomes 2073.
    const int base = current - 50;
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

bool ScanDate(TScanner& sc, TDateTime& value)
{
    const char sep = FormatSettings().DateSeparator;
    const TDateOrder order = LocaleDateOrder();
    int n[3] = {}, digits[3] = {};
    sc.SkipBlanks();
    if (!sc.Number(n[0], digits[0], 4) || !sc.Separator(sep) || !sc.Number(n[1], digits[1], 4))
        return false;
    int year = 0, month = 0, day = 0;
    // The third number is optional. Going back here on a failed attempt leaves a dangling
    // separator unread, so "12-05-" is refused by ScanEnd instead of passing as 12-05.
    const size_t afterTwo = sc.Position();
    if (sc.Separator(sep) && sc.Number(n[2], digits[2], 4)) {
        int yearDigits = 0;
        switch (order) {
        case TDateOrder::DMY:
            day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
            break;
        case TDateOrder::MDY:
            month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
            break;
        case TDateOrder::YMD:
            year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
            break;
        }
        // Counts the digits as written, not the value: "24" is moved into the window, "0024" stays
        // year 24.
        if (yearDigits <= 2)
            year = WindowYear(year);
    } else {
        // Two numbers: day and month of the current year.
        sc.Rewind(afterTwo);
        int m = 0, d = 0;
        DecodeDate(Date(), year, m, d);
        // Year-month-day shares the month-first branch, since without its year it also starts with
        // the month.
        if (order == TDateOrder::DMY)
            day = n[0], month = n[1];
        else
            month = n[0], day = n[1];
    }
    return TryEncodeDate(year, month, day, value);
}

bool ScanTime(TScanner& sc, TDateTime& value)
{
    const TFormatSettings& fs = FormatSettings();
    int hour = 0, minute = 0, second = 0, ms = 0, digits = 0;
    sc.SkipBlanks();
    if (!sc.Number(hour, digits, 2) || !sc.Separator(fs.TimeSeparator) || !sc.Number(minute, digits, 2))
        return false;
    const size_t afterMinutes = sc.Position();
    if (sc.Separator(fs.TimeSeparator)) {
        if (!sc.Number(second, digits, 2))
            return false;
        // Char rather than Separator: no blanks are accepted around the decimal mark. Milliseconds
        // can follow seconds only, so "10:30.5" leaves ".5" for ScanEnd to refuse.
        if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
            if (!sc.Number(ms, digits, 3))
                return false;
        }
    } else
        sc.Rewind(afterMinutes);
    return TryEncodeTime(hour, minute, second, ms, value);
}

// Kept apart from the scans so that TryStrToDateTime can go on to a time where the date ends.
bool ScanEnd(TScanner& sc)
{
    sc.SkipBlanks();
    return sc.AtEnd();
}

[[noreturn]] void NotValid(std::string_view text, const char* what)
{
    throw EConvertError("'" + AnsiString(text) + "' is not a valid " + what);
}

} // namespace

AnsiString FormatDateTime(std::string_view format, TDateTime value)
{
    AnsiString out;
    // Decoded once, so the nested formats work on the same rounded fields.
    AppendFormatted(out, format, DecodeDateTime(value), 0);
    return out;
}

AnsiString DateToStr(TDateTime value)
{
    return FormatDateTime("ddddd", value);
}
AnsiString TimeToStr(TDateTime value)
{
    // No pattern letter stands for the long time, so its format is passed directly; unlike "c",
    // this shows midnight too.
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}
AnsiString DateTimeToStr(TDateTime value)
{
    return FormatDateTime("c", value);
}

bool TryStrToDate(std::string_view text, TDateTime& value)
{
    TScanner sc(text);
    // Scanned into a local, so the caller's value stays untouched when the text is refused.
    TDateTime v = 0;
    if (!ScanDate(sc, v) || !ScanEnd(sc))
        return false;
    value = v;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value)
{
    TScanner sc(text);
    TDateTime v = 0;
    if (!ScanTime(sc, v) || !ScanEnd(sc))
        return false;
    value = v;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value)
{
    TScanner sc(text);
    TDateTime date = 0, time = 0;
    // The date is tried first. "10:30" fails at the date separator and is read again from its
    // start as a time; once a date was found, a bad remainder fails the whole text.
    if (ScanDate(sc, date)) {
        if (ScanEnd(sc)) {
            value = date;
            return true;
        }
        if (!ScanTime(sc, time) || !ScanEnd(sc))
            return false;
        // Not a plain sum: day -1 at 06:00 must become -1.25, while -1 + 0.25 = -0.75 would read
        // as 1899-12-30 18:00.
        value = ComposeDateTime(date, time);
        return true;
    }
    return TryStrToTime(text, value);
}

TDateTime StrToDate(std::string_view text)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v))
        NotValid(text, "date");
    return v;
}

TDateTime StrToTime(std::string_view text)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v))
        NotValid(text, "time");
    return v;
}

TDateTime StrToDateTime(std::string_view text)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        NotValid(text, "date and time");
    return v;
}
