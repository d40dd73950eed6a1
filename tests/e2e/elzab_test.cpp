// The adapter with the "wgelzabeco" driver against simulated Elzab scales: a temporary operation
// folder and scales folder per test, files and exit code checked.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/devices/ScaleSim.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class ElzabAdapter : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/elzab_e2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        op = tmp / "op";
        fs::create_directories(op);
        scales = tmp / "scales";
        setenv("TAVREL_SCALES", scales.c_str(), 1);
        WriteFile(op / "barcodes.ini", "27SSSSSxxxxxx\r\n");
    }
    void TearDown() override { fs::remove_all(tmp); }

    void Params(const std::string& settings)
    {
        WriteFile(op / "params.ini", "DirProgramu=" + op.string() + "/\r\nDirKasy=" + op.string() + "/\r\n" + settings);
    }
    void AddScale(const std::string& address, const std::vector<std::string>& options = {})
    {
        ScaleSim::RegisterElzabKind();
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("elzab")->add(address, options, out), 0) << out;
    }
    std::string Show(const std::string& address)
    {
        std::string out;
        ScaleSim::FindKind("elzab")->show(address, out);
        return out;
    }

    // Runs the adapter in the operation folder; the exit status (8 bits), or -1 after 60 s.
    int Run(int mode)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            if (!s.starts_with("QT_QPA_PLATFORM=") && !s.starts_with("TAVREL_AUTOCLOSE_MS=") &&
                !s.starts_with("TAVREL_SCALES="))
                env.push_back(s);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("TAVREL_AUTOCLOSE_MS=100");
        env.push_back("TAVREL_SCALES=" + scales.string());
        std::vector<std::string> argv{std::string(TAVREL_BIN_DIR) + "/tavrel-adapter", "-driver=wgelzabeco",
                                      "-mode=" + std::to_string(mode), "-dir=" + op.string() + "/"};
        std::vector<char*> cargv, cenv;
        for (auto& s : argv)
            cargv.push_back(s.data());
        cargv.push_back(nullptr);
        for (auto& s : env)
            cenv.push_back(s.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, op.c_str());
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
    // True (and the test skipped) when this adapter has no "wgelzabeco" driver.
    bool DriverMissing(int status)
    {
        return status == (1001 & 0xFF) && ReadFile(op / "result.dat") == "Nieznany sterownik\r\n";
    }

    fs::path tmp, op, scales;
};

std::string PluLine(int plu, const std::string& kod, const std::string& status, const std::string& name)
{
    return "PLU;" + std::to_string(plu) + ";1;" + kod + ";" + name + ";1234;1234;1234;1234;23;1;F;0;F;F;T;0;;1;" +
           status + ";5#jeden&dwa;;;;0;;;;;0;2300;" + name + " pelna;0;\r\n";
}

} // namespace

TEST_F(ElzabAdapter, ConnectionTestOverNetworkAndSerial)
{
    AddScale("10.1.2.3", {"--password", "777"});
    Params("ElzabEcoPort=1\r\nElzabEcoTCPAddress=10.1.2.3\r\nElzabEcoTCPPassword=777\r\n");
    const int status = Run(-1);
    if (DriverMissing(status))
        FAIL() << "the adapter has no wgelzabeco driver";
    EXPECT_EQ(status, 0);
    const std::string journal = ScaleSim::ReadJournal("10.1.2.3");
    EXPECT_NE(journal.find("Connect DeviceInterface=1 RemoteHost=10.1.2.3"), std::string::npos);
    EXPECT_EQ(journal.find("777"), std::string::npos);

    AddScale("COM2");
    Params("ElzabEcoRS232Address=1\r\n");
    EXPECT_EQ(Run(-1), 0);
    EXPECT_NE(ScaleSim::ReadJournal("COM2").find("Connect DeviceInterface=0 ComNumber=2"), std::string::npos);
}

TEST_F(ElzabAdapter, ExportByKeyCodeRangeWithDescriptionAndDeletion)
{
    AddScale("COM1");
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    file.Section("plu 3").Set("item", "130");
    ScaleSim::SaveScale("COM1", file);
    WriteFile(op / "kasa.exp", PluLine(1, "110", "DOD", "Chleb") + PluLine(2, "900", "DOD", "Poza") +
                                   PluLine(3, "130", "USU", "Stary"));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoDesc1=1\r\nElzabEcoDescType=1\r\n");
    const int status = Run(-2);
    if (DriverMissing(status))
        FAIL() << "the adapter has no wgelzabeco driver";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Show("COM1"), "1\t110\t1234\tChleb pelna\t\t5\n");
    std::string texts;
    ScaleSim::FindKind("elzab")->texts("COM1", texts);
    EXPECT_EQ(texts, "5\t1\tjeden\n5\t2\tdwa\n");
    EXPECT_TRUE(fs::exists(op / "wynik.exp"));
}

TEST_F(ElzabAdapter, ScaleThatDoesNotAnswer)
{
    WriteFile(op / "kasa.exp", PluLine(1, "110", "DOD", "Chleb"));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    const int status = Run(-2);
    if (DriverMissing(status))
        FAIL() << "the adapter has no wgelzabeco driver";
    EXPECT_EQ(status, 1002 & 0xFF);
    EXPECT_EQ(ReadFile(op / "result.dat"), "Nie udało się nawiązać połaczenia z wagą\r\n");
}
