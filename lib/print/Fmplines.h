#pragma once
// The editor of a print field's text lines.

#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TMPrintField;

class TFmPrintLines : public TForm {
    RTL_CLASS(TFmPrintLines, TForm)
    explicit TFmPrintLines(TComponent* Owner);

    /// The memo's text as lines (one per line of the memo), and back.
    void GetMemoLines(TStrings* ALines) const;
    void SetMemoLines(const TStrings* ALines);

    /// Esc without Shift, Ctrl and Alt cancels the dialog (the memo would keep the key).
    void MemoKeyDown(TObject* Sender, unsigned short& Key, TShiftState Shift);

    TLabel* LblMemo = nullptr;
    TMemo* Memo = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;

protected:
    void Resize() override;
};

/// Edits Field's lines in the dialog; true when the user confirmed and the lines were copied
/// back (the field reports its change). False at once for a null Field.
bool EditPrintFieldLines(TMPrintField* Field);
