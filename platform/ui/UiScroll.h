#pragma once
// Flat scroll bars of a window: the window's own horizontal and vertical bar, driven by scroll
// infos and properties. A bar shows while its range exceeds its page; a shown bar takes a strip
// of the window at the right or bottom edge and sends WM_HSCROLL / WM_VSCROLL (scroll code in the
// low word of WParam, 16-bit position in the high word, LParam 0) when the user works it. Showing
// or hiding a bar changes the window's client area and sends WM_SIZE at once.

#include <cstdint>

#include "platform/ui/UiTypes.h"
#include "platform/win/WinMessages.h"

// Window style bits that the scroll code reads.
constexpr unsigned WS_BORDER = 0x00800000;
constexpr unsigned WS_VSCROLL = 0x00200000;
constexpr unsigned WS_HSCROLL = 0x00100000;
constexpr unsigned WS_THICKFRAME = 0x00040000;

// Scroll-info masks.
constexpr unsigned SIF_RANGE = 0x0001;
constexpr unsigned SIF_PAGE = 0x0002;
constexpr unsigned SIF_POS = 0x0004;
constexpr unsigned SIF_TRACKPOS = 0x0010;
constexpr unsigned SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    unsigned cbSize = sizeof(SCROLLINFO);
    unsigned fMask = 0;
    int nMin = 0;
    int nMax = 0;
    unsigned nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// Flat scroll-bar properties.
constexpr unsigned WSB_PROP_CYVSCROLL = 0x0001; ///< vertical bar: arrow-button height
constexpr unsigned WSB_PROP_CXHSCROLL = 0x0002; ///< horizontal bar: arrow-button width
constexpr unsigned WSB_PROP_CYHSCROLL = 0x0004; ///< horizontal bar: thickness
constexpr unsigned WSB_PROP_CXVSCROLL = 0x0008; ///< vertical bar: thickness
constexpr unsigned WSB_PROP_CXHTHUMB = 0x0010;
constexpr unsigned WSB_PROP_CYVTHUMB = 0x0020;
constexpr unsigned WSB_PROP_VBKGCOLOR = 0x0040;
constexpr unsigned WSB_PROP_HBKGCOLOR = 0x0080;
constexpr unsigned WSB_PROP_VSTYLE = 0x0100;
constexpr unsigned WSB_PROP_HSTYLE = 0x0200;
// Bar styles.
constexpr int FSB_REGULAR_MODE = 0;
constexpr int FSB_ENCARTA_MODE = 1;
constexpr int FSB_FLAT_MODE = 2;

/// Sets up the flat bars of a window (both hidden). Other calls set them up when needed.
bool InitializeFlatSB(HWND wnd);
bool FlatSB_SetScrollProp(HWND wnd, unsigned index, intptr_t value, bool redraw);
bool FlatSB_GetScrollProp(HWND wnd, unsigned index, intptr_t* value);
/// Sets the parts of `info` that its mask names for SB_HORZ or SB_VERT; answers the position.
int FlatSB_SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, bool redraw);
/// Fills the parts that the mask names; false for a dead window or another bar.
bool FlatSB_GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
int FlatSB_GetScrollPos(HWND wnd, int bar);
/// Answers the former position.
int FlatSB_SetScrollPos(HWND wnd, int bar, int pos, bool redraw);

/// The style bits of a window that the scroll code reads: WS_HSCROLL / WS_VSCROLL while that
/// flat bar shows, plus the bits given with SetWindowStyleBits.
unsigned GetWindowStyle(HWND wnd);
/// Adds the frame bits (WS_BORDER, WS_THICKFRAME) a window reports.
void SetWindowStyleBits(HWND wnd, unsigned bits);
/// Width of the strip at the right and height of the strip at the bottom that the shown bars
/// take from the window; (0, 0) when none shows.
TSize FlatSB_ReservedSize(HWND wnd);
/// Moves the window's client image by (dx, dy) and repaints the uncovered strips; child
/// windows stay where they are.
bool ScrollWindow(HWND wnd, int dx, int dy);

