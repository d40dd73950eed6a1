/*
 * Drives a scrolling control and its two scroll bars on a real form and checks ranges, positions,
 * events and bar visibility. A fixture builds a 200 by 100 scroller with a given content size and
 * records what the position and tracking events report. Scroll requests go in through simulated
 * bar actions, direct messages or the wheel; the results are read from the bar objects and from
 * the window's own scroll info, which have to agree. Smooth steps handle messages between their
 * sub-steps, so some tests use a timer to act in the middle of one.
 */
#include "lib/controls/Mscrollc.h"

#include <gtest/gtest.h>

#include "platform/rtl/RtlExceptions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiScroll.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// The scroll-bar thickness of the default scheme (17).
int BarThickness() { return GetSystemMetrics(SM_CXVSCROLL); }

/// A scroller with a fixed total size that counts its paints.
class TTestScroller : public TMAutoScrollingControl {
    RTL_CLASS(TTestScroller, TMAutoScrollingControl)
    explicit TTestScroller(TComponent* owner) : TMAutoScrollingControl(owner) {}
    // Counts up from creation, so a test sets it to 0 just before the action it measures.
    int Paints = 0;
    // False makes the control refuse to have its shown image moved, so that a scroll has to
    // repaint.
    bool CopyImage = true;
    bool CanScrollControlImage() override { return CopyImage; }

protected:
    void Paint() override { ++Paints; }
};

// The form owns the scroller and frees it with itself. The event handlers capture this, so a
// fixture must stay where it was built.
struct TScrollerForm {
    TForm* form = new TForm(nullptr);
    TTestScroller* s = new TTestScroller(form);
    std::vector<std::pair<int, int>> positions; // OnUpdatePosition
    std::vector<std::pair<int, int>> tracks;    // OnTrackPosition

    TScrollerForm(int totalWidth, int totalHeight)
    {
        form->SetClientWidth(400);
        form->SetClientHeight(300);
        s->SetBounds(0, 0, 200, 100);
        s->SetParent(form);
        s->SetTotalWidth(totalWidth);
        s->SetTotalHeight(totalHeight);
        // The range is worked out once bounds, parent and content size are set, since it depends
        // on the client area as well as on the content.
        s->CalcAutoRange();
        s->OnUpdatePosition = [this](TObject*, int h, int v) { positions.push_back({h, v}); };
        s->OnTrackPosition = [this](TObject*, int h, int v) { tracks.push_back({h, v}); };
        form->Show();
        // Lets the messages caused by showing the form run now, so that their paints and reports
        // do not land in a test's own counts.
        Application()->ProcessMessages();
    }
    // ControlFreedDuringASmoothStepEndsIt deletes the form itself and sets the pointer to null,
    // which makes this delete do nothing.
    ~TScrollerForm() { delete form; }

    // The vertical half of each recorded report, in the order they came; repeated values are kept.
    std::vector<int> VPositions() const
    {
        std::vector<int> out;
        for (auto [h, v] : positions)
            out.push_back(v);
        return out;
    }
    /// Works the vertical bar as the user does (see SimulateScrollBar).
    void Scroll(unsigned code, int pos = 0) { EXPECT_TRUE(SimulateScrollBar(s->Handle(), SB_VERT, code, pos)); }
};

} // namespace

TEST(TMAutoScrollingControl, SmallContentShowsNoBar)
{
    TScrollerForm f(50, 40);
    TMControlScrollBar* v = f.s->VertScrollBar();
    EXPECT_EQ(v->Range(), 100); // the client height, from the base GetTotalHeight
    EXPECT_EQ(v->MaxPosition(), 0);
    EXPECT_EQ(f.s->HorzScrollBar()->Range(), 200);
    EXPECT_EQ(GetWindowStyle(f.s->Handle()) & (WS_HSCROLL | WS_VSCROLL), 0u);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(FlatSB_GetScrollInfo(f.s->Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nMax, 0);
    // One more than the client height of 100. A page larger than the whole range 0 to 0 leaves
    // nothing to scroll, so the bar stays hidden.
    EXPECT_EQ(info.nPage, 101u);
    EXPECT_FALSE(v->IsScrollBarVisible());
    EXPECT_EQ(f.s->ClientWidth(), 200);
}

TEST(TMAutoScrollingControl, TallContentShowsTheVerticalBarAndTakesItsStrip)
{
    TScrollerForm f(150, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    TMControlScrollBar* h = f.s->HorzScrollBar();
    EXPECT_TRUE(v->IsScrollBarVisible());
    // The content width of 150 still fits into the 183 pixels that the vertical bar leaves of 200.
    EXPECT_FALSE(h->IsScrollBarVisible());
    EXPECT_EQ(f.s->ClientWidth(), 200 - BarThickness());
    EXPECT_EQ(f.s->ClientHeight(), 100);
    EXPECT_EQ(v->Range(), 1000);
    EXPECT_EQ(v->MaxPosition(), 900);
    // A page of 90 in a view of 100 keeps 10 pixels of the old view in sight.
    EXPECT_EQ(v->PageStep(), 90);
    EXPECT_EQ(v->LineStep(), 10);
    EXPECT_EQ(h->MaxPosition(), 0);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(FlatSB_GetScrollInfo(f.s->Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nMax, 1000);
    // The window's bar can reach nMax - nPage + 1 = 1000 - 101 + 1 = 900, which equals
    // MaxPosition. Without the extra 1 in the page size the two would differ by one.
    EXPECT_EQ(info.nPage, 101u);

    // content wider than the client area once the vertical bar is there: both bars
    f.s->SetTotalWidth(190);
    f.s->CalcAutoRange();
    EXPECT_TRUE(h->IsScrollBarVisible());
    EXPECT_EQ(f.s->ClientHeight(), 100 - BarThickness());
    // With a bar of 17 this is 190 - 183 = 7, and the vertical maximum below grows to 1000 - 83 =
    // 917. Each bar takes space from the other direction, so both limits depend on both bars.
    EXPECT_EQ(h->MaxPosition(), 190 - (200 - BarThickness()));
    EXPECT_EQ(v->MaxPosition(), 1000 - (100 - BarThickness()));

    // shrinking the content hides both again
    f.s->SetTotalWidth(10);
    f.s->SetTotalHeight(10);
    f.s->CalcAutoRange();
    // Both bars have to go together: neither may stay just because the other one still takes up
    // its strip.
    EXPECT_EQ(GetWindowStyle(f.s->Handle()) & (WS_HSCROLL | WS_VSCROLL), 0u);
    EXPECT_EQ(f.s->ClientWidth(), 200);
}

TEST(TMAutoScrollingControl, ResizeRecomputesTheRange)
{
    TScrollerForm f(0, 250);
    TMControlScrollBar* v = f.s->VertScrollBar();
    // Content 250 less client height 100; after the resize to 200 only 50 remain.
    EXPECT_EQ(v->MaxPosition(), 150);
    f.s->SetHeight(200);
    Application()->ProcessMessages();
    EXPECT_EQ(v->MaxPosition(), 50);
    // The resize must leave no lock behind, or later range calculations would be held back.
    EXPECT_EQ(f.s->AutoRangeLock(), 0);
}

TEST(TMAutoScrollingControl, SetPositionClampsAndAlwaysReports)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    v->SetPosition(-5);
    EXPECT_EQ(v->Position(), 0);
    v->SetPosition(v->MaxPosition() + 1);
    EXPECT_EQ(v->Position(), 900);
    // The window's own bar must show the clamped value, not the 901 that was asked for.
    EXPECT_EQ(FlatSB_GetScrollPos(f.s->Handle(), SB_VERT), 900);
    f.positions.clear();
    v->SetPosition(900); // unchanged, still reported
    ASSERT_EQ(f.positions.size(), 1u);
    EXPECT_EQ(f.positions[0], std::make_pair(0, 900));

    f.positions.clear();
    f.s->UpdateScrollBars();
    // The last entry is checked, not the count, so more than one report per update is allowed.
    EXPECT_EQ(f.positions.back(), std::make_pair(0, 900));

    // While the control is being read from a stream, a position is stored as it is: 5000 stands
    // although the maximum is 900, and no event is sent.
    f.s->IncludeState(csReading);
    f.positions.clear();
    v->SetPosition(5000);
    EXPECT_EQ(v->Position(), 5000);
    EXPECT_TRUE(f.positions.empty());
    f.s->ExcludeState(csReading);
}

TEST(TMAutoScrollingControl, PositionChangeRepaintsWhenTheImageCannotMove)
{
    TScrollerForm f(0, 1000);
    f.s->CopyImage = false;
    // Showing the form may have painted already, so counting starts here.
    f.s->Paints = 0;
    f.s->VertScrollBar()->SetPosition(40);
    // A paint that is only pending would not be counted yet; handling messages lets it run.
    Application()->ProcessMessages();
    EXPECT_GT(f.s->Paints, 0);
}

TEST(TMAutoScrollingControl, SmoothLineStepsRepaintAfterEverySubStep)
{
    struct Case {
        int lineStep;
        std::vector<int> positions;
    };
    // A line of 30 in 4 parts gives sub-steps of 30 / 4 = 7, which reach 28, and a last one makes
    // up the rest to 30. For a line of 3 the part is 3 / 4 = 0, so four reports stay at 0 and the
    // last one makes the whole move.
    for (const Case& c : {Case{30, {7, 14, 21, 28, 30}}, Case{3, {0, 0, 0, 0, 3}}}) {
        TScrollerForm f(0, 1000);
        TMControlScrollBar* v = f.s->VertScrollBar();
        v->SetLineStep(static_cast<unsigned short>(c.lineStep));
        f.positions.clear();
        f.s->Paints = 0;
        f.Scroll(SB_LINEDOWN);
        EXPECT_EQ(f.VPositions(), c.positions) << c.lineStep;
        EXPECT_GE(f.s->Paints, 4) << c.lineStep; // one forced repaint per sub-step
        // and back up again
        f.Scroll(SB_LINEUP);
        EXPECT_EQ(v->Position(), 0);
    }
}

TEST(TMAutoScrollingControl, PageStepsSmoothOrAtOnce)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    f.positions.clear();
    f.Scroll(SB_PAGEDOWN); // 90 in 12 sub-steps of 7, then 6
    // 12 * 7 = 84, and the closing 6 reach 90, which makes 13 reports.
    EXPECT_EQ(f.positions.size(), 13u);
    EXPECT_EQ(v->Position(), 90);

    // A divisor of 0 switches smooth scrolling off: the next page goes from 90 to 180 with a
    // single report.
    v->SetLineDiv(0);
    f.positions.clear();
    f.Scroll(SB_PAGEDOWN);
    EXPECT_EQ(f.VPositions(), std::vector<int>{180});
    f.Scroll(SB_BOTTOM);
    EXPECT_EQ(v->Position(), 900);
    f.Scroll(SB_TOP);
    EXPECT_EQ(v->Position(), 0);

    v->SetLineDiv(15);
    // The divisor is kept within 0 to 10, so 15 becomes 10 and -1 becomes 0.
    EXPECT_EQ(v->LineDiv(), 10);
    v->SetLineDiv(-1);
    EXPECT_EQ(v->LineDiv(), 0);
}

// A scroll request that comes while a smooth page step plays (a held key repeating faster than a
// step plays) is answered at once and ends the step: a line or page request moves on from the
// step's target, a position set meanwhile stands. A timer started with the step sends it.
struct RequestDuringStepCase {
    const char* Name;
    unsigned Code;
    // Where the bar ends after both requests. The first page step aims at 90, so another page
    // gives 180 and a line up gives 80, whatever sub-step was showing when the request came.
    int Final;
};

class TMAutoScrollingControlRequestDuringStep : public testing::TestWithParam<RequestDuringStepCase> { };

TEST_P(TMAutoScrollingControlRequestDuringStep, EndsTheRunningStep)
{
    const RequestDuringStepCase& c = GetParam();
    TScrollerForm f(0, 1000); // pages of 90 in sub-steps of 7, lines of 10
    TMControlScrollBar* v = f.s->VertScrollBar();
    bool running = false;
    int at = -1;
    size_t seen = 0;
    // Declared after the variables its handler refers to, so it is destroyed before them.
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        // Switched off first so that it fires once; otherwise it could send further requests while
        // messages are handled.
        timer.SetEnabled(false);
        EXPECT_TRUE(running) << "the request came after the step";
        at = v->Position();
        // Reports up to here belong to the interrupted step; those from this index on belong to
        // the request.
        seen = f.positions.size();
        f.Scroll(c.Code);
    };
    f.positions.clear();
    running = true;
    f.Scroll(SB_PAGEDOWN);
    running = false;
    EXPECT_EQ(v->Position(), c.Final);
    EXPECT_LT(at, 90) << "the step had ended before the request";
    const std::vector<int> vs = f.VPositions();
    // Exactly one report may follow: the request moves at once, and the interrupted step adds
    // nothing when control returns to it. If the timer never fired, seen would be 0 and the full
    // list of sub-steps would fail here. The min keeps the start iterator inside the list.
    EXPECT_EQ(std::vector<int>(vs.begin() + std::ptrdiff_t(std::min(seen, vs.size())), vs.end()),
              std::vector<int>{c.Final}) << "the step went on after the request";
}

INSTANTIATE_TEST_SUITE_P(Requests, TMAutoScrollingControlRequestDuringStep,
    testing::Values(RequestDuringStepCase{"PageDown", SB_PAGEDOWN, 180},
                    RequestDuringStepCase{"LineUp", SB_LINEUP, 80},
                    RequestDuringStepCase{"Top", SB_TOP, 0}),
    [](const testing::TestParamInfo<RequestDuringStepCase>& i) { return std::string(i.param.Name); });

// The messages handled between sub-steps may free the control: the step ends there. (The request
// goes to the bar itself: a platform scroll bar freed inside its own click is the platform's.)
TEST(TMAutoScrollingControl, ControlFreedDuringASmoothStepEndsIt)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        timer.SetEnabled(false);
        // Frees the scroller and its bars too, while ScrollMessage of one of them is still
        // running. From here on f.s and v must not be used.
        delete f.form;
        f.form = nullptr;
    };
    // The message is built by hand and given to the bar, so no simulated click is under way when
    // the window goes.
    TWMScroll m;
    m.Msg = WM_VSCROLL;
    m.ScrollCode = int(SB_PAGEDOWN);
    v->ScrollMessage(m);
    // Null proves that the timer fired during the step; the test must not touch the bar to check
    // anything more.
    EXPECT_EQ(f.form, nullptr);
}

TEST(TMAutoScrollingControl, ThumbTrackingWithoutTrackingReportsOnly)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    f.Scroll(SB_THUMBTRACK, 300);
    EXPECT_EQ(v->Position(), 0);
    ASSERT_EQ(f.tracks.size(), 1u);
    // The event carries both directions: the horizontal position as it is and the vertical
    // position of the dragged thumb.
    EXPECT_EQ(f.tracks[0], std::make_pair(0, 300));
    f.Scroll(SB_THUMBPOSITION, 300); // the release ends the scroll too: no further move
    EXPECT_EQ(v->Position(), 300);

    v->SetTracking(true);
    f.Scroll(SB_THUMBTRACK, 120);
    EXPECT_EQ(v->Position(), 120);
    // With Tracking on, the thumb moves the position itself and OnTrackPosition is not called
    // again.
    EXPECT_EQ(f.tracks.size(), 1u);

    // a message from a scroll-bar control is not the window's own bar
    f.s->Perform(WM_VSCROLL, (uintptr_t(400) << 16) | SB_THUMBPOSITION, 1);
    // The last argument, lParam, is not 0, which marks a message from a scroll-bar control, so the
    // 400 in the high word is ignored.
    EXPECT_EQ(v->Position(), 120);
}

TEST(TMAutoScrollingControl, DraggingTheRealBarTracksBeyond16Bits)
{
    TScrollerForm f(0, 100000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    // Makes sure that the content is tall enough for the positions below to leave the signed
    // 16-bit range.
    ASSERT_GT(v->MaxPosition(), 32767);
    ASSERT_TRUE(SimulateScrollBar(f.s->Handle(), SB_VERT, SB_THUMBTRACK, 70000));
    EXPECT_EQ(v->Position(), 0);
    ASSERT_FALSE(f.tracks.empty());
    // A scroll message has 16 bits for the position, where 70000 would arrive as 70000 - 65536 =
    // 4464. The full value therefore has to come from the window's scroll info.
    EXPECT_EQ(f.tracks.back().second, 70000);
    ASSERT_TRUE(SimulateScrollBar(f.s->Handle(), SB_VERT, SB_THUMBPOSITION, 70000));
    EXPECT_EQ(v->Position(), 70000);
    // the arrow of the real bar makes a line step
    ASSERT_TRUE(SimulateScrollBar(f.s->Handle(), SB_VERT, SB_LINEDOWN));
    EXPECT_EQ(v->Position(), 70000 + v->LineStep());
    EXPECT_EQ(FlatSB_GetScrollPos(f.s->Handle(), SB_VERT), v->Position());
    EXPECT_FALSE(SimulateScrollBar(f.s->Handle(), SB_HORZ, SB_LINEDOWN)); // hidden
}

TEST(TMAutoScrollingControl, ScrollInViewAlignsTheLeadingEdge)
{
    TScrollerForm f(1000, 1000);
    TMControlScrollBar* h = f.s->HorzScrollBar();
    TMControlScrollBar* v = f.s->VertScrollBar();
    // Read after both bars have appeared, so each is smaller than the scroller by one bar
    // thickness.
    const int cw = f.s->ClientWidth(), ch = f.s->ClientHeight();
    // wider and taller than the client area: left and top edges win
    EXPECT_TRUE(f.s->ScrollInView(TRect(300, 400, 300 + 2 * cw, 400 + 2 * ch)));
    EXPECT_EQ(h->Position(), 300);
    EXPECT_EQ(v->Position(), 400);
    // a small rectangle below: its bottom comes to the bottom edge, with the margin
    v->SetMargin(5);
    EXPECT_TRUE(f.s->ScrollInView(TRect(310, 600, 320, 620)));
    // Bottom 620 plus the margin 5 has to meet the lower edge of the view. Horizontally 310 to 320
    // is already in view from 300, so that bar stays.
    EXPECT_EQ(v->Position(), 625 - ch);
    EXPECT_EQ(h->Position(), 300);
    // above: its top comes to the top edge
    EXPECT_TRUE(f.s->ScrollInView(TRect(310, 100, 320, 120)));
    // Top 100 less the margin 5.
    EXPECT_EQ(v->Position(), 95);
    // already visible, and null rectangles
    EXPECT_FALSE(f.s->ScrollInView(TRect(310, 110, 320, 120)));
    EXPECT_FALSE(f.s->ScrollInView(TRect(10, 10, 10, 20)));
}

TEST(TMAutoScrollingControl, BorderAddsOnePixelToTheOtherBar)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* h = f.s->HorzScrollBar();
    // the horizontal bar assuming the vertical one (shown): base, or base + 17 without it
    EXPECT_EQ(h->ControlSize(false, false), 200 - BarThickness() + BarThickness());
    EXPECT_EQ(h->ControlSize(true, false), 200 - BarThickness());
    SetWindowStyleBits(f.s->Handle(), WS_BORDER);
    // With a border one more pixel goes along with the bar's strip: 183 + 17 + 1 = 201.
    EXPECT_EQ(h->ControlSize(false, false), 200 - BarThickness() + BarThickness() + 1);
    TMControlScrollBar* v = f.s->VertScrollBar();
    // The horizontal bar is not shown, so assuming it takes its strip and the border pixel away:
    // 100 - 17 - 1 = 82.
    EXPECT_EQ(v->ControlSize(false, true), 100 - BarThickness() - 1);
}

TEST(TMControlScrollBar, LookSetters)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    intptr_t prop = 0;
    v->SetButtonSize(20);
    ASSERT_TRUE(FlatSB_GetScrollProp(f.s->Handle(), WSB_PROP_CYVSCROLL, &prop));
    EXPECT_EQ(prop, 20);
    v->SetButtonSize(0);
    // The stored 0 means "use the default": it reads back as 0 while the window gets the system's
    // bar thickness.
    EXPECT_EQ(v->ButtonSize(), 0);
    ASSERT_TRUE(FlatSB_GetScrollProp(f.s->Handle(), WSB_PROP_CYVSCROLL, &prop));
    EXPECT_EQ(prop, BarThickness());

    v->SetSize(12);
    EXPECT_EQ(f.s->ClientWidth(), 200 - 12);
    v->SetStyle(ssHotTrack);
    ASSERT_TRUE(FlatSB_GetScrollProp(f.s->Handle(), WSB_PROP_VSTYLE, &prop));
    EXPECT_EQ(prop, FSB_FLAT_MODE);
    // The new style has already reached the window, so no update is left waiting.
    EXPECT_FALSE(v->UpdateNeeded());

    v->SetColor(clRed);
    // Setting a colour of its own detaches the bar from the parent colour.
    EXPECT_FALSE(v->ParentColor());
    ASSERT_TRUE(FlatSB_GetScrollProp(f.s->Handle(), WSB_PROP_VBKGCOLOR, &prop));
    // Windows colour values keep red in the lowest byte, so clRed is 0x0000FF.
    EXPECT_EQ(prop, 0x0000FF);
    v->SetParentColor(true);
    // Asking for the parent colour sets this fixed colour, and the flag still reads false
    // afterwards.
    EXPECT_EQ(v->Color(), clBtnHighlight);
    EXPECT_FALSE(v->ParentColor());
}

TEST(TMControlScrollBar, AssignCopiesFromScrollBarsOnly)
{
    TScrollerForm f(0, 1000);
    TScrollerForm g(0, 1000);
    g.s->VertScrollBar()->SetPosition(250);
    g.s->VertScrollBar()->SetLineStep(33);
    // Copies the values into the scroller's own bar, so the two forms can be freed independently.
    f.s->SetVertScrollBar(g.s->VertScrollBar());
    EXPECT_EQ(f.s->VertScrollBar()->Position(), 250);
    EXPECT_EQ(f.s->VertScrollBar()->LineStep(), 33);
    // A font is a persistent object of an unrelated kind, and Assign refuses it with the library's
    // conversion error.
    EXPECT_THROW(f.s->VertScrollBar()->Assign(f.s->Font()), EConvertError);
}

TEST(TMAutoScrollingControl, WheelScrollsOneLineAndIsAlwaysHandled)
{
    TScrollerForm f(0, 1000);
    TMControlScrollBar* v = f.s->VertScrollBar();
    // Without smooth sub-steps one turn of the wheel is a single move of one line.
    v->SetLineDiv(0);
    int formWheels = 0;
    f.form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool&) { ++formWheels; };
    // A wheel delta of 120 is one notch; negative values turn towards the user and scroll down.
    SimulateWheel(f.s, -120, 10, 10);
    EXPECT_EQ(v->Position(), v->LineStep());
    SimulateWheel(f.s, 120, 10, 10);
    EXPECT_EQ(v->Position(), 0);

    v->SetVisible(false);
    f.s->HorzScrollBar()->SetVisible(false);
    // With both bars invisible the wheel has nothing to move, yet the turn is still kept from the
    // form.
    EXPECT_FALSE(f.s->CanWheelUpOrDown());
    SimulateWheel(f.s, -120, 10, 10);
    EXPECT_EQ(formWheels, 0) << "the scroller keeps every turn of the wheel from its form";
    EXPECT_EQ(v->MaxPosition(), 0); // an invisible direction does not scroll
}

TEST(TMAutoScrollingControl, AutoRangeLocks)
{
    TScrollerForm f(0, 1000);
    // Locks are counted. Two are taken here, so the first EnableAutoRange leaves the range at
    // 1000, and the second one, which brings the count to 0, does the calculation that was held
    // back.
    f.s->DisableAutoRange();
    f.s->DisableAutoRange();
    f.s->SetTotalHeight(2000);
    f.s->CalcAutoRange();
    EXPECT_EQ(f.s->VertScrollBar()->Range(), 1000);
    f.s->EnableAutoRange();
    EXPECT_EQ(f.s->VertScrollBar()->Range(), 1000);
    f.s->EnableAutoRange();
    EXPECT_EQ(f.s->VertScrollBar()->Range(), 2000);
    f.s->EnableAutoRange(); // no lock left: nothing
    // The surplus call must not take the count below 0, or the next DisableAutoRange would fail to
    // lock.
    EXPECT_EQ(f.s->AutoRangeLock(), 0);
}

TEST(TMAutoScrollingControl, CoordinateHelpers)
{
    TScrollerForm f(1000, 1000);
    f.s->HorzScrollBar()->SetPosition(30);
    f.s->VertScrollBar()->SetPosition(50);
    int x = 100, y = 100;
    f.s->TotalPoint2ClientPoint(x, y);
    // Client coordinates are total coordinates less the scroll positions: 100 - 30 = 70 and 100 -
    // 50 = 50.
    EXPECT_EQ(TPoint(x, y), TPoint(70, 50));
    f.s->ClientPoint2TotalPoint(x, y);
    EXPECT_EQ(TPoint(x, y), TPoint(100, 100));
    TRect r(40, 60, 50, 70);
    f.s->TotalRect2ClientRect(r);
    EXPECT_EQ(r, TRect(10, 10, 20, 20));
    TMAutoScrollingControl::SetRectNull(r);
    EXPECT_EQ(r, TRect(-1, -1, -1, -1));
    EXPECT_TRUE(TMAutoScrollingControl::IsRectNull(r));
    // Not just the -1 marker counts as null: a rectangle without height does too.
    EXPECT_TRUE(TMAutoScrollingControl::IsRectNull(TRect(0, 0, 5, 0)));
    EXPECT_FALSE(f.s->IsRectOutOfClientArea(TRect(-10, -10, 0, 0))); // touching counts
    // A left edge at ClientWidth is already outside, since the last visible column is one less.
    EXPECT_TRUE(f.s->IsRectOutOfClientArea(TRect(f.s->ClientWidth(), 0, 500, 10)));
}
