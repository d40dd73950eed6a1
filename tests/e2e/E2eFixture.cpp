/*
 * Starts the adapter as a child process with a controlled environment, folder and signal state,
 * waits for it with a time limit, and gives tests the files and log text to compare. A test's
 * SetUp builds a fresh folder tree, Params writes the settings, and Run or Start passes the
 * driver, mode and operation folder on to StartAdapter. Each process id StartAdapter returns is
 * then reaped through WaitAdapter, by RunAdapter or by the test itself.
 */
#include "tests/e2e/E2eFixture.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

extern char** environ;

namespace e2e {

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one has to check that it exists.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes can be read by another
// process once this returns. The parent folder must already exist.
void WriteFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {

std::string NameOf(const std::string& assignment)
{
    return assignment.substr(0, assignment.find('='));
}

// `attr` initialised to start a program with every signal at its default and none blocked,
// except the signals of `ignored`, which keep what this process has for them.
void DefaultSignals(posix_spawnattr_t& attr, const std::vector<int>& ignored)
{
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    // These are the standard signals. SIGKILL and SIGSTOP are left out because their action cannot
    // be changed.
    for (int signal = 1; signal < 32; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP &&
            std::find(ignored.begin(), ignored.end(), signal) == ignored.end())
            sigaddset(&defaults, signal);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags posix_spawn would disregard both signal sets stored above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

} // namespace

TRun RunAdapter(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& extra,
                bool noDisplay, const std::string& program, const std::vector<int>& ignored)
{
    const int pid = StartAdapter(args, cwd, extra, noDisplay, program, ignored);
    // A run that did not start keeps status -1, which no exit status (0 to 255) can equal.
    return pid < 0 ? TRun{} : WaitAdapter(pid);
}

int StartAdapter(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& extra,
                 bool noDisplay, const std::string& program, const std::vector<int>& ignored)
{
    // fontconfig's caches live as long as the process; not the adapter's leaks.
    std::vector<std::string> env{"LSAN_OPTIONS=suppressions=" + std::string(TAVREL_SOURCE_DIR) + "/tests/lsan.supp"};
    if (!noDisplay)
        env.push_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> overridden;
    // An inherited variable of the same name is dropped below, so the child sees the value set
    // here: "TAVREL_SCALES=/tmp/x" puts "TAVREL_SCALES" on the list.
    for (const std::string& e : env)
        overridden.push_back(NameOf(e));
    // Listed even with noDisplay, when nothing is set in its place, so that a choice made in the
    // calling shell does not reach the adapter.
    overridden.push_back("QT_QPA_PLATFORM");
    // A window that stays open after its run must close by itself offscreen, without the
    // operator's setting.
    overridden.push_back("TAVREL_AUTOCLOSE_MS");
    if (noDisplay) {
        overridden.push_back("DISPLAY");
        overridden.push_back("WAYLAND_DISPLAY");
    }
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (std::find(overridden.begin(), overridden.end(), NameOf(s)) == overridden.end())
            env.push_back(s);
    }

    std::vector<std::string> argv{std::string(TAVREL_BIN_DIR) + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers lead into the strings of argv and env, so both vectors must be complete by now:
    // adding to them later could move the strings.
    std::vector<char*> cargv, cenv;
    for (auto& s : argv)
        cargv.push_back(s.data());
    cargv.push_back(nullptr);
    for (auto& s : env)
        cenv.push_back(s.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child only; this process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    DefaultSignals(attr, ignored);
    // The signals of `ignored` are ignored here while the adapter is started, which it inherits.
    std::vector<struct sigaction> kept(ignored.size());
    // An ignored signal stays ignored across exec, while a handler would be reset to the default.
    // DefaultSignals leaves these signals out of its set for the same reason.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (size_t i = 0; i < ignored.size(); ++i)
        sigaction(ignored[i], &ignore, &kept[i]);
    pid_t pid = -1;
    // The error comes back as the return value, and pid is meaningful only when that is 0.
    const int rc = posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    for (size_t i = 0; i < ignored.size(); ++i)
        sigaction(ignored[i], &kept[i], nullptr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

TRun WaitAdapter(int pid)
{
    TRun run;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int wstatus = 0;
    // WNOHANG makes waitpid answer 0 while the child still runs, so the time limit is checked
    // about every 10 ms.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays. The early return leaves status at -1
            // and signal at 0; only timedOut tells of the kill.
            waitpid(pid, &wstatus, 0);
            run.timedOut = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        run.signal = WTERMSIG(wstatus);
    return run;
}

std::string PluLine(const TPlu& p)
{
    // The one price fills four price fields in a row. TPlu(1, "101").Name("Towar 1") begins
    // "PLU;1;1;101;Towar 1;100;100;100;100;23;1;F;". Values go in unescaped, so a ";" in one would
    // shift the fields after it.
    const std::string& c = p.cena;
    return "PLU;" + std::to_string(p.plu) + ";" + std::to_string(p.koldod) + ";" + p.kod + ";" + p.nazwa + ";" + c +
           ";" + c + ";" + c + ";" + c + ";23;1;" + (p.wazony ? "T" : "F") + ";0;F;F;T;0;;1;" + p.status + ";" +
           p.opis1 + ";;;;0;;;;;0;2300;" + p.nazwaPelna + ";0;\r\n";
}

std::string RunLogBody(const fs::path& logFolder)
{
    std::vector<fs::path> logs;
    if (fs::exists(logFolder))
        for (const auto& e : fs::directory_iterator(logFolder))
            logs.push_back(e.path());
    if (logs.size() != 1)
        return "<no log>";
    const std::string log = ReadFile(logs[0]);
    const size_t headerEnd = log.find("\r\n");
    // The header holds the time of the run, so it is checked by its form and cut off; what remains
    // can be compared exactly.
    if (headerEnd == std::string::npos ||
        !std::regex_match(log.substr(0, headerEnd),
                          std::regex(R"(--- \[KOMUNIKACJA Z DNIA: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ---)")))
        return "<bad header>";
    return log.substr(headerEnd + 2);
}

void E2eTest::SetUp()
{
    // mkdtemp writes the unique name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/tavrel_e2eXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    tmp = tmpl;
    op = tmp / "op";
    scales = tmp / "scales";
    // Copies the files directly in the fixture folder, not its subfolders. The scales folder is
    // only named here, not created.
    fs::copy(fs::path(TAVREL_SOURCE_DIR) / "tests/e2e/fixtures/operation", op);
    setenv("TAVREL_SCALES", scales.c_str(), 1);
}

void E2eTest::TearDown()
{
    fs::remove_all(tmp);
}

void E2eTest::Params(const std::string& settings)
{
    // Replaces the params.ini copied from the fixture, so settings must hold whatever else the
    // driver needs.
    WriteFile(op / "params.ini", "DirProgramu=" + op.string() + "/\r\nDirKasy=" + op.string() + "/\r\n" + settings);
}

int E2eTest::Start(const std::string& driver, int mode, const std::vector<std::string>& env)
{
    std::vector<std::string> all{"TAVREL_SCALES=" + scales.string()};
    all.insert(all.end(), env.begin(), env.end());
    // The current value of op is used, so a test can point op at another folder between calls and
    // have several adapters running at once.
    return StartAdapter({"-driver=" + driver, "-mode=" + std::to_string(mode), "-dir=" + op.string() + "/"}, op, all,
                        false, adapter, ignoredSignals);
}

int E2eTest::Run(const std::string& driver, int mode, const std::vector<std::string>& env)
{
    std::vector<std::string> all{"TAVREL_SCALES=" + scales.string()};
    all.insert(all.end(), env.begin(), env.end());
    const TRun run =
        RunAdapter({"-driver=" + driver, "-mode=" + std::to_string(mode), "-dir=" + op.string() + "/"}, op, all, false,
                   adapter, ignoredSignals);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
    // status is returned even after a failed check.
    EXPECT_FALSE(run.timedOut) << "the adapter did not end";
    EXPECT_NE(OpFile("result.dat"), "Nieznany sterownik\r\n") << "the adapter has no driver " << driver;
    return run.status;
}

} // namespace e2e
