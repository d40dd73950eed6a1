// The band designer form: its controls, texts and life cycle.

#include "lib/print/MPDesign.h"

#include "lib/foundation/Juverror.h"
#include "platform/ui/UiPageControl.h"
#include "platform/ui/UiScrollBox.h"
#include "platform/ui/UiSplitter.h"
#include "platform/ui/UiStatusBar.h"

namespace {

/// A 16 x 16 picture for a tool button: a shape in `colour` on a transparent grey.
std::unique_ptr<TBitmap> Glyph(TColor colour, const std::vector<std::vector<TPoint>>& shapes)
{
    // The background is painted silver and silver is then declared the transparent colour, so a
    // shape drawn in clSilver would vanish. The pen takes the fill colour too, otherwise the
    // outline would show in a different one. Points are pixels in the 16 x 16 square, with y
    // growing downwards.
    auto b = std::make_unique<TBitmap>(16, 16);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clSilver);
    c->FillRect({0, 0, 16, 16});
    c->Brush()->SetColor(colour);
    c->Pen()->SetColor(colour);
    for (const auto& shape : shapes)
        c->Polygon(shape);
    b->SetTransparentColor(clSilver);
    b->SetTransparentMode(tmFixed);
    return b;
}

/// Adds a fixed, centred, unclickable section to a grid's header.
void AddSection(TMHeader* header, const char* name, const char* title, int size)
{
    // The name is the key that SectionByName uses later, both when the panel is resized and when
    // the texts are translated. The title is only what the user reads and may change freely.
    TMSection* s = header->Sections()->Add();
    s->SetName(name);
    s->SetTitle(title);
    s->SetTitleAlignment(maCenter);
    s->SetAllowClick(false);
    s->SetSize(size);
}

} // namespace

// Builds the controls, translates them, adds the band's name to the caption and only then creates
// the previews, because they are parented to the scroll boxes that BuildControls makes. Band may
// be null only together with a Project, since without one its name is read directly.
TFmMPrintBandEditor::TFmMPrintBandEditor(TComponent* Owner, TMPrintBand* Band, TObject* ChangeSender,
                                         TNotifyEvent OnChange, TMPrintProject* Project, bool LinesOnly)
    : TForm(Owner), FBand(Band), FChangeSender(ChangeSender), FOnChange(std::move(OnChange)), FProject(Project)
{
    BuildControls();
    // The controls are built with Polish texts; language 1 overwrites them. This has to come
    // before the caption is extended below, because PutEnglishTexts replaces the whole caption and
    // would drop the band's name.
    if (EMException::Language == 1)
        PutEnglishTexts();

    // With a project, the name comes from the project's list, at the index where the band's
    // pointer is found. If the band is not in the list the name stays empty and the caption ends
    // after the dash.
    AnsiString name;
    if (FProject) {
        for (int i = 0; i < FProject->GetBandCount(); ++i)
            if (FProject->GetBands(i) == FBand) {
                name = FProject->GetBandNames(i);
                break;
            }
    } else {
        name = FBand->Name();
    }
    SetCaption(Caption() + " - " + name);

    // Both previews are held by unique_ptr and get null, not the form, as their first argument.
    // The scroll box is only their parent on screen; the destructor releases them explicitly.
    FTextPreview = std::make_unique<TMPrintBandTextPreview>(nullptr, this);
    FTextPreview->SetParent(SBText);
    FGraphPreview = std::make_unique<TMPrintBandGraphPreview>(nullptr, this);
    FGraphPreview->SetParent(SBGraph);
    FGraphPreview->LinesOnly = LinesOnly;
    CbZoom->SetTabStop(false);
    CbCondensed->SetTabStop(false);
    SetCondensedQuietly();

    SetCurrSelection(nullptr);
    HidePropList(false);
    ReselectSomething();
    RecreateItemList();
    RecreatePropList();
    // Set last: the selection and list calls above run before the form's own flag takes the
    // argument's value, while the graphic preview received it right after its creation.
    FLinesOnly = LinesOnly;
}

// The timer is stopped first so that no tick reaches a form that is being taken apart. The current
// item is dropped before the previews, and the previews go while the scroll boxes holding them
// still exist.
TFmMPrintBandEditor::~TFmMPrintBandEditor()
{
    Timer->SetEnabled(false);
    FCurrItem = {};
    FGraphPreview.reset();
    FTextPreview.reset();
}

// The mode is not stored anywhere: the active tab decides it, and any page other than TsText
// counts as graphic.
bool TFmMPrintBandEditor::GetTextMode() const
{
    return PgCtrl->ActivePage() == TsText;
}

// The returned pointer is borrowed, and it is null until the constructor has created the previews.
TMPrintBandPreview* TFmMPrintBandEditor::ActivePreview() const
{
    if (GetTextMode())
        return FTextPreview.get();
    return FGraphPreview.get();
}

// The order matters: BuildFrame makes PanCtrls, the parent of the kind buttons, grids and tools,
// and BuildTools runs its layout handler at once, which needs the grid panels and header sections
// from BuildGrids.
void TFmMPrintBandEditor::BuildControls()
{
    SetCaption("Edycja parametrów pasma");
    SetClientWidth(584);
    SetClientHeight(411);
    SetMinSize(600, 450);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    Font()->SetStyle(TFontStyles() << fsBold);
    Font()->SetCharset(EASTEUROPE_CHARSET);
    // Showing the form goes through the same handler as a change of tab, so the starting page gets
    // the treatment of a page the user picked.
    OnShow = [this](TObject* s) { PgCtrlChange(s); };

    BuildFrame();
    BuildPages();
    BuildKindControls();
    BuildGrids();
    BuildTools();

    // The interval is in milliseconds, so TimerTimer runs about five times a second until the
    // destructor disables the timer.
    Timer = new TTimer(this);
    Timer->SetInterval(200);
    Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };
    Timer->SetEnabled(true);

    ActionList = new TActionList(this);
    // No control is tied to this action here; Esc reaches it through the shortcut.
    DoWindowClose = new TAction(this);
    DoWindowClose->SetActionList(ActionList);
    DoWindowClose->SetCaption("C&lose");
    DoWindowClose->SetShortCut(::ShortCut(VK_ESCAPE, TShiftState()));
    DoWindowClose->OnExecute = [this](TObject* s) { DoWindowCloseExecute(s); };
}

void TFmMPrintBandEditor::BuildFrame()
{
    PanCtrls = new TPanel(this);
    PanCtrls->SetParent(this);
    PanCtrls->SetAlign(alTop);
    PanCtrls->SetHeight(185);
    PanCtrls->SetBevelOuter(bvNone);

    StatusBar = new TStatusBar(this);
    StatusBar->SetParent(this);
    // The width also selects the alignment: the three panels of 150 are centred, the outer two are
    // not. Giving another panel a width of 150 would centre it as well.
    for (int width : {85, 150, 150, 150, 50}) {
        TStatusPanel* panel = StatusBar->Panels()->Add();
        panel->SetWidth(width);
        if (width == 150)
            panel->SetAlignment(taCenter);
    }

    Splitter = new TSplitter(this);
    Splitter->SetParent(this);
    Splitter->SetAlign(alTop);
    // Controls aligned to the top stack by their Top value, so starting at the panel's height puts
    // the splitter beneath PanCtrls and not above it.
    Splitter->SetTop(PanCtrls->Height());
    Splitter->SetHeight(12);
    Splitter->SetCursor(crVSplit);
    Splitter->SetBeveled(true);
    Splitter->SetAutoSnap(false);
    // Equal to the panel's initial height, so dragging cannot cut off the fixed controls on the
    // left, the lowest of which, the zoom box, ends at 158 + 22 = 180.
    Splitter->SetMinSize(185);
}

void TFmMPrintBandEditor::BuildPages()
{
    PgCtrl = new TPageControl(this);
    PgCtrl->SetParent(this);
    PgCtrl->SetAlign(alClient);
    PgCtrl->SetTabStop(false);
    // Makes one tab with a scroll box filling it and hands the box back through the reference. The
    // box gets its own fixed-pitch font with an empty style, as it would otherwise inherit the
    // form's bold one.
    auto page = [this](const char* caption, TScrollBox*& box) {
        auto* sheet = new TTabSheet(this);
        sheet->SetPageControl(PgCtrl);
        sheet->SetCaption(caption);
        box = new TScrollBox(this);
        box->SetParent(sheet);
        box->SetAlign(alClient);
        box->Font()->SetName("Courier New");
        box->Font()->SetHeight(-12);
        box->Font()->SetPitch(fpFixed);
        box->Font()->SetStyle(TFontStyles());
        return sheet;
    };
    TsText = page("Projekt &Tekstowy", SBText);
    TsGraph = page("Projekt &Graficzny", SBGraph);
    PgCtrl->SetActivePage(TsGraph);
    // The handlers are attached after the starting page is chosen, so that choice cannot call them
    // while the form is half built.
    PgCtrl->OnChange = [this](TObject* s) { PgCtrlChange(s); };
    PgCtrl->OnChanging = [this](TObject* s, bool& allow) { PgCtrlChanging(s, allow); };
}

void TFmMPrintBandEditor::BuildKindControls()
{
    // The shared group index makes the four buttons exclusive: pressing one releases the others.
    // Tops step by 32 for a height of 30, which leaves a gap of 2 pixels.
    auto kindButton = [this](const char* caption, int top) {
        auto* b = new TSpeedButton(this);
        b->SetParent(PanCtrls);
        b->SetCaption(caption);
        b->SetGroupIndex(1);
        b->SetBounds(8, top, 113, 30);
        return b;
    };
    SbRows = kindButton("&Wiersze", 8);
    SbColumns = kindButton("&Kolumny", 40);
    SbStyles = kindButton("&Style tekstu", 72);
    SbFields = kindButton("&Pola", 104);
    // Fields is the kind selected at the start; it is pressed before AttachKindClicks is called.
    SbFields->SetDown(true);
    AttachKindClicks(true);

    CbCondensed = new TCheckBox(this);
    CbCondensed->SetParent(PanCtrls);
    CbCondensed->SetCaption("Tryb &Condensed");
    CbCondensed->SetHint("Własność pasma (tylko dla trybu tekstowego)");
    CbCondensed->SetBounds(8, 138, 113, 17);
    CbCondensed->OnClick = [this](TObject* s) { CbCondensedClick(s); };

    LblZoom = new TLabel(this);
    LblZoom->SetParent(PanCtrls);
    LblZoom->SetCaption("&Zoom [%]:");
    LblZoom->SetBounds(8, 162, 60, 13);
    CbZoom = new TKVRComboBox(this);
    CbZoom->SetParent(PanCtrls);
    CbZoom->SetBounds(68, 158, 53, 22);
    CbZoom->SetHint("Powiększenie podglądu projektu pasma");
    CbZoom->OnCloseUp = [this](TObject* s) { CbZoomCloseUp(s); };
    CbZoom->OnExit = [this](TObject* s) { CbZoomExit(s); };
    // The label cannot take the focus itself, so its Alt+Z accelerator passes it to the combo box,
    // which must already exist here.
    LblZoom->SetFocusControl(CbZoom);
}

// Creates a panel with a header on top and a grid filling the rest, and returns all three through
// the references. The panel gets no bounds here; the resize handler in BuildTools sets them. The
// caller adds the sections and the remaining handlers.
void TFmMPrintBandEditor::BuildGridPanel(TPanel*& Panel, TMHeader*& Header, TMTextGrid*& Grid, const char* Hint)
{
    Panel = new TPanel(this);
    Panel->SetParent(PanCtrls);
    Panel->SetBevelOuter(bvLowered);
    Header = new TMHeader(static_cast<TComponent*>(this));
    Header->SetParent(Panel);
    Header->SetAlign(alTop);
    Header->SetFloatingTitles(true);
    Grid = new TMTextGrid(static_cast<TComponent*>(this));
    Grid->SetParent(Panel);
    Grid->SetAlign(alClient);
    Grid->SetHint(Hint);
    Grid->SetThumbTracking(true);
    Grid->SetHeader(Header);
    Grid->OnEnter = [this](TObject* s) { GrEnter(s); };
}

void TFmMPrintBandEditor::BuildGrids()
{
    BuildGridPanel(PanItems, HdItems, GrItems, "Lista elementów");
    AddSection(HdItems, "Items", "Obiekty", 50);
    GrItems->OnSelectCell = [this](TObject* s) { GrItemsSelectCell(s); };
    GrItems->OnGetText = [this](TObject* s, int c, int r, AnsiString& t) { GrItemsGetText(s, c, r, t); };

    BuildGridPanel(PamProperties, HdProperties, GrProperties, "Lista własności wybranego elementu");
    // The width of 150 is repeated in the resize handler, which subtracts it to size the Value
    // section, so the two numbers must change together.
    AddSection(HdProperties, "Property", "Właściwość obiektu", 150);
    AddSection(HdProperties, "Value", "Wartość", 50);
    GrProperties->SetMode(mgmPreferEdit);
    GrProperties->SetStyle(mgsRowSelect);
    GrProperties->OnNavigation = [this](TObject* s, TMGridNavigation n, int& c, int& r, int& lc, int& tr, bool& ed,
                                        bool& h) { GrPropertiesNavigation(s, n, c, r, lc, tr, ed, h); };
    GrProperties->OnAcceptText = [this](TObject* s, int c, int r, const AnsiString& v, int i) {
        GrPropertiesAcceptText(s, c, r, v, i);
    };
    GrProperties->OnButtonClick = [this](TObject* s, int c, int r, bool& d) { GrPropertiesButtonClick(s, c, r, d); };
    GrProperties->OnGetDropList = [this](TObject* s, int c, int r, TStrings* l, int& n) {
        GrPropertiesGetDropList(s, c, r, l, n);
    };
    GrProperties->OnGetEditStyle = [this](TObject* s, int c, int r, TMEditStyle& st, bool& a) {
        GrPropertiesGetEditStyle(s, c, r, st, a);
    };
    GrProperties->OnGetEditText = [this](TObject* s, int c, int r, AnsiString& t) { GrPropertiesGetEditText(s, c, r, t); };
    GrProperties->OnGetText = [this](TObject* s, int c, int r, AnsiString& t) { GrPropertiesGetText(s, c, r, t); };
}

void TFmMPrintBandEditor::BuildTools()
{
    // The lambda owns the bitmap, which is freed once the call is over, so the raw pointer passed
    // to SetGlyph must not be used afterwards.
    auto tool = [this](const char* hint, std::unique_ptr<TBitmap> glyph, TNotifyEvent click) {
        auto* b = new TSpeedButton(this);
        b->SetParent(PanCtrls);
        b->SetFlat(true);
        b->SetHint(hint);
        b->SetShowHint(true);
        b->SetGlyph(glyph.get());
        b->OnClick = std::move(click);
        return b;
    };
    const std::vector<TPoint> up{{3, 11}, {8, 4}, {13, 11}}, down{{3, 5}, {8, 12}, {13, 5}};
    SbNew = tool("Nowy obiekt", Glyph(clGreen, {{{7, 2}, {9, 2}, {9, 7}, {14, 7}, {14, 9}, {9, 9}, {9, 14}, {7, 14},
                                                 {7, 9}, {2, 9}, {2, 7}, {7, 7}}}),
                 [this](TObject* s) { SbNewClick(s); });
    SbDel = tool("Usuń obiekt", Glyph(clRed, {{{2, 7}, {14, 7}, {14, 9}, {2, 9}}}), [this](TObject* s) { SbDelClick(s); });
    SbUp = tool("Rysuj obiekt wcześniej", Glyph(clNavy, {up}), [this](TObject* s) { SbUpClick(s); });
    SbDown = tool("Rysuj obiekt później", Glyph(clNavy, {down}), [this](TObject* s) { SbDownClick(s); });
    SbExit = tool("Wyjście", Glyph(clMaroon, {{{3, 2}, {11, 2}, {11, 14}, {3, 14}}, {{11, 8}, {15, 4}, {15, 12}}}),
                  [this](TObject* s) { SbExitClick(s); });
    SbPrint = tool("Wydruk testowy", Glyph(clBlack, {{{4, 2}, {12, 2}, {12, 6}, {4, 6}}, {{1, 7}, {15, 7}, {15, 12}, {1, 12}}}),
                   [this](TObject* s) { SbPrintClick(s); });
    // The right-hand controls follow the panel's width.
    PanCtrls->OnResize = [this](TObject*) {
        // On a panel 584 wide the property grid gets 584 - 310 - 54 = 220 and ends at 530, and the
        // exit button spans 535 to 576. Below a width of 364 the grid's width is held at 0 instead
        // of turning negative.
        const int w = PanCtrls->Width(), h = PanCtrls->Height();
        PanItems->SetBounds(128, 8, 130, h - 16);
        SbNew->SetBounds(264, 8, 41, 40);
        SbDel->SetBounds(264, 50, 41, 40);
        SbUp->SetBounds(264, 92, 41, 40);
        SbDown->SetBounds(264, 134, 41, 40);
        PamProperties->SetBounds(310, 8, std::max(0, w - 310 - 54), h - 16);
        SbExit->SetBounds(w - 49, 8, 41, 40);
        SbPrint->SetBounds(w - 49, 50, 41, 40);
        // The last section takes the width the panel has left (the grid's scroll bar aside).
        constexpr int ScrollBar = 20;
        HdItems->SectionByName("Items")->SetSize(std::max(50, PanItems->ClientWidth() - ScrollBar));
        // With a client width of 400 the Value section gets 400 - 150 - 20 = 230; at 220 or less
        // it stays at the minimum of 50.
        HdProperties->SectionByName("Value")->SetSize(std::max(50, PamProperties->ClientWidth() - 150 - ScrollBar));
    };
    // Called once by hand because the grid panels and tool buttons have no position until this
    // handler has run.
    PanCtrls->OnResize(PanCtrls);
}

// Needs every control to exist already. Sections are looked up by name, which stays the same in
// both languages. Texts not listed here, such as the zoom label, keep what they were built with.
void TFmMPrintBandEditor::PutEnglishTexts()
{
    SetCaption("Band editor");
    SbRows->SetCaption("&Rows");
    SbColumns->SetCaption("&Columns");
    SbStyles->SetCaption("&Styles of text");
    SbFields->SetCaption("&Fields");
    // The accelerator moves from C to M because the English Columns button takes C.
    CbCondensed->SetCaption("Condensed &mode");
    TsText->SetCaption("&Text project");
    TsGraph->SetCaption("&Graphic project");
    HdItems->SectionByName("Items")->SetTitle("Objects");
    HdProperties->SectionByName("Property")->SetTitle("Property");
    HdProperties->SectionByName("Value")->SetTitle("Value");
    SbNew->SetHint("New object");
    SbDel->SetHint("Remove object");
    SbUp->SetHint("Draw object sooner");
    SbDown->SetHint("Draw object later");
    SbExit->SetHint("Exit band editor");
    SbPrint->SetHint("Test print");
    CbCondensed->SetHint("A band property (for text mode only)");
    CbZoom->SetHint("Band preview zoom factor");
    GrItems->SetHint("List of collection items");
    GrProperties->SetHint("Collection item properties");
}
