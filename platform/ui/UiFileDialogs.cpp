/*
 * Runs the open and save dialogs on Qt's own file dialog. Execute builds a fresh dialog from the
 * stored settings, runs it modally, and writes the path and filter index back only after a
 * confirmed choice, so cancelling leaves both as they were. A hook set beforehand is called from
 * inside the modal loop and answers through the probe, whose callbacks refer to Execute's locals
 * and must not be called once it has returned.
 */
#include "platform/ui/UiFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

std::function<void(TFileDialogProbe&)> g_hook;

/// "Text (*.a)|*.a;*.b|..." as the window system's name filters: "Text (*.a *.b)". The
/// description keeps only what stands before its own pattern list in brackets.
QStringList NameFilters(const AnsiString& filter)
{
    QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList out;
    // Description and patterns go in pairs, so a last description without patterns is dropped:
    // "A|*.a|B" gives only "A (*.a)". An empty filter gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const int bracket = desc.indexOf(QLatin1Char('('));
        if (bracket > 0)
            desc = desc.left(bracket);
        desc = desc.trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        out << desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString WithDefaultExt(const QString& path, const AnsiString& ext)
{
    // With "txt", "plan" becomes "plan.txt", while "plan.v2" stays as it is because "v2" counts as
    // its extension.
    if (ext.empty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + ToQ(ext);
}

} // namespace

void SetFileDialogHook(std::function<void(TFileDialogProbe&)> hook) { g_hook = std::move(hook); }

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute()
{
    EnsureQtApplication();
    const bool save = IsSaveDialog();
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save || !FOptions.count(ofFileMustExist) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !FOptions.count(ofOverwritePrompt));
    dialog.setSizeGripEnabled(FOptions.count(ofEnableSizing) != 0);
    if (!FDefaultExt.empty())
        dialog.setDefaultSuffix(ToQ(FDefaultExt));
    if (!FTitle.empty())
        dialog.setWindowTitle(ToQ(FTitle));
    const QStringList filters = NameFilters(FFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // An index outside the list leaves the dialog on its own initial filter.
        if (FFilterIndex >= 1 && FFilterIndex <= filters.size())
            dialog.selectNameFilter(filters[FFilterIndex - 1]);
    }
    const QFileInfo start(ToQ(FFileName));
    if (!FInitialDir.empty())
        dialog.setDirectory(ToQ(FInitialDir));
    else if (!FFileName.empty() && start.dir().exists())
        dialog.setDirectory(start.absolutePath());
    if (!FFileName.empty())
        dialog.selectFile(start.fileName());

    QString chosen;
    bool hooked = false;
    // The zero timer fires only once the dialog's event loop runs, so the hook finds a dialog it
    // can end.
    QTimer::singleShot(0, &dialog, [&] {
        if (!g_hook)
            return;
        hooked = true;
        TFileDialogProbe probe;
        probe.Dialog = this;
        probe.FileName = FFileName;
        probe.Accept = [&](const AnsiString& path) {
            const QString p = WithDefaultExt(ToQ(path), FDefaultExt);
            const QFileInfo info(p);
            if (FOptions.count(ofFileMustExist) && !info.isFile())
                return;
            if (FOptions.count(ofPathMustExist) && !info.absoluteDir().exists())
                return;
            chosen = info.absoluteFilePath();
            // QFileDialog makes done protected; the call through QDialog reaches it.
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        };
        probe.Cancel = [&] { static_cast<QDialog&>(dialog).done(QDialog::Rejected); };
        try {
            g_hook(probe);
        } catch (...) {
            static_cast<QDialog&>(dialog).done(QDialog::Rejected);
            HandleCurrentException(this);
            return;
        }
        // Also ends the dialog when Accept refused the path, since nobody is there to try another.
        if (dialog.isVisible())
            static_cast<QDialog&>(dialog).done(QDialog::Rejected); // a hook that answered nothing cancels
    });
    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    // A hooked run takes its path from Accept alone, not from the dialog's selection.
    if (!hooked) {
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return false;
        chosen = files.first();
    }
    if (chosen.isEmpty())
        return false;
    FFileName = FromQ(QDir::toNativeSeparators(chosen));
    // List positions count from 0 and FilterIndex from 1: the second filter, at position 1, is
    // stored as 2. Without a match the old index stays.
    if (const int i = int(filters.indexOf(dialog.selectedNameFilter())); i >= 0)
        FFilterIndex = i + 1;
    return true;
}
