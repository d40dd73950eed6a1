#pragma once
// Real X input for the tests that run under Xvfb (scripts/xvfb-real-input.sh): only with
// TAVREL_XVFB_INPUT=1 under an X server. Keys and clicks come from xdotool through the X server,
// the way a user's do; xprop and xdotool read what the server shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ui/UiApplication.h"

extern char** environ;

/// True when the tests drive a real display: TAVREL_XVFB_INPUT=1 and an X server.
inline bool RealDisplay()
{
    const char* on = std::getenv("TAVREL_XVFB_INPUT");
    return on && std::string(on) == "1" && !Application()->Offscreen();
}

#define SKIP_WITHOUT_DISPLAY()                                                                     \
    if (!RealDisplay())                                                                            \
    GTEST_SKIP() << "set TAVREL_XVFB_INPUT=1 and run under an X server (scripts/xvfb-real-input.sh)"

/// Runs xdotool with `args` and waits for it: the events it sends wait in the X server's queue
/// until the program reads them.
inline void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

/// Runs the event loop until `done` holds, at most `ms` milliseconds; answers `done()`.
template <class Done> bool WaitFor(Done done, int ms = 3000)
{
    for (int waited = 0; !done() && waited < ms; waited += 20)
        Application()->ProcessMessagesFor(20);
    return done();
}

/// Runs `args` and answers what it wrote to its standard output ("" when it failed).
inline std::string Output(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

/// The X window whose title matches `title` (a regular expression), as xdotool names it; "" when none.
inline std::string WindowNamed(const std::string& title)
{
    const std::string out = Output({"xdotool", "search", "--name", title});
    return out.substr(0, out.find('\n'));
}

/// True when a window manager keeps window `id` minimised (WM_STATE Iconic).
inline bool Minimised(const std::string& id)
{
    return Output({"xprop", "-id", id, "WM_STATE"}).find("Iconic") != std::string::npos;
}

/// True when a window manager runs on the display (it names itself on the root window).
inline bool WindowManagerRuns()
{
    return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
}
