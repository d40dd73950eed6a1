// The built adapter exporting with the Epelsa driver against simulated scales.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs the adapter offscreen in `cwd`; the exit status, or -1 when it could not run or was
// killed after 60 s.
int RunAdapter(const std::vector<std::string>& args, const fs::path& cwd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (!s.starts_with("QT_QPA_PLATFORM=") && !s.starts_with("TAVREL_AUTOCLOSE_MS=")
            && !s.starts_with("LSAN_OPTIONS="))
            env.push_back(s);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TAVREL_AUTOCLOSE_MS=100");
    const fs::path supp = cwd.parent_path() / "lsan.supp";
    std::ofstream(supp) << "leak:libfontconfig.so\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + supp.string());

    std::vector<std::string> argv{ std::string(TAVREL_BIN_DIR) + "/tavrel-adapter" };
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
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

std::string Plu(int plu, const std::string& kod, const std::string& name, const std::string& price,
                const std::string& status)
{
    return "PLU;" + std::to_string(plu) + ";1;" + kod + ";" + name + ";" + price + ";0;0;0;23;1;F;0;F;F;T;0;;1;"
           + status + "\r\n";
}

const std::string kKasaExp = Plu(5, "12", "Żółw", "250", "DOD") + Plu(6, "14", "Za darmo", "0", "AKT")
                             + Plu(7, "2000", "Poza zakresem", "100", "DOD") + Plu(8, "16", "Stary", "100", "USU");

// A copy of the sample folder with kasa.exp above and a scales folder of its own.
class EpelsaE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/epelsa_e2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        fs::copy(fs::path(TAVREL_SOURCE_DIR) / "tests/e2e/fixtures/operation", tmp / "op");
        WriteFile(tmp / "op" / "kasa.exp", kKasaExp);
        ::setenv("TAVREL_SCALES", (tmp / "scales").c_str(), 1);
        ScaleSim::RegisterEpelsaKind();
    }
    void TearDown() override { fs::remove_all(tmp); }

    void Params(const std::string& settings)
    {
        WriteFile(tmp / "op" / "params.ini", "DirProgramu=./\r\nDirKasy=" + (tmp / "op").string()
                                                 + "/\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n" + settings);
    }
    // Runs an export; skips while the program has no "wgepels" driver.
    int Export()
    {
        const int status = RunAdapter({ "-driver=wgepels", "-mode=-2", "-dir=" + (tmp / "op").string() + "/" }, tmp);
        if (ReadFile(tmp / "op" / "result.dat") == "Nieznany sterownik\r\n")
            skipped = true;
        return status;
    }
    void AddScale(const std::string& line, const std::vector<std::string>& options = {})
    {
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("epelsa")->add(line, options, out), 0) << out;
    }
    std::string Show(const std::string& line)
    {
        std::string out;
        ScaleSim::FindKind("epelsa")->show(line, out);
        return out;
    }

    fs::path tmp;
    bool skipped = false;
};

#define EXPORT_OR_SKIP(status)                                                                     \
    const int status = Export();                                                               \
    if (skipped)                                                                               \
        FAIL() << "the adapter has no driver \"wgepels\" registered";

TEST_F(EpelsaE2E, MediumFourWritesFilesWithoutAScale)
{
    Params("Epelsa_Medium=4\r\n");
    EXPORT_OR_SKIP(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(tmp / "op" / "epelsa.exp"),
              "DOD        5               12 Żółw                                    \r\n"
              "AKT        6               14 Za darmo                                \r\n"
              "USU        8               16 Stary                                   \r\n");
    EXPECT_EQ(ReadFile(tmp / "op" / "wynik.exp"), "PLU;7;1;2000;DOD\r\n");
    EXPECT_FALSE(fs::exists(tmp / "scales"));
}

TEST_F(EpelsaE2E, NetworkScaleTypeZero)
{
    AddScale("10.1.1.1:3001");
    Params("Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n");
    EXPORT_OR_SKIP(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Show("10.1.1.1:3001"), "5\t12\t250\t\\xBF\\xB6\\xBAw\n");
    EXPECT_EQ(ReadFile(tmp / "op" / "wynik.exp"), "PLU;5;1;12;DOD\r\nPLU;7;1;2000;DOD\r\n");
    const std::string log = ReadFile(tmp / "op" / "kasa.log");
    EXPECT_NE(log.find("[14,Za darmo] Cena nie może być zero.cero."), std::string::npos) << log;
    EXPECT_NE(log.find("[16,Stary] Nie znaleziono danych."), std::string::npos) << log;
}

TEST_F(EpelsaE2E, SerialScaleTypeThree)
{
    AddScale("205");
    Params("Epelsa_ScaleType=3\r\nEpelsa_Medium=1\r\nEpelsa_ComPort=2\r\nEpelsa_ScaleNo=5\r\n");
    EXPORT_OR_SKIP(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Show("205"), "5\t12\t250\t\\x91\\x8C\\x89W\n");
    EXPECT_NE(ScaleSim::ReadJournal("205").find("Erase_Item(0, 50008)"), std::string::npos);
}

TEST_F(EpelsaE2E, ConfigureFailureEndsWith1002)
{
    AddScale("10.1.1.1:3001", { "--configure-status", "4" });
    Params("Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n");
    EXPORT_OR_SKIP(status);
    EXPECT_EQ(status, 1002 & 0xff);
    EXPECT_EQ(ReadFile(tmp / "op" / "result.dat"), "Niewłaściwe parametry RS-232\r\n");
    EXPECT_EQ(ReadFile(tmp / "op" / "epelsa.exp"),
              "DOD        5               12 Żółw                                    \r\n"
              "Niewłaściwe parametry RS-232\r\n");
}

} // namespace
