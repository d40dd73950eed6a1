#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cerrno>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/RtlThreads.h"
#include "platform/win/WinError.h"
#include "platform/win/WinProcess.h"

namespace fs = std::filesystem;

namespace {

class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/winexecXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// Waits (bounded) until a started program has created `path`.
bool WaitForFile(const fs::path& path)
{
    for (int i = 0; i < 5000 && !fs::exists(path); ++i)
        Sleep(1);
    return fs::exists(path);
}

} // namespace

TEST_F(WinExecTest, ArgumentsArriveWhole)
{
    // Through a shell this would make the files "a" and "b" and run "c"; as one argument it
    // names one file.
    const std::string arg = dir + "/a b;c";
    const pid_t pid = WinExecPid({"touch", arg}, SW_SHOWMINNOACTIVE);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(arg));
    EXPECT_FALSE(fs::exists(dir + "/a"));
    EXPECT_FALSE(fs::exists(dir + "/b"));
}

TEST_F(WinExecTest, TheProgramStartsWithNoSignalBlocked)
{
    // The caller holds its stop signals blocked (as the adapter does in every thread).
    sigset_t stops, old;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &old), 0);
    const std::string out = dir + "/mask";
    // cp copies its own status (a shell would set its own mask first).
    const pid_t pid = WinExecPid({"cp", "/proc/self/status", out}, SW_SHOW);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line) && line.rfind("SigBlk:", 0) != 0) {
    }
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
}

TEST_F(WinExecTest, SuccessAnswersAbove31)
{
    const std::string target = dir + "/done";
    EXPECT_GT(WinExec({"touch", target}, SW_SHOWNORMAL), 31u);
    EXPECT_TRUE(WaitForFile(target));
}

TEST_F(WinExecTest, FailuresAnswerAnErrorCodeBelow32)
{
    SetLastError(0);
    EXPECT_EQ(WinExec({"no-such-program-tavrel"}, SW_SHOW), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), uint32_t(ENOENT));
    EXPECT_EQ(WinExec({dir + "/missing/prog"}, SW_SHOW), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec({}, SW_SHOW), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec({dir}, SW_SHOW), ERROR_ACCESS_DENIED); // a folder is not a program
    EXPECT_EQ(WinExecPid({"no-such-program-tavrel"}, SW_SHOW), -1);
}

TEST(WinError, LastErrorIsPerThreadAndHasSystemText)
{
    SetLastError(ENOENT);
    std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
    EXPECT_EQ(GetLastError(), uint32_t(ENOENT));
    EXPECT_EQ(FormatSystemMessage(ENOENT), "No such file or directory");
    EXPECT_FALSE(FormatSystemMessage(999999).empty());
}

TEST(ExitProcessDeathTest, FlushesStdioAndExitsWithTheCode)
{
    EXPECT_EXIT(
        {
            std::printf("pending");
            std::fprintf(stderr, "buffered-text");
            ExitProcess(7);
        },
        ::testing::ExitedWithCode(7), "buffered-text");
}
