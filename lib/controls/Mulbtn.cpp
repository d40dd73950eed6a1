/*
 * Turns a standard button into an owner-drawn one and paints it. CreateParams selects the
 * owner-draw type, and each draw request then passes from CNDrawItem to DrawItem. That method
 * settles the state, has DrawBevel paint frame and face, and lets DrawTextA lay the caption on top
 * through FCanvas, which is set only during a request.
 */
#include "lib/controls/Mulbtn.h"

#include "lib/foundation/Juvtools.h"

TMulBtn::TMulBtn(TComponent* owner) : TButton(owner)
{
    SetControlStyle(ControlStyle() | csReflector);
    SetTabStop(true);
}

TMulBtn::~TMulBtn() = default;

void TMulBtn::CreateParams(TCreateParams& params)
{
    TButton::CreateParams(params);
    // The button type is a number in the low bits, not a set of flags, so the old type is cleared
    // first; a plain OR could merge two types into a third.
    params.Style = (params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

// Records the default state without calling the inherited method; DrawItem turns the flag into an
// outline.
void TMulBtn::SetButtonStyle(bool ADefault)
{
    if (ADefault == FIsFocused)
        return;
    FIsFocused = ADefault;
    Repaint();
}

void TMulBtn::SetStyle(TButtonStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    Invalidate();
}

void TMulBtn::SetHighlightColor(TColor value)
{
    if (value == FHighlightColor)
        return;
    FHighlightColor = value;
    Invalidate();
}

void TMulBtn::SetFaceColor(TColor value)
{
    if (value == FFaceColor)
        return;
    FFaceColor = value;
    Invalidate();
}

void TMulBtn::SetShadowColor(TColor value)
{
    if (value == FShadowColor)
        return;
    FShadowColor = value;
    Invalidate();
}

void TMulBtn::SetDkShadowColor(TColor value)
{
    if (value == FDkShadowColor)
        return;
    FDkShadowColor = value;
    Invalidate();
}

void TMulBtn::WMLButtonDblClk(TMessage& message)
{
    // An owner-drawn button would report the second click as a double click: make it a press.
    Perform(WM_LBUTTONDOWN, message.WParam, message.LParam);
}

void TMulBtn::CMEnabledChanged(TMessage&) { Invalidate(); }
void TMulBtn::CMFontChanged(TMessage&) { Invalidate(); }

void TMulBtn::CNMeasureItem(TMessage& message)
{
    auto* mis = reinterpret_cast<TMeasureItemStruct*>(message.LParam);
    mis->itemWidth = unsigned(Width());
    mis->itemHeight = unsigned(Height());
}

void TMulBtn::CNDrawItem(TMessage& message) { DrawItem(*reinterpret_cast<const TDrawItemStruct*>(message.LParam)); }

void TMulBtn::DrawItem(const TDrawItemStruct& dis)
{
    FCanvas = TCanvas::FromHandle(dis.hDC);
    // The guard refers to the member itself, so FCanvas is null again however the method ends,
    // even by an exception.
    struct TRelease {
        TCanvas*& c;
        ~TRelease() { c = nullptr; }
    } release{FCanvas};
    TCanvas* c = FCanvas;

    TRect t = ClientRect();
    TRect f = ClientRect();
    const bool down = (dis.itemState & ODS_SELECTED) != 0;
    const bool asDefault = FIsFocused || (dis.itemState & ODS_DEFAULT) != 0;
    const TMulBtnState state = !Enabled() ? mbsDisabled : down ? mbsDown : mbsUp;

    // The caption box gives up a pixel for the default outline even when none is drawn, so the
    // caption stays put when the default state changes. For a 75 by 25 client area, t is 1,1,74,24
    // either way.
    InflateRect(t, -1, -1);
    if (asDefault) {
        c->Pen()->SetColor(FDkShadowColor);
        c->Pen()->SetWidth(1);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(f);
        InflateRect(f, -1, -1);
    }

    // DrawBevel fills the face with this brush, so the colour must be set before the call.
    c->Brush()->SetColor(FFaceColor);
    c->Pen()->SetWidth(1);
    DrawBevel(c, f, state == mbsDown);
    // The bevel is already drawn, so only the caption and focus rectangle move.
    if (state == mbsDown) {
        OffsetRect(f, 1, 1);
        OffsetRect(t, 1, 1);
    }

    InflateRect(f, -3, -3);
    InflateRect(t, -3, -3);
    c->Font()->Assign(Font());
    DrawTextA(t, state);

    if (dis.itemState & ODS_FOCUS) {
        InflateRect(f, 1, 1);
        c->Pen()->SetColor(FDkShadowColor);
        c->Brush()->SetColor(FFaceColor);
        c->DrawFocusRect(f);
    }
}

void TMulBtn::DrawBevel(TCanvas* c, const TRect& f, bool down)
{
    // LineTo leaves out its end point and Rectangle its right and bottom edges, hence the uneven
    // coordinates. The highlight comes last because it covers two sides of the shadow outline.
    const int l = f.Left, t0 = f.Top, r = f.Right, b = f.Bottom;
    if (down) {
        c->Pen()->SetColor(FDkShadowColor);
        c->MoveTo(l, b);
        c->LineTo(l, t0);
        c->LineTo(r, t0);
        c->Pen()->SetColor(FShadowColor);
        c->Rectangle(l + 1, t0 + 1, r, b);
        c->Pen()->SetColor(FHighlightColor);
        c->MoveTo(l + 1, b - 1);
        c->LineTo(r - 1, b - 1);
        c->LineTo(r - 1, t0 + 1);
        return;
    }
    c->Pen()->SetColor(FDkShadowColor);
    c->MoveTo(l, b - 1);
    c->LineTo(r - 1, b - 1);
    c->LineTo(r - 1, t0);
    c->Pen()->SetColor(FShadowColor);
    c->Rectangle(l, t0, r - 1, b - 1);
    c->Pen()->SetColor(FHighlightColor);
    c->MoveTo(l, b - 1);
    c->LineTo(l, t0);
    c->LineTo(r - 1, t0);
}

void TMulBtn::DrawTextA(const TRect& Rect, TMulBtnState state)
{
    TCanvas* c = FCanvas;
    if (!c)
        return;
    c->Brush()->SetStyle(bsClear);
    const AnsiString broken = TxTools(Caption()).AutoBreak(c, Rect.Width(), 8, true);
    std::vector<AnsiString> lines;
    if (!broken.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t at = broken.find("\r\n", start);
            lines.push_back(broken.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
            if (at == AnsiString::npos)
                break;
            start = at + 2;
        }
    }
    const int h = c->TextHeight("Wg");
    // With Top 4, Bottom 44 and two lines of 13, top is (48 - 26) / 2 = 11. A block taller than
    // the box sticks out at both ends.
    const int top = (Rect.Top + Rect.Bottom - int(lines.size()) * h) / 2;
    const TColor fontColor = c->Font()->Color();
    for (size_t i = 0; i < lines.size(); ++i) {
        TRect box(Rect.Left, top + int(i) * h, Rect.Right, top + int(i + 1) * h);
        // Disabled text looks engraved: the light copy, one pixel down and right, must come before
        // the dark one or it would cover it.
        if (state == mbsDisabled) {
            TRect shifted = box;
            OffsetRect(shifted, 1, 1);
            c->Font()->SetColor(clBtnHighlight);
            DrawText(c->Handle(), lines[i], -1, &shifted, DT_SINGLELINE | DT_CENTER);
            c->Font()->SetColor(clBtnShadow);
        } else {
            c->Font()->SetColor(fontColor);
        }
        DrawText(c->Handle(), lines[i], -1, &box, DT_SINGLELINE | DT_CENTER);
    }
    c->Font()->SetColor(fontColor);
}
