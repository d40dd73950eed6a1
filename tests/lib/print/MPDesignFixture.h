#pragma once
// A band designer open on a small band for the designer tests: the band links to the form as a
// project does, a private settings store, and message boxes and beeps answered by the test.

#include <gtest/gtest.h>

#include <memory>

#include "lib/foundation/Juverror.h"
#include "lib/print/MPDesign.h"
#include "platform/ui/UiBeep.h"
#include "platform/ui/UiColorFontDialogs.h"
#include "platform/ui/UiPageControl.h"
#include "platform/ui/UiStatusBar.h"
#include "platform/win/WinDialogs.h"
#include "tests/lib/print/BandFixture.h"
#include "tests/platform/ui/UiPrivateSettings.h"

struct TDesignerTest : ::testing::Test {
    void TearDown() override
    {
        Close();
        SetMessageBoxHandler(nullptr);
        SetBeepHook(nullptr);
        SetModalFormHook(nullptr);
        SetColorDialogHook(nullptr);
        SetFontDialogHook(nullptr);
        EMException::Language = 0;
    }

    /// Opens the designer on `band` (made by the test before).
    TFmMPrintBandEditor& Open(bool LinesOnly = false)
    {
        form = std::make_unique<TFmMPrintBandEditor>(nullptr, band.get(), nullptr, TNotifyEvent(), nullptr, LinesOnly);
        band->SetDesigner(form.get());
        return *form;
    }
    void Close()
    {
        if (band)
            band->SetDesigner(nullptr);
        form.reset();
    }
    void TextMode(bool Text)
    {
        form->PgCtrl->SetActivePage(Text ? form->TsText : form->TsGraph);
        form->PgCtrlChange(form->PgCtrl);
    }
    AnsiString Panel(int Index) const { return form->StatusBar->Panels()->Items(Index)->Text(); }
    /// Message boxes answer `Answer` and count themselves.
    void AnswerBoxes(int Answer)
    {
        SetMessageBoxHandler([this, Answer](HWND, const AnsiString&, const AnsiString&, unsigned) {
            ++boxes;
            return Answer;
        });
    }
    void CountBeeps()
    {
        SetBeepHook([this] { ++beeps; });
    }
    TMPrintField* Field(int Index) const { return band->Fields()->GetFields(Index); }

    TPrivateSettings settings;
    std::unique_ptr<TMPrintBand> band = MakeBand(3, 2);
    std::unique_ptr<TFmMPrintBandEditor> form;
    int boxes = 0;
    int beeps = 0;
};
