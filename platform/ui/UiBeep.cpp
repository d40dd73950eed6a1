/*
 * Sends each beep to the hook when one is set, otherwise to Qt's own beep.
 */
#include "platform/ui/UiBeep.h"

#include <QApplication>

namespace {
std::function<void()> g_beepHook;
} // namespace

void MessageBeep(unsigned)
{
    if (g_beepHook)
        g_beepHook();
    else
        QApplication::beep();
}

void SetBeepHook(std::function<void()> AHook) { g_beepHook = std::move(AHook); }
