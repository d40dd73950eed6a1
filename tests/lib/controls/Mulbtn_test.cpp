/*
 * Tests TMulBtn mainly through what it draws: the button gets CN_DRAWITEM with a recording canvas,
 * and the checks read caption boxes, frames and colours from the recorded calls in the order they
 * were made. No window has to be shown for that. The tests of clicks, keys and real pixels work on
 * a shown form instead, because they need focus, event processing and a grabbed bitmap.
 */
#include "lib/controls/Mulbtn.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

/// Serves one owner-draw request of `b` on a recording canvas and answers the canvas.
std::unique_ptr<TRecordingCanvas> DrawRequest(TMulBtn& b, unsigned state = 0)
{
    // The canvas has the button's own size, so recorded coordinates are client coordinates of the
    // button. The request struct can live on the stack because Perform handles the message before
    // it returns.
    auto c = std::make_unique<TRecordingCanvas>(b.Width(), b.Height());
    TDrawItemStruct dis;
    dis.itemState = state;
    dis.hDC = c->Handle();
    dis.rcItem = b.ClientRect();
    b.Perform(CN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&dis));
    return c;
}

// Copies the matching calls in drawing order, so the result stays usable after the canvas is gone.
// Some tests pass a canvas that lives for one expression only.
std::vector<TCanvasCall> TextCalls(const TRecordingCanvas& c)
{
    std::vector<TCanvasCall> out;
    for (const TCanvasCall& call : c.Calls())
        if (call.Op == "DrawText")
            out.push_back(call);
    return out;
}

// The first four arguments of a recorded text call are its box; the fifth holds the draw flags.
TRect BoxOf(const TCanvasCall& call) { return {call.Args[0], call.Args[1], call.Args[2], call.Args[3]}; }

struct TBtn {
    TMulBtn b{nullptr};
    TBtn(int w, int h, const AnsiString& caption)
    {
        b.SetBounds(0, 0, w, h);
        b.SetCaption(caption);
    }
};

TEST(TMulBtn, IsOwnerDrawnPushButtonWithOwnColours)
{
    TMulBtn b(nullptr);
    EXPECT_TRUE(b.TabStop());
    EXPECT_TRUE(b.ControlStyle() & csReflector);
    EXPECT_EQ(b.Style(), bsPushButton);
    EXPECT_EQ(b.HighlightColor(), clBtnHighlight);
    EXPECT_EQ(b.FaceColor(), clBtnFace);
    EXPECT_EQ(b.ShadowColor(), clBtnShadow);
    EXPECT_EQ(b.DkShadowColor(), clWindowFrame);
    b.SetBounds(0, 0, 70, 33);
    TMeasureItemStruct mis;
    b.Perform(CN_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&mis));
    // The button answers a measure request with its current bounds, so being owner-drawn does not
    // resize it.
    EXPECT_EQ(mis.itemWidth, 70u);
    EXPECT_EQ(mis.itemHeight, 33u);
}

TEST(TMulBtn, CaptionBreaksIntoCentredLinesThatFit)
{
    TBtn wide(200, 60, "Pierwsza\r\nDruga");
    auto c = DrawRequest(wide.b);
    auto lines = TextCalls(*c);
    ASSERT_EQ(lines.size(), 2u); // the caption's own line break stays
    EXPECT_EQ(lines[0].Text, "Pierwsza");
    EXPECT_EQ(lines[1].Text, "Druga");
    for (const TCanvasCall& l : lines) {
        // The text box is the client width less 4 pixels on each side: 4 to 200 - 4 = 196.
        EXPECT_EQ(BoxOf(l).Left, 4);
        EXPECT_EQ(BoxOf(l).Right, 196);
        EXPECT_EQ(l.Args[4], int(DT_SINGLELINE | DT_CENTER));
    }

    TBtn blanks(70, 80, "Zapisz i zamknij okno");
    c = DrawRequest(blanks.b);
    lines = TextCalls(*c);
    ASSERT_GT(lines.size(), 1u);
    AnsiString joined;
    for (const TCanvasCall& l : lines) {
        // 70 pixels less 4 on each side leave 62 for a line.
        EXPECT_LE(c->TextWidth(l.Text), 62) << l.Text;
        // The blank at which a line breaks belongs to neither line, so it is put back here to
        // compare with the whole caption.
        joined += (joined.empty() ? "" : " ") + l.Text;
    }
    EXPECT_EQ(joined, "Zapisz i zamknij okno");

    TBtn word(30, 80, "Niezmiernie");
    c = DrawRequest(word.b);
    lines = TextCalls(*c);
    ASSERT_GT(lines.size(), 1u); // one word wider than the button breaks inside
    // Joined without blanks this time: a break inside a word must neither lose a character nor add
    // one, such as a hyphen.
    joined.clear();
    for (const TCanvasCall& l : lines)
        joined += l.Text;
    EXPECT_EQ(joined, "Niezmiernie");

    TBtn empty(70, 30, "");
    c = DrawRequest(empty.b);
    EXPECT_TRUE(TextCalls(*c).empty());
    EXPECT_FALSE(c->Calls().empty()); // the frame is drawn
}

TEST(TMulBtn, LinesAreCentredVerticallyEvenWhenTooHigh)
{
    TBtn b(200, 20, "a\r\nb\r\nc");
    auto c = DrawRequest(b.b);
    const int h = c->TextHeight("Wg");
    const auto lines = TextCalls(*c);
    ASSERT_EQ(lines.size(), 3u);
    // Text area 4..16; the block of three lines starts above it.
    const int top = (4 + 16 - 3 * h) / 2;
    // Holds for a line height of 5 or more. With h = 13 the top is (20 - 39) / 2 = -9, as integer
    // division drops the fraction toward zero; the button has to round the same way for the boxes
    // below to match.
    EXPECT_LT(top, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(BoxOf(lines[size_t(i)]).Top, top + i * h);
        EXPECT_EQ(BoxOf(lines[size_t(i)]).Bottom, top + (i + 1) * h);
    }
}

TEST(TMulBtn, PressedCaptionMovesOnePixelDownRight)
{
    TBtn b(80, 30, "OK");
    // The canvas is a temporary that lasts to the end of the statement; the box is a value, so it
    // outlives it.
    const TRect up = BoxOf(TextCalls(*DrawRequest(b.b)).at(0));
    const TRect down = BoxOf(TextCalls(*DrawRequest(b.b, ODS_SELECTED)).at(0));
    EXPECT_EQ(down.Left, up.Left + 1);
    EXPECT_EQ(down.Top, up.Top + 1);
    EXPECT_EQ(down.Right, up.Right + 1);
}

TEST(TMulBtn, DefaultButtonGetsOuterFrame)
{
    TBtn b(80, 30, "OK");
    // A colour unlike the defaults shows that the frame's pen comes from this property.
    b.b.SetDkShadowColor(clNavy);
    auto isOuterFrame = [](const TCanvasCall& call) {
        // These arguments span the full 80 x 30 client area, which tells the outer frame from the
        // smaller rectangles of the 3D edge.
        return call.Op == "Rectangle" && call.Args == std::vector<int>{0, 0, 80, 30};
    };
    auto c = DrawRequest(b.b);
    EXPECT_TRUE(std::none_of(c->Calls().begin(), c->Calls().end(), isOuterFrame));

    b.b.SetDefault(true); // the default button with no button focused is the active one
    EXPECT_TRUE(b.b.IsFocusedDefault());
    c = DrawRequest(b.b);
    // The frame has to be the very first call. at() throws if nothing was drawn, so the unchecked
    // index below is reached only with a call present.
    ASSERT_TRUE(isOuterFrame(c->Calls().at(0)));
    EXPECT_EQ(c->Calls()[0].PenColor, clNavy);
    EXPECT_EQ(c->Calls()[0].BrushColor, clNone);
    // The 3D edge moves in by one.
    EXPECT_TRUE(std::any_of(c->Calls().begin(), c->Calls().end(), [](const TCanvasCall& call) {
        return call.Op == "Rectangle" && call.Args == std::vector<int>{1, 1, 78, 28};
    }));
}

TEST(TMulBtn, DisabledCaptionIsEngraved)
{
    TBtn b(80, 30, "Anuluj");
    b.b.SetHighlightColor(clLime); // the engraving uses the system colours, not these
    b.b.SetEnabled(false);
    // Order matters here: the light copy is drawn first, one pixel down and right, and the dark
    // copy goes over it at the normal place. The other way round the light text would cover the
    // dark one.
    const auto lines = TextCalls(*DrawRequest(b.b));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].FontColor, clBtnHighlight);
    EXPECT_EQ(lines[1].FontColor, clBtnShadow);
    EXPECT_EQ(BoxOf(lines[0]).Left, BoxOf(lines[1]).Left + 1);
    EXPECT_EQ(BoxOf(lines[0]).Top, BoxOf(lines[1]).Top + 1);
}

TEST(TMulBtn, StyleDoesNotChangeDrawing)
{
    TBtn b(80, 30, "OK");
    // Compares the complete list of calls, so a change in order, colour or position would show if
    // it is part of the call texts.
    const auto before = DrawRequest(b.b)->CallTexts();
    b.b.SetStyle(bsCommandLink);
    EXPECT_EQ(b.b.Style(), bsCommandLink);
    EXPECT_EQ(DrawRequest(b.b)->CallTexts(), before);
}

/// A form with an OK (default) and a Cancel button and a panel to hold the focus elsewhere.
struct TButtonForm {
    // The form is declared first because the controls below take it as owner in their
    // initialisers. The destructor deletes only the form.
    TForm* form = new TForm(nullptr);
    TMulBtn* ok = new TMulBtn(form);
    TMulBtn* cancel = new TMulBtn(form);
    TPanel* other = new TPanel(form);
    std::vector<AnsiString> clicks;

    TButtonForm()
    {
        form->SetClientWidth(240);
        form->SetClientHeight(80);
        for (TMulBtn* b : {ok, cancel})
            b->SetParent(form);
        other->SetParent(form);
        ok->SetBounds(10, 10, 60, 30);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        // The handlers hold this pointer, so the struct must stay where it was built and not be
        // copied.
        ok->OnClick = [this](TObject*) { clicks.push_back("ok"); };
        cancel->SetBounds(80, 10, 60, 30);
        cancel->SetCaption("Anuluj");
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        cancel->OnClick = [this](TObject*) { clicks.push_back("cancel"); };
        other->SetBounds(150, 10, 60, 30);
        form->Show();
        // Lets the events caused by showing the form run before a test sends its own input.
        QApplication::processEvents();
    }
    ~TButtonForm() { delete form; }
};

TEST(TMulBtn, DoubleClickCountsAsTwoPresses)
{
    TButtonForm f;
    SimulateMouse(f.ok, umDoubleClick, mbLeft, 5, 5);
    EXPECT_EQ(f.clicks, (std::vector<AnsiString>{"ok", "ok"}));
    EXPECT_EQ(f.form->ModalResult(), mrOk);
}

TEST(TMulBtn, EnterAndEscClickDefaultAndCancelButtons)
{
    TButtonForm f;
    // With the focus on the panel no button is focused, so Enter has to find the default button by
    // itself.
    f.other->SetFocus();
    SimulateKey(f.form, VK_RETURN);
    EXPECT_EQ(f.clicks, (std::vector<AnsiString>{"ok"}));
    EXPECT_EQ(f.form->ModalResult(), mrOk);
    SimulateKey(f.form, VK_ESCAPE);
    EXPECT_EQ(f.clicks, (std::vector<AnsiString>{"ok", "cancel"}));
    EXPECT_EQ(f.form->ModalResult(), mrCancel);

    f.cancel->SetFocus(); // Enter clicks the focused button, which is then the active default
    QApplication::processEvents();
    SimulateKey(f.form, VK_RETURN);
    EXPECT_EQ(f.clicks.back(), "cancel");
    EXPECT_TRUE(f.cancel->IsFocusedDefault());
    // ok still has its Default property set, but only one button at a time acts as the active
    // default.
    EXPECT_FALSE(f.ok->IsFocusedDefault());
}

TEST(TMulBtn, PaintsFrameInItsOwnColours)
{
    TButtonForm f;
    f.other->SetFocus();
    TMulBtn* b = f.cancel; // not the default: no outer frame
    // Without a caption no text pixel can cover the sampled points. The button is 60 x 30, so its
    // last column is 59 and its last row 29.
    b->SetCaption("");
    b->SetFaceColor(clYellow);
    b->SetHighlightColor(clLime);
    b->SetShadowColor(clRed);
    b->SetDkShadowColor(clBlue);
    TBitmap shot;
    GrabControl(b, shot);
    auto at = [&](int x, int y) { return Rgb(shot.Canvas()->Pixel(x, y)); };
    EXPECT_EQ(at(0, 15), clLime);  // left edge
    EXPECT_EQ(at(30, 0), clLime);  // top edge
    EXPECT_EQ(at(59, 15), clBlue); // right edge
    EXPECT_EQ(at(30, 29), clBlue); // bottom edge
    EXPECT_EQ(at(30, 28), clRed);  // inner shadow
    EXPECT_EQ(at(10, 10), clYellow);
}

} // namespace
