#pragma once
// The message box: its flags, its answers and the call. The window layer installs the handler
// that shows the box; without one the box is written to stderr and answered at once.

#include <functional>
#include <vector>

#include "platform/rtl/RtlObject.h"
#include "platform/win/WinMessages.h"

// Buttons.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
constexpr unsigned MB_TYPEMASK = 0x000F;
// Icons.
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x0040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x00F0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr unsigned MB_DEFMASK = 0x0F00;
// Modality and placement.
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// Shows a box and answers the button pressed (an ID* value).
using TMessageBoxHandler =
    std::function<int(HWND owner, const AnsiString& text, const AnsiString& caption, unsigned flags)>;

/// Installs the handler that shows boxes (empty removes it); answers the one it replaces.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

/// Shows a message box through the installed handler. Without one, writes the caption and text to
/// stderr and answers IDCANCEL when the box has a Cancel button, otherwise its default button.
int MessageBoxA(HWND owner, const AnsiString& text, const AnsiString& caption, unsigned flags);

/// The buttons of a box type (MB_OK ... MB_RETRYCANCEL) as answers, in order; empty for an
/// unknown type.
std::vector<int> MessageBoxButtons(unsigned flags);
