// Filling a row in one go gives exactly what the cell calls of its kind give one by one.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/data/MDataSet.h"

namespace {

const TMFieldType kTypes[] = {mftInteger, mftString, mftExtended, mftString, mftString,
                              mftInteger, mftString, mftExtended, mftString};
const int kColumns = int(std::size(kTypes));

void Define(TMDataSet& ds)
{
    for (int i = 0; i < kColumns; ++i) {
        TMField* f = ds.Fields()->Add();
        f->SetName("F" + std::to_string(i));
        f->SetType(kTypes[i]);
    }
    ds.Open();
}

// Every cell of every row, null or its value as text.
std::vector<std::string> Dump(TMDataSet& ds)
{
    std::vector<std::string> out;
    for (int r = 0; r < ds.GetCount(); ++r) {
        ds.SetPosition(r);
        std::string line;
        for (int c = 0; c < kColumns; ++c)
            line += ds.IsCurrentFieldNull(c, -1) ? "<null>|" : ds.GetCurrentStringFieldValue(c, -1) + "|";
        out.push_back(line);
    }
    return out;
}

// One write of a fill: the column, its kind of call, and the value.
struct TWrite {
    int Column;
    int Kind; // 0 integer, 1 extended, 2 text
    int Number;
    std::string Text;
};

void Direct(TMDataSet& ds, const std::vector<TWrite>& writes)
{
    for (const TWrite& w : writes) {
        if (w.Kind == 0)
            ds.SetCurrentIntegerFieldValue(w.Column, -1, w.Number);
        else if (w.Kind == 1)
            ds.SetCurrentExtendedFieldValue(w.Column, -1, w.Number / 8.0L);
        else
            ds.SetCurrentTextValue(w.Column, w.Text);
    }
}

void Filled(TMDataSet& ds, const std::vector<TWrite>& writes)
{
    TMDataSet::TRowFill fill(ds);
    for (const TWrite& w : writes) {
        if (w.Kind == 0)
            fill.Integer(w.Column, w.Number);
        else if (w.Kind == 1)
            fill.Extended(w.Column, w.Number / 8.0L);
        else
            fill.Text(w.Column, w.Text);
    }
    fill.Finish();
}

} // namespace

// Fresh rows filled in column order (the laid-out path), rows filled again, texts out of order or
// twice, calls of another kind than the column (converted as the cell calls convert) and columns
// past the end, over enough rows that the texts cross the pool's slabs.
TEST(TMDataSetRowFill, GivesWhatTheCellCallsGive)
{
    std::mt19937 random(29);
    TMDataSet direct(nullptr), filled(nullptr);
    Define(direct);
    Define(filled);
    auto text = [&] {
        const int n = int(random() % 4 == 0 ? 0 : random() % 40);
        std::string t;
        for (int i = 0; i < n; ++i)
            t += char('a' + random() % 26);
        return t;
    };
    for (int row = 0; row < 6000; ++row) {
        const bool again = row > 10 && random() % 5 == 0;
        if (again) {
            const int at = int(random() % unsigned(direct.GetCount()));
            direct.SetPosition(at);
            filled.SetPosition(at);
        } else {
            direct.Append();
            filled.Append();
        }
        std::vector<TWrite> writes;
        const bool inOrder = random() % 3 != 0;
        for (int c = 0; c < kColumns; ++c) {
            if (random() % 6 == 0)
                continue;
            const int kind = kTypes[c] == mftInteger ? 0 : kTypes[c] == mftExtended ? 1 : 2;
            writes.push_back({c, kind, int(random() % 100000) - 50000, text()});
        }
        if (!inOrder) {
            std::shuffle(writes.begin(), writes.end(), random);
            if (!writes.empty())
                writes.push_back(writes.front());
            writes.push_back({1, 0, 77, ""});        // an integer into a text column
            writes.push_back({0, 2, 0, "123"});      // a text into an integer column
            writes.push_back({kColumns, 2, 0, "x"}); // no such column
            writes.push_back({4, 2, 0, text()});
        }
        Direct(direct, writes);
        Filled(filled, writes);
    }
    EXPECT_EQ(Dump(filled), Dump(direct));
}

TEST(TMDataSetRowFill, DoesNothingWithoutARow)
{
    TMDataSet closed(nullptr);
    {
        TMDataSet::TRowFill fill(closed);
        fill.Integer(0, 1);
        fill.Text(1, "x");
        fill.Finish();
    }
    TMDataSet empty(nullptr);
    Define(empty);
    TMDataSet::TRowFill fill(empty);
    fill.Integer(0, 1);
    fill.Extended(2, 1.5L);
    fill.Text(1, "x");
    fill.Finish();
    EXPECT_EQ(empty.GetCount(), 0);
}
