#pragma once
// The fixture of the tests of a stalled spooler: a scheduler of the test's own with the spooler's
// time limit set, a printer object made anew for the test, the message boxes the user is shown,
// and a watchdog that resumes the scheduler after 12 s.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/UiPrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"
#include "tests/platform/ui/UiPrivateSpooler.h"
#include "tests/platform/ui/UiSpoolerWatchdog.h"

/// Stall() stops the scheduler; it runs again at the end (Resume).
class TStalledSpooler : public testing::Test {
protected:
    void SetUp() override
    {
        SetTestSpoolerTimeout();
        REQUIRE_PRIVATE_SPOOLER(Spooler);
        ASSERT_TRUE(Spooler.Restart());
        FPrevious = SetPrinter(nullptr);
    }
    void TearDown() override
    {
        Resume();
        SetPrinter(std::move(FPrevious));
    }
    void Stall()
    {
        ASSERT_GT(Spooler.Scheduler(), 0);
        ASSERT_TRUE(StopScheduler(Spooler.Scheduler()));
        FWatchdog = std::make_unique<TSpoolerWatchdog>(Spooler.Scheduler(), std::chrono::seconds(12));
    }
    /// Resumes the scheduler; true when the watchdog had to.
    bool Resume()
    {
        const bool fired = FWatchdog && FWatchdog->Fired();
        FWatchdog.reset();
        if (Spooler.Scheduler() > 0)
            kill(Spooler.Scheduler(), SIGCONT);
        return fired;
    }
    /// What the user was told names the spooler and says that it does not answer.
    void ExpectToldOnce(const std::string& AOutcome)
    {
        ASSERT_EQ(Shown.Texts.size(), 1u);
        const std::string& text = Shown.Texts[0];
        EXPECT_NE(text.find(Spooler.Socket()), std::string::npos) << text;
        EXPECT_NE(text.find("nie odpowiada (czekano "), std::string::npos) << text;
        EXPECT_NE(text.find(AOutcome), std::string::npos) << text;
        Shown.Texts.clear();
    }

    TPrivateSettings Settings;
    TPrivateSpooler Spooler;
    TShownMessages Shown;

private:
    std::unique_ptr<TPrinter> FPrevious;
    std::unique_ptr<TSpoolerWatchdog> FWatchdog;
};

