// The designer's window placement, splitter position and mode in the settings store.

#include <algorithm>

#include "lib/print/MPDesign.h"
#include "lib/print/MPStore.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/ui/UiPageControl.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiSplitter.h"
#include "platform/ui/UiStatusBar.h"

namespace {

constexpr const char* SettingsKey = "Software\\Velmor\\Jw5Print\\Designer\\BandEditor";

} // namespace

// Starts from the current size centred on the screen and lets stored values replace these defaults
// one by one. A key that cannot be opened leaves the defaults in force, so the window is still
// placed and the splitter still set.
void TFmMPrintBandEditor::ReadSettings()
{
    const int screenW = Screen()->Width(), screenH = Screen()->Height();
    int width = std::clamp(Width(), 0, screenW);
    int height = std::clamp(Height(), 0, screenH);
    int left = (screenW - width) / 2;
    int top = (screenH - height) / 2;
    int split = PanCtrls->Height();
    bool maximized = false, textMode = false;

    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(SettingsKey)) {
        int v = 0;
        ReadStoredInteger(reg, "Split", split);
        if (ReadStoredInteger(reg, "TextMode", v))
            textMode = v != 0;
        if (ReadStoredInteger(reg, "Maximized", v))
            maximized = v != 0;
        int l, t, w, h;
        // The placement is taken over when all four values are present; otherwise the centred
        // default stays whole. Width and height are clamped first, which keeps the upper bounds
        // for left and top from going negative. On a screen 1920 wide, a stored width of 1200 with
        // left 900 ends at left 720.
        if (ReadStoredInteger(reg, "Left", l) && ReadStoredInteger(reg, "Top", t) && ReadStoredInteger(reg, "Width", w)
            && ReadStoredInteger(reg, "Height", h)) {
            width = std::clamp(w, 0, screenW);
            height = std::clamp(h, 0, screenH);
            left = std::clamp(l, 0, screenW - width);
            top = std::clamp(t, 0, screenH - height);
        }
    }
    SetBounds(left, top, width, height);
    SetWindowState(maximized ? wsMaximized : wsNormal);

    const int minSize = Splitter->MinSize();
    if (split < minSize) {
        split = minSize;
    } else {
        // A maximized window is measured by the screen, because the height variable holds its
        // normal size.
        const int available = (maximized ? screenH : height) - 50;
        split = std::min(split, available - (Splitter->Height() + minSize + StatusBar->Height()));
    }
    PanCtrls->SetHeight(split);
    PgCtrl->SetActivePage(textMode ? TsText : TsGraph);
    // This comes last so that it overrides a stored text mode.
    if (FLinesOnly) {
        PanCtrls->Hide();
        TsText->SetTabVisible(false);
        PgCtrl->SetActivePage(TsGraph);
    }
}

void TFmMPrintBandEditor::WriteSettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(SettingsKey, true);
    auto put = [&reg](const char* name, int value) {
        if (reg.ValueExists(name))
            reg.DeleteValue(name);
        reg.WriteInteger(name, value);
    };
    put("Split", PanCtrls->Height());
    put("TextMode", GetTextMode() ? 1 : 0);
    put("Maximized", WindowState() == wsMaximized ? 1 : 0);
    // A maximized or minimized window leaves the stored bounds alone, so the last normal placement
    // survives for the next ReadSettings.
    if (WindowState() == wsNormal) {
        put("Left", Left());
        put("Top", Top());
        put("Width", Width());
        put("Height", Height());
    }
}
