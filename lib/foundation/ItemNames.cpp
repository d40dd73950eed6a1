/*
 * Implements the name rule shared by item collections: trimming, checking, comparing and deriving
 * names. No state is kept between calls. NameFault needs its input trimmed already, as a space
 * counts as an illegal character, while IsTheSameName trims both sides itself.
 */
#include "lib/foundation/ItemNames.h"

#include "lib/foundation/Juvtools.h"

namespace item_names {

namespace {

constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string_view TrimmedView(std::string_view s)
{
    // The cast keeps bytes above 127 from turning negative where char is signed, which would trim
    // them as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

bool IsNameChar(char c) { return c != 0 && kNameChars.find(c) != std::string_view::npos; }

TNameFault NameFault(std::string_view trimmed)
{
    if (trimmed.find_first_not_of(kNameChars) != std::string_view::npos)
        return nfIllegalChar;
    if (!trimmed.empty() && IsDigitChar(trimmed[0]))
        return nfLeadingDigit;
    return nfNone;
}

bool IsTheSameName(std::string_view a, std::string_view b)
{
    a = TrimmedView(a);
    b = TrimmedView(b);
    // Names equal in the Polish order ignoring case have the same length, and equal bytes need
    // no table look-up.
    if (a.empty() || a.size() != b.size())
        return false;
    return a == b || AnsiCompareText(a, b) == 0;
}

AnsiString NameFromText(std::string_view text)
{
    // Folding comes first, or Polish letters would be dropped: "1. Łódź" becomes "1Lodz", then
    // "_1Lodz".
    AnsiString name = TxTools(TxTools(AnsiString(text)).NoPl()).DelAnyOtherChar(kNameChars);
    if (!name.empty() && IsDigitChar(name[0]))
        name.insert(name.begin(), '_');
    return name;
}

} // namespace item_names
