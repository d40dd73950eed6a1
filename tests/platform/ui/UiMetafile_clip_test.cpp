// Metafile clips as the platform's device context keeps them: in device space from the moment
// they are set, combined as the records say, saved and restored with the state.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

namespace {

// `clip` sets the clip (and whatever it changes after), then a red rectangle far larger than the
// picture is filled, so that what shows is the clip.
std::string EmfClipped(const std::function<void(TEmfDcWriter&)>& clip)
{
    TEmfDcWriter e = Picture();
    e.Brush(1, kRed);
    e.Select(1);
    e.SelectStock(8); // no pen
    clip(e);
    e.Rectangle(TRect(-1000, -1000, 1000, 1000));
    return e.Bytes();
}

// A Windows metafile of 96 x 96 units: a red brush and no pen selected, then `body`, then a
// rectangle over all of it.
std::string WmfFilled(const std::function<void(TWmfWriter&)>& body)
{
    TWmfWriter w;
    w.Record(0x020B, {0, 0});
    w.Record(0x020C, {kSide, kSide});
    w.Record(0x02FC, {0, 0x00FF, 0x0000, 0});
    w.Record(0x02FA, {5, 0, 0, 0, 0});
    w.Record(0x012D, {0});
    w.Record(0x012D, {1});
    body(w);
    w.Record(0x041B, {kSide + 1, kSide + 1, 0, 0});
    return WmfFile(w, true, kSide, kSide);
}

class ClipRegion : public testing::TestWithParam<TPlayCase> { };

TEST_P(ClipRegion, ShowsWhatTheDeviceContextClips)
{
    const TPlayCase& c = GetParam();
    EXPECT_EQ(DrawnAt(c.Bytes(), c.Samples), Expected(c.Samples));
}

// A clip is kept in device units from the moment it is set: a later world transform or mapping
// moves what is drawn, never the clip. The left half is clipped, then the red fill moved.
const TPlayCase kClipStaysInDeviceSpace[] = {
    {"WorldTransformSetAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.SetWorldTransform(1, 0, 0, 1, 24, 0);
            });
        },
        Across("RRWW")},
    {"WorldTransformModifiedAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.ModifyWorldTransform(2, 0.5f, 0, 0, 1, 24, 0);
            });
        },
        Across("RRWW")},
    // Set under a world transform that moves it to 24..72, which is then undone: it stays at 24..72.
    {"ClipSetUnderAWorldTransform",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.SetWorldTransform(1, 0, 0, 1, 24, 0);
                e.IntersectClipRect(kLeftHalf);
                e.SetWorldTransform(1, 0, 0, 1, 0, 0);
            });
        },
        Across("WRRW")},
    // Set while the window's origin puts logical 0 at pixel 24: the clip is 24..72 pixels.
    {"WindowOriginMovedAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.WindowOrg(-24, 0);
                e.IntersectClipRect(kLeftHalf);
                e.WindowOrg(0, 0);
            });
        },
        Across("WRRW")},
};
INSTANTIATE_TEST_SUITE_P(
    StaysInDeviceSpace, ClipRegion, testing::ValuesIn(kClipStaysInDeviceSpace), CaseName);

// Each clip record combines its rectangle, region or path with the clip there is (the left half,
// 0..48, where one is set first) as its mode says, and the result is the clip: a second
// IntersectClipRect narrows the first, it does not replace it. A region is in device units.
std::function<std::string()> LeftHalfThenRegion(int mode, std::vector<TRect> rects)
{
    return [mode, rects] {
        return EmfClipped([&](TEmfDcWriter& e) {
            e.IntersectClipRect(kLeftHalf);
            e.ExtSelectClipRgn(mode, rects);
        });
    };
}

// More than 256 clips, in turn the left and the right quarter, each filled red and restored.
std::string ManyClips()
{
    TEmfDcWriter e = Picture();
    e.Brush(1, kRed);
    e.Select(1);
    e.SelectStock(8);
    for (int i = 0; i < 300; ++i) {
        e.SaveDC();
        e.IntersectClipRect(i % 2 ? TRect(72, 0, kSide, kSide) : TRect(0, 0, 24, kSide));
        e.Rectangle(TRect(-10, -10, kSide + 10, kSide + 10));
        e.RestoreDC(-1);
    }
    return e.Bytes();
}

const TPlayCase kClipCombines[] = {
    {"SecondIntersectClipRectIntersects",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.IntersectClipRect(kMiddle);
            });
        },
        Across("WRWW")},
    {"ExcludeClipRectCutsFromTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(TRect(0, 0, 72, kSide));
                e.ExcludeClipRect(TRect(24, 0, 48, kSide));
            });
        },
        Across("RWRW")},
    {"RegionAnd", LeftHalfThenRegion(1, {kMiddle}), Across("WRWW")},
    {"RegionOr", LeftHalfThenRegion(2, {kMiddle}), Across("RRRW")},
    {"RegionXor", LeftHalfThenRegion(3, {kMiddle}), Across("RWRW")},
    {"RegionDiff", LeftHalfThenRegion(4, {kMiddle}), Across("RWWW")},
    {"RegionCopy", LeftHalfThenRegion(5, {kMiddle}), Across("WRRW")},
    // RGN_COPY of no region sets the default clip (all of it), from which the middle is then cut.
    {"RegionCopyOfNothingResets",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.ExtSelectClipRgn(5, {});
                e.ExcludeClipRect(kMiddle);
            });
        },
        Across("RWWR")},
    // Without a region any other mode is an error that leaves the clip as it was.
    {"RegionAndOfNothingKeepsTheClip", LeftHalfThenRegion(1, {}), Across("RRWW")},
    {"RegionOrOfNothingKeepsTheClip", LeftHalfThenRegion(2, {}), Across("RRWW")},
    {"RegionXorOfNothingKeepsTheClip", LeftHalfThenRegion(3, {}), Across("RRWW")},
    {"RegionDiffOfNothingKeepsTheClip", LeftHalfThenRegion(4, {}), Across("RRWW")},
    {"OffsetClipRgnMovesTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(TRect(0, 0, 24, kSide));
                e.OffsetClipRgn(48, 0);
            });
        },
        Across("WWRW")},
    // The path (24..72) and the clip there is (the left half) intersected (RGN_AND).
    {"SelectClipPathIntersectsThePath",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.BeginPath();
                e.MoveTo(24, -10);
                e.LineTo(72, -10);
                e.LineTo(72, kSide + 10);
                e.LineTo(24, kSide + 10);
                e.CloseFigure();
                e.EndPath();
                e.SelectClipPath(1);
            });
        },
        Across("WRWW")},
    {"MoreThan256ClipsStillClip", ManyClips, Across("RWWR")},
    // Windows metafiles: IntersectClipRect's parameters are bottom, right, top, left.
    {"WindowsIntersectClipRect",
        [] { return WmfFilled([](TWmfWriter& w) {
                 w.Record(0x0416, {kSide, 72, 0, 24});
             }); },
        Across("WRRW")},
    // RestoreDC(-2) goes back two saves, to the clip of the first (0..72), not of the second (24..72).
    {"WindowsRestoreTwoSaves",
        [] {
            return WmfFilled([](TWmfWriter& w) {
                w.Record(0x0416, {kSide, 72, 0, 0});
                w.Record(0x001E, {});
                w.Record(0x0416, {kSide, kSide, 0, 24});
                w.Record(0x001E, {});
                w.Record(0x0416, {kSide, 48, 0, 24});
                w.Record(0x0127, {0xFFFE});
            });
        },
        Across("RRRW")},
};
INSTANTIATE_TEST_SUITE_P(Combines, ClipRegion, testing::ValuesIn(kClipCombines), CaseName);

} // namespace
