// A real window under a real X server (Xvfb): runs only with TAVREL_XVFB_TEST=1, see
// scripts/xvfb-screenshot.sh, which takes a screenshot while the window stands.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

TEST(RealWindow, OpensAndShowsItsControls)
{
    const char* on = std::getenv("TAVREL_XVFB_TEST");
    // The null test comes first because building a std::string from a null pointer is undefined.
    if (!on || std::string(on) != "1")
        GTEST_SKIP() << "set TAVREL_XVFB_TEST=1 and run under an X server (scripts/xvfb-screenshot.sh)";
    // A fatal check, so without an X server the test ends before it makes a form.
    ASSERT_FALSE(Application()->Offscreen()) << "no X server reached";

    TForm form(nullptr);
    form.SetCaption("Tavrel - okno testowe");
    form.SetBorderStyle(bsSingle);
    form.SetClientWidth(400);
    form.SetClientHeight(200);
    form.SetColor(clBtnFace);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 0, 0);
    label->Font()->SetStyle(fsBold);
    label->SetCaption("Urządzenie: waga");
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetBounds(10, 40, 380, 150);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetWidth(300);
    list->SetShowColumnHeaders(false);
    for (const char* line : {"Połączenie nawiązane", "Wysłano 12 towarów"})
        list->Items()->Add()->SetCaption(line);
    form.Show();

    const char* hold = std::getenv("TAVREL_XVFB_HOLD_MS");
    // With TAVREL_XVFB_HOLD_MS unset the messages run for 500; a value that is not a number
    // becomes 0, since atoi reports no error.
    Application()->ProcessMessagesFor(hold ? std::atoi(hold) : 500);
    EXPECT_TRUE(form.Showing());
    TBitmap shot;
    GrabControl(&form, shot);
    EXPECT_EQ(shot.Width(), 400);
    // The point (395, 5) lies above the label and the list and to the right of the list, which
    // ends at x = 390, so the bare form shows there. ColorToRGB is needed because clBtnFace names
    // a system colour, not a pixel value.
    EXPECT_EQ(shot.Canvas()->Pixel(395, 5), ColorToRGB(clBtnFace));
    const char* out = std::getenv("TAVREL_XVFB_GRAB");
    if (out)
        shot.SaveToFile(out);
}
