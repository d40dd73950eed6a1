/*
 * Checks the sorted integer and coordinate sets, the two keyed indexes and the integer and pointer
 * lists through their public calls. Small helpers copy a container into a standard vector, so that
 * a whole state can be compared in one assertion. The usual test fills a container, changes it and
 * compares it with a literal. For the integer set, the answers given with a lookup table are also
 * compared with those given without one, and the pointer list records its release callback to show
 * what is released and in which order.
 */
#include "lib/foundation/Juvlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<int> Values(const TJuvSetOfIntegers& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.GetCount(); ++i)
        out.push_back(s.GetValues(i));
    return out;
}

// Asks for no count: the loop ends when GetValues returns false for the index after the last pair,
// so a wrong return there would show up in the tests that use this helper.
std::vector<std::pair<int, int>> Pairs(const TJuvSetOfCoords& s)
{
    std::vector<std::pair<int, int>> out;
    int x, y;
    for (int i = 0; s.GetValues(i, x, y); ++i)
        out.emplace_back(x, y);
    return out;
}

std::vector<int> Values(const TJuvListOfIntegers& l)
{
    std::vector<int> out;
    for (int i = 0; i < l.GetCount(); ++i)
        out.push_back(l.GetValues(i));
    return out;
}

TEST(TJuvSetOfIntegers, KeepsDistinctValuesInOrder)
{
    TJuvSetOfIntegers s(100);
    // Unsorted input with a repeated 5: the set must come out as 1, 3, 5, which puts 5 at index 2.
    for (int v : {5, 3, 5, 1})
        s.Add(v);
    EXPECT_EQ(Values(s), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(s.IndexOf(5), 2);
    EXPECT_EQ(s.IndexOf(4), -1);
    EXPECT_TRUE(s.Contains(3));
    s.Remove(3);
    // 42 is not in the set, so this must change nothing; {1, 5} below shows it.
    s.Remove(42);
    EXPECT_EQ(Values(s), (std::vector<int>{1, 5}));
    s.Delete(10); // clamped to the last
    EXPECT_EQ(Values(s), (std::vector<int>{1}));
}

// The same questions with and without the lookup table must give the same answers.
struct TNeighbourCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    int from;
    bool nextFound;
    // Read only when nextFound is true. Otherwise the argument must stay at from, and the 0 in
    // those rows is a filler; previous works the same way.
    int next;
    bool previousFound;
    int previous;
};

class TJuvSetOfIntegersNeighbours : public ::testing::TestWithParam<TNeighbourCase> { };

TEST_P(TJuvSetOfIntegersNeighbours, NextAndPreviousWithAndWithoutTable)
{
    const TNeighbourCase& c = GetParam();
    TJuvSetOfIntegers s(100);
    for (int v : {1, 3, 5, 7, 9})
        s.Add(v);
    // The pass without the table has to come first, because both passes use the same set and
    // BuildTab is called in the second.
    for (bool table : {false, true}) {
        if (table)
            s.BuildTab();
        ASSERT_EQ(s.HasTab(), table);
        int v = c.from;
        EXPECT_EQ(s.GetNext(v), c.nextFound) << "table " << table;
        // A failed search must leave the argument alone: from 9, GetNext returns false and v is
        // still 9.
        EXPECT_EQ(v, c.nextFound ? c.next : c.from) << "table " << table;
        v = c.from;
        EXPECT_EQ(s.GetPrevious(v), c.previousFound) << "table " << table;
        EXPECT_EQ(v, c.previousFound ? c.previous : c.from) << "table " << table;
    }
}

// The set is 1, 3, 5, 7, 9, so the gap at 4 gives 5 as next and 3 as previous. The INT_MAX and
// INT_MIN rows catch a search that steps to from + 1 or from - 1 and overflows.
INSTANTIATE_TEST_SUITE_P(Cases, TJuvSetOfIntegersNeighbours,
    ::testing::Values(TNeighbourCase{"FromMember", 3, true, 5, true, 1},
        TNeighbourCase{"FromGap", 4, true, 5, true, 3}, TNeighbourCase{"BelowAll", 0, true, 1, false, 0},
        TNeighbourCase{"FromFirst", 1, true, 3, false, 0}, TNeighbourCase{"FromLast", 9, false, 0, true, 7},
        TNeighbourCase{"AboveAll", 20, false, 0, true, 9},
        TNeighbourCase{"IntMax", INT_MAX, false, 0, true, 9},
        TNeighbourCase{"IntMin", INT_MIN, true, 1, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TJuvSetOfIntegers, TableAgreesWithDequeOnRandomSets)
{
    // The fixed seed gives the same sets on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        TJuvSetOfIntegers s(100);
        const int n = 2 + int(rng() % 300);
        for (int i = 0; i < n; ++i)
            s.Add(int(rng() % 1000) - 500);
        // Copied before BuildTab, so plain answers without the table while s answers with it.
        TJuvSetOfIntegers plain(s);
        s.BuildTab();
        ASSERT_TRUE(s.HasTab());
        // The members lie between -500 and 499, so this range also asks for values below the
        // smallest and above the largest.
        for (int v = -510; v <= 510; ++v) {
            ASSERT_EQ(s.IndexOf(v), plain.IndexOf(v)) << v;
            int a = v, b = v;
            ASSERT_EQ(s.GetNext(a), plain.GetNext(b)) << v;
            ASSERT_EQ(a, b);
            // GetNext may have moved both variables, so they go back to v before the other
            // direction is tried.
            a = b = v;
            ASSERT_EQ(s.GetPrevious(a), plain.GetPrevious(b)) << v;
            ASSERT_EQ(a, b);
        }
        int f1, f2;
        ASSERT_TRUE(s.GetFirst(f1) && plain.GetFirst(f2));
        EXPECT_EQ(f1, f2);
        ASSERT_TRUE(s.GetLast(f1) && plain.GetLast(f2));
        EXPECT_EQ(f1, f2);
    }
}

TEST(TJuvSetOfIntegers, ChangesDropTheTable)
{
    TJuvSetOfIntegers s(100);
    s.Add(1);
    s.BuildTab();
    EXPECT_FALSE(s.HasTab()) << "a single value builds no table";
    for (int v : {3, 5, 7, 9})
        s.Add(v);
    s.BuildTab();
    ASSERT_TRUE(s.HasTab());
    // 4 takes index 2 and pushes 5 to index 3, so a table built before this call would give wrong
    // answers. That is why a change has to drop it.
    s.Add(4);
    EXPECT_FALSE(s.HasTab());
    EXPECT_EQ(s.IndexOf(4), 2);
    int v = 3;
    EXPECT_TRUE(s.GetNext(v));
    EXPECT_EQ(v, 4);
    // Built again so that Remove is tested against a live table too.
    s.BuildTab();
    s.Remove(4);
    EXPECT_FALSE(s.HasTab());
    EXPECT_EQ(s.IndexOf(4), -1);
}

TEST(TJuvSetOfIntegers, EmptySetAnswersFalseAndLeavesArgument)
{
    TJuvSetOfIntegers s(0);
    int v = 17;
    EXPECT_FALSE(s.GetFirst(v));
    EXPECT_FALSE(s.GetLast(v));
    EXPECT_FALSE(s.GetNext(v));
    EXPECT_FALSE(s.GetPrevious(v));
    // Four failed queries have passed by now, and none may have written to v.
    EXPECT_EQ(v, 17);
    EXPECT_EQ(s.IndexOf(17), -1);
    // Delete clamps an index past the end to the last entry, but here there is no last entry, so
    // the call must do nothing.
    s.Delete(0);
    s.Remove(3);
    EXPECT_TRUE(s.GetIsEmpty());
}

TEST(TJuvSetOfIntegers, SetAlgebra)
{
    TJuvSetOfIntegers a(100), b(100);
    for (int v : {1, 2, 3})
        a.Add(v);
    for (int v : {3, 4})
        b.Add(v);
    a.AddSet(b);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4}));
    a.RemoveSet(b);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
    a.CopySet(b);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4}));
    TJuvSetOfIntegers c(a);
    EXPECT_EQ(Values(c), (std::vector<int>{3, 4}));
    // Copying a set onto itself must not clear it before it is read.
    a.CopySet(a);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4}));
}

TEST(TJuvSetOfCoords, OrderNeighboursAndExtraction)
{
    TJuvSetOfCoords s(100);
    // The pair 2, 3 comes twice and must be kept once. Pairs are ordered by x first, then by y.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 9}, {1, 5}, {2, 3}, {2, 3}})
        s.Add(x, y);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<int, int>>{{1, 5}, {2, 3}, {2, 9}}));
    int x = 2, y = 3;
    EXPECT_TRUE(s.GetNext(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 9));
    EXPECT_FALSE(s.GetNext(x, y));
    x = 2, y = 3;
    EXPECT_TRUE(s.GetPrevious(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 5));
    EXPECT_FALSE(s.GetPrevious(x, y));
    x = 1, y = INT_MAX; // the successor crosses into the next x
    EXPECT_TRUE(s.GetNext(x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 3));

    TJuvSetOfIntegers xs(100), ys(100);
    // The 99 must be gone after the extraction, which shows that the target set is replaced and
    // not added to.
    xs.Add(99);
    EXPECT_EQ(s.ExtractSetOfX(xs, 3), 1);
    EXPECT_EQ(Values(xs), (std::vector<int>{2}));
    EXPECT_EQ(s.ExtractSetOfY(2, ys), 2);
    EXPECT_EQ(Values(ys), (std::vector<int>{3, 9}));
    EXPECT_FALSE(s.GetValues(3, x, y));
    EXPECT_FALSE(s.GetValues(-1, x, y));
    EXPECT_EQ(s.IndexOf(2, 9), 2);
    EXPECT_EQ(s.IndexOf(9, 2), -1);

    s.Delete(7); // invalid index: nothing
    s.Delete(0);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<int, int>>{{2, 3}, {2, 9}}));
}

TEST(TJuvSetOfCoords, AddSetsOfOneCoordinate)
{
    TJuvSetOfCoords s(100), t(100);
    TJuvSetOfIntegers v(100);
    v.Add(1);
    v.Add(2);
    // Each value of v becomes an x beside the fixed y, giving (1, 7) and (2, 7). The next call
    // does the reverse with x fixed at 5.
    s.AddSetOfX(v, 7);
    s.AddSetOfY(5, v);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<int, int>>{{1, 7}, {2, 7}, {5, 1}, {5, 2}}));
    t.Add(2, 7);
    s.RemoveSet(t);
    t.CopySet(s);
    EXPECT_EQ(Pairs(t), (std::vector<std::pair<int, int>>{{1, 7}, {5, 1}, {5, 2}}));
}

TEST(TJuvIntegerIndex, KeysAreUniqueAndValuesWritable)
{
    TJuvIntegerIndex ix(100);
    ix.Add(7, 70);
    // The key 7 exists already, so 99 is dropped and 70 stays.
    ix.Add(7, 99);
    ix.Add(3, 30);
    int v = 0;
    EXPECT_EQ(ix.IndexOf(7, v), 1);
    EXPECT_EQ(v, 70);
    EXPECT_EQ(ix.IndexOf(8, v), -1);
    // A miss writes -1 into the result, unlike the neighbour queries of the sets, which leave
    // their argument alone.
    EXPECT_EQ(v, -1);
    EXPECT_EQ(ix.GetKeys(0), 3);
    ix.SetPointers(0, 31);
    EXPECT_TRUE(ix.Contains(3, v));
    EXPECT_EQ(v, 31);
    ix.Delete(0);
    EXPECT_EQ(ix.GetCount(), 1);
    EXPECT_EQ(ix.GetPointers(0), 70);
    ix.Remove(7);
    EXPECT_TRUE(ix.GetIsEmpty());
}

TEST(TJuvPointerIndex, LooksUpWithOrWithoutResultPlace)
{
    int a = 1, b = 2;
    TJuvPointerIndex ix(100);
    ix.Add(20, &b);
    ix.Add(10, &a);
    ix.Add(10, &b);
    EXPECT_EQ(ix.IndexOf(20), 1);
    // Starts at a real address, so that the null expected after the miss must have been written by
    // the call.
    void* p = &a;
    EXPECT_EQ(ix.IndexOf(15, &p), -1);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(ix.Contains(10, &p));
    EXPECT_EQ(p, &a);
    ix.SetPointers(1, &a);
    EXPECT_EQ(ix.GetPointers(1), &a);
    // There are two entries, so index 5 is clamped to the last one, whose key is 20.
    EXPECT_EQ(ix.GetKeys(5), 20);
}

TEST(TJuvListOfIntegers, InsertClampsOrAppendsAndReturnsIndex)
{
    TJuvListOfIntegers l(100);
    EXPECT_EQ(l.Insert(-4, 1), 0);
    EXPECT_EQ(l.Add(3), 1);
    EXPECT_EQ(l.Insert(1, 2), 1);
    EXPECT_EQ(l.Insert(-4, 0), 0);
    // The list holds four values, so index 14 is asked for. The value is appended, and the index
    // returned is the real one, 4.
    EXPECT_EQ(l.Insert(l.GetCount() + 10, 4), 4);
    EXPECT_EQ(Values(l), (std::vector<int>{0, 1, 2, 3, 4}));
    l.SetValues(2, 20);
    // Clamped to the first entry, which removes the 0.
    l.Delete(-1);
    EXPECT_EQ(Values(l), (std::vector<int>{1, 20, 3, 4}));

    TJuvListOfIntegers m(100);
    m.Add(9);
    m.AddList(l);
    EXPECT_EQ(Values(m), (std::vector<int>{9, 1, 20, 3, 4}));
    m.CopyList(l);
    EXPECT_EQ(Values(m), Values(l));
    m.Clear();
    m.Delete(0);
    EXPECT_EQ(m.GetValues(0), 0);
}

TEST(TJuvList, DeleteAndClearReleaseEachPointerOnce)
{
    int items[4] = {};
    std::vector<void*> released;
    {
        TJuvList l(2);
        l.OnDeleteData = [&](TJuvList*, void* p) { released.push_back(p); };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(l.Add(&items[i]), i);
        EXPECT_EQ(l.Insert(1, nullptr), 1);
        // By item number the list was 0, null, 1, 2, 3 and is now 2, null, 1, 0, 3.
        l.Exchange(0, 3);
        EXPECT_EQ(l.GetItems(0), &items[2]);
        EXPECT_EQ(l.GetItems(3), &items[0]);
        l.Delete(1); // null: not reported
        l.Delete(0);
        EXPECT_EQ(released, (std::vector<void*>{&items[2]}));
        l.Clear();
        EXPECT_EQ(l.GetItems(0), nullptr);
        l.Add(&items[1]);
    } // the destructor releases what is left
    // Delete released item 2 and left 1, 0, 3. Clear released those from the last to the first.
    // Item 1 ends the record twice because it was added again after Clear.
    EXPECT_EQ(released, (std::vector<void*>{&items[2], &items[3], &items[0], &items[1], &items[1]}));

    TJuvList silent(100); // no callback: pointers are simply dropped
    silent.Add(&items[0]);
    silent.Delete(0);
    EXPECT_TRUE(silent.GetIsEmpty());
}

} // namespace
