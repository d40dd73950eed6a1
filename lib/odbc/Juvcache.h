#pragma once
// The row cache of a query with cached updates. Each row keeps a status, the host's Data
// pointer, its current values, its previous values (those before the first change) and a
// "loaded" flag per field. A row is one small block (header and loaded bits) carved from chunks;
// its current and its previous values each take a block of typed cells with null flags only once
// a value is stored, so a row still waiting for its values costs little. A value of another type
// is converted into the cell's type as it is stored.
//
//     TMDataCache cache;
//     cache.Setup(query->Fields());
//     cache.AppendRow(-2);                   // an inserted row, all values null
//     cache.SetFromInteger(0, false, 7);     // stored converted into field 0's type
//
// Statuses: 0 or more = copied from the result set at that position and not loaded yet;
// -1 loaded, -2 inserted, -3 modified, -4 deleted. The cache knows nothing of SQL; the query
// gives the statuses their meaning. It raises nothing of its own; every row-level operation
// needs a current (or fixed) row.
//
// Every change of a row, a cell or the current row goes through one way in, which renews the
// query's cells stamp (SetCellStamp): the rows are read as const and reached for a change only
// through it.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "lib/data/MCellStamp.h"
#include "lib/data/Umcustds.h"
#include "lib/odbc/Juvcache_rows.h"

class TMDataCache;

/// A released row's Data pointer (never null) goes back to the host.
using TMDataCacheDeleteDataEvent = std::function<void(TMDataCache* Sender, void* Data)>;

class TMDataCache : public TObject {
    RTL_CLASS(TMDataCache, TObject)
    TMDataCache() = default;
    /// Reset: every row released.
    ~TMDataCache() override;
    TMDataCache(const TMDataCache&) = delete;
    TMDataCache& operator=(const TMDataCache&) = delete;

    /// Called for each released row whose Data pointer is not null.
    TMDataCacheDeleteDataEvent OnDeleteData;
    /// The stamp (borrowed, of the query) that every change of a row, a cell or the current row
    /// renews.
    void SetCellStamp(TMCellStamp* stamp) { FRows.SetStamp(stamp); }

    /// One column per field of `fields` (borrowed, read now): the cell type is the field's
    /// DataType, the column type its DBDataType. The cache must be empty (Reset first).
    void Setup(const TMFields* fields);
    /// Releases every row and forgets the columns.
    void Reset();

    int FieldCount() const { return FFieldCount; }
    bool GetIsEmpty() const { return FRows.View().Rows.Count() == 0; }
    int GetCount() const { return FRows.View().Rows.Count(); }
    /// Current row index; -1 when empty.
    int GetPosition() const { return FRows.View().Rows.Position(); }
    /// Clamped to the rows; ignored without rows.
    void SetPosition(int position)
    {
        FRows.Change([&](TRowState& s) { s.Rows.SetPosition(position); });
    }

    int GetStatus() const { return reinterpret_cast<const RowHeader*>(Row())->Status; }
    void SetStatus(int status);
    void* GetData() const;
    void SetData(void* data);
    /// A row for the row-level operations exists (the fixed row or a current row).
    bool HasRow() const { return FRows.View().ActiveFixedRow || !GetIsEmpty(); }
    /// The current row's block, as the row's handle; null when empty.
    void* GetCurrentRow() const { return const_cast<char*>(FRows.View().Rows.Current()); }
    /// The row the row-level operations work on: the fixed row or the current one; null without.
    void* OperatedRow() const { return const_cast<char*>(FRows.View().Operated()); }
    /// When set, the row-level operations work on this row instead of the current one.
    /// Forgotten when that row is released.
    void* FixedRow() const { return FRows.View().FixedRow; }
    void SetFixedRow(void* row)
    {
        FRows.Change([&](TRowState& s) {
            s.FixedRow = static_cast<char*>(row);
            s.ActiveFixedRow = s.FixedSuspended ? nullptr : s.FixedRow;
        });
    }
    /// While suspended the row-level operations work on the current row; returns the previous
    /// suspension state for the matching restore.
    bool SuspendFixedRow(bool suspend)
    {
        return FRows.Change([&](TRowState& s) {
            const bool old = s.FixedSuspended;
            s.FixedSuspended = suspend;
            s.ActiveFixedRow = suspend ? nullptr : s.FixedRow;
            return old;
        });
    }

    /// A new row (status, Data null, values null, loaded flags 1 for a negative status, else 0)
    /// before the current row / after the last row; it becomes current.
    void InsertRow(int status);
    void AppendRow(int status);
    /// Removes the current row; the following one (or the new last one) becomes current.
    void DeleteRow();
    /// Exchanges the current row with the row at `position` (clamped); the cursor ends there.
    void Exchange(int position);

    TMFieldType GetCellType(int index) const { return FCellTypes[size_t(index)]; }
    TMFieldType GetColumnType(int index) const { return FColumnTypes[size_t(index)]; }

    // Cells of field `index`, current or previous values. A null cell reads as "" or 0.
    bool IsNull(int index, bool previous) const;
    AnsiString GetString(int index, bool previous) const;
    int GetInteger(int index, bool previous) const;
    double GetFloat(int index, bool previous) const;
    long double GetExtended(int index, bool previous) const;
    TDateTime GetDateTime(int index, bool previous) const;

    /// Frees the cell; a current cell is marked loaded.
    void SetNull(int index, bool previous);
    // Raw stores of a value of exactly the cell type; a current cell is marked loaded.
    void SetString(int index, bool previous, const AnsiString& value);
    void SetString(int index, bool previous, AnsiString&& value);
    void SetInteger(int index, bool previous, int value);
    void SetFloat(int index, bool previous, double value);
    void SetExtended(int index, bool previous, long double value);
    void SetDateTime(int index, bool previous, TDateTime value);
    // Stores converting into the cell type (a text that does not parse stores 0).
    void SetFromString(int index, bool previous, const AnsiString& value);
    void SetFromString(int index, bool previous, AnsiString&& value);
    void SetFromInteger(int index, bool previous, int value);
    void SetFromFloat(int index, bool previous, double value);
    void SetFromExtended(int index, bool previous, long double value);
    void SetFromDateTime(int index, bool previous, TDateTime value);

    bool IsLoaded(int index) const;
    /// The row's status when it still waits for the value of field `index` from the result set
    /// (0 or more: not loaded, that field not loaded either); -1 otherwise, also without a row.
    /// Inline: a cached query asks it for every value it reads.
    int WaitingStatus(int index) const
    {
        const char* row = WaitingRow();
        return row && !LoadedBit(row, index) ? reinterpret_cast<const RowHeader*>(row)->Status : -1;
    }
    /// WaitingStatus of field `index` when its cell and its column are both of `type`; -1 also
    /// for an index outside the fields. A cached query reads such a cell from the result set.
    int WaitingStatusOf(int index, TMFieldType type) const
    {
        return ReadsWaitingAs(index, type) ? WaitingStatus(index) : -1;
    }
    /// Whether field `index` has its cell and its column both of `type`.
    bool ReadsWaitingAs(int index, TMFieldType type) const
    {
        return unsigned(index) < unsigned(FFieldCount) && FSharedTypes[size_t(index)] == int(type);
    }
    /// The row's status when it waits with none of its fields loaded; -1 otherwise, also without
    /// a row.
    int UntouchedStatus() const
    {
        const char* row = WaitingRow();
        if (!row)
            return -1;
        const uint32_t* loaded = Loaded(row);
        for (size_t i = 0; i < FLoadedBytes / sizeof(uint32_t); ++i)
            if (loaded[i])
                return -1;
        return reinterpret_cast<const RowHeader*>(row)->Status;
    }
    /// Copies every current value into the previous values.
    void SaveCurrentAsPrevious();
    void ClearPrevious();
    /// Nulls every current value and marks every field loaded.
    void ClearCurrent();
    /// Exchanges the current and the previous values without copying a text.
    void SwapCurrentAndPrevious();
    /// Any field's current value differs from its previous one (texts compared with case).
    bool DiffersFromPrevious() const;

private:
    struct RowHeader {
        void* Data;
        char* Values[2]; // current, previous; null while none was stored (all null)
        int Status;
        // The loaded bits of up to 32 fields; the words of more fields run on past the header.
        uint32_t LoadedBits;
    };
    static constexpr size_t kLoadedOffset = offsetof(RowHeader, LoadedBits);
    static_assert(kLoadedOffset % alignof(uint32_t) == 0);

    /// What a read of a row answers: the rows with their blocks and values, the current row and
    /// the fixed row. Read through FRows.View(), where every row is const; changed only inside
    /// FRows.Change, which renews the cells stamp as the change ends (on every path: the
    /// delete-data handler a change calls may read the fields before it is over). The columns
    /// change only in Setup and Reset, both such changes.
    struct TRowState {
        TMDataCacheRows Rows;
        char* FixedRow = nullptr;
        bool FixedSuspended = false;
        /// The fixed row while it is not suspended, else null: the row operations' test.
        char* ActiveFixedRow = nullptr;
        const char* Operated() const { return ActiveFixedRow ? ActiveFixedRow : Rows.Current(); }
        char* Operated() { return ActiveFixedRow ? ActiveFixedRow : Rows.Current(); }
    };

    /// The operated row when it waits for values from the result set (status 0 or more); null
    /// otherwise, also without a row.
    const char* WaitingRow() const
    {
        const char* row = FRows.View().Operated();
        return row && reinterpret_cast<const RowHeader*>(row)->Status >= 0 ? row : nullptr;
    }
    const char* Row() const
    {
        const char* row = FRows.View().Operated();
        assert(row && "the cache has no current row");
        return row;
    }
    /// The operated row inside a change.
    static char* Row(TRowState& s)
    {
        char* row = s.Operated();
        assert(row && "the cache has no current row");
        return row;
    }
    static uint32_t* Loaded(char* row) { return reinterpret_cast<uint32_t*>(row + kLoadedOffset); }
    static const uint32_t* Loaded(const char* row) { return reinterpret_cast<const uint32_t*>(row + kLoadedOffset); }
    static bool LoadedBit(const char* row, int index) { return (Loaded(row)[index >> 5] >> (index & 31)) & 1; }
    static void SetLoadedBit(char* row, int index) { Loaded(row)[index >> 5] |= 1u << (index & 31); }
    void SetAllLoaded(char* row, bool loaded) const
    {
        std::memset(Loaded(row), loaded ? 0xFF : 0, FLoadedBytes);
    }
    /// The values (null flags, then the cells) of a row; null while none was stored.
    static const char* Values(const char* row, bool previous)
    {
        return reinterpret_cast<const RowHeader*>(row)->Values[previous ? 1 : 0];
    }
    /// The values of the row, made all null when missing.
    char* ValuesFor(char* row, bool previous) const;
    void FreeValues(char*& values) const
    {
        if (values) {
            DestroyValues(values);
            ::operator delete(values);
            values = nullptr;
        }
    }
    /// Constructs null cells in `values` / destroys the cells there.
    void InitValues(char* values) const;
    void DestroyValues(char* values) const;
    template <class T> T& Cell(char* values, int index) const
    {
        return *reinterpret_cast<T*>(values + FCellOffsets[size_t(index)]);
    }
    template <class T> const T& Cell(const char* values, int index) const
    {
        return *reinterpret_cast<const T*>(values + FCellOffsets[size_t(index)]);
    }
    /// Marks the cell null and frees what its value holds.
    void ClearCell(char* values, int index) const;
    char* NewRow(TRowState& s, int status);
    /// Frees the row's values and block, then hands its Data pointer to OnDeleteData.
    void ReleaseRow(TRowState& s, char* row);
    /// Stores into the cell of field `index` of the operated row: `store` is given the cell's
    /// values (the cell no longer null, a current cell marked loaded).
    template <class Store> void StoreCell(int index, bool previous, Store store);
    /// The rows' change that Reset makes.
    void ReleaseAll(TRowState& s);
    void CopyCurrentToPrevious(char* row);

    int FFieldCount = 0;
    std::vector<TMFieldType> FCellTypes;
    std::vector<TMFieldType> FColumnTypes;
    /// A field's type where its cell and its column have the same one, else -1.
    std::vector<int> FSharedTypes;
    std::vector<size_t> FCellOffsets;
    std::vector<int> FStringCells;
    size_t FValuesSize = 0;
    size_t FLoadedBytes = 0;
    /// Set up: the rows have the block size of the columns.
    bool FSetUp = false;
    TMStampedState<TRowState> FRows;
};
