/*
 * Runs TEpelServer against an epelsa scale simulated as a file in a temporary folder made for each
 * test. SetUp points TAVREL_SCALES at the folder and adds the scale, and a server reaches it
 * through Configure with the scale's line before it sends or erases items. Calls answer with a
 * status, 0 for success, while failures of the component itself arrive as exceptions. Results are
 * checked through the kind's own listing and the journal, so they do not rest on what the server
 * says about itself.
 */
#include "platform/devices/EpelServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>
#include <filesystem>

#include "platform/devices/ScaleSim.h"

namespace fs = std::filesystem;

namespace {

// A fresh scales folder per test, with one epelsa scale at "10.0.0.5:3001".
class EpelServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run in parallel processes out of each
        // other's folders. The removal below clears what an earlier process with the same id may
        // have left.
        dir = fs::temp_directory_path() / ("epelserver-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("TAVREL_SCALES", dir.c_str(), 1);
        // Add looks the kind up by name, so it has to be registered first.
        ScaleSim::RegisterEpelsaKind();
        Add({ "--sections", "1,2", "--plu-capacity", "3" });
    }
    void TearDown() override { fs::remove_all(dir); }

    // Adds the scale at kLine, or sets it up anew with other limits or fault switches when called
    // again. The ASSERT leaves only this helper, so after a failure the calling test still goes
    // on.
    void Add(const std::vector<std::string>& options)
    {
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("epelsa")->add(kLine, options, out), 0) << out;
    }
    // Lists one item per line as PLU, key code, price and name, separated by tabs and sorted by
    // PLU.
    std::string Show()
    {
        std::string out;
        EXPECT_EQ(ScaleSim::FindKind("epelsa")->show(kLine, out), 0);
        return out;
    }
    // Note the order of the arguments: key code before PLU. Section 1 exists on the scales set up
    // here; tests of a wrong section overwrite it.
    static Epel_FullItem Item(int key, int plu, int price, const std::string& name)
    {
        Epel_FullItem item;
        item.KeyCode = key;
        item.PluNo = plu;
        item.Section = 1;
        item.Price = price;
        item.Name = name;
        return item;
    }

    static constexpr const char* kLine = "10.0.0.5:3001";
    fs::path dir;
};

TEST_F(EpelServerTest, AddressIsFileNameSafe)
{
    // Colons and both kinds of slash become underscores, while commas and dots stay. Tests that
    // open the scale's file or journal directly need this form, not kLine.
    EXPECT_EQ(EpelScaleAddress("10.0.0.5:3001"), "10.0.0.5_3001");
    EXPECT_EQ(EpelScaleAddress("9600,N,8,COM1/x\\y"), "9600,N,8,COM1_x_y");
    EXPECT_TRUE(fs::exists(dir / "10.0.0.5_3001"));
}

// The arguments of one Configure call and the status it must answer.
struct ConfigureCase {
    const char* name;
    int type;
    int medium;
    const char* line;
    int status;
};

class EpelConfigure : public EpelServerTest, public ::testing::WithParamInterface<ConfigureCase> {};

TEST_P(EpelConfigure, AnswersByLineTypeAndMedium)
{
    TEpelServer server;
    EXPECT_EQ(server.Configure(GetParam().type, GetParam().medium, GetParam().line), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EpelConfigure,
    ::testing::Values(ConfigureCase{ "Tcp", 0, 0, "10.0.0.5:3001", 0 },
                      ConfigureCase{ "UnknownMedium", 0, 4, "10.0.0.5:3001", 2 },
                      ConfigureCase{ "TcpWithoutPort", 0, 0, "10.0.0.5", 3 },
                      ConfigureCase{ "SerialLineOnTcp", 0, 0, "9600,N,8,1", 3 },
                      ConfigureCase{ "BadSerial", 3, 1, "10.0.0.5:3001", 4 },
                      ConfigureCase{ "UnknownType", 2, 0, "10.0.0.5:3001", 6 },
                      ConfigureCase{ "NoScaleThere", 0, 0, "10.0.0.6:3001", 7 },
                      ConfigureCase{ "SerialNoScale", 3, 1, "205", 7 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EpelServerTest, ConfigureTwiceAndFaultStatus)
{
    TEpelServer server;
    ASSERT_EQ(server.Configure(0, 0, kLine), 0);
    // A configured server refuses a second Configure, even with the same line, until Reset.
    EXPECT_EQ(server.Configure(0, 0, kLine), EpelStatus::AlreadyConfigured);
    server.Reset();
    EXPECT_EQ(server.Configure(0, 0, kLine), 0);

    // The scale now answers Configure with a fault of its own, and the server must stay
    // unconfigured although the line was right.
    Add({ "--configure-status", "130" });
    TEpelServer other;
    EXPECT_EQ(other.Configure(0, 0, kLine), 130);
    EXPECT_EQ(other.Get_Status(), EpelStatus::NotConfigured);
}

TEST_F(EpelServerTest, StoresItemsAndShowsThemByPlu)
{
    TEpelServer server;
    ASSERT_EQ(server.Configure(0, 0, kLine), 0);
    EXPECT_EQ(server.Send_Section(1, ""), 0);
    EXPECT_EQ(server.Send_FullItem(Item(12, 30, 250, "B\x91\x8C")), 0);
    EXPECT_EQ(server.Send_FullItem(Item(11, 7, 1999, "Ab\\c")), 0);
    // Sending a PLU again replaces it.
    EXPECT_EQ(server.Send_FullItem(Item(12, 30, 260, "B\x91\x8C")), 0);
    // PLU 7 comes first although it was sent second, and PLU 30 shows the replaced price 260. The
    // backslash and the bytes above ASCII appear as \x and two hex digits.
    EXPECT_EQ(Show(), "7\t11\t1999\tAb\\x5Cc\n30\t12\t260\tB\\x91\\x8C\n");
}

// Servers of several adapters on one scale check its capacity and key codes against what every
// one of them has stored: no more items than the scale holds, no key code twice.
TEST_F(EpelServerTest, ConcurrentServersKeepCapacityAndKeys)
{
    constexpr int Threads = 4, Items = 15;
    // Starts the threads, each with a server of its own, and returns how many items were accepted
    // in total. A thread whose Configure fails just stops, which shows up as a count that is too
    // low.
    auto run = [](const std::function<Epel_FullItem(int, int)>& item) {
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                TEpelServer server;
                if (server.Configure(0, 0, kLine) != 0)
                    return;
                for (int i = 1; i <= Items; ++i)
                    if (server.Send_FullItem(item(t, i)) == 0)
                        ++accepted;
            });
        for (std::thread& th : threads)
            th.join();
        return accepted.load();
    };
    auto lines = [this] {
        const std::string shown = Show();
        return int(std::count(shown.begin(), shown.end(), '\n'));
    };

    // The threads offer 4 x 15 = 60 items with distinct PLUs and key codes, so capacity alone
    // limits them to 20.
    Add({"--sections", "1", "--plu-capacity", "20"});
    EXPECT_EQ(run([](int t, int i) { return Item(t * 100 + i, t * 100 + i, 100, "T"); }), 20);
    EXPECT_EQ(lines(), 20);

    // Every thread sends its own PLUs under the key codes 1 to 15.
    Add({"--sections", "1", "--plu-capacity", "1000"});
    // Capacity is out of the way here: 60 PLUs compete for 15 key codes and one wins each. The
    // count of 15 lines also relies on Add having dropped the 20 items from before.
    EXPECT_EQ(run([](int t, int i) { return Item(i, t * 100 + i, 100, "T"); }), Items);
    EXPECT_EQ(lines(), Items);
}

TEST_F(EpelServerTest, RefusesItemsByStatus)
{
    TEpelServer server;
    EXPECT_EQ(server.Send_FullItem(Item(1, 1, 100, "A")), EpelStatus::NotConfigured);
    ASSERT_EQ(server.Configure(0, 0, kLine), 0);
    EXPECT_EQ(server.Send_Section(5, ""), EpelStatus::NoSection);
    ASSERT_EQ(server.Send_FullItem(Item(1, 1, 100, "A")), 0);

    // The refused items up to the PLU of 0 must leave nothing behind, or the good PLU 2 with key
    // code 2 further down would not fit in as the second of three.
    Epel_FullItem badSection = Item(2, 2, 100, "B");
    badSection.Section = 9;
    EXPECT_EQ(server.Send_FullItem(badSection), EpelStatus::NoSection);
    EXPECT_EQ(server.Send_FullItem(Item(2, 2, 0, "B")), EpelStatus::ZeroPrice);
    // Key code 1 already belongs to PLU 1.
    EXPECT_EQ(server.Send_FullItem(Item(1, 2, 100, "B")), EpelStatus::KeyCodeRepeated);
    EXPECT_EQ(server.Send_FullItem(Item(2, 0, 100, "B")), EpelStatus::OutOfRange);
    EXPECT_EQ(server.Send_FullItem(Item(2, 2, 100, "B")), 0);
    EXPECT_EQ(server.Send_FullItem(Item(3, 3, 100, "C")), 0);
    EXPECT_EQ(server.Send_FullItem(Item(4, 4, 100, "D")), EpelStatus::OutOfRange) << "capacity 3";
    EXPECT_EQ(Show(), "1\t1\t100\tA\n2\t2\t100\tB\n3\t3\t100\tC\n");
}

TEST_F(EpelServerTest, ErasesByPluOrKeyCode)
{
    TEpelServer server;
    // A failed Configure does not use the server up: the next one succeeds.
    ASSERT_EQ(server.Configure(5, 1, "10.0.0.5:3001") , EpelStatus::BadSerialParams);
    ASSERT_EQ(server.Configure(5, 0, kLine), 0);
    ASSERT_EQ(server.Send_FullItem(Item(40, 17, 100, "A")), 0);
    ASSERT_EQ(server.Send_FullItem(Item(41, 18, 100, "B")), 0);
    // With 0 as the first argument the number selects by PLU, and 20017 finds the item stored as
    // PLU 17. With 1 it is the key code as sent.
    EXPECT_EQ(server.Erase_Item(0, 20017), 0);
    EXPECT_EQ(server.Erase_Item(0, 20017), EpelStatus::NotFound);
    EXPECT_EQ(server.Erase_Item(1, 41), 0);
    EXPECT_EQ(server.Erase_Item(1, 41), EpelStatus::NotFound);
    EXPECT_EQ(server.Erase_Item(2, 41), EpelStatus::NotProvided);
    EXPECT_EQ(Show(), "");
}

// By key code: a replaced item answers to its new key only; of items sharing a key (a scale
// edited by hand) the first in the file goes first.
TEST_F(EpelServerTest, ErasesByKeyCodeInScaleOrder)
{
    ScaleSim::TScaleFile file;
    ASSERT_TRUE(ScaleSim::LoadScale("10.0.0.5_3001", file));
    // PLU 9 is written before PLU 3, so erasing key code 5 must remove 9 first, although 3 is the
    // lower number. The item left over lists an empty price and name because only its key was set.
    file.Section("plu 9").Set("key", "5");
    file.Section("plu 3").Set("key", "5");
    ScaleSim::SaveScale("10.0.0.5_3001", file);

    TEpelServer server;
    ASSERT_EQ(server.Configure(0, 0, kLine), 0);
    ASSERT_EQ(server.Erase_Item(1, 5), 0);
    EXPECT_EQ(Show(), "3\t5\t\t\n");
    ASSERT_EQ(server.Send_FullItem(Item(40, 17, 100, "A")), 0);
    // Sending PLU 17 again under key code 42 must make the server forget 40.
    ASSERT_EQ(server.Send_FullItem(Item(42, 17, 100, "A")), 0);
    EXPECT_EQ(server.Erase_Item(1, 40), EpelStatus::NotFound);
    EXPECT_EQ(server.Erase_Item(1, 42), 0);
    EXPECT_EQ(server.Erase_Item(1, 5), 0);
    EXPECT_EQ(Show(), "");
}

TEST_F(EpelServerTest, FaultSwitchesAndJournal)
{
    // The calls count from Set_Timeout as 1, Configure as 2 and Send_FullItem as 3, so Get_Status
    // is the fourth and throws. An extra call before it would move the failure.
    Add({ "--refuse-plu", "17:44", "--fail-call", "4" });
    TEpelServer server;
    server.Set_Timeout(3);
    ASSERT_EQ(server.Configure(0, 0, kLine), 0);
    EXPECT_EQ(server.Send_FullItem(Item(40, 17, 100, "A")), 44);
    EXPECT_THROW(server.Get_Status(), EEpelComError);

    const std::string journal = ScaleSim::ReadJournal("10.0.0.5_3001");
    EXPECT_NE(journal.find("Set_Timeout(3)"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Configure(0, 0, <13 bytes>)"), std::string::npos) << journal;
    EXPECT_EQ(journal.find(kLine), std::string::npos) << "the configuration line stays out of the journal";
    EXPECT_NE(journal.find("COM failure"), std::string::npos) << journal;
}

TEST_F(EpelServerTest, UnregisteredServerFailsOnFirstCallByType)
{
    ScaleSim::SetComponentRegistered("epelsa", false);
    // Construction succeeds without the component, unlike with TDrvLP; the first call is what
    // throws.
    TEpelServer server;
    try {
        server.Set_Timeout(1);
        FAIL() << "no exception";
    } catch (const EEpelClassNotRegistered& e) {
        EXPECT_NE(std::string(e.Message).find("Klasa"), std::string::npos);
    }
}

} // namespace
