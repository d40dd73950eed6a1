/*
 * Lays out the print settings form and runs it modally against a TMPrinter.
 * ExecutePrintConfigDialog loads the printer list, margins and scroll setting into the controls,
 * and after OK copies them back and writes the configuration. While the form is open, the margin
 * edits correct each other on every change. The button beside the combo acts on the shared printer
 * object at once, which is why the earlier printer index is remembered for a cancel.
 */
#include "lib/print/Fmpcfg.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpdlg_p.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"

namespace {

/// The digits of the trimmed text as a number (0 when none), clamped to 0..AMax.
int MarginOf(const TEdit* AEdit, int AMax)
{
    int v = 0;
    // Other characters are skipped, so "-5" gives 5 and "1a2" gives 12. The cap at each digit
    // keeps the next step at 10009 or less, so a long text cannot overflow the int.
    for (char c : Trim(AEdit->Text()))
        if (std::isdigit(static_cast<unsigned char>(c)))
            v = std::min(v * 10 + (c - '0'), 1000);
    return std::clamp(v, 0, AMax);
}

/// A label owned by `owner` on `parent` at (left, top), as wide as its text.
TLabel* AddLabel(TComponent* owner, TWinControl* parent, const char* text, int left, int top)
{
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetCaption(text);
    l->SetBounds(left, top, l->Width(), l->Height());
    return l;
}

} // namespace

TFmMPrintCfg::TFmMPrintCfg(TComponent* Owner) : TForm(Owner)
{
    SetPrintDialogLook(*this, Lang("Print settings", "Ustawienia wydruku"), -13, 387, 169);
    // The panel must exist before BuildMargins runs, which places its label and edits on
    // PanDriver.
    BuildDriverPanel();
    BuildMargins();

    // The track bar is a window over the form: it starts below the whole height of the label's
    // text, and the form grows to hold it.
    LblPrev = AddLabel(this, this, Lang("Preview &scrolling:", "Pr&zewijanie okna podglądu:"), 8, 126);
    const int barTop = LblPrev->Top() + LblPrev->Height() + 1, barHeight = 28;
    TbDiv = new TTrackBar(this);
    TbDiv->SetParent(this);
    TbDiv->SetRange(0, 4);
    TbDiv->SetPageSize(1);
    TbDiv->SetFrequency(1);
    TbDiv->SetBounds(60, barTop, 110, barHeight);
    LblPrev->SetFocusControl(TbDiv);
    LblFast = AddLabel(this, this, Lang("fast", "szybkie"), 8, barTop);
    LblSlow = AddLabel(this, this, Lang("smooth", "płynne"), 174, barTop);
    for (TLabel* l : {LblFast, LblSlow})
        l->SetTop(barTop + (barHeight - l->Height()) / 2);
    // The form can only grow here: with a label 16 high, barTop is 143 and the height becomes
    // max(169, 143 + 28 + 2) = 173.
    SetClientHeight(std::max(ClientHeight(), barTop + barHeight + 2));

    BtnOK = new TButton(this);
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    BtnOK->SetBounds(228, 136, 75, 25);
    BtnCancel = new TButton(this);
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption(Lang("&Cancel", "&Anuluj"));
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetBounds(308, 136, 75, 25);
}

void TFmMPrintCfg::BuildDriverPanel()
{
    PanDriver = new TPanel(this);
    PanDriver->SetParent(this);
    PanDriver->SetAlign(alTop);
    PanDriver->SetHeight(121);
    PanDriver->SetBevelOuter(bvNone);
    LblDriver = AddLabel(this, PanDriver, Lang("&Driver:", "&Sterownik:"), 8, 12);
    CbDriver = new TCustomComboBox(this);
    CbDriver->SetParent(PanDriver);
    CbDriver->SetBounds(80, 8, 209, 24);
    LblDriver->SetFocusControl(CbDriver);
    SbMore = new TSpeedButton(this);
    SbMore->SetParent(PanDriver);
    SbMore->SetCaption(Lang("&More...", "&Więcej..."));
    SbMore->SetBounds(294, 8, 89, 25);
    SbMore->OnClick = [this](TObject* s) { BtnMoreClick(s); };
}

void TFmMPrintCfg::BuildMargins()
{
    LblMarg = AddLabel(this, PanDriver, Lang("Dead margins (% width/height of whole page):",
                                       "Martwe marginesy [w % szerokości / wysokości całej strony]:"), 8, 44);
    LblMarg->Font()->SetStyle(LblMarg->Font()->Style() | fsUnderline);
    // The label and edit pointers are taken by reference, so each call below fills in a pair of
    // the form's fields.
    auto margin = [&](TLabel*& lbl, TEdit*& ed, const char* text, int left) {
        lbl = AddLabel(this, PanDriver, text, left, 70);
        ed = new TEdit(this);
        ed->SetParent(PanDriver);
        ed->SetMaxLength(2);
        ed->SetBounds(left + 52, 66, 28, 24);
        ed->OnChange = [this](TObject* s) { EdMargChange(s); };
    };
    margin(LblMargL, EdMargL, Lang("&Left:", "&Lewy:"), 8);
    margin(LblMargT, EdMargT, Lang("&Top:", "&Górny:"), 102);
    margin(LblMargR, EdMargR, Lang("&Right:", "&Prawy:"), 196);
    margin(LblMargB, EdMargB, Lang("&Bottom:", "&Dolny:"), 290);
}

void TFmMPrintCfg::EdMargChange(TObject* Sender)
{
    if (FClamping)
        return;
    auto* edit = dynamic_cast<TEdit*>(Sender);
    TEdit* opposite = edit == EdMargL ? EdMargR : edit == EdMargR ? EdMargL
                    : edit == EdMargT ? EdMargB : edit == EdMargB ? EdMargT : nullptr;
    // A sender that is not one of the four margin edits has no opposite and is ignored.
    if (!opposite)
        return;
    // Putting the numbers back changes the edits again; those changes are ours.
    FClamping = true;
    // The edit just changed wins and its opposite gives way: with 40 on the right, typing 70 on
    // the left turns the right into 99 - 70 = 29. An emptied edit reads as 0 and is rewritten as
    // "0".
    const int v = MarginOf(edit, 99);
    if (edit->Text() != IntToStr(v))
        edit->SetText(IntToStr(v));
    const AnsiString o = IntToStr(MarginOf(opposite, 99 - v));
    if (opposite->Text() != o)
        opposite->SetText(o);
    FClamping = false;
}

void TFmMPrintCfg::BtnMoreClick(TObject*)
{
    TPrinter* printer = Printer();
    if (!printer)
        return;
    // The combo's choice is applied first, so that the set-up dialog opens for the printer shown
    // in the form.
    if (CbDriver->ItemIndex() != printer->PrinterIndex()) {
        printer->SetPrinterIndex(CbDriver->ItemIndex());
        FChanged = true;
    }
    if (ExecutePrinterSetupDialog(printer))
        FChanged = true;
    // The printer index may have changed during the set-up dialog; the combo follows it, provided
    // the index is one the list holds.
    const int now = printer->PrinterIndex();
    if (now != CbDriver->ItemIndex() && now >= 0 && now < CbDriver->Items()->Count()) {
        CbDriver->SetItemIndex(now);
        FChanged = true;
    }
}

bool ExecutePrintConfigDialog(TMPrinter* APrinter)
{
    auto form = std::make_unique<TFmMPrintCfg>(nullptr);
    TPrinter* printer = Printer();
    const int before = printer ? printer->PrinterIndex() : -1;
    form->CbDriver->Items()->Clear();
    // With no printer installed there is nothing to choose or set up: the margins come first.
    if (printer && !printer->Printers().empty()) {
        // Names are added in the printer's own order, so a combo index and a printer index mean
        // the same entry; BtnMoreClick and the code after OK rely on this.
        for (const AnsiString& name : printer->Printers())
            form->CbDriver->Items()->Add(name);
        form->CbDriver->SetItemIndex(printer->PrinterIndex());
        form->SetActiveControl(form->CbDriver);
    } else {
        form->CbDriver->SetEnabled(false);
        form->SbMore->SetEnabled(false);
        form->SetActiveControl(form->EdMargL);
    }
    // Setting a text runs EdMargChange, so stored margins that add up to more than 99 are
    // corrected while loading, the later one winning: left 60 and right 60 end as 39 and 60.
    form->EdMargL->SetText(IntToStr(APrinter->DeadMarginLeft()));
    form->EdMargT->SetText(IntToStr(APrinter->DeadMarginTop()));
    form->EdMargR->SetText(IntToStr(APrinter->DeadMarginRight()));
    form->EdMargB->SetText(IntToStr(APrinter->DeadMarginBottom()));
    form->TbDiv->SetPosition(std::clamp(APrinter->ScrollDiv(), 0, 4));
    if (form->ShowModal() != mrOk) {
        // A printer picked under "More" is not kept when the settings are cancelled.
        if (printer && printer->PrinterIndex() != before)
            printer->SetPrinterIndex(before);
        // The margins and scroll setting are untouched on this path. FChanged is also set when the
        // button merely switched to the combo's printer, so the answer can be true although the
        // old index is back.
        return form->FChanged;
    }
    if (printer) {
        const int chosen = form->CbDriver->ItemIndex();
        // With no item selected the index is negative and the current printer stays; it also stays
        // when it is already the chosen one.
        if (chosen >= 0 && chosen < int(printer->Printers().size()) && chosen != printer->PrinterIndex())
            printer->SetPrinterIndex(chosen);
    }
    auto read = [](const TEdit* e) { return StrToIntDef(Trim(e->Text()), 0); };
    APrinter->SetDeadMarginLeft(read(form->EdMargL));
    APrinter->SetDeadMarginTop(read(form->EdMargT));
    APrinter->SetDeadMarginRight(read(form->EdMargR));
    APrinter->SetDeadMarginBottom(read(form->EdMargB));
    APrinter->SetScrollDiv(form->TbDiv->Position());
    // Written last, once the printer object holds all the new values.
    APrinter->WriteConfig();
    return true;
}
