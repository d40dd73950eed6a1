// The custom-drawn speed button: named pictures, the aero painting with colour effects per
// state, the symbol and the visible click.

#include <algorithm>
#include <chrono>
#include <thread>
#include <type_traits>

#include "lib/controls/Kvrcbox_p.h"
#include "lib/controls/MPicList.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// Paints a speed button over the platform's own painting when the aero style is set. Paint asks
// AeroState for the colours and a state number, uses that number to pick the picture and text
// effects, lets LayoutAeroParts place the parts, and then draws face, picture, symbol and caption
// in that order. The picture comes from a named entry of the picture list or, failing that, from
// the button's glyph. The list is not owned: the button registers with it for a notice of its
// removal and drops the pointer then. ClickVisually shows a press for a short time before it calls
// the handler.
TKVRSpeedButton::TKVRSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

TKVRSpeedButton::~TKVRSpeedButton()
{
    // Without this the list would keep a pointer to a destroyed button and notify it later.
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
}

void TKVRSpeedButton::Changed()
{
    if (!ComponentState().Contains(csLoading))
        Invalidate();
}

void TKVRSpeedButton::Invalidate()
{
    // Filters repaints asked for by other callers as well, not just those that come through
    // Changed.
    if (!ComponentState().Contains(csLoading))
        TSpeedButton::Invalidate();
}

// The parameter type is taken from the field. For an array element decltype yields a reference,
// and removing it makes the setter take a plain value.
#define KVR_BTN_SETTER(Name, Field)                                                               \
    void TKVRSpeedButton::Name(std::remove_cvref_t<decltype(Field)> v)                                                 \
    {                                                                                             \
        if (v == Field)                                                                           \
            return;                                                                               \
        Field = v;                                                                                \
        Changed();                                                                                \
    }
// The entries 0, 2 and 4 set below are the state numbers AeroState returns for an idle, a down and
// a disabled button; it returns 1 while pressed and 3 under the mouse.
KVR_BTN_SETTER(SetControlDrawStyle, FControlDrawStyle)
KVR_BTN_SETTER(SetAeroColorFocusFrame, FAeroColorFocusFrame)
KVR_BTN_SETTER(SetAeroColorDisabledBk, FAeroColorDisabledBk)
KVR_BTN_SETTER(SetAeroColorDisabledText, FAeroColorDisabledText)
KVR_BTN_SETTER(SetAeroColorDisabledFrame, FAeroColorDisabledFrame)
KVR_BTN_SETTER(SetWordWrap, FWordWrap)
KVR_BTN_SETTER(SetPictureEffectUp, FPictureEffect[0])
KVR_BTN_SETTER(SetPictureEffectDown, FPictureEffect[2])
KVR_BTN_SETTER(SetPictureEffectDisabled, FPictureEffect[4])
KVR_BTN_SETTER(SetTextEffectUp, FTextEffect[0])
KVR_BTN_SETTER(SetTextEffectDown, FTextEffect[2])
KVR_BTN_SETTER(SetTextEffectDisabled, FTextEffect[4])
KVR_BTN_SETTER(SetSymbol, FSymbol)
#undef KVR_BTN_SETTER

void TKVRSpeedButton::SetPictureName(const AnsiString& v)
{
    if (v == FPictureName)
        return;
    // Only the name is kept; the picture is looked up again at each use, so the name may be set
    // before the list.
    FPictureName = v;
    Changed();
}

void TKVRSpeedButton::SetPictureList(TMPicList* v)
{
    if (v == FPictureList)
        return;
    // The old list is let go before the pointer is replaced, as it could not be reached
    // afterwards.
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
    FPictureList = v;
    if (v)
        v->FreeNotification(this);
    Changed();
}

void TKVRSpeedButton::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    // Cleared when the list goes away, so that GetNamedPicture falls back to no picture instead of
    // following a dangling pointer.
    if (operation == opRemove && component == FPictureList)
        FPictureList = nullptr;
}

void TKVRSpeedButton::SetSymbolWidth(int v)
{
    // 0 is a valid width: LayoutAeroParts then sizes the symbol to the button.
    v = std::clamp(v, 0, 9999);
    if (v == FSymbolWidth)
        return;
    FSymbolWidth = v;
    // With no symbol chosen the size has no visible effect, so it is stored without a repaint.
    if (FSymbol != TKVRComboBox::fbsNothing)
        Changed();
}

void TKVRSpeedButton::SetSymbolHeight(int v)
{
    v = std::clamp(v, 0, 9999);
    if (v == FSymbolHeight)
        return;
    FSymbolHeight = v;
    if (FSymbol != TKVRComboBox::fbsNothing)
        Changed();
}

void TKVRSpeedButton::Click()
{
    // Carries out any pending repaint before the handler starts, so the button does not look stale
    // while a long one runs.
    Update();
    TSpeedButton::Click();
}

bool TKVRSpeedButton::ClickVisually(int groupIndex, int milliseconds)
{
    // False means that nothing was shown or called.
    if (!Enabled() || !OnClick)
        return false;
    milliseconds = std::clamp(milliseconds, 50, 1000);
    const bool savedAllUp = AllowAllUp();
    const int savedGroup = GroupIndex();
    {
        // Runs at the end of this block, before OnClick, and also if an exception leaves the
        // block. The button is released first, while all-up is still allowed, because a grouped
        // button without it cannot be raised by itself; only then are the group and the all-up
        // setting put back.
        TScopeExit restore([&] {
            FVisualClick = false;
            SetDown(false);
            SetGroupIndex(savedGroup);
            SetAllowAllUp(savedAllUp);
            Update();
        });
        FVisualClick = true;
        SetAllowAllUp(true);
        SetGroupIndex(groupIndex);
        SetDown(true);
        Invalidate();
        // The sleep blocks this thread and its message loop, so the pressed look has to be painted
        // now or it would not be seen.
        Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // Shows the released button before the handler gets control.
    Invalidate();
    Update();
    OnClick(this);
    return true;
}

TMNamedPicture* TKVRSpeedButton::GetNamedPicture() const
{
    if (Trim(FPictureName).empty() || !FPictureList)
        return nullptr;
    return FPictureList->FindPicture(FPictureName);
}

bool TKVRSpeedButton::GetGraphicSize(int& width, int& height) const
{
    const TGraphic* g = nullptr;
    int cells = 1;
    // A named picture that has a graphic goes before the glyph; an entry without one falls through
    // to it.
    if (TMNamedPicture* p = GetNamedPicture(); p && p->Picture()->Graphic())
        g = p->Picture()->Graphic();
    else if (!Glyph()->Empty()) {
        g = Glyph();
        // The glyph is a row of equal cells: 64 pixels wide with 4 glyphs gives a width of 16.
        cells = std::max(1, NumGlyphs());
    }
    if (!g)
        return false;
    width = g->Width() / cells;
    height = g->Height();
    return width > 0 && height > 0;
}

void TKVRSpeedButton::PaintGraphic(TKVRColorEffect effect, TColor background, const TRect& imageRect,
                                   const TRect& clipRect)
{
    TCanvas* c = Canvas();
    TRect dest;
    if (!IntersectRect(dest, imageRect, clipRect))
        return;
    // The visible part in the image's own coordinates: an image from -3 to 13 clipped at 1 is
    // copied from its column 4 to 16.
    const TRect source(dest.Left - imageRect.Left, dest.Top - imageRect.Top,
                       imageRect.Width() - (imageRect.Right - dest.Right),
                       imageRect.Height() - (imageRect.Bottom - dest.Bottom));
    if (effect != kvrceffHide) {
        // Glyph cells and list pictures share this numbering: 0 normal, 1 grayed, 2 highlighted.
        const int pe = effect == kvrceffGrayed ? 1 : effect == kvrceffHighlighted ? 2 : 0;
        if (TMNamedPicture* p = GetNamedPicture()) {
            if (TBitmap* bmp = p->GetBmpRes(pe, background, -1, -1, nullptr)) {
                c->CopyRect(dest, bmp->Canvas(), source);
                return;
            }
        }
        const int n = std::max(1, NumGlyphs());
        const int cw = Glyph()->Width() / n, gh = Glyph()->Height();
        if (cw > 0 && gh > 0) {
            // A glyph without a cell for the effect is drawn with its first cell.
            const int index = pe < n ? pe : 0;
            TBitmap cell(cw, gh, pf24bit);
            cell.Canvas()->Brush()->SetColor(background);
            cell.Canvas()->FillRect(TRect(0, 0, cw, gh));
            // The whole row is drawn shifted left, so only the wanted cell lands in the bitmap:
            // cell 2 at a width of 16 is drawn from -32. The fill before it shows through where
            // the glyph is transparent.
            cell.Canvas()->Draw(-index * cw, 0, Glyph());
            c->CopyRect(dest, cell.Canvas(), source);
            return;
        }
    }
    // Reached when the effect hides the picture or neither source yields one; the place stays
    // reserved and shows the background.
    c->Brush()->SetColor(background);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(dest);
}

namespace {

/// Places an image of length `image` and a text of length `text`, `spacing` apart, along an axis of
/// length `length`: the image first or last, `margin` from that edge, or the pair centred when
/// `margin` is negative.
void PlaceAlong(int length, int image, int text, int spacing, int margin, bool imageFirst, int& imagePos,
                int& textPos)
{
    if (margin < 0) {
        // The extent of the pair, which also holds for a negative spacing that pulls the text over
        // the image. For length 100, image 16, text 40 and spacing 4 it is 60, so the margin is
        // 20, with the image at 20 and the text at 40.
        const int lo = std::min(0, image + spacing), hi = std::max(image, image + spacing + text);
        margin = (length - (hi - lo) + 1) / 2;
    }
    if (imageFirst) {
        imagePos = margin;
        textPos = margin + image + spacing;
    } else {
        // Counted from the far end: the same numbers put the image at 64 and the text at 20.
        imagePos = length - margin - image;
        textPos = imagePos - spacing - text;
    }
}

} // namespace

void TKVRSpeedButton::Paint()
{
    TSpeedButton::Paint();
    if (ControlDrawStyle() != kvrcdsAero)
        return;
    TCanvas* c = Canvas();
    // r1 leaves out the outermost pixel on each side, so that the parts drawn later do not cover
    // the frame.
    const TRect r0(0, 0, Width(), Height()), r1(1, 1, Width() - 1, Height() - 1);
    TColor outer = 0xB0B0B0;
    TKVRComboBox::GetColorOfControlsParent(outer, this);
    TColor fill, frame;
    const int state = AeroState(fill, frame);
    const TKVRColorEffect pictureEffect = FPictureEffect[state], textEffect = FTextEffect[state];
    TKVRComboBox::PaintFunctionBtn(c, r0, TKVRComboBox::fbsNothing, outer, frame, fill, clNone, 1, true, true, true,
                                   true);

    TRect g, sy, t;
    LayoutAeroParts(r1, g, sy, t);
    if (!g.IsEmpty())
        PaintGraphic(pictureEffect, fill, g, r1);
    if (FSymbol != TKVRComboBox::fbsNothing && !sy.IsEmpty()) {
        // The symbol has no effect setting of its own and follows the picture's.
        const TColor glyph = pictureEffect == kvrceffGrayed        ? AeroColorDisabledText()
                             : pictureEffect == kvrceffHighlighted ? AeroColorFocusFrame()
                                                                   : FSymbolColor;
        TKVRComboBox::PaintFunctionBtn(c, sy, FSymbol, clNone, clNone, clNone, glyph, 1, true, true, true, true);
    }
    if (Caption().empty() || t.IsEmpty() || textEffect == kvrceffHide)
        return;
    // A caption larger than the button is cut to the inner area, and one wholly outside is not
    // drawn.
    if (!IntersectRect(t, t, r1))
        return;
    PaintAeroCaption(t, textEffect, fill);
}

int TKVRSpeedButton::AeroState(TColor& fill, TColor& frame) const
{
    const TColor base = 0xB0B0B0;
    const TColor light = JuvShiftColor(base, clWhite, 40, 0), dark = JuvShiftColor(base, clBlack, 20, 0);
    const bool hot = MouseInControl();
    // The order of the tests decides: disabled goes before pressed, pressed before the mouse being
    // over the button, and that before down. A down button under the mouse therefore gives 3, not
    // 2, but keeps the fill of a down button.
    if (!Enabled()) {
        fill = Down() ? light : base;
        frame = fill;
        return 4;
    }
    if (FVisualClick || State() == bsDown) {
        // FVisualClick counts as a press even without the mouse, so ClickVisually gets the same
        // fill as a real one.
        fill = dark;
        frame = hot ? (FVisualClick ? JuvShiftColor(dark, AeroColorFocusFrame(), 30, 0) : AeroColorFocusFrame()) : fill;
        return 1;
    }
    if (hot) {
        fill = Down() ? light : base;
        frame = AeroColorFocusFrame();
        return 3;
    }
    fill = Down() ? light : base;
    frame = fill;
    return Down() ? 2 : 0;
}

void TKVRSpeedButton::LayoutAeroParts(const TRect& inner, TRect& graphic, TRect& symbol, TRect& text)
{
    const int cw = inner.Width(), ch = inner.Height();
    int gw = 0, gh = 0;
    if (!GetGraphicSize(gw, gh))
        gw = gh = 0;
    int sw = 0, sh = 0;
    if (FSymbol != TKVRComboBox::fbsNothing) {
        // With no size set the symbol fills the inner area less one pixel on each side.
        sw = FSymbolWidth ? FSymbolWidth : cw - 2;
        sh = FSymbolHeight ? FSymbolHeight : ch - 2;
    }
    // Picture and symbol share one cell as large as the larger of the two, and each is centred in
    // it: a picture 16 wide and a symbol 10 wide give a cell of 16 with the symbol moved in by 3.
    const int iw = std::max(gw, sw), ih = std::max(gh, sh);
    const bool horizontal = Layout() == blGlyphLeft || Layout() == blGlyphRight;
    // Starts as the space the image cell leaves for the text and is replaced by the measured size
    // below, so the font has to be assigned before that.
    int tw = horizontal ? cw - iw : cw, th = horizontal ? ch : ch - ih;
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    if (Caption().empty() || !TKVRComboBox::CalcTextRectSize(c, Caption(), tw, th, FWordWrap, false))
        tw = th = 0;
    // Spacing counts only between two parts that are both there; otherwise a lone part would be
    // centred off the middle.
    const int s = tw && th && iw && ih ? Spacing() : 0;
    int ix, iy, tx, ty;
    if (horizontal) {
        PlaceAlong(cw, iw, tw, s, Margin(), Layout() == blGlyphLeft, ix, tx);
        iy = (ch - ih + 1) / 2;
        ty = (ch - th + 1) / 2;
    } else {
        ix = (cw - iw + 1) / 2;
        tx = (cw - tw + 1) / 2;
        PlaceAlong(ch, ih, th, s, Margin(), Layout() == blGlyphTop, iy, ty);
    }
    graphic = Bounds(inner.Left + ix + (iw - gw) / 2, inner.Top + iy + (ih - gh) / 2, gw, gh);
    symbol = Bounds(inner.Left + ix + (iw - sw) / 2, inner.Top + iy + (ih - sh) / 2, sw, sh);
    text = Bounds(inner.Left + tx, inner.Top + ty, tw, th);
}

void TKVRSpeedButton::PaintAeroCaption(const TRect& text, TKVRColorEffect effect, TColor fill)
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    if (effect == kvrceffGrayed)
        c->Font()->SetColor(AeroColorDisabledText());
    else if (effect == kvrceffHighlighted)
        c->Font()->SetColor(AeroColorFocusFrame());
    // The brush colour is put back at the end; the font colour is not, so a later user of the
    // canvas has to assign the font anew, as is done here.
    const TColor keep = c->Brush()->Color();
    c->Brush()->SetColor(fill);
    c->Brush()->SetStyle(bsClear);
    TKVRComboBox::PaintTextInRect(c, Caption(), text, FWordWrap, false);
    c->Brush()->SetColor(keep);
}
