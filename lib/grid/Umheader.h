#pragma once
// The two kinds of section master (a header lays its sections side by side, a leader top to
// bottom), each able to follow a chained master of its kind, and the header control that draws
// its sections itself over the platform header control.

#include <memory>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/Mwallpap.h"
#include "lib/grid/Msection.h"
#include "platform/ui/UiHeader.h"

/// A master along the horizontal: its slaves' widths bound what it shows.
class TMCustomHeader : public TMMaster {
    RTL_CLASS(TMCustomHeader, TMMaster)
    explicit TMCustomHeader(TComponent* owner);
    ~TMCustomHeader() override;

    /// The header this one follows, or null.
    TMCustomHeader* GetHeader() const { return OwnSlave() ? OwnSlave()->Header() : nullptr; }
    /// Follows `header` (null: none). Itself is ignored; a non-null header first unlinks every
    /// slave of this one; a header that follows another is not followed.
    void SetHeader(TMCustomHeader* header);
    bool AutoHeight() const { return FAutoHeight; }
    void SetAutoHeight(bool value);

    void SetFirstVisibleSection(int index) override;
    void LocalSlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index) override;
    void UpdateSlave(TMSlave* slave, int index) const override;
    void ScrollSlave(TMSlave* slave) const override;
    void FreeSlave(TMSlave* slave) override;
    void GetSlaveSize(TMSlave* slave, int& size) const override;
    void DoSectionResize(int index, int size) override;

private:
    bool FAutoHeight = true;
};

/// A master along the vertical: its slaves' heights bound what it shows.
class TMCustomLeader : public TMMaster {
    RTL_CLASS(TMCustomLeader, TMMaster)
    explicit TMCustomLeader(TComponent* owner);
    ~TMCustomLeader() override;

    TMCustomLeader* GetLeader() const { return OwnSlave() ? OwnSlave()->Leader() : nullptr; }
    void SetLeader(TMCustomLeader* leader);

    void SetFirstVisibleSection(int index) override;
    void LocalSlaveNotify(TMSlave* slave, TMSlaveNotification notification, int index) override;
    void UpdateSlave(TMSlave* slave, int index) const override;
    void ScrollSlave(TMSlave* slave) const override;
    void FreeSlave(TMSlave* slave) override;
    void GetSlaveSize(TMSlave* slave, int& size) const override;
    void DoSectionResize(int index, int size) override;
};

/// The header control. Its platform header control holds one section per active section, in
/// order, each carrying as its text the index in Sections of the section it shows.
class TMHeader : public TMCustomHeader {
    RTL_CLASS(TMHeader, TMCustomHeader)
    explicit TMHeader(TComponent* owner);
    /// A header placed on the window `parent` (borrowed), owned by nobody. Its
    /// SectionBorderColor stays 0.
    explicit TMHeader(TWinControl* parent);
    ~TMHeader() override;

    /// The platform header control (owned).
    THeaderControl* HeaderControl() const { return FHeaderControl; }

    /// With AutoHeight the height is the text height of "Wg" in Font plus 4 (not while loading).
    /// A header following a header of the same parent lines up with it while not aligned.
    void SetBounds(int left, int top, int width, int height) override;
    int GetBeginPos() const override { return 0; }
    int GetFullSize() const override { return Width(); }
    void RedrawSection(int index) override;

    /// The built-in painting of one section.
    void DefaultDrawSection(TCanvas* canvas, TMSection* section, const TRect& rect, bool pressed);
    /// Fills `rect` with `color`, or lets the wallpaper paint it (`point`: its place in the
    /// header control's parent).
    void DoPaintBackground(TCanvas* canvas, const TRect& rect, TPoint point, TColor color);
    /// Each RGB channel of `color` scaled by (100 + percent) / 100, kept within 0..255.
    static TColor MakeSectionBorderColor(TColor color, int percent);
    /// Scales the bounds, then the section sizes and bounds, by m / d; nothing unless the
    /// factor is positive.
    void ChangeScale(int m, int d) override;

    /// Not owned; the header registers with it for background painting.
    TMWallpaper* Wallpaper() const { return FWallpaper; }
    void SetWallpaper(TMWallpaper* value);
    TKVRControlDrawStyle ControlDrawStyle() const { return FControlDrawStyle; }
    void SetControlDrawStyle(TKVRControlDrawStyle value);
    TColor SectionBorderColor() const { return FSectionBorderColor; }
    void SetSectionBorderColor(TColor value);

private:
    /// What both constructors do before the last assignments.
    void CommonConstruction();
    void WallpaperDetach(TMWallpaper* sender);
    void HCtrlFontChange(TObject* sender);
    void HCtrlSectionResize(THeaderControl* hc, THeaderSection* section);
    void HCtrlMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void HCtrlMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void HCtrlMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void HCtrlSectionDrag(TObject* sender, THeaderSection* from, THeaderSection* to, bool& allowDrag);
    void HCtrlSectionEndDrag(TObject* sender);
    void HCtrlSectionTrack(THeaderControl* hc, THeaderSection* section, int width, TSectionTrackState state);
    void HCtrlDrawSection(THeaderControl* hc, THeaderSection* section, const TRect& rect, bool pressed);
    /// The section shown by header-control section `hcIndex`, or null.
    TMSection* SectionOfHeaderSection(int hcIndex) const;
    void SyncCursor();
    // The steps of DefaultDrawSection.
    /// Where the header control sits in its parent (the wallpaper's coordinates start there).
    TPoint HeaderControlOrigin() const;
    /// The section's background and its border lines, in section rectangle R.
    void PaintSectionFrame(TCanvas* canvas, const TMSection* section, const TRect& R);
    /// One image of the section, centred in `full` and cut to R; nothing without image.
    void DrawSectionImage(TCanvas* canvas, const TRect& full, const TRect& R, int imageIndex);

    TMWallpaper* FWallpaper = nullptr;
    TNotifyEvent FSavedFontChange;
    THeaderControl* FHeaderControl = nullptr; // owned (component owner: this)
    TPoint FPressPoint{-1, -1};
    TKVRControlDrawStyle FControlDrawStyle = kvrcdsClassic;
    TColor FSectionBorderColor = 0;
};
