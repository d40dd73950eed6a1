// TMCustomDataSet: quick sort and quick search through the owner's events, and copying values
// between the current rows of two record sets.

#include <cstdint>

#include "lib/data/Umcustds.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlScope.h"

// The event receives only the data set, so the row has to be current before the call. The position
// stays there, and restoring it is left to QuickSort.
void TMCustomDataSet::DoSortCacheValue(int row)
{
    SetPosition(row);
    OnCacheCurrentValue(this);
}

int TMCustomDataSet::DoSortCompareValues(int row)
{
    // A handler that leaves the result alone thus reports the row as equal.
    TMDSCompareResult result = mdscrEqual;
    SetPosition(row);
    OnCompareCurrentValue(this, result);
    // Note the sign: +1 when the row sorts before the compared value.
    if (result == mdscrBefore)
        return 1;
    if (result == mdscrAfter)
        return -1;
    return 0;
}

void TMCustomDataSet::DoSortExchange(int a, int b)
{
    const int n = GetCount();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return;
    SetPosition(a);
    // DoExchange works on the current row, hence the move to `a` first. The scope exit re-reads
    // the position even when the exchange raises.
    TScopeExit reapply([&] { ReapplyPosition(); });
    DoExchange(b);
}

// Partitions lo..hi around the middle row, then sorts both parts by recursion. With the values 3,
// 1, 2 the pivot is row 1: i stops at 0, j at 1, the swap gives 1, 3, 2, and the call for rows
// 1..2 finishes the order. Equal rows may be swapped, so their earlier order is not kept.
void TMCustomDataSet::DoSortRange(int lo, int hi)
{
    int i = lo;
    int j = hi;
    int pivot = (lo + hi) / 2;
    do {
        // Cached on every pass: exchanges move the pivot row, and pivot follows it.
        DoSortCacheValue(pivot);
        while (i != pivot && DoSortCompareValues(i) > 0)
            ++i;
        while (j != pivot && DoSortCompareValues(j) < 0)
            --j;
        if (i <= j) {
            // The pivot is tracked by row number, so it must move along with the swap, or the next
            // pass would cache another row's value.
            if (pivot == i)
                pivot = j;
            else if (pivot == j)
                pivot = i;
            if (i != j)
                DoSortExchange(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        DoSortRange(lo, j);
    if (i < hi)
        DoSortRange(i, hi);
    // The 64-bit product cannot overflow. The share is that of the range's last row: hi 49 of 200
    // rows gives 24, and since hi is below the count, 100 is not reported.
    if (OnProgress)
        OnProgress(this, int(int64_t(hi) * 100 / GetCount()));
}

void TMCustomDataSet::QuickSort()
{
    CheckActive();
    CheckNotReadOnly();
    if (GetIsEmpty())
        return;
    if (!OnCacheCurrentValue || !OnCompareCurrentValue)
        throw EMDataError::Create(347, "");
    BeginUpdate();
    try {
        // Bookmarks are row positions and would point at other rows once the sort moves rows. They
        // are dropped even if the sort raises later.
        FBookmarks.Clear();
        DoSortRange(0, GetCount() - 1);
        SetPosition(0);
    } catch (...) {
        ReapplyPosition();
        EndUpdate();
        throw;
    }
    ReapplyPosition();
    EndUpdate();
}

// Starts in the middle and halves the step down to 1. Seeking 60 in 10, 20 .. 80 visits rows 4, 6
// and 5 and returns 0; seeking 65 visits the same rows and ends on row 5 with -1.
int TMCustomDataSet::QuickFind()
{
    CheckActive();
    if (GetIsEmpty())
        return -1;
    if (!OnCompareCurrentValue)
        throw EMDataError::Create(348, "");
    BeginScrollUpdate();
    const int n = GetCount();
    int step = n / 2;
    int mid = step;
    int last = -1;
    int result = 0;
    try {
        for (;;) {
            const int c = DoSortCompareValues(mid);
            if (c == 0) {
                result = 0;
                break;
            }
            step = step / 2 < 1 ? 1 : step / 2;
            if (c > 0) {
                // Only a step of 1 can lead back to the row just left, so the sought value lies
                // between two neighbours and the search ends.
                if (mid + step == last) {
                    result = -1;
                    break;
                }
                last = mid;
                mid += step;
                if (mid > n - 1) {
                    mid = n - 1;
                    result = -1;
                    break;
                }
            } else {
                if (mid - step == last) {
                    result = 1;
                    break;
                }
                last = mid;
                mid -= step;
                if (mid < 0) {
                    mid = 0;
                    result = 1;
                    break;
                }
            }
        }
    } catch (...) {
        EndScrollUpdate();
        throw;
    }
    EndScrollUpdate();
    // EndScrollUpdate returns to the position saved at the start, so the move to the row found
    // must come after it.
    SetPosition(mid);
    return result;
}

namespace {

// The source field's type picks the accessor pair, whatever the target's type; null is handled
// first because it has no value to read.
void CopyValue(TMField* from, TMField* to)
{
    if (from->GetIsNull()) {
        to->SetNull();
        return;
    }
    switch (from->DataType()) {
    case mftInteger:
        to->SetAsInteger(from->GetAsInteger());
        break;
    case mftFloat:
        to->SetAsFloat(from->GetAsFloat());
        break;
    case mftExtended:
        to->SetAsExtended(from->GetAsExtended());
        break;
    case mftDateTime:
        to->SetAsDateTime(from->GetAsDateTime());
        break;
    default:
        to->SetAsString(from->GetAsString());
        break;
    }
}

} // namespace

void TMCustomDataSet::CopyFieldValuesByName(TMCustomDataSet* source)
{
    for (int i = 0; i < source->GetFieldCount(); ++i) {
        TMField* from = source->Fields()->GetFields(i);
        // Source fields without a namesake here are skipped, and target fields without a source
        // keep their values.
        if (TMField* to = FindField(from->FieldName()))
            CopyValue(from, to);
    }
}

void TMCustomDataSet::CopyFieldValuesByIndex(TMCustomDataSet* source)
{
    for (int i = 0; i < source->GetFieldCount() && i < GetFieldCount(); ++i)
        CopyValue(source->Fields()->GetFields(i), Fields()->GetFields(i));
}
