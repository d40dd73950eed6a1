// tools/tavrel-scalesim run as a program against a scratch scales folder.

#include <cstdio>
#include <filesystem>

#include "platform/devices/DrvLP.h"
#include "platform/devices/ScaleSim.h"
#include "platform/devices/ScalesFolder.h"

namespace {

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
        FILE* p = popen((Tool + " " + args + " 2>/dev/null").c_str(), "r");
        if (!p)
            return -1;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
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
    for (int plu : {3, 1, 2}) {
        c.SetInt(dlpPLUNumber, plu);
        c.SetInt(dlpItemCode, plu * 10);
        c.SetText(dlpNameFirst, "N" + std::to_string(plu));
        c.SetCurrency(dlpPrice, TDrvLPCurrency{12300});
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
    EXPECT_EQ(Run("show COM1", out), 1);
}

TEST_F(ScaleSimTool, BadArgumentsFail)
{
    std::string out;
    for (const char* args : {"", "add --kind elzab", "add --kind nope --address A", "add --kind elzab --address ../A",
                             "add --kind elzab --address A --refuse 3", "add --kind elzab --address A --plu-capacity x",
                             "add --kind elzab --address A --bogus 1", "show", "frobnicate A"})
        EXPECT_NE(Run(args, out), 0) << args;
    EXPECT_FALSE(ScaleSim::ScaleExists("A"));
}

} // namespace
