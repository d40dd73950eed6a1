#pragma once
// Window messages: the message ids with their Windows numbers, the message record handed to a
// window's dispatch, and the posting contract. This layer holds only the contract; the window
// layer installs the poster that queues messages on the UI thread and dispatches them.
//
// Ownership of posted records: PostRecord hands an object to the receiving window. The poster
// keeps it while the message is queued (a message dropped because its window is gone frees it).
// At delivery the dispatcher calls DeliverRecord, which passes the message with LParam = the
// record's address; a handler that wants to keep the object calls AdoptRecord(msg), otherwise
// the object is freed as soon as the handler returns (also when it throws).

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/RtlObject.h"

/// The handle of a window; opaque outside the window layer.
using HWND = struct TWindowHandle*;

/// A message as a window's dispatch receives it.
struct TMessage {
    unsigned Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// --- window messages ------------------------------------------------------------------------

constexpr unsigned WM_NULL = 0x0000;
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_MOVE = 0x0003;
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_KILLFOCUS = 0x0008;
constexpr unsigned WM_ENABLE = 0x000A;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_GETTEXT = 0x000D;
constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_SYSCOLORCHANGE = 0x0015;
constexpr unsigned WM_SHOWWINDOW = 0x0018;
constexpr unsigned WM_CANCELMODE = 0x001F;
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_DRAWITEM = 0x002B;
constexpr unsigned WM_MEASUREITEM = 0x002C;
constexpr unsigned WM_SETFONT = 0x0030;
constexpr unsigned WM_GETFONT = 0x0031;
constexpr unsigned WM_NOTIFY = 0x004E;
constexpr unsigned WM_CONTEXTMENU = 0x007B;
constexpr unsigned WM_NCHITTEST = 0x0084;
constexpr unsigned WM_NCPAINT = 0x0085;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_CHAR = 0x0102;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_SYSKEYUP = 0x0105;
constexpr unsigned WM_SYSCHAR = 0x0106;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;
constexpr unsigned WM_MBUTTONUP = 0x0208;
constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;
constexpr unsigned WM_MOUSEWHEEL = 0x020A;
constexpr unsigned WM_CAPTURECHANGED = 0x0215;
/// First id of a window class's private messages.
constexpr unsigned WM_USER = 0x0400;
/// First id of an application's private messages.
constexpr unsigned WM_APP = 0x8000;

// WM_SYSCOMMAND commands (WParam).
constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// WM_SIZE kinds (WParam).
constexpr unsigned SIZE_RESTORED = 0;
constexpr unsigned SIZE_MINIMIZED = 1;
constexpr unsigned SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states (WParam).
constexpr unsigned WA_INACTIVE = 0;
constexpr unsigned WA_ACTIVE = 1;

// Mouse-message key state (WParam).
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;

// WM_GETDLGCODE answers (Result).
constexpr unsigned DLGC_WANTARROWS = 0x0001;
constexpr unsigned DLGC_WANTTAB = 0x0002;
constexpr unsigned DLGC_WANTALLKEYS = 0x0004;
constexpr unsigned DLGC_WANTMESSAGE = 0x0004;
constexpr unsigned DLGC_HASSETSEL = 0x0008;
constexpr unsigned DLGC_DEFPUSHBUTTON = 0x0010;
constexpr unsigned DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr unsigned DLGC_RADIOBUTTON = 0x0040;
constexpr unsigned DLGC_WANTCHARS = 0x0080;
constexpr unsigned DLGC_STATIC = 0x0100;
constexpr unsigned DLGC_BUTTON = 0x2000;

// WM_NCHITTEST answers (Result).
constexpr int HTERROR = -2;
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
constexpr int HTBORDER = 18;

// WM_HSCROLL / WM_VSCROLL codes (low word of WParam) and scroll-bar kinds.
constexpr unsigned SB_LINEUP = 0;
constexpr unsigned SB_LINELEFT = 0;
constexpr unsigned SB_LINEDOWN = 1;
constexpr unsigned SB_LINERIGHT = 1;
constexpr unsigned SB_PAGEUP = 2;
constexpr unsigned SB_PAGELEFT = 2;
constexpr unsigned SB_PAGEDOWN = 3;
constexpr unsigned SB_PAGERIGHT = 3;
constexpr unsigned SB_THUMBPOSITION = 4;
constexpr unsigned SB_THUMBTRACK = 5;
constexpr unsigned SB_TOP = 6;
constexpr unsigned SB_LEFT = 6;
constexpr unsigned SB_BOTTOM = 7;
constexpr unsigned SB_RIGHT = 7;
constexpr unsigned SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

// Messages of standard controls.
constexpr unsigned EM_SETRECTNP = 0x00B4;
constexpr unsigned EM_SCROLLCARET = 0x00B7;
constexpr unsigned CB_SETITEMHEIGHT = 0x0153;
constexpr unsigned LB_SELECTSTRING = 0x018C;
/// Status bar: set a part's text, set the parts' right edges, set the background colour.
constexpr unsigned SB_SETTEXT = WM_USER + 1;
constexpr unsigned SB_SETPARTS = WM_USER + 4;
constexpr unsigned SB_SETBKCOLOR = 0x2001;

// --- control notifications of the class library -----------------------------------------------
// Messages the class library sends among its own controls (a control's state changed) and
// notifications reflected back to the control that caused them.

constexpr unsigned CM_BASE = 0xB000;
constexpr unsigned CM_ACTIVATE = CM_BASE + 0;
constexpr unsigned CM_DEACTIVATE = CM_BASE + 1;
constexpr unsigned CM_GOTFOCUS = CM_BASE + 2;
constexpr unsigned CM_LOSTFOCUS = CM_BASE + 3;
constexpr unsigned CM_CANCELMODE = CM_BASE + 4;
constexpr unsigned CM_DIALOGKEY = CM_BASE + 5;
constexpr unsigned CM_DIALOGCHAR = CM_BASE + 6;
constexpr unsigned CM_FOCUSCHANGED = CM_BASE + 7;
constexpr unsigned CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr unsigned CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr unsigned CM_HITTEST = CM_BASE + 10;
constexpr unsigned CM_VISIBLECHANGED = CM_BASE + 11;
constexpr unsigned CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr unsigned CM_COLORCHANGED = CM_BASE + 13;
constexpr unsigned CM_FONTCHANGED = CM_BASE + 14;
constexpr unsigned CM_CURSORCHANGED = CM_BASE + 15;
constexpr unsigned CM_TEXTCHANGED = CM_BASE + 18;
constexpr unsigned CM_MOUSEENTER = CM_BASE + 19;
constexpr unsigned CM_MOUSELEAVE = CM_BASE + 20;
// Asked of the focused control before the form's shortcuts see a key (WParam): Result not 0
// when the control needs the key now (Esc or Enter in an open list, Esc in a pending edit).
constexpr unsigned CM_WANTSPECIALKEY = CM_BASE + 22;
constexpr unsigned CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr unsigned CM_ENTER = CM_BASE + 26;
constexpr unsigned CM_EXIT = CM_BASE + 27;
constexpr unsigned CM_RELEASE = CM_BASE + 33;
constexpr unsigned CM_SYSCOLORCHANGE = CM_BASE + 36;

constexpr unsigned CN_BASE = 0xBC00;
constexpr unsigned CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr unsigned CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr unsigned CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr unsigned CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr unsigned CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr unsigned CN_CHAR = CN_BASE + WM_CHAR;

// --- virtual key codes (WParam of key messages) ----------------------------------------------

constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_MENU = 0x12;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_INSERT = 0x2D;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_MULTIPLY = 0x6A;
constexpr unsigned VK_ADD = 0x6B;
constexpr unsigned VK_SUBTRACT = 0x6D;
constexpr unsigned VK_DECIMAL = 0x6E;
constexpr unsigned VK_DIVIDE = 0x6F;
constexpr unsigned VK_F1 = 0x70;
constexpr unsigned VK_F2 = 0x71;
constexpr unsigned VK_F3 = 0x72;
constexpr unsigned VK_F4 = 0x73;
constexpr unsigned VK_F5 = 0x74;
constexpr unsigned VK_F6 = 0x75;
constexpr unsigned VK_F7 = 0x76;
constexpr unsigned VK_F8 = 0x77;
constexpr unsigned VK_F9 = 0x78;
constexpr unsigned VK_F10 = 0x79;
constexpr unsigned VK_F11 = 0x7A;
constexpr unsigned VK_F12 = 0x7B;

// --- word helpers -------------------------------------------------------------------------------

constexpr unsigned LOWORD(uintptr_t v) { return unsigned(v & 0xFFFF); }
constexpr unsigned HIWORD(uintptr_t v) { return unsigned((v >> 16) & 0xFFFF); }
constexpr intptr_t MAKELPARAM(unsigned lo, unsigned hi)
{
    return intptr_t((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}

// --- the posting contract ---------------------------------------------------------------------

/// What the window layer provides to queue and send messages. Installed once at application
/// start with SetMessagePoster.
class IMessagePoster {
public:
    virtual ~IMessagePoster() = default;

    /// Queues a message for `wnd` on the UI thread; callable from any thread. Messages to one
    /// window arrive in the order posted. With a `record`, the message carries it: `lParam` is
    /// ignored and the window's dispatch runs through DeliverRecord. Returns false when `wnd` is
    /// not a live window; the poster frees the record of every message it drops (now or when the
    /// window goes away before delivery).
    virtual bool Post(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam,
                      std::unique_ptr<TObject> record) = 0;

    /// Dispatches a message to `wnd` at once on the calling thread and answers its Result; 0
    /// when `wnd` is not a live window.
    virtual intptr_t Send(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
};

/// Installs the poster (borrowed; it must outlive every post). nullptr removes it.
void SetMessagePoster(IMessagePoster* poster);
IMessagePoster* GetMessagePoster();

/// Queues a message for `wnd` (see IMessagePoster::Post). False without a poster.
bool PostMessage(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

/// Queues a message that carries `record` to `wnd`; the receiver takes ownership (see
/// AdoptRecord). When the message cannot be posted or is dropped, the record is freed.
bool PostRecord(HWND wnd, unsigned msg, uintptr_t wParam, std::unique_ptr<TObject> record);

/// Dispatches a message to `wnd` synchronously on the calling thread; 0 without a poster.
intptr_t SendMessage(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

/// For the window layer: delivers a message that carries `record`. Calls `dispatch` with
/// msg.LParam set to the record's address and frees the record afterwards unless the handler
/// adopted it. Nested deliveries (a handler that runs a modal loop) are fine.
void DeliverRecord(TMessage& msg, std::unique_ptr<TObject> record,
                   const std::function<void(TMessage&)>& dispatch);

/// For a handler: takes ownership of the record the message being handled carries. Null when the
/// message carries none (a plain PostMessage, SendMessage) or it was adopted already.
std::unique_ptr<TObject> AdoptRecord(const TMessage& msg);

/// The record the message being handled carries, still owned by the delivery; null when none.
TObject* FindRecord(const TMessage& msg);

/// AdoptRecord with the record's class checked: null (and the record left in place) when the
/// record is not a T.
template <class T>
std::unique_ptr<T> AdoptRecordAs(const TMessage& msg)
{
    T* typed = dynamic_cast<T*>(FindRecord(msg));
    if (!typed)
        return nullptr;
    AdoptRecord(msg).release();
    return std::unique_ptr<T>(typed);
}
