#include "lib/controls/Ukvrmenu.h"

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class TAppEnv : public ::testing::Environment {
    void SetUp() override { Application()->Initialize(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TAppEnv);

struct AmpCase {
    const char* text;
    bool process;
    const char* shown;
    char accel;
    const char* before; // the text before the accelerator, for the underline start
};

void PrintTo(const AmpCase& c, std::ostream* os) { *os << "'" << c.text << "' " << c.process; }

class ProcessAmpText : public ::testing::TestWithParam<AmpCase> {};

} // namespace

TEST_P(ProcessAmpText, ShownTextAccelAndUnderline)
{
    const AmpCase& c = GetParam();
    TCanvas canvas;
    char accel = 'x';
    int start = 7, end = 7;
    EXPECT_EQ(TKVRMenu::ProcessAmpText(c.text, c.process, accel, &canvas, &start, &end), c.shown);
    EXPECT_EQ(accel, c.accel);
    if (c.accel) {
        EXPECT_EQ(start, canvas.TextWidth(c.before));
        EXPECT_EQ(end, canvas.TextWidth(AnsiString(c.before) + c.accel));
        EXPECT_LT(start, end);
    } else {
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Captions, ProcessAmpText,
                         ::testing::Values(AmpCase{"&File", true, "File", 'F', ""},
                                           AmpCase{"Save && exit", true, "Save & exit", 0, ""},
                                           AmpCase{"Print&", true, "Print", 0, ""},
                                           AmpCase{"&Save && exit", true, "Save && exit", 'S', ""},
                                           AmpCase{"Save &", true, "Save ", 0, ""},
                                           AmpCase{"A&&&B", true, "A&B", 'B', "A&"},
                                           AmpCase{"Za&mknij", true, "Zamknij", 'm', "Za"},
                                           AmpCase{"Plain", true, "Plain", 0, ""},
                                           AmpCase{"&File", false, "&File", 0, ""},
                                           AmpCase{"", true, "", 0, ""}));

TEST(TKVRMenu, WithoutCanvasTheAccelIsFoundAndOffsetsStayUnset)
{
    char accel = 0;
    int start = 5, end = 5;
    EXPECT_EQ(TKVRMenu::ProcessAmpText("O&k", true, accel, nullptr, &start, &end), "Ok");
    EXPECT_EQ(accel, 'k');
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    // no pointers at all
    EXPECT_EQ(TKVRMenu::ProcessAmpText("O&k", true, accel, nullptr, nullptr, nullptr), "Ok");
}

TEST(TKVRMenu, FontSizesPlaceTheUnderlineInsideTheLine)
{
    for (int height : {-8, -11, -16, -24}) {
        TFont font;
        font.SetName("Liberation Sans");
        font.SetHeight(height);
        int th = 0, top = 0, bottom = 0;
        TKVRMenu::ComputeFontSizes(&font, th, top, bottom);
        TCanvas c;
        c.Font()->Assign(&font);
        EXPECT_EQ(th, c.TextHeight("Wg_")) << height;
        EXPECT_GE(top, 0) << height;
        EXPECT_GT(bottom, top) << height;
        EXPECT_LE(bottom, 2 * th) << height;
        // the underline sits in the lower half of the text line
        EXPECT_GT(top, th / 2) << height;
    }
}
