#pragma once
// The in-memory record set: rows of typed value cells in a positioned chunked deque.
//
//     TMDataSet ds(nullptr);
//     ds.Fields()->Add()->SetName("NAZWA");
//     TMField* cena = ds.Fields()->Add();
//     cena->SetName("CENA");
//     cena->SetType(mftExtended);
//     ds.Open();
//     ds.Append();
//     ds.FieldByName("NAZWA")->SetAsString("Chleb");
//     cena->SetAsExtended(3.5L);
//     for (ds.First(); !ds.Eof(); ds.Next())
//         use(cena->GetAsExtended());
//
// Each cell holds null or a value of its column's type (the field's DataType at opening); a
// value of another kind written through the typed operations is converted first, exactly as a
// field converts it. Rows exist only between Open and Close.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lib/data/MRowList.h"
#include "lib/data/MRowPool.h"
#include "lib/data/Umcustds.h"

class TMDataSet;

/// The row store of a TMDataSet.
class TMFieldValueList : public TObject {
    RTL_CLASS(TMFieldValueList, TObject)
    explicit TMFieldValueList(TMDataSet* dataSet);
    /// Releases every remaining row; an OnDeleteData failure is dropped here.
    ~TMFieldValueList() override;
    TMFieldValueList(const TMFieldValueList&) = delete;
    TMFieldValueList& operator=(const TMFieldValueList&) = delete;

    bool IsStoreEmpty() const { return FRows.Count() == 0; }
    int GetRowCount() const { return FRows.Count(); }
    /// The external row when one is set, else the row at i.
    TMRowArray* GetRow(int i) { return FExternalRow ? FExternalRow : GetRowAt(i); }
    /// The row at i clamped into the rows, ignoring the external row; null when there is no row.
    TMRowArray* GetRowAt(int i)
    {
        // Field access asks for the same row once per field: the row found last is kept.
        if (FCachedRow && i == FCachedIndex)
            return FCachedRow;
        return FindRow(i);
    }
    /// A new all-null row before row i (first when empty); returns its index.
    int InsertRow(int i);
    /// A new all-null row after the last; returns its index.
    int AppendRow();
    void DeleteRow(int i);
    /// Releases every row, last first.
    void ClearRows();
    void ExchangeRows(int i, int j);

    TMRowArray* ExternalRow() const { return FExternalRow; }
    /// Sets the external row; a handle that names no live row of this store clears it.
    void SetExternalRow(TMRowArray* row);

private:
    TMRowArray* FindRow(int i);
    /// i clamped into the rows (there is at least one).
    int Clamp(int i) const { return i < 0 ? 0 : (i >= FRows.Count() ? FRows.Count() - 1 : i); }
    /// Hands a row taken out of the list back to the pool and its data to OnDeleteData.
    void DeleteRowArray(TMRowArray* row);
    /// Gives the pool's storage back once no row is left.
    void ReleaseIfEmpty();

    TMDataSet* FDataSet;
    TMRowPool FPool;
    TMRowList FRows;
    TMRowArray* FExternalRow = nullptr;
    /// The row GetRowAt gave last and the index it was asked for; a change of the rows drops it.
    TMRowArray* FCachedRow = nullptr;
    int FCachedIndex = -1;
    /// Rows whose handle went out through GetExternalIndexData and that still exist.
    std::unordered_set<const TMRowArray*> FHandedOut;
    /// The caller's data pointers of the rows that have one (not owned: released through
    /// OnDeleteData).
    std::unordered_map<const TMRowArray*, void*> FRowData;
    friend class TMDataSet;
};

/// The in-memory record set.
class TMDataSet : public TMCustomDataSet {
    RTL_CLASS(TMDataSet, TMCustomDataSet)
    explicit TMDataSet(TComponent* owner);
    /// Detaches the links and closes (rows go through OnDeleteData); never raises.
    ~TMDataSet() override;

    /// The requested row clamped into the rows; -1 when there are none.
    int GetCurrPos() const
    {
        const int n = FValueList->GetRowCount();
        if (n == 0)
            return -1;
        return FCurrPos < 0 ? 0 : (FCurrPos > n - 1 ? n - 1 : FCurrPos);
    }
    /// Value cells per row while open; 0 while closed.
    int CellCount() const { return FCellCount; }
    /// The column type of data-set index i while open.
    TMFieldType FieldTypeAt(int i) const { return FCells[size_t(i)].Type; }
    TMFieldValueList* ValueList() const { return FValueList.get(); }

    bool StoreFields() const override { return true; }

    bool IsCurrentFieldNull(int index, int column) override;
    AnsiString GetCurrentStringFieldValue(int index, int column) override;
    int GetCurrentIntegerFieldValue(int index, int column) override;
    double GetCurrentFloatFieldValue(int index, int column) override;
    long double GetCurrentExtendedFieldValue(int index, int column) override;
    TDateTime GetCurrentDateTimeFieldValue(int index, int column) override;
    void SetCurrentFieldNull(int index, int column) override;
    void SetCurrentStringFieldValue(int index, int column, const AnsiString& value) override;
    void SetCurrentIntegerFieldValue(int index, int column, int value) override;
    void SetCurrentFloatFieldValue(int index, int column, double value) override;
    void SetCurrentExtendedFieldValue(int index, int column, long double value) override;
    void SetCurrentDateTimeFieldValue(int index, int column, TDateTime value) override;
    /// The text of a string cell of the current row as a view into the row, valid until the row
    /// or its texts change; empty for a null cell, a bad index or a column of another type.
    std::string_view GetCurrentTextView(int index);
    /// SetCurrentStringFieldValue for a text that is not an AnsiString.
    void SetCurrentTextValue(int index, std::string_view value);

    /// Fills cells of the current row: each call has the effect of the SetCurrent...Value call of
    /// its kind, but the row is found once, and texts given in column order to a row without
    /// texts are laid out together by Finish. For a run of writes with nothing else done to the
    /// set meanwhile; the texts must stay valid until Finish, which must be called (without it
    /// the texts given are not written).
    class TRowFill {
    public:
        explicit TRowFill(TMDataSet& ds);
        void Integer(int index, int value);
        void Extended(int index, long double value);
        void Text(int index, std::string_view value);
        void Finish();

    private:
        void WriteHeld();

        TMDataSet& FDs;
        TMRowArray* FRow;
        struct THeld {
            int Index;
            std::string_view Value;
        };
        static constexpr int kHeld = 32;
        THeld FHeld[kHeld];
        int FHeldCount = 0;
    };
    /// Null while closed or empty.
    void* GetData() override;
    /// Nothing while closed or empty. A pointer stored before is overwritten without
    /// OnDeleteData: it is the caller's again.
    void SetData(void* data) override;
    /// The current row's handle (null when there is none); valid until that row is deleted or
    /// the set is closed.
    void* GetExternalIndexData() override;
    /// Value access goes to the handle's row until called with null; a handle of a deleted row
    /// is refused (access stays with the current row). Returns the handle used before; null and
    /// no change while closed.
    void* UseExternalIndex(void* handle) override;

protected:
    int DoGetCount() override;
    void DoInsert() override;
    void DoAppend() override;
    void DoDelete() override;
    void DoExchange(int index) override;
    void DoActivate() override;
    void DoDeactivate() override;
    void DoSetPosition(int index) override;
    int GetRealPosition() override;

private:
    friend class TMFieldValueList;

    // The row layout while open: null flags (one bit a cell), then each cell at its offset. A
    // text cell holds where its text ends in the row's text block; it starts where the text of
    // the text column before it ends (the first at 0), so the texts lie in column order.
    struct TCellInfo {
        uint32_t Offset;
        TMFieldType Type;
        /// For a text column: the offset of the text cell before it, or kFirstText.
        uint32_t PrevText;
        /// For a text column: its place among the text columns.
        uint32_t TextRank;
    };
    static constexpr uint32_t kFirstText = UINT32_MAX;

    /// The current (or external) row; null for a bad index or no row.
    TMRowArray* RowOf(int index)
    {
        if (unsigned(index) >= unsigned(FCellCount))
            return nullptr;
        return FValueList->GetRow(GetCurrPos());
    }
    template <TMFieldType K> auto ReadCell(int index);
    template <TMFieldType K> auto ReadConverted(const TMRowArray& row, int index);
    template <TMFieldType K, class V> void WriteCell(int index, const V& value);
    template <TMFieldType A> auto CellGet(const TMRowArray& row, int index) const;
    template <TMFieldType A, class V> void CellSet(TMRowArray& row, int index, const V& value);
    std::string_view TextOf(const TMRowArray& row, const TCellInfo& cell) const;
    void SetText(TMRowArray& row, int index, std::string_view text);
    /// Gives the row (`used` text bytes) room for `need`, with the bytes from `end` on moved to `to`.
    void GrowTexts(TMRowArray& row, size_t used, size_t end, size_t to, size_t need);
    static bool IsNullIn(const TMRowArray& row, int index)
    {
        return (std::to_integer<unsigned>(row.Cells()[size_t(index) / 8]) & (1u << (index % 8))) == 0;
    }
    static void SetNullIn(TMRowArray& row, int index, bool null)
    {
        std::byte& flags = row.Cells()[size_t(index) / 8];
        const auto bit = std::byte(1u << (index % 8));
        flags = null ? (flags & ~bit) : (flags | bit);
    }

    int FCurrPos = -1;
    int FCellCount = 0;
    std::vector<TCellInfo> FCells;
    /// The offsets of the text cells, in column order.
    std::vector<uint32_t> FTextCells;
    size_t FRowBytes = 0;
    std::unique_ptr<TMFieldValueList> FValueList;
};
