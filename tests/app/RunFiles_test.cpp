#include "app/RunFiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <filesystem>

#include "tests/FailingSync.h"
#include "tests/app/AppTestFiles.h"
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

// result.dat replaces an older one whole; when it cannot be written the older one goes, so that
// an earlier success never stands for this run.
TEST(WriteResult, ReplacesOrRemovesTheOldResult)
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

    // Past a file-size limit the new result cannot be written: the older one is removed.
    WriteBytes(dir / "result.dat", "\r\n");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 4;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WriteResult(dir.Path(), "Błąd zapisu", error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    // The file and the cause are named (EFBIG).
    EXPECT_EQ(error, "Nie można zapisać wyniku do pliku \"" + dir / "result.dat" + "\": " + FormatSystemMessage(EFBIG));
    EXPECT_FALSE(Exists(dir / "result.dat"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0) << "no new file is left";
}

// A folder that refuses its sync once the new result has its name: the result stands and counts
// as written (the run's exit code goes by it).
TEST(WriteResult, StandsWhenOnlyTheFolderSyncFails)
{
    TScratchDir dir;
    WriteBytes(dir / "result.dat", "\r\n");
    FailingSync::FailOn(dir.Path(), EIO, 0);
    AnsiString error;
    const bool written = WriteResult(dir.Path(), "Błąd", error);
    FailingSync::Stop();
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(ReadBytes(dir / "result.dat"), "Błąd\r\n");
}
