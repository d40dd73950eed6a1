// The designer's previews: sizes, item rectangles, the highlight, selection by mouse, and items
// that leave the band while the designer remembers them.

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/ParamName.h"
#include "lib/print/Fmplines.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiScrollBox.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/print/MPDesignFixture.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

/// Column and row edges in pixels of the graphic preview at 100 % and 96 pixels per inch: the
/// default size 100 (10 mm) is 37 pixels.
constexpr int Cell = 37;

struct TPreviewTest : TDesignerTest {
    TMPrintBandGraphPreview* Graph()
    {
        form->GraphPreview()->UpdateSize(false);
        return form->GraphPreview();
    }
    /// A click on the designer, shown on the screen for it.
    void Click(TControl* preview, int x, int y, TShiftState shift = {})
    {
        form->Show();
        SimulateMouse(preview, umPress, mbLeft, x, y, shift);
        SimulateMouse(preview, umRelease, mbLeft, x, y, shift);
    }
};

} // namespace

// --- sizes and units ----------------------------------------------------------------------------------

TEST_F(TPreviewTest, GraphicSizeFollowsZoomAndResolution)
{
    band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(1000);
    Open();
    TMPrintBandGraphPreview* p = form->GraphPreview();
    ASSERT_EQ(p->XResolution(), 96);
    p->Zoom = 200;
    p->UpdateSize(false);
    EXPECT_EQ(p->Width(), 755) << "1000 x 96 x 200 / 25400, truncated";
    EXPECT_EQ(p->PixelsToUnits(755, false), 998);
    int x = 755, y = 10;
    p->ClientToBand(x, y);
    EXPECT_EQ(x, -1) << "the right edge lies outside";
    EXPECT_EQ(y, -1);
}

// The wheel over a band larger than its view scrolls the view, across with Shift.
TEST_F(TPreviewTest, WheelScrollsTheGraphicView)
{
    band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(4000);
    band->Rows()->GetRows(0)->SetHeight(4000);
    Open();
    form->Show();
    TMPrintBandGraphPreview* p = Graph();
    ASSERT_GT(p->Height(), form->SBGraph->ClientHeight());
    ASSERT_GT(p->Width(), form->SBGraph->ClientWidth());
    // A point of the band that stays in view.
    SimulateWheel(p, -120, 60, 60);
    EXPECT_GT(form->SBGraph->VertPosition(), 0);
    const int down = form->SBGraph->VertPosition();
    SimulateWheel(p, 120, 60, 60 + down);
    EXPECT_EQ(form->SBGraph->VertPosition(), 0);
    SimulateWheel(p, -120, 60, 60, ssShift);
    EXPECT_EQ(form->SBGraph->HorzPosition(), down);
}

TEST_F(TPreviewTest, TextCellIsNineEighthsOfACharacter)
{
    band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetTextWidth(80);
    band->Rows()->GetRows(0)->SetTextHeight(20);
    Open();
    TMPrintBandTextPreview* p = form->TextPreview();
    p->UpdateSize(false);
    ASSERT_EQ(p->CharWidth(), 7) << "Courier New of height -12";
    ASSERT_EQ(p->CharHeight(), 12);
    EXPECT_EQ(p->Width(), 630);
    EXPECT_EQ(p->Height(), 270);
    int x = 629, y = 269;
    p->ClientToBand(x, y);
    EXPECT_EQ(x, 79);
    EXPECT_EQ(y, 19);
}

TEST_F(TPreviewTest, ItemRectanglesAndColours)
{
    band->Columns()->GetColumns(1)->SetActive(false);
    TMPrintField* reversed = AddField(band.get(), 2, 0, 1, 1);
    TMPrintField* straight = AddField(band.get(), 0, 2, 1, 1);
    TMPrintField* open = band->Fields()->Add();
    Open();
    TMPrintBandGraphPreview* p = form->GraphPreview();
    TRect r, s;
    TColor c;
    EXPECT_TRUE(p->GetItemRect(r, reversed, c));
    EXPECT_TRUE(p->GetItemRect(s, straight, c));
    EXPECT_EQ(r, s) << "a reversed range highlights the same cells";
    EXPECT_EQ(r, (TRect{0, 100, 200, 200})) << "the inactive column takes no room";
    EXPECT_EQ(c, clYellow);
    EXPECT_TRUE(p->GetItemRect(r, band->Columns()->GetColumns(2), c));
    EXPECT_EQ(r, (TRect{100, 0, 200, 200}));
    EXPECT_EQ(c, clAqua);
    EXPECT_TRUE(p->GetItemRect(r, band->Rows()->GetRows(1), c));
    EXPECT_EQ(r, (TRect{0, 100, 200, 200}));
    EXPECT_EQ(c, clLime);
    for (TPersistent* none : {static_cast<TPersistent*>(open), static_cast<TPersistent*>(nullptr)}) {
        EXPECT_FALSE(p->GetItemRect(r, none, c));
        EXPECT_EQ(r, (TRect{0, 0, 200, 200})) << "the whole band";
        EXPECT_EQ(c, clWhite);
    }
    EXPECT_TRUE(form->TextPreview()->GetItemRect(r, band->Columns()->GetColumns(2), c));
    EXPECT_EQ(r, (TRect{1, 0, 2, 2})) << "in cells";
}

TEST_F(TPreviewTest, HighlightLiesUnderTheBandWithABlueFrame)
{
    AddField(band.get(), 1, 1, 0, 0);
    Open();
    TBitmap shot;
    GrabControl(Graph(), shot);
    TCanvas* c = shot.Canvas();
    EXPECT_EQ(c->Pixel(Cell + Cell / 2, Cell / 2) & 0xFFFFFF, clYellow) << "inside the field";
    EXPECT_EQ(c->Pixel(Cell, Cell / 2) & 0xFFFFFF, clBlue) << "its left edge";
    EXPECT_EQ(c->Pixel(Cell / 2, Cell / 2) & 0xFFFFFF, clWhite) << "beside it";

    TextMode(true);
    form->SbItemKindClick(form->SbColumns);
    form->SetCurrSelection(band->Columns()->GetColumns(2));
    TMPrintBandTextPreview* t = form->TextPreview();
    t->UpdateSize(false);
    GrabControl(t, shot);
    EXPECT_EQ(shot.Canvas()->Pixel(t->Width() - 3, t->Height() / 2) & 0xFFFFFF, clAqua);
    EXPECT_EQ(shot.Canvas()->Pixel(2, t->Height() / 2) & 0xFFFFFF, clWhite);
}

namespace {

// The field of the zoom tests: column 1 from 105 mm to 129.5 mm, row 0, on a red background.
TMPrintField* AddZoomField(TMPrintBand* band)
{
    band->Columns()->GetColumns(0)->SetWidth(1050);
    band->Columns()->GetColumns(1)->SetWidth(245);
    TMPrintField* f = AddField(band, 1, 1, 0, 0);
    f->SetBackground(true);
    f->SetBackgroundColor(clRed);
    return f;
}

/// Where the preview paints `f` at `zoom` (96 pixels per inch): the band's own scale, truncated.
TRect PaintedField(TMPrintBandGraphPreview* p, TMPrintField* f, int zoom)
{
    const int ppi = 96 * zoom / 100;
    TRect r;
    TColor c;
    p->GetItemRect(r, f, c);
    return {r.Left * ppi / 254, r.Top * ppi / 254, r.Right * ppi / 254, r.Bottom * ppi / 254};
}

/// The blue frame of the selected field lies on the edges of its painted background.
void ExpectFrameOnThePaintedField(TMPrintBandGraphPreview* p, const TRect& f)
{
    TBitmap shot;
    GrabControl(p, shot);
    TCanvas* c = shot.Canvas();
    const int y = (f.Top + f.Bottom) / 2;
    EXPECT_EQ(c->Pixel(f.Left - 1, y) & 0xFFFFFF, clWhite) << "left of the field at " << f.Left;
    EXPECT_EQ(c->Pixel(f.Left, y) & 0xFFFFFF, clBlue) << "the frame on the field's first pixel";
    EXPECT_EQ(c->Pixel(f.Left + 1, y) & 0xFFFFFF, clRed);
    EXPECT_EQ(c->Pixel(f.Right - 2, y) & 0xFFFFFF, clRed);
    EXPECT_EQ(c->Pixel(f.Right - 1, y) & 0xFFFFFF, clBlue) << "the frame on the field's last pixel";
    EXPECT_EQ(c->Pixel(f.Right, y) & 0xFFFFFF, clWhite) << "right of the field at " << f.Right;
}

struct TPreviewZoom : TPreviewTest, ::testing::WithParamInterface<int> {};

} // namespace

// At zoom levels whose scale truncates (80 % is 76 pixels per inch, not 76.8) the frame, the
// repainted area and the mouse follow the painted band.
TEST_P(TPreviewZoom, FrameAndClicksMeetThePaintedField)
{
    const int zoom = GetParam();
    TMPrintField* f = AddZoomField(band.get());
    Open();
    form->Show();
    TMPrintBandGraphPreview* p = form->GraphPreview();
    p->Zoom = zoom;
    p->UpdateSize(false);
    const TRect painted = PaintedField(p, f, zoom);
    form->SetCurrSelection(nullptr);
    CountBeeps();
    const int y = (painted.Top + painted.Bottom) / 2;
    Click(p, painted.Left - 1, y);
    EXPECT_EQ(beeps, 1) << "no field left of the painted one";
    Click(p, painted.Left, y);
    EXPECT_EQ(form->CurrItem(), f) << "its first painted pixel";
    form->SetCurrSelection(nullptr);
    Click(p, painted.Right - 1, y);
    EXPECT_EQ(form->CurrItem(), f) << "its last painted pixel";
    Click(p, painted.Right, y);
    EXPECT_EQ(beeps, 2) << "no field right of it";
    form->SetCurrSelection(f);
    ExpectFrameOnThePaintedField(p, painted);
    TRect frame;
    TRect units;
    TColor colour;
    p->GetItemRect(units, f, colour);
    p->BandRectToPixels(units, frame);
    EXPECT_EQ(frame, painted) << "the area repainted on a change of selection";
}

INSTANTIATE_TEST_SUITE_P(TDesigner, TPreviewZoom, ::testing::Values(100, 80, 64, 12),
                         [](const ::testing::TestParamInfo<int>& i) { return "Zoom" + std::to_string(i.param); });

// --- mouse --------------------------------------------------------------------------------------------

TEST_F(TPreviewTest, ClicksOnACellCycleThroughItsFields)
{
    TMPrintField* a = AddField(band.get(), 0, 1, 0, 0);
    TMPrintField* b = AddField(band.get(), 0, 0, 0, 1);
    Open();
    form->SetCurrSelection(nullptr);
    CountBeeps();
    TMPrintBandGraphPreview* p = Graph();
    for (TMPrintField* expected : {a, b, a}) {
        Click(p, 5, 5);
        EXPECT_EQ(form->CurrItem(), expected);
    }
    Click(p, 5, Cell + 5);
    EXPECT_EQ(form->CurrItem(), b) << "only B covers the second row";
    Click(p, 5, 5, TShiftState(ssCtrl));
    EXPECT_EQ(form->CurrItem(), b) << "a click with Ctrl does nothing";
    EXPECT_EQ(beeps, 0);
}

struct TClickCase {
    const char* name;
    int kind;
    int x, y;   ///< graphic pixels
    int column; ///< expected item: column, row or field index; -1 beeps; -2 nothing (the click
                ///< falls beside the graphic, which is as large as the band)
};

struct TPreviewClicks : TPreviewTest, ::testing::WithParamInterface<TClickCase> {};

TEST_P(TPreviewClicks, SelectTheItemOfTheKindOrBeep)
{
    const TClickCase& c = GetParam();
    band->Columns()->GetColumns(2)->SetActive(false);
    AddField(band.get(), 1, 1, 1, 1);
    Open();
    form->SbItemKindClick(c.kind == dkRows ? form->SbRows : c.kind == dkColumns ? form->SbColumns : form->SbFields);
    TPersistent* before = form->CurrItem();
    CountBeeps();
    TMPrintBandGraphPreview* p = Graph();
    Click(p, c.x, c.y);
    if (c.column < 0) {
        EXPECT_EQ(beeps, c.column == -1 ? 1 : 0);
        EXPECT_EQ(form->CurrItem(), before);
    } else {
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(form->CurrItem(), form->KindList(c.kind)->Items(c.column));
    }
}

INSTANTIATE_TEST_SUITE_P(TDesigner, TPreviewClicks,
                         ::testing::Values(TClickCase{"FieldOnItsCell", dkFields, Cell + 5, Cell + 5, 0},
                                           TClickCase{"NoFieldOnTheCell", dkFields, 5, 5, -1},
                                           TClickCase{"BesideAllColumns", dkFields, 2 * Cell + 5, Cell + 5, -2},
                                           TClickCase{"RowAnywhereAcross", dkRows, 2 * Cell - 3, Cell + 5, 1},
                                           TClickCase{"BelowAllRows", dkRows, 5, 2 * Cell + 5, -2},
                                           TClickCase{"Column", dkColumns, Cell + 5, 5, 1}),
                         ParamNames([](const TClickCase& c) { return c.name; }));

TEST_F(TPreviewTest, LinesOnlyClickOpensTheLinesEditor)
{
    AddField(band.get(), 1, 1, 0, 0);
    Open(true);
    int editors = 0;
    SetModalFormHook([&](TCustomForm& f) {
        editors += dynamic_cast<TFmPrintLines*>(&f) != nullptr;
        f.SetModalResult(mrCancel);
    });
    CountBeeps();
    TMPrintBandGraphPreview* p = Graph();
    ASSERT_TRUE(p->LinesOnly);
    Click(p, Cell + 5, 5);
    EXPECT_EQ(editors, 1);
    Click(p, 5, 5);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(beeps, 1);
}

// --- items that leave the band ------------------------------------------------------------------------

TEST_F(TPreviewTest, ItemsDeletedBehindTheDesignerAreForgotten)
{
    TMPrintField* a = AddField(band.get(), 0, 0, 0, 0);
    TMPrintField* c = AddField(band.get(), 1, 1, 0, 0);
    Open();
    form->Show();
    ASSERT_EQ(form->CurrItem(), a);
    form->SetCurrSelection(band->Columns()->GetColumns(0)); // A stays the last field
    band->Fields()->Delete(0);
    // A new field may take the freed place; it must not count as the remembered one.
    AddField(band.get(), 2, 2, 1, 1);
    form->SbItemKindClick(form->SbFields);
    EXPECT_EQ(form->CurrItem(), c);

    // The current field goes; the previews paint and the timer drops it.
    band->Fields()->Delete(0);
    EXPECT_EQ(form->CurrItem(), nullptr);
    TBitmap shot;
    GrabControl(Graph(), shot);
    TextMode(true);
    form->TextPreview()->UpdateSize(false);
    GrabControl(form->TextPreview(), shot);
    form->TimerTimer(form->Timer);
    EXPECT_EQ(form->GrProperties->Rows(), 0);
    EXPECT_EQ(Panel(1), "");
}

TEST_F(TPreviewTest, TimerRunsOnAfterAnyErrorOfItsTick)
{
    AddField(band.get(), 0, 0, 0, 0);
    AddField(band.get(), 1, 1, 0, 0);
    Open();
    form->Show();
    std::vector<AnsiString> shown;
    EMException::ShowHook = [&](const Exception* e) { shown.push_back(e ? e->Message : "none"); };
    // The tick that drops the deleted field refills the item list; its handler fails once with an
    // error that is not the library's own.
    bool failed = false;
    form->GrItems->OnSizeChanged = [&](TObject*) {
        if (!failed) {
            failed = true;
            throw std::runtime_error("list refill failed");
        }
    };
    band->Fields()->Delete(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown.empty() && std::chrono::steady_clock::now() < until) {
        Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EMException::ShowHook = nullptr;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("list refill failed"), std::string::npos) << shown[0];
    EXPECT_FALSE(form->Visible()) << "the form is hidden";
    EXPECT_TRUE(form->Timer->Enabled());
}

TEST_F(TPreviewTest, DeletedColumnUnderASelectedField)
{
    AddField(band.get(), 0, 1, 0, 0);
    Open();
    form->Show();
    form->SbItemKindClick(form->SbColumns);
    form->SetCurrSelection(band->Columns()->GetColumns(1));
    AnswerBoxes(IDYES);
    form->SbDelClick(form->SbDel);
    EXPECT_EQ(form->CurrItem(), band->Columns()->GetColumns(1)) << "the next column";
    form->SbItemKindClick(form->SbFields);
    EXPECT_EQ(Field(0)->ColEnd(), band->Columns()->GetColumns(0)) << "the field shrank";
    TBitmap shot;
    GrabControl(Graph(), shot);
    EXPECT_EQ(shot.Canvas()->Pixel(Cell / 2, Cell / 2) & 0xFFFFFF, clYellow);
}

// --- a real window ------------------------------------------------------------------------------------

// Runs only under an X server with TAVREL_XVFB_TEST=1: the designer on a sample band, in the
// mode TAVREL_XVFB_MODE names ("text" or graphic), grabbed into TAVREL_XVFB_GRAB.
TEST_F(TPreviewTest, MetafilePictureShowsInTheGraphicPreview)
{
    TMetafile picture;
    picture.LoadFromBytes(metafile_test::MakeEmf());
    TMPrintField* f = AddField(band.get(), 1, 2, 1, 1);
    f->Picture()->SetGraphic(&picture);
    f->SetPPI(96); // its own size at 100 %: 40 x 20 pixels from the field's corner
    Open();
    TBitmap shot;
    GrabControl(Graph(), shot);
    TCanvas* c = shot.Canvas();
    EXPECT_EQ(c->Pixel(Cell + 3, Cell + 3) & 0xFFFFFF, clRed);
    EXPECT_EQ(c->Pixel(Cell + 17, Cell + 17) & 0xFFFFFF, clRed);
    EXPECT_EQ(c->Pixel(Cell + 23, Cell + 3) & 0xFFFFFF, clBlue);
    EXPECT_EQ(c->Pixel(Cell + 37, Cell + 17) & 0xFFFFFF, clBlue);
    EXPECT_NE(c->Pixel(Cell + 45, Cell + 10) & 0xFFFFFF, clBlue) << "right of the picture";
    EXPECT_NE(c->Pixel(Cell + 10, Cell + 25) & 0xFFFFFF, clRed) << "below it";
}

TEST_F(TPreviewTest, RealWindowOnASampleBand)
{
    const char* on = std::getenv("TAVREL_XVFB_TEST");
    if (!on || std::string(on) != "1")
        GTEST_SKIP() << "set TAVREL_XVFB_TEST=1 and run under an X server";
    ASSERT_FALSE(Application()->Offscreen()) << "no X server reached";
    band = MakeBand(4, 3);
    const int widths[] = {300, 500, 250, 250};
    for (int i = 0; i < 4; ++i) {
        band->Columns()->GetColumns(i)->SetWidth(widths[i]);
        band->Columns()->GetColumns(i)->SetTextWidth(widths[i] / 25);
    }
    for (int i = 0; i < 3; ++i) {
        band->Rows()->GetRows(i)->SetHeight(i == 0 ? 80 : 60);
        band->Rows()->GetRows(i)->SetTextHeight(i == 0 ? 2 : 1);
    }
    TMPrintStyle* bold = band->Styles()->Add();
    bold->Font()->SetStyle(TFontStyles() << fsBold);
    bold->SetTextModeStyle(TFontStyles() << fsBold);
    band->Styles()->Add();
    const char* texts[] = {"Faktura VAT nr 12/2026", "Towar", "Ilość", "Cena", "Śruba M8", "120", "0,35"};
    struct { int c0, c1, r0, r1; } cells[] = {{0, 3, 0, 0}, {0, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1},
                                              {0, 1, 2, 2}, {2, 2, 2, 2}, {3, 3, 2, 2}};
    for (int i = 0; i < 7; ++i) {
        TMPrintField* f = AddField(band.get(), cells[i].c0, cells[i].c1, cells[i].r0, cells[i].r1);
        f->Lines()->SetText(texts[i]);
        f->SetStyle(band->Styles()->GetStyles(i < 4 ? 0 : 1));
        // Graphic frame lines fill whole columns and rows; this band has text frames only.
        for (int side = 0; side < 4; ++side)
            f->SetTextFrame(side, 1);
    }
    Open();
    form->SetCurrSelection(Field(2));
    const char* mode = std::getenv("TAVREL_XVFB_MODE");
    if (mode && std::string(mode) == "text")
        form->PgCtrl->SetActivePage(form->TsText);
    form->Show();
    const char* hold = std::getenv("TAVREL_XVFB_HOLD_MS");
    Application()->ProcessMessagesFor(hold ? std::atoi(hold) : 800);
    TBitmap shot;
    GrabControl(form.get(), shot);
    if (const char* out = std::getenv("TAVREL_XVFB_GRAB"))
        shot.SaveToFile(out);
    if (mode && std::string(mode) == "text")
        return;
    // The selection frame lies on the painted field in the real window, at 100 % and at 80 %.
    // Without its text, so that only the background shows inside the frame, and without the
    // text of the field to its right, which starts on the pixel after the frame.
    Field(2)->Lines()->Clear();
    Field(3)->Lines()->Clear();
    Field(2)->SetBackground(true);
    Field(2)->SetBackgroundColor(clRed);
    TMPrintBandGraphPreview* p = form->GraphPreview();
    for (int zoom : {100, 80}) {
        SCOPED_TRACE(zoom);
        p->Zoom = zoom;
        p->UpdateSize(true);
        Application()->ProcessMessagesFor(200);
        ExpectFrameOnThePaintedField(p, PaintedField(p, Field(2), zoom));
    }
}

