#pragma once
// A print spooler of one test's own: scripts/start-cups.sh started in a folder of its own, so the
// test may stop it and start it again without touching the scheduler other tests share. While it
// lives, this process's libcups talks to it.

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

/// In a test body: the test fails under CI, and is skipped elsewhere, when `spooler` (a
/// TPrivateSpooler) did not start.
#define REQUIRE_PRIVATE_SPOOLER(spooler)                                                                     \
    do {                                                                                                     \
        if (!(spooler).Started()) {                                                                          \
            if (getenv("CI"))                                                                                \
                FAIL() << "a print spooler of the test's own did not start (scripts/start-cups.sh)";         \
            GTEST_SKIP() << "CUPS is not installed";                                                         \
        }                                                                                                    \
    } while (0)

class TPrivateSpooler {
public:
    TPrivateSpooler()
    {
        char dir[] = "/tmp/tavrel-cups-own-XXXXXX";
        if (!mkdtemp(dir))
            return;
        FDir = dir;
        const std::string command = "TAVREL_CUPS_DIR='" + FDir + "' bash '" TAVREL_SOURCE_DIR
                                    "/scripts/start-cups.sh'";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        if (out.find("CUPS_SERVER") == std::string::npos)
            return;
        const char* old = getenv("CUPS_SERVER");
        FOldServer = old ? old : "";
        FHadServer = old != nullptr;
        cupsSetServer(Socket().c_str());
        FStarted = true;
    }
    ~TPrivateSpooler()
    {
        if (FStarted) {
            Stop();
            cupsSetServer(FHadServer ? FOldServer.c_str() : nullptr);
        }
        if (!FDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(FDir, ec);
        }
    }
    bool Started() const { return FStarted; }
    std::string Socket() const { return FDir + "/cups.sock"; }

    /// The scheduler that Restart started (0 when none runs): the test may stop, resume or kill it.
    pid_t Scheduler() const { return FChild; }
    /// Ends the scheduler and waits until its socket no longer answers.
    void Stop()
    {
        if (FChild > 0) {
            kill(FChild, SIGTERM);
            kill(FChild, SIGCONT); // a stopped scheduler takes its TERM once it runs again
            waitpid(FChild, nullptr, 0);
            FChild = 0;
        } else if (const pid_t pid = ScriptPid(); pid > 0) {
            // Not our child: wait until it has gone, since on its way out it removes the socket
            // file, which may by then be the next scheduler's.
            kill(pid, SIGTERM);
            WaitUntil([pid] { return kill(pid, 0) != 0; });
        }
        WaitUntil([this] { return !Answers(); });
    }
    /// Starts the scheduler again on its folder (spool, queues and jobs kept), with `AConfig`
    /// lines added to its configuration; true once it answers.
    bool Restart(const std::string& AConfig = "")
    {
        Stop();
        if (!AConfig.empty())
            std::ofstream(FDir + "/cupsd.conf", std::ios::app) << AConfig << "\n";
        std::vector<std::string> args { "/usr/sbin/cupsd", "-f", "-c", FDir + "/cupsd.conf", "-s",
            FDir + "/cups-files.conf" };
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FChild, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        return WaitUntil([this] { return Answers(); });
    }
    /// The ids of the jobs on `AQueue` that have not ended.
    std::vector<int> ActiveJobs(const char* AQueue) const
    {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, AQueue, 0, CUPS_WHICHJOBS_ACTIVE);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(jobs[i].id);
        cupsFreeJobs(n, jobs);
        return ids;
    }

private:
    pid_t ScriptPid() const
    {
        std::ifstream in(FDir + "/cupsd.pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    bool Answers() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        const std::string path = Socket();
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    template <class Done> static bool WaitUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }

    std::string FDir;
    std::string FOldServer;
    bool FHadServer = false;
    bool FStarted = false;
    pid_t FChild = 0;
};
