// The sort and search frame and the goods index built on it.
#include "app/KSExpBuf.h"

#include "lib/data/MDataSet.h"
#include "platform/rtl/RtlText.h"

void TLQuickSort::SetNumDone(int) { }
int TLQuickSort::SortCompare(int, int) { return 0; }
int TLQuickSort::ExChange(int, int) { return 0; }
int TLQuickSort::FindCompare(int) { return 0; }

int TLQuickSort::Sort(int lo, int hi)
{
    // The pivot is followed by index, because exchanging moves the elements.
    int i = lo;
    int j = hi;
    int p = lo + (hi - lo) / 2;
    int result = 0;
    do {
        while (SortCompare(i, p) < 0)
            ++i;
        while (SortCompare(p, j) < 0)
            --j;
        if (i <= j) {
            if (p == i)
                p = j;
            else if (p == j)
                p = i;
            ExChange(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j && Sort(lo, j) != 0)
        result = -1;
    if (i < hi && Sort(i, hi) != 0)
        result = -1;
    SetNumDone(hi);
    return result == 0 ? 0 : -1;
}

int TLQuickSort::Find(int lo, int hi)
{
    if (!Sorted) {
        Sort(lo, hi);
        Sorted = true;
    }
    while (lo <= hi) {
        const int m = lo + (hi - lo) / 2;
        const int c = FindCompare(m);
        if (c == 0)
            return m;
        if (c < 0)
            hi = m - 1;
        else
            lo = m + 1;
    }
    InsertPlace = hi + 1;
    return -1;
}

int TLQuickSort::FindInsertPlace(int lo, int hi)
{
    if (!Sorted) {
        Sort(lo, hi);
        Sorted = true;
    }
    if (FindCompare(lo) < 0)
        return lo;
    if (FindCompare(hi) > 0)
        return hi + 1;
    InsertPlace = -1;
    Find(lo, hi);
    return InsertPlace;
}

// --- the goods index -------------------------------------------------------------------------------

namespace {

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

} // namespace

AnsiString KSExpBuf::IndexedKod(int indexRow)
{
    Indeks->SetPosition(indexRow);
    const int row = FIndex->GetAsInteger();
    Towary->SetPosition(row);
    return FTow[2]->GetAsString(); // kod
}

int KSExpBuf::SortCompare(int i, int j)
{
    const AnsiString a = IndexedKod(i);
    return Sign(CompareStr(a, IndexedKod(j)));
}

int KSExpBuf::ExChange(int i, int j)
{
    Indeks->SetPosition(i);
    const int a = FIndex->GetAsInteger();
    Indeks->SetPosition(j);
    const int b = FIndex->GetAsInteger();
    FIndex->SetAsInteger(a);
    Indeks->SetPosition(i);
    FIndex->SetAsInteger(b);
    return 0;
}

int KSExpBuf::FindCompare(int i)
{
    return Sign(CompareStr(SzukanyKod, IndexedKod(i)));
}

void KSExpBuf::CreateIndex()
{
    if (Indeks->GetCount() > 0)
        Indeks->Clear();
    const int n = Towary->GetCount();
    for (int i = 0; i < n; ++i) {
        Indeks->Append();
        FIndex->SetAsInteger(i);
    }
}

int KSExpBuf::FindRec(const AnsiString& code, int n)
{
    if (n == 0)
        return -1;
    SzukanyKod = code;
    if (!Sorted) {
        CreateIndex();
        Sort(0, n - 1);
        Sorted = true;
    }
    const int p = Find(0, n - 1);
    if (p == -1)
        return -1;
    Indeks->SetPosition(p);
    return FIndex->GetAsInteger();
}
