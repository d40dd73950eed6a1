/*
 * Measures and paints the root row of a menu bar and ties it to its template, its open panels and
 * the Alt+letter actions. Changes that affect the layout end in ComputeItemWidthsAndHeights(),
 * which fills FItemWidths and FItemAccels by root item index. Painting, hit testing and the
 * accelerator actions rely on those lists, so they must be refreshed whenever the template's items
 * change. The selected root item lives in the Tag of the template's root: measuring moves it off
 * hidden items and painting reads it.
 */
#include "lib/controls/Ukvrmenu.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "lib/controls/MPicList.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiForms.h"

// Works on a copy, deleting one "&" per round. "A&&B&C" first becomes "A&B&C", with the search
// resumed after the kept "&", then "A&BC" with 'C' as the accelerator; the underline then runs
// from the width of "A&B" to the width of "A&BC".
AnsiString TKVRMenu::ProcessAmpText(const AnsiString& text, bool processAmp, char& accelChar, TCanvas* canvas,
                                    int* underlineStart, int* underlineEnd)
{
    accelChar = 0;
    if (underlineStart)
        *underlineStart = -1;
    if (underlineEnd)
        *underlineEnd = -1;
    if (!processAmp)
        return text;
    AnsiString s = text;
    size_t pos = 0;
    for (;;) {
        const size_t amp = s.find('&', pos);
        if (amp == AnsiString::npos)
            break;
        // After the erase, `amp` indexes the character that followed the "&", or the end of the
        // text.
        s.erase(amp, 1);
        if (amp >= s.size())
            break; // a trailing "&" is dropped
        if (s[amp] == '&') {
            pos = amp + 1; // "&&": one literal "&" stays
            continue;
        }
        accelChar = s[amp];
        if (canvas) {
            if (underlineStart)
                *underlineStart = canvas->TextWidth(s.substr(0, amp));
            if (underlineEnd)
                *underlineEnd = canvas->TextWidth(s.substr(0, amp + 1));
        }
        break;
    }
    return s;
}

// Finds the underline by drawing "_" in black on white and scanning the pixels.
void TKVRMenu::ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom)
{
    textHeight = 1;
    underlineTop = -1;
    underlineBottom = -1;
    TCanvas measure;
    if (font)
        measure.Font()->Assign(font);
    textHeight = std::max(measure.TextHeight("Wg_"), 1);
    const int probeWidth = std::max(measure.TextWidth("_"), 1);

    // Twice the text height leaves room for an underline glyph that sits below the measured line.
    auto bmp = std::make_unique<TBitmap>(probeWidth, 2 * textHeight, pf24bit);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, probeWidth, 2 * textHeight));
    if (font)
        c->Font()->Assign(font);
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(0, 0, "_");

    // One column through the middle of the glyph is enough. With rows 15 and 16 inked,
    // underlineTop becomes 15 and underlineBottom 17, the first white row after them.
    const int x = probeWidth / 2;
    for (int y = 0; y < 2 * textHeight; ++y) {
        // Only the three colour bytes are compared, and every shade other than pure white counts
        // as ink, so smoothed edges belong to the underline.
        const bool white = (ColorToRGB(c->Pixel(x, y)) & 0xFFFFFF) == 0xFFFFFF;
        if (underlineTop < 0) {
            if (!white)
                underlineTop = y;
        } else if (white) {
            underlineBottom = y;
            break;
        }
    }
    // Ensures a height of at least one row when the ink reaches the last bitmap row and no white
    // row follows it. Without ink, the pair becomes -1 and 0.
    if (underlineBottom < underlineTop + 1)
        underlineBottom = underlineTop + 1;
}

// --- edge painters -------------------------------------------------------------------------------

namespace {

// Sets mode, style and width as well as the colour, so whatever was drawn on the canvas before has
// no influence on the lines.
void PenFor(TCanvas* c, TColor color)
{
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(color);
}

// The outline from bottom-left up, along the top, down the right and back along the bottom;
// `light` for the left and top sides, `dark` for the right and bottom.
void Outline(TCanvas* c, const TRect& r, TColor light, TColor dark)
{
    PenFor(c, light);
    // LineTo leaves out its end pixel, so each corner is painted by the side that starts there:
    // the top right one is dark, while the bottom left one stays light because the last line stops
    // just before it.
    c->MoveTo(r.Left, r.Bottom);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right, r.Top);
    c->Pen()->SetColor(dark);
    c->LineTo(r.Right, r.Bottom);
    c->LineTo(r.Left, r.Bottom);
}

} // namespace

void TKVRMenu::DrawMenuItemAeroEdge(TCanvas* canvas, const TRect& r, TColor color)
{
    Outline(canvas, r, color, color);
}

void TKVRMenu::DrawMenuItemEdge(TCanvas* canvas, const TRect& r, bool raised)
{
    Outline(canvas, r, raised ? clWhite : clBlack, raised ? clBlack : clWhite);
}

// Draws the square outline first, then blanks each corner and puts a short diagonal in its place.
void TKVRMenu::DrawMenuItemRoundedEdge(TCanvas* canvas, const TRect& r, bool raised)
{
    const TColor grey = TColor(0x7F7F7F), mid = TColor(0xBFBFBF);
    const TColor light = raised ? clWhite : grey, dark = raised ? grey : clWhite;
    Outline(canvas, r, light, dark);
    // The brush colour on entry serves as the background that erases the corners, so the caller
    // must set it to the colour behind the item.
    const TColor brush = canvas->Brush()->Color();
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    // Each corner: sx, sy point from the corner into the rectangle.
    struct TCorner {
        int x, y, sx, sy;
        TColor edge;
    };
    // The two corners where the light and dark sides meet get the middle grey.
    const TCorner corners[] = {{L, T, 1, 1, light}, {R, T, -1, 1, mid}, {R, B, -1, -1, dark}, {L, B, 1, -1, mid}};
    for (const TCorner& k : corners) {
        PenFor(canvas, brush);
        canvas->MoveTo(k.x, k.y + 4 * k.sy);
        canvas->LineTo(k.x, k.y);
        canvas->LineTo(k.x + 4 * k.sx, k.y);
        // the square of (1, 1) to (3, 3), right and bottom exclusive, mirrored
        const int x1 = k.x + k.sx, x3 = k.x + 3 * k.sx, y1 = k.y + k.sy, y3 = k.y + 3 * k.sy;
        canvas->Brush()->SetStyle(bsSolid);
        // FillRect excludes right and bottom, so a mirrored corner needs its bounds shifted by
        // one. With k.x = 50 and k.sx = -1, x1 is 49 and x3 is 47, which gives 48 to 50 and fills
        // columns 48 and 49, the mirror of columns 1 and 2 at a left corner at 0.
        canvas->FillRect(TRect(std::min(x1, x3 + (k.sx < 0 ? 1 : 0)), std::min(y1, y3 + (k.sy < 0 ? 1 : 0)),
                               std::max(x1 + (k.sx < 0 ? 1 : 0), x3), std::max(y1 + (k.sy < 0 ? 1 : 0), y3)));
        canvas->Pen()->SetColor(k.edge);
        // For a corner at (0, 0) this paints (1, 4), (1, 3), (2, 2), (3, 1) and (4, 1), which
        // joins the two shortened sides.
        canvas->MoveTo(k.x + k.sx, k.y + 4 * k.sy);
        canvas->LineTo(k.x + k.sx, k.y + 3 * k.sy);
        canvas->LineTo(k.x + 3 * k.sx, k.y + k.sy);
        canvas->LineTo(k.x + 5 * k.sx, k.y + k.sy);
    }
}

// --- the bar -------------------------------------------------------------------------------------

TKVRMenu::TKVRMenu(TComponent* owner) : TCustomControl(owner)
{
    SetColor(clBtnFace);
    SetParentColor(true);
    SetBounds(Left(), Top(), 150, 29);
    SetAlign(alTop);
    SetTabStop(false);
    TrackFocusHistory();
}

TKVRMenu::~TKVRMenu()
{
    *FAlive = false;
    // The timer and the panels go first, while the template whose items the panels borrow is still
    // attached.
    FExecuting = 0;
    StopMenuTimer();
    FreeSubMenusFrom(0);
    if (FMenuTemplate) {
        FMenuTemplate->RemoveFreeNotification(this);
        // The handler is cleared only when it is this bar's own hook; one that belongs to another
        // bar or to other code stays in place.
        if (FMenuTemplate->OnChange && FMenuTemplate->OnChange.target<TKVRMenuChangeHook>() &&
            FMenuTemplate->OnChange.target<TKVRMenuChangeHook>()->bar == this)
            FMenuTemplate->OnChange = nullptr;
    }
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
    FreeAccelActions();
}

TCustomForm* TKVRMenu::ParentFormOrNull() const { return GetParentForm(); }

// The actions go before the list they are registered in. The notification is removed before the
// delete, so that the bar is not called back about a list it is freeing itself.
void TKVRMenu::FreeAccelActions()
{
    FActions.clear();
    if (FAccelActions) {
        FAccelActions->RemoveFreeNotification(this);
        delete FAccelActions;
        FAccelActions = nullptr;
    }
}

// Frees from the deepest level upwards. The loop ends only because each panel removes itself from
// FSubMenus; an index below 0 counts as 0.
void TKVRMenu::FreeSubMenusFrom(int index)
{
    index = std::max(index, 0);
    while (int(FSubMenus.size()) > index)
        delete FSubMenus.back(); // its destructor takes it out of the list
}

TKVRSubMenu* TKVRMenu::GetSubMenu(int index) const
{
    return index >= 0 && index < GetSubMenuCount() ? FSubMenus[size_t(index)] : nullptr;
}

void TKVRMenu::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == FMenuTemplate) {
        // The panels hold pointers to items of the dying menu, so they are closed before the
        // pointer is dropped. FMenuTemplate must be null before the measuring below, which then
        // finds no items and empties the lists.
        FreeSubMenusFrom(0);
        FMenuTemplate = nullptr;
        ResetItemClick();
        if (!IsDestroying())
            ComputeItemWidthsAndHeights(true);
    }
    if (component == FPictureList)
        FPictureList = nullptr;
    // The form that owns the list is freeing it, so the bar only releases its actions and forgets
    // the pointer.
    if (component == FAccelActions) {
        FActions.clear();
        FAccelActions = nullptr;
    }
}

void TKVRMenu::SetParent(TWinControl* parent)
{
    // The inherited call comes first, because measuring looks up the parent form to attach the
    // accelerator actions.
    TCustomControl::SetParent(parent);
    if (parent && !IsDestroying())
        AdjustSize();
}

// --- properties ----------------------------------------------------------------------------------

void TKVRMenu::SizeChanged()
{
    // Measuring invalidates the bar only when an item width changed, so the explicit Invalidate()
    // covers changes of height, colour or style alone.
    AdjustSize();
    Invalidate();
}

void TKVRMenu::SetMenuDrawStyle(TKVRMenuDrawStyle value)
{
    FMenuDrawStyle = value;
    SizeChanged();
}

void TKVRMenu::SetMoreHeight(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == FMoreHeight)
        return;
    FMoreHeight = value;
    SizeChanged();
}

void TKVRMenu::SetSelBkColor(TColor value)
{
    FSelBkColor = value;
    Invalidate();
}

void TKVRMenu::SetDisabledFgColor(TColor value)
{
    FDisabledFgColor = value;
    Invalidate();
}

void TKVRMenu::SetBorderColor(TColor value)
{
    FBorderColor = value;
    SizeChanged();
}

void TKVRMenu::SetBorderWidth(int value)
{
    value = std::clamp(value, 0, 10);
    if (value == FBorderWidth)
        return;
    FBorderWidth = value;
    SizeChanged();
}

void TKVRMenu::SetBorderMargins(int value)
{
    value = std::clamp(value, 0, 10000);
    if (value == FBorderMargins)
        return;
    FBorderMargins = value;
    // The margins only shorten the border line, so the size stays as it is and nothing needs
    // repainting while the line has no height.
    if (FBorderWidth > 0)
        Invalidate();
}

// The root row does not use this value, so it is neither measured nor painted again.
void TKVRMenu::SetSeparatorHeight(int value) { FSeparatorHeight = std::clamp(value, 1, 99); }

void TKVRMenu::SetMargins(int value)
{
    if (value == FMargins)
        return;
    FMargins = std::clamp(value, 0, 1000);
    SizeChanged();
}

void TKVRMenu::SetIconWidth(int value)
{
    if (value == FIconWidth)
        return;
    FIconWidth = std::clamp(value, 1, 100);
    SizeChanged();
}

void TKVRMenu::SetIconHeight(int value)
{
    if (value == FIconHeight)
        return;
    FIconHeight = std::clamp(value, 1, 100);
    SizeChanged();
}

void TKVRMenu::SetRoundedEdges(bool value)
{
    if (value == FRoundedEdges)
        return;
    FRoundedEdges = value;
    SizeChanged();
}

void TKVRMenu::SetPictureList(TMPicList* value)
{
    if (value == FPictureList)
        return;
    // The free notification moves along with the pointer, so that Notification() clears
    // FPictureList when the current list is freed.
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
    FPictureList = value;
    if (value)
        value->FreeNotification(this);
}

void TKVRMenu::FontChanged()
{
    TCustomControl::FontChanged();
    if (!IsDestroying())
        SizeChanged();
}

// Which item changed does not matter, as the whole row is measured again.
void TKVRMenu::MenuTemplateChange(TObject*, TMenuItem*, bool) { SizeChanged(); }

void TKVRMenu::SetMenuTemplate(TMainMenu* value)
{
    if (value == FMenuTemplate)
        return;
    // A click begun on an item of the old menu must not be completed on the new one.
    ResetItemClick();
    if (FMenuTemplate) {
        FMenuTemplate->RemoveFreeNotification(this);
        const auto* hook = FMenuTemplate->OnChange.target<TKVRMenuChangeHook>();
        if (hook && hook->bar == this)
            FMenuTemplate->OnChange = nullptr;
    }
    FMenuTemplate = value;
    if (value) {
        value->FreeNotification(this);
        // An OnChange handler that is already set is respected. Such a menu does not report its
        // changes to the bar, and ComputeItemWidthsAndHeights() has to be called after them.
        if (!IsDesigning() && !value->OnChange)
            value->OnChange = TKVRMenuChangeHook{this};
    }
    ComputeItemWidthsAndHeights(true);
}

// --- measuring -----------------------------------------------------------------------------------

bool TKVRMenu::CanAutoSize(int& /*newWidth*/, int& newHeight)
{
    // Measures first, because FRowHeight is a result of it. A text height of 13 with FMoreHeight 2
    // gives a row of 18, and a border of 1 makes the bar 19 high. The width is left as proposed.
    ComputeItemWidthsAndHeights(false);
    newHeight = FRowHeight + FBorderWidth;
    return true;
}

void TKVRMenu::AdjustSize()
{
    int w = Width(), h = Height();
    if (CanAutoSize(w, h) && (w != Width() || h != Height()))
        SetBounds(Left(), Top(), w, h);
}

// Measuring and painting share this code so that their widths agree. The width is the text plus
// FMargins + 1 on both sides: with margins of 16, a text of 30 pixels takes 64.
void TKVRMenu::SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accelChar, bool paint,
                               const AnsiString& caption)
{
    if (paint) {
        // The accelerator underline is painted by hand below, so the font's own underline must not
        // run under the whole caption.
        TFontStyles st = canvas->Font()->Style();
        canvas->Font()->SetStyle(st >> fsUnderline >> fsStrikeOut);
    }
    int ulStart = -1, ulEnd = -1;
    const AnsiString text = ProcessAmpText(Trim(caption), true, accelChar, paint ? canvas : nullptr,
                                           paint ? &ulStart : nullptr, paint ? &ulEnd : nullptr);
    // Centres by the height of a fixed text rather than of the caption, so all items share one
    // baseline.
    const int textTop = y + (height - canvas->TextHeight("Wg")) / 2;
    const int textLeft = x + FMargins + 1;
    if (paint) {
        canvas->TextOut(textLeft, textTop, text);
        if (ulStart >= 0 && ulStart < ulEnd) {
            const TColor oldColor = canvas->Brush()->Color();
            const TBrushStyle oldStyle = canvas->Brush()->Style();
            // Puts the brush back at the end of the block, since the underline is filled with the
            // font colour.
            struct TRestore {
                TCanvas* c;
                TColor color;
                TBrushStyle style;
                ~TRestore()
                {
                    c->Brush()->SetColor(color);
                    c->Brush()->SetStyle(style);
                }
            } restore{canvas, oldColor, oldStyle};
            canvas->Brush()->SetColor(canvas->Font()->Color());
            canvas->Brush()->SetStyle(bsSolid);
            // Uses the rows ComputeFontSizes() found at the last measuring, so the font on the
            // canvas must match the one measured then.
            canvas->FillRect(TRect(textLeft + ulStart, textTop + FUnderlineTop, textLeft + ulEnd,
                                   textTop + FUnderlineBottom));
        }
    }
    width = (textLeft + canvas->TextWidth(text) + FMargins + 1) - x;
}

// Rebuilds both lists from the template, then compares the widths with the old ones to decide on a
// repaint.
void TKVRMenu::ComputeItemWidthsAndHeights(bool forceRepaint)
{
    int textHeight = 1;
    ComputeFontSizes(Font(), textHeight, FUnderlineTop, FUnderlineBottom);
    FRowHeight = FMoreHeight + textHeight + 3;

    std::vector<int> old;
    for (int i = 0; i < FItemWidths.GetCount(); ++i)
        old.push_back(FItemWidths.GetValues(i));
    FItemWidths.Clear();
    FItemAccels.Clear();

    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    const int count = root ? root->Count() : 0;
    std::set<int> visible;
    {
        TCanvas measure;
        measure.Font()->Assign(Font());
        int x = 1;
        for (int i = 0; i < count; ++i) {
            TMenuItem* item = root->Items(i);
            if (!item->Visible()) {
                // Hidden items get a zero entry, so that an index into the lists is also the index
                // of the root item.
                FItemWidths.Add(0);
                FItemAccels.Add(0);
                continue;
            }
            int w = 0;
            char accel = 0;
            SizeOrPaintItem(&measure, x, 0, w, FRowHeight, accel, false, item->Caption());
            x += w;
            FItemWidths.Add(w);
            // The cast keeps characters above 127 within the range std::tolower accepts. An item
            // without an accelerator stores 0.
            FItemAccels.Add(accel ? std::tolower(static_cast<unsigned char>(accel)) : 0);
            visible.insert(i);
        }
    }

    // A different item count already settles it, so the loop indexes `old` only when both lists
    // have the same length.
    bool repaint = forceRepaint || int(old.size()) != FItemWidths.GetCount();
    for (int i = 0; !repaint && i < FItemWidths.GetCount(); ++i)
        repaint = old[size_t(i)] != FItemWidths.GetValues(i);
    if (repaint)
        Invalidate();

    TCustomForm* form = ParentFormOrNull();
    if (form && !IsDesigning() && !IsDestroying())
        UpdateAccelActions(form, count);
    // A selection on a hidden item moves to the next shown one, else the last.
    if (root) {
        // With items 0, 2 and 4 shown, a Tag of 3 moves to 4 and a Tag of 7 moves back to 4. With
        // no item shown it becomes 0.
        const int tag = int(root->Tag());
        if (!visible.count(tag)) {
            auto above = visible.upper_bound(tag);
            if (above != visible.end())
                root->SetTag(*above);
            else if (!visible.empty() && *visible.rbegin() < tag)
                root->SetTag(*visible.rbegin());
            else
                root->SetTag(0);
        }
    }
}

// Keeps action i in step with root item i, reusing existing actions and adding or dropping them at
// the end.
void TKVRMenu::UpdateAccelActions(TCustomForm* form, int count)
{
    if (!FAccelActions) {
        // The form owns the list and may free it before the bar goes, hence the free notification.
        // All the actions share the list's one OnExecute handler.
        FAccelActions = new TActionList(form);
        FAccelActions->FreeNotification(this);
        FAccelActions->OnExecute = [this](TBasicAction* a, bool& handled) { ActionExecute(a, handled); };
    }
    for (int i = 0; i < count; ++i) {
        if (i >= int(FActions.size())) {
            FActions.push_back(std::make_unique<TCustomAction>(nullptr));
            FActions.back()->SetActionList(FAccelActions);
        }
        TCustomAction* a = FActions[size_t(i)].get();
        // The actions have no handler of their own, which would otherwise leave them disabled.
        a->SetDisableIfNoHandler(false);
        a->SetEnabled(true);
        a->SetVisible(true);
        const int accel = FItemAccels.GetValues(i);
        // A shortcut of 0 clears the one a reused action may still carry from an earlier caption.
        a->SetShortCut(accel ? TextToShortCut(AnsiString("Alt+") + char(accel)) : 0);
    }
    while (int(FActions.size()) > count)
        FActions.pop_back();
}

// Adds up the widths of the items before it: widths of 50 and 40 put item 1 at 50 to 90. An index
// outside the menu or the measured list gives a rectangle of zero width.
TRect TKVRMenu::RootItemRect(int index) const
{
    const int count = FMenuTemplate ? FMenuTemplate->Items()->Count() : 0;
    if (index < 0 || index >= FItemWidths.GetCount() || index >= count)
        return TRect(0, 0, 0, FRowHeight);
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += FItemWidths.GetValues(i);
    return TRect(left, 0, left + FItemWidths.GetValues(index), FRowHeight);
}

TMenuItem* TKVRMenu::TestMouseHit(int x, int y) const
{
    // No item is hit while a menu item executes. The outermost pixels of the row and the border
    // line below it do not count either.
    if (GetExecuting() || x <= 0 || y <= 0 || x > ClientWidth() - 1 || y > FRowHeight - 1 || !FMenuTemplate)
        return nullptr;
    TMenuItem* root = FMenuTemplate->Items();
    // The items start at 1 here, in line with the measuring and one pixel right of RootItemRect().
    // With widths of 50 and 40, x = 50 still hits item 0 and x = 51 hits item 1.
    int left = 1;
    for (int i = 0; i < root->Count() && i < FItemWidths.GetCount(); ++i) {
        const int w = FItemWidths.GetValues(i);
        if (w <= 0)
            continue;
        if (x >= left && x < left + w)
            return root->Items(i);
        left += w;
    }
    return nullptr;
}

void TKVRMenu::InvalidateRootItem(int index)
{
    if (IsDestroying())
        return;
    const TRect r = RootItemRect(index);
    // An index outside the row, such as -1 for no hot item, yields an empty rectangle, so callers
    // need not check it.
    InvalidateRect(Handle(), &r, false);
}

// --- painting ------------------------------------------------------------------------------------

void TKVRMenu::Paint()
{
    TCanvas* c = Canvas();
    const TRect clip = c->ClipRect();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(clip);
    if (FBorderWidth > 0) {
        // The border line lies directly below the row, in the extra height CanAutoSize() adds for
        // it.
        TRect line(FBorderMargins, FRowHeight, ClientWidth() - FBorderMargins, FRowHeight + FBorderWidth);
        TRect cut;
        if (IntersectRect(cut, line, clip)) {
            c->Brush()->SetColor(FBorderColor);
            c->FillRect(cut);
        }
        c->Brush()->SetColor(Color());
    }
    if (!FMenuTemplate)
        return;
    TMenuItem* root = FMenuTemplate->Items();
    // Both counts limit the loop, since the menu may have gained or lost items since the last
    // measuring.
    for (int i = 0; i < root->Count() && i < FItemWidths.GetCount(); ++i) {
        if (!root->Items(i)->Visible())
            continue;
        const TRect r = RootItemRect(i);
        if (r.Right >= clip.Left && r.Left <= clip.Right)
            PaintRootItem(c, i, r);
    }
}

// Sets the colours for the item's state, paints the caption over them and draws the edge last, so
// that the caption's background cannot cover it.
void TKVRMenu::PaintRootItem(TCanvas* c, int i, const TRect& r)
{
    TMenuItem* item = FMenuTemplate->Items()->Items(i);
    const bool aero = FMenuDrawStyle == mendsAero;
    // An item counts as hot only while the bar holds the mouse capture.
    const bool isSel = i == int(FMenuTemplate->Items()->Tag()), isHot = i == FHotItem && MouseCapture();
    const bool focused = Focused(), enabled = item->Enabled();
    const TColor fontColor = Font()->Color();
    if (aero) {
        c->Font()->SetColor(enabled ? fontColor : FDisabledFgColor);
        c->Brush()->SetColor(Color());
        if (!GetExecuting() && ((isSel && focused) || isHot)) {
            // The selected item of a focused bar is shifted further towards the selection colour
            // (20) than a merely hot one (10).
            c->Brush()->SetColor(JuvShiftColor(Color(), FSelBkColor, isSel && focused ? 20 : 10, 0));
            c->FillRect(r);
        }
    } else if (isSel && focused && FSubMenus.empty() && !GetExecuting()) {
        // The classic highlight is shown only while no panel is open; with one open, the sunken
        // edge below marks the item instead.
        c->Brush()->SetColor(clHighlight);
        c->FillRect(r);
        c->Font()->SetColor(enabled ? clHighlightText : clGrayText);
    } else {
        c->Brush()->SetColor(Color());
        c->Font()->SetColor(enabled ? fontColor : clGrayText);
    }
    int w = 0;
    char accel = 0;
    SizeOrPaintItem(c, r.Left + 1, 0, w, r.Height(), accel, true, item->Caption());
    // The edge painters treat right and bottom as inclusive, so both are reduced by one to stay
    // inside the item.
    const TRect e(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
    if (aero) {
        if (!GetExecuting() && isSel && focused && FSubMenus.empty())
            DrawMenuItemAeroEdge(c, e, JuvShiftColor(Color(), FSelBkColor, 30, 0));
        return;
    }
    // Replaces the highlight colours before the edge is drawn, because DrawMenuItemRoundedEdge()
    // erases its corners with the current brush colour.
    c->Font()->SetColor(fontColor);
    c->Brush()->SetColor(Color());
    // A sunken edge on the selected item, a raised one on the item under the mouse.
    if (enabled && (isSel || isHot)) {
        if (FRoundedEdges)
            DrawMenuItemRoundedEdge(c, e, !isSel);
        else
            DrawMenuItemEdge(c, e, !isSel);
    }
}
