// The designer's two live pictures of the band: a text-mode page in character cells and a
// graphic page in 0.1 mm, each marking the current item and selecting items by mouse.

#include <algorithm>
#include <cstdlib>

#include "lib/print/Fmplines.h"
#include "lib/print/MPDesign.h"
#include "lib/print/Mptxcanv.h"
#include "platform/ui/UiBeep.h"
#include "platform/ui/UiScreen.h"

namespace {

constexpr TColor HighlightFrame = clBlue;

TRect Intersection(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.Right < r.Left)
        r.Right = r.Left;
    if (r.Bottom < r.Top)
        r.Bottom = r.Top;
    return r;
}

int ColumnLeft(const TMPrintColumn* c, bool text) { return text ? c->GetTextLeft() : c->GetLeft(); }
int ColumnWidth(const TMPrintColumn* c, bool text) { return text ? c->GetRealTextWidth() : c->GetRealWidth(); }
int RowTop(const TMPrintRow* r, bool text) { return text ? r->GetTextTop() : r->GetTop(); }
int RowHeight(const TMPrintRow* r, bool text) { return text ? r->GetRealTextHeight() : r->GetRealHeight(); }

} // namespace

// --- common part ------------------------------------------------------------------------------------

TMPrintBandPreview::TMPrintBandPreview(TComponent* Owner, TFmMPrintBandEditor* Designer, bool ATextUnits)
    : TCustomControl(Owner), FDesigner(Designer), FTextUnits(ATextUnits)
{
    SetCursor(crHandPoint);
    SetColor(clWhite);
    // The preview has no size until UpdateSize takes it from the band.
    SetBounds(0, 0, 0, 0);
}

bool TMPrintBandPreview::GetItemRect(TRect& Rect, TPersistent* Item, TColor& Colour)
{
    const TMPrintBand* band = FDesigner->Band();
    const bool text = FTextUnits;
    const int tw = text ? band->GetTextTotalWidth() : band->GetTotalWidth();
    const int th = text ? band->GetTextTotalHeight() : band->GetTotalHeight();
    // Set before any test, because InvalidateSelection uses the rectangle even when the result is
    // false.
    Rect = {0, 0, tw, th};
    Colour = clWhite;
    if (!Item)
        return false;
    // Exact class names are compared, so an item of a derived class is not recognised and gives
    // false.
    const std::string_view name = Item->ClassName();
    if (name == "TMPrintColumn") {
        const auto* c = static_cast<TMPrintColumn*>(Item);
        const int left = ColumnLeft(c, text);
        // A column is marked over the full height of the band, and a row over its full width.
        Rect = {left, 0, left + ColumnWidth(c, text), th};
        Colour = clAqua;
        return true;
    }
    if (name == "TMPrintRow") {
        const auto* r = static_cast<TMPrintRow*>(Item);
        const int top = RowTop(r, text);
        Rect = {0, top, tw, top + RowHeight(r, text)};
        Colour = clLime;
        return true;
    }
    if (name == "TMPrintField") {
        const auto* f = static_cast<TMPrintField*>(Item);
        if (!f->ColBegin() || !f->ColEnd() || !f->RowBegin() || !f->RowEnd())
            return false;
        // The ends may lie in either order; the union covers both.
        const TMPrintColumn* c[2] = {f->ColBegin(), f->ColEnd()};
        const TMPrintRow* r[2] = {f->RowBegin(), f->RowEnd()};
        Rect.Left = std::min(ColumnLeft(c[0], text), ColumnLeft(c[1], text));
        // With the begin column at 30 and the end column at 0, both 10 wide, Left is 0 and Right
        // is max(40, 10) = 40.
        Rect.Right = std::max(ColumnLeft(c[0], text) + ColumnWidth(c[0], text),
                              ColumnLeft(c[1], text) + ColumnWidth(c[1], text));
        Rect.Top = std::min(RowTop(r[0], text), RowTop(r[1], text));
        Rect.Bottom = std::max(RowTop(r[0], text) + RowHeight(r[0], text), RowTop(r[1], text) + RowHeight(r[1], text));
        Colour = clYellow;
        return true;
    }
    return false;
}

// Must be called while the old item is still current. Items without a rectangle of their own, null
// and styles among them, are skipped.
void TMPrintBandPreview::ChangeSelection(TPersistent* Item)
{
    for (TPersistent* item : {FDesigner->CurrItem(), Item}) {
        TRect r, px;
        TColor colour;
        if (GetItemRect(r, item, colour) && BandRectToPixels(r, px))
            InvalidateRect(Handle(), &px, true);
    }
}

// Finds the column and the row under the point first, then answers by the designer's kind: the
// row, the column, or a field whose range covers both.
TPersistent* TMPrintBandPreview::ItemAt(int X, int Y)
{
    TMPrintBand* band = FDesigner->Band();
    const bool text = FTextUnits;
    TMPrintColumn* column = nullptr;
    for (int i = 0; i < band->Columns()->Count() && !column; ++i) {
        TMPrintColumn* c = band->Columns()->GetColumns(i);
        const int left = ColumnLeft(c, text);
        // The right edge is exclusive, so a point on a shared border belongs to the column that
        // starts there, and a column of width 0 is never hit.
        if (left <= X && X < left + ColumnWidth(c, text))
            column = c;
    }
    TMPrintRow* row = nullptr;
    for (int i = 0; i < band->Rows()->Count() && !row; ++i) {
        TMPrintRow* r = band->Rows()->GetRows(i);
        const int top = RowTop(r, text);
        if (top <= Y && Y < top + RowHeight(r, text))
            row = r;
    }
    switch (FDesigner->ItemKind()) {
    // Needs no column: a click beside the columns but level with a row still selects that row.
    case dkRows: return row;
    case dkColumns: return column;
    case dkStyles: return nullptr;
    default: break;
    }
    TMPrintFields* fields = band->Fields();
    const int count = fields->Count();
    if (!column || !row || count == 0)
        return nullptr;
    // Start after the current field, so that clicks on one cell cycle through its fields.
    int start = 0;
    TPersistent* current = FDesigner->CurrItem();
    // With three fields and field 1 current, the search starts at 2. Without a current field it
    // starts at 0.
    for (int i = 0; i < count; ++i)
        if (fields->GetFields(i) == current)
            start = (i + 1) % count;
    // Visits each field once and the current one last, in the example 2, 0, 1, so a field that is
    // alone on its cell is found again.
    for (int k = 0; k < count; ++k) {
        TMPrintField* f = fields->GetFields((start + k) % count);
        if (!f->ColBegin() || !f->ColEnd() || !f->RowBegin() || !f->RowEnd())
            continue;
        const int c0 = f->ColBegin()->Index(), c1 = f->ColEnd()->Index();
        const int r0 = f->RowBegin()->Index(), r1 = f->RowEnd()->Index();
        // Compares list positions, not coordinates; min and max allow the begin to lie after the
        // end.
        if (std::min(c0, c1) <= column->Index() && column->Index() <= std::max(c0, c1)
            && std::min(r0, r1) <= row->Index() && row->Index() <= std::max(r0, r1))
            return f;
    }
    return nullptr;
}

void TMPrintBandPreview::DrawHighlightFrame(const TRect& R)
{
    if (R.Right - R.Left < 1 || R.Bottom - R.Top < 1)
        return;
    TCanvas* c = Canvas();
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(HighlightFrame);
    c->Pen()->SetMode(pmCopy);
    c->MoveTo(R.Left, R.Top);
    // Right and Bottom are exclusive, so the frame runs one pixel inside them: for 0..10 the lines
    // lie at 0 and 9.
    c->LineTo(R.Right - 1, R.Top);
    c->LineTo(R.Right - 1, R.Bottom - 1);
    c->LineTo(R.Left, R.Bottom - 1);
    c->LineTo(R.Left, R.Top);
}

void TMPrintBandPreview::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt))
        return;
    // From here on X and Y are band units and no longer pixels.
    if (!ClickToBand(X, Y))
        return;
    TPersistent* item = ItemAt(X, Y);
    if (!item) {
        MessageBeep(0xFFFFFFFFu); // the simple beep
        return;
    }
    // Selected first, so that the field is already the current item when FieldClicked opens its
    // editor.
    FDesigner->SetCurrSelection(item);
    // In this kind ItemAt returns only fields, which makes the cast valid.
    if (FDesigner->ItemKind() == dkFields)
        FieldClicked(static_cast<TMPrintField*>(item));
}

void TMPrintBandPreview::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    FDesigner->DescribePosition();
}

void TMPrintBandPreview::Dispatch(TMessage& Message)
{
    // Without this answer the dialog keyboard handling would use the arrow keys to move the focus
    // between controls.
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS;
        return;
    }
    TCustomControl::Dispatch(Message);
}

// --- text preview ---------------------------------------------------------------------------------

TMPrintBandTextPreview::TMPrintBandTextPreview(TComponent* Owner, TFmMPrintBandEditor* Designer)
    : TMPrintBandPreview(Owner, Designer, true)
{
}

void TMPrintBandTextPreview::UpdateSize(bool Repaint)
{
    // The canvas measures with its own font, so the control's font must be assigned before the
    // width is taken.
    Canvas()->Font()->Assign(Font());
    FCharWidth = std::max(1, Canvas()->TextWidth("x"));
    // A font height may be negative, which means character height without leading; only its size
    // counts here.
    FCharHeight = std::max(1, std::abs(Font()->Height()));
    const TMPrintBand* band = FDesigner->Band();
    // Multiplies before dividing, to keep the fraction: 80 cells of 7 pixels give 560 x 9 / 8 =
    // 630 pixels, where 7 x 9 / 8 alone would already be cut to 7.
    const int w = band->GetTextTotalWidth() * FCharWidth * 9 / 8;
    const int h = band->GetTextTotalHeight() * FCharHeight * 9 / 8;
    if (Width() != w)
        SetWidth(w);
    if (Height() != h)
        SetHeight(h);
    if (Repaint)
        Invalidate();
}

void TMPrintBandTextPreview::ClientToBand(int& X, int& Y)
{
    const int w = Width(), h = Height();
    if (X < 0 || Y < 0 || X >= w || Y >= h || w == 0 || h == 0) {
        X = Y = -1;
        return;
    }
    // With 80 cells on 630 pixels, X = 7 gives 560 / 630 = 0, X = 8 gives 1 and X = 629 gives 79,
    // so the result stays below the cell count.
    X = FDesigner->Band()->GetTextTotalWidth() * X / w;
    Y = FDesigner->Band()->GetTextTotalHeight() * Y / h;
}

// Unlike ClientToBand this does not check the point against the control; it only refuses a size of
// 0, which would be a division by zero.
bool TMPrintBandTextPreview::ClickToBand(int& X, int& Y)
{
    const int w = Width(), h = Height();
    if (w == 0 || h == 0)
        return false;
    X = X * FDesigner->Band()->GetTextTotalWidth() / w;
    Y = Y * FDesigner->Band()->GetTextTotalHeight() / h;
    return true;
}

bool TMPrintBandTextPreview::BandRectToPixels(const TRect& R, TRect& APixels)
{
    const int tw = FDesigner->Band()->GetTextTotalWidth(), th = FDesigner->Band()->GetTextTotalHeight();
    if (tw < 1 || th < 1)
        return false;
    const int w = Width(), h = Height();
    // Near edges are cut and far edges rounded up, so a partly covered pixel is repainted too.
    // With 80 cells on 630 pixels, cell 1 lies at 7.875..15.75 and gives 7..16.
    APixels = {R.Left * w / tw, R.Top * h / th, (R.Right * w + tw - 1) / tw, (R.Bottom * h + th - 1) / th};
    return true;
}

void TMPrintBandTextPreview::Paint()
{
    TCanvas* c = Canvas();
    const TRect clip = c->ClipRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->FillRect(clip);
    const TRect whole{0, 0, Width(), Height()};
    const TRect dirty = Intersection(whole, clip);
    // Also covers a control without size, where no cell could be drawn.
    if (dirty.Right <= dirty.Left || dirty.Bottom <= dirty.Top)
        return;
    TMPrintBand* band = FDesigner->Band();
    const int tw = band->GetTextTotalWidth(), th = band->GetTextTotalHeight();
    TRect r, highlight;
    TColor colour;
    // The totals are tested before the divisions below. The highlight is filled before the
    // characters are drawn over it.
    if (GetItemRect(r, FDesigner->CurrItem(), colour) && tw > 0 && th > 0) {
        highlight = {whole.Right * r.Left / tw, whole.Bottom * r.Top / th, whole.Right * r.Right / tw,
                     whole.Bottom * r.Bottom / th};
        c->Brush()->SetColor(colour);
        c->FillRect(highlight);
    }
    TRect mapRect, graphRect;
    if (!TMPrintCharMap::GetRequiredMapSize(mapRect, graphRect, dirty, whole, tw, th))
        return;
    // Only the cells under the dirty area are painted into the map.
    TMPrintCharMap map(mapRect.Width(), mapRect.Height());
    // The negative origin moves the first visible cell to the map's corner: with mapRect.Left =
    // 10, band column 10 lands in map column 0.
    band->TextPaint(&map, -mapRect.Left, -mapRect.Top);
    map.Draw(c, graphRect, FCharWidth, FCharHeight, pctxBandDesigner);
    // Drawn last, so that the characters do not cover the frame.
    DrawHighlightFrame(highlight);
}

// --- graphic preview ------------------------------------------------------------------------------

TMPrintBandGraphPreview::TMPrintBandGraphPreview(TComponent* Owner, TFmMPrintBandEditor* Designer)
    : TMPrintBandPreview(Owner, Designer, false)
{
    ReadResolution();
}

void TMPrintBandGraphPreview::ReadResolution()
{
    FXRes = FYRes = Screen()->PixelsPerInch();
}

// The band paints at a whole number of pixels per inch; the highlight, the invalidated area and
// the mouse use that same resolution, so that they meet the painted fields at every zoom.
int TMPrintBandGraphPreview::ZoomedPpi(bool Vertical) const
{
    // At 96 pixels per inch, 75 percent gives 72 and 33 percent gives 31, cut from 31.68.
    return (Vertical ? FYRes : FXRes) * Zoom / 100;
}

int TMPrintBandGraphPreview::UnitsToPixels(int Value, bool Vertical) const
{
    // An inch is 254 units of 0.1 mm. The product is formed in 64 bits so that it cannot overflow
    // an int; 2100 units at 96 give 201600 / 254 = 793 pixels.
    return int(int64_t(Value) * ZoomedPpi(Vertical) / 254);
}

int TMPrintBandGraphPreview::PixelsToUnits(int Value, bool Vertical) const
{
    const int ppi = ZoomedPpi(Vertical);
    // The resolution truncates to 0 when the product is below 100, so the division is guarded.
    return ppi > 0 ? int(int64_t(Value) * 254 / ppi) : 0;
}

void TMPrintBandGraphPreview::UpdateSize(bool Repaint)
{
    // Read again each time, because the size below depends on the screen's current resolution.
    ReadResolution();
    const int w = UnitsToPixels(FDesigner->Band()->GetTotalWidth(), false);
    const int h = UnitsToPixels(FDesigner->Band()->GetTotalHeight(), true);
    if (Width() != w)
        SetWidth(w);
    if (Height() != h)
        SetHeight(h);
    if (Repaint) {
        const TRect r{0, 0, w, h};
        InvalidateRect(Handle(), &r, true);
    }
}

void TMPrintBandGraphPreview::ClientToBand(int& X, int& Y)
{
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) {
        X = Y = -1;
        return;
    }
    // Gives the unit at the pixel's start, cut down: pixel 1 at 96 is unit 2. ClickToBand gives
    // the last unit of the pixel instead, here 5.
    X = PixelsToUnits(X, false);
    Y = PixelsToUnits(Y, true);
}

bool TMPrintBandGraphPreview::ClickToBand(int& X, int& Y)
{
    // The last unit painted into the clicked pixel: a click hits exactly the pixels an item is
    // painted on (an item from L to R covers the pixels L x ppi / 254 .. R x ppi / 254 - 1).
    auto lastUnit = [](int px, int ppi) {
        // Rounds the start of the next pixel up to a unit and steps back by one. For pixel 1 at
        // 96: (508 + 95) / 96 = 6, less 1 is 5; unit 5 paints at pixel 1 and unit 6 at pixel 2.
        return ppi > 0 && px >= 0 ? int((int64_t(px + 1) * 254 + ppi - 1) / ppi) - 1 : -1;
    };
    X = lastUnit(X, ZoomedPpi(false));
    Y = lastUnit(Y, ZoomedPpi(true));
    return true;
}

bool TMPrintBandGraphPreview::BandRectToPixels(const TRect& R, TRect& APixels)
{
    // Every edge is cut the same way, so neighbours share their border: 0..100 and 100..200 units
    // at 96 give 0..37 and 37..75, without gap or overlap.
    APixels = {UnitsToPixels(R.Left, false), UnitsToPixels(R.Top, true), UnitsToPixels(R.Right, false),
               UnitsToPixels(R.Bottom, true)};
    return true;
}

void TMPrintBandGraphPreview::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->FillRect(c->ClipRect());
    TRect r, highlight;
    TColor colour;
    if (GetItemRect(r, FDesigner->CurrItem(), colour)) {
        // The result needs no test, as this conversion succeeds for every rectangle.
        BandRectToPixels(r, highlight);
        c->Brush()->SetColor(colour);
        c->FillRect(highlight);
    }
    // The band paints over the highlight; fields without a background let it show.
    FDesigner->Band()->Paint(c, 0, 0, ZoomedPpi(false), ZoomedPpi(true), pctxBandDesigner, nullptr);
    // Comes after the band, so that the frame stays visible even where a field's background hides
    // the colour.
    DrawHighlightFrame(highlight);
}

void TMPrintBandGraphPreview::FieldClicked(TMPrintField* AField)
{
    // MouseDown calls this after each plain left click that finds a field; outside the lines-only
    // mode the click just selects.
    if (LinesOnly)
        EditPrintFieldLines(AField);
}
