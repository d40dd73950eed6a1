/*
 * Checks how a goods buffer finds a code through a sorted index of row numbers, and the sort and
 * search frame beneath it. The goods rows stay where they were added; sorting reorders just the
 * index, so a search returns a row of the buffer. The index comes about in two ways: CreateIndex
 * followed by Sort, or the first FindRec with rows to search, which builds it and sets Sorted.
 * From then on it is used as it stands.
 */
#include "app/KSExpBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/app/AppTestFiles.h"
#include "lib/data/MDataSet.h"

namespace {

void AddGoods(KSExpBuf& buf, const std::vector<std::string>& codes)
{
    KSTowRec r;
    for (const std::string& code : codes) {
        r.kod = code;
        buf.DodajRec(&r);
    }
}

std::vector<int> IndexValues(KSExpBuf& buf)
{
    std::vector<int> v;
    for (int i = 0; i < buf.Indeks->GetCount(); ++i) {
        buf.Indeks->SetPosition(i);
        v.push_back(buf.Indeks->FieldByName("index")->GetAsInteger());
    }
    return v;
}

// A frame over a plain vector, counting its calls.
class TVectorSort : public TLQuickSort {
public:
    explicit TVectorSort(std::vector<int> v) : Values(std::move(v)) {}
    // Two comparisons give -1, 0 or 1 without the overflow a plain subtraction could have.
    int SortCompare(int i, int j) override { return (Values[i] > Values[j]) - (Values[i] < Values[j]); }
    int ExChange(int i, int j) override
    {
        std::swap(Values[i], Values[j]);
        return 0;
    }
    // Positive means the sought value lies further right: 25 against 20 gives 1.
    int FindCompare(int i) override { return (Sought > Values[i]) - (Sought < Values[i]); }
    void SetNumDone(int n) override { Done.push_back(n); }

    std::vector<int> Values;
    std::vector<int> Done;
    int Sought = 0;
};

} // namespace

TEST(KSExpBufSort, IndexOrdersCodesBytewise)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {"10", "9", "100", ""});
    EXPECT_EQ(buf.FindRec("9", 4), 1);
    EXPECT_TRUE(buf.Sorted);
    // Bytewise the empty code comes first, then "10", "100" and "9", so the rows are 3, 0, 2, 1.
    // The search for "9" returned its row 1, not its place 3 in the index.
    EXPECT_EQ(IndexValues(buf), (std::vector<int>{3, 0, 2, 1}));
    EXPECT_EQ(buf.FindRec("11", 4), -1);
    EXPECT_EQ(buf.FindRec("", 4), 3);
    EXPECT_EQ(buf.FindRec("100", 4), 2);
}

TEST(KSExpBufSort, PolishLettersSortAsUnsignedBytes)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {"ż", "z", "a", "Ą"});
    buf.CreateIndex();
    // Both bounds are inclusive. Compared as signed bytes, Ą and ż would be negative and come
    // before a.
    buf.Sort(0, 3);
    // cp1250: a 0x61, z 0x7A, Ą 0xA5, ż 0xBF.
    EXPECT_EQ(IndexValues(buf), (std::vector<int>{2, 1, 3, 0}));
}

TEST(KSExpBufSort, FindRecWithNoRowsBuildsNothing)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {"1", "2"});
    EXPECT_EQ(buf.FindRec("1", 0), -1);
    EXPECT_FALSE(buf.Sorted);
    EXPECT_EQ(buf.Indeks->GetCount(), 0);
}

TEST(KSExpBufSort, DuplicatesAndRowsAddedAfterTheSort)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {"B", "A", "B"});
    const int found = buf.FindRec("B", 3);
    EXPECT_TRUE(found == 0 || found == 2) << found;
    AddGoods(buf, {"C"});
    // The index holds rows 0 to 2, so the new row 3 cannot be found.
    EXPECT_EQ(buf.FindRec("C", 3), -1);
    EXPECT_EQ(buf.FindRec("C", buf.IloscTowarow), -1) << "the index is not rebuilt";
}

TEST(KSExpBufSort, ManyRandomCodesSortAndAreFound)
{
    std::mt19937 rng(7);
    std::vector<std::string> codes;
    for (int i = 0; i < 2000; ++i)
        codes.push_back(std::to_string(rng() % 500)); // many duplicates
    KSExpBuf buf(nullptr);
    AddGoods(buf, codes);
    buf.CreateIndex();
    buf.Sort(0, int(codes.size()) - 1);
    std::vector<std::string> sorted;
    for (int row : IndexValues(buf))
        sorted.push_back(codes[size_t(row)]);
    std::vector<std::string> expected = codes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // Comparing codes cannot tell whether a row was listed twice in place of another with the same
    // code; the sorted row numbers can.
    std::vector<int> rows = IndexValues(buf);
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < int(rows.size()); ++i)
        ASSERT_EQ(rows[size_t(i)], i) << "the index is a permutation";
    // Makes FindRec search the index just sorted instead of building one.
    buf.Sorted = true;
    for (int i = 0; i < 2000; i += 97) {
        const int row = buf.FindRec(codes[size_t(i)], 2000);
        ASSERT_GE(row, 0);
        EXPECT_EQ(codes[size_t(row)], codes[size_t(i)]);
    }
}

// The index a search builds has the very order the frame's sort gives, equal codes included,
// over all rows and over the first rows only.
TEST(KSExpBufSort, SearchBuildsTheOrderOfTheFramesSort)
{
    std::mt19937 rng(11);
    std::vector<std::string> codes;
    for (int i = 0; i < 3000; ++i)
        codes.push_back(std::to_string(rng() % 300));
    // Sorting the first 1000 rows leaves the later entries at their own row numbers, so both
    // indexes still have 3000 entries to compare.
    for (int n : {3000, 1000, 1}) {
        KSExpBuf framed(nullptr);
        AddGoods(framed, codes);
        framed.CreateIndex();
        framed.Sort(0, n - 1);
        KSExpBuf searched(nullptr);
        AddGoods(searched, codes);
        searched.FindRec(codes[0], n);
        EXPECT_EQ(IndexValues(searched), IndexValues(framed)) << n;
    }
}

TEST(KSExpBufSort, ReadFromFileSortsTheIndexWhenAsked)
{
    TScratchDir dir;
    const std::string tail = ";n;1;1;1;1;23;1;F;0;F;F;T;0;;1;DOD\r\n";
    // The fourth field is the code, so 30, 10, 20 sort to rows 1, 2, 0.
    WriteBytes(dir / "kasa.exp", "PLU;1;1;30" + tail + "PLU;2;2;10" + tail + "PLU;3;3;20" + tail);
    KSExpBuf buf(nullptr);
    buf.ReadFromFile(dir / "kasa.exp", true, -1);
    EXPECT_TRUE(buf.Sorted);
    EXPECT_EQ(IndexValues(buf), (std::vector<int>{1, 2, 0}));
    KSExpBuf unsorted(nullptr);
    unsorted.ReadFromFile(dir / "kasa.exp", false, -1);
    EXPECT_FALSE(unsorted.Sorted);
    EXPECT_EQ(unsorted.Indeks->GetCount(), 0);
}

TEST(TLQuickSort, FindInsertPlaceWithinARange)
{
    TVectorSort s({0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 0});
    s.Sorted = true;
    struct Case {
        int sought;
        int expected;
    };
    // Places 5 to 9 hold 10 to 50. 25 belongs before the 30 at place 7; 60 goes one past the
    // range, at 10; a value already there gives -1.
    const Case cases[] = {{5, 5}, {60, 10}, {30, -1}, {25, 7}, {10, -1}, {45, 9}};
    for (const Case& c : cases) {
        s.Sought = c.sought;
        EXPECT_EQ(s.FindInsertPlace(5, 9), c.expected) << c.sought;
    }
    s.Sought = 35;
    EXPECT_EQ(s.Find(5, 9), -1);
    EXPECT_EQ(s.InsertPlace, 8);
}

TEST(TLQuickSort, FindSortsFirstAndReportsFinishedRanges)
{
    TVectorSort s({5, 3, 9, 1, 7});
    s.Sought = 7;
    const int at = s.Find(0, 4);
    EXPECT_TRUE(s.Sorted);
    EXPECT_EQ(s.Values, (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(at, 3);
    ASSERT_FALSE(s.Done.empty());
    EXPECT_EQ(s.Done.back(), 4) << "the outermost range finishes last";
    TLQuickSort base;
    EXPECT_EQ(base.Sort(0, 3), 0);
    // The middle of 0 to 3, rounded down, is 1, and the first probe already matches.
    EXPECT_EQ(base.Find(0, 3), 1) << "the base compares every element as equal";
}

// A new index over as many goods as the old one is numbered from the start again.
TEST(KSExpBufSort, CreateIndexAgainNumbersTheRowsInOrder)
{
    KSExpBuf buf(nullptr);
    AddGoods(buf, {"C", "A", "B"});
    buf.CreateIndex();
    buf.Sort(0, 2);
    ASSERT_EQ(IndexValues(buf), (std::vector<int>{1, 2, 0}));
    buf.CreateIndex();
    EXPECT_EQ(IndexValues(buf), (std::vector<int>{0, 1, 2}));
    AddGoods(buf, {"D"});
    buf.CreateIndex();
    EXPECT_EQ(IndexValues(buf), (std::vector<int>{0, 1, 2, 3}));
}
