// Text styles of a band.

#include <algorithm>
#include <cmath>

#include "lib/foundation/Juvtools.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"

using namespace mprnband_detail;

namespace {

// Two decimals, half away from zero, then 0..3: the range of the line pitch and the margins.
double ClampPitch(double value)
{
    // Rounding comes before clamping, so 1.237 gives 1.24, 3.7 gives 3 and -0.2 gives 0. Callers
    // sort out NaN first, since clamp cannot bring it into the range.
    return std::clamp(TfTools(value).Round(2), 0.0, 3.0);
}

} // namespace

const TMPrintItemKind TMPrintStyle::ItemKind{"Style", "TMPrintStyle", 907, 908, 909, 917, 918, 919};

TMPrintStyle::TMPrintStyle(TCollection* ACollection)
    : TMPrintNamedItem(ACollection, ItemKind)
    , FFont(std::make_unique<TFont>())
{
    // The automatic name only matters for styles made in code: the stream reader replaces it, with
    // an empty name if none was stored.
    GiveAutomaticName();
    FFont->SetName("Arial");
    FFont->SetCharset(EASTEUROPE_CHARSET);
    FFont->SetSize(12);
    FFont->SetColor(0);
    // Attached last, so that setting the defaults above does not call FontChange on a style still
    // being built.
    FFont->OnChange = [this](TObject* Sender) { FontChange(Sender); };
}

TMPrintStyle::~TMPrintStyle()
{
    // Detached first, so that nothing the font does from here on calls back into a style being
    // destroyed.
    FFont->OnChange = nullptr;
    TMPrintBand* band = GetBand();
    if (!band || band->Destroying())
        return;
    try {
        // Fields keep a plain pointer to their style. Those that use this one are set to none, or
        // they would point to freed memory. A band that is itself being destroyed is left alone
        // above.
        TMPrintFields* fields = band->Fields();
        for (int i = 0; i < fields->Count(); ++i)
            if (fields->GetFields(i)->Style() == this)
                fields->GetFields(i)->SetStyle(nullptr);
    } catch (...) {
        // A destructor must not throw.
    }
}

TMPrintStyles* TMPrintStyle::GetStyles() const
{
    return dynamic_cast<TMPrintStyles*>(Collection());
}

void TMPrintStyle::FontChange(TObject*)
{
    Changed(false);
}

void TMPrintStyle::SetFont(const TFont* Value)
{
    // The font's own change event reports a change; a copy that changes nothing reports too.
    const bool same = Value && FFont->SameAs(*Value);
    FFont->Assign(Value);
    if (same)
        Changed(false);
}

void TMPrintStyle::SetSpacing(double Value)
{
    if (std::isnan(Value))
        return; // no number: nothing to clamp, nothing to store
    // Clamped before the comparison, so a value that ends up the same reports no change: setting
    // 3.5 when the spacing is already 3 does nothing.
    Value = ClampPitch(Value);
    if (Value == FSpacing)
        return;
    FSpacing = Value;
    Changed(false);
}

double TMPrintStyle::GetMargin(int Index) const
{
    return Index >= 0 && Index <= 3 ? FMargins[Index] : 0;
}

void TMPrintStyle::SetMargin(int Index, double Value)
{
    // An index outside 0 to 3 is ignored without an error, just as GetMargin answers 0 for it.
    if (Index < 0 || Index > 3 || std::isnan(Value))
        return;
    Value = ClampPitch(Value);
    if (Value == FMargins[Index])
        return;
    FMargins[Index] = Value;
    Changed(false);
}

void TMPrintStyle::SetFontQuality(int Value)
{
    Value = std::clamp(Value, 0, 1);
    if (Value == FFontQuality)
        return;
    FFontQuality = Value;
    Changed(false);
}

void TMPrintStyle::SetTextModeStyle(TFontStyles Value)
{
    if (Value == FTextModeStyle)
        return;
    FTextModeStyle = Value;
    Changed(false);
}

void TMPrintStyle::SetBreakFactor(int Value)
{
    Value = std::clamp(Value, 0, 99);
    if (Value == FBreakFactor)
        return;
    FBreakFactor = Value;
    Changed(false);
}

void TMPrintStyle::SetCharSpacing(double Value)
{
    if (std::isnan(Value))
        return;
    // Only limited, not rounded to two decimals as the spacing and margins are.
    Value = std::clamp(Value, 0.0, 10000.0);
    if (Value == FCharSpacing)
        return;
    FCharSpacing = Value;
    Changed(false);
}

void TMPrintStyle::Assign(const TPersistent* Source)
{
    const auto* src = IsOfKind(Source) ? dynamic_cast<const TMPrintStyle*>(Source) : nullptr;
    if (!src) {
        TMPrintNamedItem::Assign(Source);
        return;
    }
    // The members are copied directly, past the setters. They need no new clamping, because the
    // source's own setters have already limited them.
    InUpdate(Collection(), [&] {
        AssignName(src);
        FFont->Assign(src->FFont.get());
        FSpacing = src->FSpacing;
        std::copy(std::begin(src->FMargins), std::end(src->FMargins), std::begin(FMargins));
        FFontQuality = src->FFontQuality;
        FTextModeStyle = src->FTextModeStyle;
        FBreakFactor = src->FBreakFactor;
        FCharSpacing = src->FCharSpacing;
    });
}

TMPrintStyles::TMPrintStyles(TMPrintBand* ABand)
    : TMPrintItems(ItemFactory<TMPrintStyle>(), ABand, TMPrintStyle::ItemKind, "Styles")
{
}
