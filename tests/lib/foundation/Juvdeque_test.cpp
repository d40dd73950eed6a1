/*
 * Tests a deque of raw data pointers, stored as a chain of short segments with one current
 * position, against standard containers and hand-worked cases. The integers under test travel
 * inside the pointers, so nothing is allocated or dereferenced. Two randomised tests apply the
 * same operation to the deque and to a model, then have the whole node structure compared with the
 * model after each step. The fixed tests after them pin single behaviours: clamping at the ends,
 * splits and merges, exchange, search, accelerators and the delete callback. Most of them build
 * their deque by appending, which leaves the newest element current.
 */
#include "lib/foundation/Juvdeque.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The integer itself becomes the pointer value, so 0 turns into a null pointer, which the tests
// use as the "no data" case.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }

// Checks every structural invariant of the deque and that it holds `expected` in order. Reads the
// nodes directly, so it moves no cursor.
void CheckDeque(const TJuvDeque& d, const std::vector<intptr_t>& expected, int expectedCurrent)
{
    // A failing ASSERT returns from this function only. A caller that must stop too wraps the call
    // in ASSERT_NO_FATAL_FAILURE, as the random tests do.
    ASSERT_EQ(d.Count, int(expected.size()));
    ASSERT_EQ(d.GetCurrentPosition(), expectedCurrent);
    if (d.Count == 0) {
        ASSERT_EQ(d.CurrentList, nullptr);
        ASSERT_EQ(d.GetCurrentData(), nullptr);
        return;
    }
    ASSERT_NE(d.CurrentList, nullptr);
    // Walks back from the current segment to the head, adding up the sizes passed. With segments
    // of 5 and 4 and the second one current, start becomes 5, which CurrentListStart has to equal.
    const TJuvDequeList* first = d.CurrentList;
    int start = 0;
    while (first->Prev) {
        first = first->Prev;
        start += first->Count;
    }
    ASSERT_EQ(start, d.CurrentListStart);

    std::vector<std::pair<const TJuvDequeList*, int>> starts;
    int pos = 0;
    for (const TJuvDequeList* s = first; s; s = s->Next) {
        ASSERT_EQ(s->Deque, &d);
        // An empty segment may not stay in the chain, and none may outgrow SegmentSize.
        ASSERT_GE(s->Count, 1);
        ASSERT_LE(s->Count, d.SegmentSize);
        if (s->Next) {
            ASSERT_EQ(s->Next->Prev, s);
        }
        ASSERT_EQ(s->First->Prev, nullptr);
        ASSERT_EQ(s->Last->Next, nullptr);
        int i = 0;
        const TJuvDequeNode* prev = nullptr;
        // The cursor is required in a non-empty segment but the mark is optional, so a null Mark
        // counts as seen from the start. Its index must then be -1, which is checked after the
        // walk.
        bool cursorSeen = false, markSeen = s->Mark == nullptr;
        for (const TJuvDequeNode* n = s->First; n; n = n->Next, ++i) {
            ASSERT_EQ(n->Prev, prev);
            // Guards the read of expected on the next line when the chain holds more nodes than
            // the model.
            ASSERT_LT(pos + i, int(expected.size()));
            ASSERT_EQ(V(n->Data), expected[pos + i]) << "at position " << pos + i;
            if (n == s->Cursor) {
                ASSERT_EQ(i, s->CursorIndex);
                cursorSeen = true;
            }
            if (n == s->Mark) {
                ASSERT_EQ(i, s->MarkIndex);
                markSeen = true;
            }
            prev = n;
        }
        ASSERT_EQ(prev, s->Last);
        ASSERT_EQ(i, s->Count);
        ASSERT_TRUE(cursorSeen);
        ASSERT_TRUE(markSeen);
        if (!s->Mark) {
            ASSERT_EQ(s->MarkIndex, -1);
        }
        // Remembers where each segment really starts, for the accelerator check below.
        starts.emplace_back(s, pos);
        pos += s->Count;
    }
    ASSERT_EQ(pos, d.Count);
    ASSERT_EQ(V(d.GetCurrentData()), expected[expectedCurrent]);
    // A slot with a null List is unused. Any other must name a segment still in the chain and its
    // true start; the pointer is only compared, never followed, so a leftover one is reported
    // without being read.
    for (const auto& a : d.Accelerators) {
        if (!a.List)
            continue;
        auto it = std::find_if(starts.begin(), starts.end(), [&](auto& e) { return e.first == a.List; });
        ASSERT_NE(it, starts.end()) << "accelerator names a segment outside the chain";
        ASSERT_EQ(it->second, a.Start);
    }
}

// Sizes from head to tail, read through the links so that the current position stays put.
std::vector<int> SegmentSizes(const TJuvDeque& d)
{
    std::vector<int> out;
    const TJuvDequeList* s = d.CurrentList;
    if (!s)
        return out;
    while (s->Prev)
        s = s->Prev;
    for (; s; s = s->Next)
        out.push_back(s->Count);
    return out;
}

// On an empty deque this asks for position -1, which does nothing, and the insert then creates the
// first element. Otherwise the new element lands after the last one and becomes current.
void Append(TJuvDeque& d, intptr_t v)
{
    d.SetCurrentPosition(d.Count - 1);
    d.DoInsertAfterCurrent(P(v));
}

// A deque with a recording delete callback and an integer compare callback.
struct TRecordingDeque {
    explicit TRecordingDeque(int segmentSize) : d(segmentSize)
    {
        // Captures this, so a TRecordingDeque must stay where it was built.
        d.OnDeleteData = [this](TJuvDeque* sender, void* data) {
            EXPECT_EQ(sender, &d);
            deleted.push_back(V(data));
        };
        // Gives -1, 0 or 1: the second comparison is a bool that turns into 1 for greater and 0
        // for equal.
        d.OnCompareAB = [](TJuvDeque*, int& r, void* a, void* b) { r = V(a) < V(b) ? -1 : V(a) > V(b); };
    }
    std::vector<intptr_t> deleted; // declared first: the deque's destructor still reports here
    TJuvDeque d;
};

class TJuvDequeRandom : public ::testing::TestWithParam<int> { };

// Long random runs of every positional operation against a vector model, at segment sizes where
// splits, merges, neighbour filling and accelerators all happen often.
TEST_P(TJuvDequeRandom, PositionalOperationsMatchVectorModel)
{
    const int segmentSize = GetParam();
    TRecordingDeque r(segmentSize);
    TJuvDeque& d = r.d;
    std::vector<intptr_t> model;
    std::multiset<intptr_t> expectedDeleted;
    int cur = -1;
    // The seed depends only on the segment size, so a failing run repeats exactly.
    std::mt19937 rng(1234 + segmentSize);
    const int steps = segmentSize >= 100 ? 30000 : 12000;
    // The target size wanders so that the deque grows to many segments and shrinks again.
    int target = 0;
    intptr_t next = 1;

    for (int step = 0; step < steps; ++step) {
        if (step % 2000 == 0)
            target = int(rng() % (segmentSize >= 100 ? 3000 : 300));
        const int n = int(model.size());
        // Out of 100: 0-29 move, 30-64 insert or delete, 65-84 delete, 85-99 exchange. Below the
        // target that makes 35 inserts against 20 deletes; at or above it only 30-39 insert, so 10
        // inserts face 45 deletes and the deque shrinks.
        const int op = int(rng() % 100);
        // Sometimes a null data pointer, which must never reach the delete callback.
        const intptr_t value = rng() % 17 == 0 ? 0 : next++;
        if (op < 30) {
            // Yields -10 to n + 9, so both ends are overshot regularly; one move in ten goes far
            // outside to test clamping at a distance.
            int index = int(rng() % (n + 20)) - 10;
            if (rng() % 10 == 0)
                index = (rng() % 2) ? -1000000 : 1000000;
            d.SetCurrentPosition(index);
            if (n > 0)
                cur = std::clamp(index, 0, n - 1);
        } else if (op < 65) {
            const bool grow = n < target;
            if (grow || op < 40) {
                if (rng() % 2) {
                    // The new element takes over the current position and pushes the old one up,
                    // so cur keeps its value. Inserting after the current one moves cur up by one
                    // instead.
                    d.DoInsertBeforeCurrent(P(value));
                    if (n == 0) {
                        model.push_back(value);
                        cur = 0;
                    } else {
                        model.insert(model.begin() + cur, value);
                    }
                } else {
                    d.DoInsertAfterCurrent(P(value));
                    if (n == 0) {
                        model.push_back(value);
                        cur = 0;
                    } else {
                        model.insert(model.begin() + cur + 1, value);
                        ++cur;
                    }
                }
            } else {
                // The element after the deleted one slides into its position, so cur stays. Only
                // when the last one goes does cur step back, which gives -1 once the model is
                // empty.
                d.DoDeleteCurrent();
                if (n > 0) {
                    if (model[cur] != 0)
                        expectedDeleted.insert(model[cur]);
                    model.erase(model.begin() + cur);
                    if (cur == int(model.size()))
                        cur = int(model.size()) - 1;
                }
            }
        } else if (op < 85) {
            d.DoDeleteCurrent();
            if (n > 0) {
                if (model[cur] != 0)
                    expectedDeleted.insert(model[cur]);
                model.erase(model.begin() + cur);
                if (cur == int(model.size()))
                    cur = int(model.size()) - 1;
            }
        } else {
            // Yields -2 to n + 1, so the index needs clamping at times. The current position
            // follows the exchanged data to the clamped index.
            const int j = int(rng() % (n + 4)) - 2;
            d.Exchange(j);
            if (n > 0) {
                const int jj = std::clamp(j, 0, n - 1);
                std::swap(model[cur], model[jj]);
                cur = jj;
            }
        }
        ASSERT_NO_FATAL_FAILURE(CheckDeque(d, model, cur)) << "after step " << step << " op " << op;
    }
    // Compares which pointers were reported and how often, not their order.
    ASSERT_EQ(std::multiset<intptr_t>(r.deleted.begin(), r.deleted.end()), expectedDeleted);

    // Clear hands the remaining non-null pointers over from the last to the first.
    r.deleted.clear();
    d.Clear();
    std::vector<intptr_t> expectedOrder;
    for (auto it = model.rbegin(); it != model.rend(); ++it)
        if (*it)
            expectedOrder.push_back(*it);
    EXPECT_EQ(r.deleted, expectedOrder);
    CheckDeque(d, {}, -1);
}

// Sorted insertion and search through DoFindPosition against std::set, with the current position
// moved at random between searches so that every starting segment, cursor and mark is exercised.
TEST_P(TJuvDequeRandom, OrderedSearchMatchesSetModel)
{
    const int segmentSize = GetParam();
    TRecordingDeque r(segmentSize);
    TJuvDeque& d = r.d;
    std::set<intptr_t> model;
    std::mt19937 rng(99 + segmentSize);
    const int range = segmentSize >= 100 ? 4000 : 400;

    for (int step = 0; step < 8000; ++step) {
        if (rng() % 3 == 0 && d.Count > 0)
            d.SetCurrentPosition(int(rng() % d.Count));
        // Keys start at 1, so a search never passes a null pointer.
        const intptr_t key = 1 + rng() % range;
        const int before = d.GetCurrentPosition();
        const int result = d.DoFindPosition(P(key));
        if (model.empty()) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(d.GetCurrentPosition(), before);
        } else {
            // The number of smaller keys, which is also where the key belongs. With 10, 20, 30 and
            // key 25 it is 2: the search may answer 1 standing at position 2 or -1 standing at
            // position 1. Both are accepted, since which one comes depends on where the search
            // began.
            const int lower = int(std::distance(model.begin(), model.lower_bound(key)));
            const int pos = d.GetCurrentPosition();
            if (model.count(key)) {
                ASSERT_EQ(result, 0);
                ASSERT_EQ(pos, lower);
            } else if (result == 1) {
                ASSERT_EQ(pos, lower) << "must stand on the smallest greater element";
            } else {
                ASSERT_EQ(result, -1);
                ASSERT_EQ(pos, lower - 1) << "must stand on the greatest smaller element";
            }
        }
        // Inserts are favoured three to one below half the key range and deletes three to one from
        // there on, which draws the size towards that half and keeps both hits and misses
        // frequent.
        const bool insert = model.size() < size_t(range / 2) ? rng() % 4 != 0 : rng() % 4 == 0;
        if (insert && result != 0) {
            // The sign tells on which side of the current element the key belongs, so the order
            // holds without another search. An empty deque answers -1, and either insert would
            // create its first element.
            if (result < 0)
                d.DoInsertAfterCurrent(P(key));
            else
                d.DoInsertBeforeCurrent(P(key));
            model.insert(key);
        } else if (!insert && result == 0) {
            d.DoDeleteCurrent();
            model.erase(key);
        }
        std::vector<intptr_t> expected(model.begin(), model.end());
        // Taken from the deque itself, because the search result was checked above; what is tested
        // here is that the data at that position agrees with the model.
        int expectedCurrent = d.GetCurrentPosition();
        ASSERT_NO_FATAL_FAILURE(CheckDeque(d, expected, expectedCurrent)) << "after step " << step;
    }
}

// 2 is the smallest size the deque accepts, so its segments split and merge constantly; 200 takes
// the longer runs and wider ranges chosen above for sizes from 100 up.
INSTANTIATE_TEST_SUITE_P(SegmentSizes, TJuvDequeRandom, ::testing::Values(2, 3, 200));

TEST(TJuvDeque, SegmentSizeBelowTwoIsTakenAsTwo)
{
    for (int size : {0, 1, -7})
        EXPECT_EQ(TJuvDeque(size).SegmentSize, 2) << size;
    EXPECT_EQ(TJuvDeque(3).SegmentSize, 3);
}

TEST(TJuvDeque, EmptyDequeOperationsDoNothing)
{
    TRecordingDeque r(100);
    TJuvDeque& d = r.d;
    d.SetCurrentPosition(5);
    d.DoDeleteCurrent();
    d.Exchange(3);
    EXPECT_EQ(d.GetCurrentPosition(), -1);
    EXPECT_EQ(d.GetCurrentData(), nullptr);
    EXPECT_TRUE(d.GetIsEmpty());
    EXPECT_EQ(d.DoFindPosition(P(4)), -1);
    EXPECT_EQ(d.CurrentList, nullptr);
    EXPECT_TRUE(r.deleted.empty());
}

TEST(TJuvDeque, PositionsAreClamped)
{
    TJuvDeque d(4);
    for (int i = 1; i <= 10; ++i)
        Append(d, i);
    d.SetCurrentPosition(-5);
    EXPECT_EQ(d.GetCurrentPosition(), 0);
    EXPECT_EQ(V(d.GetCurrentData()), 1);
    // Ten elements make this 20, which is clamped to 9.
    d.SetCurrentPosition(d.Count + 10);
    EXPECT_EQ(d.GetCurrentPosition(), 9);
    EXPECT_EQ(V(d.GetCurrentData()), 10);
}

TEST(TJuvDeque, AppendingPastSegmentSizeSplitsInto101And100)
{
    TJuvDeque d(200);
    for (int i = 0; i < 201; ++i)
        Append(d, i + 1);
    // The 201st element no longer fits in a segment of 200, so the chain now has two, and the
    // current position follows the new element into the second.
    EXPECT_EQ(SegmentSizes(d), (std::vector<int>{101, 100}));
    EXPECT_EQ(d.GetCurrentPosition(), 200);
    EXPECT_EQ(V(d.GetCurrentData()), 201);
}

TEST(TJuvDeque, DeletingLastOrOnlyElement)
{
    TRecordingDeque r(100);
    TJuvDeque& d = r.d;
    for (int i = 1; i <= 3; ++i)
        Append(d, i);
    d.SetCurrentPosition(2);
    d.DoDeleteCurrent();
    // With the last element gone the position falls back to 1. Deleting at 0 afterwards keeps
    // position 0, where 2 has moved in.
    EXPECT_EQ(d.GetCurrentPosition(), 1);
    EXPECT_EQ(V(d.GetCurrentData()), 2);
    d.SetCurrentPosition(0);
    d.DoDeleteCurrent();
    EXPECT_EQ(V(d.GetCurrentData()), 2);
    d.DoDeleteCurrent();
    EXPECT_EQ(d.GetCurrentPosition(), -1);
    EXPECT_EQ(d.CurrentList, nullptr);
    EXPECT_EQ(r.deleted, (std::vector<intptr_t>{3, 1, 2}));
}

TEST(TJuvDeque, DeletionMergesSmallNeighboursKeepingOrderAndCurrent)
{
    // Segment size 8: neighbours merge when together they hold 4 nodes or fewer.
    TJuvDeque d(8);
    std::vector<intptr_t> model;
    for (int i = 1; i <= 9; ++i) {
        Append(d, i);
        model.push_back(i);
    }
    ASSERT_EQ(SegmentSizes(d), (std::vector<int>{5, 4}));
    // Shrink the second segment to 1 and the first to 3: 3 + 1 <= 4 merges them.
    for (int k = 0; k < 3; ++k) {
        // Position 5 is the head of the second segment, and each deletion slides the next element
        // into it, so 6, 7 and 8 go and 9 stays.
        d.SetCurrentPosition(5);
        d.DoDeleteCurrent();
        model.erase(model.begin() + 5);
    }
    // 5 + 1 is more than 4, so the two stay apart, as do 4 + 1 after the next deletion.
    ASSERT_EQ(SegmentSizes(d), (std::vector<int>{5, 1}));
    d.SetCurrentPosition(0);
    d.DoDeleteCurrent();
    model.erase(model.begin());
    ASSERT_EQ(SegmentSizes(d), (std::vector<int>{4, 1}));
    // 3 + 1 <= 4: the first segment takes in the second.
    d.SetCurrentPosition(1);
    d.DoDeleteCurrent();
    model.erase(model.begin() + 1);
    EXPECT_EQ(SegmentSizes(d), (std::vector<int>{4}));
    // The elements left are 2, 4, 5, 9. Deleting 3 at position 1 brought 4 there, and the merge
    // must not disturb that.
    CheckDeque(d, model, 1);
    EXPECT_EQ(V(d.GetCurrentData()), 4);
}

TEST(TJuvDeque, ExchangeMovesCurrentDataToIndex)
{
    TJuvDeque d(3);
    std::vector<intptr_t> model;
    for (int i = 1; i <= 12; ++i) {
        Append(d, i);
        model.push_back(i);
    }
    d.SetCurrentPosition(4);
    // Exchanging an element with itself changes nothing.
    d.Exchange(4);
    CheckDeque(d, model, 4);
    // Segments hold at most 3 nodes, so positions 4 and 10 lie in different ones. Values 5 and 11
    // trade places and the current position goes along with the 5.
    d.Exchange(10);
    std::swap(model[4], model[10]);
    CheckDeque(d, model, 10);
    EXPECT_EQ(V(d.GetCurrentData()), 5);
}

TEST(TJuvDeque, FindPositionAtTheEnds)
{
    TRecordingDeque r(3);
    TJuvDeque& d = r.d;
    for (int i = 1; i <= 10; ++i)
        Append(d, i * 10);
    d.SetCurrentPosition(5);
    // Below every element the search stops on the first and answers 1, above every element on the
    // last with -1; 70 is found at position 6.
    EXPECT_EQ(d.DoFindPosition(P(5)), 1);
    EXPECT_EQ(d.GetCurrentPosition(), 0);
    EXPECT_EQ(d.DoFindPosition(P(500)), -1);
    EXPECT_EQ(d.GetCurrentPosition(), 9);
    EXPECT_EQ(d.DoFindPosition(P(70)), 0);
    EXPECT_EQ(d.GetCurrentPosition(), 6);
}

TEST(TJuvDeque, FindWithoutCompareCallbackStopsAtFirstOfCurrentSegment)
{
    TJuvDeque d(4);
    for (int i = 1; i <= 10; ++i)
        Append(d, i);
    d.SetCurrentPosition(d.Count - 1);
    // Read before the search, which moves the position. The last segment has at most 4 of the 10
    // elements, so it starts at 6 or later and cannot begin with 3: the 0 below comes from the
    // absent callback, not from a match.
    const int start = d.CurrentListStart;
    EXPECT_EQ(d.DoFindPosition(P(3)), 0);
    EXPECT_EQ(d.GetCurrentPosition(), start);
}

TEST(TJuvDeque, LongJumpLeavesAcceleratorAndEveryChangeClearsIt)
{
    TJuvDeque d(2);
    std::vector<intptr_t> model;
    for (int i = 1; i <= 200; ++i) {
        Append(d, i);
        model.push_back(i);
    }
    // Segments of at most 2 nodes spread 200 elements over at least 100 segments, so the jump to
    // 150 crosses many of them.
    d.SetCurrentPosition(0);
    const TJuvDequeList* left = d.CurrentList;
    d.SetCurrentPosition(150);
    EXPECT_EQ(d.Accelerators[0].List, left);
    EXPECT_EQ(d.Accelerators[0].Start, 0);
    d.SetCurrentPosition(3); // back through the accelerator
    CheckDeque(d, model, 3);
    // An insertion shifts the start of the segments behind it, so remembered starts could be
    // wrong; all slots must be empty afterwards.
    d.DoInsertAfterCurrent(P(999));
    for (const auto& a : d.Accelerators)
        EXPECT_EQ(a.List, nullptr);
}

TEST(TJuvDeque, NullDataNeverReachesDeleteCallback)
{
    std::vector<intptr_t> seen;
    auto d = std::make_unique<TJuvDeque>(2);
    d->OnDeleteData = [&seen](TJuvDeque*, void* data) { seen.push_back(V(data)); };
    for (intptr_t v : {1, 0, 2, 0, 3})
        Append(*d, v);
    // Position 1 holds a null, so this deletion removes a node without a callback. The other null
    // is skipped in the same way when the deque is destroyed.
    d->SetCurrentPosition(1);
    d->DoDeleteCurrent();
    EXPECT_TRUE(seen.empty());
    d.reset(); // the destructor clears, last to first
    EXPECT_EQ(seen, (std::vector<intptr_t>{3, 2, 1}));
}

TEST(TJuvDeque, ThrowingDeleteCallbackLeavesDequeConsistent)
{
    TJuvDeque d(2);
    std::vector<intptr_t> model;
    for (int i = 1; i <= 9; ++i) {
        Append(d, i);
        model.push_back(i);
    }
    d.OnDeleteData = [](TJuvDeque*, void* data) {
        if (V(data) == 5)
            throw std::runtime_error("release failed");
    };
    // Clearing runs from the end: 9 to 6 are released, then 5 throws. Its node is already gone by
    // then, so 1 to 4 remain with the last of them current, and the destructor does not meet the 5
    // again.
    EXPECT_THROW(d.Clear(), std::runtime_error);
    model.resize(4);
    CheckDeque(d, model, 3);
}

} // namespace
