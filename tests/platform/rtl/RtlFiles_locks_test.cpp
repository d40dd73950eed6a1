// Who keeps a file's flock: only processes whose own open files hold it are named, with names
// fit for a one-line cp1250 message, and a lock whose keeper cannot be seen names nobody.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/rtl/LockKeepers.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"

namespace {

// A name on disk or of a process (UTF-8) from a u8 literal; plain literals here are cp1250.
std::string Os(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string UserName()
{
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_name : std::to_string(::getuid());
}

struct TKeepCase {
    const char* name;
    TLockKeepers::TWay way;
    int children;
    /// The holders' text with "{1}", "{2}", ... for the keepers' pids and "{user}" for this user;
    /// "" when nobody may be named.
    std::string text;
};

void PrintTo(const TKeepCase& c, std::ostream* os) { *os << c.name; }

class LockKeepersCase : public testing::TestWithParam<TKeepCase> {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/tavrel-locks-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        Folder = dir;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    std::string Folder;
};

std::string Filled(std::string text, const std::vector<int>& pids)
{
    for (size_t i = 0; i < pids.size(); ++i)
        for (size_t at; (at = text.find("{" + std::to_string(i + 1) + "}")) != std::string::npos;)
            text.replace(at, 3, std::to_string(pids[i]));
    for (size_t at; (at = text.find("{user}")) != std::string::npos;)
        text.replace(at, 6, UserName());
    return text;
}

} // namespace

// The keepers are the processes whose open files hold the lock, whoever took it: the child that
// keeps it after its taker ended, every process sharing it (the first few named), and nobody
// when no process's files hold it. A name with a control character and UTF-8 letters comes out
// as one cp1250 line.
TEST_P(LockKeepersCase, NamesOnlyWhoKeepsTheLock)
{
    const TKeepCase& c = GetParam();
    const TLockKeepers keepers(Folder, c.way, Os(u8"trzy\rma\u0142"), c.children);
    ASSERT_TRUE(keepers.Ready());
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TScopeExit closing([&] { ::close(fd); });
    ASSERT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0) << "the keepers do not hold the lock";
    const TLockHolders found = FindLockHolders(fd);
    EXPECT_TRUE(found.locked);
    EXPECT_EQ(LockHolderText(found), Filled(c.text, keepers.Pids()));
    for (const TLockHolder& holder : found.holders)
        EXPECT_TRUE(holder.write);
}

const TKeepCase KeepCases[] = {
    {"Taker", TLockKeepers::Taker, 1, "process {1} (trzy?mał) of user {user}"},
    {"ChildOfAnEndedTaker", TLockKeepers::ChildOfEndedTaker, 1, "process {1} (trzy?mał) of user {user}"},
    {"TakerAndAChild", TLockKeepers::TakerAndChildren, 1,
     "2 processes: process {1} (trzy?mał) of user {user}, process {2} (trzy?mał) of user {user}"},
    {"ManyKeepers", TLockKeepers::TakerAndChildren, 4,
     "5 processes: process {1} (trzy?mał) of user {user}, process {2} (trzy?mał) of user {user}, process {3} "
     "(trzy?mał) of user {user} and 2 more"},
    {"NoProcessHoldsIt", TLockKeepers::InFlight, 1, ""},
};

INSTANTIATE_TEST_SUITE_P(Ways, LockKeepersCase, testing::ValuesIn(KeepCases),
                         [](const testing::TestParamInfo<TKeepCase>& info) { return std::string(info.param.name); });

// The sentences of a wait that did not get the lock: a keeper that cannot be told is said to be
// unknown; several keepers are counted.
TEST(LockWaitText, SaysWhoHoldsTheLockOrThatItIsNotKnown)
{
    TLockHolders none;
    none.locked = true;
    EXPECT_EQ(LockWaitText(TLockWait::Busy, none, 10000),
              "another process holds its lock (waited 10 s), which one is not known");
    TLockHolders two = none;
    two.holders = {{10, true, "joe", "flock"}, {11, true, "joe", "sleep"}};
    two.count = 2;
    EXPECT_EQ(LockWaitText(TLockWait::Busy, two, 250),
              "other processes hold its lock (waited 250 ms): 2 processes: process 10 (flock) of user joe, process 11 "
              "(sleep) of user joe");
    RequestProcessStop("SIGTERM");
    EXPECT_EQ(LockWaitText(TLockWait::Stopped, none, 10000),
              "stopped by SIGTERM while waiting for its lock, which another process holds (which one is not known)");
    EXPECT_EQ(LockWaitText(TLockWait::Stopped, two, 10000),
              "stopped by SIGTERM while waiting for its lock, which 2 processes: process 10 (flock) of user joe, "
              "process 11 (sleep) of user joe hold");
}
