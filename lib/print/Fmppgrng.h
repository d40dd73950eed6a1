#pragma once
// The page range and number of copies asked before printing or exporting.

#include "platform/ui/UiButtons.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TFmMPrintPageRange : public TForm {
    RTL_CLASS(TFmMPrintPageRange, TForm)
    /// AExport hides the copies row and names the range an export range.
    TFmMPrintPageRange(TComponent* Owner, bool AExport);

    /// The page count bounds the first and last page (0-based); set it first.
    int PageCount() const { return FPageCount; }
    void SetPageCount(int AValue) { FPageCount = AValue; }
    /// Clamped to 0..PageCount-1; the last page is raised to it when smaller.
    int FromPage() const { return FFromPage; }
    void SetFromPage(int AValue);
    /// Clamped to 0..PageCount-1; the first page is lowered to it when greater.
    int ToPage() const { return FToPage; }
    void SetToPage(int AValue);
    /// Clamped to 1..100.
    int Copies() const { return FCopies; }
    void SetCopies(int AValue);
    /// Shows the pages counted from 1 and the copies in the edits.
    void ShowValues();

    void EdFromPageExit(TObject* Sender);
    void EdToPageExit(TObject* Sender);
    void EdCopiesExit(TObject* Sender);
    void BtnOKClick(TObject* Sender);
    /// Enter moves on from edit to edit and then to OK; every Enter is consumed.
    void FormKeyPress(TObject* Sender, char& Key);

    TLabel* LblFromPage = nullptr;
    TEdit* EdFromPage = nullptr;
    TLabel* LblToPage = nullptr;
    TEdit* EdToPage = nullptr;
    TLabel* LblCopies = nullptr;
    TEdit* EdCopies = nullptr;
    TButton* BtnOK = nullptr;
    TButton* BtnCancel = nullptr;

private:
    int FPageCount = 0, FFromPage = 0, FToPage = 0, FCopies = 1;
};

/// Asks for the range (0-based pages) and, when printing, the copies. True on OK with the
/// arguments set to the form's values; false with them unchanged.
bool QueryPageRange(int& AFromPage, int& AToPage, int APageCount, int& ACopies, bool AExport);
