// The record of changes of a simulated scale: what a device's link stores survives the death of
// the process that linked, readers see it at any time, and closing the link folds it.

#include <cstdio>
#include <filesystem>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/devices/DrvLP.h"
#include "platform/devices/DrvLP_p.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

using namespace ScaleSim;

class ScaleLinkTest : public TScalesFolderTest {
protected:
    // Runs `send` in a child process that dies without closing anything; the child's exit code.
    template <typename Send>
    static int DieAfter(Send send)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                code = send() ? 0 : 1;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);  // no destructors, no exit handlers: the link is never closed
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // `tavrel-scalesim show ADDRESS` as another process sees it ("" when the tool is missing).
    static std::string ToolShow(const std::string& address)
    {
        const std::string tool = std::string(TAVREL_BIN_DIR) + "/tavrel-scalesim";
        if (!std::filesystem::exists(tool))
            return "";
        std::string out;
        FILE* p = ::popen((tool + " show " + address + " 2>&1").c_str(), "r");
        char buf[256];
        std::size_t n;
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        if (p)
            ::pclose(p);
        return out;
    }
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
    static std::size_t Lines(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }
};

constexpr int kGoods = 300;

TEST_F(ScaleLinkTest, ElzabScaleKeepsWhatItAcceptedWhenTheAdapterDies)
{
    SaveScale("10.0.0.7", TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=1000\npassword=4321\n"));
    ASSERT_EQ(DieAfter([] {
                  TDrvLP& c = *new TDrvLP;  // never destroyed: the process dies linked
                  c.SetText(dlpRemoteHost, "10.0.0.7");
                  c.SetInt(dlpPassword, 4321);
                  c.SetInt(dlpDeviceInterface, 1);
                  if (c.Connect() != 0)
                      return false;
                  for (int plu = 1; plu <= kGoods; ++plu) {
                      c.SetInt(dlpPLUNumber, plu);
                      c.SetInt(dlpItemCode, plu);
                      c.SetText(dlpNameFirst, "Towar " + std::to_string(plu));
                      c.SetCurrency(dlpPrice, TDrvLPCurrency{plu * 100LL});
                      c.AddPLUToBlock();
                      if (c.SetPLUBlockData() != 0)
                          return false;
                      c.ClearBlock();
                  }
                  return true;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(ChangesFilePath("10.0.0.7")));

    TScaleFile file;
    ASSERT_TRUE(LoadScale("10.0.0.7", file));
    ASSERT_EQ(ElzabSim::Plus(file).size(), std::size_t(kGoods));
    EXPECT_EQ(file.Find("plu 300")->Get("name1"), "Towar 300");
    if (const std::string shown = ToolShow("10.0.0.7"); !shown.empty()) {
        EXPECT_EQ(Lines(shown), std::size_t(kGoods)) << shown.substr(0, 200);
    }
    const std::string journal = ReadJournal("10.0.0.7");
    EXPECT_NE(journal.find("Password=***"), std::string::npos);
    EXPECT_EQ(journal.find("4321"), std::string::npos);
    EXPECT_EQ(Lines(journal), std::size_t(1 + 3 * kGoods));

    // The next link folds the record into the scale file when it closes.
    {
        TDrvLP c;
        c.SetText(dlpRemoteHost, "10.0.0.7");
        c.SetInt(dlpPassword, 4321);
        c.SetInt(dlpDeviceInterface, 1);
        ASSERT_EQ(c.Connect(), 0);
        c.SetInt(dlpPLUNumber, 7);
        EXPECT_EQ(c.DeletePLUData(), 0);
        EXPECT_EQ(c.Disconnect(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(ChangesFilePath("10.0.0.7")));
    const TScaleFile folded = TScaleFile::Parse(Read("10.0.0.7"));
    EXPECT_EQ(ElzabSim::Plus(folded).size(), std::size_t(kGoods - 1));
    EXPECT_EQ(folded.Find("plu 7"), nullptr);
}

TEST_F(ScaleLinkTest, EpelsaScaleKeepsWhatItAcceptedWhenTheAdapterDies)
{
    RegisterEpelsaKind();
    std::string out;
    ASSERT_EQ(FindKind("epelsa")->add("10.0.0.8:3001", {"--plu-capacity", "5000"}, out), 0) << out;
    ASSERT_EQ(DieAfter([] {
                  TEpelServer& server = *new TEpelServer;  // never destroyed
                  if (server.Configure(3, 0, "10.0.0.8:3001") != 0)
                      return false;
                  for (int plu = 1; plu <= kGoods; ++plu) {
                      if (server.Send_FullItem(Item(plu, plu, 100 + plu, "Towar " + std::to_string(plu))) != 0)
                          return false;
                  }
                  return true;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(ChangesFilePath("10.0.0.8_3001")));
    ASSERT_EQ(FindKind("epelsa")->show("10.0.0.8:3001", out), 0);
    EXPECT_EQ(Lines(out), std::size_t(kGoods));
    EXPECT_NE(out.find("300\t300\t400\tTowar 300\n"), std::string::npos);
    if (const std::string shown = ToolShow("10.0.0.8:3001"); !shown.empty()) {
        EXPECT_EQ(shown, out);
    }

    // A fresh server sees the items: a key code already used by PLU 1 is refused.
    TEpelServer server;
    ASSERT_EQ(server.Configure(3, 0, "10.0.0.8:3001"), 0);
    EXPECT_EQ(server.Send_FullItem(Item(1, 999, 5, "")), EpelStatus::KeyCodeRepeated);
    server.Reset();
    EXPECT_FALSE(std::filesystem::exists(ChangesFilePath("10.0.0.8_3001")));
}

TEST_F(ScaleLinkTest, RecordCutShortIsIgnoredAndSaveDropsTheRecord)
{
    SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\n[plu 1]\nname1=a\n[plu 2]\nname1=b\n"));
    {
        std::ofstream changes(Folder + "/COM1.changes", std::ios::binary);
        // Committed: plu 1 replaced in place, plu 2 removed, plu 3 appended. Cut short: plu 4.
        changes << "[plu 1]\nname1=A\n-[plu 2]\n[plu 3]\nname1=c\n.\n[plu 4]\nname1=d\n.";
    }
    TScaleFile file;
    ASSERT_TRUE(LoadScale("COM1", file));
    EXPECT_EQ(file.Format(), "[scale]\nkind=elzab\n[plu 1]\nname1=A\n[plu 3]\nname1=c\n");

    // A link sees a change the tool made behind it.
    TScaleLink link;
    ASSERT_TRUE(link.Open("COM1", "elzab"));
    TScaleFile edited = file;
    edited.Section("scale").Set("delay-ms", "5");
    SaveScale("COM1", edited);
    EXPECT_FALSE(std::filesystem::exists(Folder + "/COM1.changes"));
    ASSERT_TRUE(link.Refresh());
    EXPECT_EQ(link.Scale().Get("delay-ms"), "5");
    link.Remove("plu 1");
    link.Commit();
    link.Close();
    EXPECT_EQ(Read("COM1"), "[scale]\nkind=elzab\ndelay-ms=5\n[plu 3]\nname1=c\n");

    // The scale vanishing ends the link; a line after it makes no journal for the scale gone.
    ASSERT_TRUE(link.Open("COM1", "elzab"));
    AppendJournal("COM1", "before");
    ASSERT_TRUE(RemoveScale("COM1"));
    EXPECT_FALSE(link.Refresh());
    EXPECT_FALSE(link.IsOpen());
    AppendJournal("COM1", "after");
    EXPECT_FALSE(std::filesystem::exists(JournalFilePath("COM1")));
}

}  // namespace

namespace {

// The table keeps sections as their lines; one that would not read back from them (a key with
// '=', a value with a line break) keeps its values. Either way Find, ForEach and the folded text
// give what was put, in file order, the nameless first section without a header.
TEST(SectionTable, PackedAndKeptSectionsReadBackAsPut)
{
    TSectionTable table;
    table.Load(TScaleFile::Parse("top=1\n[scale]\nkind=elzab\n[plu 1]\nname1=a=b\n[plu 1]\nname1=later\n"));
    const TSection odd{"odd", {{"k=1", "v"}, {"line", "x\ny"}, {"", ""}}};
    table.Put(odd);
    table.Put(TSection{"plu 1", {{"name1", "A"}, {"empty", ""}}});
    table.PutLines("plu 2", "name1=b\n");
    table.Remove("scale");

    ASSERT_NE(table.Find("odd"), nullptr);
    EXPECT_EQ(table.Find("odd")->values, odd.values);
    ASSERT_NE(table.Find("plu 1"), nullptr);
    EXPECT_EQ(table.Find("plu 1")->Get("name1"), "A");
    EXPECT_EQ(table.Find("plu 1")->Get("empty", "none"), "");
    EXPECT_EQ(table.Find("scale"), nullptr);
    std::string walked;
    table.ForEach([&](const TSection& s) { walked += s.name + ":" + std::to_string(s.values.size()) + " "; });
    EXPECT_EQ(walked, ":1 plu 1:2 plu 1:1 odd:3 plu 2:1 ");
    const std::string text = "top=1\n[plu 1]\nname1=A\nempty=\n[plu 1]\nname1=later\n[odd]\nk=1=v\nline=x\ny\n=\n"
                             "[plu 2]\nname1=b\n";
    EXPECT_EQ(table.Format(), text);
    EXPECT_EQ(table.ToFile().Format(), text);
    EXPECT_EQ(table.Take().sections.at(3).values, odd.values);
}

// Goods sections are looked up by number: other spellings of a number stay names of their own,
// and after enough removals to close the gaps the first of two equal names is still the one found.
TEST(SectionTable, NumberedNamesStayDistinctAndFirstWinsAfterGapsClose)
{
    TSectionTable table;
    table.Load(TScaleFile::Parse("[plu 7]\nv=first\n[plu 7]\nv=second\n[plu 0]\nv=zero\n"));
    const char* const others[] = {"plu 07", "plu +7", "plu 7 ", "plu  7", "PLU 7", "plu 4294967303", "plu 99999999"};
    for (const char* name : others)
        table.PutLines(name, std::string("v=") + name + "\n");
    for (const char* name : others) {
        ASSERT_NE(table.Find(name), nullptr) << name;
        EXPECT_EQ(table.Find(name)->Get("v"), name);
    }
    EXPECT_EQ(table.Find("plu 0")->Get("v"), "zero");
    EXPECT_EQ(table.Find("plu 7")->Get("v"), "first");

    for (int i = 1; i <= 3000; ++i)
        table.PutLines("plu " + std::to_string(1000 + i), "v=x\n");
    for (int i = 1; i <= 3000; ++i)
        table.Remove("plu " + std::to_string(1000 + i));
    EXPECT_EQ(table.Find("plu 1001"), nullptr);
    EXPECT_EQ(table.Find("plu 7")->Get("v"), "first");
    EXPECT_EQ(table.Find("plu 07")->Get("v"), "plu 07");
    EXPECT_EQ(table.Format(), "[plu 7]\nv=first\n[plu 7]\nv=second\n[plu 0]\nv=zero\n[plu 07]\nv=plu 07\n[plu +7]\nv=plu +7\n"
                              "[plu 7 ]\nv=plu 7 \n[plu  7]\nv=plu  7\n[PLU 7]\nv=PLU 7\n"
                              "[plu 4294967303]\nv=plu 4294967303\n[plu 99999999]\nv=plu 99999999\n");
}

// A link that holds its record open sees others' changes without reloading for its own.
TEST_F(ScaleLinkTest, CommittedLinkReloadsOnlyForChangesMadeBehindIt)
{
    SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\n"));
    TScaleLink a, b;
    ASSERT_TRUE(a.Open("COM1", "elzab"));
    ASSERT_TRUE(b.Open("COM1", "elzab"));
    const auto put = [](TScaleLink& link, const std::string& name) {
        link.Put(TSection{name, {{"name1", name}}});
        link.Commit();
    };

    put(a, "plu 1");
    put(a, "plu 2");
    const std::uint64_t own = a.Generation();
    ASSERT_TRUE(a.Refresh());
    EXPECT_EQ(a.Generation(), own);  // its own appends

    // Another link's commit to the same record.
    ASSERT_TRUE(b.Refresh());
    put(b, "plu 3");
    ASSERT_TRUE(a.Refresh());
    EXPECT_GT(a.Generation(), own);
    ASSERT_NE(a.Find("plu 3"), nullptr);
    EXPECT_NE(a.Find("plu 1"), nullptr);

    // The tool saving the scale over the record a holds open.
    put(a, "plu 4");
    TScaleFile edited;
    ASSERT_TRUE(LoadScale("COM1", edited));
    edited.Section("scale").Set("delay-ms", "5");
    SaveScale("COM1", edited);
    ASSERT_TRUE(a.Refresh());
    EXPECT_EQ(a.Scale().Get("delay-ms"), "5");
    EXPECT_NE(a.Find("plu 4"), nullptr);

    // The scale removed behind it, after it committed again.
    put(a, "plu 5");
    ASSERT_TRUE(RemoveScale("COM1"));
    EXPECT_FALSE(a.Refresh());
    b.Close();
}

}  // namespace

namespace {

std::size_t CountPlus(const ScaleSim::TScaleFile& file)
{
    return std::size_t(std::count_if(file.sections.begin(), file.sections.end(),
                                     [](const ScaleSim::TSection& s) { return s.name.compare(0, 4, "plu ") == 0; }));
}

// Links that share a scale keep every PLU any of them committed: a link whose first commit
// follows another's append, a link committing after another one folded the record it holds open.
TEST_F(ScaleLinkTest, LinksSharingAScaleKeepWhatEachCommitted)
{
    SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\n"));
    // What a device does for one call: looks, puts, and (separately) commits.
    const auto stage = [](TScaleLink& link, const std::string& name) {
        ASSERT_TRUE(link.Refresh());
        link.PutLines(name, "name1=" + name + "\n");
    };
    const auto put = [&](TScaleLink& link, const std::string& name) {
        stage(link, name);
        link.Commit();
    };
    TScaleLink a, b;
    ASSERT_TRUE(a.Open("COM1", "elzab"));
    ASSERT_TRUE(b.Open("COM1", "elzab"));
    stage(a, "plu 1");
    put(b, "plu 2");  // between a's look and a's first commit
    a.Commit();
    a.Close();  // folds

    ASSERT_TRUE(a.Open("COM1", "elzab"));
    put(a, "plu 3");
    put(b, "plu 4");  // b holds its record open
    stage(b, "plu 5");
    a.Close();  // folds the record b holds open
    b.Commit();
    EXPECT_NE(b.Find("plu 3"), nullptr);
    b.Close();

    TScaleFile file;
    ASSERT_TRUE(LoadScale("COM1", file));
    EXPECT_EQ(CountPlus(file), 5u) << file.Format();
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(file.Find("plu " + std::to_string(n)), nullptr) << n;
    EXPECT_FALSE(std::filesystem::exists(ChangesFilePath("COM1")));
}

// Two processes committing different PLUs to one scale at once, opening and closing the link
// round after round.
TEST_F(ScaleLinkTest, TwoProcessesCommittingAtOnceLoseNothing)
{
    constexpr int kRounds = 5, kEach = 400;
    SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\n"));
    pid_t pids[2];
    for (int who = 0; who < 2; ++who) {
        pids[who] = ::fork();
        if (pids[who] == 0) {
            int code = 0;
            try {
                for (int round = 0; round < kRounds && code == 0; ++round) {
                    TScaleLink link;
                    if (!link.Open("COM1", "elzab"))
                        code = 1;
                    for (int i = 0; i < kEach && code == 0; ++i) {
                        const std::string name = "plu " + std::to_string(1 + who + 2 * (round * kEach + i));
                        if (!link.Refresh())
                            code = 1;
                        link.PutLines(name, "name1=" + name + "\n");
                        link.Commit();
                    }
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    TScaleFile file;
    ASSERT_TRUE(LoadScale("COM1", file));
    EXPECT_EQ(CountPlus(file), std::size_t(2 * kRounds * kEach));
    for (int n = 1; n <= 2 * kRounds * kEach; ++n) {
        const TSection* s = file.Find("plu " + std::to_string(n));
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->Get("name1"), "plu " + std::to_string(n));
    }
}

// A write that fails part-way (the file size limit standing in for a full disk) leaves no
// part of its record, and the next commit lands whole.
TEST_F(ScaleLinkTest, CommitFailingPartWayLeavesNothingAndTheNextLandsWhole)
{
    SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\n"));
    ASSERT_EQ(DieAfter([] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  TScaleLink& link = *new TScaleLink;  // never closed: readers apply the record
                  if (!link.Open("COM1", "elzab"))
                      return false;
                  link.PutLines("plu 1", "name1=plu 1\n");
                  link.Commit();
                  rlimit saved {};
                  ::getrlimit(RLIMIT_FSIZE, &saved);
                  rlimit small = saved;
                  small.rlim_cur = rlim_t(std::filesystem::file_size(ChangesFilePath("COM1")) + 12);
                  ::setrlimit(RLIMIT_FSIZE, &small);
                  link.PutLines("plu 5", "name1=plu 5 with a name longer than the room left\n");
                  try {
                      link.Commit();
                      return false;
                  } catch (const std::runtime_error&) {
                  }
                  ::setrlimit(RLIMIT_FSIZE, &saved);
                  if (link.Find("plu 5"))
                      return false;
                  link.PutLines("plu 6", "name1=plu 6\n");
                  link.Commit();
                  return true;
              }),
              0);
    TScaleFile file;
    ASSERT_TRUE(LoadScale("COM1", file));
    EXPECT_EQ(file.Format(), "[scale]\nkind=elzab\n[plu 1]\nname1=plu 1\n[plu 6]\nname1=plu 6\n");
    EXPECT_EQ(Read("COM1.changes").find("plu 5"), std::string::npos) << Read("COM1.changes");
}

// Readers apply whole records only: one cut short, by a crash or a failed write whose part could
// not be taken back, is skipped though others follow it. Records without a start line, as
// earlier versions wrote them, still read.
TEST(SectionTable, RecordsCutShortAreSkippedThoughOthersFollow)
{
    TSectionTable table;
    table.Load(TScaleFile::Parse("[scale]\nkind=elzab\n"));
    table.Apply("[plu 1]\nname1=old\n.\n"
                "\n+\n[plu 2]\nname1=b\n.\n"
                "\n+\n[plu 5]\nname1=pl"
                "\n+\n[plu 6]\nname1=plu 6\n.\n"
                "\n+\n-[plu 1]\n[plu 7]\nname1=g\n"
                "\n+\n[plu 8]\nname1=h\n.\n"
                "\n+\n[plu 9]\nname1=i\n.");
    EXPECT_EQ(table.Format(), "[scale]\nkind=elzab\n[plu 1]\nname1=old\n[plu 2]\nname1=b\n[plu 6]\nname1=plu 6\n"
                              "[plu 8]\nname1=h\n");
}

}  // namespace
