#pragma once
// The SQL query data set: a record set whose rows come from a statement that a database link
// runs.
//
//     TKMQuery q(nullptr);
//     q.SetLink(&link);
//     q.SQL()->SetText("select KOD, NAZWA from TOWARY where GRUPA = :G");
//     q.ParamByName("G")->SetAsInteger(3);
//     q.Open();
//     for (q.First(); !q.Eof(); q.Next())
//         use(q.FieldByName("NAZWA")->GetAsString());
//
// Streaming (the default) is read-only: positions and reads go straight to the link's result
// set, which fetches rows as the position moves. With CachedUpdates the query copies the rows it
// reaches into a row cache, where they can be inserted, appended, edited, deleted and exchanged;
// ApplyUpdates hands each pending change to OnUpdateRecord, which writes it to the database and
// answers whether to accept it, undo it or leave it pending.
//
// Failures are EMDataError ("DT/"): 341 no result set, 342 the query is open, 345 the cached
// changes are being applied or undone, 396 no connected link (also once another thread has
// disconnected the link under the open query). Errors of the link and the result set pass
// through unchanged. One thread at a time; no lock of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "lib/data/Umcustds.h"
#include "lib/odbc/Juvcache.h"
#include "lib/odbc/Juvlink.h"
#include "lib/odbc/Juvparam.h"
#include "platform/rtl/RtlStrings.h"

class TKMQuery;

/// The kind of a pending cached change.
enum TMUpdateKind { mukModify, mukInsert, mukDelete };
/// Which changes ApplyUpdates and UndoUpdates handle: 0 all in cache order; 1 deletions, then
/// modifications, then insertions; 2 modifications; 3 insertions; any other value deletions.
using TMUpdateMethod = int;
/// The handler's answer: 0 accept the change (preset), 1 undo it, any other value leave it
/// pending.
using TMUpdateResult = int;
/// One pending change, with the query's cursor on its row. Setting Finish ends the run after
/// this row.
using TKMQueryUpdateEvent = std::function<void(TKMQuery* Sender, TMUpdateKind UK, TMUpdateResult& UR, bool& Finish)>;

class TKMQuery : public TMCustomDataSet {
    RTL_CLASS(TKMQuery, TMCustomDataSet)
    explicit TKMQuery(TComponent* owner);
    /// Closes and leaves the link.
    ~TKMQuery() override;

    // --- statement ---

    /// The statement's named parameters, owned; they follow every change of SQL.
    TMParams* Params() const { return FParams.get(); }
    /// Copies the given parameters.
    void SetParams(const TMParams* params);
    int GetParamCount() const { return FParams->Count(); }
    /// 386 when there is none.
    TMParam* ParamByName(const AnsiString& name) const { return FParams->ByName(name); }
    TMParam* ParamByName(const char* name) const { return FParams->ByName(name); }
    TMParam* FindParam(const AnsiString& name) const { return FParams->Find(name); }
    TMParam* FindParam(const char* name) const { return FParams->Find(name); }
    /// The statement text, owned.
    TStrings* SQL() const { return FSQL.get(); }
    /// Copies the lines.
    void SetSQL(const TStrings* lines);

    TMCustomDBLink* Link() const { return FLink; }
    /// Leaves the old link's list and joins the new one's; 342 while open.
    void SetLink(TMCustomDBLink* link);

    /// Runs the statement without a result; 396 without a connected link. Open or not.
    void ExecSQL();

    // --- mode properties ---

    bool CachedUpdates() const { return FCachedUpdates; }
    /// 342 while open, even for the same value.
    void SetCachedUpdates(bool value);
    /// A modified row whose values return to the previous ones becomes unchanged again.
    bool AutoUndo = false;
    bool OpenEmpty() const { return FOpenEmpty; }
    /// Opening runs no statement: declared fields, no rows. 342 while open for a change.
    void SetOpenEmpty(bool value);
    bool DelayLoad() const { return FDelayLoad; }
    /// Cached mode: values of a copied row are read when first needed. Switching it off on an
    /// open cached query loads every row now (345 while updating).
    void SetDelayLoad(bool value);
    bool ForwardOnly() const { return FForwardOnly; }
    /// The result set keeps only its current block. 342 while open for a change.
    void SetForwardOnly(bool value);
    int LongDataColumnCount() const { return FLongDataColumnCount; }
    /// The last this-many columns are read through ReadLongDataPortion; negative stores 0.
    void SetLongDataColumnCount(int value);
    int MaxRows() const { return FMaxRows; }
    /// Row limit for the driver, 0 = none; negative stores 0. 342 while open for a change.
    void SetMaxRows(int value);
    const AnsiString& TypeTable() const { return FTypeTable; }
    /// The table whose columns give the parameters' types; trimmed.
    void SetTypeTable(const AnsiString& value);
    /// Gives parameters their values by field name as the statement runs; not owned.
    TMCustomDataSet* ValueDataSet = nullptr;
    TMParamGetLongDataEvent OnParamGetLongData;
    TKMQueryUpdateEvent OnUpdateRecord;

    /// The link records each statement's diagnostics and row counts in the driver information.
    bool RecordDriverInfo = false;
    /// The driver information lines, owned; created empty on first call.
    TStrings* GetDriverInfo();
    void ClearDriverInfo();

    /// The next portion of long-data column `longColumn` of the current row (see the result
    /// set); 341 without an open result set.
    bool ReadLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize, bool binary,
                             int longColumn, int* bytesLeft);

    // --- cached updates ---

    int GetUpdatesCount() const { return FModifiedCount + FInsertedCount + FDeletedCount; }
    bool GetUpdatesPending() const { return GetUpdatesCount() > 0; }
    bool GetIsRecordInserted() const { return CurrentStatusIs(-2); }
    bool GetIsRecordModified() const { return CurrentStatusIs(-3); }
    bool GetIsRecordDeleted() const { return CurrentStatusIs(-4); }
    /// Hands the selected changes to OnUpdateRecord (all accepted without a handler).
    void ApplyUpdates(TMUpdateMethod method);
    /// Rolls the selected changes back in the cache.
    void UndoUpdates(TMUpdateMethod method);
    /// 345 while ApplyUpdates or UndoUpdates runs.
    void CheckNotUpdating() const;

    // --- record-set storage ---

    bool GetReadOnly() const override { return !FCachedUpdates; }
    bool StoreReadOnly() const override { return false; }
    bool GetCountKnown() const override;
    bool GetIsEmpty() const final;
    bool UseFieldDBTypes() const final { return !FCachedUpdates; }
    /// Final, with the operations a read uses: the read of cached rows calls them directly.
    TMCellState ReadCurrentCell(const TMField& field, TMCellValue* value) final;

    bool IsCurrentFieldNull(int index, int column) final;
    AnsiString GetCurrentStringFieldValue(int index, int column) final;
    int GetCurrentIntegerFieldValue(int index, int column) final;
    double GetCurrentFloatFieldValue(int index, int column) final;
    long double GetCurrentExtendedFieldValue(int index, int column) final;
    TDateTime GetCurrentDateTimeFieldValue(int index, int column) final;
    void SetCurrentFieldNull(int index, int column) override;
    void SetCurrentStringFieldValue(int index, int column, const AnsiString& value) override;
    void SetCurrentIntegerFieldValue(int index, int column, int value) override;
    void SetCurrentFloatFieldValue(int index, int column, double value) override;
    void SetCurrentExtendedFieldValue(int index, int column, long double value) override;
    void SetCurrentDateTimeFieldValue(int index, int column, TDateTime value) override;
    bool WasPreviousFieldNull(int index, int column) override;
    AnsiString GetPreviousStringFieldValue(int index, int column) override;
    int GetPreviousIntegerFieldValue(int index, int column) override;
    double GetPreviousFloatFieldValue(int index, int column) override;
    long double GetPreviousExtendedFieldValue(int index, int column) override;
    TDateTime GetPreviousDateTimeFieldValue(int index, int column) override;
    /// The current cache row's pointer; null (and setting ignored) without a cache row.
    void* GetData() override;
    void SetData(void* data) override;
    /// Null while closed; the cache row in cached mode; the result set's row handle in
    /// streaming mode when it has them.
    void* GetExternalIndexData() override;
    /// Reads go to the handle's row until called with null; returns the handle used before.
    void* UseExternalIndex(void* handle) override;

    /// The result set of the open statement (owned by the query); null when there is none.
    TMCustomResultSet* ResultSet() const { return FResultSet.get(); }
    /// The row cache (owned), for inspection.
    const TMDataCache* Cache() const { return FCache.get(); }

protected:
    /// Releases the result set, then closes.
    void BeforeDestruction();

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
    friend struct TKMQueryPeerAccess;
    class TCurrentRowScope;
    struct TAwaitingChanges;

    AnsiString SQLText() const { return FSQL->Text(); }
    void SQLChanged();
    void ReleaseResultSet();
    /// The link disconnects: true when this thread opened the query and closes it; one that
    /// another thread opened is marked for that thread, which may be reading it.
    bool MarkClosing();
    /// 396 once another thread's disconnect has marked the query.
    void CheckLinkOpen();
    void BindColumns();
    bool CopyOneRecord();
    /// Copies every remaining row; the cursor goes back where it was, also on failure.
    void CopyAllRecords();
    bool MoreRowsCanCome() const;
    void ImportOneFieldValue(int index, int column);
    bool ReadsFromResultSet(int index, int column, TMFieldType kind);
    TMCellState ReadCachedCell(const TMField& field, TMCellValue* value);
    /// Whether a row waiting at result-set row `status` (-1: none) reads from the result set.
    bool ReadsWaitingRow(int status) const;
    uint64_t LocateDirectRow(TMDirectRow& row) override;
    void DescribeDirectCells();
    void ImportAllFieldValues();
    void LoadCell(int index, int column);
    int StatusAt(int index);
    /// From cache row b one row on (step 1) or back (step -1) past the deleted rows: the first row
    /// not deleted becomes current with the count of deleted rows in front of it; without one the
    /// cursor goes back to b.
    void StepOverDeleted(int b, int step);
    /// The row that becomes current once the row at b is deleted (leaves: it is an inserted row,
    /// which leaves the cache), and its count of deleted rows in front.
    void FindRowAfterDelete(int b, bool leaves, int& target, int& front);
    bool CurrentStatusIs(int status) const;
    /// Cached mode: the row is loaded and ready to take a value; false when it cannot.
    int BeginSetValue();
    void EndSetValue(int status);
    template <class Store> void SetValue(Store store);
    /// Previous-value read: true and the cell is read from `previous` (previous or current
    /// values); false reads as null.
    bool PreviousCell(int index, int column, bool& previous);
    /// Moves a cursor left on a deleted row to the nearest visible row.
    void LeaveDeletedRow();

    // cached updates
    void SaveUpdatePosition();
    void RestoreUpdatePosition();
    bool GotoFirstModification(TMUpdateKind& kind);
    bool GotoNextModification(TMUpdateKind& kind, bool stay);
    void AcceptModification(bool& stay);
    void UndoModification(bool& stay);
    void RunUpdates(TMUpdateMethod method, bool apply);
    /// The end of a run, also a failed one: stored changes accepted, the position restored.
    void FinishUpdates();
    /// The handler accepted the change of the current row while statements still carry it: it
    /// is accepted once they have stored it, and stays pending when one fails.
    void AwaitChange(const std::shared_ptr<TMCarriedChange>& change);
    void ChangeSettled(void* row, unsigned long long serial, bool stored);
    /// Whether statements still carry the row's accepted change.
    bool IsAwaiting(void* row) const;
    /// The row changes again, or leaves: what carries its last change no longer decides it.
    void ForgetAwaiting(void* row);
    /// Accepts the changes stored since, inside a run / in a frame of its own.
    void AcceptStoredChanges();
    void AcceptStoredChangesNow();

    std::unique_ptr<TMParams> FParams;
    std::unique_ptr<TStringList> FSQL;
    TMCustomDBLink* FLink = nullptr; // not owned
    bool FCachedUpdates = false;
    bool FOpenEmpty = false;
    bool FDelayLoad = true;
    bool FForwardOnly = false;
    int FLongDataColumnCount = 0;
    int FMaxRows = 0;
    AnsiString FTypeTable;
    std::unique_ptr<TStringList> FDriverInfo;
    std::unique_ptr<TMCustomResultSet> FResultSet;
    std::unique_ptr<TMDataCache> FCache;
    int FCopiedCount = 0;
    int FDeletedInFront = 0;
    int FModifiedCount = 0;
    int FInsertedCount = 0;
    int FDeletedCount = 0;
    bool FUpdating = false;
    int FSavedUpdatePosition = -1;
    std::shared_ptr<TAwaitingChanges> FAwaiting; // null while no change awaits its statements
    bool FBeforeDestructionDone = false;
    // The thread that opened the query (0 while closed), and the mark of another thread's
    // disconnect: both read by the disconnecting thread.
    std::atomic<uint32_t> FOpenThread { 0 };
    std::atomic<bool> FLinkClosed { false };
    bool FDirectDescribed = false; // FDirectCells describe the fields over the result set
};
