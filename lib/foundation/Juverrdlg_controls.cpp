// The controls of the error dialog: push button, read-only memo and image.

#include <algorithm>

#include "lib/foundation/Juverrdlg.h"
#include "lib/foundation/Juvwrap.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiScreen.h"

namespace {

/// A raised (or sunken) 3-D edge of two pixels inside `r`.
void DrawEdge3D(TCanvas* c, const TRect& r, bool raised)
{
    // Draws a one-pixel frame in a single run: up the left side and along the top, then in the
    // second colour down the right side and back along the bottom. A line leaves out its end
    // pixel, so the run goes on to f.Left - 1 to fill the bottom-left corner too.
    auto frame = [c](const TRect& f, TColor topLeft, TColor bottomRight) {
        c->Pen()->SetColor(topLeft);
        c->MoveTo(f.Left, f.Bottom - 1);
        c->LineTo(f.Left, f.Top);
        c->LineTo(f.Right - 1, f.Top);
        c->Pen()->SetColor(bottomRight);
        c->LineTo(f.Right - 1, f.Bottom - 1);
        c->LineTo(f.Left - 1, f.Bottom - 1);
    };
    TRect inner = r;
    InflateRect(inner, -1, -1);
    if (raised) {
        frame(r, clBtnHighlight, cl3DDkShadow);
        frame(inner, cl3DLight, clBtnShadow);
    } else {
        frame(r, clBtnShadow, clBtnHighlight);
        frame(inner, cl3DDkShadow, cl3DLight);
    }
}

// Centres a small triangle in `box`. For a box from 0 to 16 both ways the centre is 8, so the up
// arrow has its base at y 9 from x 5 to 11 and its tip at (8, 6); the down arrow mirrors it with
// base 7 and tip 10.
void DrawArrow(TCanvas* c, const TRect& box, bool up, bool enabled)
{
    const int cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    const int base = up ? cy + 1 : cy - 1, tip = up ? cy - 2 : cy + 2;
    c->Pen()->SetColor(enabled ? clBtnText : clGrayText);
    c->Brush()->SetColor(enabled ? clBtnText : clGrayText);
    c->Polygon({{cx - 3, base}, {cx + 3, base}, {cx, tip}});
}

} // namespace

// --- button ------------------------------------------------------------------------------------

TJuvDlgButton::TJuvDlgButton(TComponent* owner) : TCustomControl(owner)
{
    // Two quick clicks are two clicks, not a double click.
    SetControlStyle(ControlStyle() & ~unsigned(csDoubleClicks));
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TJuvDlgButton::SetDefault(bool v)
{
    if (FDefault == v)
        return;
    FDefault = v;
    Invalidate();
}

// Finds the character after the first single '&', in upper case, or 0 if there is none. A doubled
// "&&" is skipped as a pair, so "A && &Ok" gives 'O'. Comparing i + 1 with the size keeps an empty
// caption and a trailing '&' in range.
char TJuvDlgButton::Accelerator() const
{
    const AnsiString& s = Caption();
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&')
            continue;
        if (s[i + 1] != '&')
            return AnsiUpperCase(s.substr(i + 1, 1))[0];
        ++i;
    }
    return 0;
}

void TJuvDlgButton::Click()
{
    // KeyPress calls this directly, so the state is checked here and not left to the mouse
    // handling.
    if (!Enabled() || !Visible())
        return;
    // The form's result is stored before the inherited Click, so code that runs from there finds
    // it set and can still replace it.
    if (FModalResult != mrNone)
        if (TCustomForm* form = GetParentForm())
            form->SetModalResult(FModalResult);
    TCustomControl::Click();
}

void TJuvDlgButton::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    // The dark frame uses up one pixel; shrinking r keeps the 3-D edge and the focus rectangle
    // inside it.
    if (FDefault || Focused()) {
        c->Brush()->SetColor(cl3DDkShadow);
        c->FrameRect(r);
        InflateRect(r, -1, -1);
    }
    DrawEdge3D(c, r, !FPressed);
    TRect text = r;
    if (FPressed)
        OffsetRect(text, 1, 1);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    AnsiString caption = Caption();
    DrawText(c->Handle(), caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (Focused()) {
        TRect focus = r;
        InflateRect(focus, -4, -4);
        c->DrawFocusRect(focus);
    }
}

void TJuvDlgButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && Enabled()) {
        if (CanFocus())
            SetFocus();
        FPressed = true;
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TJuvDlgButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (FPressed) {
        FPressed = false;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TJuvDlgButton::KeyPress(char& key)
{
    if (key == ' ') {
        key = 0;
        Click();
        return;
    }
    TCustomControl::KeyPress(key);
}

void TJuvDlgButton::DoEnter()
{
    // Paint draws the dark frame and the focus rectangle from Focused(), so a change of focus
    // needs a repaint here and in DoExit.
    Invalidate();
    TCustomControl::DoEnter();
}

void TJuvDlgButton::DoExit()
{
    Invalidate();
    TCustomControl::DoExit();
}

// --- memo --------------------------------------------------------------------------------------

TJuvDlgMemo::TJuvDlgMemo(TComponent* owner) : TCustomControl(owner)
{
    SetControlStyle(ControlStyle() & ~unsigned(csClickEvents | csDoubleClicks));
    SetColor(clWindow);
}

void TJuvDlgMemo::SetBorderVisible(bool v)
{
    if (FBorder == v)
        return;
    // The border takes two pixels from each side of the text area, so the line breaks must be
    // worked out anew, not just the edge repainted.
    FBorder = v;
    Wrap();
}

void TJuvDlgMemo::SetVertScrollBar(bool v)
{
    if (FScrollBar == v)
        return;
    FScrollBar = v;
    Wrap();
}

int TJuvDlgMemo::LineCount() const { return int(FLines.size()); }

AnsiString TJuvDlgMemo::Line(int index) const
{
    return index >= 0 && index < LineCount() ? FLines[size_t(index)] : AnsiString();
}

// Counts whole lines in the control's own font: a text height of 100 with lines of 13 gives 7. The
// lower bounds of 1 avoid a division by zero and give page moves a step of at least one line.
int TJuvDlgMemo::VisibleLines() const
{
    Canvas()->Font()->Assign(Font());
    const int h = std::max(1, Canvas()->TextHeight("Wg"));
    return std::max(1, TextRect().Height() / h);
}

void TJuvDlgMemo::SetTopLine(int v)
{
    // The last allowed top line keeps a full page in view: 20 lines with 7 visible allow 0 to 13,
    // and a text that fits allows only 0. The scrolling handlers rely on this and pass values
    // beyond either end.
    v = std::clamp(v, 0, std::max(0, LineCount() - VisibleLines()));
    if (v == FTopLine)
        return;
    FTopLine = v;
    Invalidate();
}

// Wrap breaks lines to this width and Paint draws into the same rectangle, so a change here moves
// both together.
TRect TJuvDlgMemo::TextRect() const
{
    TRect r = ClientRect();
    if (FBorder)
        InflateRect(r, -2, -2);
    if (FScrollBar)
        r.Right -= GetSystemMetrics(SM_CXVSCROLL);
    r.Left += 1;
    r.Right -= 1;
    return r;
}

TRect TJuvDlgMemo::ScrollRect() const
{
    TRect r = ClientRect();
    if (FBorder)
        InflateRect(r, -2, -2);
    r.Left = r.Right - GetSystemMetrics(SM_CXVSCROLL);
    return r;
}

void TJuvDlgMemo::Wrap()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    FLines.clear();
    const AnsiString wrapped = TxWordWrap::AutoBreak(Caption(), c, TextRect().Width(), 8, false);
    // An empty caption leaves no lines, any other text at least one. A wrapped text that ends in a
    // line break gets an empty last line.
    if (!Caption().empty()) {
        size_t start = 0;
        while (true) {
            const size_t end = wrapped.find("\r\n", start);
            FLines.push_back(wrapped.substr(start, end == AnsiString::npos ? end : end - start));
            if (end == AnsiString::npos)
                break;
            start = end + 2;
        }
    }
    // Fewer lines or a taller control can leave the old top line past the end, so it is pulled
    // back into range.
    FTopLine = std::clamp(FTopLine, 0, std::max(0, LineCount() - VisibleLines()));
    Invalidate();
}

void TJuvDlgMemo::TextChanged()
{
    FTopLine = 0;
    Wrap();
}

void TJuvDlgMemo::FontChanged()
{
    TCustomControl::FontChanged();
    Wrap();
}

void TJuvDlgMemo::Resize()
{
    Wrap();
    TCustomControl::Resize();
}

void TJuvDlgMemo::Paint()
{
    TCanvas* c = Canvas();
    const TRect all = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(all);
    if (FBorder)
        DrawEdge3D(c, all, false);

    const TRect text = TextRect();
    const int h = std::max(1, c->TextHeight("Wg"));
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(Font()->Color());
    // A last line that fits only in part is still drawn, clipped to `text`, although VisibleLines
    // does not count it.
    for (int i = FTopLine, y = text.Top; i < LineCount() && y < text.Bottom; ++i, y += h)
        c->TextRect(text, text.Left, y, FLines[size_t(i)]);

    if (!FScrollBar)
        return;
    const TRect sb = ScrollRect();
    // The arrow boxes are as high as the bar is wide, or half the bar's height when it is too
    // short for two such boxes. MouseDown repeats this formula, and both must agree for clicks to
    // hit the drawn arrows.
    const int box = std::min(sb.Width(), sb.Height() / 2);
    const TRect up(sb.Left, sb.Top, sb.Right, sb.Top + box);
    const TRect down(sb.Left, sb.Bottom - box, sb.Right, sb.Bottom);
    const int visible = VisibleLines();
    const bool scrolls = LineCount() > visible;
    c->Brush()->SetColor(clScrollBar);
    c->FillRect(TRect(sb.Left, up.Bottom, sb.Right, down.Top));
    for (const TRect& b : {up, down}) {
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(b);
        DrawEdge3D(c, b, true);
    }
    DrawArrow(c, up, true, scrolls && FTopLine > 0);
    DrawArrow(c, down, false, scrolls && FTopLine + visible < LineCount());
    if (scrolls) {
        const int track = down.Top - up.Bottom;
        const int thumb = std::max(8, track * visible / LineCount());
        const int top = up.Bottom + (track - thumb) * FTopLine / std::max(1, LineCount() - visible);
        const TRect t(sb.Left, top, sb.Right, top + thumb);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(t);
        DrawEdge3D(c, t, true);
    }
}

void TJuvDlgMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (FScrollBar && button == mbLeft && ScrollRect().Contains({x, y})) {
        const TRect sb = ScrollRect();
        const int box = std::min(sb.Width(), sb.Height() / 2);
        const int visible = VisibleLines();
        // For a bar from 0 to 100 with boxes of 17, y below 17 moves one line up and y from 83 one
        // line down; 17 to 49 pages up and 50 to 82 pages down. The middle of the bar decides the
        // direction, not the thumb.
        if (y < sb.Top + box)
            SetTopLine(FTopLine - 1);
        else if (y >= sb.Bottom - box)
            SetTopLine(FTopLine + 1);
        else if (y < (sb.Top + sb.Bottom) / 2)
            SetTopLine(FTopLine - visible);
        else
            SetTopLine(FTopLine + visible);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

bool TJuvDlgMemo::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    if (LineCount() <= VisibleLines())
        return TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos);
    // A wheel step of 120 moves three lines, and a positive delta moves towards the start.
    SetTopLine(FTopLine - wheelDelta / 40);
    return true;
}

void TJuvDlgMemo::KeyDown(unsigned short& key, TShiftState shift)
{
    const int visible = VisibleLines();
    switch (key) {
    case VK_UP: SetTopLine(FTopLine - 1); break;
    case VK_DOWN: SetTopLine(FTopLine + 1); break;
    case VK_PRIOR: SetTopLine(FTopLine - visible); break;
    case VK_NEXT: SetTopLine(FTopLine + visible); break;
    case VK_HOME: SetTopLine(0); break;
    // SetTopLine cuts the line count back to the start of the last full page.
    case VK_END: SetTopLine(LineCount()); break;
    default: TCustomControl::KeyDown(key, shift); return;
    }
    key = 0;
}

// --- image -------------------------------------------------------------------------------------

TJuvDlgImage::TJuvDlgImage(TComponent* owner)
    : TGraphicControl(owner), FPicture(std::make_unique<TPicture>())
{
    // The picture is owned by this control, so the captured pointer serves no longer than the
    // control itself.
    FPicture->OnChange = [this](TObject*) { Invalidate(); };
}

TJuvDlgImage::~TJuvDlgImage() = default;

void TJuvDlgImage::SetTransparent(bool v)
{
    if (FTransparent == v)
        return;
    FTransparent = v;
    if (TGraphic* g = FPicture->Graphic())
        g->SetTransparent(v);
    Invalidate();
}

void TJuvDlgImage::Paint()
{
    TGraphic* g = FPicture->Graphic();
    if (!g || g->Empty())
        return;
    // Set again at each paint, because a graphic loaded after SetTransparent has not received the
    // flag yet.
    g->SetTransparent(FTransparent);
    Canvas()->Draw(0, 0, g);
}
