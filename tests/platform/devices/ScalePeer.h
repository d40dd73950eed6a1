#pragma once
// A scale device in a process of its own (tests/hooks/ScalePeer.cpp, built as tavrel-scale-peer),
// with its stdin and stdout on pipes: the test reads what it tells and lets it go on.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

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
    /// Everything the peer tells until it ends (or says nothing for a minute).
    std::string Rest()
    {
        std::string all;
        for (char c; (c = Next()) != 0;)
            all += c;
        return all;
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
