#pragma once
// The band designer: one band's rows, columns, text styles and fields, listed one kind at a
// time, the selected item's properties in a grid, and the band drawn live as a text-mode page
// and as a graphic page. The form edits the band in place and never touches a project file.
//
// Items are remembered by their list and collection ID, never by address: an item deleted
// meanwhile (and a new one at the same address) is then simply not found again.

#include <memory>

#include "lib/controls/Kvrcbox.h"
#include "lib/grid/Juvgrid.h"
#include "lib/grid/Umheader.h"
#include "lib/print/MPDesign_props.h"
#include "lib/print/Mprnband.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TFmMPrintBandEditor;
class TMPrintProject;
class TMPrinter;
class TMPrintDocument;
class TPageControl;
class TTabSheet;
class TSplitter;
class TScrollBox;
class TStatusBar;

/// Item kinds of the designer, in the order of its kind buttons.
enum { dkRows = 0, dkColumns = 1, dkStyles = 2, dkFields = 3 };

/// A band item as the designer remembers it: its kind and its collection ID.
struct TMBandItemRef {
    int Kind = -1;
    int ID = -1;
    bool Empty() const { return Kind < 0; }
    bool operator==(const TMBandItemRef&) const = default;
};

// --- previews -------------------------------------------------------------------------------------

/// What both previews share: the designer link, selection by mouse, the highlight of the
/// current item and the repaint of changed items. Units are cells or 0.1 mm, as the derived
/// preview says.
class TMPrintBandPreview : public TCustomControl {
    RTL_CLASS(TMPrintBandPreview, TCustomControl)
    /// The item's rectangle in band units and its highlight colour. False with the whole band
    /// and white for none, a style, a field without all four range ends or another class.
    bool GetItemRect(TRect& Rect, TPersistent* Item, TColor& Colour);
    /// Repaints the rectangles of the current item and of Item (before Item becomes current).
    void ChangeSelection(TPersistent* Item);
    /// A control point to band units; -1, -1 outside the control.
    virtual void ClientToBand(int& X, int& Y) = 0;
    /// Pixels of a band rectangle for repainting (edges rounded outwards); false for nothing.
    virtual bool BandRectToPixels(const TRect& ARect, TRect& APixels) = 0;
    virtual void UpdateSize(bool Repaint) = 0;

protected:
    TMPrintBandPreview(TComponent* Owner, TFmMPrintBandEditor* Designer, bool ATextUnits);
    /// The band units of a click, or false when the control has no size.
    virtual bool ClickToBand(int& X, int& Y) = 0;
    /// The item the designer's item kind gives under band point (X, Y), or null.
    TPersistent* ItemAt(int X, int Y);
    /// The blue frame of a highlight rectangle in pixels (nothing below 1 x 1).
    void DrawHighlightFrame(const TRect& R);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void Dispatch(TMessage& Message) override;
    /// A left click found this field (graphic preview, lines-only mode).
    virtual void FieldClicked(TMPrintField*) {}

    TFmMPrintBandEditor* FDesigner; // not owned
    bool FTextUnits;
};

/// The band as a text-mode page: a cell is 9/8 of a character of the preview's font.
class TMPrintBandTextPreview : public TMPrintBandPreview {
    RTL_CLASS(TMPrintBandTextPreview, TMPrintBandPreview)
    TMPrintBandTextPreview(TComponent* Owner, TFmMPrintBandEditor* Designer);

    /// Cell size from the font, control size from the band's text totals.
    void UpdateSize(bool Repaint) override;
    void ClientToBand(int& X, int& Y) override;
    bool BandRectToPixels(const TRect& ARect, TRect& APixels) override;
    int CharWidth() const { return FCharWidth; }
    int CharHeight() const { return FCharHeight; }

protected:
    bool ClickToBand(int& X, int& Y) override;
    void Paint() override;

private:
    int FCharWidth = 10;
    int FCharHeight = 10;
};

/// The band as a graphic page at Zoom percent of the screen's resolution.
class TMPrintBandGraphPreview : public TMPrintBandPreview {
    RTL_CLASS(TMPrintBandGraphPreview, TMPrintBandPreview)
    TMPrintBandGraphPreview(TComponent* Owner, TFmMPrintBandEditor* Designer);

    /// Reads the screen's pixels per inch.
    void ReadResolution();
    /// The resolution the band is painted at: resolution x Zoom / 100, truncating.
    int ZoomedPpi(bool Vertical) const;
    /// 0.1 mm to pixels at ZoomedPpi (Value x ZoomedPpi / 254, truncating).
    int UnitsToPixels(int Value, bool Vertical) const;
    int PixelsToUnits(int Value, bool Vertical) const;
    void UpdateSize(bool Repaint) override;
    void ClientToBand(int& X, int& Y) override;
    bool BandRectToPixels(const TRect& ARect, TRect& APixels) override;

    bool LinesOnly = false;
    /// Percent, 10..800.
    int Zoom = 100;
    int XResolution() const { return FXRes; }
    int YResolution() const { return FYRes; }

protected:
    bool ClickToBand(int& X, int& Y) override;
    void Paint() override;
    void FieldClicked(TMPrintField* AField) override;

private:
    int FXRes = 96;
    int FYRes = 96;
};

// --- the form -------------------------------------------------------------------------------------

class TFmMPrintBandEditor : public TForm, public TMPrintBandView {
    RTL_CLASS(TFmMPrintBandEditor, TForm)
    /// Edits Band (borrowed). OnChange, when set, hears ChangeSender after each repaint of a
    /// changed item; Project (borrowed, may be null) names the band in the caption.
    TFmMPrintBandEditor(TComponent* Owner, TMPrintBand* Band, TObject* ChangeSender, TNotifyEvent OnChange,
                        TMPrintProject* Project, bool LinesOnly);
    ~TFmMPrintBandEditor() override;

    /// Window placement, splitter and mode from the settings store; a missing key or value
    /// keeps the start values. Settings errors pass on.
    void ReadSettings();
    void WriteSettings();

    /// True while the text page is active.
    bool GetTextMode() const;
    /// Selects Item (null, or an item of the band; anything else counts as null) and its kind.
    void SetCurrSelection(TPersistent* Item);
    /// The remembered item of the current kind, else its first item.
    void ReselectSomething();
    void RecreateItemList();
    void HidePropList(bool Remember);
    void RecreatePropList();
    bool GetUpdating() const { return FUpdateDepth > 0; }
    /// Drops the current item; the lists and previews wait for the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    /// Repaints what the active preview shows of Item (null: everything), then OnChange.
    void InvalidateSelection(TPersistent* Item) override;
    void DescribeSelection();
    void DescribePosition();
    /// Gives the focus back to the grid entered last when neither grid has it.
    void ReturnToPrevControl();
    /// The test document: the band once at the top left of a new page.
    void BuildTestDoc(TMPrinter* Printer, TMPrintDocument* Doc);
    void PrepareZoomCombo();

    // --- the property grid (rows by kind and mode) ---
    TMPrintBandEditorProp PropRowToProperty(int Row);
    int GetPropRowCount();
    AnsiString PropName(TMPrintBandEditorProp Prop) { return ::PropName(Prop); }
    void GetPropEditStyle(TMPrintBandEditorProp Prop, TMEditStyle& Style, bool& AllowEdit)
    {
        ::GetPropEditStyle(Prop, Style, AllowEdit);
    }
    void GetPropDropList(TStrings* List, TMPrintBandEditorProp Prop) { ::GetPropDropList(List, Prop, FBand); }
    bool ShowColorDlg(TColor& Color) { return ::ShowColorDlg(Color); }

    // --- what the previews read ---
    TMPrintBand* Band() const { return FBand; }
    /// The current item, or null (also when it has left the band).
    TPersistent* CurrItem() const { return ItemOf(FCurrItem); }
    int ItemKind() const { return FItemKind; }
    bool LinesOnly() const { return FLinesOnly; }
    TMPrintBandTextPreview* TextPreview() const { return FTextPreview.get(); }
    TMPrintBandGraphPreview* GraphPreview() const { return FGraphPreview.get(); }
    /// The item of a reference while it is in the band, else null.
    TPersistent* ItemOf(const TMBandItemRef& ARef) const;
    /// The reference of an item of the band (found by identity), empty for anything else.
    TMBandItemRef RefOf(TPersistent* Item) const;
    /// The band's list of a kind (fields for any kind above 2).
    TCollection* KindList(int Kind) const;
    /// The kind's slot in the per-kind memories: 0..3, fields for any kind above 2.
    static int KindSlot(int Kind) { return Kind < dkRows ? dkRows : Kind > dkStyles ? dkFields : Kind; }

    // --- event handlers ---
    void TimerTimer(TObject* Sender);
    void CbZoomCloseUp(TObject* Sender);
    void CbZoomExit(TObject* Sender);
    void CbCondensedClick(TObject* Sender);
    void PgCtrlChanging(TObject* Sender, bool& AllowChange);
    void PgCtrlChange(TObject* Sender);
    void SbItemKindClick(TObject* Sender);
    void GrItemsGetText(TObject* Sender, int ACol, int ARow, AnsiString& Txt);
    void GrItemsSelectCell(TObject* Sender);
    void GrEnter(TObject* Sender);
    void SbUpClick(TObject* Sender);
    void SbDownClick(TObject* Sender);
    void SbNewClick(TObject* Sender);
    void SbDelClick(TObject* Sender);
    void SbExitClick(TObject* Sender);
    void SbPrintClick(TObject* Sender);
    void DoWindowCloseExecute(TObject* Sender);
    void GrPropertiesGetText(TObject* Sender, int ACol, int ARow, AnsiString& Txt);
    void GrPropertiesGetEditText(TObject* Sender, int ACol, int ARow, AnsiString& Txt);
    void GrPropertiesGetEditStyle(TObject* Sender, int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit);
    void GrPropertiesGetDropList(TObject* Sender, int ACol, int ARow, TStrings* Strings, int& DropDownRows);
    void GrPropertiesAcceptText(TObject* Sender, int ACol, int ARow, const AnsiString& Value, int SelIdx);
    void GrPropertiesButtonClick(TObject* Sender, int ACol, int ARow, bool& Down);
    void GrPropertiesNavigation(TObject* Sender, TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol,
                                int& ATopRow, bool& EdMode, bool& Handled);

    // --- components (owned by the form) ---
    TPanel* PanCtrls = nullptr;
    TSplitter* Splitter = nullptr;
    TPageControl* PgCtrl = nullptr;
    TTabSheet* TsText = nullptr;
    TTabSheet* TsGraph = nullptr;
    TScrollBox* SBText = nullptr;
    TScrollBox* SBGraph = nullptr;
    TStatusBar* StatusBar = nullptr;
    TSpeedButton* SbRows = nullptr;
    TSpeedButton* SbColumns = nullptr;
    TSpeedButton* SbStyles = nullptr;
    TSpeedButton* SbFields = nullptr;
    TCheckBox* CbCondensed = nullptr;
    TLabel* LblZoom = nullptr;
    TKVRComboBox* CbZoom = nullptr;
    TPanel* PanItems = nullptr;
    TMHeader* HdItems = nullptr;
    TMTextGrid* GrItems = nullptr;
    TPanel* PamProperties = nullptr;
    TMHeader* HdProperties = nullptr;
    TMTextGrid* GrProperties = nullptr;
    TSpeedButton* SbNew = nullptr;
    TSpeedButton* SbDel = nullptr;
    TSpeedButton* SbUp = nullptr;
    TSpeedButton* SbDown = nullptr;
    TSpeedButton* SbExit = nullptr;
    TSpeedButton* SbPrint = nullptr;
    TTimer* Timer = nullptr;
    TActionList* ActionList = nullptr;
    TAction* DoWindowClose = nullptr;

private:
    void BuildControls();
    // The steps of BuildControls, in the order the controls are created.
    void BuildFrame();        // control panel, status bar, splitter
    void BuildPages();        // text and graphic project pages
    void BuildKindControls(); // item kind buttons, condensed box, zoom
    void BuildGrids();        // item list and property list
    /// A lowered panel on the control panel with a header above a text grid.
    void BuildGridPanel(TPanel*& Panel, TMHeader*& Header, TMTextGrid*& Grid, const char* Hint);
    void BuildTools();        // tool buttons and the panel's layout
    void PutEnglishTexts();
    /// The kind button of a kind (SbFields above 2).
    TSpeedButton* KindButton(int Kind) const;
    /// Sets the kind buttons' clicks (or none) so that pressing one in code runs no handler.
    void AttachKindClicks(bool Attach);
    void SetCondensedQuietly();
    /// The preview of the current mode.
    TMPrintBandPreview* ActivePreview() const;
    void SetPanelText(int Index, const AnsiString& Text);

    int FPropRows[4] = {0, 0, 0, 0};
    int FUpdateDepth = 0;
    TMBandItemRef FCurrItem;
    TMPrintBand* FBand;          // not owned
    TObject* FChangeSender;      // not owned
    TNotifyEvent FOnChange;
    TMPrintProject* FProject;    // not owned
    int FItemKind = dkFields;
    TMBandItemRef FLast[4];
    TWinControl* FLastGrid = nullptr;
    std::unique_ptr<TMPrintBandTextPreview> FTextPreview;
    std::unique_ptr<TMPrintBandGraphPreview> FGraphPreview;
    bool FLinesOnly = false;
};
