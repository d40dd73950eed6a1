/*
 * Tests the folder dialog by answering its browser from a hook. The fixture's hook records what
 * the dialog asked for and then lets the test's answer accept or cancel, after which the test
 * checks the path that came back. The hook is shared by the process, so it lives only as long as
 * the fixture.
 */
#include "lib/controls/Juvfold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiDialogs.h"

namespace {

namespace fs = std::filesystem;

/// Answers every browser with `answer` and records what it showed.
struct TBrowserFixture : ::testing::Test {
    std::vector<TFolderBrowserProbe> seen;
    std::function<void(TFolderBrowserProbe&)> answer = [](TFolderBrowserProbe& p) { p.Cancel(); };
    fs::path dir;

    TBrowserFixture()
    {
        // The process id keeps runs side by side out of one another's folders.
        dir = fs::temp_directory_path() / ("juvfold_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        SetFolderBrowserHook([this](TFolderBrowserProbe& p) {
            // Copied before the answer, so it holds the dialog's own request.
            seen.push_back(p);
            answer(p);
        });
    }
    ~TBrowserFixture() override
    {
        // The hook captures this and must go before the fixture does.
        SetFolderBrowserHook({});
        // With an error code, a failed clean-up does not throw from the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(TBrowserFixture, CaptionIsShownUnchangedOrNotAtAll)
{
    TMFolderDialog d(nullptr);
    AnsiString path;
    d.Caption = "  Wybierz folder  ";
    d.Execute(path);
    d.Caption = " \t ";
    d.Execute(path);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Title, "  Wybierz folder  ");
    EXPECT_EQ(seen[1].Title, "");
}

TEST_F(TBrowserFixture, StartsAtGivenFolderWhenItExists)
{
    TMFolderDialog d(nullptr);
    AnsiString path = dir.string();
    d.Execute(path);
    AnsiString missing = (dir / "nie_ma").string();
    d.Execute(missing);
    // The empty path shows the browser's default start, which the missing folder must share.
    AnsiString none;
    d.Execute(none);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Directory, dir.string());
    EXPECT_NE(seen[1].Directory, missing);
    EXPECT_EQ(seen[1].Directory, seen[2].Directory); // both start where the browser starts
}

TEST_F(TBrowserFixture, CancelKeepsPath)
{
    TMFolderDialog d(nullptr);
    AnsiString path = "/nie/zmieniaj";
    EXPECT_FALSE(d.Execute(path));
    EXPECT_EQ(path, "/nie/zmieniaj");
}

TEST_F(TBrowserFixture, ConfirmedFolderGivesItsFullPath)
{
    const AnsiString name = "żółw"; // a Polish folder name, cp1250 in the program
    // The folder on disk is named in UTF-8, while the dialog's path stays in cp1250.
    const fs::path chosen = dir / Cp1250ToUtf8(name);
    fs::create_directories(chosen);
    answer = [&](TFolderBrowserProbe& p) { p.Accept(dir.string() + "/" + name); };
    TMFolderDialog d(nullptr);
    AnsiString path = dir.string();
    EXPECT_TRUE(d.Execute(path));
    EXPECT_EQ(path, dir.string() + "/" + name);
}

TEST(TMFolderDialog, ThreadWithoutWindowsRaises601)
{
    TMFolderDialog d(nullptr);
    AnsiString code, description;
    // Caught inside the thread, as an exception leaving it would end the process; after join the
    // strings can be read.
    std::thread([&] {
        AnsiString path;
        try {
            d.Execute(path);
        } catch (const EMFolderDlgError& e) {
            code = e.JuvCode();
            description = e.JuvDescription();
        }
    }).join();
    EXPECT_EQ(code, "FDLG/601");
    EXPECT_EQ(description, "Błąd inicjalizacji biblioteki shell");
}

} // namespace
