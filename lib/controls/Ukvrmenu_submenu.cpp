// The menu bar's drop-down panels: placement in the bar's parent, measuring, painting, scrolling
// and the panel's mouse input.
//
// A panel's window has no system frame here: in the classic style the panel draws its 3-pixel
// dialog frame itself, and rows, scroll buttons and mouse points are in client coordinates
// inside that frame (window coordinates less FFrame).

#include <algorithm>
#include <cctype>
#include <set>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/MPicList.h"
#include "lib/controls/Ukvrmenu.h"
#include "lib/controls/Ukvrmenu_p.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"

namespace {

using kvr_menu::IsSeparator;
using kvr_menu::kOneSecond;
using kvr_menu::Selectable;

// Lays out and runs one panel for each open level, registered in the bar's FSubMenus.
// SetSubmenuPosAndSize drives the layout: it finds the anchor, measures the rows, then lets
// CanAutoSize turn the measurements and the room in the parent into a window size and a scroll
// range. ItemRect and ScrollBtnRect derive from these values and serve painting, hit tests and
// scrolling alike, so the three agree. Mouse handlers turn a point into a row or scroll button and
// pass selections and clicks to the bar at FLevel + 1, the level of the panel's own rows.
TRect Shifted(TRect r, int d)
{
    OffsetRect(r, d, d);
    return r;
}

} // namespace

TKVRSubMenu::TKVRSubMenu(TComponent* owner, TKVRMenu* menu, int level, TMenuItem* item)
    : TCustomControl(owner), FMenu(menu), FLevel(level), FItem(item)
{
    // A click in the panel leaves the focus on the bar, where the keyboard is handled.
    SetFocusOnClick(this, false);
    SetParent(menu->Parent());
    SetColor(menu->Color());
    Font()->Assign(menu->Font());
    // FBorder lies inside the client coordinates and FFrame outside them; one of the two is zero
    // in either style. Sizes add both, while row rectangles start at FBorder.
    if (menu->MenuDrawStyle() == mendsAero) {
        FBorder = 1;
        FFrame = 0;
    } else {
        FBorder = 0;
        FFrame = 3;
    }
    // The place in this list has to match FLevel, because a deeper panel finds its parent with
    // GetSubMenu(FLevel - 1).
    menu->FSubMenus.push_back(this);
    SetSubmenuPosAndSize(true, true);
    SetVisible(true);
}

TKVRSubMenu::~TKVRSubMenu()
{
    // The panel takes itself off the bar's list, so the bar must still exist when a panel is
    // destroyed.
    auto& list = FMenu->FSubMenus;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TKVRSubMenu::KVRSubMenuGetDlgCode(TMessage& message)
{
    DefaultHandler(message);
    message.Result |= DLGC_WANTARROWS;
}

// --- placement and measuring ---------------------------------------------------------------------

void TKVRSubMenu::SetSubmenuPosAndSize(bool recompute, bool force)
{
    // `recompute` measures the rows again and raises the panel; `force` applies the bounds without
    // the change test. The bar's timer passes false for both, so a tick does nothing visible
    // unless the wanted bounds differ from the present ones.
    if (recompute)
        FHotItem = FMouseStartX = FMouseStartY = -1;
    TWinControl* parent = Parent();
    // Comes before the measuring, because PlaceAnchor also sets FMinWidth, which
    // ComputeMenuNeededSize reads.
    const TPoint anchor = PlaceAnchor();
    int x = anchor.X, y = anchor.Y;
    if (recompute) {
        ComputeMenuNeededSize();
        CorrectSelPos();
    }
    const int pw = parent ? std::max(parent->ClientWidth(), 0) : 0;
    const int ph = parent ? std::max(parent->ClientHeight(), 0) : 0;
    x = std::clamp(x, 0, pw);
    y = std::clamp(y, 0, ph);
    FMaxWidth = pw;
    // The first panel has the room below its anchor, so it scrolls rather than cover the bar: 600
    // pixels with y = 24 leave 576. Deeper panels may use the full height, since they can slide
    // up.
    FMaxHeight = FLevel == 0 ? ph - y : ph;
    int w = 0, h = 0;
    CanAutoSize(w, h);
    // A panel that would pass the right or bottom edge is pushed back: with a parent 800 wide, a
    // 200-pixel panel wanted at 700 goes to 600.
    if (x > pw - w)
        x = pw - w;
    if (y > ph - h)
        y = ph - h;
    if (!force && (x != Left() || y != Top() || w != Width() || h != Height()))
        force = MoveIsDue(x, y, w, h);
    if (!recompute && !force)
        return;
    ResetTimedScroll();
    if (force)
        SetBounds(x, y, w, h);
    if (recompute) {
        BringToFront();
        SetVisible(true);
    }
    Invalidate();
}

// The first panel hangs under its bar item and is at least as wide as it. A deeper one starts at
// the right edge of the parent's selected row: a parent at 10 with a frame of 3 and a row 120 wide
// from 0 gives x = 133.
TPoint TKVRSubMenu::PlaceAnchor()
{
    if (FLevel > 0) {
        FMinWidth = 0;
        TKVRSubMenu* up = FMenu->GetSubMenu(FLevel - 1);
        if (!up)
            return {0, 0};
        const TRect r = up->ItemRect(int(up->Item()->Tag()));
        return {up->Left() + up->FFrame + r.Left + r.Width(), up->Top() + up->FFrame + r.Top};
    }
    const TRect r = FMenu->RootItemRect(FMenu->MenuTemplate() ? int(FMenu->MenuTemplate()->Items()->Tag()) : 0);
    FMinWidth = r.Width();
    return {FMenu->Left() + r.Left, FMenu->Top() + r.Top + r.Height() - FMenu->BorderWidth()};
}

bool TKVRSubMenu::MoveIsDue(int x, int y, int w, int h)
{
    // A panel pushed back and forth by its surroundings settles: the same move again waits 3 seconds.
    const int g[8] = {x, Left(), y, Top(), w, Width(), h, Height()};
    // The key holds both wanted and present bounds, so a panel moved from 10 to 50 and pushed back
    // to 10 yields the same eight numbers and has to wait. A different move goes through at once
    // and becomes the new key.
    const bool due =
        !std::equal(g, g + 8, FLastGeometry) || FMenu->CurrentTime() - FLastGeometryTime > 3 * kOneSecond;
    if (due) {
        std::copy(g, g + 8, FLastGeometry);
        FLastGeometryTime = FMenu->CurrentTime();
    }
    return due;
}

void TKVRSubMenu::ComputeMenuNeededSize()
{
    TCanvas measure;
    measure.Font()->Assign(Font());
    FItemAccels.Clear();
    FTextHeight = std::max(measure.TextHeight("Wg"), 1);
    TImageList* images = GetParentImages();
    FHasIcons = false;
    // One visible row with a picture is enough to give the whole panel an icon column, which keeps
    // the texts aligned.
    for (int i = 0; i < FItem->Count() && !FHasIcons; ++i) {
        TMenuItem* row = FItem->Items(i);
        if (!row->Visible())
            continue;
        FHasIcons = GetNamedPicture(row->Name()) ||
                    (row->ImageIndex() >= 0 && images && row->ImageIndex() < images->Count());
    }
    FSepHeight = FMenu->SeparatorHeight();
    // With a text height of 15 and icons of 16, rows are max(20, 18) = 20 high and scroll buttons
    // 20 * 2 / 3 = 13.
    FItemHeight = std::max(FTextHeight + 5, FMenu->IconHeight() + 2);
    FScrollBtnHeight = std::max(FItemHeight * 2 / 3, 10);
    // FMinWidth is an outer width, so both edges are taken off: 100 with a frame of 3 leaves 94
    // for the content.
    FContentWidth = std::max(FMinWidth - 2 * (FBorder + FFrame), 0);
    for (int i = 0; i < FItem->Count(); ++i) {
        TMenuItem* row = FItem->Items(i);
        int w = 0;
        char accel = 0;
        SizeOrPaintItem(&measure, FBorder, 0, w, 0, accel, false, row->Caption(), row->ImageIndex(), false,
                        FHasIcons ? images : nullptr, FHasIcons ? GetNamedPicture(row->Name()) : nullptr);
        const bool counts = row->Visible() && row->Enabled();
        // An entry is added for hidden and disabled rows too, so that an index here equals the row
        // index; their 0 cannot match a typed key.
        FItemAccels.Add(counts && accel ? std::tolower(static_cast<unsigned char>(accel)) : 0);
        if (row->Visible())
            FContentWidth = std::max(FContentWidth, w);
    }
}

void TKVRSubMenu::CorrectSelPos()
{
    std::set<int> ok;
    for (int i = 0; i < FItem->Count(); ++i)
        if (Selectable(FItem->Items(i)))
            ok.insert(i);
    const int tag = int(FItem->Tag());
    if (!ok.empty() && !ok.count(tag)) {
        auto above = ok.upper_bound(tag);
        // Moves to the next selectable row, or to the last one when none follows: with rows 1 and
        // 4 selectable, Tag 2 goes to 4 and so does Tag 5. With no selectable row the Tag stays as
        // it is.
        FItem->SetTag(above != ok.end() ? *above : *ok.rbegin());
    }
    ScrollSelectionIntoView();
}

// A hidden row keeps its index but takes no height, so sums over all rows come out right without
// skipping it.
int TKVRSubMenu::RowHeight(int index) const
{
    const TMenuItem* row = FItem->Items(index);
    if (!row->Visible())
        return 0;
    return IsSeparator(row) ? FSepHeight : FItemHeight;
}

// Besides returning the outer size, this updates FScrollRange and clamps FScrollPos, so asking for
// the size can change the scroll state.
bool TKVRSubMenu::CanAutoSize(int& width, int& height)
{
    width = 2 * (FBorder + FFrame) + FContentWidth;
    height = 2 * (FBorder + FFrame);
    for (int i = 0; i < FItem->Count(); ++i)
        height += RowHeight(i);
    width = std::min(width, FMaxWidth);
    if (height > FMaxHeight) {
        // The two buttons take room from the rows, so their height adds to the range: rows and
        // edges of 400 in a limit of 300 with buttons of 12 give 400 + 24 - 300 = 124.
        FScrollRange = height + 2 * FScrollBtnHeight - FMaxHeight;
        height = FMaxHeight;
    } else {
        FScrollRange = 0;
    }
    FScrollPos = std::clamp(FScrollPos, 0, FScrollRange);
    return true;
}

// --- geometry ------------------------------------------------------------------------------------

TRect TKVRSubMenu::ItemRect(int index) const
{
    // Unscrolled, the first row starts below the up button. With a button of 12, no border and a
    // scroll position of 16, it starts at -4, partly under the button.
    int top = FBorder + (IsScrollable() ? FScrollBtnHeight - FScrollPos : 0);
    const int n = FItem->Count();
    // An index outside the list gives the place just after the last row, with that row's height.
    if (index < 0 || index >= n) {
        for (int i = 0; i < n; ++i)
            top += RowHeight(i);
        const int h = n > 0 ? RowHeight(n - 1) : 0;
        return TRect(FBorder, top, FBorder + FContentWidth, top + h);
    }
    for (int i = 0; i < index; ++i)
        top += RowHeight(i);
    return TRect(FBorder, top, FBorder + FContentWidth, top + RowHeight(index));
}

TRect TKVRSubMenu::ScrollBtnRect(bool down)
{
    if (!down)
        return TRect(FBorder, FBorder, FBorder + FContentWidth, FBorder + FScrollBtnHeight);
    int w = 0, h = 0;
    CanAutoSize(w, h);
    // CanAutoSize gives the window height, so the frame comes off to reach client coordinates: 300
    // with a frame of 3 and no border ends at 294, and a button of 12 starts at 282.
    const int bottom = h - 2 * FFrame - FBorder;
    return TRect(FBorder, bottom - FScrollBtnHeight, FBorder + FContentWidth, bottom);
}

bool TKVRSubMenu::CanScroll(bool down) const
{
    return IsScrollable() && (down ? FScrollPos < FScrollRange : FScrollPos > 0);
}

void TKVRSubMenu::DoScroll(bool down)
{
    if (!CanScroll(down))
        return;
    // Deeper panels are placed beside a row of this one that is about to move, so they close
    // first; this panel itself is kept.
    FMenu->CloseUp(FLevel + 1);
    FScrollPos = std::clamp(FScrollPos + (down ? 16 : -16), 0, FScrollRange);
    Invalidate();
}

// Returns true only when the position really changed; DoSelectItem relies on that to hold back the
// activation of a row that has just moved.
bool TKVRSubMenu::ScrollSelectionIntoView()
{
    const int sel = int(FItem->Tag());
    if (!IsScrollable() || sel < 0 || sel >= FItem->Count())
        return false;
    const int u = ScrollBtnRect(false).Bottom, d = ScrollBtnRect(true).Top;
    const TRect r = ItemRect(sel);
    if (r.Top >= u && r.Bottom <= d)
        return false;
    int shift = 0;
    if (r.Top < u) {
        // Of the two negative distances the smaller move is taken: with the rows' area from 12 to
        // 282, a row at 2 to 20 gives max(-10, -262) = -10. A row that sticks out at both ends
        // gives a value of 0 or more and is left alone.
        shift = std::max(r.Top - u, r.Bottom - d);
        if (shift >= 0)
            return false;
    } else {
        // The same for a row that ends too low: 275 to 293 gives min(11, 263) = 11, just enough to
        // bring its end to 282.
        shift = std::min(r.Bottom - d, r.Top - u);
        if (shift <= 0)
            return false;
    }
    const int old = FScrollPos;
    FScrollPos = std::clamp(FScrollPos + shift, 0, FScrollRange);
    if (FScrollPos == old)
        return false;
    Invalidate();
    return true;
}

// The counterpart of ScrollSelectionIntoView: the scroll position stays and the Tag moves to a
// visible row. Fully visible rows are preferred, and partly hidden ones count only when there is
// no full one. Returns whether the Tag was moved.
bool TKVRSubMenu::MoveSelectionToVisibleRange()
{
    const int u = ScrollBtnRect(false).Bottom, d = ScrollBtnRect(true).Top;
    std::set<int> whole, partly;
    for (int i = 0; i < FItem->Count(); ++i) {
        if (!Selectable(FItem->Items(i)))
            continue;
        const TRect r = ItemRect(i);
        if (r.Top >= u && r.Bottom <= d)
            whole.insert(i);
        else if ((r.Top < u && r.Bottom > u) || (r.Top < d && r.Bottom > d))
            partly.insert(i);
    }
    const int sel = int(FItem->Tag());
    auto moveInto = [&](const std::set<int>& s) {
        auto after = s.upper_bound(sel);
        FItem->SetTag(after != s.end() ? *after : *s.rbegin());
        return true;
    };
    if (!whole.empty())
        return whole.count(sel) ? false : moveInto(whole);
    if (!partly.empty() && !partly.count(sel))
        return moveInto(partly);
    return false;
}

void TKVRSubMenu::SetTimedScroll(bool down, int interval)
{
    FTimedScroll = true;
    FTimedScrollDown = down;
    // The interval is in milliseconds, while the start time below is in days, as kOneSecond is.
    FTimedScrollInterval = std::clamp(interval, 100, 59000);
    FTimedScrollStart = FMenu->CurrentTime();
}

void TKVRSubMenu::DoTimedScroll()
{
    if (!FTimedScroll)
        return;
    // Once the end of the list is reached, the timed scroll switches itself off.
    if (!CanScroll(FTimedScrollDown)) {
        ResetTimedScroll();
        return;
    }
    const int seconds = std::clamp(FTimedScrollInterval / 1000, 0, 59);
    const int millis = std::clamp(FTimedScrollInterval % 1000, 100, 999);
    // An interval of 500 splits into 0 seconds and 500 milliseconds, so the step is due half a
    // second after the start.
    if (FMenu->CurrentTime() >= FTimedScrollStart + (seconds + millis / 1000.0) * kOneSecond) {
        const bool down = FTimedScrollDown;
        DoScroll(down);
        // Restarting with 100 makes the steps after the first wait follow at the shorter interval.
        SetTimedScroll(down, 100);
    }
}

// --- hit tests and pictures ----------------------------------------------------------------------

bool TKVRSubMenu::IsMouseHitSubMenu(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() - 2 * FFrame || y >= ClientH())
        return false;
    // The point may be covered by a deeper panel, so the bar is asked which panel is on top there,
    // in the coordinates of the shared parent.
    return FMenu->FindMouseHitSubMenu(Left() + FFrame + x, Top() + FFrame + y) == this;
}

TMenuItem* TKVRSubMenu::TestMouseHitSubMenu(int x, int y, bool& upButton, bool& downButton) const
{
    upButton = downButton = false;
    if (FMenu->GetExecuting() || !IsMouseHitSubMenu(x, y))
        return nullptr;
    // Buttons are tested before rows, because scrolled rows extend beneath them. At most one of
    // the flags is set, and then no row is returned.
    if (IsScrollable()) {
        auto* self = const_cast<TKVRSubMenu*>(this);
        if (y < self->ScrollBtnRect(false).Bottom) {
            upButton = true;
            return nullptr;
        }
        if (y >= self->ScrollBtnRect(true).Top) {
            downButton = true;
            return nullptr;
        }
    }
    for (int i = 0; i < FItem->Count(); ++i) {
        const TRect r = ItemRect(i);
        // Hidden rows have equal top and bottom and so cannot be hit.
        if (r.Top <= y && y < r.Bottom)
            return FItem->Items(i);
    }
    return nullptr;
}

TMNamedPicture* TKVRSubMenu::GetNamedPicture(const AnsiString& name) const
{
    if (Trim(name).empty() || !FMenu->PictureList())
        return nullptr;
    TMNamedPicture* p = FMenu->PictureList()->FindPicture(name);
    return p && p->Picture()->Graphic() ? p : nullptr;
}

TImageList* TKVRSubMenu::GetParentImages() const
{
    // The nearest image list wins, starting with the listed item itself and going up through its
    // parents.
    for (TMenuItem* m = FItem; m; m = m->Parent())
        if (m->SubMenuImages())
            return m->SubMenuImages();
    return nullptr;
}

bool TKVRSubMenu::CanDropDown(const TMenuItem* item)
{
    // A null item, or one whose children are all hidden, has nothing to show and gets no panel and
    // no arrow.
    for (int i = 0; item && i < item->Count(); ++i)
        if (item->Items(i)->Visible())
            return true;
    return false;
}

// --- painting ------------------------------------------------------------------------------------

namespace {

/// A separator row's line from x `from` to `to` at y: one line in the font colour (aero), else a
/// grey line over a white one.
void PaintSeparatorLine(TCanvas* canvas, int from, int to, int y, bool aero)
{
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(aero ? canvas->Font()->Color() : TColor(0x808080));
    canvas->MoveTo(from, y);
    canvas->LineTo(to, y);
    if (aero)
        return;
    canvas->Pen()->SetColor(clWhite);
    canvas->MoveTo(from, y + 1);
    canvas->LineTo(to, y + 1);
}

/// An item's text over the row's background, with the accelerator's underline (none when empty);
/// the brush stays as it was.
void PaintItemText(TCanvas* canvas, int left, int top, const AnsiString& text, const TRect& underline)
{
    const TBrushStyle oldStyle = canvas->Brush()->Style();
    const TColor oldColor = canvas->Brush()->Color();
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(left, top, text);
    canvas->Brush()->SetColor(oldColor);
    canvas->Brush()->SetStyle(oldStyle);
    if (underline.IsEmpty())
        return;
    canvas->Brush()->SetColor(canvas->Font()->Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(underline);
    canvas->Brush()->SetColor(oldColor);
    canvas->Brush()->SetStyle(oldStyle);
}

} // namespace

// Serves both measuring and painting so that the two use one layout. With `paint` false, `width`
// is a result and `height` matters little; with `paint` true, `width` is the row's given width and
// stays unchanged.
void TKVRSubMenu::SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accelChar,
                                  bool paint, const AnsiString& caption, int imageIndex, bool disabled,
                                  TImageList* images, TMNamedPicture* picture)
{
    const bool aero = FMenu->MenuDrawStyle() == mendsAero;
    int sepStart = aero ? x + 2 : x + 1;
    const int sepEnd = aero ? x + width - 2 : x + width - 1;
    int textLeft = x + FMenu->Margins() + 1;
    if (paint) {
        TFontStyles st = canvas->Font()->Style();
        canvas->Font()->SetStyle(st >> fsUnderline >> fsStrikeOut);
    }
    const AnsiString trimmed = Trim(caption);
    int ulStart = -1, ulEnd = -1;
    const AnsiString text = TKVRMenu::ProcessAmpText(trimmed, true, accelChar, paint ? canvas : nullptr,
                                                     paint ? &ulStart : nullptr, paint ? &ulEnd : nullptr);
    if (FHasIcons) {
        const int iw = FMenu->IconWidth(), ih = FMenu->IconHeight();
        // With margins of 10 and icons 16 wide, the column is max(3, 16) = 16, so the text starts
        // at x + 24 and a separator at x + 21.
        const int column = std::max(FMenu->Margins() - 7, iw);
        const TRect box = Bounds(x + 3 + (column - iw) / 2, y + (height - ih) / 2, iw, ih);
        if (paint && picture) {
            if (TBitmap* bmp = picture->GetBmpRes(disabled ? mnpeDisabled : mnpeNormal, canvas->Brush()->Color(),
                                                  iw, ih, nullptr))
                canvas->CopyRect(box, bmp->Canvas(), TRect(0, 0, iw, ih));
        } else if (paint && images && imageIndex >= 0 && imageIndex < images->Count()) {
            PaintImageListIcon(canvas, box, images, imageIndex, disabled);
        }
        textLeft = std::max(textLeft, x + column + 8);
        sepStart = std::max(sepStart, x + column + 5);
    }
    if (trimmed == "-") {
        if (paint && sepStart <= sepEnd)
            PaintSeparatorLine(canvas, sepStart, sepEnd, y + height / 2, aero);
        // When measuring, a separator leaves `width` as the caller set it, so it does not widen
        // the panel.
        return;
    }
    if (paint) {
        const int textTop = y + (height - FTextHeight) / 2;
        TRect underline;
        // The offsets stay at -1 when there is no accelerator; the empty rectangle then means no
        // underline.
        if (ulStart >= 0 && ulStart < ulEnd)
            underline = TRect(textLeft + ulStart, textTop + FMenu->UnderlineTop(), textLeft + ulEnd,
                              textTop + FMenu->UnderlineBottom());
        PaintItemText(canvas, textLeft, textTop, text, underline);
        return;
    }
    // The half text height leaves room for the submenu arrow. With x = 0, text at 24 and 80 wide,
    // margins of 10 and a text height of 15, the width is 24 + 80 + 10 + 7 + 1 = 122.
    width = textLeft + canvas->TextWidth(text) + FMenu->Margins() + FTextHeight / 2 + 1 - x;
}

void TKVRSubMenu::PaintImageListIcon(TCanvas* canvas, const TRect& box, TImageList* images, int index,
                                     bool disabled)
{
    // System colours are turned into real RGB values first, so that they can be compared with
    // pixels.
    const uint32_t b = ColorToRGB(canvas->Brush()->Color()) & 0xFFFFFF;
    TBitmap bmp(images->Width(), images->Height(), pf24bit);
    TCanvas* bc = bmp.Canvas();
    bc->Brush()->SetStyle(bsSolid);
    bc->Brush()->SetColor(TColor(b));
    bc->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
    images->Draw(bc, 0, 0, index, true);
    // The bottom-left pixel is the image's background (its transparent colour).
    const uint8_t* corner = bmp.ScanLine(bmp.Height() - 1);
    // Pixels are stored blue, green, red, while TColor has red in its low byte: bytes 0x10, 0x20,
    // 0x30 become 0x102030.
    const uint32_t t = corner[2] | (corner[1] << 8) | (uint32_t(corner[0]) << 16);
    const uint8_t br = b & 0xFF, bg = (b >> 8) & 0xFF, bb = (b >> 16) & 0xFF;
    for (int yy = 0; yy < bmp.Height(); ++yy) {
        // The row pointer is fetched for each line, as bitmap lines may be padded beyond three
        // bytes a pixel.
        uint8_t* p = bmp.ScanLine(yy);
        for (int xx = 0; xx < bmp.Width(); ++xx, p += 3) {
            const uint32_t c = p[2] | (p[1] << 8) | (uint32_t(p[0]) << 16);
            // Background pixels take the row's colour and are kept out of the greying below, so a
            // disabled icon does not show as a grey box.
            if (c == t) {
                if (t != b) {
                    p[0] = bb;
                    p[1] = bg;
                    p[2] = br;
                }
            } else if (disabled) {
                // The plain average of the channels: 30, 60 and 90 become 60.
                const uint8_t grey = uint8_t((p[0] + p[1] + p[2]) / 3);
                p[0] = p[1] = p[2] = grey;
            }
        }
    }
    if (bmp.Width() == box.Width() && bmp.Height() == box.Height())
        canvas->Draw(box.Left, box.Top, &bmp);
    else
        canvas->StretchDraw(box, &bmp);
}

void TKVRSubMenu::DrawArrow(TCanvas* canvas, const TRect& rect)
{
    const TColor color = canvas->Font()->Color();
    if (FMenu->MenuDrawStyle() == mendsAero) {
        const TRect sq = Bounds(rect.Right - 1 - FTextHeight, (rect.Top + rect.Bottom - FTextHeight) / 2,
                                FTextHeight, FTextHeight);
        TKVRComboBox::PaintFunctionBtn(canvas, sq, TKVRComboBox::fbsRightArrow, clNone, clNone, clNone, color, 0,
                                       false, false, false, false);
        return;
    }
    // A text height of 15 gives an arrow 7 high and 3 wide. Below a height of 2 there is nothing
    // worth drawing.
    const int a = FTextHeight / 2;
    if (a < 2)
        return;
    const int w = std::max(a / 2, 2);
    const int x = rect.Right - 1 - a;
    const int y = rect.Top + (rect.Height() - a) / 2;
    const TColor oldBrush = canvas->Brush()->Color();
    const TBrushStyle oldStyle = canvas->Brush()->Style();
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(color);
    canvas->Brush()->SetColor(color);
    canvas->Polygon({TPoint(x, y), TPoint(x, y + a), TPoint(x + w, y + a / 2)});
    canvas->Brush()->SetColor(oldBrush);
    canvas->Brush()->SetStyle(oldStyle);
}

void TKVRSubMenu::DrawScrollBtn(TCanvas* canvas, const TRect& rect, bool down, TColor arrowColor, TColor frameColor,
                                TColor backColor)
{
    TKVRComboBox::PaintFunctionBtn(canvas, rect, down ? TKVRComboBox::fbsDownArrow : TKVRComboBox::fbsUpArrow,
                                   clNone, frameColor, backColor, arrowColor, 0, false, down, false, !down);
}

void TKVRSubMenu::PaintFrame(TCanvas* c)
{
    // The raised 3-pixel dialog frame of the classic look.
    const TColor rings[3][2] = {{clBtnFace, cl3DDkShadow}, {clBtnHighlight, clBtnShadow}, {clBtnFace, clBtnFace}};
    // The corners are pixel positions, hence the - 1 on right and bottom; each ring then moves one
    // pixel inwards.
    TRect r(0, 0, Width() - 1, Height() - 1);
    for (int i = 0; i < FFrame && i < 3; ++i) {
        c->Pen()->SetMode(pmCopy);
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetWidth(1);
        c->Pen()->SetColor(rings[i][0]);
        c->MoveTo(r.Left, r.Bottom);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right, r.Top);
        c->Pen()->SetColor(rings[i][1]);
        c->LineTo(r.Right, r.Bottom);
        // LineTo leaves out its end point, so the line runs one pixel past the corner to paint it.
        c->LineTo(r.Left - 1, r.Bottom);
        InflateRect(r, -1, -1);
    }
}

void TKVRSubMenu::Paint()
{
    TCanvas* c = Canvas();
    const TRect clipWnd = c->ClipRect();
    c->Font()->Assign(FMenu->Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FMenu->Color());
    c->FillRect(clipWnd);
    if (FFrame > 0)
        PaintFrame(c);
    // Row rectangles are in client coordinates, so the clip is moved into them for comparison;
    // drawing moves rows back by FFrame.
    const TRect clip = Shifted(clipWnd, -FFrame);
    const TColor bk = FMenu->Color(), sel = FMenu->SelBkColor();
    TRowLook look;
    look.Aero = FMenu->MenuDrawStyle() == mendsAero;
    look.Executing = FMenu->GetExecuting();
    // In the classic style only the deepest panel shows the full highlight; outer ones show their
    // selected row by its edge alone.
    look.Deepest = FMenu->GetSubMenu(FMenu->GetSubMenuCount() - 1) == this;
    look.Capture = MouseCapture();
    look.SelRow = int(FItem->Tag());
    look.Bk = bk;
    look.Selected = JuvShiftColor(bk, sel, 20, 0);
    look.Hot = JuvShiftColor(bk, sel, 10, 0);
    look.Edge = JuvShiftColor(bk, sel, 30, 0);
    look.SepText = JuvShiftColor(bk, sel, 40, 0);
    look.Font = FMenu->Font()->Color();
    look.Images = FHasIcons ? GetParentImages() : nullptr;
    const TColor frame = JuvShiftColor(bk, sel, 50, 0);
    const TRect area(0, 0, 2 * FBorder + FContentWidth, Height() - 2 * FFrame);

    for (int i = 0; i < FItem->Count(); ++i) {
        if (!FItem->Items(i)->Visible())
            continue;
        const TRect r = ItemRect(i);
        const bool overlapsArea =
            r.Left <= area.Right && r.Right >= area.Left && r.Top <= area.Bottom && r.Bottom >= area.Top;
        const bool overlapsClip =
            r.Left <= clip.Right && r.Right >= clip.Left && r.Top <= clip.Bottom && r.Bottom >= clip.Top;
        if (overlapsArea && overlapsClip)
            PaintRow(c, i, r, look);
    }
    // Buttons come after the rows, to cover those that have scrolled beneath them.
    if (IsScrollable()) {
        for (bool down : {false, true}) {
            // The same codes as in MouseMove and InvalidateHot: -2 is the up button, -3 the down
            // button and -1 nothing.
            const int code = down ? -3 : -2;
            const TColor arrow = CanScroll(down) ? look.Font : FMenu->DisabledFgColor();
            const bool hotButton =
                look.Aero && !look.Executing && FHotItem == code && CanScroll(down) && look.Capture;
            DrawScrollBtn(c, Shifted(ScrollBtnRect(down), FFrame), down, arrow,
                          look.Aero ? frame : TColor(0x808080), hotButton ? look.Hot : bk);
        }
    }
    if (look.Aero)
        TKVRMenu::DrawMenuItemAeroEdge(c, Shifted(TRect(area.Left, area.Top, area.Right - 1, area.Bottom - 1), FFrame),
                                       frame);
}

void TKVRSubMenu::PaintRow(TCanvas* c, int i, const TRect& r, const TRowLook& look)
{
    TMenuItem* row = FItem->Items(i);
    const bool enabled = row->Enabled(), sep = IsSeparator(row);
    // A row counts as hot only while the panel holds the mouse capture, which HoverTarget takes
    // once the mouse has really moved.
    const bool isSel = i == look.SelRow, isHot = i == FHotItem && look.Capture;
    const TRect wr = Shifted(r, FFrame);
    if (look.Aero) {
        c->Font()->SetColor(sep ? look.SepText : enabled ? look.Font : FMenu->DisabledFgColor());
        c->Brush()->SetColor(look.Bk);
        if (!look.Executing && enabled && !sep && (isSel || isHot)) {
            c->Brush()->SetColor(isSel ? look.Selected : look.Hot);
            c->FillRect(wr);
        }
    } else if (isSel && look.Deepest && !look.Executing) {
        c->Brush()->SetColor(clHighlight);
        c->FillRect(wr);
        c->Font()->SetColor(enabled ? clHighlightText : clGrayText);
    } else {
        c->Brush()->SetColor(look.Bk);
        c->Font()->SetColor(enabled ? look.Font : clGrayText);
    }
    int w = r.Width();
    char accel = 0;
    // The brush must hold the row's background by now, because icons fill their transparent pixels
    // with its colour.
    SizeOrPaintItem(c, wr.Left, wr.Top, w, r.Height(), accel, true, row->Caption(), row->ImageIndex(), !enabled,
                    look.Images, FHasIcons ? GetNamedPicture(row->Name()) : nullptr);
    const TRect e(wr.Left, wr.Top, wr.Right - 1, wr.Bottom - 1);
    if (CanDropDown(row))
        DrawArrow(c, e);
    if (look.Aero) {
        if (!look.Executing && isSel && look.Deepest && enabled && !sep)
            TKVRMenu::DrawMenuItemAeroEdge(c, e, look.Edge);
        return;
    }
    c->Font()->SetColor(look.Font);
    c->Brush()->SetColor(look.Bk);
    // A sunken edge on the selected row, a raised one on the row under the mouse.
    if (enabled && !sep && (isSel || isHot)) {
        if (FMenu->RoundedEdges())
            TKVRMenu::DrawMenuItemRoundedEdge(c, e, !isSel);
        else
            TKVRMenu::DrawMenuItemEdge(c, e, !isSel);
    }
}

void TKVRSubMenu::InvalidateRow(int index)
{
    if (index < 0 || index >= FItem->Count())
        return;
    const TRect r = Shifted(ItemRect(index), FFrame);
    // No erasing is asked for, since Paint fills the clip area itself; that avoids flicker.
    InvalidateRect(Handle(), &r, false);
}

void TKVRSubMenu::InvalidateHot(int hot)
{
    if (hot == -2 || hot == -3) {
        const TRect r = Shifted(ScrollBtnRect(hot == -3), FFrame);
        InvalidateRect(Handle(), &r, false);
    } else {
        // An index of -1 is out of range for InvalidateRow, so "nothing hot" needs no test here.
        InvalidateRow(hot);
    }
}

// --- mouse ---------------------------------------------------------------------------------------

void TKVRSubMenu::MouseMove(TShiftState shift, int wx, int wy)
{
    TCustomControl::MouseMove(shift, wx, wy);
    const int x = wx - FFrame, y = wy - FFrame;
    bool up = false, down = false;
    TMenuItem* row = TestMouseHitSubMenu(x, y, up, down);
    const int level = FLevel + 1;
    if (row && row->Enabled() && !IsSeparator(row) && row->Count() == 0)
        FMenu->ContinueItemClick(level, FItem->IndexOf(row), x, y);
    const int target = row ? FItem->IndexOf(row) : up ? -2 : down ? -3 : -1;
    const int hot = kvr_menu::HoverTarget(this, FMouseStartX, FMouseStartY, x, y, target != -1, target);
    if (hot != FHotItem) {
        // A timed scroll goes on only if the mouse has come onto the button of its own direction;
        // any other change of the hot item stops it.
        const bool ownButton = (hot == -2 && !FTimedScrollDown) || (hot == -3 && FTimedScrollDown);
        if (!ownButton)
            ResetTimedScroll();
        InvalidateHot(FHotItem);
        FHotItem = hot;
        InvalidateHot(FHotItem);
    }
}

void TKVRSubMenu::MouseDown(TMouseButton button, TShiftState shift, int wx, int wy)
{
    TCustomControl::MouseDown(button, shift, wx, wy);
    if (button != mbLeft)
        return;
    const int x = wx - FFrame, y = wy - FFrame;
    bool up = false, down = false;
    TMenuItem* row = TestMouseHitSubMenu(x, y, up, down);
    const int level = FLevel + 1;
    if (row && row->Enabled() && !IsSeparator(row)) {
        const int index = FItem->IndexOf(row);
        if (row->Count() == 0) {
            TKVRMenu* menu = FMenu; // selecting may free deeper panels, never this one
            // Selecting clears the click state, so the click has to begin afterwards. The row
            // itself runs on release.
            menu->DoSelectItem(level, index, false);
            menu->BeginItemClick(level, index, x, y);
        } else {
            FMenu->DoSelectItem(level, index, true);
        }
    } else if ((up && CanScroll(false)) || (down && CanScroll(true))) {
        // The first step comes at once and the next after 500 ms, so a short press scrolls a
        // single step. `down` is false when the up button was hit.
        DoScroll(down);
        SetTimedScroll(down, 500);
    }
}

void TKVRSubMenu::MouseUp(TMouseButton button, TShiftState shift, int wx, int wy)
{
    // Stops the scroll wherever the button is released, even off the panel.
    ResetTimedScroll();
    TCustomControl::MouseUp(button, shift, wx, wy);
    const int x = wx - FFrame, y = wy - FFrame;
    bool up = false, down = false;
    TMenuItem* row = TestMouseHitSubMenu(x, y, up, down);
    // Ending the click may run the item's handler, which can close this panel, so nothing follows
    // it.
    if (row && row->Enabled() && row->Count() == 0 && !IsSeparator(row))
        FMenu->EndItemClick(FLevel + 1, FItem->IndexOf(row), x, y);
}
