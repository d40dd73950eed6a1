// The printer set-up dialog as the user meets it: over the window that opened it, of a fixed
// size, saying when there are no printers, the default printer marked, and a printer deleted while
// it is open refused by name. Keys reach it through the window system's input path.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"
#include "tests/platform/ui/UiFakePrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"
#include "tests/platform/ui/UiPrivateSpooler.h"
#include "tests/platform/ui/UiSpoolerWatchdog.h"

namespace {

void PressKey(QDialog* ADialog, Qt::Key AKey)
{
    using Wsi = QWindowSystemInterface;
    Wsi::handleKeyEvent<Wsi::SynchronousDelivery>(ADialog->windowHandle(), QEvent::KeyPress, AKey, Qt::NoModifier);
    Wsi::handleKeyEvent<Wsi::SynchronousDelivery>(ADialog->windowHandle(), QEvent::KeyRelease, AKey, Qt::NoModifier);
}

// Runs the dialog over `AOwner` (when given); `AStep` is called with the dialog once it shows and
// again after each call until it answers true or the dialog is gone. False when it never showed.
bool RunDialog(TPrinter* APrinter, QWidget* AOwner, const std::function<bool(QDialog*)>& AStep, bool& AResult)
{
    if (AOwner) {
        AOwner->show();
        QApplication::setActiveWindow(AOwner);
    }
    bool shown = false, done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (done || !dialog || !dialog->isVisible())
            return;
        shown = true;
        done = AStep(dialog);
    });
    poll.start(20);
    AResult = ExecutePrinterSetupDialog(APrinter);
    return shown;
}

std::vector<std::string> Entries(QComboBox* ACombo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < ACombo->count(); ++i)
        entries.push_back(Utf8ToCp1250(ACombo->itemText(i).toStdString()));
    return entries;
}

} // namespace

TEST(TPrinterSetupDialog, WithoutPrintersSaysSo)
{
    TFakePrinterScope scope({});
    bool said = false, okEnabled = true, result = true;
    ASSERT_TRUE(RunDialog(
        scope.Fake, nullptr,
        [&](QDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                said |= l->isVisible() && Utf8ToCp1250(l->text().toStdString()) == "Brak drukarek w systemie.";
            okEnabled = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            PressKey(d, Qt::Key_Escape);
            return true;
        },
        result));
    EXPECT_TRUE(said);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(result);
}

// On the spooler's queues: the dialog sits over the window that opened it, cannot be resized,
// asks for no minimise or maximise button, marks the default printer, and refuses a printer
// deleted meanwhile, naming it.
TEST(TPrinterSetupDialog, MarksTheDefaultAndRefusesADeletedPrinter)
{
    TPrivateSettings settings;
    SetTestSpoolerTimeout();
    TPrivateSpooler spooler;
    REQUIRE_PRIVATE_SPOOLER(spooler);
    auto previous = SetPrinter(nullptr);
    TShownMessages shown;
    QWidget owner;
    QWidget* parent = nullptr;
    Qt::WindowFlags flags;
    bool fixed = false;
    std::vector<std::string> before, after;
    bool stillOpen = false, result = true;
    int step = 0;
    const bool ran = RunDialog(
        Printer(), &owner,
        [&](QDialog* d) {
            auto* combo = d->findChild<QComboBox*>();
            if (step++ == 0) {
                parent = d->parentWidget();
                flags = d->windowFlags();
                fixed = d->minimumSize() == d->maximumSize();
                before = Entries(combo);
                const std::string command = "CUPS_SERVER='" + spooler.Socket() + "' lpadmin -x tavrel-raw";
                EXPECT_EQ(std::system(command.c_str()), 0);
                combo->setCurrentIndex(combo->findText("tavrel-raw"));
                PressKey(d, Qt::Key_Return);
                return false;
            }
            stillOpen = d->isVisible();
            after = Entries(combo);
            PressKey(d, Qt::Key_Escape);
            return true;
        },
        result);
    SetPrinter(std::move(previous));
    ASSERT_TRUE(ran) << "the dialog never showed";
    EXPECT_EQ(parent, &owner);
    // Only the buttons asked for: a title, the system menu and a close button.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(fixed) << "the dialog can be resized";
    EXPECT_EQ(before, (std::vector<std::string> { "tavrel-pdf (domyślna)", "tavrel-raw", "tavrel-refuse" }));
    ASSERT_EQ(shown.Texts.size(), 1u);
    EXPECT_NE(shown.Texts[0].find("\"tavrel-raw\""), std::string::npos) << shown.Texts[0];
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(after, (std::vector<std::string> { "tavrel-pdf (domyślna)", "tavrel-refuse" }));
    EXPECT_FALSE(result);
}
