// A fold and a commit of two processes meeting on one simulated scale: the commit made while
// another link folds the scale is kept. The devices run in processes of their own
// (tests/hooks/ScalePeer.cpp), whose fold stops between putting the new scale file in place and
// removing the record it took in, for as long as the test wants.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/ParamName.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

using namespace ScaleSim;

// A peer device process with its stdin and stdout on pipes.
class TPeer {
public:
    explicit TPeer(std::vector<std::string> args)
    {
        const std::string program = std::string(TAVREL_BIN_DIR) + "/tavrel-scale-peer";
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }
    ~TPeer()
    {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
        ::close(FIn);
        ::close(FOut);
    }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    /// The next byte the peer tells, 0 when it ended without one (or said nothing for a minute).
    char Next()
    {
        pollfd p{FOut, POLLIN, 0};
        char c = 0;
        int rc;
        while ((rc = ::poll(&p, 1, 60000)) < 0 && errno == EINTR) {
        }
        return rc == 1 && ::read(FOut, &c, 1) == 1 ? c : 0;
    }
    /// The next byte that is not a lock wait.
    char NextBut(char skipped)
    {
        char c;
        while ((c = Next()) == skipped) {
        }
        return c;
    }
    void Go() { [[maybe_unused]] const ssize_t n = ::write(FIn, "g", 1); }
    /// The exit code, -1 when it did not exit.
    int Wait()
    {
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FEnded = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    bool FEnded = false;
};

struct TFoldCase {
    const char* name;
    const char* kind;     // the peer's device
    const char* address;  // the scale file
};

void PrintTo(const TFoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaleLinkFold : public TScalesFolderTest, public ::testing::WithParamInterface<TFoldCase> {
protected:
    void MakeScale()
    {
        if (std::string(GetParam().kind) == "elzab") {
            SaveScale("COM1", TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100\ndesc-capacity=50\n"));
            return;
        }
        RegisterEpelsaKind();
        std::string out;
        ASSERT_EQ(FindKind("epelsa")->add("10.0.0.5:3001", {"--sections", "1", "--plu-capacity", "10"}, out), 0)
            << out;
    }
};

// The second device links while the first one's fold has put the new scale file in place and
// not yet removed the record: its PLU must reach the scale, not the record the fold removes.
TEST_P(ScaleLinkFold, CommitDuringAFoldIsKept)
{
    MakeScale();
    TPeer fold({"fold", GetParam().kind, "1"});
    ASSERT_EQ(fold.Next(), 'P') << "the fold did not reach the removal of its record";
    TPeer commit({"commit", GetParam().kind, "2"});
    // Either it waits for the scale's lock ('W') or it commits at once ('C') while the fold
    // still has to remove the record.
    const char first = commit.Next();
    ASSERT_TRUE(first == 'W' || first == 'C') << int(first);
    fold.Go();
    EXPECT_EQ(fold.Wait(), 0);
    EXPECT_EQ(first == 'C' ? 'C' : commit.NextBut('W'), 'C');
    commit.Go();
    EXPECT_EQ(commit.Wait(), 0);

    TScaleFile file;
    ASSERT_TRUE(LoadScale(GetParam().address, file));
    EXPECT_NE(file.Find("plu 1"), nullptr) << file.Format();
    EXPECT_NE(file.Find("plu 2"), nullptr) << file.Format();
    EXPECT_FALSE(std::filesystem::exists(ChangesFilePath(GetParam().address)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScaleLinkFold,
                         ::testing::Values(TFoldCase{"Elzab", "elzab", "COM1"},
                                           TFoldCase{"Epelsa", "epelsa", "10.0.0.5_3001"}),
                         ParamNames([](const TFoldCase& c) { return c.name; }));

}  // namespace
