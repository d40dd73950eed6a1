// The colour and font dialogs, answered through their test hooks inside the real modal loop.

#include <gtest/gtest.h>

#include "platform/ui/UiColorFontDialogs.h"

namespace {

struct TColorFontDialogTest : ::testing::Test {
    // The hooks are set through free functions, not on a dialog, and the lambdas capture locals of
    // the test by reference. Clearing them after each test keeps a later dialog from calling into
    // variables that are gone.
    void TearDown() override
    {
        SetColorDialogHook(nullptr);
        SetFontDialogHook(nullptr);
    }
};

} // namespace

TEST_F(TColorFontDialogTest, ColorDialogAnswersOnlyWhenConfirmed)
{
    TColorDialog dialog(nullptr);
    dialog.SetColor(clTeal);
    // Starts at a colour other than the preset, so the comparison with clTeal also proves that the
    // hook ran.
    TColor shown = clBlack;
    SetColorDialogHook([&](TColorDialogProbe& p) {
        shown = p.Shown;
        p.Cancel();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(shown, clTeal);
    EXPECT_EQ(dialog.Color(), clTeal);

    SetColorDialogHook([](TColorDialogProbe&) {}); // answering nothing cancels
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), clTeal);

    SetColorDialogHook([](TColorDialogProbe& p) { p.Accept(TColor(0x123456)); });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), TColor(0x123456));
}

TEST_F(TColorFontDialogTest, CustomColoursAreReadByTheirLetter)
{
    TColorDialog dialog(nullptr);
    // The letter gives the slot, A being 0: "ColorB" fills slot 1, and "colorc = 203040" fills
    // slot 2 despite its case and spaces. The others are skipped: "zz" is not hexadecimal, Q comes
    // after the sixteenth letter P, "ColorE" has no value, "Tint" is another name, and 1000000
    // exceeds FFFFFF.
    for (const char* entry : {"ColorB=0000FF", "colorc = 203040", "ColorD=zz", "ColorQ=111111", "ColorE", "Tint=00FF00",
                              "ColorP=1000000"})
        dialog.CustomColors()->Add(entry);
    std::vector<TColor> custom;
    // The hook only copies the palette and gives no answer, so the dialog closes as cancelled.
    SetColorDialogHook([&](TColorDialogProbe& p) { custom = p.CustomShown; });
    dialog.Execute();
    ASSERT_EQ(custom.size(), 16u);
    EXPECT_EQ(custom[1], clRed); // 0xBBGGRR: FF is red
    EXPECT_EQ(custom[2], TColor(0x203040));
    // unreadable entries are skipped and their slots, like the unnamed ones, are white
    EXPECT_EQ(custom[0], clWhite);
    EXPECT_EQ(custom[3], clWhite);
    EXPECT_EQ(custom[4], clWhite);
    EXPECT_EQ(custom[15], clWhite);
}

TEST_F(TColorFontDialogTest, FontOptionsChooseTheListedFonts)
{
    struct Case {
        TFontDialogOptions Options;
        bool ScalableOnly, FixedPitchOnly;
    };
    // The fourth row has the third row's options without fdScalableOnly, showing that fdWysiwyg
    // and fdNoVectorFonts do not restrict the list by themselves.
    const Case cases[] = {
        {{fdEffects}, false, false},
        {{fdTrueTypeOnly}, true, false},
        {{fdScalableOnly, fdWysiwyg, fdNoVectorFonts}, true, false},
        {{fdWysiwyg, fdNoVectorFonts}, false, false},
        {{fdFixedPitchOnly}, false, true},
    };
    TFontDialog dialog(nullptr);
    for (const Case& c : cases) {
        dialog.SetOptions(c.Options);
        // Both flags start as the opposite of what is expected, so a hook that never ran would
        // fail the checks.
        bool scalable = !c.ScalableOnly, fixed = !c.FixedPitchOnly;
        SetFontDialogHook([&](TFontDialogProbe& p) {
            scalable = p.ScalableOnly;
            fixed = p.FixedPitchOnly;
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(scalable, c.ScalableOnly);
        EXPECT_EQ(fixed, c.FixedPitchOnly);
    }
}

TEST_F(TColorFontDialogTest, ChosenFontKeepsThePresetsColourAndCharset)
{
    TFontDialog dialog(nullptr);
    dialog.Font()->SetName("Tahoma");
    dialog.Font()->SetColor(clMaroon);
    dialog.Font()->SetCharset(EASTEUROPE_CHARSET);
    dialog.Font()->SetHeight(-13);

    // The name is copied while the dialog is open; after Execute the pointer is only compared with
    // null.
    const TFont* shown = nullptr;
    AnsiString shownName;
    SetFontDialogHook([&](TFontDialogProbe& p) {
        shown = p.Shown;
        shownName = p.Shown->Name();
        p.Cancel();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(shownName, "Tahoma"); // the stand-in family does not rename the preset

    // Colour and charset are not set on this font, so the clMaroon and EASTEUROPE_CHARSET found at
    // the end must come from the preset.
    TFont chosen;
    chosen.SetName("DejaVu Serif");
    chosen.SetHeight(-24);
    chosen.SetStyle(fsBold | fsUnderline);
    SetFontDialogHook([&](TFontDialogProbe& p) { p.Accept(chosen); });
    EXPECT_TRUE(dialog.Execute());
    const TFont& f = *dialog.Font();
    EXPECT_EQ(f.Name(), "DejaVu Serif");
    EXPECT_EQ(f.Height(), -24);
    EXPECT_EQ(f.Style(), fsBold | fsUnderline);
    EXPECT_EQ(f.Color(), clMaroon);
    EXPECT_EQ(f.Charset(), EASTEUROPE_CHARSET);
}
