// The built adapter exporting with the Epelsa driver against simulated scales.

#include <algorithm>
#include <cstdio>
#include <regex>

#include "tests/e2e/E2eFixture.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"

using namespace e2e;

namespace {

// Runs the exporter as a separate process and compares its exit code, output files and logs with
// what the simulated scale stored. The fixture writes the goods and settings. A test adds a scale
// where it needs one, calls Export, then reads the operation folder and the scale back. Set-up
// must come before Export, because the run sees only what is already on disk or in its
// environment. An exit status keeps just the low byte of a code, so 1002 arrives as 1002 - 3 x 256
// = 234.
constexpr int Failed = 1002 & 0xFF;

std::string Plu(int plu, const std::string& kod, const std::string& name, const std::string& price,
                const std::string& status)
{
    return PluLine(TPlu(plu, kod).Name(name).Price(price).Status(status));
}

// The records cover four outcomes: 5 is an ordinary addition, 6 has a zero price, 7 has code 2000,
// which lies outside the admitted 1 to 999, and 8 is a deletion. The tests' expected files depend
// on this order and these numbers.
const std::string kKasaExp = Plu(5, "12", "Żółw", "250", "DOD") + Plu(6, "14", "Za darmo", "0", "AKT") +
                             Plu(7, "2000", "Poza zakresem", "100", "DOD") + Plu(8, "16", "Stary", "100", "USU");

const std::string kNetwork = "Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n";
const std::string kNetworkScale = "10.1.1.1:3001";

// The operation folder with kasa.exp above and key codes 1 to 999 admitted.
class EpelsaE2E : public E2eTest {
protected:
    // The base SetUp has to be called explicitly, since overriding it replaces it. The epelsa kind
    // is registered here because AddScale and Show use the result of FindKind without checking it.
    void SetUp() override
    {
        E2eTest::SetUp();
        KasaExp(kKasaExp);
        ScaleSim::RegisterEpelsaKind();
    }
    // The settings are appended to the same text as the code range, so each one must end with
    // \r\n.
    void EpelsaParams(const std::string& settings)
    {
        Params("Epelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n" + settings);
    }
    int Export(const std::vector<std::string>& env = {}) { return Run("wgepels", -2, env); }
    // A failed ASSERT leaves only this helper; the calling test carries on. ASSERT also needs a
    // void function, so the helper cannot return a value.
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
};

std::string KasaLogWithoutDates(const std::string& log)
{
    // Only the timestamp is replaced, so the rest of kasa.log is still compared byte for byte.
    return std::regex_replace(log, std::regex(R"(Eksport danych z dnia \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"),
                              "Eksport danych z dnia <date>");
}

} // namespace

TEST_F(EpelsaE2E, MediumFourWritesFilesWithoutAScale)
{
    EpelsaParams("Epelsa_Medium=4\r\n");
    EXPECT_EQ(Export(), 0);
    // Record 7 is missing because its code is out of range. Record 6 is listed despite its zero
    // price, as no scale is there to refuse it.
    EXPECT_EQ(OpFile("epelsa.exp"), "DOD        5               12 Żółw                                    \r\n"
                                    "AKT        6               14 Za darmo                                \r\n"
                                    "USU        8               16 Stary                                   \r\n");
    // A record that the code range leaves out is still reported as done; compare the network test,
    // where 7 appears beside the stored 5.
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;7;1;2000;DOD\r\n");
    EXPECT_FALSE(fs::exists(scales));
}

TEST_F(EpelsaE2E, NetworkScaleTypeZero)
{
    AddScale(kNetworkScale);
    EpelsaParams(kNetwork);
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show(kNetworkScale), "5\t12\t250\t\\xBF\\xB6\\xBAw\n");
    // 6 is absent because of its zero price, and 8 because the scale holds no such item to delete.
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;5;1;12;DOD\r\nPLU;7;1;2000;DOD\r\n");
}

// Type 3 on a serial line: the configuration line is port and scale number run together, no
// section mode, capitals with the scale's letters, and deletions by PLU number + 10000 x scale.
TEST_F(EpelsaE2E, SerialScaleTypeThree)
{
    // The address must equal the line made from the settings below: port 2 followed by scale
    // number 5 as two digits gives "205".
    AddScale("205");
    ScaleSim::TScaleFile file;
    ASSERT_TRUE(ScaleSim::LoadScale("205", file));
    // Puts PLU 8 on the scale beforehand so that its deletion succeeds and reaches wynik.exp.
    file.Section("plu 8").Set("key", "16");
    ScaleSim::SaveScale("205", file);
    EpelsaParams("Epelsa_ScaleType=3\r\nEpelsa_Medium=1\r\nEpelsa_ComPort=2\r\nEpelsa_ScaleNo=5\r\n");

    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    EXPECT_EQ(Show("205"), "5\t12\t250\t\\x91\\x8C\\x89W\n");
    const std::string journal = ScaleSim::ReadJournal("205");
    EXPECT_NE(journal.find("Configure(3, 1, <3 bytes>)\n  -> 0"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("Send_Section"), std::string::npos) << journal;
    // Scale 5 and PLU 8 give 5 x 10000 + 8 = 50008.
    EXPECT_NE(journal.find("Erase_Item(0, 50008)\n  -> 0"), std::string::npos) << journal;
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;5;1;12;DOD\r\nPLU;7;1;2000;DOD\r\nPLU;8;1;16;USU\r\n");
    EXPECT_NE(RunLog().find("Linia konfiguracji (SConfigure): \"205\""), std::string::npos) << RunLog();
}

// Every refusal of the scale reaches kasa.log, also when the scale took nothing.
TEST_F(EpelsaE2E, RefusalsInKasaLog)
{
    AddScale(kNetworkScale, {"--refuse-plu", "5:7"});
    // Code 18 is within 1 to 999, so this record passes the selection and is refused for its PLU
    // number instead.
    KasaExp(kKasaExp + Plu(10000, "18", "Za duży", "100", "DOD"));
    // Earlier content must survive: the expected log begins with this line and the new entry
    // follows it.
    WriteFile(op / "kasa.log", "poprzedni\r\n");
    EpelsaParams(kNetwork);

    // Refused goods do not fail the run; the exit code stays 0 and the refusals show up only in
    // the logs.
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show(kNetworkScale), "");
    EXPECT_EQ(KasaLogWithoutDates(OpFile("kasa.log")),
              "poprzedni\r\n" + std::string(80, '-') +
                  "\r\nEksport danych z dnia <date>\n\rTowary odrzucone i ostrzeżenia:\r\n"
                  "[12,Żółw] Nieznany błąd zwrócony przez sterownik OCX\r\n"
                  "[14,Za darmo] Cena nie może być zero.cero.\r\n"
                  "[16,Stary] Nie znaleziono danych.\r\n"
                  "[18,Za duży] Usiłowano przesłać dane poza zakresem.\r\n"
                  "\r\n\r\n");
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;7;1;2000;DOD\r\n");
    EXPECT_NE(RunLog().find(" - towary odrzucone"), std::string::npos);
}

// A failure to configure the link: its text ends the run (result.dat, the window's closing lines
// in the run log) and is the last line of epelsa.exp.
struct TConfigureCase {
    const char* name;
    std::vector<std::string> scaleOptions; ///< empty: no scale at the address
    std::string settings;                  ///< besides the network address
    bool unregistered;                     ///< the Epelsa component marked not registered
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const TConfigureCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Status(int status) { return {"--configure-status", std::to_string(status)}; }

// Statuses 5 and -3 have no text of their own, so their number is put into a general message. The
// last two cases use status 0, which shows that their failure does not come from the scale's
// answer.
const TConfigureCase ConfigureCases[] = {
    {"AlreadyConfigured", Status(1), "", false, "Połączenie już skonfigurowane. Spróbuj jeszcze raz"},
    {"UnknownMedium", Status(2), "", false, "Nieznany tryb (nie TCP/IP, nie RS-232)"},
    {"BadTcp", Status(3), "", false, "Niewłaściwe parametry TCP/IP"},
    {"BadSerial", Status(4), "", false, "Niewłaściwe parametry RS-232"},
    {"UnknownType", Status(6), "", false, "Nieznany typ wagi"},
    {"NoAnswer", Status(7), "", false, "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada"},
    {"NoScaleAtAll", {}, "", false, "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada"},
    {"Protocol", Status(8), "", false, "C9/C10, Typ protokołu nieznany"},
    {"SaleConfig", Status(9), "", false, "C9/C10, Typ konfiguracji sprzedaży nieznany"},
    {"NetworkPath", Status(10), "", false, "SC10, niepoprawna ścieżka sieci"},
    {"SerialRefused", Status(11), "", false,
     "Błąd przy próbie otwarcia portu szeregowego (system operacyjny go odrzuca z jakiegoś powodu)"},
    {"Modem", Status(130), "", false, "Błąd przy nawiązywaniu komunikacji z modemem"},
    {"Five", Status(5), "", false, "Sterownik OCX zwrócił nieznany błąd nr: 5"},
    {"Negative", Status(-3), "", false, "Sterownik OCX zwrócił nieznany błąd nr: -3"},
    {"NoConfigurationLine", Status(0), "Epelsa_ScaleType=1\r\n", false,
     "Dla tej kombinacji typu wagi i sposobu komunikacji, ustaw ręcznie wartość SConfigure"},
    {"ServerNotRegistered", Status(0), "", true,
     "Prawdopodobnie kontrolka epeldll.dll nie jest zarejestrowana. Zarejestruj ją przez "
     "\"regsvr32.exe epeldll.dll\""},
};

class EpelsaConfigure : public EpelsaE2E, public testing::WithParamInterface<TConfigureCase> {};

TEST_P(EpelsaConfigure, FailureTextEndsTheRun)
{
    const TConfigureCase& c = GetParam();
    if (!c.scaleOptions.empty())
        AddScale(kNetworkScale, c.scaleOptions);
    EpelsaParams(kNetwork + c.settings);
    if (c.unregistered)
        ScaleSim::SetComponentRegistered("epelsa", false);
    EXPECT_EQ(Export(), Failed);
    EXPECT_EQ(OpFile("result.dat"), c.text + "\r\n");
    EXPECT_TRUE(RunLog().ends_with("Podczas operacji 'Eksport' wystąpił błąd:\r\n" + c.text + "\r\n")) << RunLog();
    // The first record is written to epelsa.exp before the link is configured, so its row precedes
    // the error text.
    EXPECT_EQ(OpFile("epelsa.exp"), "DOD        5               12 Żółw                                    \r\n" +
                                        c.text + "\r\n");
    // The walk ended at the first record, before the one that the selection refuses.
    EXPECT_EQ(OpFile("wynik.exp"), "");
}

// The generated names become part of the test names, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, EpelsaConfigure, testing::ValuesIn(ConfigureCases),
                         [](const testing::TestParamInfo<TConfigureCase>& info) { return std::string(info.param.name); });

// "Przerwij" during a slow export: epelsa.exp lists the goods handled so far and ends with the
// abort; wynik.exp and the scale agree on them; the link is closed.
TEST_F(EpelsaE2E, AbortDuringSlowExport)
{
    AddScale(kNetworkScale, {"--delay-ms", "25"});
    // With a delay of 25 ms for each of 60 goods the export needs at least 1500 ms, well beyond
    // the abort at 300 ms.
    constexpr int Count = 60;
    std::string kasa;
    for (int plu = 1; plu <= Count; ++plu)
        kasa += Plu(plu, std::to_string(100 + plu), "T" + std::to_string(plu), "100", "DOD");
    KasaExp(kasa);
    EpelsaParams(kNetwork);

    // Must be set before Export, which starts whichever adapter is named here.
    adapter = "tavrel-adapter-testhooks";
    EXPECT_EQ(Export({"TAVREL_ABORT_AFTER_MS=300"}), Failed);
    const std::string abort = "Przerwano na życzenie użytkownika";
    EXPECT_EQ(OpFile("result.dat"), abort + "\r\n");
    const std::string stored = Show(kNetworkScale);
    // Show prints one line per stored item, so the newlines count the goods that got through. That
    // number depends on timing, so the expected files are built from it rather than fixed.
    const int n = int(std::count(stored.begin(), stored.end(), '\n'));
    ASSERT_LT(n, Count) << "the abort came too late to be seen";
    std::string expectedShow, lines, written;
    for (int plu = 1; plu <= n; ++plu) {
        const std::string p = std::to_string(plu), kod = std::to_string(100 + plu);
        expectedShow += p + "\t" + kod + "\t100\tT" + p + "\n";
        // A row takes 3 + 1 + 8 + 1 + 16 + 1 + 40 + 2 = 72 characters plus the terminator, which
        // fits in 128.
        char line[128];
        std::snprintf(line, sizeof line, "%s %8d %16d %-40s\r\n", "DOD", plu, 100 + plu, ("T" + p).c_str());
        lines += line;
        written += "PLU;" + p + ";1;" + kod + ";DOD\r\n";
    }
    EXPECT_EQ(stored, expectedShow);
    EXPECT_EQ(OpFile("epelsa.exp"), lines + abort + "\r\n");
    EXPECT_EQ(OpFile("wynik.exp"), written);
    // On a loaded machine the abort can come before the scale was reached; then there is no
    // connection to reset and nothing was journalled.
    const std::string journal = ScaleSim::ReadJournal(EpelScaleAddress(kNetworkScale));
    if (n > 0) {
        EXPECT_TRUE(journal.ends_with("Reset()\n")) << journal;
    }
}
