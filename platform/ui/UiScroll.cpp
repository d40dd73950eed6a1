// Flat scroll bars on Qt: two QScrollBar children of the window, laid along its right and bottom
// edges, whose user actions come back to the window as scroll messages.

#include "platform/ui/UiScroll.h"

#include <algorithm>
#include <map>

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiScreen.h"

using namespace ui_detail;

namespace {

// One bar of a window. The scroll info is the position that counts and is kept while the bar is
// hidden; the Qt widget follows it, is made when the bar first shows and is only hidden
// afterwards.
struct TBarState {
    SCROLLINFO info;
    bool shown = false;
    int thickness = 0; // 0: the system metric
    QScrollBar* widget = nullptr;
};

class TFlatBars;
// Finds a window's bars by its handle. The map does not own them: the Qt parent does, and the
// destructor takes the entry out.
std::map<HWND, TFlatBars*> g_bars;

/// A window's scroll bar drawn as the system's: a light track, a darker thumb that stands where
/// the window is scrolled, and an arrow at each end. The parts lie where the style lays them
/// out, so that clicks find what is drawn; every paint draws the whole bar.
class TFlatScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        auto part = [&](QStyle::SubControl sc) {
            return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this);
        };
        // A bar with nothing to scroll is drawn without a thumb and with grey arrows.
        const bool enabled = isEnabled() && maximum() > minimum();
        const bool down = isSliderDown();
        // The part the mouse holds down is sunken; the part it only hovers over is not marked.
        const QStyle::SubControls pressed =
            !down && (opt.state & QStyle::State_Sunken) ? opt.activeSubControls : QStyle::SubControls();
        QPainter p(this);
        p.fillRect(rect(), ToQColor(clBtnFace));
        for (QStyle::SubControl sc : {QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage})
            if (pressed & sc)
                p.fillRect(part(sc), ToQColor(cl3DLight));
        if (enabled) {
            const QRect thumb = part(QStyle::SC_ScrollBarSlider).adjusted(1, 1, -1, -1);
            p.fillRect(thumb, ToQColor(down ? clBtnShadow : clScrollBar));
        }
        const bool vertical = orientation() == Qt::Vertical;
        for (QStyle::SubControl sc : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
            const QRect r = part(sc);
            if (pressed & sc)
                p.fillRect(r, ToQColor(cl3DLight));
            // A filled triangle pointing away from the thumb's track.
            const int s = std::max(2, std::min(r.width(), r.height()) / 4);
            // The triangle is 2s wide and s high: an arrow box of 17 by 17 gives s = 4, so 8 by 4
            // pixels. The sign turns its tip down or right for AddLine, up or left for SubLine.
            const QPointF c = QRectF(r).center();
            const double sign = sc == QStyle::SC_ScrollBarAddLine ? 1 : -1;
            QPolygonF tri;
            if (vertical)
                tri << QPointF(c.x() - s, c.y() - sign * s / 2.0) << QPointF(c.x() + s, c.y() - sign * s / 2.0)
                    << QPointF(c.x(), c.y() + sign * s / 2.0);
            else
                tri << QPointF(c.x() - sign * s / 2.0, c.y() - s) << QPointF(c.x() - sign * s / 2.0, c.y() + s)
                    << QPointF(c.x() + sign * s / 2.0, c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(enabled ? clBtnText : clGrayText));
            p.drawPolygon(tri);
        }
    }
};

/// The flat bars of one window; a child object of its widget, gone with it.
class TFlatBars : public QObject {
public:
    TFlatBars(HWND wnd, QWidget* widget) : QObject(widget), wnd(wnd), widget(widget)
    {
        g_bars[wnd] = this;
        widget->installEventFilter(this);
    }
    ~TFlatBars() override
    {
        auto it = g_bars.find(wnd);
        // The constructor overwrites an entry with the same handle, so only an entry that still
        // points here is removed.
        if (it != g_bars.end() && it->second == this)
            g_bars.erase(it);
    }

    HWND wnd;
    QWidget* widget;
    TBarState bars[2]; // SB_HORZ, SB_VERT
    // Values as FlatSB_SetScrollProp stored them; of these only the two thickness properties
    // change the bars.
    std::map<unsigned, intptr_t> props;
    unsigned styleBits = 0;
    // How many WM_SIZE messages sent by Sync are being handled inside one another.
    int sizeDepth = 0;
    bool adjusting = false; // the bar is being moved back to the window's position
    QWidget* corner = nullptr; // between the two bars while both show; a child of the widget

    int Thickness(int bar) const
    {
        const int t = bars[bar].thickness;
        if (t > 0)
            return t;
        return GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
    }

    // Space the shown bars take from the window: cx is the width of the vertical bar, cy the
    // height of the horizontal one, and a hidden bar takes nothing.
    TSize Reserved() const
    {
        return {bars[SB_VERT].shown ? Thickness(SB_VERT) : 0, bars[SB_HORZ].shown ? Thickness(SB_HORZ) : 0};
    }

    // Lays the bars along the edges, each stopping short of the other. In a widget of 400 by 300
    // with both bars 17 thick, the vertical one stands at x = 383 and is 283 high, the horizontal
    // one at y = 283 and is 383 wide, and the corner fills the 17 by 17 square at (383, 283).
    void Place()
    {
        const TSize r = Reserved();
        const int w = widget->width(), h = widget->height();
        if (QScrollBar* v = bars[SB_VERT].widget)
            v->setGeometry(w - r.cx, 0, r.cx, h - r.cy);
        if (QScrollBar* hz = bars[SB_HORZ].widget)
            hz->setGeometry(0, h - r.cy, w - r.cx, r.cy);
        // The square where the two bars meet is the window's own, as the bars are: the child
        // windows that reach under it do not show there.
        const bool both = bars[SB_VERT].shown && bars[SB_HORZ].shown;
        if (both && !corner) {
            corner = new QWidget(widget);
            corner->setAutoFillBackground(true);
            QPalette palette = corner->palette();
            palette.setColor(QPalette::Window, ToQColor(clBtnFace));
            corner->setPalette(palette);
        }
        if (corner) {
            corner->setGeometry(w - r.cx, h - r.cy, r.cx, r.cy);
            corner->setVisible(both);
        }
        Raise();
    }

    /// The bars and their corner lie over the window's child windows.
    void Raise()
    {
        for (TBarState& b : bars)
            if (b.widget && b.shown)
                b.widget->raise();
        if (corner && corner->isVisible())
            corner->raise();
    }

    /// Brings the Qt bar in line with the scroll info.
    void Sync(int bar)
    {
        TBarState& s = bars[bar];
        const SCROLLINFO& i = s.info;
        const int page = int(i.nPage);
        // With a page size the bar shows only when the range holds more than one page: 0 to 99 is
        // 100 positions, so a page of 100 hides it and a page of 99 shows it. Without a page size
        // a non-empty range is enough.
        const bool show = page > 0 ? (i.nMax - i.nMin + 1 > page) : (i.nMax > i.nMin);
        if (show && !s.widget) {
            s.widget = new TFlatScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, widget);
            s.widget->setFocusPolicy(Qt::NoFocus);
            QObject::connect(s.widget, &QScrollBar::actionTriggered, this,
                             [this, bar](int action) { Action(bar, action); });
            // The end of a drag is told in two messages: the last position tracked, then the end
            // of scrolling.
            QObject::connect(s.widget, &QScrollBar::sliderReleased, this, [this, bar] {
                Send(bar, SB_THUMBPOSITION, bars[bar].info.nTrackPos);
                Send(bar, SB_ENDSCROLL, 0);
            });
        }
        if (s.widget) {
            const QSignalBlocker block(s.widget);
            // The Qt maximum is the position at which the last page begins: range 0 to 99 with
            // page 10 gives 90. It never falls below nMin, whatever the page size.
            s.widget->setRange(i.nMin, std::max(i.nMin, i.nMax - std::max(page, 1) + 1));
            s.widget->setPageStep(std::max(page, 1));
            // During a drag the thumb belongs to the user, so a position set meanwhile is stored
            // but does not move it.
            if (!s.widget->isSliderDown())
                s.widget->setValue(i.nPos);
        }
        if (show == s.shown)
            return;
        // Set before Place, which reads it through Reserved to share out the space.
        s.shown = show;
        if (s.widget)
            s.widget->setVisible(show);
        Place();
        // The client area changed: the window hears of it at once. A runaway chain of bars
        // appearing and vanishing stops after a few rounds.
        if (sizeDepth < 8) {
            // The WM_SIZE handler may set scroll info again and so come back into Sync. The guard
            // object lowers the count when the block is left, by an exception too.
            ++sizeDepth;
            struct TDepth {
                int& n;
                ~TDepth() { --n; }
            } depth{sizeDepth};
            if (TWinControl* c = LookupWindow(wnd))
                c->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(unsigned(widget->width()), unsigned(widget->height())));
        }
    }

    // Sends a scroll message with the code in the low word and the position in the high word. Only
    // 16 bits of the position fit: 70000 arrives as 4464, while nTrackPos in the scroll info keeps
    // a tracked position whole.
    void Send(int bar, unsigned code, int pos)
    {
        TWinControl* c = LookupWindow(wnd);
        if (!c)
            return;
        const uintptr_t w = (uintptr_t(uint16_t(pos)) << 16) | code;
        // An exception from the window's handler is dealt with here, so that it does not pass
        // through Qt's signal delivery.
        try {
            c->Perform(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, w, 0);
        } catch (...) {
            HandleCurrentException(c);
        }
    }

    // Turns a user action on the Qt bar into a scroll message. Qt emits actionTriggered after
    // moving the slider position but before taking it over as the value, so the position can still
    // be corrected here.
    void Action(int bar, int action)
    {
        TBarState& s = bars[bar];
        // Putting the slider back can itself trigger a move action; without the adjusting flag it
        // would reach the window as SB_THUMBTRACK.
        if (!s.widget || adjusting)
            return;
        const int slider = s.widget->sliderPosition();
        unsigned code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        if (code == SB_THUMBTRACK) {
            // Stored before sending, so that the handler can read the position in full with
            // FlatSB_GetScrollInfo. The thumb is not put back during tracking and stays under the
            // mouse.
            s.info.nTrackPos = slider;
            Send(bar, code, slider);
            return;
        }
        // Sent before the slider is corrected, because the handler may set a new nPos.
        Send(bar, code, 0);
        // The window decides where the bar stands.
        auto it = g_bars.find(wnd);
        if (it != g_bars.end() && it->second == this && s.widget) {
            adjusting = true;
            // Qt's own step is replaced by the stored position. From 10, Qt steps to 11; if the
            // handler sets 13 the bar goes to 13, and if it sets nothing the bar returns to 10.
            s.widget->setSliderPosition(s.info.nPos);
            adjusting = false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == widget && e->type() == QEvent::Resize)
            Place();
        // The event is only watched; the widget still handles it.
        return false;
    }
};

// Finds the bars of a window and, when create is true, makes them for a window that has none; null
// when the handle is no known window. The functions that change something pass true, those that
// only read pass false and leave no object behind.
TFlatBars* Bars(HWND wnd, bool create)
{
    auto it = g_bars.find(wnd);
    if (it != g_bars.end())
        return it->second;
    if (!create)
        return nullptr;
    TWinControl* c = LookupWindow(wnd);
    if (!c)
        return nullptr;
    // Not a leak: the object enters itself in g_bars and belongs to the window's widget.
    return new TFlatBars(wnd, c->Private()->widget);
}

// Guards the index into the two-element bars array; SB_CTL and SB_BOTH are refused.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

} // namespace

// May be called again for the same window, which keeps its bars as they are. The setters below
// make the bars too, so they do not depend on this call.
bool InitializeFlatSB(HWND wnd) { return Bars(wnd, true) != nullptr; }

bool FlatSB_SetScrollProp(HWND wnd, unsigned index, intptr_t value, bool)
{
    TFlatBars* b = Bars(wnd, true);
    if (!b)
        return false;
    b->props[index] = value;
    // A thickness of zero or less brings back the system metric (see Thickness).
    if (index == WSB_PROP_CXVSCROLL || index == WSB_PROP_CYHSCROLL) {
        const int bar = index == WSB_PROP_CXVSCROLL ? SB_VERT : SB_HORZ;
        if (b->bars[bar].thickness != int(value)) {
            b->bars[bar].thickness = int(value);
            b->Place();
        }
    }
    return true;
}

// Knows only what was set: a bar at its default thickness has no stored value, and the answer is
// false.
bool FlatSB_GetScrollProp(HWND wnd, unsigned index, intptr_t* value)
{
    TFlatBars* b = Bars(wnd, false);
    if (!b || !value)
        return false;
    auto it = b->props.find(index);
    *value = it == b->props.end() ? 0 : it->second;
    return it != b->props.end();
}

// Takes over only the fields named in fMask and returns the position stored afterwards; the others
// keep their earlier values.
int FlatSB_SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, bool)
{
    TFlatBars* b = Bars(wnd, true);
    if (!b || !info || !ValidBar(bar))
        return 0;
    SCROLLINFO& s = b->bars[bar].info;
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    if (info->fMask & SIF_TRACKPOS)
        s.nTrackPos = info->nTrackPos;
    // May show or hide the bar and so run the window's WM_SIZE handler before this function
    // returns.
    b->Sync(bar);
    return s.nPos;
}

// Fills only the fields the caller names in fMask; on false nothing in info is changed.
bool FlatSB_GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info)
{
    TFlatBars* b = Bars(wnd, false);
    if (!b || !info || !ValidBar(bar))
        return false;
    const SCROLLINFO& s = b->bars[bar].info;
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = s.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s.nTrackPos;
    return true;
}

// A window without bars also answers 0, which cannot be told from a bar standing at 0.
int FlatSB_GetScrollPos(HWND wnd, int bar)
{
    TFlatBars* b = Bars(wnd, false);
    return b && ValidBar(bar) ? b->bars[bar].info.nPos : 0;
}

// Returns the position before the change, unlike FlatSB_SetScrollInfo. Sync is not needed, since
// whether a bar shows depends on its range and page, not on its position.
int FlatSB_SetScrollPos(HWND wnd, int bar, int pos, bool)
{
    TFlatBars* b = Bars(wnd, true);
    if (!b || !ValidBar(bar))
        return 0;
    const int old = b->bars[bar].info.nPos;
    b->bars[bar].info.nPos = pos;
    b->bars[bar].info.nTrackPos = pos;
    if (QScrollBar* w = b->bars[bar].widget; w && !w->isSliderDown()) {
        const QSignalBlocker block(w);
        w->setValue(pos);
    }
    return old;
}

// The scroll bits come from the bars shown at this moment, the border bits from
// SetWindowStyleBits.
unsigned GetWindowStyle(HWND wnd)
{
    TFlatBars* b = Bars(wnd, false);
    if (!b)
        return 0;
    unsigned s = b->styleBits;
    if (b->bars[SB_HORZ].shown)
        s |= WS_HSCROLL;
    if (b->bars[SB_VERT].shown)
        s |= WS_VSCROLL;
    return s;
}

void SetWindowStyleBits(HWND wnd, unsigned bits)
{
    // Other bits are dropped, the scroll bits among them: GetWindowStyle works those out itself.
    if (TFlatBars* b = Bars(wnd, true))
        b->styleBits = bits & (WS_BORDER | WS_THICKFRAME);
}

TSize FlatSB_ReservedSize(HWND wnd)
{
    TFlatBars* b = Bars(wnd, false);
    return b ? b->Reserved() : TSize();
}

bool ScrollWindow(HWND wnd, int dx, int dy)
{
    TWinControl* c = LookupWindow(wnd);
    if (!c)
        return false;
    const TSize r = FlatSB_ReservedSize(wnd);
    QWidget* w = c->Private()->widget;
    // Only the area beside the bars is shifted, so their pixels stay in place. Given a rectangle,
    // QWidget::scroll does not move child widgets. The lower bound of 0 avoids a negative size in
    // a window smaller than its bars.
    w->scroll(dx, dy, QRect(0, 0, std::max(0, w->width() - r.cx), std::max(0, w->height() - r.cy)));
    return true;
}

namespace ui_detail {

QScrollBar* FlatScrollBarWidget(HWND wnd, int bar)
{
    TFlatBars* b = Bars(wnd, false);
    // A hidden bar answers null even though its widget still exists.
    return b && ValidBar(bar) && b->bars[bar].shown ? b->bars[bar].widget : nullptr;
}

void RaiseFlatScrollBars(HWND wnd)
{
    if (TFlatBars* b = Bars(wnd, false))
        b->Raise();
}

} // namespace ui_detail
