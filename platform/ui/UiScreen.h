#pragma once
// The screen: its size, the monitor of a point, and the system metrics of the platform's
// default scheme from a fixed table.

#include "platform/rtl/RtlObject.h"
#include "platform/ui/UiTypes.h"

// System metric indexes.
enum {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
    SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
    SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21, SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31,
    SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
    SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME,
    SM_CXSIZEFRAME = SM_CXFRAME, SM_CYSIZEFRAME = SM_CYFRAME, SM_CXEDGE = 45, SM_CYEDGE = 46,
    SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXMENUCHECK = 71,
    SM_CYMENUCHECK = 72, SM_CMONITORS = 80
};

/// A metric of the platform's default scheme; the screen size and monitor count come from the
/// real screen. 0 for an unknown index.
int GetSystemMetrics(int index);

using HMONITOR = struct TMonitorHandle*;

class TMonitor : public TObject {
    RTL_CLASS(TMonitor, TObject)
    int MonitorNum = 0;
    TRect BoundsRect;
    TRect WorkareaRect;
    bool Primary = false;
    HMONITOR Handle = nullptr;
};

class TScreen : public TObject {
    RTL_CLASS(TScreen, TObject)
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return 96; }
    int MonitorCount() const;
    /// Monitor i (0 = the primary); raises EListError for a bad index.
    TMonitor Monitors(int index) const;
    /// The monitor that holds the point, the nearest one when none does.
    TMonitor MonitorFromPoint(TPoint p) const;
    /// The work area of the primary monitor.
    TRect WorkAreaRect() const;
};

/// The screen object of the process.
TScreen* Screen();
