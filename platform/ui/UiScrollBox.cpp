/*
 * Keeps two scroll bars, the scroll position and the places of the child controls in step. An
 * event filter notices changes of the child windows and has the range measured again; the bars
 * then get range, page and position, and the position is clamped to fit. Bar messages and the
 * wheel end in ScrollTo, which moves the children themselves. Both paths set FBusy, so that the
 * moves and resizes they cause do not start them again.
 */
#include "platform/ui/UiScrollBox.h"

#include <algorithm>

#include <QEvent>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiScroll.h"

namespace {
constexpr int kLineStep = 8; // pixels per arrow click
} // namespace

/// Watches the box's window for child windows coming and going, and the child windows for
/// moves, resizes, showing and hiding; each of them updates the box's scroll bars.
class TScrollBoxWatch : public QObject {
public:
    explicit TScrollBoxWatch(TScrollBox* box) : box(box)
    {
        box->Private()->widget->installEventFilter(this);
    }
    TScrollBox* box;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        QWidget* window = box->Private()->widget;
        switch (e->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // The children carry this filter too, so their own children coming and going must be
            // told apart from the box's.
            if (watched != window)
                break;
            if (auto* child = dynamic_cast<TUiWidget*>(static_cast<QChildEvent*>(e)->child())) {
                if (e->type() == QEvent::ChildAdded)
                    child->installEventFilter(this);
                else
                    child->removeEventFilter(this);
                Changed();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched != window)
                Changed();
            break;
        default: break;
        }
        return false;
    }

private:
    void Changed()
    {
        if (!box->FBusy)
            box->UpdateScrollBars();
    }
};

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner)
{
    SetClickFocus(false);
    SetBounds(0, 0, 185, 41);
    InitializeFlatSB(Handle());
    FWatch = std::make_unique<TScrollBoxWatch>(this);
}

TScrollBox::~TScrollBox()
{
    Private()->widget->removeEventFilter(FWatch.get());
    // The children go after this destructor; their windows must not call back.
    FBusy = true;
}

int TScrollBox::ClientWidth() const
{
    return std::max(0, TWinControl::ClientWidth() - FlatSB_ReservedSize(Handle()).cx);
}

int TScrollBox::ClientHeight() const
{
    return std::max(0, TWinControl::ClientHeight() - FlatSB_ReservedSize(Handle()).cy);
}

void TScrollBox::UpdateScrollBars()
{
    if (FBusy)
        return;
    FBusy = true;
    struct TDone {
        bool& busy;
        ~TDone() { busy = false; }
    } done{FBusy};
    TSize range;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        // Aligned children count neither here nor in the moves of ScrollTo.
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Adding FPos undoes the scrolling: a child 200 wide at Left -30 in a box scrolled by 30
        // still reaches to 200.
        range.cx = std::max(range.cx, c->Left() + c->Width() + FPos.X);
        range.cy = std::max(range.cy, c->Top() + c->Height() + FPos.Y);
    }
    FRange = range;
    // A bar that shows narrows the client area across: a second round settles both bars.
    for (int round = 0; round < 2; ++round)
        for (int bar : {SB_HORZ, SB_VERT}) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            // The maximum is inclusive: a range of 200 pixels runs 0 .. 199, and an empty one
            // gives -1.
            si.nMax = (bar == SB_HORZ ? range.cx : range.cy) - 1;
            // Read anew for each bar, since the bar set just before may have changed the client
            // size.
            si.nPage = unsigned(bar == SB_HORZ ? ClientWidth() : ClientHeight());
            si.nPos = bar == SB_HORZ ? FPos.X : FPos.Y;
            FlatSB_SetScrollInfo(Handle(), bar, &si, true);
        }
    // The bars lie over the children.
    ui_detail::RaiseFlatScrollBars(Handle());
    // ScrollTo returns at once while FBusy is set, so the flag is cleared first. The call pulls
    // the position back when the range has shrunk: 300 becomes 200 for a range of 400 and a client
    // width of 200.
    FBusy = false;
    ScrollTo(FPos.X, FPos.Y);
}

void TScrollBox::ScrollTo(int x, int y)
{
    if (FBusy)
        return;
    x = std::clamp(x, 0, std::max(0, FRange.cx - ClientWidth()));
    y = std::clamp(y, 0, std::max(0, FRange.cy - ClientHeight()));
    // Old minus new: scrolling from 0 to 30 gives -30, which moves the children left.
    const int dx = FPos.X - x, dy = FPos.Y - y;
    if (dx == 0 && dy == 0)
        return;
    FBusy = true;
    struct TDone {
        bool& busy;
        ~TDone() { busy = false; }
    } done{FBusy};
    FPos = {x, y};
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Hidden children move as well, so that they are in the right place when shown again.
        if (c->Align() == alNone)
            c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    FlatSB_SetScrollPos(Handle(), SB_HORZ, x, true);
    FlatSB_SetScrollPos(Handle(), SB_VERT, y, true);
}

void TScrollBox::ScrollMessage(int bar, unsigned code, int trackPos)
{
    const int pos = bar == SB_HORZ ? FPos.X : FPos.Y;
    const int page = bar == SB_HORZ ? ClientWidth() : ClientHeight();
    const int range = bar == SB_HORZ ? FRange.cx : FRange.cy;
    int to = pos;
    switch (code) {
    case SB_LINEUP: to = pos - kLineStep; break;
    case SB_LINEDOWN: to = pos + kLineStep; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = trackPos; break;
    case SB_TOP: to = 0; break;
    // ScrollTo clamps this: a range of 500 with a client size of 200 ends at 300.
    case SB_BOTTOM: to = range; break;
    default: return;
    }
    if (bar == SB_HORZ)
        SetHorzPosition(to);
    else
        SetVertPosition(to);
}

bool TScrollBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    if (TWinControl::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    const bool vertical = FRange.cy > ClientHeight() && !shift.Contains(ssShift);
    // With Shift held, a box without horizontal overflow leaves the wheel unhandled even if it
    // could scroll vertically.
    if (!vertical && FRange.cx <= ClientWidth())
        return false;
    // A notch is 120, which gives -24 pixels: three lines towards the top or left.
    const int step = -wheelDelta * 3 * kLineStep / 120;
    if (vertical)
        SetVertPosition(FPos.Y + step);
    else
        SetHorzPosition(FPos.X + step);
    return true;
}

void TScrollBox::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int bar = message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        SCROLLINFO si;
        // The message carries only 16 bits of the position; the scroll info holds it as a full
        // int.
        si.fMask = SIF_TRACKPOS;
        FlatSB_GetScrollInfo(Handle(), bar, &si);
        ScrollMessage(bar, unsigned(message.WParam & 0xFFFF), si.nTrackPos);
        break;
    }
    case WM_SIZE:
        TWinControl::Dispatch(message);
        // A WM_SIZE sent because a bar appears during an update finds FBusy set and stops there.
        UpdateScrollBars();
        break;
    default: TWinControl::Dispatch(message); break;
    }
}
