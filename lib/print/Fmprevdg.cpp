/*
 * Shows a printer's document in a modal preview window with a tool strip, a zoom box and a status
 * bar. ExecutePreviewDialog drives it: the window gets its stored place first, then SetupPreview
 * chooses the text or the graphic document, rebuilds it if needed and fits the page to the window.
 * The buttons and keys act on the preview or call the printer. The preview reports its position
 * and zoom through events, and their handlers update the page number and the zoom box. Printing,
 * exporting and settings are held back while a job runs on the preview.
 */
#include "lib/print/Fmprevdg.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpdlg_p.h"
#include "lib/print/MPPrev.h"
#include "lib/print/MPStore.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiBeep.h"
#include "platform/ui/UiScreen.h"

namespace {

const char kPlacementKey[] = "Software\\Velmor\\Jw5Print\\RunTime\\Preview";
// The steps must stay in falling order: PreviewSetNextZoom takes the first match while walking the
// list from one end.
const char* const kZoomSteps[] = { "500", "400", "250", "200", "125", "100", "64", "50", "32", "25", "16", "10" };

enum TGlyphKind { gkHelp, gkFirst, gkPrevious, gkNext, gkLast, gkPageSize, gkPageWidth, gkExport, gkPrint, gkConfig,
    gkExit };

/// One 16 x 16 cell of a tool button's picture, `x` pixels from the left, drawn in `ink`.
struct TGlyphCell {
    TCanvas* c;
    int x;
    // False for the greyed cell; sheets and the exit cross then use other colours than in the
    // normal one.
    bool enabled;
    TColor ink;
};

/// A page arrow pointing right or left, its base or tip `left` pixels into the cell.
void GlyphArrow(const TGlyphCell& g, int left, bool right)
{
    // Both directions are 5 pixels wide and 10 high. With left = 6 the arrow covers 6 to 11 within
    // its cell, either way.
    const int x = g.x;
    if (right)
        g.c->Polygon({ { x + left, 3 }, { x + left + 5, 8 }, { x + left, 13 } });
    else
        g.c->Polygon({ { x + left + 5, 3 }, { x + left, 8 }, { x + left + 5, 13 } });
}

/// A sheet of paper: white when enabled, else in the button's colour.
void GlyphSheet(const TGlyphCell& g, int l, int t, int r, int b)
{
    g.c->Brush()->SetColor(g.enabled ? clWhite : clBtnFace);
    g.c->Rectangle(g.x + l, t, g.x + r, b);
    // The brush returns to the ink colour because callers go on filling shapes after the sheet,
    // such as the export arrow and the printer's body.
    g.c->Brush()->SetColor(g.ink);
}

void PaintGlyphCell(const TGlyphCell& g, TGlyphKind AKind)
{
    TCanvas* c = g.c;
    const int x = g.x;
    switch (AKind) {
    case gkHelp: c->TextOut(x + 5, 1, "?"); break;
    case gkFirst:
        c->FillRect(TRect { x + 3, 3, x + 5, 14 });
        GlyphArrow(g, 6, false);
        break;
    case gkPrevious: GlyphArrow(g, 5, false); break;
    case gkNext: GlyphArrow(g, 6, true); break;
    case gkLast:
        GlyphArrow(g, 5, true);
        c->FillRect(TRect { x + 11, 3, x + 13, 14 });
        break;
    case gkPageSize: GlyphSheet(g, 4, 1, 13, 15); break;
    case gkPageWidth:
        GlyphSheet(g, 1, 3, 15, 13);
        c->MoveTo(x + 3, 8);
        c->LineTo(x + 13, 8);
        break;
    case gkExport:
        GlyphSheet(g, 2, 1, 11, 15);
        c->Polygon({ { x + 8, 5 }, { x + 15, 8 }, { x + 8, 11 } });
        break;
    case gkPrint:
        // The order makes the picture: the body covers the lower edge of the upper sheet, and the
        // second sheet is drawn over the body.
        GlyphSheet(g, 4, 1, 12, 7);
        c->FillRect(TRect { x + 1, 7, x + 15, 13 });
        GlyphSheet(g, 4, 11, 12, 15);
        break;
    case gkConfig:
        c->Ellipse(x + 3, 3, x + 13, 13);
        // A smaller circle in the button's colour turns the filled disc into a ring. The brush may
        // stay changed, as PaintGlyph sets it again for each cell.
        c->Brush()->SetColor(clBtnFace);
        c->Ellipse(x + 6, 6, x + 10, 10);
        break;
    case gkExit:
        // A cross: red when enabled.
        c->Pen()->SetColor(g.enabled ? clRed : clGray);
        c->Pen()->SetWidth(2);
        c->MoveTo(x + 4, 4);
        c->LineTo(x + 12, 12);
        c->MoveTo(x + 12, 4);
        c->LineTo(x + 4, 12);
        // The second cell is drawn on the same canvas, so the pen width goes back to 1.
        c->Pen()->SetWidth(1);
        break;
    }
}

/// A tool button's picture: two 16 x 16 cells side by side, normal and greyed.
void PaintGlyph(TBitmap& AGlyph, TGlyphKind AKind)
{
    // The bitmap holds two cells, and each button that gets it is told so by SetNumGlyphs(2).
    AGlyph.SetSize(32, 16);
    TCanvas* c = AGlyph.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect { 0, 0, 32, 16 });
    for (int cell = 0; cell < 2; ++cell) {
        const TColor ink = cell == 0 ? clNavy : clGray;
        c->Pen()->SetColor(ink);
        c->Brush()->SetColor(ink);
        PaintGlyphCell({ c, cell * 16, cell == 0, ink }, AKind);
    }
}

/// The digits of the trimmed text as a number, -1 when it has none. Long runs stay above 1000.
int DigitsValue(const AnsiString& AText)
{
    // Characters other than digits are skipped: "12 5%" gives 125, and "-50" gives 50. The limit
    // of 100000 applies after every digit, so the next multiplication by 10 still fits an int.
    int v = -1;
    for (char ch : Trim(AText))
        if (ch >= '0' && ch <= '9')
            v = std::min(std::max(v, 0) * 10 + (ch - '0'), 100000);
    return v;
}
} // namespace

TFmMPrinterPreviewDlg::TFmMPrinterPreviewDlg(TComponent* Owner, TMPrinter* APrinter)
    : TForm(Owner), FPrinter(APrinter)
{
    SetCaption(Lang("Print preview", "Podgląd wydruku"));
    SetBorderIcons(biSystemMenu | biMaximize);
    SetColor(clGray); // the preview's background around the sheets
    Font()->SetName("Arial");
    Font()->SetHeight(-13);
    Font()->SetCharset(EASTEUROPE_CHARSET);
    SetClientWidth(624);
    SetClientHeight(441);
    SetMinSize(624, 300);
    OnMouseWheel = [this](TObject* s, TShiftState sh, int d, TPoint p, bool& h) { FormMouseWheel(s, sh, d, p, h); };

    BuildToolBar();
    BuildStatusBar();
    BuildPreview();

    const AnsiString title = Trim(FPrinter->PreviewTitle);
    // The trimmed title only decides whether there is one; the caption takes it with its spaces. A
    // blank title keeps the default caption.
    if (!title.empty())
        SetCaption(FPrinter->PreviewTitle);
    // Comes last because it reads the preview's zoom and writes it to the box, so both must exist.
    ShowZoom();
}

void TFmMPrinterPreviewDlg::BuildToolBar()
{
    PanTools = new TPanel(this);
    PanTools->SetParent(this);
    PanTools->SetAlign(alTop);
    PanTools->SetHeight(30);
    PanTools->SetBevelOuter(bvNone);
    PanTools->SetParentBackground(false);
    PanTools->SetColor(clBtnFace);
    PanTools->Font()->SetName("Arial");
    PanTools->Font()->SetHeight(-12);
    PanTools->Font()->SetCharset(EASTEUROPE_CHARSET);

    // The tools stand side by side from the left, in the order they are made; the page number and
    // the zoom box stand between them.
    struct TTool {
        // Names the form's field that receives the new button, so one table row both describes a
        // button and says where it is stored.
        TSpeedButton* TFmMPrinterPreviewDlg::*Button;
        TGlyphKind Kind;
        const char* English;
        const char* Polish;
        void (TFmMPrinterPreviewDlg::*Click)(TObject*);
    };
    using D = TFmMPrinterPreviewDlg;
    int left = 0;
    auto add = [&](std::initializer_list<TTool> tools) {
        for (const TTool& tool : tools) {
            auto* b = new TSpeedButton(this);
            b->SetParent(PanTools);
            b->SetFlat(true);
            b->SetBounds(left, 0, 32, 29);
            TBitmap glyph;
            PaintGlyph(glyph, tool.Kind);
            b->SetGlyph(&glyph);
            b->SetNumGlyphs(2);
            b->SetHint(Lang(tool.English, tool.Polish));
            b->SetShowHint(true);
            // The handler is copied into the closure because the table row is gone after add
            // returns, while the button keeps its click handler.
            b->OnClick = [this, click = tool.Click](TObject* s) { (this->*click)(s); };
            left += 32;
            this->*tool.Button = b;
        }
    };
    add({{&D::SbHelp, gkHelp, "Information - F1", "Informacja - F1", &D::SbHelpClick}});
    SbHelp->SetVisible(false);
    // The hidden help button keeps its place at 0, and the first page button starts there too, so
    // no gap shows.
    left = 0;
    add({{&D::SbFirstPage, gkFirst, "First page - Ctrl + PgUp", "Pierwsza strona - Ctrl + PgUp", &D::SbFirstPageClick},
        {&D::SbPreviousPage, gkPrevious, "Previous page - PgUp", "Poprzednia strona - PgUp",
            &D::SbPreviousPageClick}});
    // Two buttons take 64 pixels, so this box starts at 64 and the next button at 144. The whole
    // strip ends at 560, less than the initial client width of 624.
    left += BuildPageBox(left);
    add({{&D::SbNextPage, gkNext, "Next page - PgDn", "Następna strona - PgDn", &D::SbNextPageClick},
        {&D::SbLastPage, gkLast, "Last page - Ctrl + PgDn", "Ostatnia strona - Ctrl + PgDn", &D::SbLastPageClick},
        {&D::SbPageSize, gkPageSize, "Page size - right /", "Cała strona - prawy /", &D::SbPageSizeClick},
        {&D::SbPageWidth, gkPageWidth, "Page width - right *", "Szerokość strony - prawa *",
            &D::SbPageWidthClick}});
    left += BuildZoomBox(left);
    add({{&D::SbExport, gkExport, "Export to file - F3", "Eksport do pliku - F3", &D::SbExportClick},
        {&D::SbPrint, gkPrint, "Print - F4", "Wydruk - F4", &D::SbPrintClick},
        {&D::SbConfig, gkConfig, "Settings - F5", "Konfiguracja - F5", &D::SbConfigClick},
        {&D::SbExit, gkExit, "Exit - Esc", "Wyjście - Esc", &D::SbExitClick}});
}

int TFmMPrinterPreviewDlg::BuildPageBox(int ALeft)
{
    constexpr int width = 80;
    PanPage = new TPanel(this);
    PanPage->SetParent(PanTools);
    PanPage->SetBounds(ALeft, 2, width, 25);
    PanPage->SetBevelOuter(bvLowered);
    PanPage->Font()->SetStyle(PanPage->Font()->Style() | fsBold);
    PanPage->SetHint(Lang("Page no / count", "Nr strony"));
    PanPage->SetShowHint(true);
    return width;
}

int TFmMPrinterPreviewDlg::BuildZoomBox(int ALeft)
{
    constexpr int width = 160;
    PanZoom = new TPanel(this);
    PanZoom->SetParent(PanTools);
    PanZoom->SetBounds(ALeft, 0, width, 29);
    PanZoom->SetBevelOuter(bvNone);
    CbZoom = new TCustomComboBox(this);
    CbZoom->SetParent(PanZoom);
    CbZoom->SetStyle(csDropDown);
    // Four characters are enough for 1000, the largest zoom the box accepts while typing.
    CbZoom->SetMaxLength(4);
    CbZoom->SetTabStop(false);
    // Matches the number of entries in kZoomSteps, so the open list shows them all without
    // scrolling.
    CbZoom->SetDropDownCount(12);
    for (const char* step : kZoomSteps)
        CbZoom->Items()->Add(step);
    CbZoom->SetBounds(width - 53 - 4, 3, 53, 23);
    CbZoom->SetHint(Lang("manual zoom adjust 10..1000 %", "dowolne powiększenie od 10 do 1000 %"));
    CbZoom->SetShowHint(true);
    CbZoom->OnChange = [this](TObject* s) { CbZoomChange(s); };
    CbZoom->OnExit = [this](TObject* s) { CbZoomExit(s); };
    CbZoom->OnKeyPress = [this](TObject* s, char& k) { CbZoomKeyPress(s, k); };
    LblZoom = new TLabel(this);
    LblZoom->SetParent(PanZoom);
    LblZoom->SetCaption(Lang("&Zoom %:", "&Powiększenie %:"));
    // The label ends 4 pixels before the box. Its width depends on the caption's language, so the
    // caption is set first.
    LblZoom->SetBounds(CbZoom->Left() - 4 - LblZoom->Width(), 8, LblZoom->Width(), LblZoom->Height());
    LblZoom->SetFocusControl(CbZoom);
    LblZoom->SetHint(Lang("Zoom change: right + / -", "zmiana powiększenia: prawy + / -"));
    LblZoom->SetShowHint(true);
    return width;
}

void TFmMPrinterPreviewDlg::BuildStatusBar()
{
    StatBar = new TMStatusButtonBar(this);
    StatBar->SetParent(this);
    StatBar->SetAlign(alBottom);
    StatBar->SetColor(clBtnFace);
    struct TStatusCommand {
        // The fixed key by which StatBarButtonClick and UpdateExportButtons find a button. It must
        // stay the same in both languages; only the text is translated.
        const char* name;
        const char* text;
        unsigned short key;
    };
    const TStatusCommand commands[] = { { "Eksport", Lang("Export", "Eksport"), VK_F3 },
        { "Wydruk", Lang("Print", "Wydruk"), VK_F4 }, { "Ustawienia", Lang("Settings", "Ustawienia"), VK_F5 },
        { "Wyjscie", Lang("Exit", "Wyjście"), VK_ESCAPE } };
    for (const TStatusCommand& command : commands) {
        TMStatusButton* b = StatBar->Buttons()->Add();
        b->SetName(command.name);
        b->SetText(command.text);
        b->SetShortCut(ShortCut(command.key, {}));
    }
    StatBar->OnButtonClick = [this](TMStatusButtonBar* s, TMStatusButton* b, bool& h) { StatBarButtonClick(s, b, h); };
}

void TFmMPrinterPreviewDlg::BuildPreview()
{
    // The preview has no owner, so the form doesn't free it on its own and the destructor deletes
    // it explicitly.
    FPreview = new TMPrintPreview(nullptr);
    FPreview->SetParent(this);
    FPreview->SetAlign(alClient);
    FPreview->SetTabOrder(0);
    FPreview->SetTabStop(true);
    FPreview->OnUpdatePosition = [this](TObject* s, int h, int v) { PreviewUpdatePosition(s, h, v); };
    FPreview->OnTrackPosition = [this](TObject* s, int h, int v) { PreviewTrackPosition(s, h, v); };
    FPreview->OnSetNextZoom = [this](TMPrintPreview* s, bool in) { PreviewSetNextZoom(s, in); };
    FPreview->OnZoomChange = [this](TObject* s) { PreviewZoomChange(s); };
    FPreview->OnKeyDown = [this](TObject* s, unsigned short& k, TShiftState sh) { PreviewKeyDown(s, k, sh); };
    // The preview starts with the focus, which the status bar commands and the mouse wheel
    // require.
    SetActiveControl(FPreview);
}

TFmMPrinterPreviewDlg::~TFmMPrinterPreviewDlg()
{
    // The preview shows a document of the printer; it goes before the form's controls.
    delete FPreview;
}

void TFmMPrinterPreviewDlg::SetupPreview(bool AKeepDocuments)
{
    // The preview lets go of its document first, since the code below may clear or rebuild that
    // very document.
    FPreview->SetPrintDoc(nullptr);
    // A first setup reads the stored configuration. After the settings dialog this is skipped, and
    // the printer's current values are used.
    if (!AKeepDocuments)
        FPrinter->ReadConfig();
    // Text is shown when it is the printer's only output, or when both kinds are on and the
    // preview prefers text.
    const bool textMode = FPrinter->PrintOptions == mpoText
        || (FPrinter->PrintOptions == mpoBoth && FPrinter->PreviewPrefersText);
    TMPrintDocument* shown;
    if (textMode) {
        // The document that isn't shown is emptied when it is out of date, and left for later use
        // when it is still current.
        if (!AKeepDocuments || FPrinter->GraphicDocNeedsRebuild())
            FPrinter->ClearGraphicDoc();
        // A kept document can be current and still have no pages, for instance after it was
        // cleared while the other kind was shown; it is then built now.
        if (!AKeepDocuments || FPrinter->TextDocNeedsRebuild() || FPrinter->TextDoc()->GetPageCount() == 0)
            FPrinter->RebuildTextDoc();
        shown = FPrinter->TextDoc();
    } else {
        if (!AKeepDocuments || FPrinter->TextDocNeedsRebuild())
            FPrinter->ClearTextDoc();
        if (!AKeepDocuments || FPrinter->GraphicDocNeedsRebuild() || FPrinter->GraphicDoc()->GetPageCount() == 0)
            FPrinter->RebuildGraphicDoc();
        shown = FPrinter->GraphicDoc();
    }
    FPreview->SetPrintDoc(shown);
    FPreview->MoveToPage(0);
    FPreview->HorzScrollBar()->SetLineDiv(FPrinter->ScrollDiv());
    FPreview->VertScrollBar()->SetLineDiv(FPrinter->ScrollDiv());
    FPreview->Font()->Assign(FPrinter->TextFont());
    FPreview->SetFactor(FPrinter->Factor());
    int width = FPreview->Width(), height = FPreview->Height();
    // Before the window shows, a maximized dialog still has its restored size.
    if (WindowState() == wsMaximized && !Visible()) {
        const TRect screen = Screen()->MonitorFromPoint({ Left() + Width() / 2, Top() + Height() / 2 }).BoundsRect;
        // The preview will grow by as much as the dialog: a dialog 640 wide on a monitor 1920 wide
        // adds 1280. The page is thus fitted to the size the user will see.
        width += screen.Width() - Width();
        height += screen.Height() - Height();
    }
    FitPageWidth(width, height);
}

void TFmMPrinterPreviewDlg::FitPageWidth(int AWidth, int AHeight)
{
    // This zoom must be in force before the test below, because the total height of the pages
    // depends on it.
    FPreview->SetZoom(FPreview->CalculateZoomForPage(AWidth, false));
    // Pages taller than the view bring the vertical scroll bar, whose width the page must leave.
    if (FPreview->GetTotalHeight() > AHeight)
        FPreview->SetZoom(FPreview->CalculateZoomForPage(AWidth - GetSystemMetrics(SM_CXVSCROLL), false));
}

void TFmMPrinterPreviewDlg::UpdateExportButtons()
{
    // Without a handler to ask, export stays enabled.
    bool enabled = true;
    if (FPrinter->OnGetExportTypes) {
        // All four kinds start as allowed, so a handler needs to change just those it forbids. One
        // remaining kind keeps export enabled.
        bool emf = true, pdf = true, pdfInEmail = true, plainText = true;
        FPrinter->OnGetExportTypes(emf, pdf, pdfInEmail, plainText);
        enabled = emf || pdf || pdfInEmail || plainText;
    }
    if (TMStatusButton* b = StatBar->FindButton("Eksport"))
        b->SetEnabled(enabled);
    SbExport->SetEnabled(enabled);
}

void TFmMPrinterPreviewDlg::LoadPreviewPlacement()
{
    // Stored bounds are kept on the monitor that holds their middle; new ones on the primary.
    TRect screen = Screen()->Monitors(0).BoundsRect;
    // The default place is the centre of the primary monitor: a window 640 wide on a monitor from
    // 0 to 1920 starts at (1920 - 640) / 2 = 640.
    int width = std::clamp(Width(), 0, screen.Width());
    int height = std::clamp(Height(), 0, screen.Height());
    int left = screen.Left + (screen.Width() - width) / 2;
    int top = screen.Top + (screen.Height() - height) / 2;
    bool maximized = true;
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(kPlacementKey)) {
        int l, t, w, h;
        // The four bounds count together: if one can't be read, the centred default stays, and so
        // does the maximized state.
        if (ReadStoredInteger(reg, "Left", l) && ReadStoredInteger(reg, "Top", t) && ReadStoredInteger(reg, "Width", w)
            && ReadStoredInteger(reg, "Height", h)) {
            // The sums are made in 64 bits because stored numbers near the int limits would
            // overflow; the middle is limited to the int range again for the lookup.
            const int64_t midX = (int64_t(l) + std::max(w, 0) / 2), midY = (int64_t(t) + std::max(h, 0) / 2);
            screen = Screen()->MonitorFromPoint({ int(std::clamp<int64_t>(midX, INT32_MIN, INT32_MAX)),
                int(std::clamp<int64_t>(midY, INT32_MIN, INT32_MAX)) }).BoundsRect;
            width = std::clamp(w, 0, screen.Width());
            height = std::clamp(h, 0, screen.Height());
            // A stored left of 1800 with a width of 640 on a monitor from 0 to 1920 becomes 1280.
            // The width was limited to the monitor before, so the upper limit isn't below the
            // lower one, as std::clamp requires.
            left = std::clamp(l, screen.Left, screen.Right - width);
            top = std::clamp(t, screen.Top, screen.Bottom - height);
            int m;
            // A missing value leaves the window maximized, even with valid bounds.
            if (ReadStoredInteger(reg, "Maximized", m))
                maximized = m != 0;
        }
        reg.CloseKey();
    }
    SetBounds(left, top, width, height);
    // A hidden window lays its controls out only when shown; the page width is fitted before.
    Realign();
    // Comes after SetBounds, so a maximized window has these bounds to return to.
    SetWindowState(maximized ? wsMaximized : wsNormal);
}

void TFmMPrinterPreviewDlg::SavePreviewPlacement()
{
    TRegistry reg(HKEY_CURRENT_USER);
    // If the key can't be opened or created, the placement is dropped without a message.
    if (!reg.OpenKey(kPlacementKey, true))
        return;
    const TWindowState state = WindowState();
    reg.DeleteValue("Maximized");
    reg.WriteInteger("Maximized", state == wsMaximized ? 1 : 0);
    // Bounds are written for a normal window only. A maximized one leaves the stored bounds alone,
    // so they still describe the last normal size.
    if (state == wsNormal) {
        const std::pair<const char*, int> bounds[] = { { "Left", Left() }, { "Top", Top() }, { "Width", Width() },
            { "Height", Height() } };
        for (const auto& [name, value] : bounds) {
            reg.DeleteValue(name);
            reg.WriteInteger(name, value);
        }
    }
    reg.CloseKey();
}

// --- tool strip ----------------------------------------------------------------------------------

void TFmMPrinterPreviewDlg::SbFirstPageClick(TObject*) { FPreview->MoveToPage(0); }
void TFmMPrinterPreviewDlg::SbPreviousPageClick(TObject*) { FPreview->MoveByNPages(-1); }
void TFmMPrinterPreviewDlg::SbNextPageClick(TObject*) { FPreview->MoveByNPages(1); }

void TFmMPrinterPreviewDlg::SbLastPageClick(TObject*)
{
    // The scroll position stops at the end of its range, which shows the last page.
    if (TMPrintDocument* doc = FPreview->PrintDoc())
        FPreview->MoveToPage(doc->GetPageCount());
}

void TFmMPrinterPreviewDlg::SbPageSizeClick(TObject*)
{
    // The smaller of the two zooms lets the whole sheet fit: 120 for the width and 70 for the
    // height give 70.
    FPreview->SetZoom(std::min(FPreview->CalculateZoomForPage(FPreview->Width(), false),
        FPreview->CalculateZoomForPage(FPreview->Height(), true)));
}

void TFmMPrinterPreviewDlg::SbPageWidthClick(TObject*) { FitPageWidth(FPreview->Width(), FPreview->Height()); }

// While a print or an export runs (its pauses handle the window's messages), these commands
// wait: a nested job or new settings would change the document under the running one.
bool TFmMPrinterPreviewDlg::JobRunning() const { return FPreview->PrintingCount() > 0; }

void TFmMPrinterPreviewDlg::SbExportClick(TObject*)
{
    if (!JobRunning())
        FPrinter->Export(FPreview);
}

void TFmMPrinterPreviewDlg::SbPrintClick(TObject*)
{
    if (!JobRunning())
        FPrinter->SmartPrint(FPreview);
}

void TFmMPrinterPreviewDlg::SbConfigClick(TObject*)
{
    // The documents are kept after the settings change, and SetupPreview rebuilds those that the
    // printer reports as out of date.
    if (!JobRunning() && FPrinter->ModalConfig())
        SetupPreview(true);
}

void TFmMPrinterPreviewDlg::SbExitClick(TObject*) { SetModalResult(mrCancel); }
void TFmMPrinterPreviewDlg::SbHelpClick(TObject*) {}

void TFmMPrinterPreviewDlg::StatBarButtonClick(TMStatusButtonBar*, TMStatusButton* AButton, bool& Handled)
{
    // While another control has the focus, the shortcuts are left to it: Esc in the zoom box, for
    // instance, takes back the typed number and doesn't close the window.
    if (!FPreview->Focused())
        return;
    if (AButton->HasName("Eksport"))
        SbExportClick(AButton);
    else if (AButton->HasName("Wydruk"))
        SbPrintClick(AButton);
    else if (AButton->HasName("Ustawienia"))
        SbConfigClick(AButton);
    else if (AButton->HasName("Wyjscie"))
        SbExitClick(AButton);
    else
        return;
    // A known command counts as handled even when a running job made its click do nothing. An
    // unknown button leaves the flag as it came.
    Handled = true;
}

// --- preview -------------------------------------------------------------------------------------

void TFmMPrinterPreviewDlg::ShowPageRange(int VPos)
{
    int first = 0, last = 0;
    FPreview->VerticalPositionToPageRange(first, last, VPos);
    // Pages are counted from 1 on screen: first 2 and last 3 of 10 pages give "3..4 / 10", and a
    // single visible page gives "3 / 10".
    AnsiString text = IntToStr(first + 1);
    if (last != first)
        text += ".." + IntToStr(last + 1);
    if (TMPrintDocument* doc = FPreview->PrintDoc(); doc && doc->GetPageCount() > 0)
        text += " / " + IntToStr(doc->GetPageCount());
    PanPage->SetCaption(text);
}

void TFmMPrinterPreviewDlg::ShowZoom() { CbZoom->SetText(IntToStr(FPreview->Zoom())); }

// While the position is being tracked only the page number follows; the zoom box is left alone.
void TFmMPrinterPreviewDlg::PreviewTrackPosition(TObject*, int, int VPos) { ShowPageRange(VPos); }

void TFmMPrinterPreviewDlg::PreviewUpdatePosition(TObject*, int, int VPos)
{
    ShowPageRange(VPos);
    // Draws the new number at once and doesn't wait for the next paint message, so it keeps up
    // during fast scrolling.
    PanPage->Repaint();
    ShowZoom();
}

void TFmMPrinterPreviewDlg::PreviewZoomChange(TObject*) { ShowZoom(); }

void TFmMPrinterPreviewDlg::PreviewSetNextZoom(TMPrintPreview*, bool AZoomIn)
{
    const int zoom = FPreview->Zoom();
    const int count = CbZoom->Items()->Count();
    for (int k = 0; k < count; ++k) {
        // Zooming in walks the falling list from its end, zooming out from its start, so the first
        // match is the nearest step. From 110, in gives 125 and out gives 100; beyond the last
        // step nothing changes.
        const AnsiString& item = CbZoom->Items()->Strings(AZoomIn ? count - 1 - k : k);
        const int v = StrToIntDef(item, -1);
        if (v < 0)
            continue;
        if (AZoomIn ? v > zoom : v < zoom) {
            FPreview->SetZoom(v);
            return;
        }
    }
}

void TFmMPrinterPreviewDlg::PreviewKeyDown(TObject* Sender, unsigned short& Key, TShiftState Shift)
{
    // Esc together with Shift or Alt doesn't close the window.
    if (Key == VK_ESCAPE && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt))
        SbExitClick(Sender);
}

// --- zoom box ------------------------------------------------------------------------------------

void TFmMPrinterPreviewDlg::CbZoomChange(TObject*)
{
    // Moving through the open list doesn't change the zoom yet; CbZoomExit still applies the text
    // when the box is left.
    if (CbZoom->DroppedDown())
        return;
    const int v = DigitsValue(CbZoom->Text());
    // The zoom follows the typing: on the way to 125, "1" is ignored as too small, "12" is applied
    // and then "125". Numbers below 10 stay silent because they may be unfinished, while those
    // above 1000 beep.
    if (v >= 10 && v <= 1000)
        FPreview->SetZoom(v);
    else if (v > 1000)
        MessageBeep(0);
}

void TFmMPrinterPreviewDlg::CbZoomExit(TObject*)
{
    const int v = DigitsValue(CbZoom->Text());
    // Here any number goes to the preview, those below 10 included. Text without digits gives -1
    // and leaves the zoom as it is.
    if (v >= 0)
        FPreview->SetZoom(v);
    // The box shows the zoom in force, also when the preview limited the number typed.
    ShowZoom();
}

void TFmMPrinterPreviewDlg::CbZoomKeyPress(TObject*, char& Key)
{
    if (Key == '\r') {
        // Moving the focus leaves the box, and CbZoomExit then applies the typed number.
        FPreview->SetFocus();
        Key = 0;
    } else if (Key == 27) {
        // The current zoom is written back before the focus moves, so CbZoomExit finds that number
        // and not the one typed.
        ShowZoom();
        FPreview->SetFocus();
    }
}

void TFmMPrinterPreviewDlg::FormMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool&)
{
    TMControlScrollBar* bar = FPreview->VertScrollBar();
    // A wheel turn away from the user has a positive delta and lowers the position, which scrolls
    // up. Without a visible bar or the focus, the wheel does nothing here.
    if (bar->IsScrollBarVisible() && FPreview->Focused())
        bar->SetPosition(bar->Position() - WheelDelta);
}

void ExecutePreviewDialog(TMPrinter* APrinter)
{
    auto dialog = std::make_unique<TFmMPrinterPreviewDlg>(nullptr, APrinter);
    // The placement comes before SetupPreview, which fits the page to the window's size and checks
    // whether it is maximized.
    dialog->LoadPreviewPlacement();
    dialog->SetupPreview(false);
    dialog->UpdateExportButtons();
    dialog->ShowModal();
    // The dialog object still exists after the modal loop, so its last bounds and state can be
    // read here.
    dialog->SavePreviewPlacement();
}
