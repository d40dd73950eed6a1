#include "app/RunFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <functional>

#include "tests/FailingSync.h"
#include "tests/FileSizeLimit.h"
#include "tests/ParamName.h"
#include "tests/app/AppTestFiles.h"
#include "app/Ltools_result.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/win/WinError.h"

namespace {

// The run log's text after its header line.
std::string LogBody(const std::string& folder)
{
    std::vector<std::filesystem::path> logs;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        logs.push_back(e.path());
    if (logs.size() != 1)
        return "<" + std::to_string(logs.size()) + " logs>";
    const std::string log = ReadBytes(logs[0].string());
    return log.substr(log.find("\r\n") + 2);
}

} // namespace

// The log holds the lines as the window received them: an update replaces the last line (or
// adds the first), a text past 100 characters is written whole before its status.
TEST(TRunLog, HoldsTheLinesAsReceived)
{
    TScratchDir dir;
    TRunLog log;
    log.UpdateLast("Łączenie", "0 %");
    log.UpdateLast("Łączenie", "OK");
    log.Add(std::string(104, 'x'), "12");
    log.Add("Zapis", "");
    log.Write(dir.Path(), "Podczas operacji 'Eksport' wystąpił błąd:\r\nbrak");
    EXPECT_EQ(LogBody(dir / "Log"), "Łączenie" + std::string(92, ' ') + "OK" + std::string(13, ' ') + "\r\n" +
                                         std::string(104, 'x') + "12" + std::string(13, ' ') + "\r\n" + "Zapis" +
                                         std::string(95 + 15, ' ') + "\r\n" +
                                         "Podczas operacji 'Eksport' wystąpił błąd:\r\nbrak\r\n");
}

// result.dat replaces an older one whole, keeping its permissions. The "not finished" result that
// cannot be written takes an earlier result with it, so that an earlier success never stands for
// this run; a final result that cannot be written leaves the "not finished" one standing.
TEST(WriteResult, ReplacesTheOldResultAndTellsWhenItCannot)
{
    TScratchDir dir;
    WriteBytes(dir / "result.dat", "\r\n");
    ASSERT_EQ(::chmod((dir / "result.dat").c_str(), 0640), 0);
    AnsiString error;
    EXPECT_TRUE(WriteResult(dir.Path(), "Błąd", error));
    EXPECT_EQ(ReadBytes(dir / "result.dat"), "Błąd\r\n");
    struct stat st;
    ASSERT_EQ(::stat((dir / "result.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the back office's permissions stay";

    // Past a file-size limit no result can be written.
    WriteBytes(dir / "result.dat", "\r\n");
    bool started = true;
    {
        const TFileSizeLimit limit(4);
        started = WriteUnfinishedResult(dir.Path(), error);
    }
    EXPECT_TRUE(started) << "nothing stands for the run";
    // The file and the cause are named (EFBIG).
    EXPECT_EQ(error, "Nie można zapisać wyniku do pliku \"" + dir / "result.dat" + "\": " + FormatSystemMessage(EFBIG));
    EXPECT_FALSE(Exists(dir / "result.dat"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0) << "no new file is left";

    ASSERT_TRUE(WriteUnfinishedResult(dir.Path(), error));
    bool written = true;
    {
        const TFileSizeLimit limit(ReadBytes(dir / "result.dat").size());
        written = WriteResult(dir.Path(), std::string(200, 'x'), error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(dir / "result.dat"), std::string(UnfinishedRunText) + "\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no new file is left";
}

namespace {

// One writer of a replaced file and what it answers: false for a failure it reports (an answer
// of false or an exception).
struct TCallerCase {
    const char* name;
    const char* file; ///< the file written, in the folder; "" for the run log (Log/)
    std::function<bool(const std::string& dir)> write;
    std::string contents;
};

bool Raises(const std::function<void()>& f)
{
    try {
        f();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

const TCallerCase CallerCases[] = {
    {"ResultDat", "result.dat",
     [](const std::string& dir) {
         AnsiString error;
         return WriteResult(dir, "Błąd", error);
     },
     "Błąd\r\n"},
    {"WynikExp", "wynik.exp",
     [](const std::string& dir) {
         return !Raises([&] {
             TLResultFile file(dir + "wynik.exp");
             file.Write("PLU;1;1;101;DOD\r\n");
             file.Commit();
         });
     },
     "PLU;1;1;101;DOD\r\n"},
    {"StringList", "lista.txt",
     [](const std::string& dir) {
         TStringList list;
         list.Add("a");
         list.Add("b");
         return !Raises([&] { TMFile::WriteStringsToFile(dir + "lista.txt", &list, 0); });
     },
     "a\r\nb\r\n"},
    {"RunLog", "",
     [](const std::string& dir) {
         TRunLog log;
         log.Add("Zapis", "OK");
         log.Write(dir, "");
         return true;
     },
     "Zapis"},
};

void PrintTo(const TCallerCase& c, std::ostream* os) { *os << c.name; }

class FileReplacementCallers : public testing::TestWithParam<TCallerCase> {};

} // namespace

// A new file that took its target's place when only the folder's sync failed counts as written
// by every writer: the file holds the new contents, the writer answers success, and the sync's
// failure is kept for the run log, naming the file.
TEST_P(FileReplacementCallers, TakeANewFileInPlaceAsWrittenAndTellTheSync)
{
    const TCallerCase& c = GetParam();
    TScratchDir dir;
    std::string folder = dir.Path();
    if (*c.file == '\0') {
        folder += "Log/";
        std::filesystem::create_directory(folder);
    } else {
        WriteBytes(folder + c.file, "stare\r\n");
    }
    TakeFileWarnings();
    FailingSync::FailOn(folder, EIO, 0);
    const bool written = c.write(dir.Path());
    FailingSync::Stop();
    const std::vector<TFileWarning> warnings = TakeFileWarnings();

    EXPECT_TRUE(written);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << "no new file is left beside it";
    EXPECT_NE(ReadBytes(files[0]).find(c.contents), std::string::npos) << ReadBytes(files[0]);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, TFileWarning::NotSynced);
    EXPECT_EQ(warnings[0].osName, files[0].string());
    EXPECT_EQ(warnings[0].error, EIO);
}

INSTANTIATE_TEST_SUITE_P(Writers, FileReplacementCallers, testing::ValuesIn(CallerCases),
                         ParamNames([](const TCallerCase& c) { return c.name; }));

// The run log tells what a replacement could not do although its file is in use, after the
// progress lines and before the error paragraph, which ends the log.
TEST(TRunLog, TellsTheFileWarnings)
{
    TScratchDir dir;
    WriteBytes(dir / "result.dat", "\r\n");
    TakeFileWarnings();
    FailingSync::FailOn(dir.Path(), EIO, 0);
    AnsiString error;
    ASSERT_TRUE(WriteResult(dir.Path(), "Błąd", error));
    FailingSync::Stop();
    TRunLog log;
    log.Add("Zapis", "OK");
    log.Write(dir.Path(), "Podczas operacji 'Eksport' wystąpił błąd:\r\nBłąd");
    EXPECT_EQ(LogBody(dir / "Log"), "Zapis" + std::string(95, ' ') + "OK" + std::string(13, ' ') + "\r\n" +
                                         "Plik \"" + dir / "result.dat" +
                                         "\" zapisano, lecz nie można go utrwalić na dysku: " +
                                         FormatSystemMessage(EIO) + "\r\n" +
                                         "Podczas operacji 'Eksport' wystąpił błąd:\r\nBłąd\r\n");
}

// A user who is neither the owner of result.dat nor in its group cannot give the new result.dat
// either: the run log names the file and the cause of each, so that whoever cannot read the new
// file learns why.
TEST(TRunLog, TellsAnOwnerAndGroupThatCouldNotBeKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user and group takes root to make";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TScratchDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    WriteBytes(dir / "result.dat", "\r\n");
    ASSERT_EQ(::chown((dir / "result.dat").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((dir / "result.dat").c_str(), 0666), 0);

    TakeFileWarnings();
    // The run as an ordinary user: a child that has given up root.
    const pid_t child = ::fork();
    if (child == 0) {
        AnsiString error;
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0
                        && ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0
                        && WriteResult(dir.Path(), "", error);
        TRunLog().Write(dir.Path(), "");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st;
    ASSERT_EQ(::stat((dir / "result.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    const std::string file = "\"" + dir / "result.dat" + "\": " + FormatSystemMessage(EPERM);
    EXPECT_EQ(LogBody(dir / "Log"), "Nie można zachować właściciela pliku " + file + "\r\n" +
                                         "Nie można zachować grupy pliku " + file + "\r\n");
}

// Every run log has a new name, so a killed run's new log file is looked for among the run logs:
// one that no process holds goes with the next run log, one a writer holds stays.
TEST(TRunLog, RemovesTheNewFilesOfKilledRuns)
{
    TScratchDir dir;
    const std::string logs = dir / "Log/";
    std::filesystem::create_directory(logs);
    const std::string left = TemporaryNameBeside(logs + "log_20261218120000000.log");
    const std::string held = TemporaryNameBeside(logs + "log_20261218120500000.log");
    const std::string other = TemporaryNameBeside(logs + "notatka.txt");
    for (const std::string& name : {left, held, other})
        WriteBytes(name, "--- [KOMUNIKACJA");
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    TRunLog().Write(dir.Path(), "");
    ::close(lock);
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(held));
    EXPECT_TRUE(Exists(other)) << "not a run log's";
}
