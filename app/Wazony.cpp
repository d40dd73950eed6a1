/*
 * Splits a weighed-goods barcode into its parts by a layout line chosen by the first two
 * characters. Parse clears the old results, finds the layout, collects the marked characters in
 * locals and fills the members last, so a refused code or a short layout leaves them empty.
 */
#include "app/Wazony.h"

#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlExceptions.h"

TKodWazony::TKodWazony(TStrings* formats) : Formats(formats), CodeDigitCount(0) {}

void TKodWazony::Clear()
{
    ZeroedCode.clear();
    FixedPart.clear();
    Prefix.clear();
    CodeDigits.clear();
    CodeNumber.clear();
    CodeDigitCount = 0;
    GroupDigits.clear();
}

bool TKodWazony::Parse(const AnsiString& code, TMLgExtTools* tools, TStrings* formats)
{
    if (formats)
        Formats = formats;
    // Checked before Clear, so this exception leaves the previous results standing.
    if (!Formats)
        throw Exception(TMLgExtTools::GetString(tools, "kstools_Wazony", "TKodWazoRozparsuExceptio", 0,
                                                AnsiString("TKodWazony: formaty ważone nie zainicjowane!")));
    Clear();
    constexpr std::size_t kLength = 13;
    if (code.size() != kLength)
        return false;
    const AnsiString prefix = code.substr(0, 2);
    AnsiString format;
    bool found = false;
    for (int i = 0; i < Formats->Count() && !found; ++i) {
        format = Formats->Get(i);
        found = format.size() >= 2 && format.compare(0, 2, prefix) == 0;
    }
    if (!found)
        return false;
    AnsiString codeDigits, groupDigits;
    int count = 0;
    for (std::size_t pos = 2; pos < kLength; ++pos) {
        if (pos >= format.size())
            throw ERangeError("Range check error");
        if (format[pos] == 'G') {
            groupDigits += code[pos];
        } else if (format[pos] == 'S') {
            codeDigits += code[pos];
            ++count;
        }
    }
    CodeDigits = codeDigits;
    GroupDigits = groupDigits;
    CodeDigitCount = count;
    Prefix = prefix;
    const std::size_t question = code.find('?');
    FixedPart = question == AnsiString::npos ? AnsiString() : code.substr(0, question);
    ZeroedCode = FixedPart + AnsiString(kLength - FixedPart.size(), '0');
    // "00450" becomes "450"; digits that are all zero give an empty CodeNumber, not "0".
    const std::size_t firstDigit = CodeDigits.find_first_not_of('0');
    CodeNumber = firstDigit == AnsiString::npos ? AnsiString() : CodeDigits.substr(firstDigit);
    return true;
}
