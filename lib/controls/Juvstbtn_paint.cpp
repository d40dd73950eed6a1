// The status button bar's layout and painting: the button part and its extents, measuring,
// buttons, separators and scroll buttons in the classic and the aero style.

#include <algorithm>

#include "lib/controls/Juvstbtn.h"
#include "lib/controls/MPicList.h"
#include "lib/controls/Ukvrmenu.h"
#include "lib/foundation/Juvtools.h"
#include "platform/ui/UiScreen.h"

namespace {

/// The canvas font set to `font` without underline and strike-out, optionally bold.
void UseTextFont(TCanvas* canvas, const TFont* font, bool bold)
{
    // Assign replaces the whole font, colour included, so a text colour has to be set after this
    // function, as SizeOrPaintButton does.
    canvas->Font()->Assign(font);
    TFontStyles style = font->Style();
    style >> fsUnderline >> fsStrikeOut;
    if (bold)
        style << fsBold;
    else
        style >> fsBold;
    canvas->Font()->SetStyle(style);
}

} // namespace

TColor TMStatusButtonBar::ShiftedBackground(int percent) const
{
    return JuvShiftColor(Color(), FAeroColorFocusFrame, percent, 0);
}

// FPartWidth feeds the scroll limit and the part positions, so this runs before ComputeButtons
// after a size change.
void TMStatusButtonBar::SetParts()
{
    if (!FWindowCreated)
        return;
    ResetTimedScroll();
    FRightReserve = FSizeGrip ? GetSystemMetrics(SM_CXVSCROLL) : 2;
    FPartWidth = std::max(ClientWidth() - FRightReserve, 5);
}

// Without `remeasure` the cached widths stay and the scroll shift alone is brought back into
// range, which is enough when just the window size changed.
void TMStatusButtonBar::ComputeButtons(bool remeasure)
{
    if (remeasure) {
        TCanvas measure;
        measure.Font()->Assign(Font());
        FTotalWidth = 0;
        const int n = std::min(FButtons->Count(), 128);
        // Width 0 stands for a button that is not shown; painting and ComputeButtonPosition skip
        // it. Clearing first leaves hidden buttons and unused slots at 0.
        std::fill(FWidths.begin(), FWidths.end(), 0);
        for (int i = 0; i < n; ++i) {
            auto* b = FButtons->GetButtons(i);
            if (b->GetVisible()) {
                FWidths[size_t(i)] = SizeOrPaintButton(b, &measure, TRect(), false, false, false);
                // The last button's separator counts too: widths 50 and 60 with separator 2 give
                // 114.
                FTotalWidth += FWidths[size_t(i)] + FSeparatorWidth;
            }
        }
    }
    // Clamping comes after measuring because the limit depends on FTotalWidth. Once the buttons
    // fit, the limit is 0 and the row returns to its unscrolled place.
    if (FScrollShift < 0)
        FScrollShift = 0;
    if (FScrollShift > MaxScrollShift())
        FScrollShift = MaxScrollShift();
}

int TMStatusButtonBar::ScrollArrowHeight() const { return std::max((FTextHeight + 5) * 2 / 3, 10); }

int TMStatusButtonBar::MaxScrollShift() const
{
    const int w = FTotalWidth, s = FSeparatorWidth, p = FPartWidth;
    if (w <= s || w <= p - 5)
        return 0;
    // At this shift the last button ends exactly where the button area does. Total 400, separator
    // 2, part width 300 and scroll buttons of 16 give 400 + 2 + 32 - 300 + 5 = 139: the buttons
    // without the trailing separator take 398, the area 259.
    return w + s + 2 * ScrollButtonWidth() - p + 5;
}

// A client width at which MaxScrollShift returns 0: its width test solved for the client width,
// with the right reserve added back.
int TMStatusButtonBar::NeedsWidth() const { return FTotalWidth + FRightReserve + 5; }

// The result tells whether the part is shown. A hidden scroll button still gets its extent filled
// in, so callers must test the result; for an index out of range `left` and `right` stay
// untouched.
bool TMStatusButtonBar::ComputeButtonPosition(int code, int& left, int& right) const
{
    const int p = FPartWidth, b = ScrollButtonWidth(), s = FSeparatorWidth;
    const bool scroll = ScrollBtnsVisible();
    switch (code) {
    case MSB_AREA:
        left = 2;
        right = p - 3;
        return true;
    case MSB_SCROLL_LEFT:
        left = 2;
        right = b + 2;
        return scroll;
    case MSB_SCROLL_RIGHT:
        left = p - 3 - b;
        right = p - 3;
        return scroll;
    case MSB_BUTTONS:
        left = scroll ? b + s + 2 : 2;
        right = scroll ? p - 3 - b - s : p - 3;
        return true;
    default: break;
    }
    if (code < 0 || code >= FButtons->Count() || code > 127)
        return false;
    int start = 0, end = 0;
    // Button extents start from the button area and so move when scroll buttons appear. They are
    // not clipped to it: a scrolled button may begin left of the area.
    ComputeButtonPosition(MSB_BUTTONS, start, end);
    left = start - FScrollShift;
    for (int j = 0; j < code; ++j)
        if (FWidths[size_t(j)] > 0)
            left += FWidths[size_t(j)] + s;
    right = left + FWidths[size_t(code)];
    return left < right;
}

TRect TMStatusButtonBar::PositionRect(int code) const
{
    int l = 0, r = 0;
    if (!ComputeButtonPosition(code, l, r))
        return {};
    return {l, 0, r, Height()};
}

// Measuring and painting share one routine so that cached widths and drawn positions come from the
// same sums. Left to right come margin, picture with its margin, bold shortcut, caption, margin.
// When measuring, `rect` is ignored and the canvas font is left changed.
int TMStatusButtonBar::SizeOrPaintButton(TMStatusButton* button, TCanvas* canvas, const TRect& rect, bool paint,
                                         bool pressed, bool hot)
{
    TMNamedPicture* picture =
        FPictureWidth > 0 && FPictureHeight > 0 ? button->GetNamedPicture() : nullptr;
    const int picPart = picture ? FPictureWidth + FMarginPic : 0;
    const AnsiString shortCut = button->ShortCutResult();
    int scPart = 0;
    if (!shortCut.empty()) {
        UseTextFont(canvas, Font(), true);
        // The underscore is measured but not drawn; its width is the gap between shortcut and
        // caption.
        scPart = canvas->TextWidth(shortCut + "_");
    }
    UseTextFont(canvas, Font(), false);
    char accel = 0;
    int ulStart = -1, ulEnd = -1;
    const AnsiString caption =
        TKVRMenu::ProcessAmpText(button->Text(), button->ShowAmp(), accel, canvas, &ulStart, &ulEnd);
    // Picture 16 with margin 4, shortcut 20, caption 40 and side margins of 6 give 20 + 20 + 40 +
    // 12 = 92.
    const int width = picPart + scPart + canvas->TextWidth(caption) + 2 * FMarginLR;
    if (!paint)
        return width;

    const bool aero = FControlDrawStyle == kvrcdsAero;
    const bool enabled = button->Enabled();
    const TColor bk = PaintButtonFace(button, canvas, rect, pressed, hot);

    const int h = rect.Height();
    // A pressed button in the classic style moves its content one pixel right and down; in the
    // aero style the face colour shows the press instead.
    const int d = !aero && pressed ? 1 : 0;
    const int x = rect.Left;
    if (picture) {
        const TRect pr = Bounds(x + FMarginLR + d, rect.Top + (h - FPictureHeight) / 2 + d, FPictureWidth,
                                FPictureHeight);
        if (!pr.IsEmpty())
            if (TBitmap* bmp = picture->GetBmpRes(enabled ? mnpeNormal : mnpeDisabled, bk, pr.Width(),
                                                  pr.Height(), nullptr))
                canvas->Draw(pr.Left, pr.Top, bmp);
    }

    const int y = rect.Top + (h - FTextHeight) / 2 + d;
    const TColor fg = enabled ? Font()->Color() : FDisabledFgColor;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(bk);
    if (!shortCut.empty()) {
        UseTextFont(canvas, Font(), true);
        canvas->Font()->SetColor(fg);
        canvas->TextOut(x + FMarginLR + picPart + d, y, shortCut);
    }
    UseTextFont(canvas, Font(), false);
    canvas->Font()->SetColor(fg);
    if (!caption.empty()) {
        const int cx = x + FMarginLR + picPart + scPart + d;
        canvas->TextOut(cx, y, caption);
        // The underline is a bar filled with the text colour, placed from the caption's left edge;
        // the face colour then goes back into the brush.
        if (accel != 0 && ulStart >= 0 && ulStart < ulEnd) {
            canvas->Brush()->SetColor(fg);
            canvas->FillRect(TRect(cx + ulStart, y + FUnderlineTop, cx + ulEnd, y + FUnderlineBottom));
            canvas->Brush()->SetColor(bk);
        }
    }
    return width;
}

// Pressed wins over hot and hot over default. The colour is returned because the picture and the
// text are drawn on it.
TColor TMStatusButtonBar::PaintButtonFace(TMStatusButton* button, TCanvas* canvas, const TRect& rect,
                                          bool pressed, bool hot)
{
    const bool aero = FControlDrawStyle == kvrcdsAero;
    const bool enabled = button->Enabled();
    TColor bk = Color();
    if (aero && pressed)
        bk = ShiftedBackground(20);
    else if (aero && hot)
        bk = ShiftedBackground(10);
    else if (button->ShowAsDefault() && enabled)
        bk = ShiftedBackground(5);
    const TColor frame =
        button->ShowAsDefault() ? (enabled ? FAeroColorFocusFrame : FDisabledFgColor) : clNone;

    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(bk);
    canvas->FillRect(rect);
    if (frame != clNone) {
        // Two nested one-pixel frames make a border two pixels thick: the outer has its corners
        // rounded by one pixel, the inner has square corners.
        TKVRComboBox::PaintControlEdges(canvas, rect, bk, frame, 1, false, false, true, true, true, true, psSolid);
        TRect inner = rect;
        InflateRect(inner, -1, -1);
        TKVRComboBox::PaintControlEdges(canvas, inner, clNone, frame, 0, false, false, true, true, true, true,
                                        psSolid);
    }
    return bk;
}

void TMStatusButtonBar::PaintSeparator(TCanvas* canvas, const TRect& rect)
{
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    canvas->Brush()->SetColor(FSeparatorColor);
    canvas->FillRect(TRect(rect.Left, rect.Top + FMarginTB, rect.Right, rect.Bottom - FMarginTB));
}

void TMStatusButtonBar::PaintScrollButton(bool right, bool enabled, TCanvas* canvas, const TRect& rect,
                                          bool pressed, bool hot)
{
    const bool aero = FControlDrawStyle == kvrcdsAero;
    TColor bk = Color();
    if (aero && pressed)
        bk = ShiftedBackground(20);
    else if (aero && hot)
        bk = ShiftedBackground(10);
    // Two extra pixels on the outer side: the left button starts at 2, so its fill reaches the
    // bar's edge at 0.
    TRect wide = rect;
    if (right)
        wide.Right += 2;
    else
        wide.Left -= 2;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(bk);
    canvas->FillRect(wide);
    const int a = ScrollArrowHeight();
    const int d = !aero && pressed ? 1 : 0;
    const int l = (rect.Left + rect.Right - a) / 2 + d, t = (rect.Top + rect.Bottom - a) / 2 + d;
    TKVRComboBox::PaintFunctionBtn(canvas, Bounds(l, t, a, a),
                                   right ? TKVRComboBox::fbsRightArrow : TKVRComboBox::fbsLeftArrow, clNone,
                                   clNone, clNone, enabled ? Font()->Color() : FDisabledFgColor, 0, false, false,
                                   false, false);
}

// Buttons go first and the scroll buttons last, so these cover whatever part of a button reaches
// under them. The caller has already filled the background.
void TMStatusButtonBar::DrawButtonPart(TCanvas* canvas, const TRect& itemRect)
{
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    const int top = itemRect.Top, bottom = itemRect.Bottom, s = FSeparatorWidth;
    int areaL = 0, areaR = 0;
    ComputeButtonPosition(MSB_BUTTONS, areaL, areaR);
    int x = areaL - FScrollShift;
    for (int i = 0; i < FButtons->Count() && i <= 127; ++i) {
        const int w = FWidths[size_t(i)];
        if (w <= 0)
            continue;
        // Buttons wholly outside the area are skipped, yet `x` still advances by their width; one
        // that is partly inside is drawn whole.
        if (x + w >= areaL && areaR >= x) {
            const bool pressed = (i == FPressedIndex && FPressedLook) || i == FEmulatedIndex;
            SizeOrPaintButton(FButtons->GetButtons(i), canvas, TRect(x, top, x + w, bottom), true, pressed,
                              i == FHotIndex);
        }
        x += w;
        if (s > 0) {
            if (x + s >= areaL && areaR >= x)
                PaintSeparator(canvas, TRect(x, top, x + s, bottom));
            x += s;
        }
    }
    int l = 0, r = 0;
    if (ComputeButtonPosition(MSB_SCROLL_LEFT, l, r)) {
        PaintScrollButton(false, FScrollShift > 0, canvas, TRect(l, top, r, bottom),
                          FPressedIndex == MSB_SCROLL_LEFT && FPressedLook, FHotIndex == MSB_SCROLL_LEFT);
        if (s > 0)
            PaintSeparator(canvas, TRect(r, top, r + s, bottom));
    }
    if (ComputeButtonPosition(MSB_SCROLL_RIGHT, l, r)) {
        PaintScrollButton(true, FScrollShift < MaxScrollShift(), canvas, TRect(l, top, r, bottom),
                          FPressedIndex == MSB_SCROLL_RIGHT && FPressedLook, FHotIndex == MSB_SCROLL_RIGHT);
        if (s > 0)
            PaintSeparator(canvas, TRect(l - s, top, l, bottom));
    }
}

void TMStatusButtonBar::Paint()
{
    TCanvas* canvas = Canvas();
    // The window's own background, then the owner-drawn button part.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    if (!FWindowCreated)
        return;
    DrawButtonPart(canvas, TRect(0, 0, FPartWidth, ClientHeight()));
    if (FSizeGrip) {
        // A plain size grip in the bottom-right corner of the second part.
        const int w = ClientWidth(), h = ClientHeight();
        canvas->Pen()->SetStyle(psSolid);
        canvas->Pen()->SetWidth(1);
        canvas->Pen()->SetMode(pmCopy);
        // Three diagonal pairs at 3, 7 and 11 pixels from the corner; the highlight runs one pixel
        // nearer the corner than its shadow.
        for (int i = 3; i <= 11; i += 4) {
            canvas->Pen()->SetColor(clBtnShadow);
            canvas->MoveTo(w - 1, h - 1 - i);
            canvas->LineTo(w - 1 - i, h - 1);
            canvas->Pen()->SetColor(clBtnHighlight);
            canvas->MoveTo(w - 1, h - i);
            canvas->LineTo(w - i, h - 1);
        }
    }
}

void TMStatusButtonBar::Resize()
{
    TCustomControl::Resize();
    if (!FWindowCreated)
        return;
    SetParts();
    ComputeButtons(false);
    Invalidate();
}

// A negative index means a full update with remeasuring. A single index repaints the button at its
// cached width, so a change of text, picture or font that alters the width needs the full update.
void TMStatusButtonBar::UpdateButton(int index)
{
    if (!FWindowCreated)
        return;
    if (index < 0) {
        ComputeButtons(true);
        SetShortCuts();
        const TRect area = PositionRect(MSB_AREA);
        InvalidateRect(Handle(), &area, true);
        Invalidate();
        return;
    }
    const TRect r = PositionRect(index);
    if (!r.IsEmpty())
        InvalidateRect(Handle(), &r, false);
}
