#pragma once
// The abstract record set: open state, a current row with end-of-iteration flags, row insertion,
// appending, deletion, swapping and clearing, bookmarked positions, nested scroll updates, an
// event-driven quick sort and quick search, and the links through which controls follow it.
//
// A record set stores no values itself: fields (TMField) reach the current row through the typed
// virtual operations below, which each data-set class implements. Every row operation checks the
// state, calls a virtual Do... operation, re-reads the position (ReapplyPosition) and notifies
// the attached links; a data-set class never notifies by itself.
//
// Record sets have no thread affinity and no lock: one thread at a time may use a data set, its
// fields and its links.

#include <functional>
#include <memory>
#include <vector>

#include "lib/data/MCellStamp.h"
#include "lib/data/MDirectCells.h"
#include "lib/foundation/Juvlist.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlDateTime.h"

class TControl;
class TStrings;
class TMField;
class TMFields;
class TMCustomDataSet;
class TMDataInterface;
struct TMCalendarData;
struct TMCellValue;

/// The state of a field's cell in the current row, as ReadCurrentCell answers it.
enum TMCellState {
    mcsValue, ///< the cell holds a value
    mcsNull, ///< the cell is null, or the field is not bound
    mcsEmpty, ///< the data set has no rows
};

/// The notifications a record set sends to its links.
enum TMDataInterfaceAction {
    mdiaAttached, ///< to the one link, after SetDataSet attached it
    mdiaDetached, ///< to the one link, before it is detached
    mdiaBeginUpdate, ///< BeginUpdate
    mdiaEndUpdate, ///< EndUpdate
    mdiaDeactivated, ///< the set was closed
    mdiaActivated, ///< the set was opened
    mdiaDeleted, ///< a row was deleted
    mdiaInserted, ///< a row was inserted or appended; it is current
    mdiaFieldChanged, ///< a value changed; index = the field's index, -1 = every field
    mdiaBookmarkChanged, ///< the current row's bookmark changed; index = the row
    mdiaPositionChanged, ///< the current row changed
    mdiaScrollUpdate, ///< BeginScrollUpdate or EndScrollUpdate
};

/// The answer of OnCompareCurrentValue: the current row sorts before, equal to or after the
/// value compared with.
enum TMDSCompareResult { mdscrBefore, mdscrEqual, mdscrAfter };

/// A row's attached Data pointer is released; the handler frees what it points to.
using TMDataSetDeleteDataEvent = std::function<void(TMCustomDataSet* Sender, void* D)>;
/// The handler remembers the sort value of the current row.
using TMDataSetCacheCurrentValueEvent = std::function<void(TMCustomDataSet* Sender)>;
/// The handler compares the current row with the remembered (sort) or sought (find) value.
/// AResult is preset to mdscrEqual.
using TMDataSetCompareCurrentValueEvent
    = std::function<void(TMCustomDataSet* Sender, TMDSCompareResult& AResult)>;
/// Sort progress in percent.
using TMDataSetProgressEvent = std::function<void(TMCustomDataSet* Sender, int AProgress)>;
/// A link's handler.
using TMDataInterfaceNotifyEvent
    = std::function<void(TMDataInterface* Sender, TMDataInterfaceAction Action, int Index)>;

/// The abstract record set. Failures are EMDataError: 341 not active, 342 active, 343 empty,
/// 344 read-only, 346 no row data, 347/348 sort/find events missing, 337 unknown field name.
class TMCustomDataSet : public TComponent {
    RTL_CLASS(TMCustomDataSet, TComponent)
    /// `owner` (may be null) owns the data set in the component sense.
    explicit TMCustomDataSet(TComponent* owner);
    /// Detaches the links and frees the fields. A concrete class calls BeforeDestruction() first
    /// in its own destructor, so that its storage is released while it still exists.
    ~TMCustomDataSet() override;

    /// Changes are refused when set (read through GetReadOnly).
    bool ReadOnly = false;

    /// A row's Data pointer is released (fired by the storage class).
    TMDataSetDeleteDataEvent OnDeleteData;
    TMDataSetCacheCurrentValueEvent OnCacheCurrentValue;
    TMDataSetCompareCurrentValueEvent OnCompareCurrentValue;
    TMDataSetProgressEvent OnProgress;

    // --- state ---

    bool Active() const { return FActive; }
    /// End of forward / backward iteration: Next, Prior and MoveBy do nothing while either is set.
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    void CheckActive() const;
    void CheckNotActive() const;
    void CheckNotEmpty() const;
    void CheckNotReadOnly() const;

    // --- fields ---

    /// The field definitions, owned by the data set.
    TMFields* Fields() const { return FFields.get(); }
    /// Copies the given collection's fields into Fields.
    void SetFields(const TMFields* fields);
    int GetFieldCount() const;
    /// The field of that name (trimmed, case-insensitive); raises 337 when there is none.
    TMField* FieldByName(const AnsiString& name) const;
    /// The same search; null when there is none.
    TMField* FindField(const AnsiString& name) const;

    // --- rows and position ---

    /// 0 while inactive.
    int GetCount() const;
    int FetchAll() { return GetCount(); }
    /// -1 while inactive or empty.
    int GetPosition() const;
    /// Moves to the row (clamped by the storage); never raises for an index outside the rows.
    void SetPosition(int index);
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    /// Re-reads the storage's position; sets Eof and Bof when there is no current row.
    void ReapplyPosition();

    void Insert();
    void Append();
    void Delete();
    void Clear();
    /// Swaps the current row with the row at `index` (clamped); that row becomes current.
    void Exchange(int index);
    /// Insert / Append, then SetData(data); returns GetData().
    void* InsertData(void* data);
    void* AppendData(void* data);

    // --- bookmarks ---

    bool GetBookmark() const;
    void SetBookmark(bool on);
    bool IsPositionBookmarked(int position) const;
    bool GotoFirstBookmark();
    bool GotoNextBookmark();
    int GetBookmarkCount() const { return FBookmarks.GetCount(); }
    /// The i-th smallest bookmarked position.
    int GetBookmarkPositions(int i) const { return FBookmarks.GetValues(i); }
    /// Shifts the bookmarks for a row inserted or deleted at `position`.
    void MoveBookmarks(int position, bool inserted);
    /// The set of bookmarked positions itself, for controls that keep their multi-row selection
    /// in it (a grid's marks). A control that changes it notifies mdiaBookmarkChanged itself.
    TJuvSetOfIntegers* BookmarkSet() { return &FBookmarks; }

    // --- update brackets ---

    /// Notify mdiaBeginUpdate / mdiaEndUpdate; no counter is kept.
    void BeginUpdate() const;
    void EndUpdate() const;
    int GetScrollUpdateCount() const { return FScrollStack.GetCount(); }
    /// Saves the position and notifies mdiaScrollUpdate.
    void BeginScrollUpdate();
    /// Returns to the saved position and notifies mdiaScrollUpdate.
    void EndScrollUpdate();

    // --- sort, search, copy ---

    /// Sorts all rows ascending in the order of OnCompareCurrentValue (row 0 current afterwards).
    void QuickSort();
    /// Halving search over sorted rows: 0 found (current), -1 the sought value sorts after the
    /// current row, 1 before it; -1 on an empty data set.
    int QuickFind();
    /// The current row of `source` into the current row of this set, by field name / by index.
    void CopyFieldValuesByName(TMCustomDataSet* source);
    void CopyFieldValuesByIndex(TMCustomDataSet* source);

    // --- links ---

    /// Hands the notification to every attached link.
    void NotifyInterfaces(TMDataInterfaceAction action, int index) const;
    /// Detaches every link (each receives mdiaDetached).
    void DetachInterfaces();
    int GetInterfaceCount() const { return int(FInterfaces.size()); }

    // --- storage operations of the data-set class ---
    // The typed operations take the field's data-set index and source column number.

    virtual bool GetReadOnly() const { return ReadOnly; }
    virtual bool StoreReadOnly() const { return true; }
    virtual bool StoreFields() const { return true; }
    virtual bool GetCountKnown() const { return true; }
    virtual bool GetIsEmpty() const { return GetCount() <= 0; }

    virtual bool IsCurrentFieldNull(int index, int column) = 0;
    virtual AnsiString GetCurrentStringFieldValue(int index, int column) = 0;
    virtual int GetCurrentIntegerFieldValue(int index, int column) = 0;
    virtual double GetCurrentFloatFieldValue(int index, int column) = 0;
    virtual long double GetCurrentExtendedFieldValue(int index, int column) = 0;
    virtual TDateTime GetCurrentDateTimeFieldValue(int index, int column) = 0;
    virtual void SetCurrentFieldNull(int index, int column);
    virtual void SetCurrentStringFieldValue(int index, int column, const AnsiString& value);
    virtual void SetCurrentIntegerFieldValue(int index, int column, int value);
    virtual void SetCurrentFloatFieldValue(int index, int column, double value);
    virtual void SetCurrentExtendedFieldValue(int index, int column, long double value);
    virtual void SetCurrentDateTimeFieldValue(int index, int column, TDateTime value);
    /// Without change tracking every previous value is null.
    virtual bool WasPreviousFieldNull(int index, int column);
    virtual AnsiString GetPreviousStringFieldValue(int index, int column);
    virtual int GetPreviousIntegerFieldValue(int index, int column);
    virtual double GetPreviousFloatFieldValue(int index, int column);
    virtual long double GetPreviousExtendedFieldValue(int index, int column);
    virtual TDateTime GetPreviousDateTimeFieldValue(int index, int column);
    /// The caller's pointer attached to the current row; null by default.
    virtual void* GetData();
    /// Attaches a pointer to the current row; raises 346 naming the class by default.
    virtual void SetData(void* data);
    /// An opaque handle of the current row, valid while the row exists.
    virtual void* GetExternalIndexData() = 0;
    /// Value access goes to the row of `handle` until called with null; returns the previous one.
    virtual void* UseExternalIndex(void* handle) = 0;
    virtual void CheckCanModify() const { CheckNotReadOnly(); }
    /// True: fields read and write in their DBDataType instead of their DataType.
    virtual bool UseFieldDBTypes() const { return false; }
    /// A field's read of the current row in one call: mcsEmpty when GetIsEmpty, mcsNull when the
    /// field is unbound or IsCurrentFieldNull, else mcsValue and (unless `value` is null) the
    /// current-value read in the field's access type. Raises what those operations raise. A
    /// data-set class may answer it in fewer steps; the answer stays theirs.
    virtual TMCellState ReadCurrentCell(const TMField& field, TMCellValue* value);
    /// The stamp a field's kept read is checked against (see TMCellStamp); 0 while the class
    /// keeps none. A class that renews it renews it on every change of what ReadCurrentCell
    /// answers.
    uint64_t CellsStamp() const { return FCellsStamp.Value(); }
    /// The direct cell of a field bound at `index` to `column` in the current row (see
    /// TMDirectCell), located once a stamp; none (Cell null) where the field asks
    /// ReadCurrentCell, which answers the same.
    TMDirectRead DirectCell(int index, int column)
    {
        TMDirectRead d;
        // A set that keeps no stamp stays at 0 and never locates: no cells.
        if (FDirectRow.Stamp != CellsStamp()) [[unlikely]]
            LocateDirectRowNow();
        if (unsigned(index) >= FDirectRow.Count)
            return d;
        const TMDirectCell& c = FDirectRow.Cells[index];
        if (c.Column != column)
            return d;
        d.Cell = &c;
        d.Indicator = reinterpret_cast<const long*>(FDirectRow.Base + c.IndicatorOffset) + FDirectRow.Row;
        d.Element = reinterpret_cast<const uint8_t*>(FDirectRow.Base + c.ElementOffset)
            + size_t(FDirectRow.Row) * c.ElementSize;
        return d;
    }

protected:
    TMCellStamp FCellsStamp;
    /// The fields' direct cells by DSIndex, described by a class that stamps its reads.
    std::vector<TMDirectCell> FDirectCells;
    /// Locates the current row for the direct cells (row.Located false: none) and returns the
    /// cells stamp it holds under, taken after whatever the locating changed. The class renews
    /// the stamp on every change that moves or frees what a located row points at.
    virtual uint64_t LocateDirectRow(TMDirectRow& row);

    /// The component's pre-destruction step: detach the links, drop the bookmarks, close.
    /// Never raises; idempotent.
    void BeforeDestruction();

    virtual int DoGetCount() = 0;
    virtual void DoInsert() { }
    virtual void DoAppend() { }
    virtual void DoDelete() { }
    virtual void DoExchange(int index) { (void)index; }
    virtual void DoActivate() = 0;
    virtual void DoDeactivate() = 0;
    virtual void DoSetPosition(int index) = 0;
    virtual int GetRealPosition() = 0;

    // Steps of the sort and the search.
    void DoSortCacheValue(int row);
    /// +1 the row sorts before the compared value, 0 equal, -1 after.
    int DoSortCompareValues(int row);
    void DoSortExchange(int a, int b);
    void DoSortRange(int lo, int hi);

private:
    friend class TMDataInterface;

    void DeleteStep();
    [[gnu::noinline]] void LocateDirectRowNow();

    std::unique_ptr<TMFields> FFields;
    std::vector<TMDataInterface*> FInterfaces; // not owned
    TJuvSetOfIntegers FBookmarks { 100 };
    TJuvListOfIntegers FScrollStack { 100 };
    int FPosition = -1;
    bool FActive = false;
    bool FEof = true;
    bool FBof = true;
    bool FBeforeDestructionDone = false;
    TMDirectRow FDirectRow;
};

/// The link through which one control follows one record set.
class TMDataInterface : public TComponent {
    RTL_CLASS(TMDataInterface, TComponent)
    /// `control` (not owned, may be null) is the control served.
    TMDataInterface(TComponent* owner, TControl* control);
    /// Detaches (the handler receives mdiaDetached).
    ~TMDataInterface() override;

    TControl* Control() const { return FControl; }
    TMCustomDataSet* DataSet() const { return FDataSet; }
    /// Attaches, detaches (null) or moves the link; the handler hears mdiaDetached from the old
    /// set and mdiaAttached for the new one.
    void SetDataSet(TMCustomDataSet* dataSet);

    TMDataInterfaceNotifyEvent OnNotify;

    /// Calls OnNotify when `sender` is the attached data set.
    void NotifyOwner(const TMCustomDataSet* sender, TMDataInterfaceAction action, int index);

    // Field forwards: nothing (or "") unless the set is attached, open, not empty and has the
    // field; the writing ones also refuse a read-only set. Field errors pass through.
    AnsiString GetEditText(const AnsiString& fieldName);
    void SetEditText(const AnsiString& fieldName, const AnsiString& text);
    AnsiString GetDisplayText(const AnsiString& fieldName);
    void GetDropList(const AnsiString& fieldName, TStrings* list, int& index);
    void SetFromDropList(const AnsiString& fieldName, const AnsiString& item, int index);
    void SetFromDateTimeEditor(const AnsiString& fieldName, TDateTime value);
    void PrepareCalendar(const AnsiString& fieldName, TMCalendarData& data);
    void RiseBtnClickEvent(const AnsiString& fieldName, bool& down);

private:
    TMField* ForwardField(const AnsiString& fieldName, bool writing) const;

    TControl* FControl;
    TMCustomDataSet* FDataSet = nullptr;
};

// The field classes complete the record set's interface.
#include "lib/data/Juvfield.h"
