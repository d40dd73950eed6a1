// TKMQuery: cached editing, previous values, applying and undoing the cached changes.

#include <exception>
#include <unordered_map>

#include "lib/foundation/MDtError.h"
#include "lib/odbc/Kmquery.h"
#include "lib/odbc/Kmquery_p.h"
#include "platform/rtl/RtlScope.h"

// Edits the rows of the query's cache and later accepts or rolls back those edits, with every
// pending change recorded as a negative row status plus one of three counters. An edit keeps the
// original values as the row's previous values, which the previous-value getters read and an undo
// puts back. RunUpdates walks the cache, offers each selected change to the handler, and accepts
// it, undoes it, leaves it pending or parks it until its statements have settled. While a run
// moves the cache cursor directly, FSavedUpdatePosition and FDeletedInFront go on describing the
// row the user was on, so each row that leaves the cache must correct them. FUpdating bars
// inserts, deletes, exchanges and nested runs until FinishUpdates has put the cursor back.
void TKMQuery::CheckNotUpdating() const
{
    if (FUpdating)
        throw EMDataError::Create(345, "");
}

// Answers false in streaming mode and without a cache row, so the record-state getters can be
// called at any time.
bool TKMQuery::CurrentStatusIs(int status) const
{
    return FCachedUpdates && FCache->HasRow() && FCache->GetStatus() == status;
}

// --- row changes ------------------------------------------------------------------------------

void TKMQuery::DoInsert()
{
    CheckLinkOpen();
    CheckNotUpdating();
    if (!FCachedUpdates)
        return;
    TCurrentRowScope scope(*FCache);
    // With no rows nothing deleted can lie in front of the cursor, so a count left from earlier is
    // dropped.
    if (FCache->GetIsEmpty())
        FDeletedInFront = 0;
    FCache->InsertRow(kRowInserted);
    ++FInsertedCount;
}

// The remaining rows of the result set are copied first, because the new row has to stand behind
// all of them. Every deleted row is then in front of it, hence FDeletedInFront takes the whole
// FDeletedCount.
void TKMQuery::DoAppend()
{
    CheckLinkOpen();
    CheckNotUpdating();
    if (!FCachedUpdates)
        return;
    TCurrentRowScope scope(*FCache);
    CopyAllRecords();
    FDeletedInFront = FDeletedCount;
    FCache->AppendRow(kRowInserted);
    ++FInsertedCount;
}

// An inserted row simply leaves the cache, since the database has never seen it. Other rows stay
// as placeholders with status kRowDeleted, holding their original values as previous values for
// the handler and for an undo.
void TKMQuery::DoDelete()
{
    CheckLinkOpen();
    CheckNotUpdating();
    if (!FCachedUpdates)
        return;
    TCurrentRowScope scope(*FCache);
    if (FCache->GetIsEmpty())
        return;
    // A waiting row must have its values before it is deleted, as they become the previous values.
    // A status still at 0 or above afterwards means the row was not loaded, and the deletion is
    // dropped.
    ImportAllFieldValues();
    const int s = FCache->GetStatus();
    if (s == kRowDeleted || s >= 0)
        return;
    ForgetAwaiting(FCache->GetCurrentRow());

    const bool leaves = s == kRowInserted;
    const int b = FCache->GetPosition();
    int target = -1;
    int front = 0;
    // The next row is looked up before anything changes, because the search may have to copy a row
    // and that can fail. The search moves the cursor, so it is set back to b afterwards.
    FindRowAfterDelete(b, leaves, target, front);

    FCache->SetPosition(b);
    if (leaves) {
        FCache->DeleteRow();
        --FInsertedCount;
    } else {
        // A loaded row has its values only as current ones, so they are swapped over to the
        // previous side. A modified row already keeps its originals there, and swapping would
        // replace them with the edited values.
        if (s == kRowLoaded)
            FCache->SwapCurrentAndPrevious();
        FCache->ClearCurrent();
        if (s == kRowModified)
            --FModifiedCount;
        FCache->SetStatus(kRowDeleted);
        ++FDeletedCount;
    }
    FCache->SetPosition(target);
    FDeletedInFront = front;
}

// Searches forward in the cache, then fetches one more row, then searches backward. Example: b = 1
// with nothing deleted in front, row 2 deleted, row 3 visible. A loaded row at b stays as a
// placeholder, giving target 3 and front 0 + 1 + 1 = 2; an inserted row leaves, giving target 2
// and front 1.
void TKMQuery::FindRowAfterDelete(int b, bool leaves, int& target, int& front)
{
    // The deleted row counts in front of every row behind it; an inserted row leaves the cache,
    // so the rows behind it move one index down.
    const int count = FCache->GetCount();
    target = -1;
    front = 0;
    int passed = 0;
    for (int c = b + 1; c < count; ++c) {
        if (StatusAt(c) != kRowDeleted) {
            target = leaves ? c - 1 : c;
            front = FDeletedInFront + passed + (leaves ? 0 : 1);
            break;
        }
        ++passed;
    }
    if (target < 0 && MoreRowsCanCome()) {
        bool copied = false;
        {
            // A failed fetch must leave the cursor on the row that was to be deleted, which is
            // still unchanged at this point.
            TScopeFail back([&] { FCache->SetPosition(b); });
            copied = CopyOneRecord();
        }
        if (copied) {
            // The fetched row is the last one, so all deleted rows lie in front of it, plus the
            // row now being deleted if it stays as a placeholder.
            const int last = FCache->GetCount() - 1;
            target = leaves ? last - 1 : last;
            front = FDeletedCount + (leaves ? 0 : 1);
        }
    }
    if (target < 0) {
        passed = 0;
        for (int c = b - 1; c >= 0; --c) {
            if (StatusAt(c) != kRowDeleted) {
                target = c;
                // Rows before b keep their index, and the deleted rows passed on the way back are
                // no longer in front. With 2 in front of b = 3 and rows 1 and 2 deleted, the
                // target is 0 and the front 2 - 2 = 0.
                front = FDeletedInFront - passed;
                break;
            }
            ++passed;
        }
    }
    if (target < 0) {
        target = 0;
        front = 0;
    }
}

void TKMQuery::DoExchange(int index)
{
    CheckLinkOpen();
    CheckNotUpdating();
    if (!FCachedUpdates)
        return;
    TCurrentRowScope scope(*FCache);
    const int p = FCache->GetPosition();
    // SetPosition turns the record index into a cache row, which differs from it when deleted rows
    // lie between. The cursor then returns to p, as Exchange works from the current row.
    SetPosition(index);
    const int q = FCache->GetPosition();
    if (q != p && q >= 0) {
        FCache->SetPosition(p);
        FCache->Exchange(q);
    }
}

// --- values -----------------------------------------------------------------------------------

// The status the row had before the change; 0 or more when the row cannot take a value.
int TKMQuery::BeginSetValue()
{
    CheckLinkOpen();
    if (!FCachedUpdates || !FCache->HasRow())
        return 0;
    int s = FCache->GetStatus();
    if (s >= 0) {
        ImportAllFieldValues();
        s = kRowLoaded;
    }
    if (s == kRowDeleted)
        return 0;
    // Only the first change saves the previous values. A row already modified keeps its originals
    // through later edits, and an inserted row has none.
    if (s == kRowLoaded)
        FCache->SaveCurrentAsPrevious();
    ForgetAwaiting(FCache->OperatedRow());
    return s;
}

// Takes the status from before the change, so that a row is counted as modified once however many
// values are set. With AutoUndo, a field changed from 5 to 7 and back to 5 takes FModifiedCount
// from 0 to 1 and back to 0.
void TKMQuery::EndSetValue(int s)
{
    if (s == kRowLoaded) {
        FCache->SetStatus(kRowModified);
        ++FModifiedCount;
    }
    if (AutoUndo && FCache->GetStatus() == kRowModified && !FCache->DiffersFromPrevious()) {
        FCache->SetStatus(kRowLoaded);
        --FModifiedCount;
        FCache->ClearPrevious();
    }
}

// EndSetValue is reached only when the store returns, so a store that throws leaves the row's
// status and the counters as they were.
template <class Store> void TKMQuery::SetValue(Store store)
{
    const int s = BeginSetValue();
    if (s >= 0)
        return;
    store();
    EndSetValue(s);
}

namespace {

bool ValidIndex(const TMDataCache& cache, int index)
{
    return index >= 0 && index < cache.FieldCount();
}

} // namespace

// The false passed to the cache here and in the setters below selects the row's current values
// rather than the previous ones. An index outside the cache's fields is ignored.
void TKMQuery::SetCurrentFieldNull(int index, int)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetNull(index, false); });
}

void TKMQuery::SetCurrentStringFieldValue(int index, int, const AnsiString& value)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetFromString(index, false, value); });
}

void TKMQuery::SetCurrentIntegerFieldValue(int index, int, int value)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetFromInteger(index, false, value); });
}

void TKMQuery::SetCurrentFloatFieldValue(int index, int, double value)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetFromFloat(index, false, value); });
}

void TKMQuery::SetCurrentExtendedFieldValue(int index, int, long double value)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetFromExtended(index, false, value); });
}

void TKMQuery::SetCurrentDateTimeFieldValue(int index, int, TDateTime value)
{
    if (ValidIndex(*FCache, index))
        SetValue([&] { FCache->SetFromDateTime(index, false, value); });
}

// Modified and deleted rows are read from their previous values. An unchanged row has no separate
// ones, so its current value serves, and is imported first because the row may not be loaded yet.
// Inserted rows have no earlier state and read as null, an empty string or 0.
bool TKMQuery::PreviousCell(int index, int column, bool& previous)
{
    if (!FCache->HasRow() || !ValidIndex(*FCache, index))
        return false;
    const int s = FCache->GetStatus();
    if (s == kRowInserted)
        return false;
    previous = s == kRowModified || s == kRowDeleted;
    if (!previous)
        ImportOneFieldValue(index, column);
    return true;
}

bool TKMQuery::WasPreviousFieldNull(int index, int column)
{
    // Streaming rows cannot be edited, so the previous value is the current one; the other
    // previous-value getters do the same.
    if (!FCachedUpdates)
        return IsCurrentFieldNull(index, column);
    bool previous = false;
    return !PreviousCell(index, column, previous) || FCache->IsNull(index, previous);
}

AnsiString TKMQuery::GetPreviousStringFieldValue(int index, int column)
{
    if (!FCachedUpdates)
        return GetCurrentStringFieldValue(index, column);
    bool previous = false;
    return PreviousCell(index, column, previous) ? FCache->GetString(index, previous) : AnsiString();
}

int TKMQuery::GetPreviousIntegerFieldValue(int index, int column)
{
    if (!FCachedUpdates)
        return GetCurrentIntegerFieldValue(index, column);
    bool previous = false;
    return PreviousCell(index, column, previous) ? FCache->GetInteger(index, previous) : 0;
}

double TKMQuery::GetPreviousFloatFieldValue(int index, int column)
{
    if (!FCachedUpdates)
        return GetCurrentFloatFieldValue(index, column);
    bool previous = false;
    return PreviousCell(index, column, previous) ? FCache->GetFloat(index, previous) : 0;
}

long double TKMQuery::GetPreviousExtendedFieldValue(int index, int column)
{
    if (!FCachedUpdates)
        return GetCurrentExtendedFieldValue(index, column);
    bool previous = false;
    return PreviousCell(index, column, previous) ? FCache->GetExtended(index, previous) : 0;
}

TDateTime TKMQuery::GetPreviousDateTimeFieldValue(int index, int column)
{
    if (!FCachedUpdates)
        return GetCurrentDateTimeFieldValue(index, column);
    bool previous = false;
    return PreviousCell(index, column, previous) ? FCache->GetDateTime(index, previous) : 0;
}

// --- walking, accepting and undoing the changes -----------------------------------------------

void TKMQuery::SaveUpdatePosition()
{
    FSavedUpdatePosition = FCache->GetPosition();
}

void TKMQuery::RestoreUpdatePosition()
{
    FCache->SetPosition(FSavedUpdatePosition);
    FSavedUpdatePosition = -1;
}

namespace {

// Loaded and waiting rows carry no change; for them kind is left untouched.
bool KindOfStatus(int status, TMUpdateKind& kind)
{
    switch (status) {
    case kRowModified: kind = mukModify; return true;
    case kRowInserted: kind = mukInsert; return true;
    case kRowDeleted: kind = mukDelete; return true;
    default: return false;
    }
}

} // namespace

// The walk relies on StatusAt leaving the cache cursor on the row it examined: on success the
// change found is the current row, and GotoNextModification continues from there.
bool TKMQuery::GotoFirstModification(TMUpdateKind& kind)
{
    for (int i = 0; i < FCache->GetCount(); ++i)
        if (KindOfStatus(StatusAt(i), kind))
            return true;
    return false;
}

// stay is true when the row just handled left the cache and its successor took over the index. If
// row 2 leaves, the former row 3 is now row 2 and must be examined next, or it would be skipped.
bool TKMQuery::GotoNextModification(TMUpdateKind& kind, bool stay)
{
    if (FCache->GetIsEmpty())
        return false;
    for (int i = FCache->GetPosition() + (stay ? 0 : 1); i < FCache->GetCount(); ++i)
        if (KindOfStatus(StatusAt(i), kind))
            return true;
    return false;
}

// Makes the current values the accepted state of the row. A deleted row now really leaves the
// cache, so every index behind it drops by one.
void TKMQuery::AcceptModification(bool& stay)
{
    stay = false;
    switch (FCache->GetStatus()) {
    case kRowInserted:
        FCache->SetStatus(kRowLoaded);
        --FInsertedCount;
        break;
    case kRowModified:
        FCache->ClearPrevious();
        FCache->SetStatus(kRowLoaded);
        --FModifiedCount;
        break;
    case kRowDeleted: {
        const int c = FCache->GetPosition();
        FCache->DeleteRow();
        // With the saved position at 4 and 2 deleted rows in front, removing row 1 gives position
        // 3 and 1 in front.
        if (c < FSavedUpdatePosition) {
            --FSavedUpdatePosition;
            --FDeletedInFront;
        }
        --FDeletedCount;
        // After the last row is removed no successor sits at c, so the cursor has moved elsewhere
        // and the walk must not stay.
        stay = FCache->GetPosition() == c;
        break;
    }
    default: break;
    }
}

void TKMQuery::UndoModification(bool& stay)
{
    stay = false;
    ForgetAwaiting(FCache->GetCurrentRow());
    const int c = FCache->GetPosition();
    switch (FCache->GetStatus()) {
    case kRowInserted:
        // The undone row was not a deleted one, so the saved position shifts but FDeletedInFront
        // does not.
        FCache->DeleteRow();
        if (c < FSavedUpdatePosition)
            --FSavedUpdatePosition;
        --FInsertedCount;
        stay = FCache->GetPosition() == c;
        break;
    case kRowModified:
        // Clearing before the swap leaves the previous side empty once the originals are current
        // again. A deleted row needs no such step, since its current values were cleared on
        // deletion.
        FCache->ClearCurrent();
        FCache->SwapCurrentAndPrevious();
        FCache->SetStatus(kRowLoaded);
        --FModifiedCount;
        break;
    case kRowDeleted:
        FCache->SwapCurrentAndPrevious();
        FCache->SetStatus(kRowLoaded);
        // The row becomes visible again without changing any index, so only the count of deleted
        // rows in front of the saved position drops.
        if (c < FSavedUpdatePosition)
            --FDeletedInFront;
        --FDeletedCount;
        break;
    default: break;
    }
}

void TKMQuery::LeaveDeletedRow()
{
    // The restored cursor row may be a deleted placeholder while visible rows remain (its row
    // left the cache, or the rows around it were undone): move to the nearest visible row, so
    // that the query keeps a position.
    if (FCache->GetIsEmpty() || FCache->GetStatus() != kRowDeleted || FDeletedCount >= FCache->GetCount())
        return;
    const int b = FCache->GetPosition();
    int target = -1;
    for (int c = b + 1; c < FCache->GetCount() && target < 0; ++c)
        if (StatusAt(c) != kRowDeleted)
            target = c;
    for (int c = b - 1; c >= 0 && target < 0; --c)
        if (StatusAt(c) != kRowDeleted)
            target = c;
    int front = 0;
    // The count is taken afresh from the start of the cache, so it does not depend on the value
    // held for the row being left.
    for (int c = 0; c < target; ++c)
        if (StatusAt(c) == kRowDeleted)
            ++front;
    FCache->SetPosition(target);
    FDeletedInFront = front;
}

// Shared by applying and undoing. Errors from the handler or the cache are held back until
// FinishUpdates has restored the query, then thrown on; changes handled before the error keep
// their outcome.
void TKMQuery::RunUpdates(TMUpdateMethod method, bool apply)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return;
    CheckNotUpdating();
    BeginUpdate();
    TCurrentRowScope scope(*FCache);
    SaveUpdatePosition();
    FUpdating = true;
    std::exception_ptr failure;
    try {
        TMUpdateKind k = method == 2 ? mukModify : method == 3 ? mukInsert : mukDelete;
        bool finish = false;
        for (;;) {
            TMUpdateKind kind = mukModify;
            bool found = GotoFirstModification(kind);
            while (found && !finish) {
                bool stay = false;
                if (method == 0 || kind == k) {
                    // Undoing does not skip rows that await their statements: UndoModification
                    // drops the wait, so a later settlement no longer affects the row.
                    if (!apply) {
                        UndoModification(stay);
                    } else if (!IsAwaiting(FCache->GetCurrentRow())) {
                        // A change whose statements are still under way is not handed out again.
                        TMUpdateResult result = 0;
                        std::shared_ptr<TMCarriedChange> change;
                        if (OnUpdateRecord) {
                            // A fresh object per row collects the statements started by the
                            // handler while the scope lives, so that their outcome can be tied to
                            // this one change.
                            change = std::make_shared<TMCarriedChange>();
                            TMCarriedChange::TScope carried(change);
                            OnUpdateRecord(this, kind, result, finish);
                        }
                        if (result == 0) {
                            // Acceptance is put off while statements still carry the change. If
                            // they have already failed, the row stays pending although the handler
                            // answered 0.
                            if (change && change->Carried())
                                AwaitChange(change);
                            else if (!change || !change->Failed())
                                AcceptModification(stay);
                        } else if (result == 1)
                            UndoModification(stay);
                    }
                }
                // Finish is tested after the answer has been carried out, so the row on which the
                // handler sets it is still handled.
                if (finish)
                    break;
                found = GotoNextModification(kind, stay);
            }
            // Method 1 makes three passes from the start of the cache, for deletions,
            // modifications and insertions; the other methods need one.
            if (finish || method != 1 || k == mukInsert)
                break;
            k = k == mukDelete ? mukModify : mukInsert;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    FinishUpdates();
    if (failure)
        std::rethrow_exception(failure);
}

// The order matters. Accepting stored changes can remove rows and correct the saved position, so
// it comes before the restore, and LeaveDeletedRow needs the restored cursor. EndUpdate closes the
// BeginUpdate made by the caller.
void TKMQuery::FinishUpdates()
{
    AcceptStoredChanges();
    FUpdating = false;
    RestoreUpdatePosition();
    LeaveDeletedRow();
    ReapplyPosition();
    EndUpdate();
}

void TKMQuery::ApplyUpdates(TMUpdateMethod method)
{
    RunUpdates(method, true);
}

void TKMQuery::UndoUpdates(TMUpdateMethod method)
{
    RunUpdates(method, false);
}

// --- changes whose statements are still under way ---------------------------------------------

// The rows whose accepted change waits for its statements, each with the serial of its wait (a
// row may wait again after it changed), and the number of them that have been stored since.
struct TKMQuery::TAwaitingChanges {
    struct TWait {
        unsigned long long Serial = 0;
        bool Stored = false;
    };
    // Keyed by the cache's row pointer, since a row's index shifts when others leave. Stored below
    // must equal the number of entries marked Stored.
    std::unordered_map<void*, TWait> Rows;
    unsigned long long LastSerial = 0;
    int Stored = 0;
};

void TKMQuery::AwaitChange(const std::shared_ptr<TMCarriedChange>& change)
{
    if (!FAwaiting)
        FAwaiting = std::make_shared<TAwaitingChanges>();
    void* row = FCache->GetCurrentRow();
    const unsigned long long serial = ++FAwaiting->LastSerial;
    FAwaiting->Rows[row] = TAwaitingChanges::TWait { serial, false };
    // The query may close (which forgets its waits) or go before the statements end.
    std::weak_ptr<TAwaitingChanges> waits = FAwaiting;
    // The callback uses the query only while the wait table exists. The serial lets it recognise
    // that the row has since changed and begun another wait.
    change->OnSettled = [this, waits, row, serial](bool stored) {
        if (waits.lock())
            ChangeSettled(row, serial, stored);
    };
}

void TKMQuery::ChangeSettled(void* row, unsigned long long serial, bool stored)
{
    auto it = FAwaiting->Rows.find(row);
    if (it == FAwaiting->Rows.end() || it->second.Serial != serial)
        return;
    if (stored) {
        it->second.Stored = true;
        ++FAwaiting->Stored;
    } else
        FAwaiting->Rows.erase(it);
    // A commit settles every change of its transaction in turn: the cache is walked once, when
    // no row waits any longer (a run accepts the stored ones at its end anyway).
    if (!FUpdating && FAwaiting->Stored > 0 && size_t(FAwaiting->Stored) == FAwaiting->Rows.size())
        AcceptStoredChangesNow();
}

bool TKMQuery::IsAwaiting(void* row) const
{
    return FAwaiting && FAwaiting->Rows.count(row) > 0;
}

void TKMQuery::ForgetAwaiting(void* row)
{
    if (!FAwaiting)
        return;
    auto it = FAwaiting->Rows.find(row);
    if (it == FAwaiting->Rows.end())
        return;
    // Keeps Stored in step with the table; otherwise the comparison in ChangeSettled would no
    // longer match.
    if (it->second.Stored)
        --FAwaiting->Stored;
    FAwaiting->Rows.erase(it);
}

// Needs SaveUpdatePosition beforehand, because AcceptModification corrects the saved position as
// rows leave. Rows whose statements are still running keep their entries.
void TKMQuery::AcceptStoredChanges()
{
    if (!FAwaiting || FAwaiting->Stored == 0)
        return;
    for (int i = 0; i < FCache->GetCount() && FAwaiting->Stored > 0;) {
        FCache->SetPosition(i);
        auto it = FAwaiting->Rows.find(FCache->GetCurrentRow());
        bool stay = false;
        if (it != FAwaiting->Rows.end() && it->second.Stored) {
            // The entry goes first, since accepting a deletion removes the row whose pointer is
            // its key.
            FAwaiting->Rows.erase(it);
            --FAwaiting->Stored;
            AcceptModification(stay);
        }
        if (!stay)
            ++i;
    }
}

// Used when the last wait ends outside a run. It sets up the same state as RunUpdates, so that
// FinishUpdates can do the accepting and restore the cursor.
void TKMQuery::AcceptStoredChangesNow()
{
    BeginUpdate();
    TCurrentRowScope scope(*FCache);
    SaveUpdatePosition();
    FUpdating = true;
    FinishUpdates();
}
