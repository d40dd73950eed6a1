/*
 * Checks how KSExpBuf reconciles its goods rows with a list of codes, on small buffers built in
 * memory. Goods go in through DodajRec and codes through AddInPlu; then a comparison runs, and the
 * rows and the Ilosc counters are read back. Both must be loaded first, since the comparison
 * rewrites statuses and flags in place. Parameterised tests hold what the two comparisons share;
 * plain ones cover the kod of an appended row, the virtual hooks and the recount.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KSExpBuf.h"
#include "lib/data/MDataSet.h"

namespace {

struct TGoods {
    std::string Kod;
    stTow Status;
    bool Opakowanie = false;
};

void AddGoods(KSExpBuf& buf, const std::vector<TGoods>& goods)
{
    for (const TGoods& g : goods) {
        KSTowRec r;
        r.kod = g.Kod;
        r.status = g.Status;
        r.opakowanie = g.Opakowanie;
        buf.DodajRec(&r);
    }
}

void AddList(KSExpBuf& buf, const std::vector<std::string>& codes)
{
    for (const std::string& c : codes)
        buf.AddInPlu(c, "info " + c);
}

KSTowRec Row(KSExpBuf& buf, int i)
{
    KSTowRec r;
    buf.CzytajRec(i, &r);
    return r;
}

enum TCompare { cmpPLUSets, cmpCancelBufor };

// Both comparisons take stripZeros, but these tests see its effect just in the kod that
// AnalizujCancelBufor appends.
void RunCompare(KSExpBuf& buf, TCompare op, bool stripZeros)
{
    if (op == cmpPLUSets)
        buf.ComparePLUSets(stripZeros);
    else
        buf.AnalizujCancelBufor(stripZeros);
}

const char* OpName(TCompare op) { return op == cmpPLUSets ? "ComparePLUSets" : "AnalizujCancelBufor"; }

} // namespace

// The same reconciliation by both comparisons; they differ in the kod of an appended deletion.
class KSExpBufCompare : public ::testing::TestWithParam<TCompare> {};

TEST_P(KSExpBufCompare, ReconcilesStatusesAndAppendsMissingCodes)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {{"100", stDod}, {"200", stCen, true}, {"300", stUsu}, {"400", stAkt}, {"600", stBrak}});
    AddList(buf, {"100", "500"});

    RunCompare(buf, GetParam(), false);

    // The listed 100 goes from stDod to stAkt and is flagged. The unlisted rows stay unflagged:
    // 200 (stCen) and 400 (stAkt) become stDod, 300 (stUsu) becomes stBrak, and 600 remains
    // stBrak.
    struct {
        stTow Status;
        bool Flag;
    } const expected[] = {{stAkt, true}, {stDod, false}, {stBrak, false}, {stDod, false}, {stBrak, false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const KSTowRec r = Row(buf, i);
        EXPECT_EQ(r.status, expected[i].Status);
        EXPECT_EQ(r.flag, expected[i].Flag);
        EXPECT_FALSE(r.fd_from_ecr);
    }
    // The listed 500 has no row, so it is appended as a deletion. A wrong count must stop the test
    // here, before row 5 is read.
    ASSERT_EQ(buf.Towary->GetCount(), 6);
    const KSTowRec added = Row(buf, 5);
    EXPECT_EQ(added.status, stUsu);
    EXPECT_TRUE(added.fd_from_ecr);
    EXPECT_TRUE(added.flag);
    // nr_buf is the index of the new row: rows 0 to 4 stood before it.
    EXPECT_EQ(added.nr_buf, 5);
    EXPECT_EQ(added.kod, GetParam() == cmpPLUSets ? "" : "500");

    // The counters follow the new statuses: stDod for 200 and 400, stAkt for 100, stUsu for the
    // appended row. The two stBrak rows count just in the total of 6.
    EXPECT_EQ(buf.IloscTowarow, 6);
    EXPECT_EQ(buf.IloscDod, 2);
    EXPECT_EQ(buf.IloscAkt, 1);
    EXPECT_EQ(buf.IloscCen, 0);
    EXPECT_EQ(buf.IloscUsu, 1);
    EXPECT_EQ(buf.IloscOpakowan, 1);
}

TEST_P(KSExpBufCompare, EmptyListTurnsUpdatesIntoAdditionsAndDropsDeletions)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {{"1", stAkt}, {"2", stCen}, {"3", stUsu}, {"4", stDod}});
    RunCompare(buf, GetParam(), true);
    const stTow expected[] = {stDod, stDod, stBrak, stDod};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Row(buf, i).status, expected[i]) << i;
    EXPECT_EQ(buf.Towary->GetCount(), 4);
    EXPECT_EQ(buf.IloscDod, 3);
    EXPECT_EQ(buf.IloscUsu, 0);
}

// Entries of zeros only are skipped; leading zeros never take part in the search, while the goods
// codes are compared as they stand.
TEST_P(KSExpBufCompare, LeadingZerosOfEntriesAreIgnoredInTheSearch)
{
    for (bool stripZeros : {false, true}) {
        SCOPED_TRACE(stripZeros);
        KSExpBuf buf(nullptr);
        AddGoods(buf, {{"100", stDod}, {"0100", stAkt}, {"0", stAkt}, {"", stAkt}});
        // The entry 0100 is searched as 100 and hits row 0. Row 1, whose kod is 0100, is therefore
        // not found and goes from stAkt to stDod.
        AddList(buf, {"000", "", "0100"});
        RunCompare(buf, GetParam(), stripZeros);

        EXPECT_EQ(buf.Towary->GetCount(), 4) << "skipped entries append nothing";
        EXPECT_EQ(Row(buf, 0).status, stAkt);
        EXPECT_TRUE(Row(buf, 0).flag);
        for (int i = 1; i < 4; ++i) {
            EXPECT_FALSE(Row(buf, i).flag) << i;
            EXPECT_EQ(Row(buf, i).status, stDod) << i;
        }
    }
}

TEST_P(KSExpBufCompare, SecondRunStartsFromClearedFlags)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {{"1", stAkt}, {"2", stAkt}});
    AddList(buf, {"1"});
    RunCompare(buf, GetParam(), false);
    // Empties the first run's list, so that the second run looks up 2 alone; a flag still set on
    // row 0 could then come only from the first run.
    buf.DodInfo->Clear();
    AddList(buf, {"2"});
    RunCompare(buf, GetParam(), false);
    EXPECT_FALSE(Row(buf, 0).flag);
    EXPECT_TRUE(Row(buf, 1).flag);
}

INSTANTIATE_TEST_SUITE_P(Both, KSExpBufCompare, ::testing::Values(cmpPLUSets, cmpCancelBufor),
                         [](const auto& info) { return std::string(OpName(info.param)); });

TEST(KSExpBufCompare, CancelBuforKeepsOrStripsTheZerosOfAnAppendedCode)
{
    for (bool stripZeros : {false, true}) {
        KSExpBuf buf(nullptr);
        AddGoods(buf, {{"100", stDod}});
        AddList(buf, {"0500"});
        buf.AnalizujCancelBufor(stripZeros);
        ASSERT_EQ(buf.Towary->GetCount(), 2);
        EXPECT_EQ(Row(buf, 1).kod, stripZeros ? "500" : "0500");
    }
}

namespace {

// A buffer whose hooks record their calls and fill the entry from its extra text.
class THookedBuf : public KSExpBuf {
public:
    THookedBuf() : KSExpBuf(nullptr) {}

    void DodInfo2TowRec(const AnsiString& dodinfo, KSTowRec* rec) override
    {
        Calls.push_back("fill " + dodinfo);
        rec->nazwa = dodinfo;
        rec->plu = 77;
    }
    void ModifyPLUStatus(KSTowRec& row, KSTowRec& entry) override
    {
        Calls.push_back("modify " + row.kod + " entry " + entry.kod + "/" + entry.nazwa);
        // Differs from the stAkt that a found stDod row gets otherwise, which shows that the hook
        // has the last word on the status.
        row.status = stCen;
    }
    bool CheckIfDeletePLU(KSTowRec& row, KSTowRec&) override
    {
        Calls.push_back("check " + row.kod);
        // Asks for a deletion even though the code was found; ComparePLUSets then appends the
        // filled entry as a row of its own.
        return true;
    }

    std::vector<std::string> Calls;
};

} // namespace

TEST(KSExpBufCompare, ComparePLUSetsCallsTheHooksAndAppendsWhatCheckAsks)
{
    THookedBuf buf;
    AddGoods(buf, {{"100", stDod}});
    AddList(buf, {"100", "500"});
    buf.ComparePLUSets(false);

    // Entry 100 has a row, so it passes through fill, modify and check; its kod is still empty
    // when modify sees it. Entry 500 has no row, so it is filled and appended without the other
    // two hooks.
    EXPECT_EQ(buf.Calls, (std::vector<std::string>{"fill info 100", "modify 100 entry /info 100", "check 100",
                                                   "fill info 500"}));
    EXPECT_EQ(Row(buf, 0).status, stCen);
    ASSERT_EQ(buf.Towary->GetCount(), 3);
    for (int i : {1, 2}) {
        const KSTowRec r = Row(buf, i);
        EXPECT_EQ(r.status, stUsu) << i;
        EXPECT_TRUE(r.fd_from_ecr) << i;
        EXPECT_EQ(r.plu, 77) << i;
    }
    EXPECT_EQ(Row(buf, 1).nazwa, "info 100");
    EXPECT_EQ(Row(buf, 2).nazwa, "info 500");
    EXPECT_EQ(buf.IloscUsu, 2);
    EXPECT_EQ(buf.IloscCen, 1);
}

TEST(KSExpBufCompare, CancelBuforGivesTheEntryTheFoundCodeAndSkipsTheCheck)
{
    THookedBuf buf;
    AddGoods(buf, {{"100", stDod}, {"200", stDod}});
    AddList(buf, {"0100", "200"});
    buf.AnalizujCancelBufor(false);

    // By the time modify runs, the entry carries the kod of the row that was found: 100, not the
    // 0100 of the list.
    EXPECT_EQ(buf.Calls, (std::vector<std::string>{"fill info 0100", "modify 100 entry 100/info 0100",
                                                   "fill info 200", "modify 200 entry 200/info 200"}));
    EXPECT_EQ(buf.Towary->GetCount(), 2);
}

TEST(KSExpBufRecount, RecountsGoodsCountersFromTheRows)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {{"1", stDod, true}, {"2", stDod}, {"3", stAkt}, {"4", stBrak, true}});
    // Leaves the rows as stUsu, stDod, stCen and stBrak, hence one each for IloscUsu, IloscDod and
    // IloscCen and none for IloscAkt. The customer counters, set to 9 and 8, must come through the
    // goods recount unchanged.
    buf.UstawStatus(0, stUsu);
    buf.UstawStatus(2, stCen);
    buf.IloscTowZKontr = 9;
    buf.IloscKontrahentow = 8;
    buf.IloscTowarow = 0;

    buf.PrzeliczTowary();

    EXPECT_EQ(buf.IloscTowarow, 4);
    EXPECT_EQ(buf.IloscDod, 1);
    EXPECT_EQ(buf.IloscAkt, 0);
    EXPECT_EQ(buf.IloscCen, 1);
    EXPECT_EQ(buf.IloscUsu, 1);
    EXPECT_EQ(buf.IloscOpakowan, 2);
    EXPECT_EQ(buf.IloscTowZKontr, 9);
    EXPECT_EQ(buf.IloscKontrahentow, 8);
}
