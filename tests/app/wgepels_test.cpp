/*
 * Runs a second scale driver, built on a COM-style server, against the simulated scale in a
 * scratch folder. The fixture writes params.ini and hands out a driver whose settings are not yet
 * read; RunMode reads them itself, while tests calling inner methods read or set them first.
 * Coverage goes from the configuration line and text conversion, through connecting and its
 * failures, to full exports. With medium 4 an export writes the text file epelsa.exp and needs no
 * scale; otherwise it sends to the scale. Results are checked in the scale's tables and journal,
 * the posted steps, wynik.exp and kasa.log.
 */
#include "app/WGEpels/wgepels.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/AppTestFiles.h"
#include "app/KSExpBuf.h"
#include "app/Tparams.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// A goods line of kasa.exp: plu, code, name, price, weighed flag, status, opis1, opis2.
std::string Plu(int plu, const std::string& kod, const std::string& name, const std::string& price,
                const std::string& status, const std::string& opis1 = "", const std::string& opis2 = "")
{
    // Only the first of the four prices is filled, and the weighed flag is fixed at F, so a test
    // that needs weighed goods writes its line out in full.
    return "PLU;" + std::to_string(plu) + ";1;" + kod + ";" + name + ";" + price + ";0;0;0;23;1;F;0;F;F;T;0;;1;"
           + status + ";" + opis1 + ";" + opis2 + "\r\n";
}

// The driver on a recording host, a folder for kasa.exp and the scales.
class EpelsaDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TAVREL_SCALES", (dir / "scales").c_str(), 1);
        // Registered before the helpers run, because they dereference the result of FindKind
        // without a check.
        ScaleSim::RegisterEpelsaKind();
    }

    void AddScale(const std::string& line, const std::vector<std::string>& options = {})
    {
        std::string out;
        // A failed ASSERT leaves only this helper, not the calling test, and it requires the
        // helper to return void.
        ASSERT_EQ(ScaleSim::FindKind("epelsa")->add(line, options, out), 0) << out;
    }
    std::string Show(const std::string& line)
    {
        std::string out;
        ScaleSim::FindKind("epelsa")->show(line, out);
        return out;
    }

    // Writes params.ini with DirKasy and `settings` and makes the driver.
    TWGEpelsaAction& Driver(const std::string& settings)
    {
        WriteBytes(dir / "params.ini", "DirKasy=" + dir.Path() + "\r\n" + settings);
        params = std::make_unique<TParams>(dir / "params.ini");
        // No barcode layouts are passed, so cases that cut numbers out of a barcode build their
        // own driver. A second call destroys the previous driver, and references to it end there.
        driver = std::make_unique<TWGEpelsaAction>(&host, params.get(), nullptr);
        return *driver;
    }

    // Updates are kept, so a step that is posted and later marked as finished appears twice.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const TPosted& p : host.Posted)
            texts.push_back(p.Text);
        return texts;
    }

    static std::string Message(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message;
        }
        return "<no exception>";
    }

    TScratchDir dir;
    TRecordingHost host;
    std::unique_ptr<TParams> params;
    std::unique_ptr<TParams> barcodes;
    // Declared last so that it is destroyed first, while the host and settings it was given
    // pointers to still exist.
    std::unique_ptr<TWGEpelsaAction> driver;
};

struct LineCase {
    const char* name;
    const char* settings;
    // An empty text means that no line can be built for this combination and BuildConfigLine must
    // raise.
    const char* line;
};

class EpelsaConfigLine : public EpelsaDriver, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EpelsaConfigLine, BuildsByTypeAndMedium)
{
    TWGEpelsaAction& d = Driver(GetParam().settings);
    d.ReadSettings();
    if (*GetParam().line)
        EXPECT_EQ(d.BuildConfigLine(), GetParam().line);
    else
        EXPECT_EQ(Message([&] { d.BuildConfigLine(); }),
                  "Dla tej kombinacji typu wagi i sposobu komunikacji, ustaw ręcznie wartość SConfigure");
}

// The owner's own line wins over type and medium. For type 7 on a serial port, the line is the
// port followed by the scale number in two digits: port 12 and scale 3 give "1203". Type 0 joins
// the serial parameters with commas, or the address and port with a colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpelsaConfigLine,
    ::testing::Values(
        LineCase{ "Owner", "Epelsa_OwnerCfg=moja linia\r\nEpelsa_ScaleType=2\r\nEpelsa_Medium=4\r\n", "moja linia" },
        LineCase{ "Tcp", "Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n", "10.1.1.1:3001" },
        LineCase{ "Type0Serial",
                  "Epelsa_Medium=1\r\nEpelsa_Speed=9600\r\nEpelsa_Parity=N\r\nEpelsa_Bits=8\r\nEpelsa_ComPort=2\r\n",
                  "9600,N,8,2" },
        LineCase{ "Type1Tcp", "Epelsa_ScaleType=1\r\nEpelsa_IpAddress=10.1.1.1\r\n", "" },
        LineCase{ "Type7Serial", "Epelsa_ScaleType=7\r\nEpelsa_Medium=1\r\nEpelsa_ComPort=12\r\nEpelsa_ScaleNo=3\r\n",
                  "1203" },
        LineCase{ "Type5Tcp", "Epelsa_ScaleType=5\r\n", "" },
        LineCase{ "Type2", "Epelsa_ScaleType=2\r\nEpelsa_Medium=1\r\n", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EpelsaDriver, SettingsDefaultsAndTimeout)
{
    TWGEpelsaAction& d = Driver("Epelsa_Timeout=10\r\nEpelsa_Desc_2=1\r\n");
    d.ReadSettings();
    // The stored 10 is not taken over as it stands but becomes 3. Label and font have no setting
    // here and stay at -1.
    EXPECT_EQ(d.Timeout, 3);
    EXPECT_EQ(d.Etykieta, -1);
    EXPECT_EQ(d.Czcionka, -1);
    // The index equals the number in the setting name, so Epelsa_Desc_2 fills element 2 and leaves
    // element 1 off.
    EXPECT_TRUE(d.Desc[2]);
    EXPECT_FALSE(d.Desc[1]);
    EXPECT_EQ(Message([&] { d.RunMode(-3, 0); }), "Operacja nie jest wspierana");
}

TEST_F(EpelsaDriver, ConnectionTestShowsItsSteps)
{
    AddScale("10.1.1.1:3001");
    TWGEpelsaAction& d = Driver("Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\nEpelsa_SectionNo=1\r\n");
    d.RunMode(-1, 0);
    // The section and closing steps are listed twice, first when they start and then when they are
    // updated with their status.
    const std::vector<std::string> expected = {
        "Linia konfiguracji (SConfigure): \"10.1.1.1:3001\"",
        "Nawiązywanie połączenia z wagą...",
        "- ustawianie timeoutu komunikacji...",
        "- ustawianie parametrów komunikacji...",
        "- ustawianie trybu sekcji...",
        "- ustawianie trybu sekcji...",
        "Zamykanie połączenia z wagą...",
        "Zamykanie połączenia z wagą...",
    };
    EXPECT_EQ(Texts(), expected);
    // Entry 5 is the second section entry, the update that carries the status.
    EXPECT_EQ(host.Posted[5].Status, "OK");
    EXPECT_EQ(host.Posted.back().Status, "OK");
    EXPECT_EQ(d.Server, nullptr);
    // The colon of the address becomes an underscore in the journal name.
    const std::string journal = ScaleSim::ReadJournal("10.1.1.1_3001");
    EXPECT_NE(journal.find("Get_Status()"), std::string::npos) << journal;
    EXPECT_NE(journal.find("Reset()"), std::string::npos) << journal;
}

struct ConfigureFailure {
    const char* name;
    int status;
    const char* text;
};

class EpelsaConfigureFailure : public EpelsaDriver, public ::testing::WithParamInterface<ConfigureFailure> {};

TEST_P(EpelsaConfigureFailure, RaisesItsText)
{
    // Makes the simulated scale answer Configure with the given status, so each failure text can
    // be reached without a real fault.
    AddScale("10.1.1.1:3001", { "--configure-status", std::to_string(GetParam().status) });
    TWGEpelsaAction& d = Driver("Epelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n");
    EXPECT_EQ(Message([&] { d.RunMode(-1, 0); }), GetParam().text);
    EXPECT_NE(d.Server, nullptr) << "the server stays until the driver goes";
}

// Statuses 5 and -3 have no text of their own, so they fall into the general message, which keeps
// the number and its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpelsaConfigureFailure,
    ::testing::Values(ConfigureFailure{ "S1", 1, "Połączenie już skonfigurowane. Spróbuj jeszcze raz" },
                      ConfigureFailure{ "S7", 7, "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada" },
                      ConfigureFailure{ "S11", 11,
                                        "Błąd przy próbie otwarcia portu szeregowego (system operacyjny go odrzuca z "
                                        "jakiegoś powodu)" },
                      ConfigureFailure{ "S130", 130, "Błąd przy nawiązywaniu komunikacji z modemem" },
                      ConfigureFailure{ "S5", 5, "Sterownik OCX zwrócił nieznany błąd nr: 5" },
                      ConfigureFailure{ "Negative", -3, "Sterownik OCX zwrócił nieznany błąd nr: -3" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EpelsaDriver, MissingServerAndMissingScale)
{
    // No scale exists at this address, and the user sees the same text as for configure status 7.
    TWGEpelsaAction& d = Driver("Epelsa_IpAddress=10.9.9.9\r\nEpelsa_IpPort=1\r\n");
    EXPECT_EQ(Message([&] { d.RunMode(-1, 0); }), "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada");

    ScaleSim::SetComponentRegistered("epelsa", false);
    // This replaces the first driver, so `d` must not be used from here on.
    TWGEpelsaAction& d2 = Driver("Epelsa_IpAddress=10.9.9.9\r\nEpelsa_IpPort=1\r\n");
    EXPECT_EQ(Message([&] { d2.RunMode(-1, 0); }),
              "Prawdopodobnie kontrolka epeldll.dll nie jest zarejestrowana. Zarejestruj ją przez "
              "\"regsvr32.exe epeldll.dll\"");
}

TEST_F(EpelsaDriver, ConvertTextByScaleType)
{
    TWGEpelsaAction& d = Driver("");
    d.ScaleType = 3;
    // For type 3 the text is put into capitals along with the code conversion: the plain w arrives
    // as W, and each Polish letter takes the code of its capital.
    EXPECT_EQ(d.ConvertText("żółw"), "\x91\x8C\x89W") << "Ó becomes 0x8C and stays so";
    EXPECT_EQ(d.ConvertText("ĄĆĘŃŚŹ a"), "\x83\x84\x85\x8B\x8D\x92 A");
    d.ScaleType = 0;
    // The d is written as \x64 because a plain d right after \xb6 would be read as another hex
    // digit of that escape.
    EXPECT_EQ(d.ConvertText("Łódź"), "\xba\xb6\x64\xbc") << "letter case of plain letters stays";
    EXPECT_EQ(d.Tools.ToCodeSet, 13);
}

TEST_F(EpelsaDriver, ErrorTexts)
{
    TWGEpelsaAction& d = Driver("");
    EXPECT_EQ(d.ErrorText(0), "Nie ma błędu.");
    EXPECT_EQ(d.ErrorText(43), "Cena nie może być zero.cero.");
    EXPECT_EQ(d.ErrorText(1000), "Timeout przy próbie komunikacji, próbowano wielokrotnie ustanowić komunikację, ale "
                                 "nie było to możliwe.");
    EXPECT_EQ(d.ErrorText(6000), "Nieskuteczne połączenie ze zdalnym serwerem.");
    // These codes lie between or outside the known ones. They share one fixed text, which does not
    // include the number.
    for (int code : { 6, 19, 1005, 5000, -1 })
        EXPECT_EQ(d.ErrorText(code), "Nieznany błąd zwrócony przez sterownik OCX") << code;
}

const std::string kName45 = "Towar o bardzo długiej nazwie ponad czterdzie";

TEST_F(EpelsaDriver, MediumFourExportsWithoutAScale)
{
    // One record to add, one whose code 2000 is above the limit of 999, and one to delete, so
    // listing and selection can be told apart.
    WriteBytes(dir / "kasa.exp", Plu(5, "12", kName45, "250", "DOD") + Plu(6, "2000", "Poza", "100", "DOD")
                                     + Plu(7, "13", "Usuwany", "100", "USU"));
    TWGEpelsaAction& d = Driver("Epelsa_Medium=4\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n");
    d.RunMode(-2, 0);
    // A name too long for its column keeps its first 37 bytes and ends in three dots, 40 bytes in
    // all; shorter names are padded with spaces.
    EXPECT_EQ(ReadBytes(dir / "epelsa.exp"),
              "DOD        5               12 " + kName45.substr(0, 37) + "...\r\n"
              "USU        7               13 Usuwany                                 \r\n");
    // Only the record the selection refused is marked transferred.
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "PLU;6;1;2000;DOD\r\n");
    // The simulator's folder was never created, so the run did not touch a scale.
    EXPECT_FALSE(Exists(dir / "scales"));
}

// The list takes the weighed goods by their flag and status under the mixed choice of codes.
TEST_F(EpelsaDriver, MediumFourListsWeighedGoodsOfTheMixedChoice)
{
    // 12 gets in by the range and 2000 is left out. The weighed code is far beyond the range but
    // gets in by its flag, with key code 123 from the digits after the prefix.
    WriteBytes(dir / "kasa.exp", Plu(5, "12", "W zakresie", "250", "CEN")
                                     + "PLU;8;1;2700123??????;Ważony;100;0;0;0;23;1;T;0;F;F;T;0;;1;AKT;;\r\n"
                                     + Plu(6, "2000", "Poza", "100", "DOD"));
    TWGEpelsaAction& d = Driver("Epelsa_Medium=4\r\nEpelsa_KodyKD=2\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n");
    d.RunMode(-2, 0);
    EXPECT_EQ(ReadBytes(dir / "epelsa.exp"),
              "CEN        5               12 W zakresie                              \r\n"
              "AKT        8              123 Ważony                                  \r\n");
}

TEST_F(EpelsaDriver, ExportSendsDeletesAndReportsRefusals)
{
    // "205" is port 2 with scale number 05, the line the driver builds from the settings below.
    // PLU 8 will be refused with error 44.
    AddScale("205", { "--sections", "1", "--refuse-plu", "8:44" });
    {
        // Stores a PLU for the USU record to delete. The block ends this server before the driver
        // opens its own connection to the same scale.
        TEpelServer seed;
        ASSERT_EQ(seed.Configure(5, 1, "205"), 0);
        Epel_FullItem old;
        old.PluNo = 17;
        // Differs from the code 16 in the export, so the deletion has to find the goods by PLU
        // number and not by key code.
        old.KeyCode = 99;
        old.Section = 1;
        old.Price = 5;
        ASSERT_EQ(seed.Send_FullItem(old), 0);
    }
    WriteBytes(dir / "kasa.exp",
               Plu(5, "12", kName45, "250.75", "DOD", "Pierwsza&druga", "&trzecia") + Plu(6, "14", "Za darmo", "0", "AKT")
                   + Plu(8, "15", "Odmowa", "100", "CEN") + Plu(17, "16", "Stary", "100", "USU"));
    TWGEpelsaAction& d = Driver("Epelsa_ScaleType=5\r\nEpelsa_Medium=1\r\nEpelsa_ComPort=2\r\nEpelsa_ScaleNo=5\r\n"
                                "Epelsa_SectionNo=1\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n"
                                "Epelsa_Desc_1=1\r\nEpelsa_Desc_2=1\r\n");
    d.RunMode(-2, 0);

    // The price 250.75 loses its fraction, and the name arrives in capitals, cut to 25 bytes. Show
    // prints the byte 0x89 as a backslash escape, hence the doubled backslash.
    EXPECT_EQ(Show("205"), "5\t12\t250\tTOWAR O BARDZO D\\x89UGIEJ NA\n");
    std::string texts;
    ScaleSim::FindKind("epelsa")->texts("205", texts);
    // Both descriptions are joined before splitting at &, so "Pierwsza&druga" and "&trzecia" make
    // three lines.
    EXPECT_EQ(texts, "5\t1\tPIERWSZA\n5\t2\tDRUGA\n5\t3\tTRZECIA\n");
    const std::string journal = ScaleSim::ReadJournal("205");
    // The number is scale number 5 times 10000 plus PLU 17.
    EXPECT_NE(journal.find("Erase_Item(0, 50017)"), std::string::npos) << journal;

    ASSERT_EQ(d.Rejected->Count(), 0) << "kasa.log took the entries";
    const std::string log = ReadBytes(dir / "kasa.log");
    // A price of zero is reported with the text of code 43.
    EXPECT_NE(log.find("[14,Za darmo] Cena nie może być zero.cero."), std::string::npos) << log;
    EXPECT_NE(log.find("[15,Odmowa] Artykuł oznaczony jako usunięty."), std::string::npos) << log;
    // Only the record that was sent and the one that was deleted are marked as transferred; both
    // refused ones are missing.
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "PLU;5;1;12;DOD\r\nPLU;17;1;16;USU\r\n");
}

TEST_F(EpelsaDriver, AbortEndsEpelsaExpWithTheMessage)
{
    WriteBytes(dir / "kasa.exp", Plu(5, "12", "A", "250", "DOD"));
    TWGEpelsaAction& d = Driver("Epelsa_Medium=4\r\nEpelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n");
    // The abort is pending from the start, so the message is the only line in epelsa.exp, with no
    // goods before it.
    host.Abort = true;
    EXPECT_EQ(Message([&] { d.RunMode(-5, 0); }), "Przerwano na życzenie użytkownika");
    EXPECT_EQ(ReadBytes(dir / "epelsa.exp"), "Przerwano na życzenie użytkownika\r\n");
    EXPECT_EQ(d.ExpBuf, nullptr);
}

TEST_F(EpelsaDriver, OverflowingNumbersAreRefusedNotWrapped)
{
    // Two different overflows of a signed 32-bit number, whose limit is 2147483647. The price
    // 3000000000 is above it, and so is the number for deleting PLU 7 on scale 300000: 300000
    // times 10000 plus 7 is 3000000007. Wrapped values could set a wrong price or erase other
    // goods.
    WriteBytes(dir / "kasa.exp", Plu(5, "12", "Drogi", "3000000000", "DOD") + Plu(7, "13", "Usun", "1", "USU"));
    TWGEpelsaAction& d = Driver("Epelsa_ScaleType=5\r\nEpelsa_Medium=1\r\nEpelsa_ComPort=2\r\nEpelsa_ScaleNo=300000\r\n"
                                "Epelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\n");
    // ScaleNo 300000 gives a line "2300000", which no scale answers: seed a scale there.
    AddScale("2300000");
    d.RunMode(-2, 0);
    EXPECT_EQ(Show("2300000"), "");
    const std::string log = ReadBytes(dir / "kasa.log");
    EXPECT_NE(log.find("[12,Drogi] Usiłowano przesłać dane poza zakresem."), std::string::npos) << log;
    EXPECT_NE(log.find("[13,Usun] Usiłowano przesłać dane poza zakresem."), std::string::npos) << log;
    // The deletion must be refused before the call, so the scale never sees a wrapped number.
    EXPECT_EQ(ScaleSim::ReadJournal("2300000").find("Erase_Item"), std::string::npos);
}

} // namespace

namespace {

struct SelectCase {
    const char* name;
    int kodyKD;
    int skadPlu;
    int subgroup; ///< -1: no sub-group filter
    const char* kod;
    bool weighed;
    int plu;
    bool selected;
    // pluNo and keyCode are compared only when the record is selected.
    int pluNo;
    int keyCode;
};

class EpelsaSelect : public EpelsaDriver, public ::testing::WithParamInterface<SelectCase> {};

// The layout of prefix 27: goods code at positions 3 to 7, group at 8 and 9.
TEST_P(EpelsaSelect, PicksPluAndKeyCode)
{
    const SelectCase& c = GetParam();
    WriteBytes(dir / "barcodes.ini", "27SSSSSGG----\r\n");
    barcodes = std::make_unique<TParams>(dir / "barcodes.ini");
    WriteBytes(dir / "params.ini", "DirKasy=" + dir.Path() + "\r\n");
    params = std::make_unique<TParams>(dir / "params.ini");
    // A local driver, because this one needs the barcode layouts. It ends before the fixture's
    // settings objects it points to.
    TWGEpelsaAction d(&host, params.get(), barcodes.get());
    // The fields are set directly and ReadSettings is not called, so the cases depend only on
    // these values.
    d.KodPocz = 1;
    d.KodKonc = 999;
    d.KodyKD = c.kodyKD;
    d.SkadPlu = c.skadPlu;
    d.SubgroupOnly = c.subgroup >= 0;
    d.Subgroup = c.subgroup;
    KSTowRec rec;
    rec.kod = c.kod;
    rec.czy_wazony = c.weighed;
    rec.plu = c.plu;
    int pluNo = 0, keyCode = 0;
    // Modes 0 and 1 are decided by SelectRecord; mode 2 has its own method.
    const bool selected = c.kodyKD <= 1 ? d.SelectRecord(rec, pluNo, keyCode) : d.SelectRecordMixed(rec, pluNo, keyCode);
    ASSERT_EQ(selected, c.selected);
    if (selected) {
        EXPECT_EQ(pluNo, c.pluNo);
        EXPECT_EQ(keyCode, c.keyCode);
    }
}

// In "2700123450000" the goods digits 00123 give PLU 123, the group is 45, and the key code is all
// that follows the prefix, 123450000. With question marks the key code stops before them, at 123.
// The mixed mode takes a code within the range even when the sub-group filter is set to 46, and
// otherwise accepts weighed goods; 2000 without the flag fails both.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpelsaSelect,
    ::testing::Values(SelectCase{ "RangeInside", 0, 0, -1, "12", false, 5, true, 5, 12 },
                      SelectCase{ "RangeTooLong", 0, 0, -1, "5901234123457", false, 5, false, 0, 0 },
                      SelectCase{ "RangeAbove", 0, 0, -1, "1000", false, 5, false, 0, 0 },
                      SelectCase{ "RangePluFromCode", 0, 1, -1, "12", false, 5, true, 12, 12 },
                      SelectCase{ "PluZero", 0, 0, -1, "12", false, 0, false, 0, 0 },
                      SelectCase{ "WeighedNotWeighed", 1, 0, -1, "2700123450000", false, 5, false, 0, 0 },
                      SelectCase{ "WeighedFromBarcode", 1, 1, -1, "2700123450000", true, 5, true, 123, 123450000 },
                      SelectCase{ "WeighedQuestionMarks", 1, 0, -1, "2700123??????", true, 5, true, 5, 123 },
                      SelectCase{ "WeighedNoLayout", 1, 1, -1, "2800123450000", true, 5, false, 0, 0 },
                      SelectCase{ "SubgroupMatches", 1, 0, 45, "2700123450000", true, 5, true, 5, 123450000 },
                      SelectCase{ "SubgroupOther", 1, 0, 46, "2700123450000", true, 5, false, 0, 0 },
                      SelectCase{ "MixedInRange", 2, 1, 46, "12", false, 5, true, 12, 12 },
                      SelectCase{ "MixedWeighed", 2, 1, -1, "2700123450000", true, 5, true, 123, 123450000 },
                      SelectCase{ "MixedOutsideNotWeighed", 2, 0, -1, "2000", false, 5, false, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
