// TdtTools::FromString: reading the text forms back into date-time values.

#include <cstdint>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Juvtools_p.h"
#include "platform/rtl/RtlText.h"

using namespace juvtools_detail;

namespace {

// Word separators of the compile-date and YYYY-MM-DD readers; ParseDateTimeWords splits at blank
// and tab only.
constexpr std::string_view kBlanks = " \t\r\n";

// A word read as a decimal integer (an optional sign, then at most 9 digits); `fallback` when it
// is anything else.
int NumberOr(std::string_view word, int fallback)
{
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    // Checked after the sign is taken off, so a lone "-" also gives the fallback. Nine digits keep
    // the value below 1000000000, which fits an int, so the loop needs no overflow test.
    if (word.empty() || word.size() > 9)
        return fallback;
    int v = 0;
    for (char c : word) {
        if (!IsDigit(c))
            return fallback;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// Replaces byte for byte, so a run of separators stays a run of the same length.
AnsiString ReplaceAnyBy(std::string_view text, std::string_view set, char by)
{
    return TxTools(AnsiString(text)).AnyChar2Char(set, by);
}

[[noreturn]] void RaiseDate(const AnsiString& form)
{
    Raise(AnsiString(Text("[TdtTools] Invalid date text. Correct format: ",
                          "[TdtTools] Błąd wprowadzania daty. Poprawny format: ")) +
          form);
}

[[noreturn]] void RaiseTime()
{
    Raise(Text("[TdtTools] Invalid time text. Correct format: HH:MM[:SS[.mmm]]",
               "[TdtTools] Błąd wprowadzania czasu. Poprawny format: HH:MM[:SS[.mmm]]"));
}

[[noreturn]] void RaiseNotAvailable(int format)
{
    const AnsiString n = IntToStr(format);
    Raise(English() ? "[TdtTools] The " + n + " format of date/time conversion is not available"
                    : "[TdtTools] Konwersja według formatu " + n + " nie jest obsługiwana");
}

TDateTime ParseLocaleDate(std::string_view text, bool fourDigitYear)
{
    // Any of the four usual separators is accepted by turning it into the locale's own one before
    // the conversion. The order of day, month and year is not touched here.
    const AnsiString t = Trim(ReplaceAnyBy(text, ".-/,", FormatSettings().DateSeparator));
    const AnsiString form = fourDigitYear ? TdtTools::Short4YFormat() : FormatSettings().ShortDateFormat;
    TDateTime value = 0;
    if (!TryStrToDate(t, value))
        RaiseDate(form);
    // A successful conversion does not tell how the year was written, so the text itself is
    // scanned for four digits in a row. "12-05-2024" passes at its last digit, while in "12-05-24"
    // the run restarts at each separator and never gets past 2.
    if (fourDigitYear) {
        int run = 0;
        bool found = false;
        for (char c : t) {
            run = IsDigit(c) ? run + 1 : 0;
            if (run == 4) {
                found = true;
                break;
            }
        }
        if (!found)
            RaiseDate(form);
    }
    return value;
}

// HH:MM[:SS[:mmm]] after the separators were unified to ":"; 1-2 digits for each part, 1-3 for
// the milliseconds, whatever follows a ":" after the milliseconds is ignored.
TDateTime ParseTimeGrammar(std::string_view text)
{
    // With the separators unified, "12.30" and "12:30:15.250" follow the same path as "12:30" and
    // "12:30:15:250".
    const AnsiString t = Trim(ReplaceAnyBy(text, ";.,/\\|", ':'));
    size_t i = 0;
    // Takes one to maxDigits digits and moves the shared position i past them. A digit too many is
    // left unread and fails the caller's next test: "123:00" stops before the 3, where a colon is
    // required. Ranges are not checked here, so 99 minutes goes on to EncodeTime.
    auto number = [&](int maxDigits) {
        if (i >= t.size() || !IsDigit(t[i]))
            RaiseTime();
        int v = 0;
        for (int n = 0; n < maxDigits && i < t.size() && IsDigit(t[i]); ++n, ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    auto atEnd = [&] { return i == t.size(); };
    auto colon = [&] {
        if (i < t.size() && t[i] == ':') {
            ++i;
            return true;
        }
        return false;
    };

    const int hours = number(2);
    if (!colon())
        RaiseTime();
    const int minutes = number(2);
    if (atEnd())
        return EncodeTime(hours, minutes, 0, 0);
    if (!colon())
        RaiseTime();
    const int seconds = number(2);
    if (atEnd())
        return EncodeTime(hours, minutes, seconds, 0);
    if (!colon())
        RaiseTime();
    // The digits count as whole milliseconds, not as a decimal fraction: "12:30:15.5" gives 5 ms,
    // not 500.
    const int milliseconds = number(3);
    if (!atEnd() && !colon())
        RaiseTime();
    return EncodeTime(hours, minutes, seconds, milliseconds);
}

TDateTime ParseDateTimeWords(std::string_view text, TdtFormat dateFormat)
{
    const TxTools words(Trim(text));
    // Only the first two words are read; whatever follows them has no effect on the result.
    const AnsiString dateWord = Trim(words.SelectWord(0, " \t"));
    const AnsiString timeWord = Trim(words.SelectWord(1, " \t"));
    const bool fourDigitYear = dateFormat == fmt4YDate;
    // A single word is tried as a time first, so a word that fits both grammars is a time:
    // "10.05.24" gives 10:05:24. "10-05-24" goes on to the date, because "-" is no time separator.
    if (timeWord.empty()) {
        try {
            return ParseTimeGrammar(dateWord);
        } catch (...) {
            // Not a time: the word is read as a date below.
        }
        return ParseLocaleDate(dateWord, fourDigitYear);
    }
    // The date is parsed before the time, so when both words are bad the date's message is the one
    // raised.
    const TDateTime date = ParseLocaleDate(dateWord, fourDigitYear);
    return ComposeDateTime(date, ParseTimeGrammar(timeWord));
}

TDateTime ParseCompileDate(std::string_view text)
{
    // Raise does not return, so the code after each call of fail can rely on the condition that
    // was tested.
    auto fail = [] {
        Raise(Text("[TdtTools] Invalid date text.", "[TdtTools] Błąd formatu daty"));
    };
    const TxTools words{AnsiString(text)};
    const AnsiString monthWord = AnsiUpperCase(words.SelectWord(0, kBlanks));
    // Each prefix is just long enough to tell its month from the others, so longer spellings such
    // as "Sept" match too. A word that is still ambiguous, such as "JU", matches none. No prefix
    // begins another one, so the order of the rows does not matter.
    static const struct {
        const char* prefix;
        int month;
    } months[] = {{"JA", 1}, {"F", 2},  {"MAR", 3}, {"AP", 4}, {"MAY", 5}, {"JUN", 6},
                  {"JUL", 7}, {"AU", 8}, {"S", 9},   {"O", 10}, {"N", 11},  {"D", 12}};
    int month = 0;
    for (const auto& m : months) {
        if (monthWord.starts_with(m.prefix)) {
            month = m.month;
            break;
        }
    }
    if (month == 0)
        fail();
    const int day = NumberOr(words.SelectWord(1, kBlanks), 0);
    const int year = NumberOr(words.SelectWord(2, kBlanks), 0);
    // The fallback 0 lies outside both ranges, so a missing or unreadable word fails here as well.
    // A day the month lacks, such as April 31, passes this test and is left to EncodeDate.
    if (day < 1 || day > 31 || year <= 1899)
        fail();
    return EncodeDate(year, month, day);
}

TDateTime ParseDateLN(std::string_view text)
{
    auto fail = [] {
        Raise(Text("[TdtTools] Invalid date text. Correct format: YYYY-MM-DD",
                   "[TdtTools] Błąd wprowadzania daty. Poprawny format: YYYY-MM-DD"));
    };
    // The signs are among the separators, so NumberOr never meets one here and "2024-05-07" is not
    // read with negative parts.
    const TxTools words(Trim(ReplaceAnyBy(text, "-_=+.,/\\|", ' ')));
    // The fallback is -1 because 0 is a usable year word: "00" means 2000.
    int year = NumberOr(words.SelectWord(0, kBlanks), -1);
    if (year < 0)
        fail();
    // Two-digit years span 1970 to 2069: 69 becomes 2069 and 70 becomes 1970. Values from 100 to
    // 1899 stay as they are and fail the next test.
    if (year < 70)
        year += 2000;
    else if (year < 100)
        year += 1900;
    if (year < 1900)
        fail();
    const int month = NumberOr(words.SelectWord(1, kBlanks), 0);
    const int day = NumberOr(words.SelectWord(2, kBlanks), 0);
    if (month < 1 || month > 12 || day < 1 || day > 31)
        fail();
    TDateTime value = 0;
    // Catches the days the range test lets through, such as February 30.
    if (!TryEncodeDate(year, month, day, value))
        fail();
    return value;
}

TDateTime ParseCompressed(std::string_view text)
{
    auto fail = [] {
        Raise(Text("[TdtTools] Invalid date and time text. Correct format: YYYYMMDDHHNNSSmmm",
                   "[TdtTools] Błąd wprowadzania daty i czasu. Poprawny format: YYYYMMDDHHNNSSmmm"));
    };
    // Anything before the first digit is skipped, and the positions below count from that digit.
    size_t first = 0;
    while (first < text.size() && !IsDigit(text[first]))
        ++first;
    if (first == text.size())
        fail();
    const std::string_view digits = text.substr(first);
    const char* p = digits.data();
    const int length = int(digits.size());
    // False when the part runs past the end of the text or holds a non-digit; the value is then 0.
    auto part = [&](int start, int count, uint32_t& value) {
        return TxTools::DecodeSubStringToUnsignedInt(value, start, count, p, length);
    };
    uint32_t year = 0, month = 0, day = 0;
    if (!part(0, 4, year) || !part(4, 2, month) || !part(6, 2, day))
        fail();
    TDateTime value = 0;
    if (!TryEncodeDate(int(year), int(month), int(day), value))
        fail();
    uint32_t hour = 0, minute = 0;
    // The time is optional and needs both hour and minute: "2024050712" gives the date alone, and
    // so does a text with a blank after the day.
    if (part(8, 2, hour) && part(10, 2, minute)) {
        uint32_t second = 0, millisecond = 0;
        // The results may be ignored because a failed part leaves 0: "202405071230" reads as
        // 12:30:00.000.
        part(12, 2, second);
        part(14, 3, millisecond);
        TDateTime time = 0;
        // A time that is present but out of range, such as hour 25, refuses the whole text instead
        // of falling back to the date.
        if (!TryEncodeTime(int(hour), int(minute), int(second), int(millisecond), time))
            fail();
        value = ComposeDateTime(value, time);
    }
    return value;
}

} // namespace

// Each format has one reader, and each reader raises on text it can't read, so no error value
// comes back. The three time formats share a grammar that takes whichever parts are present, so
// fmtTimeHM also accepts seconds.
TdtTools TdtTools::FromString(std::string_view text, TdtFormat format)
{
    switch (format) {
    case fmtDate: return TdtTools(ParseLocaleDate(text, false));
    case fmt4YDate: return TdtTools(ParseLocaleDate(text, true));
    case fmtTimeHM:
    case fmtTimeHMS:
    case fmtTimeHMSms: return TdtTools(ParseTimeGrammar(text));
    // The time word of the locale form is read by the time grammar, which reads the locale's
    // long time too, so what ToString writes in either form reads back.
    case fmtDateTime: return TdtTools(ParseDateTimeWords(text, fmtDate));
    case fmt4YDateTime: return TdtTools(ParseDateTimeWords(text, fmt4YDate));
    case fmtCompileDate: return TdtTools(ParseCompileDate(text));
    case fmtDateLN: return TdtTools(ParseDateLN(text));
    case fmtDateTimeCompressed: return TdtTools(ParseCompressed(text));
    default: break;
    }
    // Reached by each format without a case above; it does not return, so the function needs no
    // value here.
    RaiseNotAvailable(int(format));
}
