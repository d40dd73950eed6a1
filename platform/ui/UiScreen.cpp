/*
 * Answers size questions about the desktop from Qt's screens and the other system metrics from a
 * fixed table. GetSystemMetrics sends the indexes that depend on the real screen through the one
 * Screen() object and looks up the rest. Screen sizes are read from Qt at each call and never
 * kept, and EnsureQtApplication runs before Qt is asked. Without a screen the answers fall back to
 * one monitor and a size of 1024 by 768.
 */
#include "platform/ui/UiScreen.h"

#include <climits>
#include <map>

#include <QGuiApplication>
#include <QScreen>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

// The platform's default scheme at 96 dots per inch.
const std::map<int, int> kMetrics = {
    {SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},  {SM_CYCAPTION, 23},   {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},    {SM_CXDLGFRAME, 3},  {SM_CYDLGFRAME, 3},   {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},   {SM_CXICON, 32},     {SM_CYICON, 32},      {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},   {SM_CYMENU, 20},     {SM_CYVSCROLL, 17},   {SM_CXHSCROLL, 17},
    {SM_CXMIN, 136},     {SM_CYMIN, 39},      {SM_CXSIZE, 36},      {SM_CYSIZE, 22},
    {SM_CXFRAME, 4},     {SM_CYFRAME, 4},     {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},
    {SM_CXEDGE, 2},      {SM_CYEDGE, 2},      {SM_CXSMICON, 16},    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 23}, {SM_CXMENUCHECK, 15}, {SM_CYMENUCHECK, 15},
};

QScreen* Primary()
{
    EnsureQtApplication();
    return QGuiApplication::primaryScreen();
}

TMonitor MonitorOf(QScreen* s, int index)
{
    TMonitor m;
    m.MonitorNum = index;
    if (s) {
        m.BoundsRect = FromQRect(s->geometry());
        m.WorkareaRect = FromQRect(s->availableGeometry());
    }
    // With no screen at all both sides are null, so monitor 0 still counts as primary.
    m.Primary = s == Primary();
    // One is added so that monitor 0 gets the handle 1 and not null.
    m.Handle = reinterpret_cast<HMONITOR>(uintptr_t(index + 1));
    return m;
}

} // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return Screen()->Width();
    case SM_CYSCREEN: return Screen()->Height();
    case SM_CXFULLSCREEN: return Screen()->WorkAreaRect().Width();
    // The 23 taken off equals the table's SM_CYCAPTION: a work area 1040 high gives 1017.
    case SM_CYFULLSCREEN: return Screen()->WorkAreaRect().Height() - 23;
    case SM_CMONITORS: return Screen()->MonitorCount();
    default: break;
    }
    auto it = kMetrics.find(index);
    return it == kMetrics.end() ? 0 : it->second;
}

int TScreen::Width() const
{
    QScreen* s = Primary();
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const
{
    QScreen* s = Primary();
    return s ? s->geometry().height() : 768;
}

int TScreen::MonitorCount() const
{
    EnsureQtApplication();
    // At least one, so that Monitors(0) passes its range check even when Qt lists no screen.
    return std::max<int>(1, int(QGuiApplication::screens().size()));
}

TMonitor TScreen::Monitors(int index) const
{
    EnsureQtApplication();
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= MonitorCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return MonitorOf(screens.isEmpty() ? nullptr : screens[index], index);
}

TMonitor TScreen::MonitorFromPoint(TPoint p) const
{
    EnsureQtApplication();
    const auto screens = QGuiApplication::screens();
    int best = 0;
    long long bestDist = LLONG_MAX;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        if (g.contains(p.X, p.Y))
            return MonitorOf(screens[i], i);
        // Each axis counts zero within the screen's span, else the gap to its nearer edge: with
        // right() at 1919, x = 1930 gives 11.
        const long long dx = p.X < g.left() ? g.left() - p.X : p.X > g.right() ? p.X - g.right() : 0;
        const long long dy = p.Y < g.top() ? g.top() - p.Y : p.Y > g.bottom() ? p.Y - g.bottom() : 0;
        // Squared distances are enough to compare; on a tie the screen listed first stays.
        if (dx * dx + dy * dy < bestDist) {
            bestDist = dx * dx + dy * dy;
            best = i;
        }
    }
    return MonitorOf(screens.isEmpty() ? nullptr : screens[best], best);
}

TRect TScreen::WorkAreaRect() const
{
    QScreen* s = Primary();
    return s ? FromQRect(s->availableGeometry()) : TRect(0, 0, 1024, 768);
}

TScreen* Screen()
{
    static TScreen screen;
    return &screen;
}
