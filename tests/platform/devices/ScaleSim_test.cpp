/*
 * Checks how a scale's address becomes a file path, how the file's text is parsed and written, and
 * how scales and their journals are saved, read and removed. The first tests work on names and
 * text alone; the fixture tests use a scratch folder. The environment is the state shared with the
 * code under test, so tests that change it have it put back. The lock test depends on load and
 * writer both taking flock on the folder itself.
 */
#include "platform/devices/ScaleSim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/rtl/RtlFiles.h"
#include "tests/platform/devices/ScalesFolder.h"

using namespace ScaleSim;

TEST(ScaleSim, FolderFollowsEnvironmentInOrder)
{
    const char* saved[] = {std::getenv("TAVREL_SCALES"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME")};
    // The copies are needed because setenv and unsetenv may invalidate the text getenv returned.
    // From here on saved[i] only tells whether the variable was set, which keeps an unset variable
    // apart from an empty one.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    setenv("HOME", "/h", 1);
    unsetenv("XDG_STATE_HOME");
    unsetenv("TAVREL_SCALES");
    EXPECT_EQ(ScalesFolder(), "/h/.local/state/tavrel/scales");
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(ScalesFolder(), "/state/tavrel/scales");
    // The weaker variables stay set at each step, so the result shows precedence. This one is used
    // as it stands, without "tavrel/scales" added.
    setenv("TAVREL_SCALES", "/sc", 1);
    EXPECT_EQ(ScalesFolder(), "/sc");
    const char* names[] = {"TAVREL_SCALES", "XDG_STATE_HOME", "HOME"};
    for (int i = 0; i < 3; ++i) {
        // The checks above are EXPECT and not ASSERT, so a failed one still reaches this restore.
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(ScaleSim, AddressMayNotLeaveTheFolder)
{
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(IsValidAddress(bad)) << bad;
    // Nor may it name another scale's own files: a link to "COM1.changes" would fold COM1's
    // pending record as a scale of its own.
    for (const std::string& own : {std::string("COM1.changes"), std::string("COM1.journal"), std::string("COM1.lock"),
                                   TemporaryNameBeside("COM1"), std::string(".unregistered")})
        EXPECT_FALSE(IsValidAddress(own)) << own;
    EXPECT_FALSE(IsValidAddress(std::string(201, 'a')));
    // "COM1.tmp" is an ordinary address, so the temporary name refused above must have another
    // form.
    for (const char* good : {"COM1", "192.168.1.20", "scale-1", "COM1.tmp", "10.0.0.1:3001"})
        EXPECT_TRUE(IsValidAddress(good)) << good;
    // An empty path is the answer for a refused address.
    EXPECT_EQ(ScaleFilePath("../x"), "");
}

TEST(ScaleSim, FileParsesAndFormatsSections)
{
    // "top=1" stands before any header and gets a section of its own, hence three sections. A
    // value starts after the first '=', so "name1=a=b" gives "a=b".
    const TScaleFile file = TScaleFile::Parse("top=1\r\n[scale]\r\nkind=elzab\n\nempty=\nnoeq\n[plu 5]\nname1=a=b\n");
    ASSERT_EQ(file.sections.size(), 3u);
    EXPECT_EQ(file.sections[0].Get("top"), "1");
    const TSection* scale = file.Find("scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->Get("kind"), "elzab");
    EXPECT_TRUE(scale->Has("empty"));
    EXPECT_TRUE(scale->Has("noeq"));
    EXPECT_EQ(scale->Get("missing", "d"), "d");
    EXPECT_EQ(file.Find("plu 5")->Get("name1"), "a=b");
    // Formatting normalises: CRs and the blank line are gone, and "noeq" gains its '='. Parsing
    // that text again must change nothing more.
    EXPECT_EQ(file.Format(), "top=1\n[scale]\nkind=elzab\nempty=\nnoeq=\n[plu 5]\nname1=a=b\n");
    EXPECT_EQ(TScaleFile::Parse(file.Format()).Format(), file.Format());
}

TEST(ScaleSim, SectionIntAndEdits)
{
    TSection s;
    s.Set("n", "12");
    s.Set("bad", "12x");
    s.Set("n", "-3");
    EXPECT_EQ(s.GetInt("n"), -3);
    // The whole value must be a number: "12x" gives the default 7, not 12.
    EXPECT_EQ(s.GetInt("bad", 7), 7);
    EXPECT_EQ(s.GetInt("none", 9), 9);
    EXPECT_EQ(s.values.size(), 2u);
    s.Remove("n");
    EXPECT_FALSE(s.Has("n"));
}

TEST(ScaleSim, EscapeRoundTripsLineBreaksAndBackslashes)
{
    // Holds a real CR and LF and also a backslash followed by the letter n. Unless backslashes are
    // escaped too, that pair would come back as a line break.
    const std::string value = "a\\b\r\nc\\n";
    EXPECT_EQ(EscapeValue(value).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(UnescapeValue(EscapeValue(value)), value);
}

TEST(ScaleSim, MaskPasswordReplacesEveryOccurrence)
{
    EXPECT_EQ(MaskPassword("pw=secret;again secret", "secret"), "pw=***;again ***");
    // An empty password must mask nothing, since an empty search text matches at every position.
    EXPECT_EQ(MaskPassword("nothing", ""), "nothing");
}

using ScaleSimFiles = TScalesFolderTest;

TEST_F(ScaleSimFiles, SaveLoadRemoveAndJournal)
{
    EXPECT_FALSE(ScaleExists("COM1"));
    TScaleFile file;
    file.Section("scale").Set("kind", "elzab");
    SaveScale("COM1", file);
    TScaleFile back;
    ASSERT_TRUE(LoadScale("COM1", back));
    EXPECT_EQ(back.Format(), file.Format());
    // Nothing but the scale is left in the folder: the temporary file was renamed, and the
    // lock is taken on the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 1);

    // An entry must stay one journal line, so the line break inside it becomes a space.
    AppendJournal("COM1", "Connect Password=1234\nsecond", "1234");
    AppendJournal("COM1", "ClearBlock -> 0");
    EXPECT_EQ(ReadJournal("COM1"), "Connect Password=*** second\nClearBlock -> 0\n");

    // Removal takes the journal along with the scale; otherwise a new scale at this address would
    // inherit the old entries.
    EXPECT_TRUE(RemoveScale("COM1"));
    EXPECT_FALSE(ScaleExists("COM1"));
    EXPECT_EQ(ReadJournal("COM1"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 0);
    EXPECT_FALSE(LoadScale("COM1", back));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 0) << "nothing made for no scale";
    // A scale that does not exist gives false, while an address that is not allowed raises an
    // error.
    EXPECT_FALSE(RemoveScale("COM1"));
    EXPECT_THROW(SaveScale("../evil", file), std::runtime_error);
}

// A reader of a large scale (the tool's show) holds the scale's lock only while it reads the
// files, not while it parses them: a writer waits far less than one whole load takes.
TEST_F(ScaleSimFiles, LoadHoldsTheLockOnlyToRead)
{
    TScaleFile file;
    file.Section("scale").Set("kind", "elzab");
    // 40000 sections of six values make parsing long enough to stand out against reading.
    for (int plu = 1; plu <= 40000; ++plu) {
        TSection s{"plu " + std::to_string(plu), {}};
        for (const char* key : {"item", "name1", "name2", "price", "tare", "message"})
            s.values.emplace_back(key, std::to_string(plu * 7));
        file.sections.push_back(std::move(s));
    }
    SaveScale("COM1", file);
    using Clock = std::chrono::steady_clock;
    // One undisturbed load is the yardstick, so the limit below follows the speed of the machine.
    const auto start = Clock::now();
    TScaleFile loaded;
    ASSERT_TRUE(LoadScale("COM1", loaded));
    const auto load = Clock::now() - start;

    std::atomic<bool> stop{false};
    std::thread reader([&] {
        TScaleFile f;
        while (!stop)
            LoadScale("COM1", f);
    });
    // The middle wait of several, so that one late wake-up of a busy machine does not count.
    std::vector<Clock::duration> waits;
    for (int i = 0; i < 11; ++i) {
        // A seventh of a load between requests makes them fall at different points of the reader's
        // work.
        std::this_thread::sleep_for(load / 7);
        // flock belongs to the open file description, so a descriptor opened here conflicts with
        // the reader's lock even within one process. Closing it releases the lock.
        const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto asked = Clock::now();
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        waits.push_back(Clock::now() - asked);
        ::close(fd);
    }
    stop = true;
    reader.join();
    std::sort(waits.begin(), waits.end());
    const auto middle = waits[waits.size() / 2];
    // If one load takes 400 ms, the sixth of the eleven sorted waits must stay under 100 ms.
    EXPECT_LT(middle, load / 4) << "a writer waited "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(middle).count()
                                << " ms; one load takes "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(load).count() << " ms";
}

TEST_F(ScaleSimFiles, SaveCreatesTheFolder)
{
    // The new path lies inside Folder, so TearDown removes it and also restores the variable.
    setenv("TAVREL_SCALES", (Folder + "/deep/er").c_str(), 1);
    SaveScale("COM3", TScaleFile{});
    EXPECT_TRUE(std::filesystem::exists(Folder + "/deep/er/COM3"));
}

TEST(ScaleSim, KindRegistryFindsByName)
{
    RegisterKind(TScaleSimKind{"test-kind", nullptr, nullptr, nullptr, nullptr, nullptr});
    ASSERT_NE(FindKind("test-kind"), nullptr);
    EXPECT_EQ(FindKind("nope"), nullptr);
    RegisterElzabKind();
    const auto names = KindNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "elzab"), names.end());
}
