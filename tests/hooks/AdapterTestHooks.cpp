/*
 * Reads a delay from the environment and starts a timer on the main window that sends it one F2
 * key press.
 */
#include "tests/hooks/AdapterTestHooks.h"

#include <algorithm>
#include <cstdlib>

#include "app/FMain.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiTestSupport.h"

void ArmAutoAbort(TMain& main)
{
    const char* env = std::getenv("TAVREL_ABORT_AFTER_MS");
    int ms = -1;
    if (!env || !TryStrToInt(env, ms) || ms < 0)
        return;
    TMain* form = &main;
    auto* timer = new TTimer(form); // owned by the form
    timer->OnTimer = [form, timer](TObject*) {
        // Stopped first, so the key is sent once even if its handling processes messages.
        timer->SetEnabled(false);
        SimulateKey(form, VK_F2);
    };
    timer->SetInterval(unsigned(std::max(ms, 1)));
    timer->SetEnabled(true);
}
