#pragma once
// The common colour and font dialogs. Each runs modally through Execute and answers the chosen
// value in Color or Font.

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiGraphics.h"

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = std::set<TColorDialogOption>;

/// The colour dialog. CustomColors holds up to 16 entries "ColorA=hex" .. "ColorP=hex", the hex
/// digits being a colour value (0xBBGGRR); the letter gives the slot, an entry that cannot be
/// read is skipped; slots without an entry are white. The window system's colour dialog always
/// shows the part where the user mixes colours, so cdPreventFullOpen changes nothing.
class TColorDialog : public TComponent {
    RTL_CLASS(TColorDialog, TComponent)
    explicit TColorDialog(TComponent* owner);
    ~TColorDialog() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    const TColorDialogOptions& Options() const { return FOptions; }
    void SetOptions(const TColorDialogOptions& v) { FOptions = v; }
    /// The custom colours (owned).
    TStrings* CustomColors() const { return FCustomColors.get(); }

    /// Shows the dialog modally, preset with Color; true and Color set to the chosen colour when
    /// the user confirms, false (Color unchanged) when they cancel.
    bool Execute();

private:
    TColor FColor = clBlack;
    TColorDialogOptions FOptions;
    std::unique_ptr<TStringList> FCustomColors;
};

enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };
enum TFontDialogOption {
    fdAnsiOnly,
    fdTrueTypeOnly,
    fdEffects,
    fdFixedPitchOnly,
    fdForceFontExist,
    fdNoFaceSel,
    fdNoOEMFonts,
    fdNoSimulations,
    fdNoSizeSel,
    fdNoStyleSel,
    fdNoVectorFonts,
    fdShowHelp,
    fdWysiwyg,
    fdLimitSize,
    fdScalableOnly,
    fdApplyButton
};
using TFontDialogOptions = std::set<TFontDialogOption>;

/// The font dialog. The window system offers one set of fonts for screen and printer, so Device
/// and fdWysiwyg choose nothing; fdTrueTypeOnly and fdScalableOnly list outline fonts only,
/// fdFixedPitchOnly fixed-pitch ones. The dialog itself shows underline and strike-out
/// (fdEffects); a chosen font keeps the preset font's colour and character set.
class TFontDialog : public TComponent {
    RTL_CLASS(TFontDialog, TComponent)
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;

    /// The font (owned); Assign a font to preset the dialog.
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* v) { FFont->Assign(v); }
    TFontDialogDevice Device() const { return FDevice; }
    void SetDevice(TFontDialogDevice v) { FDevice = v; }
    const TFontDialogOptions& Options() const { return FOptions; }
    void SetOptions(const TFontDialogOptions& v) { FOptions = v; }

    /// Shows the dialog modally, preset with Font; true and Font set to the chosen font when the
    /// user confirms, false (Font unchanged) when they cancel.
    bool Execute();

private:
    std::unique_ptr<TFont> FFont;
    TFontDialogDevice FDevice = fdScreen;
    TFontDialogOptions FOptions{fdEffects};
};

/// What a test sees of the open colour dialog, and how it answers it.
struct TColorDialogProbe {
    const TColorDialog* Dialog = nullptr; ///< the dialog being run (its settings)
    TColor Shown = clBlack;               ///< the colour the window shows
    std::vector<TColor> CustomShown;      ///< the window's 16 custom colour slots
    std::function<void(TColor)> Accept;
    std::function<void()> Cancel;
};
/// For tests: called once each colour dialog runs, instead of waiting for a user; a hook that
/// answers nothing cancels. An empty hook restores the normal behaviour.
void SetColorDialogHook(std::function<void(TColorDialogProbe&)> hook);

/// What a test sees of the open font dialog, and how it answers it.
struct TFontDialogProbe {
    const TFontDialog* Dialog = nullptr; ///< the dialog being run (its settings)
    const TFont* Shown = nullptr;        ///< the font the window shows
    bool ScalableOnly = false;           ///< the window lists outline fonts only
    bool FixedPitchOnly = false;         ///< the window lists fixed-pitch fonts only
    /// Confirms the font as the window would give it back.
    std::function<void(const TFont&)> Accept;
    std::function<void()> Cancel;
};
/// For tests: as SetColorDialogHook, for the font dialog.
void SetFontDialogHook(std::function<void(TFontDialogProbe&)> hook);
