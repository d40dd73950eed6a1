#include "platform/ui/UiColorFontDialogs.h"

#include <cstdlib>

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTimer>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

std::function<void(TColorDialogProbe&)> g_colorHook;
std::function<void(TFontDialogProbe&)> g_fontHook;

constexpr int CustomColorSlots = 16;

/// Puts the entries "ColorA=hex" .. "ColorP=hex" into the window system's custom colour slots.
void ApplyCustomColors(const TStrings& entries)
{
    TColor colors[CustomColorSlots];
    for (TColor& c : colors)
        c = clWhite;
    for (int i = 0; i < entries.Count(); ++i) {
        const AnsiString entry = entries[i];
        const size_t eq = entry.find('=');
        const AnsiString key = UpperCase(Trim(entry.substr(0, eq)));
        if (eq == AnsiString::npos || key.size() != 6 || key.compare(0, 5, "COLOR") != 0)
            continue;
        const int slot = key[5] - 'A';
        const AnsiString hex = Trim(entry.substr(eq + 1));
        char* end = nullptr;
        const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
        if (slot < 0 || slot >= CustomColorSlots || hex.empty() || *end != '\0' || value > 0xFFFFFF)
            continue;
        colors[slot] = TColor(value);
    }
    for (int i = 0; i < CustomColorSlots; ++i)
        QColorDialog::setCustomColor(i, ToQColor(colors[i]));
}

/// The chosen Qt font as a font of this system: the preset's colour, character set, direction
/// and pitch stay; a family that is only the preset name's stand-in keeps that name.
void FontFromQ(const QFont& q, const TFont& preset, TFont& out)
{
    out.Assign(&preset);
    if (q.family().compare(ToQFont(preset).family(), Qt::CaseInsensitive) != 0)
        out.SetName(FromQ(q.family()));
    if (q.pixelSize() > 0)
        out.SetHeight(-q.pixelSize());
    else if (q.pointSizeF() > 0)
        out.SetSize(int(q.pointSizeF() + 0.5));
    TFontStyles style;
    if (q.bold())
        style << fsBold;
    if (q.italic())
        style << fsItalic;
    if (q.underline())
        style << fsUnderline;
    if (q.strikeOut())
        style << fsStrikeOut;
    out.SetStyle(style);
}

/// Selects `font` in the dialog. The dialog finds the style to select by its name: the font's own
/// style name, else one it makes up in the program's language, which no family's list of styles
/// holds. So the font goes in with the plainest name ("Bold", not "Condensed Bold") its family
/// gives a style of its weight and slant.
void ShowFontInDialog(QFontDialog& dialog, QFont font)
{
    dialog.setCurrentFont(font);
    const QString family = dialog.currentFont().family();
    QString named;
    for (const QString& style : QFontDatabase::styles(family)) {
        const QFont candidate = QFontDatabase::font(family, style, 12);
        if (candidate.weight() == font.weight() && candidate.italic() == font.italic() &&
            (named.isEmpty() || style.size() < named.size()))
            named = style;
    }
    if (named.isEmpty())
        return;
    font.setStyleName(named);
    dialog.setCurrentFont(font);
}

/// Runs a hook inside the dialog's modal loop; a hook that answers nothing, or raises, cancels.
template <class Probe, class Hook>
void AnswerByHook(QDialog& dialog, Hook& hook, Probe& probe, TObject* sender)
{
    try {
        hook(probe);
    } catch (...) {
        dialog.reject();
        HandleCurrentException(sender);
        return;
    }
    if (dialog.isVisible())
        dialog.reject();
}

} // namespace

void SetColorDialogHook(std::function<void(TColorDialogProbe&)> hook) { g_colorHook = std::move(hook); }
void SetFontDialogHook(std::function<void(TFontDialogProbe&)> hook) { g_fontHook = std::move(hook); }

// --- colour dialog ------------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner), FCustomColors(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute()
{
    EnsureQtApplication();
    ApplyCustomColors(*FCustomColors);
    QColorDialog dialog(QApplication::activeWindow());
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setCurrentColor(ToQColor(FColor));
    QTimer::singleShot(0, &dialog, [&] {
        if (!g_colorHook)
            return;
        TColorDialogProbe probe;
        probe.Dialog = this;
        probe.Shown = FromQColor(dialog.currentColor());
        for (int i = 0; i < CustomColorSlots; ++i)
            probe.CustomShown.push_back(FromQColor(QColorDialog::customColor(i)));
        probe.Accept = [&](TColor c) {
            dialog.setCurrentColor(ToQColor(c));
            dialog.accept();
        };
        probe.Cancel = [&] { dialog.reject(); };
        AnswerByHook(dialog, g_colorHook, probe, this);
    });
    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    FColor = FromQColor(dialog.selectedColor());
    return true;
}

// --- font dialog -------------------------------------------------------------------------------

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute()
{
    EnsureQtApplication();
    QFontDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    // Outline fonts are what "TrueType only" and "scalable only" ask for; vector fonts and
    // printer-only fonts do not exist here, so fdNoVectorFonts, fdWysiwyg and Device need nothing.
    dialog.setOption(QFontDialog::ScalableFonts,
                     FOptions.count(fdTrueTypeOnly) != 0 || FOptions.count(fdScalableOnly) != 0);
    dialog.setOption(QFontDialog::MonospacedFonts, FOptions.count(fdFixedPitchOnly) != 0);
    ShowFontInDialog(dialog, ToQFont(*FFont));
    QTimer::singleShot(0, &dialog, [&] {
        if (!g_fontHook)
            return;
        TFont shown;
        FontFromQ(dialog.currentFont(), *FFont, shown);
        TFontDialogProbe probe;
        probe.Dialog = this;
        probe.Shown = &shown;
        probe.ScalableOnly = dialog.testOption(QFontDialog::ScalableFonts);
        probe.FixedPitchOnly = dialog.testOption(QFontDialog::MonospacedFonts);
        probe.Accept = [&](const TFont& f) {
            ShowFontInDialog(dialog, ToQFont(f));
            dialog.accept();
        };
        probe.Cancel = [&] { dialog.reject(); };
        AnswerByHook(dialog, g_fontHook, probe, this);
    });
    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    TFont chosen;
    FontFromQ(dialog.selectedFont(), *FFont, chosen);
    FFont->Assign(&chosen);
    return true;
}
