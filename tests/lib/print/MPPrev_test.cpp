// The page preview: sheet layout and sizes, zoom and fit, navigation and an offscreen render.

#include <gtest/gtest.h>

#include <vector>

#include "lib/print/MPPrev.h"
#include "tests/lib/print/BandFixture.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Lets the tests call KeyDown directly, so key handling is checked without depending on focus or
// the message queue.
class TTestPreview : public TMPrintPreview {
public:
    using TMPrintPreview::TMPrintPreview;
    unsigned short PressKey(unsigned short key, TShiftState shift = {})
    {
        KeyDown(key, shift);
        return key;
    }
};

// Neither white nor black, so in a rendered image the gaps can be told from the paper and the
// shadows.
constexpr TColor Background = 0x00805020;

/// A preview of width x height on a shown form, smooth scrolling off.
struct TPreviewForm {
    // Declared before the preview, because members are initialized in this order and the preview
    // takes the form as its owner. The destructor therefore deletes only the form.
    TForm* form = new TForm(nullptr);
    TTestPreview* p = new TTestPreview(form);

    explicit TPreviewForm(int width = 300, int height = 200)
    {
        // The client area is 20 pixels larger than the preview each way, so the form doesn't cut
        // into the size a test asked for.
        form->SetClientWidth(width + 20);
        form->SetClientHeight(height + 20);
        p->SetBounds(0, 0, width, height);
        p->SetParent(form);
        p->SetColor(Background);
        // With smooth scrolling off, a test can read the final position right after a scroll
        // request.
        p->HorzScrollBar()->SetLineDiv(0);
        p->VertScrollBar()->SetLineDiv(0);
        form->Show();
        Application()->ProcessMessages();
    }
    ~TPreviewForm() { delete form; }
};

/// A graphic document of `pages` pages of 100 x 50 mm; `subpages[i]` subpages on page i.
std::unique_ptr<TMPrintDocument> GraphicDoc(int pages, std::vector<int> subpages = {})
{
    // False makes a graphic document. Its sizes are in tenths of a millimetre, so 1000 x 500 is
    // the 100 x 50 mm page.
    auto doc = std::make_unique<TMPrintDocument>(false);
    doc->SetPageWidth(1000);
    doc->SetPageHeight(500);
    for (int i = 0; i < pages; ++i) {
        // The page is created with the document as its parent, and the document hands it out later
        // through GetPages.
        auto* page = new TMPrintPage(doc.get(), nullptr);
        // Pages beyond the end of the list get no subpages, so {1} with six pages gives one
        // subpage to page 0 only.
        for (int k = 0; k < (i < int(subpages.size()) ? subpages[i] : 0); ++k)
            new TMPrintPage(doc.get(), page);
    }
    return doc;
}

} // namespace

TEST(TMPrintPreview, SettersClampAndZoomChangeFiresOnlyOnChange)
{
    TMPrintPreview p(nullptr);
    EXPECT_EQ(p.Zoom(), 100);
    EXPECT_EQ(p.Distance(), 10);
    EXPECT_EQ(p.Factor(), 20);
    int changes = 0;
    p.OnZoomChange = [&](TObject*) { ++changes; };
    p.SetZoom(100);
    EXPECT_EQ(changes, 0);
    // 5 is raised to 10 and 2000 lowered to 1000, which makes two changes. 3000 below is also
    // lowered to 1000, the value already set, so it reports nothing.
    p.SetZoom(5);
    EXPECT_EQ(p.Zoom(), 10);
    p.SetZoom(2000);
    EXPECT_EQ(p.Zoom(), 1000);
    EXPECT_EQ(changes, 2);
    p.SetZoom(3000);
    EXPECT_EQ(changes, 2);
    // The distance is kept within 0 to 100 and the factor within 0 to 99.
    p.SetDistance(-1);
    EXPECT_EQ(p.Distance(), 0);
    p.SetDistance(500);
    EXPECT_EQ(p.Distance(), 100);
    p.SetFactor(100);
    EXPECT_EQ(p.Factor(), 99);
    p.SetFactor(-3);
    EXPECT_EQ(p.Factor(), 0);
}

TEST(TMPrintPreview, SizesFollowDocumentZoomAndDistance)
{
    TMPrintPreview p(nullptr);
    // No document: a blank sheet of 200 x 287 mm at 96 pixels per inch.
    EXPECT_EQ(p.PageWidth(), 96 * 2000 / 254);
    EXPECT_EQ(p.PageHeight(), 96 * 2870 / 254);
    EXPECT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.GetTotalHeight(), p.CellHeight());

    auto doc = GraphicDoc(2);
    p.SetPrintDoc(doc.get());
    // 1000 * 96 / 254 is 377 and 500 * 96 / 254 is 188, both cut to whole pixels. A cell adds 50
    // each way, five times the distance of 10.
    EXPECT_EQ(p.PageWidth(), 1000 * 96 / 254);
    EXPECT_EQ(p.PageHeight(), 500 * 96 / 254);
    EXPECT_EQ(p.CellWidth(), 377 + 50);
    EXPECT_EQ(p.CellHeight(), 188 + 50);
    EXPECT_EQ(p.GetTotalWidth(), p.CellWidth());
    EXPECT_EQ(p.GetTotalHeight(), 2 * p.CellHeight());

    // Zoom scales the resolution from 96 to 192 and the distance from 10 to 20. The page is
    // computed anew from the document's size, so it is 755 wide and not 2 * 377.
    p.SetZoom(200);
    EXPECT_EQ(p.XPPI(), 192);
    EXPECT_EQ(p.PageWidth(), 1000 * 192 / 254);
    EXPECT_EQ(p.ScaledDistance(), 20);
    p.SetDistance(0);
    EXPECT_EQ(p.CellWidth(), p.PageWidth());

    // An empty document still counts one (blank) row.
    TMPrintDocument empty(false);
    p.SetPrintDoc(&empty);
    EXPECT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.GetTotalHeight(), p.CellHeight());
}

TEST(TMPrintPreview, SubpagesWidenEveryRow)
{
    TMPrintPreview p(nullptr);
    auto doc = GraphicDoc(3, {0, 2, 0});
    p.SetPrintDoc(doc.get());
    // The page with the most subpages sets the width for all rows: one page plus two subpages
    // makes three cells.
    EXPECT_EQ(p.MaxSubpageCount(), 2);
    EXPECT_EQ(p.GetTotalWidth(), 3 * p.CellWidth());
    EXPECT_EQ(p.GetTotalHeight(), 3 * p.CellHeight());
}

TEST(TMPrintPreview, TextDocumentSizesFollowTheFontGrid)
{
    TMPrintPreview p(nullptr);
    TMPrintDocument doc(true);
    doc.SetTextNormalWidth(80);
    doc.SetTextCondensedWidth(136);
    doc.SetTextHeight(60);
    new TMPrintPage(&doc, nullptr);
    p.SetPrintDoc(&doc);
    TCanvas dc;
    // The canvas gets the preview's font, because the expected character cell is measured with it
    // and enlarged by 9/8, with 1 as the least value.
    dc.Font()->Assign(p.Font());
    const int cw = std::max(dc.TextWidth("x") * 9 / 8, 1);
    const int lh = std::max(dc.TextHeight("Wg") * 9 / 8, 1);
    EXPECT_EQ(p.PageWidth(), 80 * cw);
    EXPECT_EQ(p.PageHeight(), 60 * lh);
    // A cell height measured at 100 % gives back exactly 100. A size of 0 gives 0: the result is
    // not limited here, only when it is passed to SetZoom.
    EXPECT_EQ(p.CalculateZoomForPage(p.CellHeight(), true), (60 * lh + 50) * 100 / (50 + lh * 60));
    EXPECT_EQ(p.CalculateZoomForPage(0, false), 0);
}

TEST(TMPrintPreview, ZoomKeysStepByFactorOrAskTheHandler)
{
    TPreviewForm f;
    // Each value is computed from the one before, so the rounding adds up along the row. The last
    // steps are held at the limit of 1000, and at 10 on the way down.
    const std::vector<int> up = {141, 200, 283, 401, 569, 807, 1000, 1000};
    for (int z : up)
        EXPECT_EQ((f.p->PressKey(VK_ADD), f.p->Zoom()), z);
    f.p->SetZoom(100);
    const std::vector<int> down = {70, 49, 34, 23, 16, 11, 10, 10};
    for (int z : down)
        EXPECT_EQ((f.p->PressKey(VK_SUBTRACT, ssCtrl), f.p->Zoom()), z);

    std::vector<bool> asked;
    // Once a handler is set, it is told the direction and the preview leaves the zoom alone, so it
    // stays at the 10 reached above.
    f.p->OnSetNextZoom = [&](TMPrintPreview*, bool in) { asked.push_back(in); };
    f.p->PressKey(VK_ADD);
    f.p->PressKey(VK_SUBTRACT);
    f.p->PressKey(VK_ADD, ssShift); // Shift keys do nothing more
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.p->Zoom(), 10);
}

TEST(TMPrintPreview, FitKeysUseTheControlSize)
{
    TPreviewForm f(400, 300);
    auto doc = GraphicDoc(2);
    f.p->SetPrintDoc(doc.get());
    f.p->PressKey(VK_MULTIPLY);
    // The fit is computed from the cell at 100 %: 400 * 100 / 427 = 93.
    const int fitWidth = 400 * 100 / (1000 * 96 / 254 + 50);
    EXPECT_EQ(f.p->Zoom(), fitWidth);
    f.p->PressKey(VK_DIVIDE, ssCtrl); // nothing with Ctrl
    EXPECT_EQ(f.p->Zoom(), fitWidth);
    f.p->PressKey(VK_DIVIDE);
    // The whole page has to fit, so the smaller value wins. The height alone would allow 300 * 100
    // / 238 = 126, so the result stays at 93.
    EXPECT_EQ(f.p->Zoom(), std::min(fitWidth, 300 * 100 / (500 * 96 / 254 + 50)));
    f.p->SetZoom(f.p->CalculateZoomForPage(0, true));
    EXPECT_EQ(f.p->Zoom(), 10);
}

TEST(TMPrintPreview, MovingManyPagesGoesTheWholeDistance)
{
    TPreviewForm f(300, 200);
    auto doc = GraphicDoc(600);
    f.p->SetPrintDoc(doc.get());
    const int ch = f.p->CellHeight();
    // With a cell of 238 pixels this is 275 + 3 = 278 pages, or 66164 pixels, more than 16 bits
    // can hold.
    const int n = 65536 / ch + 3; // further than a 16-bit step reaches
    // Makes sure the target lies within the scroll range, so the check below can't be met or
    // missed through the end stop.
    ASSERT_LE(n * ch, f.p->VertScrollBar()->MaxPosition());
    f.p->MoveByNPages(n);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), n * ch);
    f.p->MoveByNPages(-n + 1);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), ch);
}

TEST(TMPrintPreview, NavigationByPagesAndKeys)
{
    TPreviewForm f(300, 200);
    // The one subpage makes the rows two cells wide, which gives the horizontal bar something to
    // scroll.
    auto doc = GraphicDoc(6, {1});
    f.p->SetPrintDoc(doc.get());
    const int ch = f.p->CellHeight();
    // Moving by pages uses the bar's page step for the request, so the step has to be put back
    // afterwards or later scrolling would jump by the wrong amount.
    const unsigned short pageStep = f.p->VertScrollBar()->PageStep();
    f.p->MoveByNPages(2);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), 2 * ch);
    f.p->MoveByNPages(-1);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), ch);
    EXPECT_EQ(f.p->VertScrollBar()->PageStep(), pageStep); // restored after the request
    f.p->PressKey(VK_NEXT);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), 2 * ch);
    f.p->PressKey(VK_PRIOR);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), ch);
    f.p->MoveToSubpage(1);
    EXPECT_GT(f.p->HorzScrollBar()->Position(), 0);
    // Without Ctrl only the horizontal position is reset; the row stays where it was.
    f.p->PressKey(VK_HOME);
    EXPECT_EQ(f.p->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), ch);
    f.p->PressKey(VK_END, ssCtrl);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), f.p->VertScrollBar()->MaxPosition());
    f.p->PressKey(VK_PRIOR, ssCtrl);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), 0);
    f.p->PressKey(VK_DOWN);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), f.p->VertScrollBar()->LineStep());

    // Zooming keeps the same point of the same sheet in view.
    f.p->MoveToPage(2);
    // Cells grow from 238 to 477 pixels, so staying on page 2 means going from position 476 to
    // 954.
    f.p->SetZoom(200);
    EXPECT_EQ(f.p->VertScrollBar()->Position(), 2 * f.p->CellHeight());
}

TEST(TMPrintPreview, VisiblePageRange)
{
    TPreviewForm f(300, 238); // 238: one cell of a 50 mm page with gaps, see below
    auto doc = GraphicDoc(4);
    f.p->SetPrintDoc(doc.get());
    ASSERT_EQ(f.p->CellHeight(), 238);
    struct Case { int pos, first, last; };
    // The view is as high as one cell, and page content starts 20 pixels into its cell. From 10
    // the view ends at 248, short of the second page's content at 258; from 30 it ends at 268 and
    // reaches it. At 213 the first page's content, which ends at 208, is already out of view.
    for (const Case& c : {Case{0, 0, 0}, Case{10, 0, 0}, Case{30, 0, 1}, Case{238 - 25, 1, 1}, Case{238 * 3, 3, 3}}) {
        // Reset to -1 for each case, so a result the call failed to set would be noticed.
        int first = -1, last = -1;
        f.p->VerticalPositionToPageRange(first, last, c.pos);
        EXPECT_EQ(first, c.first) << c.pos;
        EXPECT_EQ(last, c.last) << c.pos;
    }
}

TEST(TMPrintPreview, RendersSheetsWithShadowsAndHidesThemWhilePrinting)
{
    TPreviewForm f(600, 600);
    auto doc = GraphicDoc(2, {0, 1});
    f.p->SetPrintDoc(doc.get());
    const int cw = f.p->CellWidth(), ch = f.p->CellHeight(), d = f.p->ScaledDistance();
    TBitmap shot;
    GrabControl(f.p, shot);
    TCanvas* c = shot.Canvas();
    struct Spot { int x, y; TColor color; const char* what; };
    // Here a cell is 427 x 238 and d is 10. The paper of page 0 runs from 10 to 407 across, and
    // the shadow covers 407 to 417 but starts 10 pixels lower than the paper, so the spot above it
    // shows the background.
    const Spot spots[] = {
        {d / 2, d / 2, Background, "gap above the first sheet"},
        {d + 1, d + 1, clWhite, "paper of page 0"},
        {cw - 2 * d + 1, 2 * d + 1, clBlack, "right shadow of page 0"},
        {2 * d + 1, ch - 2 * d + 1, clBlack, "bottom shadow of page 0"},
        {cw - 2 * d + 1, d + 1, Background, "above the right shadow"},
        {cw + d + 1, d + 1, Background, "no subpage beside page 0"},
        {d + 1, ch + d + 1, clWhite, "paper of page 1"},
        {cw + d + 1, ch + d + 1, clWhite, "paper of subpage 0 of page 1"},
    };
    // The mask drops the top byte, so only the colour itself is compared.
    for (const Spot& s : spots)
        EXPECT_EQ(c->Pixel(s.x, s.y) & 0xFFFFFF, s.color) << s.what;

    // The calls are counted: after two begins and one end the sheets are still hidden, and only
    // the second end brings them back.
    f.p->BeginPrinting();
    f.p->BeginPrinting();
    f.p->EndPrinting();
    GrabControl(f.p, shot);
    EXPECT_EQ(shot.Canvas()->Pixel(d + 1, d + 1) & 0xFFFFFF, Background);
    f.p->EndPrinting();
    GrabControl(f.p, shot);
    EXPECT_EQ(shot.Canvas()->Pixel(d + 1, d + 1) & 0xFFFFFF, clWhite);
}

TEST(TMPrintPreview, EmptyDocumentShowsOneBlankSheet)
{
    TPreviewForm f(300, 300);
    TMPrintDocument doc(false);
    f.p->SetPrintDoc(&doc);
    const int d = f.p->ScaledDistance();
    TBitmap shot;
    GrabControl(f.p, shot);
    EXPECT_EQ(shot.Canvas()->Pixel(d + 1, d + 1) & 0xFFFFFF, clWhite);
    EXPECT_EQ(shot.Canvas()->Pixel(d / 2, d / 2) & 0xFFFFFF, Background);
}

TEST(TMPrintPreview, GraphicPageContentStartsInsideThePaper)
{
    TPreviewForm f(600, 400);
    // One field covers the band's single cell and is filled with red, so the first pixels of
    // content can be recognized by colour.
    auto band = MakeBand(1, 1);
    TMPrintField* field = AddField(band.get(), 0, 0, 0, 0);
    field->SetBackground(true);
    field->SetBackgroundColor(clRed);
    auto doc = GraphicDoc(1);
    TRect r(0, 0, 1000, 500);
    // The rectangle is the whole page and the band goes to its top left corner. A null result
    // would mean it wasn't placed, and the colour checks would then say nothing.
    ASSERT_NE(doc->GetPages(0)->AddBandImage(band.get(), r, {}, maLeftTop, maLeftTop, true, true), nullptr);
    f.p->SetPrintDoc(doc.get());
    const int d = f.p->ScaledDistance();
    TBitmap shot;
    GrabControl(f.p, shot);
    // Content starts after the gap and an equally wide paper margin, 10 + 10 = 20 pixels in. Pixel
    // 22 is therefore red, and pixel 18 is still white paper.
    EXPECT_EQ(shot.Canvas()->Pixel(2 * d + 2, 2 * d + 2) & 0xFFFFFF, clRed);
    EXPECT_EQ(shot.Canvas()->Pixel(2 * d - 2, 2 * d - 2) & 0xFFFFFF, clWhite); // paper margin
}
