/*
 * Drives a header control with property setters, simulated mouse input and a recording canvas, and
 * checks section sizes, order, callbacks and drawing. The fixture names and sizes its sections
 * before it shows the form, and each test then changes one aspect. Two numberings run side by
 * side: the header's own section list counts inactive sections too, while the inner header control
 * reached through hc() holds active ones only. Mouse coordinates are those of the inner control,
 * so a hidden section takes up no pixels in them.
 */
#include "lib/grid/Umheader.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A shown form with a header of 300 pixels and the given section sizes.
struct HeaderFixture {
    TForm form{nullptr};
    TMHeader* header;
    explicit HeaderFixture(std::initializer_list<int> sizes)
    {
        form.SetBounds(0, 0, 300, 200);
        // The cast picks the constructor that takes an owner, so the form frees the header and the
        // fixture needs no destructor. The parent has to be set separately.
        header = new TMHeader(static_cast<TComponent*>(&form));
        header->SetParent(&form);
        int i = 0;
        for (int size : sizes) {
            TMSection* s = header->Sections()->Add();
            // Names follow the order of creation and move with their section, so Order() can show
            // a reordering that plain indexes would hide.
            s->SetName("S" + std::to_string(i++));
            s->SetSize(size);
        }
        form.Show();
    }
    THeaderControl* hc() const { return header->HeaderControl(); }
    AnsiString Order() const
    {
        AnsiString o;
        for (int i = 0; i < header->Sections()->Count(); ++i)
            o += header->Sections()->GetSections(i)->Name() + " ";
        return o;
    }
};

TEST(TMHeader, MakeSectionBorderColor)
{
    // A negative percentage darkens each channel: 255 less 25% is 191.25, cut to 191. Results are
    // held within the colour range, so white plus 50% stays white, and -200% ends at black instead
    // of wrapping round.
    struct {
        TColor color;
        int percent;
        TColor expected;
    } cases[] = {
        {clWhite, -25, RGB(191, 191, 191)},
        {clWhite, 50, clWhite},
        {RGB(100, 20, 0), -50, RGB(50, 10, 0)},
        {RGB(10, 200, 30), -200, clBlack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMHeader::MakeSectionBorderColor(c.color, c.percent), c.expected) << c.percent;
}

TEST(TMHeader, HeaderControlMirrorsActiveSections)
{
    HeaderFixture f({40, 50, 60, 70, 30});
    f.header->Sections()->GetSections(1)->SetActive(false);
    f.header->Sections()->GetSections(3)->SetActive(false);
    THeaderSections* hs = f.hc()->Sections();
    ASSERT_EQ(hs->Count(), 3);
    // An item's text is the index of its section in the full list, which is how a header item is
    // traced back past the inactive ones.
    EXPECT_EQ(hs->Items(0)->Text(), "0");
    EXPECT_EQ(hs->Items(1)->Text(), "2");
    EXPECT_EQ(hs->Items(2)->Text(), "4");
    EXPECT_EQ(hs->Items(0)->Width(), 40);
    EXPECT_EQ(hs->Items(1)->Width(), 60);
    EXPECT_EQ(hs->Items(2)->Width(), f.header->Width() - 100); // the last one stretches to the right edge
    EXPECT_EQ(hs->Items(1)->Style(), hsOwnerDraw);
    // The reactivated section returns to its place between sections 2 and 4, so it becomes item 2
    // with the text "3".
    f.header->Sections()->GetSections(3)->SetActive(true);
    EXPECT_EQ(hs->Count(), 4);
    EXPECT_EQ(hs->Items(2)->Text(), "3");
}

TEST(TMHeader, AutoHeightFollowsFont)
{
    HeaderFixture f({50});
    TCanvas measure;
    measure.Font()->Assign(f.header->Font());
    // The expected height is that of a text line in the header's font plus 4 pixels. With
    // automatic height on, the 77 asked for below is overridden; once it is off, the same call
    // keeps 77.
    const int expected = measure.TextHeight("Wg") + 4;
    f.header->SetBounds(0, 0, 300, 77);
    EXPECT_EQ(f.header->Height(), expected);
    EXPECT_EQ(f.hc()->Height(), expected);
    f.header->SetAutoHeight(false);
    f.header->SetBounds(0, 0, 300, 77);
    EXPECT_EQ(f.header->Height(), 77);
}

TEST(TMHeader, ScrolledHeaderControlStartsLeftOfView)
{
    HeaderFixture f({200, 200, 200});
    f.header->SetFirstVisibleSection(1);
    // The 200 pixels of the scrolled-off section lie left of the header's edge. The control is
    // widened by the same amount, so its right edge still meets the header's.
    EXPECT_EQ(f.hc()->Left(), -200);
    EXPECT_EQ(f.hc()->Width(), f.header->Width() + 200);
}

struct ClickCase {
    const char* label;
    int pressX, pressY, releaseX, releaseY;
    bool fires;
};

class HeaderClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(HeaderClick, NeedsSmallMoveOnOneSection)
{
    HeaderFixture f({80, 80, 80});
    // Automatic height would override the 20 pixels set next, and the edge cases below rely on y =
    // 19 being the last row.
    f.header->SetAutoHeight(false);
    f.header->SetBounds(0, 0, 300, 20);
    TMSection* clicked = nullptr;
    // Stays null when no click is reported, which is what the cases that must not fire compare
    // against.
    f.header->OnSectionClick = [&](TMMaster*, TMSection* s, TMouseButton, TShiftState) { clicked = s; };
    const ClickCase& c = GetParam();
    SimulateMouse(f.hc(), umPress, mbLeft, c.pressX, c.pressY);
    SimulateMouse(f.hc(), umRelease, mbLeft, c.releaseX, c.releaseY);
    EXPECT_EQ(clicked, c.fires ? f.header->Sections()->GetSections(1) : nullptr);
}

// With sections of 80 pixels, section 1 covers x from 80 to 159. A release may be 3 pixels away in
// both directions but not 4. ReleaseAtTop moves by just 1 pixel and is still refused, because y =
// 1 is too close to the edge. At x = 157 the press falls in the zone of the border at 160, which
// starts a resize instead of a click.
INSTANTIATE_TEST_SUITE_P(TMHeader, HeaderClick,
    ::testing::Values(ClickCase{"Same", 120, 10, 120, 10, true},
                      ClickCase{"ThreeApart", 120, 10, 123, 13, true},
                      ClickCase{"FourApart", 120, 10, 124, 10, false},
                      ClickCase{"ReleaseAtTop", 120, 2, 120, 1, false},
                      ClickCase{"ReleaseAtBottomEdge", 120, 17, 120, 19, false},
                      ClickCase{"ResizeZone", 157, 10, 157, 10, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TMHeader, BorderDragResizesSection)
{
    HeaderFixture f({80, 80, 80});
    std::vector<TSectionTrackState> track;
    int resized = 0;
    f.header->OnSectionTrack = [&](TMMaster*, TMSection*, int, TSectionTrackState s) { track.push_back(s); };
    f.header->OnSectionResize = [&](TMMaster*, TMSection* s) {
        ++resized;
        EXPECT_EQ(s, f.header->Sections()->GetSections(0));
    };
    // The border between the first two sections is at 80, so 79 grabs it from the left. The
    // pointer then travels 30 pixels, which makes the section 80 + 30 = 110 wide and moves the
    // next one to 110.
    SimulateMouse(f.hc(), umPress, mbLeft, 79, 5);
    SimulateMouse(f.hc(), umMove, mbLeft, 109, 5, ssLeft);
    SimulateMouse(f.hc(), umRelease, mbLeft, 109, 5);
    EXPECT_EQ(f.header->Sections()->GetSections(0)->Size(), 110);
    EXPECT_EQ(f.hc()->Sections()->Items(1)->Left(), 110);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(track, (std::vector<TSectionTrackState>{tsTrackBegin, tsTrackMove, tsTrackEnd}));
}

TEST(TMHeader, DragReordersSectionsUnlessRefused)
{
    HeaderFixture f({60, 60, 60, 60});
    f.header->Sections()->GetSections(1)->SetActive(false);
    f.header->SetDragReorder(true);
    bool allow = false;
    int ended = 0;
    TMSection* from = nullptr;
    TMSection* to = nullptr;
    f.header->OnSectionDrag = [&](TMMaster*, TMSection* a, TMSection* b, bool& allowDrag) {
        from = a;
        to = b;
        allowDrag = allow;
    };
    f.header->OnSectionEndDrag = [&](TObject*) { ++ended; };
    // The active sections S0, S2 and S3 start at 0, 60 and 120, so x = 150 hits S3 and x = 30 hits
    // S0.
    auto drag = [&](int x0, int x1) {
        SimulateMouse(f.hc(), umPress, mbLeft, x0, 5);
        SimulateMouse(f.hc(), umMove, mbLeft, x1, 5, ssLeft);
        SimulateMouse(f.hc(), umRelease, mbLeft, x1, 5);
    };
    drag(150, 30); // S3 onto S0, refused
    EXPECT_EQ(from, f.header->Sections()->GetSections(3));
    EXPECT_EQ(to, f.header->Sections()->GetSections(0));
    EXPECT_EQ(f.Order(), "S0 S1 S2 S3 ");
    allow = true;
    // S3 goes before S0 among the active sections, giving S3, S0, S2. These fill slots 0, 2 and 3,
    // and slot 1 stays with S1.
    drag(150, 30); // the inactive S1 keeps its slot
    EXPECT_EQ(f.Order(), "S3 S1 S0 S2 ");
    // The end of a drag is reported for the refused one as well as for the accepted one.
    EXPECT_EQ(ended, 2);
    // The texts are positions, not names: item 0 now stands for S3, yet reads "0" because S3 sits
    // in slot 0.
    EXPECT_EQ(f.hc()->Sections()->Items(0)->Text(), "0");
    EXPECT_EQ(f.hc()->Sections()->Items(1)->Text(), "2");
}

TEST(TMHeader, ChangeScale)
{
    HeaderFixture f({50, 50});
    TMSection* a = f.header->Sections()->GetSections(0);
    TMSection* b = f.header->Sections()->GetSections(1);
    a->SetMaxSize(100);
    a->SetMinSize(30);
    b->SetSize(6000);
    // The limits are scaled along with the size, so 50 doubled to 100 still fits under a maximum
    // of 200. The second section would reach 12000 and is cut to the limit of 10000.
    f.header->ChangeScale(2, 1);
    EXPECT_EQ(a->MinSize(), 60);
    EXPECT_EQ(a->MaxSize(), 200);
    EXPECT_EQ(a->Size(), 100);
    EXPECT_EQ(b->MinSize(), 0);
    EXPECT_EQ(b->MaxSize(), 10000);
    EXPECT_EQ(b->Size(), 10000);
}

TEST(TMHeader, ScalingReachesTheSectionsAndIgnoresAZeroFactor)
{
    HeaderFixture f({50, 40});
    f.form.ChangeScale(0, 1); // would shrink every section to nothing
    EXPECT_EQ(f.header->Sections()->GetSections(0)->Size(), 50);
    f.form.ChangeScale(3, 2); // the platform scales the form with its controls
    EXPECT_EQ(f.header->Sections()->GetSections(0)->Size(), 75);
    EXPECT_EQ(f.header->Sections()->GetSections(1)->Size(), 60);
}

TEST(TMHeader, FreedImagesAndFocusControlAreDropped)
{
    HeaderFixture f({50, 50});
    // Neither object has an owner, so the test deletes both itself while the header still refers
    // to them.
    auto* images = new TImageList(nullptr);
    auto* edit = new TEdit(nullptr);
    edit->SetParent(&f.form);
    f.header->SetImages(images);
    f.header->SetFocusControl(edit);
    delete images;
    delete edit;
    EXPECT_EQ(f.header->Images(), nullptr);
    EXPECT_EQ(f.header->FocusControl(), nullptr);
    // A press and a repaint after that reach no freed control.
    SimulateMouse(f.hc(), umClick, mbLeft, 20, 8);
    TBitmap bmp;
    GrabControl(f.header, bmp);
}

TEST(TMHeader, ConstructedOnAParentWindow)
{
    TForm form(nullptr);
    // This cast picks the constructor that sets a parent but no owner, so the test deletes the
    // header before the form goes out of scope.
    auto* h = new TMHeader(static_cast<TWinControl*>(&form));
    EXPECT_EQ(h->Parent(), &form);
    EXPECT_EQ(h->Owner(), nullptr);
    EXPECT_EQ(h->SectionBorderColor(), TColor(0));
    EXPECT_EQ(h->Align(), alTop);
    EXPECT_NE(h->HeaderControl(), nullptr);
    delete h;
}

TEST(TMHeader, DefaultDrawingCutsTitleBeforeImages)
{
    HeaderFixture f({40, 100});
    f.header->SetLastSectionAdjust(false);
    TMSection* s = f.header->Sections()->GetSections(0);
    s->SetTitle("Bardzo długi tytuł kolumny");
    TRecordingCanvas canvas(300, 30);
    canvas.Font()->Assign(f.header->Font());
    f.header->DefaultDrawSection(&canvas, s, TRect(0, 0, 40, 20), false);
    bool titled = false, separator = false;
    for (const TCanvasCall& c : canvas.Calls()) {
        if (c.Op == "TextRect") {
            titled = true;
            EXPECT_EQ(c.Args[0], 3);      // left-aligned at 3
            EXPECT_EQ(c.Args[2], 3 + 36); // cut to the room: 40 - 4
            EXPECT_EQ(c.Text, s->Title()); // cut, not shortened
        }
        // The separator is the section's last pixel column, from 39 to 40 in a section 40 wide.
        if (c.Op == "FillRect" && c.Args[0] == 39 && c.Args[2] == 40)
            separator = c.BrushColor == f.header->SectionBorderColor();
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(separator);
}

TEST(TMHeader, LastSectionHasNoSeparator)
{
    HeaderFixture f({40, 100});
    TMSection* last = f.header->Sections()->GetSections(1);
    const int r = last->GetRealSize();
    // The stretched width replaces the 100 given to the fixture, so the loop below looks for a
    // fill at the real right edge.
    EXPECT_EQ(r, f.header->Width() - 40);
    TRecordingCanvas canvas(300, 30);
    f.header->DefaultDrawSection(&canvas, last, TRect(40, 0, 40 + r, 20), false);
    for (const TCanvasCall& c : canvas.Calls())
        EXPECT_FALSE(c.Op == "FillRect" && c.Args[0] == 40 + r - 1) << c.ToString();
}

TEST(TMHeader, FollowerLinesUpWithItsMaster)
{
    HeaderFixture f({50, 50});
    // A new header is aligned to the top, which would override the bounds set next, so alignment
    // is switched off first on both headers.
    f.header->SetAlign(alNone);
    f.header->SetBounds(20, 0, 200, 10);
    auto* follower = new TMHeader(static_cast<TComponent*>(&f.form));
    follower->SetParent(&f.form);
    follower->SetAlign(alNone);
    follower->SetHeader(f.header);
    EXPECT_EQ(follower->Left(), 20);
    EXPECT_EQ(follower->Width(), 200);
    // Nothing was added to the follower, so its two sections come from the master.
    EXPECT_EQ(follower->Sections()->Count(), 2);
}

} // namespace
