/*
 * Checks the buffer that takes in a goods export, keeps it as rows and lists, and writes back the
 * result of the transfer. ReadFromFile first archives kasa.exp, then parses it line by line into
 * goods, customers, dictionaries and counters. The rows are then read and changed through
 * CzytajRec, ZapiszRec and the per-row marks, and ZapiszWynikEksp at last writes the marked goods
 * to wynik.exp. The fixture wires the buffer to a recording host, so the tests can also compare
 * the progress messages posted on the way. A buffer made with a null driver works without them.
 */
#include "app/KSExpBuf.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/AppTestFiles.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Builds a goods line whose last field is the status, so a test can append the optional fields
// that follow it. The code also becomes part of the name: "A" gives "Towar A".
std::string Plu(int plu, int koldod, const std::string& kod, const std::string& status, const std::string& opak = "F")
{
    return "PLU;" + std::to_string(plu) + ";" + std::to_string(koldod) + ";" + kod + ";Towar " + kod
           + ";100;90;80;70;23;1;F;0;F;" + opak + ";T;0;;1;" + status;
}

// Every line kind, with lines that are skipped or ignored among them.
const std::string kKasaExp = "# komentarz\r\n"
                             "[NAGLOWEK]\r\n"
                             "   # wcięty komentarz\r\n"
                             "\r\n"
                             "VAT;23\r\n"
                             "VAT;zw\r\n"
                             "VAT;8;799\r\n"
                             "JM;1;3;kg\r\n"
                             "JM;2\r\n"
                             "OPER;1;Kowalska;2;KK;5900001\r\n"
                             "WAL;EUR;Euro;43210;T;N\r\n"
                             "ASS;5;Nabiał\r\n"
                             "EURO;43210\r\n"
                             "eur;99999\r\n"
                             "plu;1;1;x;y\r\n"
                             "XYZ;cokolwiek\r\n"
                             + Plu(1, 10, "2000001", "DOD") + "\r\n"
                             + "  " + Plu(2, 20, "2000002", "AKT", "T") + "  \r\n"
                             + Plu(3, 30, "2000003", "CEN") + "\n"
                             + Plu(4, 40, "2000004", "USU") + "\r"
                             + Plu(5, 50, "2000005", "DOD") + "\r\n"
                             + "KON;1;Sklep Żabka;Ż;ul. Długa;00-950;Łódź;1;2;K1;20261231000000000;T;5;1;10\r\n"
                             + "KON;2;B;B;B;B;B;B;B;K2;20261231000000000;F;0;0\r\n"
                             + "KONA;3;C;C;C;C;C;C;C;K3;20261231000000000;T;1.5;2\r\n";

const std::string kStampHead = "----------- [EKSPORT WYKONANY DNIA: ";

// The archive with its date stamp replaced by "<stamp>", after checking the stamp is now.
std::string MaskedArchive(const std::string& bytes)
{
    std::string out = bytes;
    // Each pass masks one stamp. The search goes on from the masked text, past the head already
    // handled, so the loop ends after the last one.
    for (size_t at = 0; (at = out.find(kStampHead, at)) != std::string::npos;) {
        const size_t start = at + kStampHead.size();
        const size_t end = out.find("] ---", start);
        if (end == std::string::npos)
            break;
        // Date values count days, so 5.0 / 86400 allows five seconds between the write and this
        // check.
        EXPECT_NEAR(TdtTools::FromString(out.substr(start, end - start), fmt4YDateTime).Value(), Now(), 5.0 / 86400);
        out.replace(start, end - start, "<stamp>");
        at = start;
    }
    return out;
}

// Members are built in this order and destroyed in reverse, so the host outlives the driver that
// points to it, and the driver outlives the buffer.
struct ExpBufFixture : ::testing::Test {
    TScratchDir dir;
    TRecordingHost host;
    TTestDriver driver{&host, nullptr, nullptr};
    KSExpBuf buf{&driver};

    std::vector<std::string> Lines(const TStringList& list)
    {
        std::vector<std::string> v;
        for (int i = 0; i < list.Count(); ++i)
            v.push_back(list.Get(i));
        return v;
    }
};

// A new progress line; Upd rewrites one already posted. In these tests image 0 goes with a running
// or finished step and image 2 with a failed one.
TPosted Add(int image, const char* text, const char* status) { return {false, image, text, status}; }
TPosted Upd(int image, const char* text, const char* status) { return {true, image, text, status}; }

} // namespace

TEST_F(ExpBufFixture, ReadFromFileFillsDataSetsListsAndCounters)
{
    WriteBytes(dir / "kasa.exp", kKasaExp);
    buf.ReadFromFile(dir / "kasa.exp", false, -1);

    ASSERT_EQ(buf.IloscTowarow, 5);
    EXPECT_EQ(buf.Towary->GetCount(), 5);
    // Rows 1 and 5 of the file are DOD, the others one each of AKT, CEN and USU. The lower-case
    // plu line is ignored, while spaces around a PLU line do no harm.
    EXPECT_EQ(buf.IloscDod, 2);
    EXPECT_EQ(buf.IloscAkt, 1);
    EXPECT_EQ(buf.IloscCen, 1);
    EXPECT_EQ(buf.IloscUsu, 1);
    EXPECT_EQ(buf.IloscOpakowan, 1);
    KSTowRec r;
    for (int i = 0; i < 5; ++i) {
        buf.CzytajRec(i, &r);
        EXPECT_EQ(r.plu, i + 1);
        EXPECT_EQ(r.nr_buf, i);
        EXPECT_EQ(r.kod, "200000" + std::to_string(i + 1));
        EXPECT_EQ(r.nazwa, "Towar 200000" + std::to_string(i + 1));
        EXPECT_EQ(r.cena, 100);
        EXPECT_EQ(r.fd_nr_src_buf, -1);
    }
    buf.CzytajRec(1, &r);
    EXPECT_TRUE(r.opakowanie);
    EXPECT_EQ(r.status, stAkt);

    EXPECT_EQ(Lines(*buf.StawkiVat), (std::vector<std::string>{"23", "zw", "8"}));
    // The precise rate is in hundredths of a percent: 23 without a third field gives 23 * 100 =
    // 2300, zw is no number and gives 0, and the 799 given for 8 is taken as it is.
    EXPECT_EQ(Lines(*buf.StawkiVatPrec), (std::vector<std::string>{"2300", "0", "799"}));
    // Missing fields are kept as empty ones, so JM;2 is stored as 2;; with all its separators.
    EXPECT_EQ(Lines(*buf.JednostkiMiary), (std::vector<std::string>{"1;3;kg", "2;;"}));
    ASSERT_EQ(buf.Kasjerzy->Count(), 1);
    EXPECT_EQ(buf.Kasjerzy->Get(0), "1;Kowalska;2;KK;5900001");
    auto* kasjer = dynamic_cast<KSKasjer*>(buf.Kasjerzy->Objects(0));
    ASSERT_NE(kasjer, nullptr);
    EXPECT_EQ(kasjer->GetNazwisko(), "Kowalska");
    ASSERT_EQ(buf.Waluty->Count(), 1);
    auto* waluta = dynamic_cast<KSWaluta*>(buf.Waluty->Objects(0));
    ASSERT_NE(waluta, nullptr);
    EXPECT_EQ(waluta->GetKurs(), 43210);
    EXPECT_TRUE(waluta->GetCzyDomyslna());
    // The rate has four implied decimals: 43210 is 4.321. The currency object above keeps the
    // integer instead.
    EXPECT_EQ(buf.KursEuro, 43210.0L / 10000); // the lower-case "eur" line is ignored

    ASSERT_EQ(buf.Asortymenty->GetCount(), 1);
    buf.Asortymenty->SetPosition(0);
    EXPECT_EQ(buf.Asortymenty->FieldByName("as_asno")->GetAsInteger(), 5);
    EXPECT_EQ(buf.Asortymenty->FieldByName("as_name")->GetAsString(), "Nabiał");

    // KON and KONA lines share one numbering, so the KONA customer gets row 2.
    EXPECT_EQ(buf.IloscKontrahentow, 3);
    EXPECT_FALSE(buf.KontrahenciKON);
    KSKontrRec k;
    for (int i = 0; i < 3; ++i) {
        buf.CzytajRec(i, &k);
        EXPECT_EQ(k.NrBuf, i);
        EXPECT_EQ(k.KontrId, i + 1);
    }
    buf.CzytajRec(0, &k);
    EXPECT_EQ(k.Miasto, "Łódź");
    EXPECT_TRUE(k.KartaAktywna);
    // 10 is the last field of the first KON line. The KONA line has no such field and ends in the
    // discount 1.5 and the level 2.
    EXPECT_EQ(k.IloscPunktow, 10);
    EXPECT_EQ(k.TermWaznKarty.ToString(fmtDateTimeCompressed), "20261231000000000");
    buf.CzytajRec(2, &k);
    EXPECT_EQ(k.RabatOdbiorcy, 1.5L);
    EXPECT_EQ(k.PoziomRabatu, 2);
    EXPECT_FALSE(buf.Sorted);
    EXPECT_EQ(buf.Indeks->GetCount(), 0);

    // Each step posts one line with Add and then updates it. Loading ends before the analysis
    // starts, and a step that reaches 100 % still gets its OK afterwards.
    const std::vector<TPosted> expected{
        Add(0, "Wczytywanie listy towarów", ""), Upd(0, "Wczytywanie listy towarów", "OK"),
        Add(0, "Analiza listy towarów", "0 %"), Upd(0, "Analiza listy towarów", "100 %"),
        Upd(0, "Analiza listy towarów", "OK"),
    };
    EXPECT_EQ(host.Posted, expected);
}

TEST_F(ExpBufFixture, ReadFromFileEndsLinesAtCrLfAndNul)
{
    // The length is given because the text holds a zero byte, at which the string would otherwise
    // end. The breaks come single and in runs; empty lines between them add nothing, and the last
    // line needs no break at all.
    WriteBytes(dir / "kasa.exp", std::string("VAT;1\rVAT;2\nVAT;3\r\nVAT;4\n\rVAT;5\0VAT;6\r\r\n\nVAT;7", 46));
    buf.ReadFromFile(dir / "kasa.exp", false, -1);
    ASSERT_EQ(buf.StawkiVat->Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buf.StawkiVat->Get(i), std::to_string(i + 1));
}

TEST_F(ExpBufFixture, ReadFromFileArchivesTheInputFirst)
{
    WriteBytes(dir / "kasa.exp", "VAT;23\r\nPLU;bad\nEUR;1");
    WriteBytes(dir / "ARCH2.EXP", "poprzedni blok\r\n");
    // "bad" is no number, so parsing stops at the second line. The archive below still has all
    // three: it was written before the parsing, after the block already in ARCH2.EXP, with each
    // line ended by CR LF.
    EXPECT_THROW(buf.ReadFromFile(dir / "kasa.exp", false, -1), EConvertError);
    EXPECT_EQ(MaskedArchive(ReadBytes(dir / "ARCH2.EXP")), "poprzedni blok\r\n"
                                                           "\r\n"
                                                           "----------- [EKSPORT WYKONANY DNIA: <stamp>] ------------\r\n"
                                                           "VAT;23\r\n"
                                                           "PLU;bad\r\n"
                                                           "EUR;1\r\n");
    // The kind the caller passes adds its line.
    KSExpBuf other(nullptr);
    WriteBytes(dir / "kasa.exp", "VAT;5\r\n");
    other.ReadFromFile(dir / "kasa.exp", false, 3);
    EXPECT_NE(ReadBytes(dir / "ARCH2.EXP").find("] ------------\r\nZMIANA LISTY\r\nVAT;5\r\n"), std::string::npos);
}

TEST_F(ExpBufFixture, ReadFromFileStopsAtTheFirstBadLineKeepingEarlierRows)
{
    // ZLE is no known status. Row A is already in the buffer when line B fails, and stays there;
    // line C is not reached.
    WriteBytes(dir / "kasa.exp", Plu(1, 1, "A", "DOD") + "\r\n" + Plu(2, 2, "B", "ZLE") + "\r\n" + Plu(3, 3, "C", "DOD"));
    try {
        buf.ReadFromFile(dir / "kasa.exp", false, -1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Nieprawidłowy format pliku eksportowego");
    }
    EXPECT_EQ(buf.IloscTowarow, 1);
    ASSERT_FALSE(host.Posted.empty());
    EXPECT_EQ(host.Posted.back(), Upd(2, "Analiza listy towarów", ""));
}

TEST_F(ExpBufFixture, ReadFromFileErrors)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"negative euro rate", "EUR;-1\r\n"},
        {"euro rate not a number", "EURO;abc\r\n"},
        {"customer with a bad date", "KON;1;a;b;c;d;e;f;g;h;2026;T;0;0\r\n"},
        {"assortment without a number", "ASS;;x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A read adds to what the buffer holds, so each case gets a fresh one.
        KSExpBuf b(nullptr);
        WriteBytes(dir / "kasa.exp", c.content);
        EXPECT_THROW(b.ReadFromFile(dir / "kasa.exp", false, -1), Exception);
    }
}

TEST_F(ExpBufFixture, MissingKasaExpRaisesAndTheResultIsCut)
{
    WriteBytes(dir / "wynik.exp", "PLU;7;1;stary;DOD\r\n");
    try {
        buf.ReadFromFile(dir / "kasa.exp", false, -1);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file \"" + (dir / "kasa.exp") + "\". No such file or directory");
    }
    // The input is opened before the archive is written, so a missing file leaves no archive
    // behind.
    EXPECT_FALSE(Exists(dir / "ARCH2.EXP"));
    ASSERT_EQ(host.Posted.size(), 2u);
    EXPECT_EQ(host.Posted[1], Upd(2, "Wczytywanie listy towarów", ""));
    // The back office reads wynik.exp after a failed export too: the last export's goods must
    // not stand for this one. Written after the failure, it adds no line of its own.
    buf.ZapiszWynikEksp(dir / "wynik.exp", false);
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "");
    EXPECT_EQ(host.Posted.size(), 2u);
}

TEST_F(ExpBufFixture, SecondReadAddsToTheFirst)
{
    WriteBytes(dir / "kasa.exp", Plu(1, 1, "A", "DOD") + "\r\nVAT;23\r\n");
    buf.ReadFromFile(dir / "kasa.exp", false, -1);
    buf.ReadFromFile(dir / "kasa.exp", false, -1);
    // ReadFromFile does not clear the buffer. Rows and counters go on from the first read, and the
    // repeated VAT 23 is entered a second time.
    EXPECT_EQ(buf.IloscTowarow, 2);
    EXPECT_EQ(buf.IloscDod, 2);
    EXPECT_EQ(buf.StawkiVat->Count(), 2);
    KSTowRec r;
    buf.CzytajRec(1, &r);
    EXPECT_EQ(r.nr_buf, 1);
}

TEST_F(ExpBufFixture, ZapiszWynikEkspWritesTransferredRowsAsRead)
{
    const std::string kasa = Plu(11, 1, "5900001", "DOD") + "\r\n"   // transferred
                             + Plu(12, 2, "5900002", "AKT") + "\r\n" // transferred, later changed
                             + Plu(13, 3, "5900003", "CEN") + "\r\n" // not transferred
                             + Plu(0, 4, "5900004", "USU") + "\r\n"  // PLU 0
                             + Plu(15, 5, "5900005", "USU") + "\r\n" // transferred
                             + Plu(16, 6, "5900006", "DOD") + "\r\n" // added by the program
                             + Plu(17, 7, "5900007", "DOD") + "\r\n"; // no status as read
    WriteBytes(dir / "kasa.exp", kasa);
    WriteBytes(dir / "wynik.exp", "a much longer previous result that must go away entirely\r\n");
    buf.ReadFromFile(dir / "kasa.exp", false, -1);
    // Row 2 stays unmarked and is left out. Rows 3, 5 and 6 are marked but still left out, each
    // for a reason of its own: PLU 0, add_rec set, and no status as read.
    for (int i : {0, 1, 3, 4, 5, 6})
        buf.SetTrOk(i, true);
    KSTowRec r;
    // Reading the whole row first keeps the columns that are not being changed, since the whole
    // record is written back. The result below still shows 5900002 and AKT, because it is made
    // from the code and status as read.
    buf.CzytajRec(1, &r);
    r.kod = "ZMIENIONY";
    r.status = stUsu;
    buf.ZapiszRec(1, &r);
    buf.CzytajRec(5, &r);
    r.add_rec = true;
    buf.ZapiszRec(5, &r);
    buf.CzytajRec(6, &r);
    r.org_status = stBrak;
    buf.ZapiszRec(6, &r);
    host.Posted.clear();

    buf.ZapiszWynikEksp(dir / "wynik.exp");
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "PLU;11;1;5900001;DOD\r\n"
                                            "PLU;12;2;5900002;AKT\r\n"
                                            "PLU;15;5;5900005;USU\r\n");
    EXPECT_EQ(buf.IloscWynik, 3);
    const std::vector<TPosted> expected{
        Add(0, "Zapis wyniku eksportu:", "0 %"), Upd(0, "Zapis wyniku eksportu:", "100 %"),
        Upd(0, "Zapis wyniku eksportu:", "OK"),
    };
    EXPECT_EQ(host.Posted, expected);

    // Clears the mark in all rows. With nothing to write, the file is still created, and empty.
    buf.ResetTrOk(false);
    buf.ZapiszWynikEksp(dir / "wynik.exp");
    EXPECT_TRUE(Exists(dir / "wynik.exp"));
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "");
}

TEST_F(ExpBufFixture, ZapiszWynikEkspAfterAFailedReadStillRewrites)
{
    // kasa.exp was read but did not parse: the result is rewritten from what the buffer holds.
    WriteBytes(dir / "kasa.exp", "PLU;x\r\n");
    WriteBytes(dir / "wynik.exp", "PLU;7;1;stary;DOD\r\n");
    EXPECT_THROW(buf.ReadFromFile(dir / "kasa.exp", false, -1), EConvertError);
    buf.ZapiszWynikEksp(dir / "wynik.exp");
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "");
}

TEST_F(ExpBufFixture, ZapiszWynikEkspWithoutAnyReadCutsTheLastResult)
{
    WriteBytes(dir / "wynik.exp", "PLU;7;1;stary;DOD\r\n");
    buf.ZapiszWynikEksp(dir / "wynik.exp");
    EXPECT_EQ(ReadBytes(dir / "wynik.exp"), "");
}

TEST_F(ExpBufFixture, ZapiszWynikEkspThatCannotOpenRaisesWithTheErrorImage)
{
    KSTowRec r;
    buf.DodajRec(&r);
    EXPECT_THROW(buf.ZapiszWynikEksp(dir / "no/such/dir/wynik.exp"), EMFileError);
    EXPECT_EQ(host.Posted.back(), Upd(2, "Zapis wyniku eksportu:", ""));
}

TEST(KSExpBuf, CountersFollowZapiszRecButNotUstawStatus)
{
    KSExpBuf buf(nullptr);
    KSTowRec r;
    r.status = stDod;
    r.fd_tow_z_kontr = true;
    buf.DodajRec(&r);
    EXPECT_EQ(r.nr_buf, -1) << "the record passed in is not changed";
    EXPECT_EQ(buf.IloscTowZKontr, 1);
    buf.CzytajRec(0, &r);
    EXPECT_EQ(r.nr_buf, 0);
    r.status = stUsu;
    buf.ZapiszRec(0, &r);
    EXPECT_EQ(buf.IloscDod, 0);
    EXPECT_EQ(buf.IloscUsu, 1);
    // Changes the status in the row alone, so after this the counters no longer match the rows.
    buf.UstawStatus(0, stDod);
    EXPECT_EQ(buf.CzytajStatus(0), stDod);
    EXPECT_EQ(buf.PluStatus(0), stDod);
    EXPECT_EQ(buf.IloscDod, 0);
    EXPECT_EQ(buf.IloscUsu, 1);
    buf.Clear();
    EXPECT_EQ(buf.IloscUsu, 0);
    EXPECT_EQ(buf.IloscTowarow, 0);
    EXPECT_EQ(buf.Towary->GetCount(), 0);
    // Clear empties the goods and resets their status counters, but this count lives on; code that
    // reuses a buffer must not take it for the number in the present rows.
    EXPECT_EQ(buf.IloscTowZKontr, 1);
}

TEST(KSExpBuf, RowRoundTripAndMarks)
{
    KSExpBuf buf(nullptr);
    KSTowRec in;
    // The appended fields are, in order, opis1, opis2, PKWiU, SWW, TerminW, poziom_cen,
    // ile_w_kodzie, opis3, opis4, fd_dod_rabat_tow, stawka_prec, nazwa_pelna, ile_jedn and
    // notatki.
    in.FromLine(Plu(9, 8, "5901234", "CEN") + ";o1;o2;P;S;14;1;250;o3;o4;1.25;5;Pełna nazwa;3;notka", nullptr);
    in.plu_rec = "rekord";
    in.fd_nr_src_buf = 42;
    in.fd_from_ecr = true;
    buf.DodajRec(&in);
    KSTowRec out;
    buf.CzytajRec(0, &out);
    in.nr_buf = 0;
    // Every column comes back.
    EXPECT_EQ(out.plu, in.plu);
    EXPECT_EQ(out.koldod, in.koldod);
    EXPECT_EQ(out.kod, in.kod);
    EXPECT_EQ(out.cena, in.cena);
    EXPECT_EQ(out.cena_hurt, in.cena_hurt);
    EXPECT_EQ(out.cena_noc, in.cena_noc);
    EXPECT_EQ(out.cena_dod, in.cena_dod);
    EXPECT_EQ(out.nazwa, in.nazwa);
    EXPECT_EQ(out.stawka_prec, 5);
    EXPECT_EQ(out.cena_otwarta, true);
    EXPECT_EQ(out.kod_opakowania, "0");
    EXPECT_EQ(out.status, stCen);
    EXPECT_EQ(out.nr_buf, 0);
    EXPECT_EQ(out.plu_rec, "rekord");
    EXPECT_EQ(out.org_barcode, "5901234");
    EXPECT_EQ(out.org_status, stCen);
    EXPECT_EQ(out.opis1, "o1");
    EXPECT_EQ(out.opis2, "o2");
    EXPECT_EQ(out.PKWiU, "P");
    EXPECT_EQ(out.SWW, "S");
    EXPECT_EQ(out.TerminW, 14);
    EXPECT_EQ(out.fd_nr_src_buf, 42);
    EXPECT_TRUE(out.fd_from_ecr);
    EXPECT_FALSE(out.fd_tow_z_kontr);
    EXPECT_EQ(out.opis3, "o3");
    EXPECT_EQ(out.opis4, "o4");
    EXPECT_EQ(out.poziom_cen, 1);
    EXPECT_EQ(out.ile_w_kodzie, 250);
    EXPECT_EQ(out.fd_dod_rabat_tow, 1.25L);
    EXPECT_EQ(out.nazwa_pelna, "Pełna nazwa");
    EXPECT_EQ(out.ile_jedn, 3);
    EXPECT_EQ(out.notatki, "notka");

    char raw[16] = "..............";
    // Copies the six characters of "rekord" and no terminating zero: the dots after them survive.
    // A caller must provide the room and the end of the text itself.
    buf.CzytajPluRec(0, raw);
    EXPECT_EQ(std::string(raw), "rekord........");
    EXPECT_EQ(buf.CzytajAnsiPluRec(0), "rekord");

    buf.DodajRec(&in);
    buf.SetFlag(1, true);
    EXPECT_FALSE(buf.Flag(0));
    EXPECT_TRUE(buf.Flag(1));
    // Sets the flag of each row to the value given, so true turns them on.
    buf.ResetFlags(true);
    EXPECT_TRUE(buf.Flag(0));
    buf.SetTrOk(0, true);
    EXPECT_TRUE(buf.TrOk(0));
    EXPECT_FALSE(buf.TrOk(1));
}

TEST(KSExpBuf, SampleOperationFolderReads)
{
    TScratchDir dir;
    const std::string sample = std::string(TAVREL_SOURCE_DIR) + "/examples/sklep/";
    // ReadFromFile writes ARCH2.EXP next to its input, so reading a copy keeps the source folder
    // unchanged.
    std::filesystem::copy_file(sample + "kasa.exp", dir / "kasa.exp");
    KSExpBuf buf(nullptr);
    buf.ReadFromFile(dir / "kasa.exp", false, -1);
    EXPECT_EQ(buf.IloscTowarow, 36);
    EXPECT_EQ(buf.IloscKontrahentow, 2);
    EXPECT_EQ(buf.Asortymenty->GetCount(), 5);
    EXPECT_EQ(buf.IloscUsu, 2);
    EXPECT_EQ(buf.KursEuro, 4.321L);
    KSTowRec r;
    buf.CzytajRec(0, &r);
    EXPECT_EQ(r.nazwa, "Chleb żytni 500 g");
    EXPECT_NE(ReadBytes(sample + "kasa.exp").find("\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(sample + "kasa.exp").find("\n\n"), std::string::npos);
}
