/*
 * Drives TDriver through its public calls and checks three things: the lines it posts to its host,
 * its own step and report fields, and the files it leaves in a fresh folder. The fixture writes a
 * params.ini whose DirKasy names that folder, so kasa.log, kasa.exp and wynik.exp are looked for
 * there. The recording host appends each posted line to one list that is never reset by itself. A
 * test therefore clears the list before the calls it wants to judge, then compares the whole
 * sequence, order and count included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "app/TDriver.h"
#include "lib/foundation/MFiError.h"
#include "tests/FailingSync.h"
#include "platform/rtl/RtlText.h"

namespace fs = std::filesystem;

namespace {

// Records what the driver hands to the window.
struct TRecordingHost : TDriverHost {
    // One posted line: `add` tells a new line from an update. The defaulted comparison lets a test
    // match whole lists at once, so a missing, extra or swapped post fails.
    struct Post {
        bool add;
        int image;
        AnsiString text, status;
        bool operator==(const Post&) const = default;
    };
    std::vector<Post> posts;
    bool abort = false;
    void PostDone(int, const AnsiString&) override { }
    void PostAddLine(int image, const AnsiString& text, const AnsiString& status) override
    {
        posts.push_back({true, image, text, status});
    }
    void PostUpdateLine(int image, const AnsiString& text, const AnsiString& status) override
    {
        posts.push_back({false, image, text, status});
    }
    bool IsAbortRequested() override { return abort; }
};

using Post = TRecordingHost::Post;

// The overrides do nothing, so whatever a test observes comes from TDriver itself.
class TPlainDriver : public TDriver {
    RTL_CLASS(TPlainDriver, TDriver)
    using TDriver::TDriver;
    void RunMode(int, int) override {}
    void ExportGoods() override {}
    void TestConnection() override {}
};

// Binary mode keeps the CR bytes that the tests compare. A file that cannot be opened reads as "",
// so an empty result does not prove that the file exists.
AnsiString ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return AnsiString(std::istreambuf_iterator<char>(in), {});
}

// A driver on a recording host whose DirKasy is a fresh folder.
class DriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X letters, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tdriver_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before TParams reads it. DirKasy needs its final "/", because the driver puts
        // file names straight after it.
        std::ofstream(dir / "params.ini", std::ios::binary)
            << "DirProgramu=/opt/x/\r\nDirKasy=" << dir.string() << "/\r\nLiczba=12ab\r\nN=-7\r\n";
        params = std::make_unique<TParams>((dir / "params.ini").string());
        driver = std::make_unique<TPlainDriver>(&host, params.get(), nullptr);
    }
    // Runs before the members are destroyed, so the driver still exists when its folder goes.
    void TearDown() override { fs::remove_all(dir); }

    // The driver is given plain pointers to `host` and `params`. Members are destroyed in reverse
    // order, so it must stay declared after both.
    fs::path dir;
    TRecordingHost host;
    std::unique_ptr<TParams> params;
    std::unique_ptr<TPlainDriver> driver;
};

} // namespace

TEST_F(DriverTest, SettingsAndPaths)
{
    EXPECT_EQ(driver->DirProgramu, "/opt/x/");
    EXPECT_EQ(driver->GetKasaLogPath(), dir.string() + "/kasa.log");
    // Names match in any case. A value that is not wholly a number counts as 0: "12ab" does not
    // give 12.
    EXPECT_EQ(driver->GetParamInt("liczba"), 0);
    EXPECT_EQ(driver->GetParamInt("n"), -7);
    EXPECT_EQ(driver->GetParamInt("brak"), 0);
    // Without a host or parameters the driver must still work: settings are empty, paths lose
    // their folder, messages go nowhere and no abort is reported.
    TPlainDriver bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.GetParamStr("DirKasy"), "");
    EXPECT_EQ(bare.GetKasaExpPath(), "kasa.exp");
    bare.MsgAdd("bez okna", stsOK, 1);
    EXPECT_FALSE(bare.IsAborted());
}

TEST_F(DriverTest, MsgAddPutsTheStatusOnTheLastLineOnly)
{
    // The image follows the kind: 2 for an error, 1 for a warning, 0 for the rest. The two
    // progress kinds start with a zero status at once, before any progress is made.
    struct Row {
        TStepStatus kind;
        int image;
        const char* status;
    } rows[] = {{stsOK, 0, "OK"},      {stsError, 2, ""}, {stsWarning, 1, ""},
                {stsPercent, 0, "0 %"}, {stsCount, 0, "0"}, {stsNone, 0, ""}};
    for (const Row& r : rows) {
        host.posts.clear();
        driver->MsgAdd("pierwsza\r\ndruga", r.kind, 5);
        // Each line of the text becomes a post of its own with the same image. For stsPercent the
        // posts are "pierwsza" with no status, then "druga" with "0 %"; the step remembers only
        // "druga", the line that later updates rewrite.
        EXPECT_EQ(host.posts, (std::vector<Post>{{true, r.image, "pierwsza", ""}, {true, r.image, "druga", r.status}}))
            << r.kind;
        EXPECT_EQ(driver->StepText, "druga");
        EXPECT_EQ(driver->StepKind, r.kind);
    }
    // An empty text shows nothing and keeps the step.
    host.posts.clear();
    driver->MsgAdd("", stsError, 3);
    EXPECT_TRUE(host.posts.empty());
    // The last row left stsNone and a total of 5, so these values show that the ignored call
    // stored neither its stsError nor its 3.
    EXPECT_EQ(driver->StepKind, stsNone);
    EXPECT_EQ(driver->StepTotal, 5);
}

TEST_F(DriverTest, ProgressUpdatesOnlyOnChange)
{
    // A total of 0 is the edge case here: position 1 must show "100 %" and not divide by zero.
    driver->MsgAdd("Krok", stsPercent, 0);
    host.posts.clear();
    driver->SetProgress(1);
    driver->SetProgress(1);
    driver->SetStatus(stsOK);
    driver->SetStatus(stsOK);
    driver->SetStatus(stsError);
    // Five calls give three posts, since repeating a position or a status changes nothing on
    // screen. The change to stsError also swaps the image from 0 to 2 and empties the status.
    EXPECT_EQ(host.posts, (std::vector<Post>{{false, 0, "Krok", "100 %"}, {false, 0, "Krok", "OK"},
                                             {false, 2, "Krok", ""}}));
    // Other kinds take the position without a post.
    host.posts.clear();
    // The step is stsError by now, which shows no position, so 7 is only stored.
    driver->SetProgress(7);
    EXPECT_EQ(driver->StepPos, 7);
    EXPECT_TRUE(host.posts.empty());
}

TEST_F(DriverTest, StepProgressThinsTheUpdates)
{
    driver->MsgAdd("Licznik", stsCount, 1);
    host.posts.clear();
    int n = 0;
    // StepProgress advances `n` itself through a reference; the loop would not end otherwise.
    while (n < 300)
        driver->StepProgress(n);
    std::vector<AnsiString> shown;
    for (const Post& p : host.posts)
        shown.push_back(p.status);
    std::vector<AnsiString> expected;
    for (int i = 1; i <= 30; ++i)
        expected.push_back(IntToStr(i));
    // Past 30 only multiples of 10 are shown, so 40 follows 30; past 200 only multiples of 25, so
    // 225 follows 200. The 300 steps thus cost 30 + 17 + 4 = 51 updates.
    for (int i = 40; i <= 200; i += 10)
        expected.push_back(IntToStr(i));
    for (int i = 225; i <= 300; i += 25)
        expected.push_back(IntToStr(i));
    EXPECT_EQ(shown, expected);
}

TEST_F(DriverTest, ReportShowsTenEntriesAndLogsAllRejected)
{
    // An earlier line in the log shows that the report is appended and does not replace the file.
    std::ofstream(dir / "kasa.log", std::ios::binary) << "stary\r\n";
    // Format turns "%%s" into a plain "%s", so the entries carry a format sequence. It must come
    // out unchanged on the host and in the log, which fails if an entry is ever used as a format
    // itself.
    for (int i = 1; i <= 12; ++i)
        driver->Rejected->Add(Format("[%d,Towar %%s] odmowa", i));
    driver->Warnings->Add("uwaga");
    driver->ReportWanted = true;
    driver->ReportRejected();

    // The heading is added with "0" and then updated to the full count, 12, although only ten
    // entries are listed below it.
    std::vector<Post> expected{{true, 0, " - towary odrzucone", "0"}, {false, 0, " - towary odrzucone", "12"}};
    for (int i = 1; i <= 10; ++i)
        expected.push_back({true, 2, Format("...[%d,Towar %%s] odmowa", i), ""});
    expected.push_back({true, 2, "i tak dalej...", ""});
    expected.push_back({true, 0, " - ostrzeżenia", "0"});
    expected.push_back({false, 0, " - ostrzeżenia", "1"});
    expected.push_back({true, 1, "...uwaga", ""});
    EXPECT_EQ(host.posts, expected);

    AnsiString entries;
    for (int i = 1; i <= 12; ++i)
        entries += Format("[%d,Towar %%s] odmowa\r\n", i);
    // The date is matched by its shape because it differs on each run. Brackets and percent signs
    // in the entries are escaped, or "[1,...]" would be read as a set of characters. The match
    // must cover the whole file, so it also shows that "uwaga" is not logged.
    const std::regex block("stary\r\n-{80}\r\nEksport danych z dnia \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n\r"
                           "Towary odrzucone i ostrzeżenia:\r\n" +
                           std::regex_replace(entries, std::regex(R"([\[\]%])"), R"(\$&)") + "\r\n\r\n");
    EXPECT_TRUE(std::regex_match(ReadFile(dir / "kasa.log"), block)) << ReadFile(dir / "kasa.log");
    // Rejected entries are cleared once logged, while the warnings stay in their list.
    EXPECT_EQ(driver->Rejected->Count(), 0);
    EXPECT_EQ(driver->Warnings->Count(), 1);

    // Once per driver.
    host.posts.clear();
    driver->Rejected->Add("[13,x] y");
    driver->ReportRejected();
    EXPECT_TRUE(host.posts.empty());
}

TEST_F(DriverTest, ReportRunsOnlyWhenWantedAndOnlyOnce)
{
    driver->Rejected->Add("[1,a] b");
    driver->ReportRejected();
    // A call that was not wanted still uses up the single report, so setting ReportWanted
    // afterwards comes too late.
    EXPECT_TRUE(driver->ReportDone);
    driver->ReportWanted = true;
    driver->ReportRejected();
    EXPECT_TRUE(host.posts.empty());
    EXPECT_FALSE(fs::exists(dir / "kasa.log"));

    // Wanted with nothing to report: no lines, no log, but done.
    TPlainDriver other(&host, params.get(), nullptr);
    other.ReportWanted = true;
    other.ReportRejected();
    EXPECT_TRUE(other.ReportDone);
    EXPECT_TRUE(host.posts.empty());
    EXPECT_FALSE(fs::exists(dir / "kasa.log"));
}

// kasa.log is where the refused goods are told once the window has closed: a log that cannot be
// written, also when the disk refuses it only at its closing sync, fails with an error naming it,
// and the entries stay.
TEST_F(DriverTest, KasaLogFailureIsRaisedAndKeepsTheEntries)
{
    std::ofstream(dir / "kasa.log", std::ios::binary) << "stary\r\n";
    driver->Rejected->Add("[1,a] b");
    FailingSync::FailOn(dir / "kasa.log", EIO, 0);
    try {
        driver->AppendKasaLog("nagłówek");
        ADD_FAILURE() << "no error";
    } catch (const EMFileError& e) {
        // The message must hold both the quoted path and the system's text for the error, so that
        // the user learns which file failed and why.
        EXPECT_NE(e.Message.find("\"" + driver->GetKasaLogPath() + "\""), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find(SystemErrorMessage(EIO)), std::string::npos) << e.Message;
    }
    // Ends the forced failure, so that the next error can come only from the missing folder.
    FailingSync::Stop();
    EXPECT_EQ(driver->Rejected->Count(), 1);

    // Joining with "" adds the final "/" that DirKasy needs. The folder does not exist, and the
    // failed write must not create it.
    driver->DirKasy = (dir / "brak" / "").string();
    EXPECT_THROW(driver->AppendKasaLog("nagłówek"), EMFileError);
    EXPECT_EQ(driver->Rejected->Count(), 1);
    EXPECT_FALSE(fs::exists(dir / "brak"));
}

// The close step runs once however the export ends, and the first failure is the one that
// leaves: a close that raises after a good export is the export's error, one that raises after a
// failed send is dropped.
TEST_F(DriverTest, ExportClosesOnceAndTheFirstFailureLeaves)
{
    std::ofstream(dir / "kasa.exp", std::ios::binary) << "";
    struct TCase {
        bool sendFails, closeFails;
        const char* leaves;
    };
    // When both steps fail, "send" leaves and "close" is dropped, yet the close step has still run
    // once.
    for (const TCase c : {TCase{false, true, "close"}, TCase{true, true, "send"}, TCase{true, false, "send"}}) {
        int closes = 0;
        std::string left;
        try {
            driver->RunExport(
                [&] {
                    if (c.sendFails)
                        throw Exception("send");
                },
                [&] {
                    ++closes;
                    if (c.closeFails)
                        throw Exception("close");
                });
        } catch (const Exception& e) {
            left = e.Message;
        }
        EXPECT_EQ(closes, 1) << c.leaves;
        EXPECT_EQ(left, c.leaves);
        // Checked after each failing run, because the same driver goes on to the next case.
        EXPECT_EQ(driver->ExpBuf, nullptr);
    }
}

// The earlier export's wynik.exp is emptied before anything is sent, so that an export that
// never writes its own (killed mid-way) leaves no earlier goods standing; a link there keeps
// naming its file. One that cannot be written ends the export before anything is sent.
TEST_F(DriverTest, EarlierWynikExpIsEmptiedBeforeSending)
{
    std::ofstream(dir / "kasa.exp", std::ios::binary) << "";
    const std::string earlier = "PLU;9;1;999;DOD\r\n";
    struct TCase {
        const char* name;
        std::function<void()> prepare;
        fs::path file; ///< the file that holds wynik.exp's text
    };
    const TCase cases[] = {
        {"File", [&] { std::ofstream(dir / "wynik.exp", std::ios::binary) << earlier; }, dir / "wynik.exp"},
        {"Link",
         [&] {
             std::ofstream(dir / "named.exp", std::ios::binary) << earlier;
             fs::create_symlink("named.exp", dir / "wynik.exp");
         },
         dir / "named.exp"},
        {"Missing", [] {}, dir / "wynik.exp"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        bool sent = false;
        driver->RunExport(
            [&] {
                sent = true;
                // Reading inside the send step proves the order: the old text is gone before
                // sending starts. For "Missing" an absent file also reads as "", so that case
                // mainly shows that the export still runs.
                EXPECT_EQ(ReadFile(c.file), "");
            },
            {});
        EXPECT_TRUE(sent);
        EXPECT_EQ(ReadFile(c.file), "");
        // The right side is true for "Link" alone, so the link must survive there and the other
        // cases must not produce one.
        EXPECT_EQ(fs::is_symlink(dir / "wynik.exp"), c.file != dir / "wynik.exp");
        // Removing a link leaves its target, so named.exp goes separately; removing a name that is
        // not there is no error.
        fs::remove(dir / "wynik.exp");
        fs::remove(dir / "named.exp");
    }

    // A folder in the file's place cannot be opened for writing even by root, whom file
    // permissions would not stop.
    fs::create_directory(dir / "wynik.exp");
    bool sent = false;
    EXPECT_THROW(driver->RunExport([&] { sent = true; }, {}), Exception);
    EXPECT_FALSE(sent);
}

TEST(TDriverFactory, NamesMatchExactly)
{
    TRecordingHost host;
    // The two scale drivers are built in; "wgmedus" is known by name only.
    auto elzab = CreateDriverByName("wgelzabeco", &host, nullptr, nullptr);
    ASSERT_NE(elzab, nullptr);
    EXPECT_STREQ(elzab->ClassName(), "WGElzabECOAction");
    EXPECT_EQ(elzab->Main, &host);
    auto epelsa = CreateDriverByName("wgepels", &host, nullptr, nullptr);
    ASSERT_NE(epelsa, nullptr);
    EXPECT_STREQ(epelsa->ClassName(), "TWGEpelsaAction");
    // Names are compared whole and by case: capitals, a trailing blank, a name without a driver
    // and an empty name each give null and no exception.
    for (const char* name : {"WGElzabEco", "wgepels ", "wgmedus", ""})
        EXPECT_EQ(CreateDriverByName(name, &host, nullptr, nullptr), nullptr) << name;
}
