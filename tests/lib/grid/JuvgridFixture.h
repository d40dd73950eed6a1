#pragma once
// A data grid under a header on a shown form, over any record set, that records which cells it
// draws, what it paints as background and the check boxes it paints; and an in-memory record set
// that counts the moves of its cursor.

#include <set>
#include <utility>
#include <vector>

#include "lib/data/MDataSet.h"
#include "lib/grid/Juvgrid.h"
#include "lib/grid/Umheader.h"
#include "platform/ui/UiForms.h"

/// The grid with its drawing recorded.
class TRecordingDataGrid : public TMDataGrid {
public:
    using TMDataGrid::TMDataGrid;
    struct TCheck {
        int row;
        bool checked, grayed;
    };
    std::vector<std::pair<int, int>> drawn; // (col, row) handed to the cell painter
    std::vector<std::pair<TRect, TColor>> backgrounds;
    std::vector<TCheck> checks;

    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override
    {
        drawn.emplace_back(ACol, ARow);
        TMDataGrid::DrawCell(ACol, ARow, ARect, AState);
    }
    void DoPaintBackground(TCanvas* Canvas, const TRect& Rect, TPoint Origin, TColor Color) override
    {
        backgrounds.emplace_back(Rect, Color);
        TMDataGrid::DoPaintBackground(Canvas, Rect, Origin, Color);
    }
    void DoPaintCheckbox(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Checked, bool TriState,
                         bool Grayed, bool Pressed) override
    {
        checks.push_back({ARow, Checked, Grayed});
        TMDataGrid::DoPaintCheckbox(Canvas, Rect, ACol, ARow, Checked, TriState, Grayed, Pressed);
    }
    /// The rows whose cells were drawn.
    std::set<int> DrawnRows() const
    {
        std::set<int> rows;
        for (const auto& [c, r] : drawn)
            rows.insert(r);
        return rows;
    }
    void ClearLog()
    {
        drawn.clear();
        backgrounds.clear();
        checks.clear();
    }
    using TMDataGrid::SelectCell;
};

/// An in-memory record set that counts the cursor moves that reach its storage, and can hide
/// the rows from `Reachable` on without telling anyone (rows gone from under the grid).
class TCountingDataSet : public TMDataSet {
public:
    using TMDataSet::TMDataSet;
    int moves = 0;
    int reachable = -1; // -1: every row
    bool growing = false; // the count rises by one on every question, as a fetching source's
    int extra = 0;

protected:
    void DoSetPosition(int index) override
    {
        ++moves;
        if (reachable >= 0 && index >= reachable)
            index = reachable - 1;
        TMDataSet::DoSetPosition(index);
    }
    int DoGetCount() override { return TMDataSet::DoGetCount() + (growing ? ++extra : 0); }
};

/// A form with a header of `sections` (50 pixels each) and a grid of 200 x 100 pixels (rows of
/// 20: five rows show) over `ds`.
struct TDataGridForm {
    TForm* form = new TForm(nullptr);
    TMHeader* header = new TMHeader(static_cast<TComponent*>(form));
    TRecordingDataGrid* g = new TRecordingDataGrid(static_cast<TComponent*>(form));

    TDataGridForm(TMCustomDataSet* ds, std::initializer_list<const char*> sections, bool withHeader = true);
    ~TDataGridForm() { delete form; }
    /// Delivers the pending repaints.
    static void Flush();
};

/// A record set with fields ID (integer), NAZWA (text), ILOSC (float) and AKTYWNY (integer shown
/// as a check box), opened with `rows` rows: ID i, NAZWA "n<i>", ILOSC i + 0.5, AKTYWNY i % 2.
void FillDataSet(TMDataSet& ds, int rows);
