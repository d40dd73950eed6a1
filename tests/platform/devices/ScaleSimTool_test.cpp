// tools/tavrel-scalesim run as a program against a scratch scales folder.

#include <cstdio>
#include <filesystem>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

// Runs the built command-line tool as a separate process and, in the test's own process, the scale
// controls, both on the scratch folder that the base fixture sets up. What one side stores there
// the other must find, so a test can add a scale with the tool, fill it through a control and read
// it back with the tool. Run joins the two sides by handing back the exit code and the printed
// text, which the tests compare with exact expected values.
class ScaleSimTool : public TScalesFolderTest {
protected:
    void SetUp() override
    {
        TScalesFolderTest::SetUp();
        Tool = std::string(TAVREL_BIN_DIR) + "/tavrel-scalesim";
        if (!std::filesystem::exists(Tool))
            GTEST_SKIP() << "tavrel-scalesim is not built";
    }
    // Runs the tool (TAVREL_SCALES is inherited); its stdout and exit code.
    int Run(const std::string& args, std::string& out)
    {
        out.clear();
        // The arguments pass through the shell unquoted, so it splits them into words, and an
        // empty string starts the tool with none. Error text is dropped, which leaves only stdout
        // for the exact comparisons.
        FILE* p = popen((Tool + " " + args + " 2>/dev/null").c_str(), "r");
        if (!p)
            return -1;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // Closing comes after the output is read to its end: it waits for the tool and gives its
        // wait status. A run ended by a signal has no exit code and gives -1.
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Tool;
};

TEST_F(ScaleSimTool, AddShowTextsJournalRemove)
{
    std::string out;
    ASSERT_EQ(Run("add --kind elzab --address COM1 --plu-capacity 5 --refuse 2:153 --password 9", out), 0);
    TDrvLP c;
    c.SetInt(dlpComNumber, 1);
    c.Connect();
    ASSERT_TRUE(c.GetBool(dlpConnected));
    EXPECT_EQ(c.GetInt(dlpPluCapacity), 5);
    // Stored out of order, while the listing below must come out by PLU number: 3, 1, 2 gives rows
    // 1 and 3, since the store of 2 is refused with 153.
    for (int plu : {3, 1, 2}) {
        c.SetInt(dlpPLUNumber, plu);
        c.SetInt(dlpItemCode, plu * 10);
        c.SetText(dlpNameFirst, "N" + std::to_string(plu));
        // The raw currency value 12300 is listed by show as the price 123.
        c.SetCurrency(dlpPrice, TDrvLPCurrency{12300});
        // Only PLU 1 points to message 4, the number of the text stored below, so its row ends in
        // 4 and that of PLU 3 in 0.
        c.SetInt(dlpMessageNumber, plu == 1 ? 4 : 0);
        c.AddPLUToBlock();
        EXPECT_EQ(c.SetPLUBlockData(), plu == 2 ? 153 : 0);
        c.ClearBlock();
    }
    c.SetInt(dlpMessageNumber, 4);
    c.SetInt(dlpMessageLine, 1);
    c.SetText(dlpMessageString, "opis");
    c.AddMessageToBlock();
    c.SetMessageBlockData();

    ASSERT_EQ(Run("show COM1", out), 0);
    EXPECT_EQ(out, "1\t10\t123\tN1\t\t4\n3\t30\t123\tN3\t\t0\n");
    ASSERT_EQ(Run("texts COM1", out), 0);
    EXPECT_EQ(out, "4\t1\topis\n");
    ASSERT_EQ(Run("journal COM1", out), 0);
    EXPECT_NE(out.find("SetPLUBlockData PLU=2 -> 153"), std::string::npos);
    EXPECT_EQ(Run("remove COM1", out), 0);
    EXPECT_FALSE(std::filesystem::exists(ScaleSim::LockFilePath("COM1")));
    EXPECT_EQ(Run("show COM1", out), 1);
}

TEST_F(ScaleSimTool, BadArgumentsFail)
{
    std::string out;
    for (const char* args : {"", "add --kind elzab", "add --kind nope --address A", "add --kind elzab --address ../A",
                             "add --kind elzab --address A --refuse 3", "add --kind elzab --address A --plu-capacity x",
                             "add --kind elzab --address A --bogus 1", "show", "frobnicate A",
                             "add --kind elzab --address .unregistered", "add --kind elzab --address A.lock",
                             "unregister nope", "register",
                             "unregister elzab epelsa", "components elzab"})
        EXPECT_NE(Run(args, out), 0) << args;
    // Several of the refused commands name address A with a valid kind, so a bad option must be
    // found before the scale is written.
    EXPECT_FALSE(ScaleSim::ScaleExists("A"));
    EXPECT_FALSE(std::filesystem::exists(Folder + "/.unregistered"));
}

// A vendor component marked not registered in the folder fails to load as a missing one does,
// for its own kind only, until it is registered again.
TEST_F(ScaleSimTool, ComponentsRegisteredOrNot)
{
    // The message of the component's "not registered" error, or "(loaded)".
    const auto errorOf = []<class E>(E*, const auto& load) -> std::string {
        // E is deduced from the typed null pointer, which is never dereferenced. An exception of
        // another type is not caught here and fails the test.
        try {
            load();
        } catch (const E& e) {
            return std::string(e.Message);
        }
        return "(loaded)";
    };
    const auto drvlpError = [&] { return errorOf((EDrvLPClassNotRegistered*)nullptr, [] { TDrvLP c; }); };
    const auto epelError = [&] {
        return errorOf((EEpelClassNotRegistered*)nullptr, [] { TEpelServer().Set_Timeout(1); });
    };
    const std::string loaded = "(loaded)", missing = "Klasa nie jest zarejestrowana";
    struct TStep {
        const char* command;  // null: none, the state at start
        const char* components;
        std::string elzab, epelsa;
    };
    // The steps build on each other: each row gives the state after all commands so far. The
    // repeated "unregister elzab" must succeed and change nothing.
    const TStep steps[] = {
        {nullptr, "elzab\tregistered\nepelsa\tregistered\n", loaded, loaded},
        {"unregister epelsa", "elzab\tregistered\nepelsa\tnot registered\n", loaded, missing},
        {"unregister elzab", "elzab\tnot registered\nepelsa\tnot registered\n", missing, missing},
        {"unregister elzab", "elzab\tnot registered\nepelsa\tnot registered\n", missing, missing},
        {"register elzab", "elzab\tregistered\nepelsa\tnot registered\n", loaded, missing},
        {"register epelsa", "elzab\tregistered\nepelsa\tregistered\n", loaded, loaded},
    };
    std::string out;
    ASSERT_EQ(Run("add --kind elzab --address COM1", out), 0);
    for (const TStep& step : steps) {
        const std::string at = step.command ? step.command : "(start)";
        if (step.command) {
            ASSERT_EQ(Run(step.command, out), 0) << at;
        }
        ASSERT_EQ(Run("components", out), 0) << at;
        EXPECT_EQ(out, step.components) << at;
        EXPECT_EQ(drvlpError(), step.elzab) << at;
        EXPECT_EQ(epelError(), step.epelsa) << at;
        EXPECT_EQ(Run("show COM1", out), 0) << at << ": the scale stays";
    }
}

} // namespace
