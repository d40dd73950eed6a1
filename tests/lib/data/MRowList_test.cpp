#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/data/MRowList.h"

namespace {

TMRowArray* Row(uintptr_t n)
{
    return reinterpret_cast<TMRowArray*>(n * 16 + 16);
}

// The list against a plain vector after every step: every position reads the model's row.
void ExpectSame(TMRowList& list, const std::vector<TMRowArray*>& model, int step)
{
    ASSERT_EQ(list.Count(), int(model.size())) << "step " << step;
    for (int i = 0; i < int(model.size()); ++i)
        ASSERT_EQ(list.At(i), model[size_t(i)]) << "step " << step << " position " << i;
}

// The list and a plain vector that take the same insertions.
struct TwinLists {
    TMRowList List;
    std::vector<TMRowArray*> Model;
    uintptr_t Next = 0;

    void Insert(int at)
    {
        List.Insert(at, Row(Next));
        Model.insert(Model.begin() + at, Row(Next));
        ++Next;
    }
};

} // namespace

// Runs of insertions at one place (front, middle, end) split full chunks; deletions run chunks
// down until they join a neighbour or vanish; swaps and reads between them, in both directions.
TEST(TMRowList, FollowsAVectorThroughInsertsDeletesAndSwaps)
{
    constexpr int kChunk = TMRowList::kChunkRows;
    TwinLists twins;
    TMRowList& list = twins.List;
    std::vector<TMRowArray*>& model = twins.Model;
    auto insert = [&](int at) { twins.Insert(at); };
    auto remove = [&](int at) {
        ASSERT_EQ(list.Remove(at), model[size_t(at)]);
        model.erase(model.begin() + at);
    };
    for (int i = 0; i < 3 * kChunk; ++i)
        insert(int(model.size()));
    ExpectSame(list, model, 0);
    for (int i = 0; i < kChunk + 5; ++i)
        insert(0);
    ExpectSame(list, model, 1);
    for (int i = 0; i < 2 * kChunk; ++i)
        insert(int(model.size()) / 2);
    ExpectSame(list, model, 2);

    uint32_t seed = 7;
    auto random = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(bound));
    };
    for (int step = 3; step < 60; ++step) {
        for (int k = 0; k < 200; ++k) {
            const int n = int(model.size());
            const int op = random(10);
            if (op < 4 && n > 0) {
                // Reads far apart and neighbouring ones.
                const int at = random(n);
                ASSERT_EQ(list.At(at), model[size_t(at)]);
                if (at + 1 < n) {
                    ASSERT_EQ(list.At(at + 1), model[size_t(at) + 1]);
                }
            } else if (op < 6 && n > 1) {
                const int a = random(n);
                const int b = random(n);
                list.Swap(a, b);
                std::swap(model[size_t(a)], model[size_t(b)]);
            } else if (op < 8 || n == 0) {
                insert(random(n + 1));
            } else {
                remove(random(n));
            }
        }
        // Every other round empties most of a region and of the end, so chunks run down and
        // join the next or the one before.
        if (step % 2 == 0) {
            for (int k = 0; k < kChunk && model.size() > 10; ++k)
                remove(int(model.size()) / 3);
            for (int k = 0; k < kChunk / 2 && model.size() > 10; ++k)
                remove(int(model.size()) - 2);
        }
        ExpectSame(list, model, step);
    }
    while (!model.empty())
        remove(int(model.size()) - 1);
    ExpectSame(list, model, 99);
    insert(0);
    ExpectSame(list, model, 100);
}

// Appends that open new chunks while the positions of the chunks before are out of date (an
// insertion in front moved them), reads from the back to the front between them, and walks.
TEST(TMRowList, AppendsAfterAnInsertInFrontKeepEveryPosition)
{
    constexpr int kChunk = TMRowList::kChunkRows;
    TwinLists twins;
    auto append = [&](int n) {
        for (int k = 0; k < n; ++k)
            twins.Insert(twins.List.Count());
    };
    append(2 * kChunk);
    twins.Insert(0);
    append(kChunk + 3);
    ASSERT_EQ(twins.List.Count(), int(twins.Model.size()));
    for (int i = int(twins.Model.size()) - 1; i >= 0; --i)
        ASSERT_EQ(twins.List.At(i), twins.Model[size_t(i)]) << "position " << i;
    append(2 * kChunk);
    ExpectSame(twins.List, twins.Model, 1);

    // A backward walk over chunk borders, stopped in an earlier chunk and then taken to the front.
    const int count = twins.List.Count();
    const int refused = kChunk / 2;
    std::vector<void*> seen;
    const int end = twins.List.VisitBackward(count, [&](void* p) {
        seen.push_back(p);
        return p != twins.Model[size_t(refused)];
    });
    EXPECT_EQ(end, refused + 1);
    EXPECT_EQ(twins.List.VisitBackward(end - 1, [&](void* p) { seen.push_back(p); return true; }), 0);
    const std::vector<void*> backward(twins.Model.rbegin(), twins.Model.rend());
    EXPECT_EQ(seen, backward);
    EXPECT_EQ(twins.List.VisitBackward(0, [](void*) { return false; }), 0);
}
