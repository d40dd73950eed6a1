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
#include "platform/ui/UiStdCtrls.h"
#include "tests/lib/print/BandFixture.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/XvfbInput.h"

namespace {

void ClickAt(TControl* c, int x, int y)
{
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    Xdotool({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)});
    Xdotool({"click", "1"});
}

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

/// The runs of pixels on row `y` of `shot` between `from` and `to` whose colour differs from the
/// colour most of them have: [first, last] pairs.
std::vector<std::pair<int, int>> OddRuns(TBitmap& shot, int y, int from, int to)
{
    std::vector<TColor> line;
    for (int x = from; x < to; ++x)
        line.push_back(shot.Canvas()->Pixel(x, y));
    TColor common = line.empty() ? 0 : line[0];
    size_t best = 0;
    for (TColor c : line)
        if (size_t n = size_t(std::count(line.begin(), line.end(), c)); n > best) {
            best = n;
            common = c;
        }
    std::vector<std::pair<int, int>> runs;
    for (int x = from; x < to; ++x) {
        if (line[size_t(x - from)] == common)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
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

// The grid's horizontal thumb stands where the grid is scrolled: at the left unscrolled, at the
// right scrolled to the end, and only there while the arrow scrolls it across.
TEST(RealScreen, GridHorizontalThumbFollowsTheLeftColumn)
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
    const int bar = GetSystemMetrics(SM_CYHSCROLL), y = 160 - bar / 2;
    const int trackFrom = bar + 2, trackTo = g->ClientWidth() - bar - 2;
    auto thumb = [&](const char* when) {
        TBitmap shot;
        Shot(g, shot);
        const auto runs = OddRuns(shot, y, trackFrom, trackTo);
        EXPECT_EQ(runs.size(), 1u) << when << ": one thumb on the track";
        return runs.empty() ? -1 : (runs[0].first + runs[0].second) / 2;
    };
    const int width = trackTo - trackFrom;
    EXPECT_LT(thumb("unscrolled"), trackFrom + width / 3);
    for (int i = 1; i <= 6; ++i) {
        ClickAt(g, g->ClientWidth() - bar / 2, y);
        ASSERT_TRUE(WaitFor([&] { return g->LeftCol() == i; })) << "click " << i;
        const int at = thumb(("after click " + std::to_string(i)).c_str());
        EXPECT_GT(at, trackFrom + (width * (i - 1)) / 8) << i;
    }
    EXPECT_GT(thumb("scrolled to the end"), trackTo - width / 3);
}
