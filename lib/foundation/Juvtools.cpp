/*
 * Implements the class-name ancestry test, the colour shift and the message-box hook, plus two
 * helpers in juvtools_detail that test the message language and raise a plain Exception. The
 * functions are independent of each other; what they share is process-wide state, namely the
 * language setting and the OnMsgBox hook.
 */
#include "lib/foundation/Juvtools.h"

#include <algorithm>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools_p.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/win/WinDialogs.h"

namespace juvtools_detail {

bool English()
{
    return EMException::Language == 1;
}

void Raise(AnsiString message)
{
    throw Exception(std::move(message));
}

} // namespace juvtools_detail

bool IsNameOfObjectParentClass(const TObject* object, std::string_view name, bool includeSelf)
{
    if (!object)
        return false;
    std::vector<const char*> chain;
    object->ClassNameChain(chain);
    if (name == chain.front())
        return includeSelf;
    // Starts at 1 because element 0 is the object's own class, handled above.
    for (size_t i = 1; i < chain.size(); ++i)
        if (name == chain[i])
            return true;
    return false;
}

TColor JuvShiftColor(TColor color, TColor target, int percentage, int minimum)
{
    const uint32_t from = ColorToRGB(color);
    const uint32_t to = ColorToRGB(target);
    percentage = std::clamp(percentage, 0, 100);
    minimum = std::clamp(minimum, 0, 100);
    // Integer arithmetic per channel. With v 100, t 0, percentage 90 and minimum 50, shifted is
    // 10; that is below 50, so it is mirrored to 2 * 100 - 10 = 190.
    auto shift = [&](int v, int t) {
        int shifted = std::clamp((v * 100 + (t - v) * percentage) / 100, 0, 255);
        // Mirror a shift that would take the channel too close to black or white.
        if (v < 128) {
            if (v * minimum / 100 > shifted)
                shifted = 2 * v - shifted;
        } else if ((255 - v) * minimum / 100 > 255 - shifted) {
            shifted = 2 * v - shifted;
        }
        return std::clamp(shifted, 0, 255);
    };
    const int r = shift(GetRValue(from), GetRValue(to));
    const int g = shift(GetGValue(from), GetGValue(to));
    const int b = shift(GetBValue(from), GetBValue(to));
    return TColor(r + g * 256 + b * 65536);
}

int TxTools::MsgBox(const AnsiString& text, const AnsiString& caption, int flags)
{
    if (OnMsgBox) {
        int result = 2;
        OnMsgBox(result, text, caption, flags);
        return result;
    }
    return MessageBoxA(nullptr, text, caption, unsigned(flags));
}
