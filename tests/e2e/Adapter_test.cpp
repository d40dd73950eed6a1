// The built adapter run as the back office runs it: on a copy of a fixture folder, offscreen,
// its files and exit code checked byte for byte.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A window that stays open closes itself this long after its run (the adapter's test hook).
constexpr const char* AutoCloseMs = "100";

struct TRun {
    int status = -1; ///< the exit status (8 bits: 1001 arrives as 233, 1002 as 234)
    bool timedOut = false;
};

// Runs the adapter with `args` in `cwd`; kills it after 60 s. With `noDisplay` the adapter gets
// no display and no platform choice at all.
TRun RunAdapter(const std::vector<std::string>& args, const fs::path& cwd, bool noDisplay = false)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (!s.starts_with("QT_QPA_PLATFORM=") && !s.starts_with("TAVREL_AUTOCLOSE_MS=") &&
            !s.starts_with("LSAN_OPTIONS=") && !(noDisplay && (s.starts_with("DISPLAY=") || s.starts_with("WAYLAND_DISPLAY="))))
            env.push_back(s);
    }
    if (!noDisplay)
        env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("TAVREL_AUTOCLOSE_MS=") + AutoCloseMs);
    // fontconfig's caches live as long as the process; they are not the adapter's leaks.
    const fs::path supp = cwd.parent_path() / "lsan.supp";
    std::ofstream(supp) << "leak:libfontconfig.so\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + supp.string());

    std::vector<std::string> argv{std::string(TAVREL_BIN_DIR) + "/tavrel-adapter"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& s : argv)
        cargv.push_back(s.data());
    cargv.push_back(nullptr);
    for (auto& s : env)
        cenv.push_back(s.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    TRun run;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            run.timedOut = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    return run;
}

struct TCase {
    const char* name;
    std::vector<std::string> args; ///< "{op}" stands for the operation folder (no trailing "/")
    const char* removeFile;        ///< a file of the fixture taken away first, or null
    int exitCode;
    const char* resultDat;          ///< where result.dat lands, relative to the temp folder
    const char* resultText;
    const char* logFolder;          ///< the run log's folder, relative to the temp folder; null: none
    std::vector<std::string> logLines; ///< the lines after the header
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

const std::string NoDriver = "Nieznany sterownik";

std::vector<std::string> ErrorLines(const std::string& mode)
{
    return {"Podczas operacji '" + mode + "' wystąpił błąd:", NoDriver};
}

const TCase Cases[] = {
    {"UnknownDriver", {"-driver=wgmedus", "-mode=-2", "-dir={op}/"}, nullptr, 1001, "op/result.dat",
     "Nieznany sterownik\r\n", "op/Log", ErrorLines("Eksport")},
    {"NoParamsIni", {"-driver=wgelzabeco", "-mode=-2", "-dir={op}/"}, "params.ini", 1001, "op/result.dat",
     "Nieznany sterownik\r\n", "op/Log", ErrorLines("Eksport")},
    {"NoBarcodesIni", {"-driver=wgepels", "-mode=-5", "-dir={op}/"}, "barcodes.ini", 1001, "op/result.dat",
     "Nieznany sterownik\r\n", "op/Log", ErrorLines("Eksport automatyczny")},
    // A missing mode counts as 0, which no scale driver carries out.
    {"MissingMode", {"-driver=wgelzabeco", "-dir={op}/"}, nullptr, 1002, "op/result.dat",
     "Operacja nie jest wspierana\r\n", "op/Log",
     {"Podczas operacji 'Nieznana' wystąpił błąd:", "Operacja nie jest wspierana"}},
    {"KeysInCapitals", {"-DRIVER=wgmedus", "-Mode=-1", "-DIR={op}/"}, nullptr, 1001, "op/result.dat",
     "Nieznany sterownik\r\n", "op/Log", ErrorLines("Test połączenia")},
    // The folder is a plain prefix: the files run together with its last name, beside it.
    {"DirWithoutTrailingDelimiter", {"-driver=wgelzabeco", "-mode=-2", "-dir={op}"}, nullptr, 1001,
     "opresult.dat", "Nieznany sterownik\r\n", "opLog", ErrorLines("Eksport")},
    // A mode that is not a number fails before any worker starts; no run log.
    {"NonNumericMode", {"-driver=wgelzabeco", "-mode=abc", "-dir={op}/"}, nullptr, 1002, "op/result.dat",
     "'abc' is not a valid integer value\r\n", nullptr, {}},
};

class Adapter : public testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/adapter_e2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        fs::copy(fs::path(TAVREL_SOURCE_DIR) / "tests/e2e/fixtures/operation", tmp / "op");
    }
    void TearDown() override { fs::remove_all(tmp); }
    fs::path tmp;
};

} // namespace

TEST_P(Adapter, FilesAndExitCode)
{
    const TCase& c = GetParam();
    if (c.removeFile)
        fs::remove(tmp / "op" / c.removeFile);
    std::vector<std::string> args;
    for (std::string a : c.args) {
        const size_t at = a.find("{op}");
        if (at != std::string::npos)
            a.replace(at, 4, (tmp / "op").string());
        args.push_back(a);
    }
    const TRun run = RunAdapter(args, tmp / "op");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.exitCode & 0xFF);
    EXPECT_EQ(ReadFile(tmp / c.resultDat), c.resultText);

    if (!c.logFolder) {
        EXPECT_FALSE(fs::exists(tmp / "op/Log"));
        return;
    }
    std::vector<fs::path> logs;
    if (fs::exists(tmp / c.logFolder))
        for (const auto& e : fs::directory_iterator(tmp / c.logFolder))
            logs.push_back(e.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(log_\d{17}\.log)")));
    const std::string log = ReadFile(logs[0]);
    const size_t headerEnd = log.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_TRUE(std::regex_match(log.substr(0, headerEnd),
                                 std::regex(R"(--- \[KOMUNIKACJA Z DNIA: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ---)")));
    std::string expected;
    for (const std::string& line : c.logLines)
        expected += line + "\r\n";
    EXPECT_EQ(log.substr(headerEnd + 2), expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, Adapter, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

TEST(AdapterWithoutDisplay, RunsOffscreenByItself)
{
    char tmpl[] = "/tmp/adapter_e2eXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path tmp = tmpl;
    fs::copy(fs::path(TAVREL_SOURCE_DIR) / "tests/e2e/fixtures/operation", tmp / "op");
    const TRun run = RunAdapter({"-driver=wgmedus", "-mode=-1", "-dir=" + (tmp / "op/").string()}, tmp / "op", true);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1001 & 0xFF);
    EXPECT_EQ(ReadFile(tmp / "op/result.dat"), "Nieznany sterownik\r\n");
    fs::remove_all(tmp);
}
