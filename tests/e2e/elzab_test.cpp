// The adapter with the "wgelzabeco" driver against simulated Elzab scales: a temporary operation
// folder and scales folder per test; files, exit code and the scale's tables checked.

#include <algorithm>
#include <regex>

#include "tests/e2e/E2eFixture.h"
#include "platform/devices/ScaleSim.h"

using namespace e2e;

namespace {

constexpr int Failed = 1002 & 0xFF;

// One line of the run log: the progress text and its status column, as the window lists them.
std::string LogLine(const std::string& text, const std::string& status = "")
{
    std::string line = text;
    line.resize(std::max<size_t>(line.size(), 100), ' ');
    std::string col = status;
    col.resize(std::max<size_t>(col.size(), 15), ' ');
    return line + col + "\r\n";
}

class ElzabAdapter : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ScaleSim::RegisterElzabKind();
    }
    void AddScale(const std::string& address, const std::vector<std::string>& options = {})
    {
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("elzab")->add(address, options, out), 0) << out;
    }
    // Puts a PLU on the scale as if an earlier export had stored it.
    void SeedPlu(const std::string& address, int plu, int item)
    {
        ScaleSim::TScaleFile file;
        ASSERT_TRUE(ScaleSim::LoadScale(address, file));
        file.Section("plu " + std::to_string(plu)).Set("item", std::to_string(item));
        ScaleSim::SaveScale(address, file);
    }
    std::string Show(const std::string& address)
    {
        std::string out;
        ScaleSim::FindKind("elzab")->show(address, out);
        return out;
    }
    std::string ScaleSetting(const std::string& address, const std::string& key)
    {
        ScaleSim::TScaleFile file;
        ScaleSim::LoadScale(address, file);
        const ScaleSim::TSection* scale = file.Find("scale");
        return scale ? scale->Get(key, "<none>") : "<no scale>";
    }
    int Export(const std::vector<std::string>& env = {}) { return Run("wgelzabeco", -2, env); }
};

// kasa.log with the date of its heading replaced by "<date>".
std::string KasaLogWithoutDates(const std::string& log)
{
    return std::regex_replace(log, std::regex(R"(Eksport danych z dnia \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"),
                              "Eksport danych z dnia <date>");
}

std::string KasaLogBlock(const std::vector<std::string>& entries)
{
    std::string block = std::string(80, '-') + "\r\nEksport danych z dnia <date>\n\rTowary odrzucone i ostrzeżenia:\r\n";
    for (const std::string& e : entries)
        block += e + "\r\n";
    return block + "\r\n\r\n";
}

} // namespace

TEST_F(ElzabAdapter, ConnectionTestOverNetworkAndSerial)
{
    AddScale("10.1.2.3", {"--password", "777"});
    Params("ElzabEcoPort=1\r\nElzabEcoTCPAddress=10.1.2.3\r\nElzabEcoTCPPassword=777\r\n");
    EXPECT_EQ(Run("wgelzabeco", -1), 0);
    const std::string journal = ScaleSim::ReadJournal("10.1.2.3");
    EXPECT_NE(journal.find("Connect DeviceInterface=1 RemoteHost=10.1.2.3"), std::string::npos);
    EXPECT_EQ(journal.find("777"), std::string::npos);

    AddScale("COM2");
    Params("ElzabEcoRS232Address=1\r\n");
    EXPECT_EQ(Run("wgelzabeco", -1), 0);
    EXPECT_NE(ScaleSim::ReadJournal("COM2").find("Connect DeviceInterface=0 ComNumber=2"), std::string::npos);
}

TEST_F(ElzabAdapter, ExportByKeyCodeRangeWithDescriptionAndDeletion)
{
    AddScale("COM1");
    SeedPlu("COM1", 3, 130);
    KasaExp(PluLine(TPlu(1, "110").Name("Chleb").Price("1234").Desc1("5#jeden&dwa").FullName("Chleb pelna")) +
            PluLine(TPlu(2, "900").Name("Poza").Price("1234")) +
            PluLine(TPlu(3, "130").Name("Stary").Status("USU")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoDesc1=1\r\nElzabEcoDescType=1\r\n");
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show("COM1"), "1\t110\t1234\tChleb pelna\t\t5\n");
    std::string texts;
    ScaleSim::FindKind("elzab")->texts("COM1", texts);
    EXPECT_EQ(texts, "5\t1\tjeden\n5\t2\tdwa\n");
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;110;DOD\r\nPLU;2;1;900;DOD\r\nPLU;3;1;130;USU\r\n");
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
}

// Weighed goods numbered from their barcodes by the formats of barcodes.ini, after the scale's
// goods were erased and its weighed-goods prefix set.
TEST_F(ElzabAdapter, WeighedGoodsAfterEraseAndBarcodePrefix)
{
    AddScale("COM1", {"--refuse", "77:131"});
    SeedPlu("COM1", 900, 5);
    SeedPlu("COM1", 12, 99);
    Barcodes("27SSSSSWWWWWC\r\n29xxSSSSWWWWC\r\n");
    KasaExp(PluLine(TPlu(1, "2700012??????").Price("1599").Weighed().FullName("Schab")) +
            PluLine(TPlu(2, "291200457????").Price("850").Weighed().FullName("Boczek")) +
            // No format for the prefix 28: not sent, yet handled.
            PluLine(TPlu(3, "2800099??????").Weighed().FullName("Bez formatu")) +
            // Not sold by weight: not sent, yet handled.
            PluLine(TPlu(4, "2700013??????").FullName("Na sztuki")) +
            // Refused by the scale: neither in wynik.exp nor on the scale.
            PluLine(TPlu(5, "2700077??????").Name("Odrzucony").Weighed()));
    Params("ElzabEcoKodyKD=1\r\nElzabEcoSkadPlu=1\r\nElzabEcoDeletePlu=1\r\nRodzajTransmisji=3\r\n"
           "ElzabEcoSendBCPrefix=1\r\nElzabEcoBarcodePrefix=27\r\n");

    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show("COM1"), "12\t12\t1599\tSchab\t\t0\n45\t1200457\t850\tBoczek\t\t0\n");
    EXPECT_EQ(ScaleSetting("COM1", "prefix-bc"), "27");
    EXPECT_EQ(ScaleSetting("COM1", "prefix-bc-type"), "2");
    const std::string journal = ScaleSim::ReadJournal("COM1");
    EXPECT_LT(journal.find("ClearGoodsDB -> 0"), journal.find("AddPLUToBlock"));
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;2700012??????;DOD\r\nPLU;2;1;291200457????;DOD\r\n"
                                   "PLU;3;1;2800099??????;DOD\r\nPLU;4;1;2700013??????;DOD\r\n");
    EXPECT_EQ(KasaLogWithoutDates(OpFile("kasa.log")), KasaLogBlock({"[2700077??????,Odrzucony] Błędna cena towaru"}));
    const std::string log = RunLog();
    EXPECT_NE(log.find(LogLine("Kasowanie wszytkich towarów...", "OK") +
                       LogLine("Konfiguracja prefiksu kodu kreskowego na wadze", "OK")),
              std::string::npos)
        << log;
}

TEST_F(ElzabAdapter, EraseOnlyForTransmissionKindThree)
{
    AddScale("COM1");
    SeedPlu("COM1", 900, 5);
    KasaExp(PluLine(TPlu(1, "110").FullName("Chleb")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoDeletePlu=1\r\nRodzajTransmisji=2\r\n");
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show("COM1"), "1\t110\t100\tChleb\t\t0\n900\t5\t\t\t\t\n");
    EXPECT_EQ(ScaleSim::ReadJournal("COM1").find("ClearGoodsDB"), std::string::npos);
}

// Twelve refusals: the window lists ten and "i tak dalej...", kasa.log gets all twelve after what
// it held before.
TEST_F(ElzabAdapter, RefusedGoodsInWindowAndKasaLog)
{
    std::vector<std::string> options;
    std::string kasa;
    std::vector<std::string> entries;
    const std::vector<std::pair<int, std::string>> refusals = {
        {131, "Błędna cena towaru"}, {128, "Błędny numer PLU"},
        {8, "Nieznany błąd zwrócony przez sterownik OCX: 8"}, {133, "Błędna tara"}};
    kasa += PluLine(TPlu(1, "101").FullName("Przyjęty"));
    for (int plu = 2; plu <= 13; ++plu) {
        const auto& [code, text] = refusals[plu % refusals.size()];
        options.insert(options.end(), {"--refuse", std::to_string(plu) + ":" + std::to_string(code)});
        const std::string kod = std::to_string(100 + plu);
        const std::string name = "Towar " + std::to_string(plu);
        // The last one is a deletion, refused as well.
        kasa += PluLine(TPlu(plu, kod).Name(name).Status(plu == 13 ? "USU" : "DOD"));
        entries.push_back("[" + kod + "," + name + "] " + text);
    }
    AddScale("COM1", options);
    KasaExp(kasa);
    WriteFile(op / "kasa.log", "poprzedni\r\n");
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");

    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    EXPECT_EQ(KasaLogWithoutDates(OpFile("kasa.log")), "poprzedni\r\n" + KasaLogBlock(entries));
    std::string shown = LogLine(" - towary odrzucone", "12");
    for (size_t i = 0; i < 10; ++i)
        shown += LogLine("..." + entries[i]);
    shown += LogLine("i tak dalej...");
    const std::string log = RunLog();
    EXPECT_NE(log.find(shown), std::string::npos) << log;
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;101;DOD\r\n");
}

namespace {

struct TCapacityCase {
    const char* name;
    std::vector<TPlu> goods;
    std::string wynik;
    std::vector<std::string> refused;
};

void PrintTo(const TCapacityCase& c, std::ostream* os) { *os << c.name; }

class ElzabCapacity : public ElzabAdapter, public testing::WithParamInterface<TCapacityCase> {};

const TCapacityCase CapacityCases[] = {
    {"AllRefused",
     {TPlu(4, "104").Name("Chleb"), TPlu(5, "105").Name("Bułka"), TPlu(6, "106").Name("Stary").Status("USU")},
     "",
     {"[104,Chleb] Błędny numer PLU", "[105,Bułka] Błędny numer PLU", "[106,Stary] Błędny numer PLU"}},
    {"SomeRefused",
     {TPlu(2, "102").Name("Mleko"), TPlu(4, "104").Name("Chleb")},
     "PLU;2;1;102;DOD\r\n",
     {"[104,Chleb] Błędny numer PLU"}},
};

} // namespace

// Goods numbered beyond what the scale holds are each refused: reported in the window and in
// kasa.log whether or not the scale took any other goods, and the export still ends as done.
TEST_P(ElzabCapacity, GoodsBeyondCapacityAreReported)
{
    const TCapacityCase& c = GetParam();
    AddScale("COM1", {"--plu-capacity", "3"});
    std::string kasa;
    for (const TPlu& p : c.goods)
        kasa += PluLine(p);
    KasaExp(kasa);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");

    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    EXPECT_TRUE(fs::exists(op / "wynik.exp"));
    EXPECT_EQ(OpFile("wynik.exp"), c.wynik);
    EXPECT_EQ(KasaLogWithoutDates(OpFile("kasa.log")), KasaLogBlock(c.refused));
    std::string shown = LogLine(" - towary odrzucone", std::to_string(c.refused.size()));
    for (const std::string& entry : c.refused)
        shown += LogLine("..." + entry);
    EXPECT_EQ(RunLog(), LogLine("Wczytywanie listy towarów", "OK") + LogLine("Analiza listy towarów", "OK") +
                            LogLine("Nawiązywanie połączenia z wagą...", "OK") +
                            LogLine("Eksport towarów", std::to_string(c.goods.size())) +
                            LogLine("Zapis wyniku eksportu:", "OK") + shown +
                            LogLine("Zamykanie połączenia z wagą..."));
}

INSTANTIATE_TEST_SUITE_P(Goods, ElzabCapacity, testing::ValuesIn(CapacityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Przerwij" pressed while a slow scale takes the goods: the walk stops, the goods stored so far
// are those of wynik.exp, the load mode is switched off and the link closed.
TEST_F(ElzabAdapter, AbortDuringSlowExport)
{
    AddScale("COM1", {"--delay-ms", "20"});
    constexpr int Count = 30;
    std::string kasa;
    for (int plu = 1; plu <= Count; ++plu)
        kasa += PluLine(TPlu(plu, std::to_string(100 + plu)).FullName("T" + std::to_string(plu)));
    KasaExp(kasa);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoSendMode=1\r\n");

    adapter = "tavrel-adapter-testhooks";
    EXPECT_EQ(Export({"TAVREL_ABORT_AFTER_MS=300"}), Failed);
    EXPECT_EQ(OpFile("result.dat"), "Operacja przerwana przez użytkownika\r\n");
    const std::string stored = Show("COM1");
    const int n = int(std::count(stored.begin(), stored.end(), '\n'));
    ASSERT_LT(n, Count) << "the abort came too late to be seen";
    std::string expectedShow, written;
    for (int plu = 1; plu <= n; ++plu) {
        expectedShow += std::to_string(plu) + "\t" + std::to_string(100 + plu) + "\t100\tT" + std::to_string(plu) +
                        "\t\t0\n";
        written += "PLU;" + std::to_string(plu) + ";1;" + std::to_string(100 + plu) + ";DOD\r\n";
    }
    EXPECT_EQ(stored, expectedShow);
    EXPECT_EQ(OpFile("wynik.exp"), written);
    // On a loaded machine the abort can come before the first PLU was sent; the load mode is
    // switched off only after an export that started sending.
    const std::string journal = ScaleSim::ReadJournal("COM1");
    if (n > 0) {
        EXPECT_TRUE(journal.ends_with("ClearMessageBlock -> 0\nSetLoadMode load-mode=0 -> 0\n")) << journal;
    }
    const std::string log = RunLog();
    EXPECT_NE(log.find(LogLine("Zamykanie połączenia z wagą...")), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("Podczas operacji 'Eksport' wystąpił błąd:\r\nOperacja przerwana przez użytkownika\r\n"))
        << log;
}

// The abort timer is a hook of the test build only: the shipped program ignores it.
TEST_F(ElzabAdapter, ShippedProgramHasNoAbortHook)
{
    AddScale("COM1", {"--delay-ms", "20"});
    std::string kasa;
    for (int plu = 1; plu <= 30; ++plu)
        kasa += PluLine(TPlu(plu, std::to_string(100 + plu)));
    KasaExp(kasa);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    EXPECT_EQ(Export({"TAVREL_ABORT_AFTER_MS=1"}), 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
}

TEST_F(ElzabAdapter, ScaleThatDoesNotAnswer)
{
    KasaExp(PluLine(TPlu(1, "110").Name("Chleb")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    EXPECT_EQ(Export(), Failed);
    EXPECT_EQ(OpFile("result.dat"), "Nie udało się nawiązać połaczenia z wagą\r\n");
}

namespace {

// A goods line of the 20 required fields, as a back office that knows no full names writes it.
std::string ShortPluLine(const TPlu& p)
{
    std::string line = PluLine(p);
    size_t at = 0;
    for (int field = 0; field < 20; ++field)
        at = line.find(';', at) + 1;
    return line.substr(0, at - 1) + "\r\n";
}

} // namespace

// The scale's name is the full name where the goods line has one, else the short name, cut into
// the scale's two name lines alike.
TEST_F(ElzabAdapter, GoodsWithoutAFullNameGoByTheirShortName)
{
    AddScale("COM1");
    KasaExp(ShortPluLine(TPlu(1, "110").Name("Bulka")) +
            ShortPluLine(TPlu(2, "120").Name("Ser zolty gouda plastry 150g extra")) +
            PluLine(TPlu(3, "130").Name("Maslo").FullName("Maslo ekstra 82%")) +
            PluLine(TPlu(4, "140").Name("Mleko")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Show("COM1"), "1\t110\t100\tBulka\t\t0\n"
                            "2\t120\t100\tSer zolty gouda plastry 150g\t extra\t0\n"
                            "3\t130\t100\tMaslo ekstra 82%\t\t0\n"
                            "4\t140\t100\tMleko\t\t0\n");
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;110;DOD\r\nPLU;2;1;120;DOD\r\nPLU;3;1;130;DOD\r\nPLU;4;1;140;DOD\r\n");
}

// Empty lines are lines, however many stand between two goods lines (CR LF and LF): the goods
// all reach the scale.
TEST_F(ElzabAdapter, ManyEmptyLinesBetweenGoodsExport)
{
    AddScale("COM1");
    const auto empty = [](const std::string& lineEnd) {
        std::string lines;
        for (int i = 0; i < 40000; ++i)
            lines += lineEnd;
        return lines;
    };
    KasaExp(PluLine(TPlu(1, "110").FullName("Chleb")) + empty("\r\n") + PluLine(TPlu(2, "120").FullName("Bulka")) +
            empty("\n") + PluLine(TPlu(3, "130").FullName("Maslo")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    EXPECT_EQ(Show("COM1"), "1\t110\t100\tChleb\t\t0\n2\t120\t100\tBulka\t\t0\n3\t130\t100\tMaslo\t\t0\n");
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;110;DOD\r\nPLU;2;1;120;DOD\r\nPLU;3;1;130;DOD\r\n");
}
