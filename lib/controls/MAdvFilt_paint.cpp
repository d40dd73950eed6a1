// The filter-chip panel's layout and painting: chip sizes, wrapped rows, the parts of a chip,
// the scrollable size, the chip colours and the paint pass.

#include <algorithm>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/MAdvFilt.h"
#include "lib/controls/MPicList.h"
#include "lib/foundation/Juvtools.h"

namespace {

// Leaves the font selected in the canvas, and CalculateBtnRects relies on that for the widths it
// measures right after each call. The floor of 1 keeps the layout from working with empty lines.
int TextHeightOf(TCanvas* canvas, const TFont* font)
{
    canvas->Font()->Assign(font);
    return std::max(canvas->TextHeight("Wg"), 1);
}

/// Centres a part of height `h` vertically in the chip rows top..bottom.
void PlaceVert(TRect& part, int top, int bottom, int h)
{
    // Rows 10..40 and a height of 16 give 17..33. A part taller than the chip is cut to it: a
    // height of 40 gives 10..40.
    part.Top = std::max((top + bottom - h) / 2, top);
    part.Bottom = std::min(part.Top + h, bottom);
}

} // namespace

void TMAdvFilterPanel::GetElementSpacing(int& height, int& spacing, int& margin) const
{
    // The tallest element sets the inner height of all chips, so every row is equally high.
    // Spacing grows with it, 1 at 16 and 2 at 32. CalculateBtnRects must have set the text heights
    // before.
    height = std::max({FIconHeight, FShortcutTextHeight, FCaptionTextHeight, FTextHeight, FBtnCloseSize, 0});
    spacing = std::max(height / 16, 1);
    margin = 2;
}

void TMAdvFilterPanel::CalculateBtnRects()
{
    // Without a window the width is 0 and the chips come out with zero width; the layout has to
    // run again once there is a window.
    const int W = WindowCreated() ? ClientWidth() : 0;
    // An off-screen canvas: the layout needs no window.
    TBitmap probe(1, 1);
    TCanvas* canvas = probe.Canvas();
    FShortcutTextHeight = TextHeightOf(canvas, FShortcutFont.get());
    const int shortcutDot = std::max(canvas->TextWidth("."), 1);
    FCaptionTextHeight = TextHeightOf(canvas, FCaptionFont.get());
    const int captionDot = std::max(canvas->TextWidth("."), 1);
    FTextHeight = TextHeightOf(canvas, Font());
    const int textDot = std::max(canvas->TextWidth("."), 1);
    const int editReserve = std::max(canvas->TextWidth("m."), 1);

    int height, spacing, margin;
    GetElementSpacing(height, spacing, margin);
    // An inner height of 16 has a spacing of 1, which makes the chip 16 + 2 + 4 = 22 high.
    const int H = height + 2 * spacing + 2 * margin;
    int x = FBtnHorzSpace, y = FBtnVertSpace, inRow = 0;
    const TChipTextMetrics metrics{shortcutDot, captionDot, textDot, editReserve, spacing, margin};
    for (int i = 0; i < FButtons->Count(); ++i) {
        TMFilterButton* b = Chip(i);
        // A chip never gets wider than a row of its own allows, and the floor of 0 covers a panel
        // narrower than its own margins.
        const int w = std::max(std::min(MeasureChip(b, canvas, metrics), W - 2 * FBtnHorzSpace), 0);
        // The first chip of a row stays there whatever its width, so no row is left empty. With W
        // = 200 and a space of 4, a chip 80 wide at x = 120 would need 204 and wraps.
        if (inRow > 0 && x + w + FBtnHorzSpace > W) {
            inRow = 0;
            x = FBtnHorzSpace;
            y += FBtnVertSpace + H;
        }
        b->FRect = TRect(x, y, x + w, y + H);
        x = b->FRect.Right + FBtnHorzSpace;
        ++inRow;
    }
    // Moves the chips only within the rows found above, so it has to come after the wrapping.
    if (FRightAlignButtons && WindowCreated() && W > 0)
        RightAlignChips(W);
}

// Adds up the same parts, gaps and conditions that RecalculateBtnParts lays out later; a change to
// one must be made in the other, or the text part gets too little or too much room.
int TMAdvFilterPanel::MeasureChip(TMFilterButton* b, TCanvas* canvas, const TChipTextMetrics& m)
{
    // A text's width in its font, with `extra` room, at most `limit`; 0 for no text.
    auto textWidth = [canvas](const TFont* font, const AnsiString& text, int extra, int limit) {
        if (text.empty())
            return 0;
        canvas->Font()->Assign(font);
        // The limit keeps one long text from taking over the layout: a shortcut 300 wide counts as
        // 256.
        return std::min(canvas->TextWidth(text) + extra, limit);
    };
    int w = m.Margin + m.Spacing;
    const int shortcutW = textWidth(FShortcutFont.get(), b->FShortcutText, m.ShortcutDot, 256);
    if (shortcutW > 0)
        w += shortcutW + m.Spacing;
    if (FIconWidth > 0 && FIconHeight > 0 && b->GetNamedPicture())
        w += FIconWidth + m.Spacing;
    const int captionW = textWidth(FCaptionFont.get(), b->FCaption, m.CaptionDot, 1024);
    if (captionW > 0)
        w += captionW + m.Spacing;
    // An editable chip keeps room for typing, also while empty.
    int textW = b->FText.empty() && b->FEditable ? m.EditReserve : 0;
    // The largest demand wins. With a reserve of 14, an editable text 50 wide asks for 64 and an
    // empty one for 14; FMinTextSpace can raise either, and gives room even to an empty chip that
    // is not editable.
    textW = std::max(textW, textWidth(Font(), b->FText, b->FEditable ? m.EditReserve : m.TextDot, 2048));
    textW = std::max(textW, b->FMinTextSpace);
    if (textW > 0)
        w += textW + m.Spacing;
    if (FBtnCloseSize > 0 && b->FShowCloseBtn)
        w += FBtnCloseSize + m.Spacing;
    // Kept for RecalculateBtnParts, which has no canvas to measure with. Zero there means that the
    // part is absent.
    b->FShortcutWidth = shortcutW;
    b->FCaptionWidth = captionW;
    return w + m.Margin;
}

void TMAdvFilterPanel::RightAlignChips(int W)
{
    int cursor = 0;
    int lastTop = 0;
    // Goes backwards so that each row is filled from its right edge. A different top marks the
    // next row and sets the cursor back. With W = 200 and a space of 4, a last chip 50 wide gets
    // 146..196 and the one before it, 60 wide, 82..142.
    for (int i = FButtons->Count() - 1; i >= 0; --i) {
        TMFilterButton* b = Chip(i);
        if (i == FButtons->Count() - 1 || b->FRect.Top != lastTop)
            cursor = W - FBtnHorzSpace;
        lastTop = b->FRect.Top;
        const int w = b->FRect.Width();
        b->FRect.Right = cursor;
        b->FRect.Left = cursor - w;
        cursor -= w + FBtnHorzSpace;
    }
}

// Derives the parts from the chip's rectangle, in total coordinates like it. L moves in from the
// left and R from the right, and the text gets what remains. Hit tests, painting and the editor's
// bounds all use this method, so they agree on where a part is.
void TMAdvFilterPanel::RecalculateBtnParts(TRect& shortcut, TRect& picture, TRect& caption, TRect& text,
                                           TRect& close, const TMFilterButton* chip) const
{
    const TRect& r = chip->FRect;
    int height, spacing, margin;
    GetElementSpacing(height, spacing, margin);
    PlaceVert(shortcut, r.Top, r.Bottom, FShortcutTextHeight);
    PlaceVert(picture, r.Top, r.Bottom, FIconHeight);
    PlaceVert(caption, r.Top, r.Bottom, FCaptionTextHeight);
    PlaceVert(text, r.Top, r.Bottom, FTextHeight);
    PlaceVert(close, r.Top, r.Bottom, FBtnCloseSize);

    int L = std::min(r.Left + margin + spacing, r.Right);
    int R = std::max(r.Right - margin - spacing, r.Left);

    // An absent part gets zero width at the current position and adds no gap.
    shortcut.Left = shortcut.Right = L;
    if (chip->FShortcutWidth > 0) {
        L = std::min(L + chip->FShortcutWidth, R);
        shortcut.Right = L;
        L = std::min(L + spacing, R);
    }
    picture.Left = picture.Right = L;
    if (FIconWidth > 0 && FIconHeight > 0 && chip->GetNamedPicture()) {
        L = std::min(L + FIconWidth, r.Right);
        picture.Right = L;
        L = std::min(L + spacing, r.Right);
    }
    // The cross is placed before the caption, so that caption and text are limited by the R it
    // leaves. In a chip 0..100 with margin 2 and spacing 1, a cross of 12 gets 85..97, a caption
    // of 30 gets 3..33 and the text 34..84.
    close.Left = close.Right = R;
    if (FBtnCloseSize > 0 && chip->FShowCloseBtn) {
        R = std::max(R - FBtnCloseSize, r.Left);
        close.Left = R;
        R = std::max(R - spacing, r.Left);
    }
    caption.Left = caption.Right = L;
    if (chip->FCaptionWidth > 0) {
        L = std::min(L + chip->FCaptionWidth, R);
        caption.Right = L;
        L = std::min(L + spacing, R);
    }
    text.Left = L;
    text.Right = R;
}

int TMAdvFilterPanel::NeedsHeightForFilterButtons(int rows) const
{
    // All chips are equally high and laid out downwards, so the last one ends lowest. This reads
    // the stored rectangles and is only as fresh as the last layout.
    if (rows <= 0 && FButtons->Count() > 0)
        return Chip(FButtons->Count() - 1)->FRect.Bottom + FBtnVertSpace;
    int height, spacing, margin;
    GetElementSpacing(height, spacing, margin);
    const int H = height + 2 * spacing + 2 * margin;
    // An estimate that needs no chips, with at least one row: for chips 22 high and a space of 4,
    // one row takes 30 and three take 82.
    return std::max(rows, 1) * (FBtnVertSpace + H) + FBtnVertSpace;
}

// The rows wrap at the client width, so the content is given no width beyond it.
int TMAdvFilterPanel::GetTotalWidth() { return ClientWidth(); }

// At least the client height, so a few chips do not make the content smaller than the panel.
int TMAdvFilterPanel::GetTotalHeight() { return std::max(NeedsHeightForFilterButtons(0), ClientHeight()); }

void TMAdvFilterPanel::CalcAutoRange()
{
    // The chips are about to move under the pointer, so the hot chip and the capture are dropped;
    // the next mouse move finds them anew.
    EndBetterMouseCapture(false);
    SetHighlightedBtn(-1, false);
    const TComponentState s = ComponentState();
    if (!FButtons || s.Contains(csLoading) || s.Contains(csDestroying))
        return;
    // GetTotalHeight reads the chip rectangles, so they are laid out before the base class works
    // out its range.
    CalculateBtnRects();
    TMAutoScrollingControl::CalcAutoRange();
    Invalidate();
    // The editor is a child window and does not move with its chip by itself. If the chip is gone,
    // this call closes the editor.
    AdjustEditorBounds();
}

void TMAdvFilterPanel::UpdatePosition()
{
    // The editor's bounds are in client coordinates and have to follow the scroll position.
    AdjustEditorBounds();
    TMAutoScrollingControl::UpdatePosition();
}

void TMAdvFilterPanel::InvalidateBtn(int index)
{
    if (!WindowCreated() || ComponentState().Contains(csLoading) || !ValidIndex(index))
        return;
    TRect r = Chip(index)->FRect;
    // One pixel more on each side, so that a frame drawn at the chip's edge is repainted too.
    InflateRect(r, 1, 1);
    InvalidateTotalRect(r);
}

void TMAdvFilterPanel::ScrollBtnInView(int index)
{
    if (!WindowCreated() || ComponentState().Contains(csLoading) || !ValidIndex(index))
        return;
    ScrollInView(Chip(index)->FRect);
}

void TMAdvFilterPanel::AdjustButtonColors(TColor& frame, TColor& background, TColor& closeBackground, TColor& cross,
                                          bool hot, bool hotOnCross, bool pressed, bool pressedOnCross,
                                          bool accented) const
{
    const TColor B = accented ? FAccentedColor : FButtonColor;
    auto shift = [this](TColor c, int p) { return JuvShiftColor(c, FFocusColor, p, 0); };
    if (!pressed && !hot) {
        frame = FFrameColor;
        background = B;
        closeBackground = B;
        cross = FFrameColor;
        return;
    }
    // Pressed outweighs hot, and shifts the colours further.
    const int percent = pressed ? 20 : 10;
    // Only the cross flag of the state that counts is looked at: a pressed chip ignores
    // hotOnCross. On the cross, the body keeps its resting colours and just the cross stands out;
    // elsewhere, frame and body change together.
    if (pressed ? pressedOnCross : hotOnCross) {
        frame = FFrameColor;
        background = B;
        closeBackground = shift(B, percent);
        cross = FHotCloseColor;
    } else {
        frame = shift(FFrameColor, 50);
        background = shift(B, percent);
        closeBackground = background;
        cross = FFrameColor;
    }
}

void TMAdvFilterPanel::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect clip = canvas->ClipRect();
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(clip);
    auto drawText = [&](const TRect& part, const TFont* font, const AnsiString& text, TColor bk) {
        if (IsRectNull(part) || text.empty())
            return;
        canvas->Font()->Assign(font);
        canvas->Brush()->SetColor(bk);
        canvas->TextRect(part, part.Left, part.Top, text);
        // Puts back the panel's colour, which the text background had replaced in the shared
        // brush.
        canvas->Brush()->SetColor(Color());
    };
    for (int i = 0; i < FButtons->Count(); ++i) {
        TMFilterButton* b = Chip(i);
        TRect r = b->FRect;
        TotalRect2ClientRect(r);
        // Skips chips outside the area to repaint. Right and bottom are compared inclusively, so a
        // chip that just touches the area is still painted.
        if (IsRectNull(r) || !(r.Right >= clip.Left && r.Left < clip.Right && r.Bottom >= clip.Top && r.Top < clip.Bottom))
            continue;
        TRect shortcut, picture, caption, text, close;
        RecalculateBtnParts(shortcut, picture, caption, text, close, b);
        for (TRect* p : {&shortcut, &picture, &caption, &text, &close})
            TotalRect2ClientRect(*p);
        const bool hot = i == FHotBtn, pressed = i == FPressedBtn;
        TColor frame, bk, closeBk, cross;
        // There is one cross flag for the whole panel, so it counts only for the chip whose index
        // is hot or pressed.
        AdjustButtonColors(frame, bk, closeBk, cross, hot, hot && FHotOnCross, pressed, pressed && FPressedOnCross,
                           b->FAccented);
        // The body fills the whole chip, so it must be painted before the parts that lie on it.
        TKVRComboBox::PaintFunctionBtn(canvas, r, TKVRComboBox::fbsNothing, Color(), frame, bk, clNone, FRoundedEdges,
                                       true, true, true, true);
        drawText(shortcut, FShortcutFont.get(), b->FShortcutText, bk);
        if (!IsRectNull(picture)) {
            if (TMNamedPicture* pic = b->GetNamedPicture()) {
                // A dimmed picture shows its normal look while its chip is hot or pressed.
                const TMNamedPictureEffect effect = b->FDimmPicture && !hot && !pressed ? mnpeDisabled : mnpeNormal;
                // Null means no bitmap for this effect and size; the place then just shows the
                // chip's background.
                if (TBitmap* bmp = pic->GetBmpRes(effect, bk, picture.Width(), picture.Height(), nullptr))
                    canvas->Draw(picture.Left, picture.Top, bmp);
            }
        }
        drawText(caption, FCaptionFont.get(), b->FCaption, bk);
        drawText(text, Font(), b->FText, bk);
        if (!IsRectNull(close))
            TKVRComboBox::PaintFunctionBtn(canvas, close, TKVRComboBox::fbsXCross, bk, closeBk, closeBk, cross, 1,
                                           true, true, true, true);
    }
}
