// What windows show on a real X display after real X input: runs only with TAVREL_XVFB_INPUT=1
// under an X server, see scripts/xvfb-real-input.sh. Keys and clicks come from xdotool; each case
// reads back the pixels the X server holds for the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/data/MDataSet.h"
#include "lib/grid/Juvgrid.h"
#include "lib/grid/Umheader.h"
#include "lib/print/Fmpfiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiScrollBox.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/XvfbInput.h"
#include "tests/lib/print/BandFixture.h"
#include "tests/lib/print/MPDesignFixture.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

/// Shows `form` at (x, y) with a client area of the given size; true once it is the active
/// window and has painted.
bool ShowActive(TForm& form, const char* caption, int x, int y, int width, int height)
{
    form.SetCaption(caption);
    form.SetBounds(x, y, width, height);
    form.SetClientWidth(width);
    form.SetClientHeight(height);
    form.Show();
    const bool active = WaitFor([&] { return form.Active(); });
    Application()->ProcessMessagesFor(200);
    return active;
}

/// The screen's pixels of `c` now, after the program has painted what is due.
void Shot(TControl* c, TBitmap& shot)
{
    Application()->ProcessMessagesFor(150);
    EXPECT_TRUE(GrabScreen(c, shot));
}

/// The pixels of `shot` in `r` that are darker than mid grey: text and lines.
int DarkPixels(TBitmap& shot, const TRect& r)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor c = shot.Canvas()->Pixel(x, y);
            n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 100;
        }
    return n;
}

} // namespace

// Saving a second band into a project file: the dialog shows the band's name over the names the
// file holds, and Enter saves the band under it.
TEST(RealScreen, SaveDialogShowsTheBandsNameAndEnterSavesIt)
{
    SKIP_WITHOUT_DISPLAY();
    char dir[] = "/tmp/realsaveXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    AnsiString file = AnsiString(dir) + "/proj.j5p", name = "Pierwszy";
    auto band = MakeBand(1, 1);
    TMPrintProject project(nullptr);
    project.SetPath(file);
    project.WriteBand(band.get(), name);

    int darkInName = -1;
    SetModalFormHook([&](TCustomForm& shown) {
        SetModalFormHook(nullptr);
        auto& d = dynamic_cast<TFmMPrintSaveAs&>(shown);
        TScopeExit end([&d] {
            if (d.ModalResult() == mrNone)
                d.SetModalResult(mrCancel);
        });
        ASSERT_TRUE(WaitFor([&] { return d.Active(); })) << "the dialog never became active";
        d.CbName->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return d.CbName->Focused(); }));
        TBitmap shot;
        Shot(d.CbName, shot);
        darkInName = DarkPixels(shot, TRect(3, 3, 150, d.CbName->Height() - 3));
        Xdotool({"key", "Return"});
        WaitFor([&] { return d.ModalResult() != mrNone; });
    });
    std::vector<AnsiString> errors;
    Application()->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message); };
    name = "Drugi";
    const bool saved = TFmMPrintSaveAs::SaveExecute(band.get(), file, name);
    SetModalFormHook(nullptr);
    Application()->OnException = nullptr;
    EXPECT_EQ(errors, std::vector<AnsiString>{});
    EXPECT_GT(darkInName, 60) << "the name box shows no text";
    EXPECT_TRUE(saved);
    EXPECT_EQ(name, "Drugi");
    TStringList names;
    project.ReadBandNames(&names);
    EXPECT_EQ(names.Text(), "Pierwszy\r\nDrugi\r\n");
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// A check column scrolled nearly out of view by widening the column before it with the mouse
// paints only inside itself: the column before it looks as it would with no check boxes.
TEST(RealScreen, CheckColumnCutOffAtTheRightPaintsOnlyInsideItself)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    TMDataSet ds(nullptr);
    for (const char* n : {"NAZWA", "CENA", "AKTYWNY"}) {
        TMField* f = ds.Fields()->Add();
        f->SetName(n);
        f->SetType(n[0] == 'N' ? mftString : mftInteger);
    }
    TMField* check = ds.FieldByName("AKTYWNY");
    check->EditStyle = mesRightCheck;
    ds.Open();
    for (int i = 0; i < 4; ++i) {
        ds.Append();
        ds.FieldByName("NAZWA")->SetAsString("Towar " + std::to_string(i));
        ds.FieldByName("CENA")->SetAsInteger(10 + i);
        check->SetAsInteger(i % 2);
    }
    ds.First();
    auto* header = new TMHeader(static_cast<TComponent*>(&form));
    header->SetParent(&form);
    header->SetBounds(0, 0, 240, 20);
    for (const char* n : {"NAZWA", "CENA", "AKTYWNY"}) {
        TMSection* s = header->Sections()->Add();
        s->SetName(n);
        s->SetSize(80);
    }
    auto* g = new TMDataGrid(static_cast<TComponent*>(&form));
    g->SetParent(&form);
    g->SetBounds(0, 20, 240, 100);
    g->SetScrollBars(ssNone);
    g->SetColor(clWhite);
    g->SetRowHeight(20);
    g->SetHeader(header);
    g->SetDataSet(&ds);
    ASSERT_TRUE(ShowActive(form, "Siatka - pole wyboru", 120, 120, 260, 140));

    // The user drags the border after NAZWA 77 pixels to the right: 3 pixels of AKTYWNY show.
    const TPoint from = header->ClientToScreen(TPoint(80, 10));
    Xdotool({"mousemove", "--sync", std::to_string(from.X), std::to_string(from.Y)});
    Xdotool({"mousedown", "1"});
    for (int dx : {10, 20, 30, 40, 50, 60, 70, 77})
        Xdotool({"mousemove", "--sync", std::to_string(from.X + dx), std::to_string(from.Y)});
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return g->ColWidths(0) == 157; })) << "NAZWA is " << g->ColWidths(0) << " wide";

    TBitmap with, without;
    Shot(g, with);
    check->EditStyle = mesEdit;
    g->Invalidate();
    Shot(g, without);
    int differ = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 160; x < 237; ++x)
            differ += with.Canvas()->Pixel(x, y) != without.Canvas()->Pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels of CENA that the check boxes changed";
}

// At zoom 250, picked from the designer's zoom list by keyboard, the graphic preview of a band
// with a picture larger than the view shows nothing of it in the corner between the two scroll
// bars.
TEST_F(TDesignerTest, RealGraphicPreviewLeavesTheScrollBarsCornerAlone)
{
    SKIP_WITHOUT_DISPLAY();
    band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(4000);
    band->Rows()->GetRows(0)->SetHeight(3000);
    TMetafile picture;
    picture.LoadFromBytes(metafile_test::MakeEmf());
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetBackground(true);
    f->SetBackgroundColor(clRed);
    f->Picture()->SetGraphic(&picture);
    f->SetPPI(10); // the picture's 40 x 20 pixels cover the field
    Open();
    TextMode(false);
    ASSERT_TRUE(ShowActive(*form, "Projekt pasma", 60, 60, 640, 460));
    TMPrintBandGraphPreview* p = form->GraphPreview();
    form->CbZoom->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return form->CbZoom->Focused(); }));
    for (const char* key : {"F4", "End", "Up", "Up", "Up", "Up", "Up", "Return"}) {
        Xdotool({"key", key});
        Application()->ProcessMessagesFor(50);
    }
    ASSERT_TRUE(WaitFor([&] { return p->Zoom == 250; })) << "zoom " << p->Zoom;
    TScrollBox* box = form->SBGraph;
    ASSERT_GT(p->Width(), box->ClientWidth());
    ASSERT_GT(p->Height(), box->ClientHeight());
    TBitmap shot;
    Shot(box, shot);
    const TColor face = ColorToRGB(clBtnFace);
    int foreign = 0;
    for (int y = box->ClientHeight(); y < box->Height(); ++y)
        for (int x = box->ClientWidth(); x < box->Width(); ++x)
            foreign += shot.Canvas()->Pixel(x, y) != face;
    EXPECT_EQ(foreign, 0) << "pixels of the corner that are not the bars' face";
}

// The data grid's horizontal thumb, darker than its track, stands where the grid is scrolled:
// at the left unscrolled, further right with every click on the right arrow, at the right end
// once the last columns fill the grid, and nowhere else on the bar meanwhile.
TEST(RealScreen, GridHorizontalThumbFollowsTheScrolling)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    TMDataSet ds(nullptr);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (const char* n : names) {
        TMField* f = ds.Fields()->Add();
        f->SetName(n);
        f->SetType(mftInteger);
    }
    ds.Open();
    for (int i = 0; i < 30; ++i) {
        ds.Append();
        ds.FieldByName("A")->SetAsInteger(i);
    }
    ds.First();
    auto* header = new TMHeader(static_cast<TComponent*>(&form));
    header->SetParent(&form);
    header->SetBounds(0, 0, 320, 20);
    for (const char* n : names) {
        TMSection* s = header->Sections()->Add();
        s->SetName(n);
        s->SetSize(100);
    }
    auto* g = new TMDataGrid(static_cast<TComponent*>(&form));
    g->SetParent(&form);
    g->SetBounds(0, 20, 320, 160);
    g->SetRowHeight(20);
    g->SetHeader(header);
    g->SetDataSet(&ds);
    ASSERT_TRUE(ShowActive(form, "Siatka - przewijanie", 100, 100, 340, 200));
    ASSERT_EQ(g->ClientWidth(), 320 - GetSystemMetrics(SM_CXVSCROLL));
    const int bar = GetSystemMetrics(SM_CYHSCROLL), y = 160 - bar / 2;
    const int trackFrom = bar, trackTo = g->ClientWidth() - bar;
    const TColor track = ColorToRGB(clBtnFace);
    // The thumb's first and last pixel on the bar's middle line: the pixels that differ from
    // the track, which must be one run, darker than the track.
    auto thumb = [&](const std::string& when) -> std::pair<int, int> {
        SCOPED_TRACE(when);
        TBitmap shot;
        Shot(g, shot);
        std::vector<std::pair<int, int>> runs;
        for (int x = trackFrom; x < trackTo; ++x) {
            const TColor c = shot.Canvas()->Pixel(x, y);
            if (c == track)
                continue;
            if (!runs.empty() && runs.back().second == x - 1)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
        EXPECT_EQ(runs.size(), 1u) << "one thumb on the track";
        if (runs.empty())
            return {-1, -1};
        const TColor c = shot.Canvas()->Pixel((runs[0].first + runs[0].second) / 2, y);
        auto sum = [](TColor v) { return (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF); };
        EXPECT_LT(sum(c), sum(track)) << "the thumb is darker than the track";
        return runs[0];
    };
    const int third = (trackTo - trackFrom) / 3;
    std::pair<int, int> at = thumb("unscrolled");
    EXPECT_LT(at.second, trackFrom + third * 2);
    EXPECT_LT(at.first, trackFrom + 4);
    const TPoint arrow = g->ClientToScreen(TPoint(g->ClientWidth() - bar / 2, y));
    Xdotool({"mousemove", "--sync", std::to_string(arrow.X), std::to_string(arrow.Y)});
    for (int i = 1; i <= 6; ++i) {
        Xdotool({"click", "1"});
        const int left = std::min(i, 5); // columns F to H fill the grid
        ASSERT_TRUE(WaitFor([&] { return g->LeftCol() == left; })) << "click " << i << ": " << g->LeftCol();
        const std::pair<int, int> next = thumb("click " + std::to_string(i));
        if (i <= 5) {
            EXPECT_GT(next.first, at.first) << "click " << i;
        }
        at = next;
    }
    EXPECT_GT(at.first, trackFrom + third);
    EXPECT_GT(at.second, trackTo - 4);
}
