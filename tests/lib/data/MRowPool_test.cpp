#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/CountingNew.h"
#include "lib/data/MRowPool.h"

namespace {

bool AllZero(const TMRowArray* row, size_t cellBytes)
{
    return std::all_of(row->Cells(), row->Cells() + cellBytes, [](std::byte b) { return b == std::byte{0}; });
}

} // namespace

// Enough rows to run through the small heap slabs into several big mapped ones: every new row
// has null cells whether it is fresh or reused, and the rows and text blocks do not overlap.
TEST(TMRowPool, NewRowsAreClearedFromFreshAndReusedStorage)
{
    constexpr size_t kCells = 72;
    constexpr int kRows = 150000;
    TMRowPool pool;
    for (int round = 0; round < 2; ++round) {
        pool.Reset(kCells + size_t(round) * 8);
        const size_t cells = kCells + size_t(round) * 8;
        std::vector<TMRowArray*> rows;
        std::vector<char*> texts;
        for (int i = 0; i < kRows; ++i) {
            TMRowArray* row = pool.NewRow();
            ASSERT_TRUE(AllZero(row, cells)) << "row " << i;
            std::memset(row->Cells(), 0xA5, cells);
            rows.push_back(row);
            if (i % 10 == 0) {
                char* text = pool.NewTextBlock(40);
                std::memset(text, 0x5A, 40);
                texts.push_back(text);
            }
        }
        for (TMRowArray* row : rows)
            ASSERT_EQ(std::to_integer<int>(row->Cells()[cells - 1]), 0xA5);
        for (char* text : texts)
            ASSERT_EQ(text[39], 0x5A);

        for (size_t i = 0; i < rows.size(); i += 2)
            pool.FreeRow(rows[i]);
        for (size_t i = 0; i < rows.size(); i += 2) {
            TMRowArray* row = pool.NewRow();
            ASSERT_TRUE(AllZero(row, cells));
        }
    }
}

// A free row keeps its link in its cells: rows whose cells are smaller than a pointer still
// come back cleared, each once, and never overlap.
TEST(TMRowPool, RowsWithCellsSmallerThanALinkAreReusedWhole)
{
    for (size_t cells : {size_t(1), size_t(3), size_t(7)}) {
        SCOPED_TRACE(cells);
        TMRowPool pool;
        pool.Reset(cells);
        std::vector<TMRowArray*> rows;
        for (int i = 0; i < 200; ++i) {
            rows.push_back(pool.NewRow());
            std::memset(rows.back()->Cells(), 0xA5, cells);
        }
        for (size_t i = 0; i < rows.size(); i += 3)
            pool.FreeRow(rows[i]);
        std::vector<TMRowArray*> again;
        for (size_t i = 0; i < rows.size(); i += 3) {
            again.push_back(pool.NewRow());
            ASSERT_TRUE(AllZero(again.back(), cells));
            std::memset(again.back()->Cells(), 0x5A, cells);
        }
        std::sort(again.begin(), again.end());
        EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i % 3 != 0) {
                ASSERT_EQ(std::to_integer<int>(rows[i]->Cells()[cells - 1]), 0xA5) << i;
            }
        }
    }
}

// The process's mapped memory in KiB.
static long VmSizeKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = -1;
    while (status >> key)
        if (key == "VmSize:" && status >> kb)
            break;
    return kb;
}

// Out of memory while the slab list grows: the slab made for it is given back, and the pool
// works on as before.
TEST(TMRowPool, SlabListThatCannotGrowKeepsNoSlab)
{
    constexpr size_t kText = size_t(64) << 20;  // a slab of its own, mapped
    TMRowPool pool;
    pool.Reset(16);
    const long before = VmSizeKb();
    CountingNew::Watch(0);
    EXPECT_THROW(pool.NewTextBlock(kText), std::bad_alloc);
    EXPECT_TRUE(CountingNew::Failed());
    EXPECT_LT(VmSizeKb() - before, long(kText >> 10) / 2);
    char* text = pool.NewTextBlock(kText);
    text[0] = 'a';
    text[kText - 1] = 'z';
    EXPECT_NE(pool.NewRow(), nullptr);
}
