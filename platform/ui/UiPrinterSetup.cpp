// The printer set-up dialog: the printers as the printer object lists them, each with what the
// spooler says of it. It is the window layer's own, not Qt's print dialog: that one lists and
// describes the queues over libcups' default connection, which has no time limit.

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiPrinter.h"
#include "platform/win/WinDialogs.h"

using namespace ui_detail;

namespace {

std::function<bool(TPrinter&)>& SetupHook()
{
    static std::function<bool(TPrinter&)> hook;
    return hook;
}

} // namespace

void SetPrinterSetupDialogHook(std::function<bool(TPrinter&)> AHook) { SetupHook() = std::move(AHook); }

bool ExecutePrinterSetupDialog(TPrinter* APrinter)
{
    if (!APrinter)
        return false;
    // The printers as the spooler lists them now; those last listed when it does not answer.
    const bool answered = APrinter->Refresh();
    if (SetupHook())
        return SetupHook()(*APrinter);

    // A dialog of a fixed size over the window that opened it, as the desktop's printer dialog,
    // with no minimise or maximise button. Some window managers (openbox) still offer minimising
    // from the window menu: they ignore that part of the hints, for a dialog as for a tool window.
    QDialog dialog(QApplication::activeWindow(),
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(ToQ("Ustawienia drukarki"));
    auto* form = new QFormLayout(&dialog);
    form->setSizeConstraint(QLayout::SetFixedSize);
    auto* printers = new QComboBox(&dialog);
    printers->setMinimumContentsLength(24);
    auto* none = new QLabel(ToQ("Brak drukarek w systemie."), &dialog);
    auto* state = new QLabel(&dialog);
    auto* type = new QLabel(&dialog);
    auto* where = new QLabel(&dialog);
    auto* comment = new QLabel(&dialog);
    auto* label = new QLabel(ToQ("&Nazwa:"), &dialog);
    label->setBuddy(printers);
    form->addRow(label, printers);
    form->addRow(none);
    form->addRow(ToQ("Stan:"), state);
    form->addRow(ToQ("Typ:"), type);
    form->addRow(ToQ("Gdzie:"), where);
    form->addRow(ToQ("Komentarz:"), comment);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(ToQ("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQ("Anuluj"));
    form->addRow(buttons);
    auto describe = [&](int AIndex) {
        const TPrinter::TInfo info = APrinter->Info(AIndex);
        state->setText(ToQ(info.State));
        type->setText(ToQ(info.Type));
        where->setText(ToQ(info.Where));
        comment->setText(ToQ(info.Comment));
    };
    // The printers listed, the default one marked; the entry of `AName` chosen, else the
    // selected printer's.
    std::vector<AnsiString> names;
    auto fill = [&](const AnsiString& AName) {
        const QSignalBlocker quiet(printers);
        names = APrinter->Printers();
        printers->clear();
        const int def = APrinter->DefaultIndex();
        for (size_t i = 0; i < names.size(); ++i)
            printers->addItem(ToQ(int(i) == def ? names[i] + " (domyślna)" : names[i]));
        int index = APrinter->PrinterIndex();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == AName)
                index = int(i);
        printers->setCurrentIndex(index >= 0 && index < int(names.size()) ? index : -1);
        none->setVisible(names.empty());
        printers->setEnabled(!names.empty());
        ok->setEnabled(!names.empty());
        describe(printers->currentIndex());
    };
    fill(AnsiString());
    QObject::connect(printers, &QComboBox::currentIndexChanged, &dialog, describe);
    // A printer deleted while the dialog was open is not taken: the user is told, naming it, and
    // chooses again from the printers listed anew. A spooler that did not answer as the dialog
    // opened is not asked again: the user's step waits on it once.
    AnsiString chosenName;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const int chosen = printers->currentIndex();
        if (chosen < 0 || chosen >= int(names.size()))
            return;
        chosenName = names[size_t(chosen)];
        if (!answered) {
            dialog.accept();
            return;
        }
        APrinter->Refresh();
        const std::vector<AnsiString>& now = APrinter->Printers();
        if (std::find(now.begin(), now.end(), chosenName) != now.end()) {
            dialog.accept();
            return;
        }
        MessageBoxA(nullptr, "Drukarka \"" + chosenName + "\" nie istnieje już w systemie; wybierz inną.", "Uwaga",
            MB_OK | MB_ICONEXCLAMATION);
        fill(AnsiString());
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    const std::vector<AnsiString>& now = APrinter->Printers();
    const auto it = std::find(now.begin(), now.end(), chosenName);
    const int index = int(it - now.begin());
    if (it != now.end() && index != APrinter->PrinterIndex())
        APrinter->SetPrinterIndex(index);
    return true;
}
