// The designer's views: mode and zoom, the status bar, the timer that follows the band, the
// test print and closing.

#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "lib/print/MPDesign.h"
#include "lib/print/MPrinter.h"
#include "lib/print/Mprndoc.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPageControl.h"
#include "platform/ui/UiScrollBox.h"
#include "platform/ui/UiStatusBar.h"

namespace {

const char* const TextSizes[] = {"4", "5", "6", "7", "8", "9", "10", "12", "16", "20", "25"};
const char* const Zooms[] = {"10", "12", "16", "20", "25", "32", "40", "50", "64", "80",
                             "100", "125", "160", "200", "250", "320", "400", "500", "640", "800"};

/// A number padded with zeros to `digits`; longer numbers keep all their digits.
AnsiString Padded(int Value, int Digits)
{
    // Padded(42, 4) gives "0042", while Padded(12345, 4) stays "12345". The length test also keeps
    // the unsigned subtraction below from wrapping round.
    AnsiString s = IntToStr(Value);
    if (int(s.size()) < Digits)
        s.insert(0, size_t(Digits) - s.size(), '0');
    return s;
}

AnsiString SizeText(int Width, int Height, int Digits)
{
    return Padded(Width, Digits) + " X " + Padded(Height, Digits);
}

} // namespace

// --- mode and zoom --------------------------------------------------------------------------------

void TFmMPrintBandEditor::PgCtrlChanging(TObject*, bool&)
{
    // Paired with PgCtrlChange, which makes the opposite call once the page has changed.
    HidePropList(true);
}

void TFmMPrintBandEditor::PgCtrlChange(TObject*)
{
    HidePropList(false);
    // The combo holds font sizes in text mode and percentages in graphic mode, so it is refilled
    // after each page change.
    PrepareZoomCombo();
    RecreatePropList();
}

// Refills the combo for the current mode and selects the entry nearest below the value in use. The
// preview itself is not changed here; CbZoomExit applies a choice.
void TFmMPrintBandEditor::PrepareZoomCombo()
{
    const TNotifyEvent closeUp = CbZoom->OnCloseUp, exit = CbZoom->OnExit;
    CbZoom->OnCloseUp = nullptr;
    CbZoom->OnExit = nullptr;
    // The handlers are detached while the list is rebuilt, so that clearing and selecting cannot
    // run them. The destructor puts them back on every way out, an exception included. It holds
    // references to the two saved handlers, which are declared earlier and so outlive it.
    struct TReattach {
        TKVRComboBox* Box;
        const TNotifyEvent &CloseUp, &Exit;
        ~TReattach()
        {
            Box->OnCloseUp = CloseUp;
            Box->OnExit = Exit;
        }
    } reattach{CbZoom, closeUp, exit};

    const bool english = EMException::Language == 1;
    const bool text = GetTextMode();
    int current;
    TStrings* items = CbZoom->Items();
    items->Clear();
    if (text) {
        LblZoom->SetCaption(english ? "F&ont:" : "C&zcionka:");
        for (const char* s : TextSizes)
            items->Add(s);
        current = FTextPreview->Font()->Size();
    } else {
        LblZoom->SetCaption(english ? "&Zoom [%]" : "&Zoom [%]:");
        for (const char* s : Zooms)
            items->Add(s);
        current = FGraphPreview->Zoom;
    }
    int selected = -1;
    // Both lists ascend, so the last match is the largest entry not above the current value: a
    // zoom of 141 selects "125". A value below the first entry leaves -1, which means no
    // selection.
    for (int i = 0; i < items->Count(); ++i)
        if (StrToIntDef(items->Strings(i), current) <= current)
            selected = i;
    CbZoom->SetItemIndex(selected);
}

void TFmMPrintBandEditor::CbZoomCloseUp(TObject*)
{
    ReturnToPrevControl();
}

// Applies the chosen entry when the combo loses the focus. Without a selection, text mode falls
// back to the font size of SBText and graphic mode keeps the zoom it has. An unchanged value skips
// the forced UpdateSize.
void TFmMPrintBandEditor::CbZoomExit(TObject*)
{
    const int index = CbZoom->ItemIndex();
    if (GetTextMode()) {
        const int base = SBText->Font()->Size();
        const int size = index >= 0 ? StrToIntDef(CbZoom->Items()->Strings(index), base) : base;
        if (size != FTextPreview->Font()->Size()) {
            FTextPreview->Font()->SetSize(size);
            FTextPreview->UpdateSize(true);
        }
    } else {
        const int zoom = index >= 0 ? StrToIntDef(CbZoom->Items()->Strings(index), FGraphPreview->Zoom)
                                    : FGraphPreview->Zoom;
        if (zoom != FGraphPreview->Zoom) {
            FGraphPreview->Zoom = zoom;
            FGraphPreview->UpdateSize(true);
        }
    }
    CbZoom->SetTabStop(false);
}

// --- status bar -----------------------------------------------------------------------------------

void TFmMPrintBandEditor::SetPanelText(int Index, const AnsiString& Text)
{
    // The timer calls this on each working tick, so an unchanged text is not set again.
    TStatusPanel* panel = StatusBar->Panels()->Items(Index);
    if (panel->Text() != Text)
        panel->SetText(Text);
}

// Fills panels 1 to 3 from the current item. A row is described by the whole band's width and its
// own height, a column by its own width and the whole band's height. Sizes are padded to three
// digits in text mode and four in graphic mode, as in "row 1900 X 0050".
void TFmMPrintBandEditor::DescribeSelection()
{
    const bool english = EMException::Language == 1;
    const bool text = GetTextMode();
    const int digits = text ? 3 : 4;
    const int totalW = text ? FBand->GetTextTotalWidth() : FBand->GetTotalWidth();
    const int totalH = text ? FBand->GetTextTotalHeight() : FBand->GetTotalHeight();
    AnsiString kind, need;
    TPersistent* item = CurrItem();
    if (auto* row = dynamic_cast<TMPrintRow*>(item)) {
        kind = AnsiString(english ? "row" : "wiersz") + " "
             + SizeText(totalW, text ? row->TextHeight() : row->Height(), digits);
    } else if (auto* column = dynamic_cast<TMPrintColumn*>(item)) {
        kind = AnsiString(english ? "column" : "kolumna") + " "
             + SizeText(text ? column->TextWidth() : column->Width(), totalH, digits);
    } else if (auto* field = dynamic_cast<TMPrintField*>(item)) {
        int w = 0, h = 0;
        // Both calls write into the same w and h, so the available size has to be turned into text
        // before the required size replaces it.
        field->ComputeAvailableSpace(w, h, text);
        kind = AnsiString(english ? "field" : "pole") + " " + SizeText(w, h, digits);
        field->ComputeRequiredSpace(w, h, text);
        need = AnsiString(english ? "needs " : "potrzeba ") + SizeText(w, h, digits);
    } else if (dynamic_cast<TMPrintStyle*>(item)) {
        kind = english ? "style" : "styl";
    }
    // Both strings are still empty when nothing matched, and need is filled for fields alone;
    // setting them anyway clears what the previous selection left.
    SetPanelText(1, kind);
    SetPanelText(2, need);
    SetPanelText(3, AnsiString(english ? "whole band " : "całe pasmo ") + SizeText(totalW, totalH, digits));
}

// Shows the mouse position in band coordinates. The text stays empty, and so clears panel 0, when
// the cursor cannot be read, lies outside the visible box or falls before the band's origin.
void TFmMPrintBandEditor::DescribePosition()
{
    AnsiString text;
    TPoint p;
    if (GetCursorPos(&p)) {
        const bool textMode = GetTextMode();
        TScrollBox* box = textMode ? SBText : SBGraph;
        TMPrintBandPreview* preview = ActivePreview();
        const TPoint c = box->ScreenToClient(p);
        if (c.X >= 0 && c.Y >= 0 && c.X < box->ClientWidth() && c.Y < box->ClientHeight()) {
            // The preview is a child that moves inside the scroll box, so its offset is taken off
            // first: a cursor at 120 over a preview whose Left is -30 gives 150. ClientToBand then
            // converts both values in place.
            int x = c.X - preview->Left(), y = c.Y - preview->Top();
            preview->ClientToBand(x, y);
            const int digits = textMode ? 3 : 4;
            if (x >= 0 && y >= 0)
                text = "(" + Padded(x, digits) + "," + Padded(y, digits) + ")";
        }
    }
    SetPanelText(0, text);
}

// --- timer ----------------------------------------------------------------------------------------

void TFmMPrintBandEditor::TimerTimer(TObject*)
{
    // Nothing is described while the form is hidden or an update is in progress; the timer stays
    // enabled and the next tick tries again.
    if (!Visible() || GetUpdating())
        return;
    // Showing an error can run a message loop, and an enabled timer could then enter this method
    // again. Both handlers below swallow the exception, so control reaches the line that enables
    // the timer.
    Timer->SetEnabled(false);
    try {
        // An item that has left the band is dropped here.
        SetCurrSelection(CurrItem());
        DescribeSelection();
        DescribePosition();
        ActivePreview()->UpdateSize(false);
    } catch (const Exception& e) {
        EMException::ShowExceptionNow(&e);
        // A modal form ends with mrCancel; another one is hidden.
        Close();
    } catch (...) {
        // Any other error is shown the same way and the timer still runs on.
        EMException::ShowExceptionNow(CurrentExceptionAsPlatform().get());
        Close();
    }
    Timer->SetEnabled(true);
}

// --- test print -----------------------------------------------------------------------------------

void TFmMPrintBandEditor::SbPrintClick(TObject*)
{
    // The sizes must be saved before the preview lays anything out, since the guard below goes
    // back to exactly these.
    FBand->StoreDefaultColumnWidths();
    FBand->StoreDefaultRowHeights();
    // Laying out the test page may resize auto-adjusting rows and columns; the band gets its sizes back.
    TScopeExit restore([this] {
        FBand->RestoreDefaultRowHeights();
        FBand->RestoreDefaultColumnWidths();
    });
    // The printer is declared after the guard and is therefore destroyed before it: the band gets
    // its sizes back when the printer is gone, also if the preview throws.
    auto printer = std::make_unique<TMPrinter>(nullptr);
    // The document is built through this callback, which captures the form; the printer does not
    // outlive this method, so the pointer stays valid.
    printer->OnBuildDoc = [this](TMPrinter* p, TMPrintDocument* d) { BuildTestDoc(p, d); };
    printer->JobTitle = "Test print";
    printer->PreviewTitle = "Test print";
    printer->PrintOptions = GetTextMode() ? mpoText : mpoGraphic;
    printer->ModalPreview();
}

// Builds a document of one page that holds the band once at the origin, at its full size in the
// units of the current mode.
void TFmMPrintBandEditor::BuildTestDoc(TMPrinter*, TMPrintDocument* Doc)
{
    const bool text = GetTextMode();
    TMPrintRecordDescription description;
    auto* page = new TMPrintPage(Doc, nullptr);
    TRect r{0, 0, text ? FBand->GetTextTotalWidth() : FBand->GetTotalWidth(),
            text ? FBand->GetTextTotalHeight() : FBand->GetTotalHeight()};
    page->AddBandImage(FBand, r, description, maLeftTop, maLeftTop, true, true);
}

// --- closing --------------------------------------------------------------------------------------

void TFmMPrintBandEditor::SbExitClick(TObject*)
{
    Close();
}

void TFmMPrintBandEditor::DoWindowCloseExecute(TObject*)
{
    // While the focused control needs Esc (an open list, a property's pending edit), the
    // designer stays open; the key reaches that control instead.
    TWinControl* active = ActiveControl();
    // A nonzero answer means the control wants the key itself.
    if (active && active->Perform(CM_WANTSPECIALKEY, VK_ESCAPE) != 0)
        return;
    Close();
}
