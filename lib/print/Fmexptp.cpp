/*
 * Builds a modal chooser in code: a caption, a list that starts empty and is filled by the caller,
 * and two buttons whose modal results, mrOk and mrCancel, tell the caller how the dialog was
 * closed.
 */
#include "lib/print/Fmexptp.h"

#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpdlg_p.h"

TFmMPrintExportType::TFmMPrintExportType(TComponent* Owner) : TForm(Owner)
{
    const bool english = EMException::Language == 1;
    SetPrintDialogLook(*this, english ? "Choose export type" : "Wybierz typ eksportu", -15, 243, 171);

    LblFormat = new TLabel(this);
    LblFormat->SetParent(this);
    LblFormat->SetCaption(english ? "Export file format" : "&Format pliku eksportu:");
    // The label's own width and height are passed back, so this call only moves it.
    LblFormat->SetBounds(9, 8, LblFormat->Width(), LblFormat->Height());

    LbFormat = new TCustomListBox(this);
    LbFormat->SetParent(this);
    LbFormat->SetItemHeight(16);
    LbFormat->SetBounds(9, 30, 225, 97);
    LbFormat->SetTabStop(true);

    BtnOK = new TButton(this);
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    BtnOK->SetBounds(40, 138, 75, 25);

    BtnCancel = new TButton(this);
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption(english ? "&Cancel" : "&Anuluj");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetBounds(128, 138, 75, 25);
}
