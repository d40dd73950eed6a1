// The designer's previews: sizes, item rectangles, the highlight, selection by mouse, and items
// that leave the band while the designer remembers them.

#include <cstdlib>
#include <string>

#include "ParamName.h"
#include "lib/print/Fmplines.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/print/MPDesignFixture.h"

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
    void Click(TControl* preview, int x, int y, TShiftState shift = {})
    {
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
    int column; ///< expected item: column, row or field index; -1 beeps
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
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(form->CurrItem(), before);
    } else {
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(form->CurrItem(), form->KindList(c.kind)->Items(c.column));
    }
}

INSTANTIATE_TEST_SUITE_P(TDesigner, TPreviewClicks,
                         ::testing::Values(TClickCase{"FieldOnItsCell", dkFields, Cell + 5, Cell + 5, 0},
                                           TClickCase{"NoFieldOnTheCell", dkFields, 5, 5, -1},
                                           TClickCase{"BesideAllColumns", dkFields, 2 * Cell + 5, Cell + 5, -1},
                                           TClickCase{"RowAnywhereAcross", dkRows, 2 * Cell + 5, Cell + 5, 1},
                                           TClickCase{"BelowAllRows", dkRows, 5, 2 * Cell + 5, -1},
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
}
