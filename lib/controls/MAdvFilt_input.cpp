// The filter-chip panel's mouse handling: hit tests, the hot chip and its hint, the mouse
// capture with the wheel redirection, presses on chips and crosses, the pressed look, and the
// chip menu filled by the host.

#include <algorithm>

#include "lib/controls/MAdvFilt.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiStdCtrls.h"

// Left and top belong to the rectangle, right and bottom do not: 10..20 takes in 10 to 19, so two
// touching rectangles never both claim a point.
bool TMAdvFilterPanel::RectHit(int x, int y, const TRect& r)
{
    return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}

bool TMAdvFilterPanel::TestPanelHit(int x, int y) const
{
    if (!Alive() || !RectHit(x, y, ClientRect()))
        return false;
    // A point under the editor, another child or a window on top is not on the panel.
    return UiFindControlAtPoint(ClientToScreen({x, y})) == this;
}

// Takes client coordinates and returns the chip's index, or -1. Chip rectangles are kept in total
// coordinates, which do not change with scrolling, so the point is converted once and the parts
// are compared with tx and ty.
int TMAdvFilterPanel::TestBtnHit(int x, int y, bool& partlyHidden, TMFilterButtonPart& part) const
{
    part = fbpNone;
    partlyHidden = false;
    if (!TestPanelHit(x, y))
        return -1;
    int tx = x, ty = y;
    ClientPoint2TotalPoint(tx, ty);
    int index = -1;
    for (int i = 0; i < FButtons->Count(); ++i)
        if (RectHit(tx, ty, Chip(i)->FRect)) {
            index = i;
            break;
        }
    if (index < 0)
        return -1;
    const TMFilterButton* b = Chip(index);
    TRect cr = b->FRect;
    TotalRect2ClientRect(cr);
    const int ch = ClientHeight();
    // Hidden means cut off at one end while the other end has room to move, with a pixel of
    // tolerance. In a panel 100 high, chips at -10..14 and 80..104 count; one at -10..110 does
    // not, since scrolling could not show it whole.
    partlyHidden = (cr.Top < -1 && cr.Bottom < ch - 1) || (cr.Top > 1 && cr.Bottom > ch + 1);

    TRect shortcut, picture, caption, text, close;
    RecalculateBtnParts(shortcut, picture, caption, text, close, b);
    const TRect& r = b->FRect;
    // The parts at the chip's ends reach out to 2 pixels from its edge; a point beyond hits nothing.
    auto endPart = [&](TRect p, bool right, TMFilterButtonPart which) {
        // Only the outer side is stretched: in a chip at 0..100, a cross at 77..95 reacts from 77
        // to 97. This makes small parts easier to hit.
        if (right)
            p.Right = std::max(p.Right, r.Right - 2);
        else
            p.Left = std::min(p.Left, r.Left + 2);
        p.Top = std::min(p.Top, r.Top + 2);
        p.Bottom = std::max(p.Bottom, r.Bottom - 2);
        // A point on the outer rim gives -1 for the whole chip, not just for the part, so a press
        // there does nothing.
        if (!RectHit(tx, ty, p))
            return -1;
        part = which;
        return index;
    };
    // The tests go from the ends inwards and look at one side only, so each relies on those before
    // it. The picture test, for one, takes in the gap after the shortcut because the shortcut's
    // points have already been dealt with.
    if (!IsRectNull(close) && tx >= close.Left)
        return endPart(close, true, fbpClose);
    if (!IsRectNull(shortcut) && tx < shortcut.Right)
        return endPart(shortcut, false, fbpShortcut);
    if (!IsRectNull(picture) && tx < picture.Right)
        return endPart(picture, false, fbpPicture);
    if (RectHit(tx, ty, shortcut))
        part = fbpShortcut;
    else if (RectHit(tx, ty, text))
        part = fbpText;
    else if (RectHit(tx, ty, caption))
        part = fbpCaption;
    // A point between the parts still returns the chip, with part left at fbpNone; MouseDown
    // treats that as a press on the chip itself.
    return index;
}

void TMAdvFilterPanel::SetHighlightedBtn(int index, bool onCross)
{
    // Bringing every invalid index to one form keeps the comparison below from seeing a change
    // between two ways of saying "no chip".
    if (!ValidIndex(index)) {
        index = -1;
        onCross = false;
    }
    const bool changed = index != FHotBtn || onCross != FHotOnCross;
    if (changed) {
        const int old = FHotBtn;
        // The new state is stored before either chip is invalidated, so the repaint of both uses
        // it. InvalidateBtn ignores an index of -1.
        FHotBtn = index;
        FHotOnCross = onCross;
        InvalidateBtn(old);
        InvalidateBtn(index);
    }
    if (index >= 0 && changed) {
        SetHint(onCross ? FCloseFilterHint : Chip(index)->FHint);
        // Cancelling the hint takes away one that still shows the text of the previous chip or
        // cross.
        UiCancelHint();
    } else if (index < 0 && !Hint().empty()) {
        SetHint("");
        UiCancelHint();
    }
}

void TMAdvFilterPanel::BeginBetterMouseCapture()
{
    // With the capture, mouse moves keep arriving after the pointer has left the panel, which is
    // how MouseMove notices the leaving and cleans up.
    if (!MouseCapture())
        SetMouseCapture(true);
    // Only while a scroll bar is really shown: the bars' Visible flag alone says they may show.
    const bool canScroll = CanWheelUpOrDown() &&
                           (VertScrollBar()->IsScrollBarVisible() || HorzScrollBar()->IsScrollBarVisible());
    // The owner test stops the panel from saving its own hook as the previous one, which would
    // make MyOnMessage call itself without end.
    if (Application() && FSmartMouseWheel && canScroll && UiGetAppMessageHook().Owner != this) {
        FPrevHook = UiGetAppMessageHook();
        FHookInstalled = true;
        TUiAppMessageHook hook;
        hook.Owner = this;
        hook.Handler = [this](TUiAppMessage& m, bool& handled) { MyOnMessage(m.Msg, handled); };
        UiSetAppMessageHook(std::move(hook));
    }
}

void TMAdvFilterPanel::MyOnMessage(TMessage& message, bool& handled)
{
    if (message.Msg == WM_MOUSEWHEEL) {
        // While the hook is in place, the wheel scrolls this panel even if another control has the
        // focus; marking the message handled keeps it from going there as well.
        Perform(WM_MOUSEWHEEL, message.WParam, message.LParam);
        handled = true;
        return;
    }
    if (FPrevHook.Handler) {
        TUiAppMessage m;
        m.Msg = message;
        FPrevHook.Handler(m, handled);
        // The earlier hook worked on a copy, so any change it made to the message is copied back.
        message = m.Msg;
    }
}

void TMAdvFilterPanel::EndBetterMouseCapture(bool keepCapture)
{
    // Puts the previous hook back only while this panel's hook is the current one, so a hook set
    // later by another owner is not overwritten.
    if (UiGetAppMessageHook().Owner == this) {
        UiSetAppMessageHook(std::move(FPrevHook));
        FPrevHook = {};
    }
    FHookInstalled = false;
    if (!keepCapture && MouseCapture())
        SetMouseCapture(false);
    SetHighlightedBtn(-1, false);
}

void TMAdvFilterPanel::MouseMove(TShiftState shift, int x, int y)
{
    TMAutoScrollingControl::MouseMove(shift, x, y);
    // With the mouse captured this also runs for points outside the panel or over a window on top
    // of it. The entry point of -1, -1 stands for "not over a chip yet".
    if (!TestPanelHit(x, y)) {
        EndBetterMouseCapture(false);
        FEntryPoint = {-1, -1};
        if (Alive())
            SetHighlightedBtn(-1, false);
        return;
    }
    BeginBetterMouseCapture();
    bool partlyHidden = false;
    TMFilterButtonPart part = fbpNone;
    int i = TestBtnHit(x, y, partlyHidden, part);
    if (i < 0) {
        FEntryPoint = {-1, -1};
    } else {
        if (FEntryPoint.X == -1 && FEntryPoint.Y == -1)
            FEntryPoint = {x, y};
        const int dx = x - FEntryPoint.X, dy = y - FEntryPoint.Y;
        // A chip lights up only after the pointer has really moved over it, not when the chip
        // comes to lie under a resting pointer. A step of 1, 1 gives 2 and stays cold; 2, 0 gives
        // 4 and makes the chip hot.
        if (dx * dx + dy * dy <= 2)
            i = -1;
    }
    SetHighlightedBtn(i, part == fbpClose);
}

void TMAdvFilterPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TMAutoScrollingControl::MouseDown(button, shift, x, y);
    SetHighlightedBtn(-1, false);
    if (!Alive()) {
        EndBetterMouseCapture(false);
        return;
    }
    if (button != mbLeft && button != mbRight)
        return;
    if (!TestPanelHit(x, y)) {
        EndBetterMouseCapture(false);
        return;
    }
    bool partlyHidden = false;
    TMFilterButtonPart part = fbpNone;
    const int i = TestBtnHit(x, y, partlyHidden, part);
    TMFilterButton* chip = Chip(i);
    // The capture is released before the host opens its menu. Without a handler, MouseMove sets
    // the capture and the hot look up again.
    if (button == mbRight) {
        EndBetterMouseCapture(false);
        if (OnFilterPanelMenuPopup)
            OnFilterPanelMenuPopup(this, chip, x, y);
        else
            MouseMove(shift, x, y);
        return;
    }
    if (!chip)
        return;
    // A press on a chip that is cut off only scrolls it into view; it takes another press to use
    // it.
    if (partlyHidden) {
        ScrollBtnInView(i);
        return;
    }
    EndBetterMouseCapture(false);
    // The cross is tested before FEditable, so an editable chip can be closed by its cross as
    // well.
    if (part == fbpClose)
        CloseChip(i, chip);
    else if (chip->FEditable)
        SetFilterEdit(i, false, false);
    else
        ClickChip(i, chip);
}

void TMAdvFilterPanel::ClickChip(int index, TMFilterButton* chip)
{
    if (chip->FEditable) {
        SetFilterEdit(index, false, false);
        return;
    }
    // Closing the editor comes before the click event, so the host has already been told of the
    // edit's end when it handles the click.
    EmulateBtnClick(index, false, true);
    SetFilterEdit(-1, false, false);
    // The handler may free the chip; nothing touches it afterwards.
    if (OnFilterButtonClick)
        OnFilterButtonClick(this, chip);
}

void TMAdvFilterPanel::CloseChip(int index, TMFilterButton* chip)
{
    EmulateBtnClick(index, true, true);
    SetFilterEdit(-1, false, false);
    // The chip is not removed here: that is up to the handler.
    if (OnFilterButtonClose)
        OnFilterButtonClose(this, chip);
}

// Blocks the calling thread, so no message is processed during the pause.
void TMAdvFilterPanel::PauseForPressedLook(unsigned ms) { Sleep(ms); }

void TMAdvFilterPanel::EmulateBtnClick(int index, bool onCross, bool update)
{
    if (!Alive() || !ValidIndex(index))
        return;
    // The release is set up before the pressed state, so the state is also cleared when painting
    // raises. With update false, the released look waits for the next regular paint.
    TScopeExit release([this, index, update] {
        FPressedBtn = -1;
        FPressedOnCross = false;
        InvalidateBtn(index);
        if (update)
            TControl::Update();
    });
    FPressedBtn = index;
    FPressedOnCross = onCross;
    InvalidateBtn(index);
    // Paints at once; an ordinary invalidation would be handled only after the pause, and the
    // pressed look would never be seen.
    TControl::Update();
    PauseForPressedLook(100);
}

bool TMAdvFilterPanel::ShowBtnMenu(TMFilterButton* chip)
{
    FBtnMenu.reset();
    FBtnMenuChip = nullptr;
    // Zero makes BtnMenuMeasureItem measure the new menu's captions.
    FBtnMenuWidest = 0;
    if (!WindowCreated() || ComponentState().Contains(csLoading) || !chip || !OnGetBtnMenuItem)
        return false;
    FBtnMenuChip = chip;
    bool end = true;
    int value = 0;
    AnsiString text;
    for (int idx = 0;; ++idx) {
        // Set again before each call, so a handler that does not touch it ends the list: one that
        // clears it for 0 and 1 only gives two items.
        end = true;
        OnGetBtnMenuItem(this, chip, idx, end, value, text);
        if (end)
            break;
        // The menu is created along with its first item, so a null menu below means that the host
        // offered none, and the open editor is left alone.
        if (!FBtnMenu) {
            FBtnMenu = std::make_unique<TPopupMenu>(nullptr);
            FBtnMenu->SetAutoPopup(false);
            FBtnMenu->SetOwnerDraw(true);
        }
        auto* item = new TMenuItem(nullptr);
        item->SetName("MIFilterItem" + IntToStr(idx));
        item->SetEnabled(true);
        item->SetCaption(text);
        // The host's value travels in the tag and comes back through BtnMenuItemClick.
        item->SetTag(value);
        item->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { BtnMenuMeasureItem(s, c, w, h); };
        item->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool sel) { BtnMenuDrawItem(s, c, r, sel); };
        item->OnClick = [this](TObject* s) { BtnMenuItemClick(s); };
        FBtnMenu->Items()->Add(item);
    }
    if (!FBtnMenu)
        return false;
    SetFilterEdit(-1, false, false);
    const int index = chip->Index();
    if (ValidIndex(index) && ScrollInView(chip->FRect))
        TControl::Update();
    // Converted only after the scrolling, which changes where the chip lies in the client area.
    TRect r = chip->FRect;
    TotalRect2ClientRect(r);
    PopupMenuAtClientPoint(FBtnMenu.get(), r.Left, r.Bottom, true);
    return true;
}

void TMAdvFilterPanel::PopupMenuAtClientPoint(TPopupMenu* menu, int x, int y, bool)
{
    // The platform has no menu styling to take out, so `unstyled` changes nothing here.
    if (!WindowCreated() || !menu)
        return;
    // Keeps the menu's corner inside the panel: in a panel 50 high, a chip ending at 60 opens it
    // at 49. The outer max gives 0 when the client area is empty.
    x = std::max(std::min(x, ClientWidth() - 1), 0);
    y = std::max(std::min(y, ClientHeight() - 1), 0);
    const TPoint p = ClientToScreen({x, y});
    menu->Popup(p.X, p.Y);
}

void TMAdvFilterPanel::BtnMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height)
{
    width = height = 6;
    if (!sender || !IsNameOfObjectParentClass(sender, "TMenuItem", true))
        return;
    canvas->Font()->Assign(FMenuFont.get());
    height = std::max(canvas->TextHeight("Wg") + 5, 6);
    // The first item to be measured measures all captions, so every item gets the same width. The
    // floor of 1 below marks the work as done even when all captions are empty.
    if (FBtnMenuWidest == 0 && FBtnMenu) {
        for (int i = 0; i < FBtnMenu->Items()->Count(); ++i)
            SizeOrPaintBtnMenuItem(FBtnMenu->Items()->Items(i), canvas, TRect(0, 0, width, height), false, false);
        if (FBtnMenuWidest <= 0)
            FBtnMenuWidest = 1;
    }
    width = FBtnMenuWidest + 5;
}

void TMAdvFilterPanel::BtnMenuDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected)
{
    if (!sender || !IsNameOfObjectParentClass(sender, "TMenuItem", true))
        return;
    canvas->Font()->Assign(FMenuFont.get());
    SizeOrPaintBtnMenuItem(static_cast<TMenuItem*>(sender), canvas, rect, true, selected);
}

int TMAdvFilterPanel::SizeOrPaintBtnMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint,
                                             bool selected)
{
    if (paint) {
        canvas->Brush()->SetColor(selected ? JuvShiftColor(FMenuColor, FFocusColor, 20, 0) : FMenuColor);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(rect);
    }
    // Centres the text line: a row of 21 with text 16 high gives an offset of 2.
    const int offset = (rect.Height() - canvas->TextHeight("Wg")) / 2;
    int textWidth;
    if (paint) {
        textWidth = FBtnMenuWidest;
        // Plain text: an "&" shows as itself.
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(rect.Left + 3, rect.Top + offset, item->Caption());
        canvas->Brush()->SetStyle(bsSolid);
    } else {
        textWidth = canvas->TextWidth(item->Caption());
        // The measuring pass works through this side effect; the paint pass only reads the result.
        FBtnMenuWidest = std::max(FBtnMenuWidest, textWidth);
    }
    return 3 + textWidth + 3;
}

void TMAdvFilterPanel::BtnMenuItemClick(TObject* sender)
{
    if (!FBtnMenuChip || !sender || !IsNameOfObjectParentClass(sender, "TMenuItem", true) || !OnBtnMenuItemClick)
        return;
    bool found = false;
    // The chip may have been deleted while the menu was open, so its pointer is compared with the
    // living chips before it is passed on.
    for (int i = 0; i < FButtons->Count() && !found; ++i)
        found = Chip(i) == FBtnMenuChip;
    if (!found)
        return;
    OnBtnMenuItemClick(this, FBtnMenuChip, int(static_cast<TMenuItem*>(sender)->Tag()));
}
