// The sort and search frame and the goods index built on it.
#include "app/KSExpBuf.h"

#include <utility>
#include <vector>

#include "lib/data/MDataSet.h"
#include "platform/rtl/RtlText.h"

void TLQuickSort::SetNumDone(int) { }
int TLQuickSort::SortCompare(int, int) { return 0; }
int TLQuickSort::ExChange(int, int) { return 0; }
int TLQuickSort::FindCompare(int) { return 0; }

namespace {

// Quicksort of lo..hi with the middle element as pivot; the pivot is followed by index, because
// exchanging moves the elements. `done` is told the upper bound of every finished range.
template <class Compare, class Exchange, class Done>
void QuickSort(int lo, int hi, Compare& compare, Exchange& exchange, Done& done)
{
    int i = lo;
    int j = hi;
    int p = lo + (hi - lo) / 2;
    do {
        while (compare(i, p) < 0)
            ++i;
        while (compare(p, j) < 0)
            --j;
        if (i <= j) {
            if (p == i)
                p = j;
            else if (p == j)
                p = i;
            exchange(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        QuickSort(lo, j, compare, exchange, done);
    if (i < hi)
        QuickSort(i, hi, compare, exchange, done);
    done(hi);
}

} // namespace

int TLQuickSort::Sort(int lo, int hi)
{
    auto compare = [this](int i, int j) { return SortCompare(i, j); };
    auto exchange = [this](int i, int j) { ExChange(i, j); };
    auto done = [this](int n) { SetNumDone(n); };
    QuickSort(lo, hi, compare, exchange, done);
    return 0;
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

void KSExpBuf::SortIndex(int n)
{
    // The codes are read once; comparing them through the data sets would read two rows per
    // comparison.
    CreateIndex();
    if (n > Towary->GetCount()) {
        Sort(0, n - 1);
        return;
    }
    std::vector<int> rows(static_cast<size_t>(n));
    std::vector<AnsiString> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Towary->SetPosition(i);
        rows[size_t(i)] = i;
        keys[size_t(i)] = FTow[2]->GetAsString(); // kod
    }
    // The frame's sort over the codes in memory: the same comparisons and exchanges, so that
    // equal codes end in the same order as when sorted through the data sets.
    auto compare = [&keys](int i, int j) { return CompareStr(keys[size_t(i)], keys[size_t(j)]); };
    auto exchange = [&](int i, int j) {
        std::swap(rows[size_t(i)], rows[size_t(j)]);
        std::swap(keys[size_t(i)], keys[size_t(j)]);
    };
    auto done = [](int) {};
    if (n > 0)
        QuickSort(0, n - 1, compare, exchange, done);
    for (int i = 0; i < n; ++i) {
        Indeks->SetPosition(i);
        FIndex->SetAsInteger(rows[size_t(i)]);
    }
}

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
    const int n = Towary->GetCount();
    // An index of as many rows as there are goods is numbered again in place: its rows are not
    // freed only to be made anew.
    if (n > 0 && Indeks->GetCount() == n) {
        for (int i = 0; i < n; ++i) {
            Indeks->SetPosition(i);
            FIndex->SetAsInteger(i);
        }
        return;
    }
    if (Indeks->GetCount() > 0)
        Indeks->Clear();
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
        SortIndex(n);
        Sorted = true;
    }
    const int p = Find(0, n - 1);
    if (p == -1)
        return -1;
    Indeks->SetPosition(p);
    return FIndex->GetAsInteger();
}
