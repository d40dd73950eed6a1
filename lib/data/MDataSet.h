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
#include <unordered_set>
#include <vector>

#include "lib/data/MRowPool.h"
#include "lib/data/Umcustds.h"
#include "lib/foundation/Juvdeque.h"

class TMDataSet;

/// The row store of a TMDataSet.
class TMFieldValueList : public TObject {
    RTL_CLASS(TMFieldValueList, TObject)
    explicit TMFieldValueList(TMDataSet* dataSet);
    /// Releases every remaining row; an OnDeleteData failure is dropped here.
    ~TMFieldValueList() override;
    TMFieldValueList(const TMFieldValueList&) = delete;
    TMFieldValueList& operator=(const TMFieldValueList&) = delete;

    bool IsStoreEmpty() const { return FRowDeque->Count == 0; }
    int GetRowCount() const { return FRowDeque->Count; }
    /// The external row when one is set, else the row at i.
    TMRowArray* GetRow(int i);
    /// The row at i, ignoring the external row; null when there is no row.
    TMRowArray* GetRowAt(int i);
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
    void DeleteRowArray(void* data);
    /// Gives the pool's storage back once no row is left.
    void ReleaseIfEmpty();

    TMDataSet* FDataSet;
    TMRowPool FPool;
    std::unique_ptr<TJuvDeque> FRowDeque;
    TMRowArray* FExternalRow = nullptr;
    /// The row GetRowAt gave last and the index it was asked for; a change of the rows drops it.
    TMRowArray* FCachedRow = nullptr;
    int FCachedIndex = -1;
    /// Rows whose handle went out through GetExternalIndexData and that still exist.
    std::unordered_set<const TMRowArray*> FHandedOut;
    friend class TMDataSet;
};

/// The in-memory record set.
class TMDataSet : public TMCustomDataSet {
    RTL_CLASS(TMDataSet, TMCustomDataSet)
    explicit TMDataSet(TComponent* owner);
    /// Detaches the links and closes (rows go through OnDeleteData); never raises.
    ~TMDataSet() override;

    /// The requested row clamped into the rows; -1 when there are none.
    int GetCurrPos() const;
    /// Value cells per row while open; 0 while closed.
    int CellCount() const { return FCellCount; }
    /// The column type of data-set index i while open.
    TMFieldType FieldTypeAt(int i) const { return FFieldTypes[size_t(i)]; }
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
    /// Null while closed or empty.
    void* GetData() override;
    /// Nothing while closed or empty. A different pointer stored before is released through
    /// OnDeleteData first.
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
    /// The current (or external) row; null for a bad index or no row.
    TMRowArray* RowOf(int index);
    template <TMFieldType K> auto ReadCell(int index);
    template <TMFieldType K, class V> void WriteCell(int index, const V& value);
    template <TMFieldType A> auto CellGet(const TMRowArray& row, int index) const;
    template <TMFieldType A, class V> void CellSet(TMRowArray& row, int index, const V& value);
    void SetText(TMRowArray& row, int index, std::string_view text);
    bool IsNullIn(const TMRowArray& row, int index) const;
    void SetNullIn(TMRowArray& row, int index, bool null);

    int FCurrPos = -1;
    int FCellCount = 0;
    std::vector<TMFieldType> FFieldTypes;
    // The row layout while open: null flags (one bit a cell), then each cell at its offset.
    std::vector<uint32_t> FCellOffsets;
    std::vector<int> FTextColumns;
    size_t FRowBytes = 0;
    /// The text bytes of the row written last: the first text block of a new row is this big.
    uint32_t FTextHint = 0;
    std::unique_ptr<TMFieldValueList> FValueList;
};
