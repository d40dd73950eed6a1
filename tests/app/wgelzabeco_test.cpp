/*
 * Drives a scale export driver against a simulated scale whose files live in a scratch folder. The
 * base fixture points the simulator at that folder, writes both settings files and builds the
 * driver with its settings already read. Tests then enter at different depths: record selection
 * alone, sending one PLU over an open connection, or a whole run from kasa.exp. Outcomes are read
 * back from the simulated scale's tables and call journal, the steps posted to the recording host,
 * and the result and log files. A scale must exist before the driver connects, since an address
 * without one does not answer.
 */
#include "app/WGElzabEco/wgelzabeco.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/AppTestFiles.h"
#include "app/KSExpBuf.h"
#include "platform/devices/DrvLP.h"
#include "platform/devices/ScaleSim.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// One "PLU" line of kasa.exp with the fields the driver reads.
struct TLine {
    int plu = 1;
    std::string kod = "100";
    std::string status = "DOD";
    std::string nazwa = "Towar";
    // Text() repeats this price in all four price columns, so a line built here cannot show which
    // price level was picked. PriceLevelChoosesThePrice fills a record directly for that reason.
    std::string cena = "1234";
    bool wazony = false;
    // Shows up on the scale as goods-type: 0 is stored as type 1, and 3 as type 0.
    int precyzja = 0;
    std::string opis1, opis2, opis3, opis4, notatki;
    int terminW = 0;
    std::string nazwaPelna = "Towar pelny";

    std::string Text() const
    {
        // Fields are positional, so one separator more or less shifts all that follow. The
        // defaults give
        // "PLU;1;1;100;Towar;1234;1234;1234;1234;23;1;F;0;F;F;T;0;;1;DOD;;;;;0;;;;;0;2300;Towar
        // pelny;0;" and a CR LF, which tests parsing a single record have to strip.
        return "PLU;" + std::to_string(plu) + ";1;" + kod + ";" + nazwa + ";" + cena + ";" + cena + ";" + cena + ";" +
               cena + ";23;1;" + (wazony ? "T" : "F") + ";" + std::to_string(precyzja) + ";F;F;T;0;;1;" + status +
               ";" + opis1 + ";" + opis2 + ";;;" + std::to_string(terminW) + ";;;" + opis3 + ";" + opis4 +
               ";0;2300;" + nazwaPelna + ";0;" + notatki + "\r\n";
    }
};

class ElzabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before a test touches ScaleSim, because scales are saved to and looked up in
        // this folder.
        setenv("TAVREL_SCALES", (Dir / "scales").c_str(), 1);
        // Ends with a line break so that Driver() can append further settings directly.
        Params = "DirKasy=" + Dir.Path() + "\r\n";
    }

    // `extra` lands inside the [scale] section after desc-capacity, so it has to be whole
    // key=value lines, each with its own newline.
    void MakeScale(const std::string& address, const std::string& extra = "")
    {
        ScaleSim::SaveScale(address, ScaleSim::TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100\n"
                                                                 "desc-capacity=50\n" +
                                                                 extra));
    }
    // The driver with params.ini = the DirKasy line and `settings`, and its settings read.
    WGElzabECOAction& Driver(const std::string& settings = "")
    {
        WriteBytes(Dir / "params.ini", Params + settings);
        // The layouts mark which digits of a code mean what: S is the goods number and G the
        // sub-group. Under prefix 27, "2700045" has goods number 00045. Under prefix 28, "2812004"
        // has group 12. Only 28 has group digits, and 26 has no layout, which the selection cases
        // depend on.
        WriteBytes(Dir / "barcodes.ini", "27SSSSSxxxxxx\r\n28GGSSSSxxxxx\r\n");
        ParamsIni = std::make_unique<TParams>(Dir / "params.ini");
        BarcodesIni = std::make_unique<TParams>(Dir / "barcodes.ini");
        // Replaces the driver of an earlier call, so a reference returned before must not be used
        // after this.
        Drv = std::make_unique<WGElzabECOAction>(&Host, ParamsIni.get(), BarcodesIni.get());
        Drv->ReadSettings();
        return *Drv;
    }
    // Catches only the RTL Exception; another type escapes and fails the test. The marker text
    // returned when nothing is thrown makes a missing exception show up as a plain string
    // mismatch.
    std::string Message(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message;
        }
        return "(no exception)";
    }
    // Leaves out the updates that only set the status of a step already posted, so each step is
    // listed once, in the order it started.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const TPosted& p : Host.Posted)
            if (!p.Update)
                out.push_back(p.Text);
        return out;
    }
    std::string Show(const std::string& address)
    {
        std::string out;
        // The kind has to be registered first, because the result of FindKind is dereferenced
        // without a check.
        ScaleSim::RegisterElzabKind();
        ScaleSim::FindKind("elzab")->show(address, out);
        return out;
    }
    std::string ShowTexts(const std::string& address)
    {
        std::string out;
        ScaleSim::RegisterElzabKind();
        ScaleSim::FindKind("elzab")->texts(address, out);
        return out;
    }

    // Members are destroyed in reverse order. The driver is given raw pointers to Host and both
    // settings objects, so it is declared last to go first, and the folder outlives them all.
    TScratchDir Dir;
    std::string Params;
    TRecordingHost Host;
    std::unique_ptr<TParams> ParamsIni, BarcodesIni;
    std::unique_ptr<WGElzabECOAction> Drv;
};

TEST(WGElzabECOAction, ErrorTexts)
{
    EXPECT_EQ(WGElzabECOAction::ErrorText(0), "Brak błędów");
    EXPECT_EQ(WGElzabECOAction::ErrorText(128), "Błędny numer PLU");
    EXPECT_EQ(WGElzabECOAction::ErrorText(170), "Wykorzystano limit odwołań z błędnym hasłem");
    // Codes without a text of their own keep their number in the message. The samples are one low
    // code, a negative one, and 171, just past the known 170.
    EXPECT_EQ(WGElzabECOAction::ErrorText(8), "Nieznany błąd zwrócony przez sterownik OCX: 8");
    EXPECT_EQ(WGElzabECOAction::ErrorText(-1), "Nieznany błąd zwrócony przez sterownik OCX: -1");
    EXPECT_EQ(WGElzabECOAction::ErrorText(171), "Nieznany błąd zwrócony przez sterownik OCX: 171");
}

TEST_F(ElzabTest, SettingsDefaultToSerialPortOne)
{
    WGElzabECOAction& d = Driver();
    EXPECT_EQ(d.ElzabEcoPort, 0);
    EXPECT_EQ(d.ElzabEcoRS232Address, 1);
    EXPECT_EQ(d.ElzabEcoDescType, 0);
    EXPECT_FALSE(d.ElzabEcoDesc1 || d.ElzabEcoDescNotes || d.ElzabEcoSubgrupOnly);
    // Creating the scale after the driver is fine, since it is looked up only when the connection
    // opens.
    MakeScale("COM1");
    d.OpenConnection();
    EXPECT_NE(ScaleSim::ReadJournal("COM1").find("Connect DeviceInterface=0 ComNumber=1 BaudRate=0"),
              std::string::npos);
}

TEST_F(ElzabTest, NetworkLinkSendsHostAndNeverLogsPassword)
{
    // Scale and settings share the same password, so the connection succeeds with code 0 and a
    // leak would show as these exact digits. The ports and the timeout expected below are not in
    // the settings, so they are the driver's defaults.
    MakeScale("10.0.0.9", "password=98765\n");
    WGElzabECOAction& d = Driver("ElzabEcoPort=2\r\nElzabEcoTCPAddress=10.0.0.9\r\nElzabEcoTCPPassword=98765\r\n");
    d.RunMode(-1, 0);
    const std::string journal = ScaleSim::ReadJournal("10.0.0.9");
    EXPECT_NE(journal.find("Connect DeviceInterface=2 RemoteHost=10.0.0.9 RemotePort=1111 LocalPort=2000 "
                           "TimeoutUDP=500 Password=*** -> 0"),
              std::string::npos)
        << journal;
    EXPECT_EQ(journal.find("98765"), std::string::npos);
    // The steps shown to the user are checked as well as the journal.
    for (const TPosted& p : Host.Posted)
        EXPECT_EQ(p.Text.find("98765"), std::string::npos);
}

TEST_F(ElzabTest, ConnectionTestShowsCapacitiesAndCloses)
{
    // A stored address of 2 opens COM3, while a missing setting opens COM1.
    MakeScale("COM3");
    WGElzabECOAction& d = Driver("ElzabEcoRS232Address=2\r\n");
    d.RunMode(-1, 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Próba odczytania statusu połączenia",
                                                 "Nawiązywanie połączenia z wagą...",
                                                 "Pojemność wagi - tablica PLU: 100",
                                                 "Pojemność wagi - tablica opisów: 50",
                                                 "Zamykanie połączenia z wagą...", "Komunikacja zakończona pomyślnie"}));
    // Entry 0 announces the test, entry 1 starts the connecting step, and entry 2 is the update
    // that marks that step OK.
    EXPECT_EQ(Host.Posted[2], (TPosted{true, 0, "Nawiązywanie połączenia z wagą...", "OK"}));
    EXPECT_EQ(d.Control, nullptr);
}

TEST_F(ElzabTest, ScaleThatDoesNotAnswerClosesAndRaises)
{
    // No scale is created here, so COM1 does not answer. The closing step must still be posted and
    // the control released before the exception reaches the caller.
    WGElzabECOAction& d = Driver();
    EXPECT_EQ(Message([&] { d.RunMode(-1, 0); }), "Nie udało się nawiązać połaczenia z wagą");
    EXPECT_EQ(d.Control, nullptr);
    EXPECT_EQ(Texts().back(), "Zamykanie połączenia z wagą...");
}

TEST_F(ElzabTest, UnregisteredControlAndUnknownMode)
{
    ScaleSim::SetComponentRegistered("elzab", false);
    WGElzabECOAction& d = Driver();
    EXPECT_EQ(Message([&] { d.RunMode(-1, 0); }),
              "Prawdopodobnie biblioteka DrvLP.dll nie jest zarejestrowana. Zarejestruj ją przez "
              "\"regsvr32.exe DrvLP.dll\"");
    // Registered again so that the next message can come only from the unsupported mode.
    ScaleSim::SetComponentRegistered("elzab", true);
    EXPECT_EQ(Message([&] { d.RunMode(-3, 0); }), "Operacja nie jest wspierana");
}

// --- selection ---

struct TSelectCase {
    const char* name;
    const char* settings;
    TLine line;
    bool accepted;
    // plu and key are compared only for accepted records; the zeros in refused rows are not
    // checked.
    int plu;
    int key;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const TSelectCase& c, std::ostream* os) { *os << c.name; }

class ElzabSelect : public ElzabTest, public ::testing::WithParamInterface<TSelectCase> {};

TEST_P(ElzabSelect, DecidesPluAndKeyCode)
{
    const TSelectCase& c = GetParam();
    WGElzabECOAction& d = Driver(c.settings);
    KSTowRec rec;
    // Drops the CR LF that Text() adds, leaving the bare record for FromLine.
    rec.FromLine(c.line.Text().substr(0, c.line.Text().size() - 2), nullptr);
    int plu = -1, key = -1;
    EXPECT_EQ(d.SelectRecord(rec, plu, key), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(plu, c.plu);
        EXPECT_EQ(key, c.key);
    }
}

TLine Line(int plu, const std::string& kod, bool wazony = false)
{
    TLine l;
    l.plu = plu;
    l.kod = kod;
    l.wazony = wazony;
    return l;
}

// Both bounds are meant to be inclusive, and the upper one is tested: 200 is accepted and 250
// refused. ElzabEcoKodyKD is left unset, which selects by this range.
constexpr const char* kRange = "ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n";
constexpr const char* kWeighed = "ElzabEcoKodyKD=1\r\n";
constexpr const char* kWeighedPluFromCode = "ElzabEcoKodyKD=1\r\nElzabEcoSkadPlu=1\r\n";
constexpr const char* kSubgroup12 = "ElzabEcoKodyKD=1\r\nElzabEcoSubgrupOnly=1\r\nElzabEcoPluSubgrup=12\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ElzabSelect,
    ::testing::Values(TSelectCase{"InRange", kRange, Line(7, "150"), true, 7, 150},
                      TSelectCase{"RangeEdge", kRange, Line(7, "200"), true, 7, 200},
                      TSelectCase{"PastRange", kRange, Line(7, "250"), false, 0, 0},
                      TSelectCase{"PluZero", kRange, Line(0, "150"), false, 0, 0},
                      TSelectCase{"PluFromCode", "ElzabEcoKodPocz=1\r\nElzabEcoKodKonc=999\r\nElzabEcoSkadPlu=1\r\n",
                                  Line(7, "150"), true, 150, 150},
                      TSelectCase{"NotWeighed", kWeighed, Line(7, "2700123??????"), false, 0, 0},
                      TSelectCase{"WeighedKey", kWeighed, Line(7, "2700123??????", true), true, 7, 123},
                      TSelectCase{"WeighedZeroKey", kWeighed, Line(7, "2700000??????", true), false, 0, 0},
                      TSelectCase{"WeighedPluFromCode", kWeighedPluFromCode, Line(7, "2700045??????", true), true, 45,
                                  45},
                      TSelectCase{"NoLayoutForPrefix", kWeighedPluFromCode, Line(7, "2600045??????", true), false, 0,
                                  0},
                      TSelectCase{"SubgroupMatches", kSubgroup12, Line(7, "2812004??????", true), true, 7, 12004},
                      TSelectCase{"SubgroupDiffers", kSubgroup12, Line(7, "2813004??????", true), false, 0, 0},
                      TSelectCase{"SubgroupWithoutGroupDigits", kSubgroup12, Line(7, "2700123??????", true), false,
                                  0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- sending ---

class ElzabSend : public ElzabTest {
protected:
    WGElzabECOAction& Open(const std::string& settings)
    {
        MakeScale("COM1");
        WGElzabECOAction& d = Driver(settings);
        d.OpenConnection();
        return d;
    }
    bool Send(WGElzabECOAction& d, const TLine& line, int plu = 7)
    {
        KSTowRec rec;
        const std::string text = line.Text();
        rec.FromLine(text.substr(0, text.size() - 2), nullptr);
        // PLU and key code are passed in directly, bypassing SelectRecord, so the line's own plu
        // and kod have no part in the result.
        return d.SendPlu(plu, 150, rec);
    }
};

TEST_F(ElzabSend, PluFieldsReachTheScale)
{
    WGElzabECOAction& d = Open("ElzabEcoBarcodeFormat=3\r\nElzabEcoLabelFormat=4\r\n");
    TLine line;
    // 30 characters against a first name line of 28: the 28 A's fill it and "BC" goes to the
    // second.
    line.nazwaPelna = std::string(28, 'A') + "BC";
    line.terminW = 5;
    ASSERT_TRUE(Send(d, line));
    EXPECT_EQ(Show("COM1"), "7\t150\t1234\t" + std::string(28, 'A') + "\tBC\t0\n");
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    // `file` is loaded again further down, so this reference must not be used past that point.
    const ScaleSim::TSection& plu = *file.Find("plu 7");
    EXPECT_EQ(plu.Get("shelf-life"), "5");
    EXPECT_EQ(plu.Get("expiry"), "2001-01-01");
    EXPECT_EQ(plu.Get("goods-type"), "1");
    EXPECT_EQ(plu.Get("bc-format"), "3");
    EXPECT_EQ(plu.Get("label-format"), "4");
    EXPECT_EQ(d.Rejected->Count(), 0);

    line.terminW = 0;
    line.precyzja = 3;
    line.nazwaPelna = "Krótka";
    ASSERT_TRUE(Send(d, line, 8));
    ScaleSim::LoadScale("COM1", file);
    EXPECT_EQ(file.Find("plu 8")->Get("shelf-life"), "0");
    EXPECT_EQ(file.Find("plu 8")->Get("goods-type"), "0");
    EXPECT_EQ(file.Find("plu 8")->Get("name2"), "");
}

TEST_F(ElzabSend, PriceLevelChoosesThePrice)
{
    WGElzabECOAction& d = Open("PoziomCen=1\r\n");
    // The two prices differ by one, so the 999 on the scale can only be the wholesale field chosen
    // by PoziomCen=1.
    KSTowRec rec;
    rec.cena = 1000;
    rec.cena_hurt = 999;
    rec.status = stDod;
    ASSERT_TRUE(d.SendPlu(7, 1, rec));
    EXPECT_EQ(Show("COM1"), "7\t1\t999\t\t\t0\n");
}

struct TDescCase {
    const char* name;
    const char* settings;
    std::string opis1;
    std::string notatki;
    std::string texts; // the scale's description table afterwards
};

void PrintTo(const TDescCase& c, std::ostream* os) { *os << c.name; }

class ElzabDescription : public ElzabSend, public ::testing::WithParamInterface<TDescCase> {};

TEST_P(ElzabDescription, LinesSentToTheScale)
{
    const TDescCase& c = GetParam();
    WGElzabECOAction& d = Open(c.settings);
    TLine line;
    line.opis1 = c.opis1;
    line.notatki = c.notatki;
    // Sending must succeed even where no description is expected, so a malformed or disabled
    // description does not cost the goods their PLU.
    ASSERT_TRUE(Send(d, line));
    EXPECT_EQ(ShowTexts("COM1"), c.texts);
}

// Each 50-character piece has its own letter, so a cut in the wrong place shows at once: 50 a's,
// 50 b's and the remaining 20 c's.
const std::string k120 = std::string(50, 'a') + std::string(50, 'b') + std::string(20, 'c');

// The number before # is the message number and & separates lines, of which at most three are
// sent. A piece over 50 characters runs on into the next line: 55 a's and then "b" become 50 a's,
// 5 a's and "b". With notes switched on, "9#raz&" and "dwa" are joined before splitting, giving
// two lines. A missing # or a number such as "x5" gives no lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElzabDescription,
    ::testing::Values(
        TDescCase{"ThreeLines", "ElzabEcoDesc1=1\r\nElzabEcoDescType=1\r\n", "5#jeden&dwa&trzy", "",
                  "5\t1\tjeden\n5\t2\tdwa\n5\t3\ttrzy\n"},
        TDescCase{"FourthLineNotSent", "ElzabEcoDesc1=1\r\nElzabEcoDescType=1\r\n", "5#jeden&dwa&trzy&cztery", "",
                  "5\t1\tjeden\n5\t2\tdwa\n5\t3\ttrzy\n"},
        TDescCase{"LongLineCut", "ElzabEcoDesc1=1\r\nElzabEcoDescType=2\r\n", "6#" + k120, "",
                  "6\t1\t" + std::string(50, 'a') + "\n6\t2\t" + std::string(50, 'b') + "\n6\t3\t" +
                      std::string(20, 'c') + "\n"},
        TDescCase{"LongPieceBeforeAmpersand", "ElzabEcoDesc1=1\r\nElzabEcoDescType=2\r\n",
                  "6#" + std::string(55, 'a') + "&b", "",
                  "6\t1\t" + std::string(50, 'a') + "\n6\t2\taaaaa\n6\t3\tb\n"},
        TDescCase{"NoHashNoLines", "ElzabEcoDesc1=1\r\nElzabEcoDescType=2\r\n", "jeden&dwa", "", ""},
        TDescCase{"MessageNotANumber", "ElzabEcoDesc1=1\r\nElzabEcoDescType=2\r\n", "x5#jeden", "", ""},
        TDescCase{"TypeZeroNoLines", "ElzabEcoDesc1=1\r\n", "5#jeden", "", ""},
        TDescCase{"FlagOff", "ElzabEcoDescType=2\r\n", "5#jeden", "", ""},
        TDescCase{"NotesJoined", "ElzabEcoDesc1=1\r\nElzabEcoDescNotes=1\r\nElzabEcoDescType=2\r\n", "9#raz&",
                  "dwa", "9\t1\traz\n9\t2\tdwa\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the whole export ---

class ElzabExport : public ElzabTest {
protected:
    void WriteExport(const std::vector<TLine>& lines)
    {
        std::string text;
        for (const TLine& l : lines)
            text += l.Text();
        WriteBytes(Dir / "kasa.exp", text);
    }
};

TEST_F(ElzabExport, SendsSelectedRecordsDeletesAndReportsRefusals)
{
    // Makes the scale answer error 153 for PLU 9; the text expected in kasa.log belongs to that
    // code.
    MakeScale("COM1", "refuse=9:153\n");
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    // Puts PLU 4 on the scale beforehand, so that its absence at the end shows the USU record
    // really deleted it.
    file.Section("plu 4").Set("item", "140");
    ScaleSim::SaveScale("COM1", file);

    TLine sent = Line(7, "150");
    TLine outside = Line(8, "250");
    TLine refused = Line(9, "160");
    refused.nazwa = "Odrzucony";
    TLine deleted = Line(4, "140");
    deleted.status = "USU";
    WriteExport({sent, outside, refused, deleted});
    WGElzabECOAction& d = Driver(std::string(kRange) + "ElzabEcoSendMode=1\r\n");
    d.ExportGoods();

    EXPECT_EQ(Show("COM1"), "7\t150\t1234\tTowar pelny\t\t0\n");
    // A refused record must stay out of wynik.exp, unlike the one that was sent.
    EXPECT_EQ(ReadBytes(Dir / "wynik.exp").find("PLU;9;"), std::string::npos);
    EXPECT_NE(ReadBytes(Dir / "wynik.exp").find("PLU;7;"), std::string::npos);
    const std::string log = ReadBytes(Dir / "kasa.log");
    EXPECT_NE(log.find("[160,Odrzucony] Przepełnienie wartości towaru\r\n"), std::string::npos) << log;
    EXPECT_EQ(d.Control, nullptr);
    EXPECT_EQ(d.ExpBuf, nullptr);
    const std::string journal = ScaleSim::ReadJournal("COM1");
    // The load mode is on only during the walk.
    EXPECT_NE(journal.find("SetLoadMode load-mode=1"), std::string::npos);
    // Equal positions mean that the last load mode call is the one switching it off. Two searches
    // without a hit would also be equal, which is why the check above is needed too.
    EXPECT_EQ(journal.rfind("SetLoadMode load-mode=0"), journal.rfind("SetLoadMode"));
}

// A scale that takes none of the goods: the refusals are still logged.
TEST_F(ElzabExport, AllRefusedAreLogged)
{
    MakeScale("COM1", "refuse=9:153\n");
    TLine refused = Line(9, "150");
    refused.nazwa = "Odrzucony";
    WriteExport({refused});
    WGElzabECOAction& d = Driver(kRange);
    d.ExportGoods();
    const std::string log = ReadBytes(Dir / "kasa.log");
    EXPECT_NE(log.find("[150,Odrzucony] Przepełnienie wartości towaru\r\n"), std::string::npos) << log;
    // The list is empty because its entries have been moved to the log, not because nothing was
    // refused.
    EXPECT_EQ(d.Rejected->Count(), 0);
}

TEST_F(ElzabExport, EraseAndBarcodePrefix)
{
    MakeScale("COM1");
    ScaleSim::TScaleFile file;
    ScaleSim::LoadScale("COM1", file);
    // PLU 50 is not in the export, so only erasing the table can remove it.
    file.Section("plu 50").Set("item", "1");
    ScaleSim::SaveScale("COM1", file);
    WriteExport({Line(7, "2700123??????", true)});
    Driver("ElzabEcoKodyKD=1\r\nElzabEcoDeletePlu=1\r\nRodzajTransmisji=3\r\nElzabEcoSendBCPrefix=1\r\n"
           "ElzabEcoBarcodePrefix=27\r\n")
        .ExportGoods();
    EXPECT_EQ(Show("COM1"), "7\t123\t1234\tTowar pelny\t\t0\n");
    ScaleSim::LoadScale("COM1", file);
    EXPECT_EQ(file.Section("scale").Get("prefix-bc"), "27");
    EXPECT_EQ(file.Section("scale").Get("prefix-bc-type"), "2");
}

TEST_F(ElzabExport, AbortClosesWritesResultAndRaises)
{
    MakeScale("COM1");
    WriteExport({Line(7, "150"), Line(8, "160")});
    WGElzabECOAction& d = Driver(kRange);
    // Set before the export starts, so the run stops before either record, both within the range,
    // reaches the scale.
    Host.Abort = true;
    EXPECT_EQ(Message([&] { d.ExportGoods(); }), "Operacja przerwana przez użytkownika");
    EXPECT_EQ(d.Control, nullptr);
    EXPECT_TRUE(Exists(Dir / "wynik.exp"));
    // The step that was running when the abort came is marked as failed.
    EXPECT_TRUE(std::any_of(Host.Posted.begin(), Host.Posted.end(), [](const TPosted& p) { return p.Image == 2; }));
    EXPECT_EQ(Show("COM1"), "");
    const std::string journal = ScaleSim::ReadJournal("COM1");
    EXPECT_NE(journal.rfind("SetLoadMode load-mode=0"), std::string::npos);
}

TEST_F(ElzabExport, ControlFailureMidWalkStillCleansUp)
{
    // Connect, SetLoadMode, ClearBlock, ClearMessageBlock, then the first PLU's AddPLUToBlock.
    MakeScale("COM1", "fail-on-call=5\n");
    // The record must pass the selection, since the fifth control call is made only when there is
    // a PLU to add. A new control call ahead of it would move the failure to another step.
    WriteExport({Line(7, "150")});
    WGElzabECOAction& d = Driver(kRange);
    EXPECT_THROW(d.ExportGoods(), EDrvLPError);
    EXPECT_EQ(d.Control, nullptr);
    EXPECT_EQ(d.ExpBuf, nullptr);
}

TEST_F(ElzabExport, UnknownKeyCodeSettingSendsNothing)
{
    MakeScale("COM1");
    WriteExport({Line(7, "150")});
    // This driver knows no selection mode 2, so it must raise rather than fall back to the range,
    // which would leave a scale wrongly filled.
    WGElzabECOAction& d = Driver("ElzabEcoKodyKD=2\r\n");
    EXPECT_THROW(d.ExportGoods(), Exception);
    EXPECT_EQ(Show("COM1"), "");
    EXPECT_EQ(d.Control, nullptr);
}

} // namespace
