// The built adapter run as the back office runs it: on a copy of a fixture folder, offscreen,
// its files and exit code checked byte for byte.

#include <regex>

#include "tests/e2e/E2eFixture.h"

using namespace e2e;

namespace {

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
    // A folder is a folder without its trailing "/" too: the parameter files are found in it
    // (the driver is made and refuses the missing mode), and the run's files land in it.
    {"DirWithoutTrailingDelimiter", {"-driver=wgelzabeco", "-dir={op}"}, nullptr, 1002, "op/result.dat",
     "Operacja nie jest wspierana\r\n", "op/Log",
     {"Podczas operacji 'Nieznana' wystąpił błąd:", "Operacja nie jest wspierana"}},
    // A mode that is not a number fails before any worker starts, as a failed operation.
    {"NonNumericMode", {"-driver=wgelzabeco", "-mode=abc", "-dir={op}/"}, nullptr, 1002, "op/result.dat",
     "'abc' is not a valid integer value\r\n", "op/Log",
     {"Podczas operacji 'Nieznana' wystąpił błąd:", "'abc' is not a valid integer value"}},
};

class Adapter : public E2eTest, public testing::WithParamInterface<TCase> {};
class AdapterWithoutDisplay : public E2eTest {};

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
    EXPECT_FALSE(fs::exists(tmp / "opresult.dat")) << "a file beside the folder";
    EXPECT_FALSE(fs::exists(tmp / "opLog")) << "a folder beside the folder";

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

TEST_F(AdapterWithoutDisplay, RunsOffscreenByItself)
{
    const TRun run = RunAdapter({"-driver=wgmedus", "-mode=-1", "-dir=" + (tmp / "op/").string()}, tmp / "op", {}, true);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1001 & 0xFF);
    EXPECT_EQ(ReadFile(tmp / "op/result.dat"), "Nieznany sterownik\r\n");
}
