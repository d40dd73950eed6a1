// The printer component's settings in the settings store: the chosen printer, the dead margins and
// the preview's scroll divider.

#include "lib/print/MPrinter.h"
#include "lib/print/MPStore.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"

namespace {

const char kConfigKey[] = "Software\\Velmor\\Jw5Print\\RunTime\\Config";
// The order is that of the margin indexes in SetDeadMargins and FDeadMargins, 0 to 3; changing it
// would swap stored margins.
const char* const kMarginNames[4] = { "DeadMarginLeft", "DeadMarginTop", "DeadMarginRight", "DeadMarginBottom" };

} // namespace

// A handler in OnReadConfig replaces the whole reading below. Otherwise a missing key or value
// leaves the current setting as it is.
void TMPrinter::ReadConfig()
{
    if (OnReadConfig) {
        OnReadConfig(this);
        return;
    }
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kConfigKey))
        return;

    TPrinter* printer = Printer();
    if (printer && reg.ValueExists("Driver")) {
        AnsiString driver;
        bool isText = true;
        // A value stored under another type raises; that skips the printer only, and the margins
        // are still read.
        try {
            driver = reg.ReadString("Driver");
        } catch (const ERegistryException&) {
            isText = false;
        }
        if (isText) {
            const AnsiString wanted = Trim(driver);
            const auto& names = printer->Printers();
            for (int i = 0; i < int(names.size()); ++i)
                if (AnsiSameText(Trim(names[i]), wanted)) {
                    if (printer->PrinterIndex() != i)
                        printer->SetPrinterIndex(i);
                    break;
                }
        }
    }

    int margins[4];
    bool all = true;
    // The margins are applied only if all four could be read, so stored and current ones never
    // mix.
    for (int i = 0; i < 4; ++i)
        all = ReadStoredInteger(reg, kMarginNames[i], margins[i]) && all;
    if (all)
        for (int i = 0; i < 4; ++i)
            SetDeadMargins(i, margins[i]);

    int scrollDiv;
    if (ReadStoredInteger(reg, "ScrollDiv", scrollDiv))
        SetScrollDiv(scrollDiv);
}

// Each value is deleted before it is written, so nothing of an older type remains; with no printer
// selected, no Driver value is left either.
void TMPrinter::WriteConfig()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kConfigKey, true))
        return;
    reg.DeleteValue("Driver");
    const AnsiString name = SelectedPrinterName();
    if (!name.empty())
        reg.WriteString("Driver", name);
    for (int i = 0; i < 4; ++i) {
        reg.DeleteValue(kMarginNames[i]);
        reg.WriteInteger(kMarginNames[i], FDeadMargins[i]);
    }
    reg.DeleteValue("ScrollDiv");
    reg.WriteInteger("ScrollDiv", FScrollDiv);
}

// Empty when there is no printer object or its index lies outside the list.
AnsiString TMPrinter::SelectedPrinterName() const
{
    TPrinter* printer = Printer();
    if (!printer)
        return {};
    const int i = printer->PrinterIndex();
    const auto& names = printer->Printers();
    return i >= 0 && i < int(names.size()) ? names[i] : AnsiString();
}
