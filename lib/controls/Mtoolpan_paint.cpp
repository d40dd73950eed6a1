// The tool panel's painting: the background cache, the parts of an item, the glow of buttons and
// section bars, icons and titles, the drag ghost and the drop mark.

#include <algorithm>
#include <cmath>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/MPicList.h"
#include "lib/controls/Mtoolpan.h"
#include "lib/foundation/Juvlist.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiClip.h"
#include "platform/rtl/RtlStrings.h"

namespace {

// The zero-sized rectangle at -1 marks a part as absent. It has no width or height, so it still
// counts as empty after being shifted along with the other parts.
void SetNull(TRect& r) { r = TRect(-1, -1, -1, -1); }

// The comparisons are inclusive, so rectangles that merely share an edge count as touching. That
// can cost a needless repaint but never skips a visible item.
bool Touches(const TRect& r, const TRect& clip)
{
    return r.Right >= clip.Left && r.Left <= clip.Right && r.Bottom >= clip.Top && r.Top <= clip.Bottom;
}

/// Mixes every pixel of `r` inside the 24-bit `buffer` toward `color` with the intensity that
/// `intensity(x, y)` gives.
template <class F>
void MixRect(TBitmap* buffer, const TRect& r, TColor color, F intensity)
{
    int cr = 0, cg = 0, cb = 0;
    TMToolPanel::ComputeRGBChannels(cr, cg, cb, color);
    // The loop is cut to the buffer because items scrolled partly out of the clip have coordinates
    // outside it, and ScanLine must not be asked for such rows. Right and Bottom are exclusive.
    const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, buffer->Width());
    const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, buffer->Height());
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = buffer->ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int p = intensity(x, y);
            // Zero intensity leaves the pixel as it is, so the background picture shows through
            // there.
            if (p <= 0)
                continue;
            // A 24-bit row stores three bytes per pixel in the order blue, green, red, so the
            // buffer must be pf24bit.
            uint8_t* px = row + 3 * x;
            px[0] = uint8_t(TMToolPanel::CombineColorChannel(px[0], cb, p));
            px[1] = uint8_t(TMToolPanel::CombineColorChannel(px[1], cg, p));
            px[2] = uint8_t(TMToolPanel::CombineColorChannel(px[2], cr, p));
        }
    }
}

} // namespace

// --- background cache ----------------------------------------------------------------------------

void TMToolPanel::Invalidate()
{
    // The cached bitmap has the panel colour baked in. Both colours are resolved to RGB before
    // comparing, so a system colour whose actual value has changed also drops the cache. An
    // ordinary repaint keeps it.
    if (WindowCreated() && FBackgroundBmp &&
        (ColorToRGB(FBackgroundBmpColor) & 0xFFFFFF) != (ColorToRGB(Color()) & 0xFFFFFF))
        DestroyBackgroundBmp();
    TMAutoScrollingControl::Invalidate();
}

void TMToolPanel::ColorChanged()
{
    TMAutoScrollingControl::ColorChanged();
    Invalidate();
}

// Returns a bitmap of the client size, rebuilding it only when none is cached or the size differs.
// The panel keeps ownership, so the pointer holds only until DestroyBackgroundBmp or the next
// rebuild. Without a visible window the size falls back to 1 by 1.
TBitmap* TMToolPanel::GetOrPrepareBackgroundBmp()
{
    int w = 1, h = 1;
    if (WindowCreated() && Visible()) {
        w = std::max(ClientWidth(), 1);
        h = std::max(ClientHeight(), 1);
    }
    if (FBackgroundBmp && FBackgroundBmp->Width() == w && FBackgroundBmp->Height() == h)
        return FBackgroundBmp.get();
    DestroyBackgroundBmp();
    auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(0, 0, w, h));
    // Remembered in resolved form so that Invalidate can tell later whether the fill is out of
    // date.
    FBackgroundBmpColor = TColor(ColorToRGB(Color()) & 0xFFFFFF);
    if (FBackgroundPicture->Graphic() && !FBackgroundPicture->Graphic()->Empty())
        c->StretchDraw(TRect(0, 0, w, h), FBackgroundPicture->Graphic());
    FBackgroundBmp = std::move(bmp);
    // The handler draws into the cached bitmap over the colour and picture, so it runs once per
    // rebuild and not on each paint.
    if (OnDrawLogo)
        OnDrawLogo(this, FBackgroundBmp->Canvas(), TRect(0, 0, w, h));
    return FBackgroundBmp.get();
}

void TMToolPanel::DestroyBackgroundBmp() { FBackgroundBmp.reset(); }

void TMToolPanel::BackgroundPictureChanged(TObject*)
{
    // Invalidate drops the cache only on a colour change, so a new picture has to discard it
    // explicitly.
    DestroyBackgroundBmp();
    Invalidate();
}

// --- parts of an item ----------------------------------------------------------------------------

void TMToolPanel::GetNonsectionButtonParts(TCanvas* canvas, TRect& icon, TPoint& iconOrigin, TRect& title,
                                           TStringList* lines, TJuvListOfIntegers* lineX,
                                           TJuvListOfIntegers* lineY, TRect& accel, const AnsiString& titleText)
{
    // The boxes come back relative to the button's own top left corner. PrepareForButtonPainting
    // shifts them to their final place.
    GetNonsectionButtonBoxes(icon, iconOrigin, title);
    const int tw = title.Width(), th = title.Height();

    lines->Clear();
    lineX->Clear();
    lineY->Clear();
    accel = TRect(0, 0, 0, 0);

    int n = 0, mw = 0, uh = 0;
    TJuvListOfIntegers widths(100), accelPlace(100);
    if (WindowCreated() && tw > 0 && th > 0 && FLinesOfText > 0 && !titleText.empty()) {
        n = TxTools(titleText).AutoBreakEx(canvas, tw, 4, lines, &widths, &accelPlace, FShowAmps, FLinesOfText);
        // The cap keeps the text block within the number of lines for which the title box was
        // sized.
        n = std::min(n, FLinesOfText);
        for (int i = 0; i < n; ++i)
            mw = std::max(mw, i < widths.GetCount() ? widths.GetValues(i) : 0);
        // The last line counts with its text height only, without line spacing. With FLineHeight
        // 15 and FTextHeight 13, two lines take 15 + 13 = 28 pixels.
        uh = (n < 1 || mw < 1) ? 0 : (n - 1) * FLineHeight + FTextHeight;
    }
    // The title box shrinks around its centre to the text really present, because the glow is
    // measured from this box. A box from 3 to 77 with a widest line of 40 becomes 20 to 60. With
    // no text it collapses to nothing, and PaintItem then draws no title.
    if (mw < title.Width()) {
        title.Left = (title.Left + title.Right - mw) / 2;
        title.Right = title.Left + mw;
    }
    if (uh < title.Height()) {
        title.Top = (title.Top + title.Bottom - uh) / 2;
        title.Bottom = title.Top + uh;
    }
    int y = std::max((title.Top + title.Bottom - uh) / 2, title.Top);
    for (int i = 0; i < n; ++i) {
        const int w = i < widths.GetCount() ? widths.GetValues(i) : 0;
        // Each line is centred on its own. The lower bound makes a line wider than the box lose
        // its end rather than its beginning.
        const int x = std::max((title.Left + title.Right - w) / 2, title.Left);
        lineX->Add(x);
        lineY->Add(y);
        // The three values in accelPlace are used as the line index and the left and right offsets
        // of the underline within that line. The mark is then cut to the title box.
        if (FShowAmps && FAccelTop >= 0 && FAccelTop < FAccelBottom && accelPlace.GetCount() > 2 &&
            accelPlace.GetValues(0) == i) {
            accel = TRect(x + accelPlace.GetValues(1), y + FAccelTop, x + accelPlace.GetValues(2), y + FAccelBottom);
            accel.Left = std::max(accel.Left, title.Left);
            accel.Top = std::max(accel.Top, title.Top);
            accel.Right = std::min(accel.Right, title.Right);
            accel.Bottom = std::min(accel.Bottom, title.Bottom);
        }
        y += FLineHeight;
    }
}

// Stacks icon and title, keeping 3 pixels free at each side. For a button of 80 by 60, a 32 by 32
// icon, spacing 4 and a text height of 28, the icon box becomes 24 to 56 by 3 to 25 and the title
// box 3 to 77 by 29 to 57.
void TMToolPanel::GetNonsectionButtonBoxes(TRect& icon, TPoint& iconOrigin, TRect& title) const
{
    const int tw = std::max(FBtnWidth - 6, 0);
    int th = 0;
    if (FLinesOfText >= 1 && tw >= 1)
        th = (FLinesOfText - 1) * FLineHeight + FTextHeight;
    th = std::max(std::min(th, FBtnHeight - 6), 0);
    const int iw = std::max(std::min(FIconWidth, FBtnWidth - 6), 0);
    int ih = iw > 0 ? FIconHeight : 0;
    // The title takes its height first and the icon gets what remains. In the example above that
    // is 60 - 28 - 4 - 6 = 22 of the 32 rows.
    ih = th > 0 ? std::min(ih, FBtnHeight - th - FIconTitleSpacing - 6) : std::min(ih, FBtnHeight - 6);

    icon.Left = (FBtnWidth - iw) / 2;
    icon.Right = icon.Left + iw;
    icon.Top = (FBtnHeight - ih - FIconTitleSpacing - th) / 2;
    icon.Bottom = icon.Top + ih;
    title.Left = (FBtnWidth - tw) / 2;
    title.Right = title.Left + tw;
    title.Top = icon.Bottom + FIconTitleSpacing;
    title.Bottom = title.Top + th;
    // This is where the full-size picture would start if centred on the icon box. It lies outside
    // the box when the box is smaller: above, the vertical origin is (3 + 25 - 32) / 2 = -2.
    iconOrigin = TPoint((icon.Left + icon.Right - FIconWidth) / 2, (icon.Top + icon.Bottom - FIconHeight) / 2);
}

void TMToolPanel::GetSectionSymbolPart(TRect& r) const
{
    // The square leaves 8 pixels above and below but never gets smaller than 6. A bar of height 24
    // gives a symbol of 8, one of height 20 gives 6.
    const int s = std::max(FSectionHeight - 16, 6);
    r.Left = 8;
    r.Top = (FSectionHeight - s) / 2;
    r.Right = 8 + s;
    r.Bottom = r.Top + s;
}

// The canvas must already hold the section font, since the width is measured with it. The title is
// cut on the right at 3 pixels before the row's end.
void TMToolPanel::GetSectionTitlePart(TCanvas* canvas, TRect& title, int& textY, const AnsiString& titleText) const
{
    TRect symbol;
    GetSectionSymbolPart(symbol);
    const int w = titleText.empty() ? 0 : canvas->TextWidth(titleText);
    title.Left = symbol.Right + 8;
    title.Right = std::max(std::min(title.Left + w, FRowWidth - 3), title.Left);
    title.Top = 3;
    title.Bottom = std::max(FSectionHeight - 3, title.Top);
    // With FSectionHeight 24 and FSectionTextHeight 13, textY is (3 + 21 - 13) / 2 = 5 and the
    // title spans 5 to 18. Taller text may start above the box, which then keeps its own bounds
    // and clips it.
    textY = (title.Top + title.Bottom - FSectionTextHeight) / 2;
    title.Top = std::max(title.Top, textY);
    title.Bottom = std::min(title.Bottom, textY + FSectionTextHeight);
}

// Computes all parts in the coordinates of buttonRect and leaves the matching font selected on the
// canvas. PaintItem relies on that font for the text, the symbol colour and the accelerator mark.
void TMToolPanel::PrepareForButtonPainting(TCanvas* canvas, TRect& symbol, TRect& icon, TPoint& iconOrigin,
                                           TRect& title, TStringList* lines, TJuvListOfIntegers* lineX,
                                           TJuvListOfIntegers* lineY, TRect& accel, const TRect& buttonRect,
                                           bool isSection, const AnsiString& titleText, bool enabled)
{
    SetNull(symbol);
    SetNull(icon);
    SetNull(title);
    SetNull(accel);
    iconOrigin = TPoint(0, 0);
    // Paint passes the same string list for every item, so the previous item's lines must go
    // first.
    lines->Clear();
    lineX->Clear();
    lineY->Clear();
    const int dx = buttonRect.Left, dy = buttonRect.Top;
    if (isSection) {
        canvas->Font()->Assign(FSectionFont.get());
        GetSectionSymbolPart(symbol);
        MoveRectByDist(symbol, dx, dy);
        if (!titleText.empty()) {
            int textY = 0;
            GetSectionTitlePart(canvas, title, textY, titleText);
            MoveRectByDist(title, dx, dy);
            lines->Add(titleText);
            lineX->Add(title.Left);
            lineY->Add(dy + textY);
        }
        // A section bar has no icon or accelerator mark, so those stay empty. The enabled flag has
        // no effect on it.
        return;
    }
    // Assigning the font anew for each item also undoes the grey set for a disabled button painted
    // before.
    canvas->Font()->Assign(Font());
    if (!enabled)
        canvas->Font()->SetColor(clGrayText);
    GetNonsectionButtonParts(canvas, icon, iconOrigin, title, lines, lineX, lineY, accel, titleText);
    MoveRectByDist(icon, dx, dy);
    iconOrigin.X += dx;
    iconOrigin.Y += dy;
    MoveRectByDist(title, dx, dy);
    for (int i = 0; i < lineX->GetCount(); ++i)
        lineX->SetValues(i, lineX->GetValues(i) + dx);
    for (int i = 0; i < lineY->GetCount(); ++i)
        lineY->SetValues(i, lineY->GetValues(i) + dy);
    MoveRectByDist(accel, dx, dy);
}

// --- glow ----------------------------------------------------------------------------------------

int TMToolPanel::DistanceToNearestPointOutsideRect(int x, int y, const TRect& r)
{
    const int d = std::min({x - r.Left + 1, r.Right - x, y - r.Top + 1, r.Bottom - y});
    return std::max(d, 0);
}

// Gives 0 inside the rectangle, the straight distance beside it, and the rounded diagonal distance
// off a corner, so offsets of 3 and 4 give 5.
int TMToolPanel::DistanceToNearestPointInsideRect(int x, int y, const TRect& r)
{
    int dx = r.Left - x;
    if (dx <= 0)
        dx = x - r.Right + 1;
    dx = std::max(dx, 0);
    int dy = r.Top - y;
    if (dy <= 0)
        dy = y - r.Bottom + 1;
    dy = std::max(dy, 0);
    if (dx == 0)
        return dy;
    if (dy == 0)
        return dx;
    return int(std::sqrt(double(dx) * dx + double(dy) * dy) + 0.5);
}

// The glow is full on the symbol, icon and title and fades to nothing at the button's edge. A
// pixel 2 from the outside and 6 from the nearest part gets 2 * 100 / (2 + 6) = 25 percent.
int TMToolPanel::ComputeBgIntensity(int x, int y, const TRect& buttonRect, const TRect& symbol, const TRect& icon,
                                    const TRect& title)
{
    const int c = DistanceToNearestPointOutsideRect(x, y, buttonRect);
    if (c == 0)
        return 0;
    // The large start value stands for no part at all. Integer division then gives 0 for c up to
    // 101, so an item without parts gets practically no glow.
    int d = 10000;
    if (!symbol.IsEmpty())
        d = std::min(d, DistanceToNearestPointInsideRect(x, y, symbol));
    if (d > 0 && !icon.IsEmpty())
        d = std::min(d, DistanceToNearestPointInsideRect(x, y, icon));
    if (d > 0 && !title.IsEmpty())
        d = std::min(d, DistanceToNearestPointInsideRect(x, y, title));
    return d == 0 ? 100 : c * 100 / (c + d);
}

// The mark is strongest along its middle, at about 50 percent, so what lies beneath stays visible.
// For a mark of 20 by 10, e is 5 and a middle pixel gets 5 * 50 / 5 = 50. A mark thinner than 2
// pixels gives 0.
int TMToolPanel::ComputeDropTargetBgIntensity(int x, int y, const TRect& mark)
{
    const int e = std::min(mark.Width() / 2, mark.Height() / 2);
    if (e <= 0)
        return 0;
    const int f = DistanceToNearestPointOutsideRect(x, y, mark);
    return f == 0 ? 0 : f * 50 / e;
}

void TMToolPanel::ComputeRGBChannels(int& r, int& g, int& b, TColor color)
{
    // TColor keeps red in the lowest byte, the reverse of the byte order in a bitmap row. The
    // value is split as it stands, without resolving system colours.
    const uint32_t c = uint32_t(color);
    r = int(c & 0xFF);
    g = int((c >> 8) & 0xFF);
    b = int((c >> 16) & 0xFF);
}

// A background of 200 and a colour of 100 at 25 percent give (200 * 75 + 100 * 25) / 100 = 175.
int TMToolPanel::CombineColorChannel(int background, int color, int percent)
{
    percent = std::clamp(percent, 0, 100);
    return std::clamp((background * (100 - percent) + color * percent) / 100, 0, 255);
}

void TMToolPanel::SetClipRect(TCanvas* canvas, const TRect& r) { SelectClipRect(canvas->Handle(), &r); }

int TMToolPanel::StatePercentage(int index) const
{
    // The selection is tested before the hot button, so a selected item under the mouse keeps its
    // stronger shade.
    const int sel = GetSelBtn();
    if (index == sel && FPressedLook)
        return 100;
    if (index == sel)
        return 75;
    if (index == FHotBtn)
        return 25;
    return 0;
}

// --- painting ------------------------------------------------------------------------------------

void TMToolPanel::PaintItem(TBitmap* buffer, int index, const TRect& rect, TColor stateColor, bool withSymbol,
                            TStringList* lines)
{
    TMToolPanelButton* item = Item(index);
    TCanvas* canvas = buffer->Canvas();
    TRect symbol, icon, title, accel;
    TPoint origin;
    TJuvListOfIntegers lineX(100), lineY(100);
    // This has to come before the glow, which is shaped by the parts, and before any drawing that
    // uses the font.
    PrepareForButtonPainting(canvas, symbol, icon, origin, title, lines, &lineX, &lineY, accel, rect,
                             item->IsSection(), item->Title(), item->GetEnabled());
    // The glow goes down first so that symbol, icon and text land on top of it. Under the parts it
    // is solid stateColor, which lets the text background and the icon bitmap, both given that
    // colour, blend in.
    MixRect(buffer, rect, stateColor,
            [&](int x, int y) { return ComputeBgIntensity(x, y, rect, symbol, icon, title); });
    canvas->Brush()->SetColor(stateColor);
    canvas->Brush()->SetStyle(bsSolid);

    if (item->IsSection() && withSymbol && !symbol.IsEmpty())
        TKVRComboBox::PaintFunctionBtn(
            canvas, symbol,
            item->GetIsCollapsedSection() ? TKVRComboBox::fbsTreeCollapsed : TKVRComboBox::fbsTreeExpanded, clNone,
            clNone, clNone, canvas->Font()->Color(), 0, false, false, false, false);

    if (!item->IsSection() && !icon.IsEmpty() && FPictureList) {
        // A button without a picture name of its own looks its picture up under its item name.
        AnsiString name = Trim(item->PictureName());
        if (name.empty())
            name = Trim(item->Name());
        TMNamedPicture* pic = FPictureList->FindPicture(name);
        if (pic && pic->Picture()->Graphic() && FIconWidth > 0 && FIconHeight != 0) {
            // The picture is cropped to the icon box, not scaled. With the origin at -2 and a box
            // from 3 to 25, rows 5 to 27 of a 32-row picture are copied, dropping 5 at the top and
            // 5 at the bottom.
            const TRect src(std::max(icon.Left - origin.X, 0), std::max(icon.Top - origin.Y, 0),
                            std::min(icon.Right - origin.X, FIconWidth), std::min(icon.Bottom - origin.Y, FIconHeight));
            const TRect dst = Bounds(std::max(origin.X, icon.Left), std::max(origin.Y, icon.Top), src.Width(),
                                     src.Height());
            if (!src.IsEmpty() && !dst.IsEmpty()) {
                TBitmap* bmp = pic->GetBmpRes(item->GetEnabled() ? mnpeNormal : mnpeDisabled, stateColor, FIconWidth,
                                              FIconHeight, nullptr);
                if (bmp)
                    canvas->CopyRect(dst, bmp->Canvas(), src);
            }
        }
    }

    if (!title.IsEmpty() && lines->Count() > 0) {
        // Lines too long or too tall for the title box are cut here and cannot run over the
        // neighbouring items.
        SetClipRect(canvas, title);
        canvas->Brush()->SetColor(stateColor);
        canvas->Brush()->SetStyle(bsSolid);
        for (int k = 0; k < lines->Count() && k < lineX.GetCount() && k < lineY.GetCount(); ++k)
            canvas->TextOut(lineX.GetValues(k), lineY.GetValues(k), lines->Strings(k));
        if (!accel.IsEmpty()) {
            const TColor brushColor = canvas->Brush()->Color();
            const TBrushStyle brushStyle = canvas->Brush()->Style();
            canvas->Brush()->SetColor(canvas->Font()->Color());
            canvas->FillRect(accel);
            canvas->Brush()->SetColor(brushColor);
            canvas->Brush()->SetStyle(brushStyle);
        }
        // The clip must be lifted again, because the same buffer canvas draws the items that
        // follow.
        SelectClipRect(canvas->Handle(), nullptr);
    }
}

void TMToolPanel::Paint()
{
    TMAutoScrollingControl::Paint();
    const TRect clip = Canvas()->ClipRect();
    if (clip.IsEmpty())
        return;
    TBitmap* background = GetOrPrepareBackgroundBmp();
    TStringList lines;
    TBitmap buffer;
    buffer.SetPixelFormat(pf24bit);
    buffer.SetSize(clip.Width(), clip.Height());
    // The buffer covers only the clip area, so its pixel (0, 0) is the clip's top left corner. The
    // background is taken in client coordinates and therefore stays put while the items scroll.
    buffer.Canvas()->CopyRect(TRect(0, 0, clip.Width(), clip.Height()), background->Canvas(), clip);

    for (int i = 0; i < FButtons->Count(); ++i) {
        TRect r;
        if (!Item(i)->GetTotalRect(r))
            continue;
        // Item rectangles go from panel to client coordinates here, and to buffer coordinates by
        // the shift below. The test against the clip has to sit between the two steps.
        TotalRect2ClientRect(r);
        if (!Touches(r, clip))
            continue;
        MoveRectByDist(r, -clip.Left, -clip.Top);
        const TColor state = JuvShiftColor(FBgStdColor, FBgSelColor, StatePercentage(i), 0);
        PaintItem(&buffer, i, r, state, true, &lines);
    }

    // The drag ghost and the drop mark come after the items so that they lie on top, with the mark
    // blended over the ghost as well.
    if (FDragging) {
        const int sel = GetSelBtn();
        if (ValidIndex(sel) && !FDragImage.IsEmpty() && Touches(FDragImage, clip)) {
            TRect r = FDragImage;
            MoveRectByDist(r, -clip.Left, -clip.Top);
            // The ghost's colour tells whether a drop is possible at present, judged by whether a
            // drop mark exists. The expand symbol is left out.
            PaintItem(&buffer, sel, r, !FDropMark.IsEmpty() ? FBgDropColor : FBgNoDropColor, false, &lines);
        }
        if (!FDropMark.IsEmpty() && Touches(FDropMark, clip) && FBgDropTargetColor != clNone) {
            TRect m = FDropMark;
            MoveRectByDist(m, -clip.Left, -clip.Top);
            MixRect(&buffer, m, FBgDropTargetColor,
                    [&](int x, int y) { return ComputeDropTargetBgIntensity(x, y, m); });
        }
    }
    // The finished picture reaches the screen in one copy, so the separate drawing steps do not
    // flicker.
    Canvas()->CopyRect(clip, buffer.Canvas(), TRect(0, 0, clip.Width(), clip.Height()));
}
