// The printer set-up dialog: the printers as the printer object lists them, each with what the
// spooler says of it. It is the window layer's own, not Qt's print dialog: that one lists and
// describes the queues over libcups' default connection, which has no time limit.

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiPrinter.h"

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
    APrinter->Refresh();
    if (SetupHook())
        return SetupHook()(*APrinter);
    const std::vector<AnsiString> names = APrinter->Printers();

    QDialog dialog;
    dialog.setWindowTitle(ToQ("Ustawienia drukarki"));
    auto* form = new QFormLayout(&dialog);
    auto* printers = new QComboBox(&dialog);
    for (const AnsiString& name : names)
        printers->addItem(ToQ(name));
    printers->setMinimumContentsLength(24);
    auto* state = new QLabel(&dialog);
    auto* type = new QLabel(&dialog);
    auto* where = new QLabel(&dialog);
    auto* comment = new QLabel(&dialog);
    auto* label = new QLabel(ToQ("&Nazwa:"), &dialog);
    label->setBuddy(printers);
    form->addRow(label, printers);
    form->addRow(ToQ("Stan:"), state);
    form->addRow(ToQ("Typ:"), type);
    form->addRow(ToQ("Gdzie:"), where);
    form->addRow(ToQ("Komentarz:"), comment);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(ToQ("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQ("Anuluj"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!names.empty());
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto describe = [&](int AIndex) {
        const TPrinter::TInfo info = APrinter->Info(AIndex);
        state->setText(ToQ(info.State));
        type->setText(ToQ(info.Type));
        where->setText(ToQ(info.Where));
        comment->setText(ToQ(info.Comment));
    };
    QObject::connect(printers, &QComboBox::currentIndexChanged, &dialog, describe);
    const int index = APrinter->PrinterIndex();
    printers->setCurrentIndex(index >= 0 && index < int(names.size()) ? index : -1);
    describe(printers->currentIndex());

    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    const int chosen = printers->currentIndex();
    if (chosen >= 0 && chosen < int(names.size()) && chosen != APrinter->PrinterIndex())
        APrinter->SetPrinterIndex(chosen);
    return true;
}
