#pragma once
// The chooser of an export type, filled and shown by TMPrinter::Export.

#include "platform/ui/UiButtons.h"
#include "platform/ui/UiDropList.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TFmMPrintExportType : public TForm {
    RTL_CLASS(TFmMPrintExportType, TForm)
    explicit TFmMPrintExportType(TComponent* Owner);

    TLabel* LblFormat = nullptr;
    TCustomListBox* LbFormat = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;
};
