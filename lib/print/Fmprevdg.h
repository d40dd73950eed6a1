#pragma once
// The print preview window: the printer's document in a page preview, a tool strip for page
// navigation, zoom, export, print, settings and exit, and a status button bar with the same
// commands on F3, F4, F5 and Esc. The window's placement lives in the settings store.

#include "lib/controls/Juvstbtn.h"
#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TMPrinter;
class TMPrintPreview;

class TFmMPrinterPreviewDlg : public TForm {
    RTL_CLASS(TFmMPrinterPreviewDlg, TForm)
    /// APrinter (borrowed) must outlive the dialog.
    TFmMPrinterPreviewDlg(TComponent* Owner, TMPrinter* APrinter);
    ~TFmMPrinterPreviewDlg() override;

    /// Reads the configuration (unless AKeepDocuments), clears the document the mode does not
    /// show and rebuilds the one it shows when it no longer fits (always without
    /// AKeepDocuments), and shows its first page at the zoom that fits the page width.
    void SetupPreview(bool AKeepDocuments);
    /// The export commands are enabled unless OnGetExportTypes switches every type off.
    void UpdateExportButtons();
    /// Bounds and maximized state from the settings store, kept on the screen the window opens
    /// on; without stored bounds the window opens maximized, centred for its restored size.
    void LoadPreviewPlacement();
    /// Writes the maximized state, and the bounds only while the window is normal.
    void SavePreviewPlacement();

    // --- handlers ---
    void SbFirstPageClick(TObject* Sender);
    void SbPreviousPageClick(TObject* Sender);
    void SbNextPageClick(TObject* Sender);
    void SbLastPageClick(TObject* Sender);
    void SbPageSizeClick(TObject* Sender);
    void SbPageWidthClick(TObject* Sender);
    void SbExportClick(TObject* Sender);
    void SbPrintClick(TObject* Sender);
    void SbConfigClick(TObject* Sender);
    void SbExitClick(TObject* Sender);
    void SbHelpClick(TObject* Sender);
    /// The status buttons act only while the preview has the focus.
    void StatBarButtonClick(TMStatusButtonBar* Sender, TMStatusButton* AButton, bool& Handled);
    void PreviewTrackPosition(TObject* Sender, int HPos, int VPos);
    void PreviewUpdatePosition(TObject* Sender, int HPos, int VPos);
    void PreviewZoomChange(TObject* Sender);
    /// The next larger (or smaller) number of the zoom list; none: no change.
    void PreviewSetNextZoom(TMPrintPreview* Sender, bool AZoomIn);
    void PreviewKeyDown(TObject* Sender, unsigned short& Key, TShiftState Shift);
    /// Typed zoom 10..1000 applies at once; above 1000 beeps; smaller waits for CbZoomExit.
    void CbZoomChange(TObject* Sender);
    void CbZoomExit(TObject* Sender);
    void CbZoomKeyPress(TObject* Sender, char& Key);
    void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);

    TPanel* PanTools = nullptr;
    TSpeedButton* SbHelp = nullptr;
    TSpeedButton* SbFirstPage = nullptr;
    TSpeedButton* SbPreviousPage = nullptr;
    TPanel* PanPage = nullptr;
    TSpeedButton* SbNextPage = nullptr;
    TSpeedButton* SbLastPage = nullptr;
    TSpeedButton* SbPageSize = nullptr;
    TSpeedButton* SbPageWidth = nullptr;
    TPanel* PanZoom = nullptr;
    TLabel* LblZoom = nullptr;
    TCustomComboBox* CbZoom = nullptr;
    TSpeedButton* SbExport = nullptr;
    TSpeedButton* SbPrint = nullptr;
    TSpeedButton* SbConfig = nullptr;
    TSpeedButton* SbExit = nullptr;
    TMStatusButtonBar* StatBar = nullptr;

    /// Owned by the dialog.
    TMPrintPreview* Preview() const { return FPreview; }
    TMPrinter* Printer() const { return FPrinter; }

private:
    // The steps of the constructor: the tool bar along the top with its page and zoom boxes
    // (each box returns the width it takes), the status bar and the preview.
    void BuildToolBar();
    int BuildPageBox(int ALeft);
    int BuildZoomBox(int ALeft);
    void BuildStatusBar();
    void BuildPreview();
    /// The zoom at which the page fills AWidth across, leaving room for the vertical scroll bar
    /// when the pages are taller than AHeight at that zoom.
    void FitPageWidth(int AWidth, int AHeight);
    void ShowZoom();
    void ShowPageRange(int VPos);
    /// A print or an export of this preview is running.
    bool JobRunning() const;

    TMPrintPreview* FPreview = nullptr; // owned: freed by the destructor
    TMPrinter* FPrinter;                // not owned
};

/// The built-in preview behind TMPrinter::ModalPreview: shows APrinter's document modally and
/// stores the window placement afterwards (not when a step raises).
void ExecutePreviewDialog(TMPrinter* APrinter);
