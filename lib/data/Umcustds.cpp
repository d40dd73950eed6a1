// TMCustomDataSet: state, position, row changes, bookmarks and scroll updates.

#include "lib/data/Umcustds.h"

#include <vector>

#include "lib/data/Juvfield_p.h"
#include "platform/rtl/RtlScope.h"

namespace {

using juvfield_detail::Raise;

} // namespace

TMCustomDataSet::TMCustomDataSet(TComponent* owner)
    : TComponent(owner)
    , FFields(std::make_unique<TMFields>(this))
{
}

// Runs after any BeforeDestruction. The fields were built with a pointer to this set, so they are
// dropped in the body, while the set's other members still exist.
TMCustomDataSet::~TMCustomDataSet()
{
    // A concrete class has closed the set already; only the links may still be attached.
    try {
        DetachInterfaces();
    } catch (...) {
        // A destructor reports nothing.
    }
    FFields.reset();
}

void TMCustomDataSet::BeforeDestruction()
{
    // The flag is set before the work starts, so a second or nested call returns at once.
    if (FBeforeDestructionDone)
        return;
    FBeforeDestructionDone = true;
    try {
        DetachInterfaces();
    } catch (...) {
        // A set going away reports nothing; it closes all the same.
    }
    FBookmarks.Clear();
    try {
        // Closing comes after the links were detached, and still happens when detaching threw.
        SetActive(false);
    } catch (...) {
        // A set going away reports nothing.
    }
}

// --- state checks -----------------------------------------------------------------------------

void TMCustomDataSet::CheckActive() const
{
    if (!FActive)
        Raise(341);
}

void TMCustomDataSet::CheckNotActive() const
{
    if (FActive)
        Raise(342);
}

void TMCustomDataSet::CheckNotEmpty() const
{
    if (GetIsEmpty())
        Raise(343);
}

void TMCustomDataSet::CheckNotReadOnly() const
{
    if (GetReadOnly())
        Raise(344);
}

// --- base storage operations ------------------------------------------------------------------

void TMCustomDataSet::SetCurrentFieldNull(int, int) { }
// The base class stores nothing: these setters drop the value silently, whereas SetData raises.
void TMCustomDataSet::SetCurrentStringFieldValue(int, int, const AnsiString&) { }
void TMCustomDataSet::SetCurrentIntegerFieldValue(int, int, int) { }
void TMCustomDataSet::SetCurrentFloatFieldValue(int, int, double) { }
void TMCustomDataSet::SetCurrentExtendedFieldValue(int, int, long double) { }
void TMCustomDataSet::SetCurrentDateTimeFieldValue(int, int, TDateTime) { }
// Answers null for every cell, in step with the empty string and zeros that the getters below
// return.
bool TMCustomDataSet::WasPreviousFieldNull(int, int)
{
    return true;
}
AnsiString TMCustomDataSet::GetPreviousStringFieldValue(int, int)
{
    return AnsiString();
}
int TMCustomDataSet::GetPreviousIntegerFieldValue(int, int)
{
    return 0;
}
double TMCustomDataSet::GetPreviousFloatFieldValue(int, int)
{
    return 0;
}
long double TMCustomDataSet::GetPreviousExtendedFieldValue(int, int)
{
    return 0;
}
TDateTime TMCustomDataSet::GetPreviousDateTimeFieldValue(int, int)
{
    return 0;
}
void* TMCustomDataSet::GetData()
{
    return nullptr;
}
void TMCustomDataSet::SetData(void*)
{
    Raise(346, ClassName());
}

TMCellState TMCustomDataSet::ReadCurrentCell(const TMField& field, TMCellValue* value)
{
    return MReadCellBySteps(*this, field, value);
}

// The base offers no direct row, only the stamp; a class that can expose its cells sets Located.
uint64_t TMCustomDataSet::LocateDirectRow(TMDirectRow& row)
{
    row.Located = false;
    return CellsStamp();
}

void TMCustomDataSet::LocateDirectRowNow()
{
    // Reset first, so that a throw while locating leaves a default row here and not the one of an
    // earlier call. The new row is built in a local and stored only when complete.
    FDirectRow = TMDirectRow();
    TMDirectRow row;
    try {
        row.Stamp = LocateDirectRow(row);
    } catch (...) {
        return; // the read asks the set, which raises what locating met
    }
    if (row.Located && !FDirectCells.empty()) {
        // Cells points into the buffer of FDirectCells, so it holds only until that vector
        // reallocates or goes away.
        row.Cells = FDirectCells.data();
        row.Count = unsigned(FDirectCells.size());
    }
    FDirectRow = row;
}

// --- fields -----------------------------------------------------------------------------------

void TMCustomDataSet::SetFields(const TMFields* fields)
{
    FFields->Assign(fields);
}

int TMCustomDataSet::GetFieldCount() const
{
    return FFields->Count();
}

TMField* TMCustomDataSet::FieldByName(const AnsiString& name) const
{
    return FFields->ByName(name);
}

TMField* TMCustomDataSet::FindField(const AnsiString& name) const
{
    return FFields->Find(name);
}

// --- opening and closing ----------------------------------------------------------------------

void TMCustomDataSet::SetActive(bool value)
{
    if (value == FActive)
        return;
    if (value) {
        FFields->ResetDSIndexes(true);
        {
            // Runs only when DoActivate or SetDSIndexes throws. FActive is still false then, so
            // the set stays closed, with no row and its indexes reset.
            TScopeFail undo([&] {
                FEof = FBof = true;
                FFields->ResetDSIndexes(true);
            });
            DoActivate();
            FFields->SetDSIndexes();
        }
        // Must precede First, which does nothing on an inactive set. On a set reopened with rows,
        // First moves the position from -1 to 0, so links can get mdiaPositionChanged ahead of
        // mdiaActivated.
        FActive = true;
        First();
        NotifyInterfaces(mdiaActivated, 0);
        return;
    }
    FBookmarks.Clear();
    // Cleared before the links are told, so a link that asks during mdiaDeactivated already sees a
    // count of 0 and position -1.
    FActive = false;
    try {
        NotifyInterfaces(mdiaDeactivated, 0);
    } catch (...) {
        // The set closes whatever a link makes of the news.
    }
    FFields->ResetDSIndexes(false);
    // Takes effect after DoDeactivate even when that throws; the exception still reaches the
    // caller, but the set is left fully closed.
    TScopeExit closed([&] {
        FEof = FBof = true;
        FPosition = -1;
        FFields->ResetDSIndexes(false);
    });
    DoDeactivate();
}

// --- position ---------------------------------------------------------------------------------

int TMCustomDataSet::GetCount() const
{
    return FActive ? const_cast<TMCustomDataSet*>(this)->DoGetCount() : 0;
}

int TMCustomDataSet::GetPosition() const
{
    if (!FActive || GetIsEmpty())
        return -1;
    return FPosition;
}

// Takes over the position the storage really has. Both end flags are cleared when there is a
// current row and set when there is none, so callers that want just one flag must set it
// afterwards.
void TMCustomDataSet::ReapplyPosition()
{
    FPosition = GetRealPosition();
    FEof = FBof = FPosition < 0;
}

void TMCustomDataSet::SetPosition(int index)
{
    if (!FActive || GetIsEmpty())
        return;
    const int old = FPosition; // GetPosition of an open set with rows
    // Returning here leaves FEof and FBof as they were, which is why First and Last set the flags
    // themselves.
    if (index == old)
        return;
    try {
        DoSetPosition(index);
    } catch (...) {
        // A failed move may still have left the storage on another row, so the position is read
        // again and links hear of a change before the exception goes on.
        ReapplyPosition();
        if (GetPosition() != old)
            NotifyInterfaces(mdiaPositionChanged, 0);
        throw;
    }
    ReapplyPosition();
    if (GetPosition() != old)
        NotifyInterfaces(mdiaPositionChanged, 0);
}

void TMCustomDataSet::First()
{
    if (!FActive)
        return;
    SetPosition(0);
    // Clears an end flag left by Next or Prior even if the set already stood at 0. On an empty set
    // GetPosition is -1, so both flags become true.
    FEof = FBof = GetPosition() != 0;
}

void TMCustomDataSet::Last()
{
    if (!FActive)
        return;
    const int n = GetCount();
    SetPosition(n - 1);
    // The test for n - 1 < 0 is needed: on an empty set the target -1 equals GetPosition, which
    // would pass for success.
    FEof = FBof = n - 1 < 0 || GetPosition() != n - 1;
}

void TMCustomDataSet::Next()
{
    if (!FActive || FEof || FBof)
        return;
    const int target = GetPosition() + 1;
    SetPosition(target);
    // The end shows by the move falling short: at position 2 of three rows the target is 3, and if
    // the set stays at 2, FEof is set. This follows SetPosition, which clears both flags.
    if (GetPosition() != target)
        FEof = true;
}

void TMCustomDataSet::Prior()
{
    if (!FActive || FEof || FBof)
        return;
    const int target = GetPosition() - 1;
    SetPosition(target);
    if (GetPosition() != target)
        FBof = true;
}

void TMCustomDataSet::MoveBy(int distance)
{
    if (!FActive || FEof || FBof || distance == 0)
        return;
    const int target = GetPosition() + distance;
    SetPosition(target);
    // Stopping short of the target means the end, stopping beyond it the beginning. From 3 in five
    // rows, a distance of 4 aims at 7; landing on 4 sets FEof. A distance of -5 aims at -2;
    // landing on 0 sets FBof.
    FEof = GetPosition() < target;
    FBof = GetPosition() > target;
}

// --- row changes ------------------------------------------------------------------------------

void TMCustomDataSet::Insert()
{
    CheckActive();
    CheckNotReadOnly();
    DoInsert();
    ReapplyPosition();
    // Needs the new row's position, so it follows ReapplyPosition. Append has no such step, as a
    // row added at the end shifts no bookmark.
    MoveBookmarks(GetPosition(), true);
    NotifyInterfaces(mdiaInserted, 0);
}

void TMCustomDataSet::Append()
{
    CheckActive();
    CheckCanModify();
    DoAppend();
    ReapplyPosition();
    NotifyInterfaces(mdiaInserted, 0);
}

void TMCustomDataSet::DeleteStep()
{
    const int p = GetPosition();
    // The row's own bookmark goes while the row is still current; MoveBookmarks leaves a mark at p
    // alone, so it would otherwise pass to the row that moves up.
    SetBookmark(false);
    DoDelete();
    ReapplyPosition();
    MoveBookmarks(p, false);
    NotifyInterfaces(mdiaDeleted, 0);
}

void TMCustomDataSet::Delete()
{
    CheckActive();
    CheckNotReadOnly();
    CheckNotEmpty();
    DeleteStep();
}

void TMCustomDataSet::Clear()
{
    CheckActive();
    CheckNotReadOnly();
    if (GetIsEmpty())
        return;
    BeginUpdate();
    try {
        // Each step relies on DoDelete leaving a current row while rows remain; position -1 ends
        // the loop.
        while (GetPosition() >= 0)
            DeleteStep();
        FEof = FBof = true;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TMCustomDataSet::Exchange(int index)
{
    CheckActive();
    CheckNotReadOnly();
    CheckNotEmpty();
    const int p = GetPosition();
    // The target is clamped: in five rows, -3 becomes 0 and 9 becomes 4. With the count not known
    // the upper bound is left to SetPosition, hence the reading back of q.
    int t = index < 0 ? 0 : index;
    if (GetCountKnown() && t > GetCount() - 1)
        t = GetCount() - 1;
    if (t == p)
        return;
    BeginUpdate();
    try {
        const bool b1 = GetBookmark();
        SetPosition(t);
        const int q = GetPosition();
        const bool b2 = GetBookmark();
        if (q != p) {
            // Called with q current and p as the other row. The bookmark states are then written
            // crosswise so that they follow their rows: with p marked and q not, q ends up marked
            // and p not. The set finishes at q.
            DoExchange(p);
            SetPosition(p);
            SetBookmark(b2);
            SetPosition(q);
            SetBookmark(b1);
        }
    } catch (...) {
        ReapplyPosition();
        EndUpdate();
        throw;
    }
    ReapplyPosition();
    EndUpdate();
}

void* TMCustomDataSet::InsertData(void* data)
{
    Insert();
    // The insertion is complete and announced by now, so if SetData raises, as the base version
    // does, the new row stays.
    SetData(data);
    return GetData();
}

void* TMCustomDataSet::AppendData(void* data)
{
    Append();
    SetData(data);
    return GetData();
}

// --- bookmarks --------------------------------------------------------------------------------

bool TMCustomDataSet::GetBookmark() const
{
    if (!FActive || GetIsEmpty())
        return false;
    return FBookmarks.Contains(GetPosition());
}

void TMCustomDataSet::SetBookmark(bool on)
{
    CheckActive();
    CheckNotEmpty();
    if (on == GetBookmark())
        return;
    const int p = GetPosition();
    if (on)
        FBookmarks.Add(p);
    else
        FBookmarks.Remove(p);
    NotifyInterfaces(mdiaBookmarkChanged, p);
}

bool TMCustomDataSet::IsPositionBookmarked(int position) const
{
    if (!FActive || GetIsEmpty())
        return false;
    return FBookmarks.Contains(position);
}

bool TMCustomDataSet::GotoFirstBookmark()
{
    int b = 0;
    if (!FActive || GetIsEmpty() || !FBookmarks.GetFirst(b))
        return false;
    SetPosition(b);
    if (GetPosition() == b)
        return true;
    // A bookmark the set cannot reach is dropped without mdiaBookmarkChanged, and the call gives
    // up without trying the next one.
    FBookmarks.Remove(b);
    return false;
}

bool TMCustomDataSet::GotoNextBookmark()
{
    if (!FActive || GetIsEmpty())
        return false;
    // Goes in as the current position and comes back as the bookmark found after it.
    int b = GetPosition();
    if (!FBookmarks.GetNext(b))
        return false;
    SetPosition(b);
    if (GetPosition() == b)
        return true;
    FBookmarks.Remove(b);
    return false;
}

// Keeps bookmarks on their rows. An insertion at 2 turns marks 1, 2, 5 into 1, 3, 6; a deletion at
// 2 turns 1, 5 into 1, 4. For a deletion the mark at the position must be gone already, or a mark
// at 3 would fall onto it.
void TMCustomDataSet::MoveBookmarks(int position, bool inserted)
{
    if (FBookmarks.GetIsEmpty())
        return;
    std::vector<int> marks;
    marks.reserve(size_t(FBookmarks.GetCount()));
    for (int i = 0; i < FBookmarks.GetCount(); ++i)
        marks.push_back(FBookmarks.GetValues(i));
    bool changed = false;
    for (int& m : marks) {
        if (inserted ? m >= position : m > position) {
            m += inserted ? 1 : -1;
            changed = true;
        }
    }
    if (!changed)
        return;
    FBookmarks.Clear();
    for (int m : marks)
        FBookmarks.Add(m);
}

// --- update brackets --------------------------------------------------------------------------

void TMCustomDataSet::BeginUpdate() const
{
    NotifyInterfaces(mdiaBeginUpdate, 0);
}

void TMCustomDataSet::EndUpdate() const
{
    NotifyInterfaces(mdiaEndUpdate, 0);
}

void TMCustomDataSet::BeginScrollUpdate()
{
    // Brackets nest, each saving its own position. It is a plain number that row changes inside
    // the bracket do not adjust.
    FScrollStack.Add(GetPosition());
    NotifyInterfaces(mdiaScrollUpdate, 0);
}

void TMCustomDataSet::EndScrollUpdate()
{
    int s = GetPosition();
    // Without a matching BeginScrollUpdate, s stays the current position and only the notification
    // is sent.
    if (!FScrollStack.GetIsEmpty()) {
        const int last = FScrollStack.GetCount() - 1;
        s = FScrollStack.GetValues(last);
        // Removed before the move, so the stack stays balanced when SetPosition throws.
        FScrollStack.Delete(last);
    }
    if (s != GetPosition()) {
        try {
            SetPosition(s);
        } catch (...) {
            // Links get the closing mdiaScrollUpdate on failure too, so each one sent at the start
            // has its counterpart.
            NotifyInterfaces(mdiaScrollUpdate, 0);
            throw;
        }
    }
    NotifyInterfaces(mdiaScrollUpdate, 0);
}
