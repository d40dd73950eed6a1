/*
 * Drives controls with simulated mouse, wheel, key and timer input and checks the outcome in
 * pixels, inherited colours and fonts, window handles and focus. The probe turns handler calls
 * into log lines, and the mouse and wheel tests compare the complete log, so the order of events
 * counts as much as their content. The focus tests call SetFocus and then ProcessMessages before
 * they assert the starting focus, and only then click.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// A custom-drawn control that paints a red frame and logs its input, as the library's
// controls do.
class TProbe : public TCustomControl {
public:
    explicit TProbe(TComponent* owner) : TCustomControl(owner) { SetBounds(10, 10, 40, 30); }
    std::vector<AnsiString> log;
    int timerTicks = 0;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clRed);
        // Only the border is painted, so the middle keeps the control's own colour, which the
        // paint test samples.
        Canvas()->FrameRect(ClientRect());
    }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override
    {
        // Button, double flag, position and capture in one line: a left press at 3,4 that holds
        // the capture logs "down 0 3,4 cap".
        log.push_back("down " + std::to_string(int(b)) + (s.Contains(ssDouble) ? " dbl " : " ") +
                      std::to_string(x) + "," + std::to_string(y) + (MouseCapture() ? " cap" : ""));
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override
    {
        log.push_back("up " + std::to_string(x) + "," + std::to_string(y) + (MouseCapture() ? " cap" : ""));
    }
    void MouseEnter() override { log.push_back("enter"); }
    void MouseLeave() override { log.push_back("leave"); }
    void Click() override { log.push_back("click"); }
    void DblClick() override { log.push_back("dblclick"); }
    bool DoMouseWheel(TShiftState, int delta, TPoint) override
    {
        log.push_back("wheel " + std::to_string(delta));
        return true;
    }
    void KeyDown(unsigned short& key, TShiftState shift) override
    {
        log.push_back("key " + std::to_string(key) + (shift.Contains(ssShift) ? " shift" : ""));
    }
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_TIMER, WMTimer)
    UI_END_MESSAGE_MAP(TCustomControl)
    void WMTimer(TMessage& m)
    {
        // The id is tested first, so other timers do not count. Killing at exactly the second tick
        // lets a failed kill show up as a count above 2.
        if (m.WParam == 1 && ++timerTicks == 2)
            KillTimer(Handle(), 1);
    }
};

// The form is declared before the probe because it is the probe's owner; it also frees the probe,
// so nothing here deletes it.
struct TProbeForm {
    TForm form{nullptr};
    TProbe* probe = new TProbe(&form);
    TProbeForm()
    {
        form.SetClientWidth(100);
        form.SetClientHeight(60);
        form.SetColor(clWhite);
        probe->SetParent(&form);
        form.Show();
    }
};

} // namespace

TEST(TCustomControl, PaintDrawsOnTheWindow)
{
    TProbeForm f;
    TBitmap shot;
    GrabControl(&f.form, shot);
    ASSERT_EQ(shot.Width(), 100);
    EXPECT_EQ(shot.Canvas()->Pixel(10, 10), clRed);
    // The last pixel inside the frame: 10 + 40 - 1 = 49 and 10 + 30 - 1 = 39.
    EXPECT_EQ(shot.Canvas()->Pixel(49, 39), clRed);
    EXPECT_EQ(shot.Canvas()->Pixel(30, 20), clBtnFace == f.probe->Color() ? ColorToRGB(clBtnFace) : f.probe->Color());
    EXPECT_EQ(shot.Canvas()->Pixel(5, 5), clWhite);
}

TEST(TCustomControl, MouseInputWithCaptureClickAndDoubleClick)
{
    TProbeForm f;
    SimulateMouse(f.probe, umPress, mbLeft, 3, 4);
    // Click runs before MouseUp, and the capture is already gone when MouseUp comes, so "up 3,4"
    // has no "cap".
    SimulateMouse(f.probe, umRelease, mbLeft, 3, 4);
    SimulateMouse(f.probe, umPress, mbLeft, 3, 4);
    // x 60 is beyond the probe's width of 40; the capture from the press still brings the release
    // here.
    SimulateMouse(f.probe, umRelease, mbLeft, 60, 4); // released outside: no click
    // The second press of a double click clicks no second time.
    SimulateMouse(f.probe, umDoubleClick, mbLeft, 1, 1);
    // The right button takes no capture and causes no Click: just "down 1 2,2" and "up 2,2".
    SimulateMouse(f.probe, umClick, mbRight, 2, 2);
    // The pointer enters with the first press and leaves once the button is up outside.
    const std::vector<AnsiString> expected = {
        "enter",          "down 0 3,4 cap", "click",    "up 3,4",
        "down 0 3,4 cap", "up 60,4",        "leave",    "enter",
        "down 0 1,1 cap", "click",          "up 1,1",   "dblclick",
        "down 0 dbl 1,1 cap", "up 1,1",     "down 1 2,2", "up 2,2"};
    EXPECT_EQ(f.probe->log, expected);
}

TEST(TCustomControl, WheelHoverAndKeys)
{
    TProbeForm f;
    SimulateHover(f.probe, true);
    SimulateWheel(f.probe, -120, 5, 5);
    SimulateHover(f.probe, false);
    f.probe->SetFocus();
    SimulateKey(f.probe, VK_LEFT, ssShift);
    // The Shift key comes down on its own before the arrow, as from a keyboard.
    const std::vector<AnsiString> expected = {"enter", "wheel -120", "leave", "key 16 shift", "key 37 shift"};
    EXPECT_EQ(f.probe->log, expected);
}

// Alt with a letter that no accelerator takes is no character for the focused control.
TEST(TCustomControl, AltLetterTypesNoCharacter)
{
    TProbeForm f;
    f.probe->SetFocus();
    std::string typed;
    f.probe->OnKeyPress = [&](TObject*, char& key) { typed += key; };
    SimulateKey(f.probe, 'N', ssAlt);
    // The same key without Alt arrives in lower case, which proves the handler is attached.
    SimulateKey(f.probe, 'N');
    EXPECT_EQ(typed, "n");
}

TEST(TCustomControl, TimersArriveThroughTheMessageMap)
{
    TProbeForm f;
    ASSERT_EQ(SetTimer(f.probe->Handle(), 1, 5), 1u);
    // At most 100 rounds of 5 ms, so a timer that never fires fails the test rather than hanging
    // it.
    for (int i = 0; i < 100 && f.probe->timerTicks < 2; ++i)
        Application()->ProcessMessagesFor(5);
    // Time for about six more 5 ms ticks, which would raise the count if the timer still ran.
    Application()->ProcessMessagesFor(30);
    EXPECT_EQ(f.probe->timerTicks, 2); // killed by its own handler
    EXPECT_FALSE(KillTimer(f.probe->Handle(), 1));
}

TEST(TControl, ColourAndFontFollowTheParentUntilSet)
{
    TProbeForm f;
    f.probe->SetParentColor(true);
    EXPECT_EQ(f.probe->Color(), clWhite);
    f.form.SetColor(clYellow);
    EXPECT_EQ(f.probe->Color(), clYellow);
    f.probe->SetColor(clRed);
    EXPECT_FALSE(f.probe->ParentColor());
    f.form.SetColor(clBlue);
    EXPECT_EQ(f.probe->Color(), clRed);

    EXPECT_TRUE(f.probe->ParentFont());
    f.form.Font()->SetName("Arial");
    f.form.Font()->SetHeight(-13);
    EXPECT_EQ(f.probe->Font()->Name(), "Arial");
    EXPECT_EQ(f.probe->Font()->Height(), -13);
    // Changing one property cuts the link to the parent's font but keeps the height taken so far,
    // so -13 outlives the form's change to -20.
    f.probe->Font()->SetStyle(fsBold);
    EXPECT_FALSE(f.probe->ParentFont());
    f.form.Font()->SetHeight(-20);
    EXPECT_EQ(f.probe->Font()->Height(), -13);
}

TEST(TWinControl, HandlesDieWithTheirControls)
{
    auto* form = new TForm(nullptr);
    auto* child = new TProbe(form);
    child->SetParent(form);
    const HWND h = child->Handle();
    EXPECT_EQ(TWinControl::FindControl(h), child);
    EXPECT_EQ(form->ControlCount(), 1);
    delete form; // frees the child too
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
}

// A click on the empty area of a form or a panel leaves the focus where it is; a click on an
// edit takes it.
TEST(TWinControl, ClickOnAnEmptyAreaKeepsTheFocus)
{
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 100, 300, 100);
    auto* first = new TEdit(&form);
    first->SetParent(&form);
    first->SetBounds(10, 10, 100, 21);
    auto* second = new TEdit(&form);
    second->SetParent(panel);
    second->SetBounds(10, 10, 100, 21);
    form.Show();
    first->SetFocus();
    Application()->ProcessMessages();
    ASSERT_TRUE(first->Focused());
    // 200,50 in the panel lies right of the second edit, which ends at x 110.
    SimulateMouse(panel, umClick, mbLeft, 200, 50);
    EXPECT_TRUE(first->Focused()) << "the panel";
    SimulateMouse(&form, umClick, mbLeft, 200, 50);
    EXPECT_TRUE(first->Focused()) << "the form";
    SimulateMouse(second, umClick, mbLeft, 5, 5);
    EXPECT_TRUE(second->Focused());
}

// A control that cannot take the focus takes none on a click, and neither does its parent, which
// could; the control still sees the press.
TEST(TWinControl, ClickOnAControlThatCannotFocusKeepsTheFocus)
{
    class TNoFocus : public TProbe {
    public:
        using TProbe::TProbe;
        bool CanFocus() const override { return false; }
    };
    TProbeForm f;
    auto* edit = new TEdit(&f.form);
    edit->SetParent(&f.form);
    edit->SetBounds(60, 10, 30, 21);
    auto* inner = new TNoFocus(&f.form);
    // The form owns the inner control but the probe is its parent, so the probe is the one that
    // might take the focus in its place.
    inner->SetParent(f.probe);
    inner->SetBounds(0, 0, 20, 20);
    edit->SetFocus();
    Application()->ProcessMessages();
    ASSERT_TRUE(edit->Focused());
    for (TUiMouseAction a : {umClick, umDoubleClick})
        SimulateMouse(inner, a, mbLeft, 5, 5);
    EXPECT_TRUE(edit->Focused());
    // One press from the click and two from the double click make 3.
    EXPECT_EQ(std::count_if(inner->log.begin(), inner->log.end(), [](const AnsiString& s) { return s.rfind("down", 0) == 0; }),
              3);
    // 30,25 is outside the 20 by 20 inner control, so the probe itself gets the press.
    SimulateMouse(f.probe, umClick, mbLeft, 30, 25);
    EXPECT_TRUE(f.probe->Focused()) << "the parent takes the focus on its own click";
}
