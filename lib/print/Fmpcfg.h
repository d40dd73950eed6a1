#pragma once
// The print settings: printer, dead margins and how smoothly the preview scrolls.

#include "platform/ui/UiButtons.h"
#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTrackBar.h"

class TMPrinter;

class TFmMPrintCfg : public TForm {
    RTL_CLASS(TFmMPrintCfg, TForm)
    explicit TFmMPrintCfg(TComponent* Owner);

    /// Keeps the changed edit to 0..99 and its opposite edit to 0..(99 minus it).
    void EdMargChange(TObject* Sender);
    /// Selects the combo's printer and shows the printer set-up dialog.
    void BtnMoreClick(TObject* Sender);

    TPanel* PanDriver = nullptr;
    TLabel* LblDriver = nullptr;
    TCustomComboBox* CbDriver = nullptr;
    TSpeedButton* SbMore = nullptr;
    TLabel* LblMarg = nullptr;
    TLabel *LblMargL = nullptr, *LblMargT = nullptr, *LblMargR = nullptr, *LblMargB = nullptr;
    TEdit *EdMargL = nullptr, *EdMargT = nullptr, *EdMargR = nullptr, *EdMargB = nullptr;
    TLabel* LblPrev = nullptr;
    TLabel* LblFast = nullptr;
    TTrackBar* TbDiv = nullptr;
    TLabel* LblSlow = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;

    /// Set when the printer selection was changed through SbMore.
    bool FChanged = false;

private:
    // The steps of the constructor for the printer choice and the margins along the top.
    void BuildDriverPanel();
    void BuildMargins();

    bool FClamping = false;
};

/// The settings dialog behind TMPrinter::ModalConfig: on OK the choices are applied and
/// written (true); on Cancel the printer selected before is selected again and the answer is
/// whether the set-up dialog was confirmed.
bool ExecutePrintConfigDialog(TMPrinter* APrinter);
