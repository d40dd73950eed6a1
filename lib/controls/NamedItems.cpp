/*
 * Checks, compares and derives item names, allowing only letters, digits and underscores with no
 * leading digit.
 */
#include "lib/controls/NamedItems_p.h"

#include "lib/foundation/Juvtools.h"

namespace named_items {

namespace {
constexpr const char* kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
}

AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit)
{
    const AnsiString trimmed = Trim(name);
    if (TxTools(trimmed).ContainsAnyOtherChar(kNameChars))
        throw EMCtrlsError::Create(codeIllegal, name);
    // An empty name passes and means that the item has none.
    if (!trimmed.empty() && TxTools("0123456789").ContainsChar(trimmed[0]))
        throw EMCtrlsError::Create(codeDigit, name);
    return trimmed;
}

bool IsTheSameName(const AnsiString& a, const AnsiString& b)
{
    const AnsiString ta = Trim(a), tb = Trim(b);
    // Nameless items never count as equal, so several can coexist.
    if (ta.empty() || tb.empty())
        return false;
    return AnsiCompareText(ta, tb) == 0;
}

AnsiString NameFromCaption(const AnsiString& caption)
{
    AnsiString derived = TxTools(TxTools(caption).NoPl()).DelAnyOtherChar(kNameChars);
    // Tested after filtering, which can bring a digit to the front: "1a" becomes "_1a".
    if (!derived.empty() && derived[0] >= '0' && derived[0] <= '9')
        derived = "_" + derived;
    return derived;
}

} // namespace named_items
