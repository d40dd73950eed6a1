#include "lib/odbc/Juvcache_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The sequence against a plain vector of the same rows under a long mix of operations: enough
// rows for many segments, so that splits, emptied segments and moves across segment borders
// all happen. Each row block holds its own number, so a block handed out twice shows up.
TEST(TMDataCacheRows, FollowsAPlainVectorThroughSplitsAndRemovals)
{
    TMDataCacheRows rows(sizeof(int));
    std::vector<char*> model;
    int position = -1;
    int serial = 0;
    std::mt19937 random(29);
    auto make = [&] {
        char* row = rows.NewRow();
        std::memcpy(row, &serial, sizeof serial);
        ++serial;
        return row;
    };
    auto number = [](const char* row) {
        int v;
        std::memcpy(&v, row, sizeof v);
        return v;
    };
    for (int step = 0; step < 40000; ++step) {
        const int count = int(model.size());
        // Mostly growth first, then mostly removal, so the count passes through every size.
        const int op = int(random() % 10);
        const bool growing = step < 24000;
        if (op < (growing ? 4 : 1)) {
            char* row = make();
            // Every other one goes to the end, as a fetched row does.
            const bool append = step % 2 == 0;
            const int at = count == 0 ? 0 : append ? count : position + 1;
            if (append)
                rows.Append(row);
            else
                rows.InsertAfterCurrent(row);
            model.insert(model.begin() + at, row);
            position = at;
        } else if (op < (growing ? 7 : 2)) {
            char* row = make();
            const int at = count == 0 ? 0 : position;
            rows.InsertBeforeCurrent(row);
            model.insert(model.begin() + at, row);
            position = at;
        } else if (op < 8) {
            char* taken = rows.TakeCurrent();
            if (count == 0) {
                EXPECT_EQ(taken, nullptr);
            } else {
                ASSERT_EQ(taken, model[size_t(position)]);
                model.erase(model.begin() + position);
                position = model.empty() ? -1 : std::min(position, int(model.size()) - 1);
                rows.FreeRow(taken);
            }
        } else if (op < 9) {
            const int to = int(random() % (count + 3)) - 1;
            rows.Exchange(to);
            if (count > 0) {
                const int p = std::clamp(to, 0, count - 1);
                std::swap(model[size_t(position)], model[size_t(p)]);
                position = p;
            }
        } else {
            const int to = int(random() % (count + 3)) - 1;
            rows.SetPosition(to);
            if (count > 0)
                position = std::clamp(to, 0, count - 1);
        }
        ASSERT_EQ(rows.Count(), int(model.size())) << "step " << step;
        ASSERT_EQ(rows.Position(), position) << "step " << step;
        ASSERT_EQ(rows.Current(), position < 0 ? nullptr : model[size_t(position)]) << "step " << step;
        if (step % 997 == 0) {
            for (int i = 0; i < int(model.size()); ++i) {
                rows.SetPosition(i);
                ASSERT_EQ(rows.Current(), model[size_t(i)]) << "step " << step << " row " << i;
            }
            if (position >= 0)
                rows.SetPosition(position);
        }
    }
    // Blocks given back are used again, never while their row lives.
    std::vector<int> numbers;
    for (char* row : model)
        numbers.push_back(number(row));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    while (char* row = rows.TakeLast()) {
        ASSERT_EQ(row, model.back());
        model.pop_back();
        rows.FreeRow(row);
    }
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(rows.Position(), -1);

    // Clear drops rows of every chunk at once; blocks of a new size follow.
    for (int i = 0; i < 3000; ++i)
        rows.Append(make());
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.Position(), -1);
    EXPECT_EQ(rows.Current(), nullptr);
    rows.SetRowSize(64);
    // The whole first chunk: a block shorter than asked overruns its end (ASan).
    for (int i = 0; i < 16; ++i) {
        char* wide = rows.NewRow();
        std::memset(wide, 0x5A, 64);
        rows.Append(wide);
        EXPECT_EQ(rows.Current(), wide);
        EXPECT_EQ(rows.Position(), i);
    }
}

} // namespace
