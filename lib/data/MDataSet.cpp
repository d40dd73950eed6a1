// TMDataSet and its row store TMFieldValueList.

#include "lib/data/MDataSet.h"

#include <cstring>
#include <exception>

#include "lib/data/Juvfield_p.h"

namespace {

constexpr int kRowSegmentSize = 200;

template <TMFieldType A> TMKindType<A> CellGet(const TMCellValue& c)
{
    if constexpr (A == mftString)
        return std::get<TMTextCell>(c).Value();
    else if constexpr (A == mftInteger)
        return std::get<int>(c);
    else if constexpr (A == mftFloat)
        return std::get<double>(c);
    else if constexpr (A == mftExtended)
        return *std::get<std::unique_ptr<long double>>(c);
    else
        return std::get<TMDateTimeCell>(c).Value;
}

template <TMFieldType A> void CellSet(TMCellValue& c, const TMKindType<A>& v)
{
    if constexpr (A == mftString) {
        // An allocated text cell is reused by later writes.
        if (auto* p = std::get_if<TMTextCell>(&c))
            p->Assign(v);
        else
            c.emplace<TMTextCell>(v);
    } else if constexpr (A == mftInteger) {
        c = v;
    } else if constexpr (A == mftFloat) {
        c = v;
    } else if constexpr (A == mftExtended) {
        if (auto* p = std::get_if<std::unique_ptr<long double>>(&c))
            **p = v;
        else
            c = std::make_unique<long double>(v);
    } else {
        c = TMDateTimeCell { v };
    }
}

} // namespace

// --- TMTextCell ------------------------------------------------------------------------------

void TMTextCell::Assign(std::string_view text)
{
    const size_t n = text.size();
    if (!FBlock || Head()->Capacity < n) {
        FBlock = std::make_unique_for_overwrite<std::byte[]>(sizeof(Header) + n);
        reinterpret_cast<Header*>(FBlock.get())->Capacity = n;
    }
    reinterpret_cast<Header*>(FBlock.get())->Size = n;
    if (n)
        std::memcpy(FBlock.get() + sizeof(Header), text.data(), n);
}

AnsiString TMTextCell::Value() const
{
    return AnsiString(reinterpret_cast<const char*>(FBlock.get() + sizeof(Header)), Head()->Size);
}

// --- TMFieldValueList -------------------------------------------------------------------------

TMFieldValueList::TMFieldValueList(TMDataSet* dataSet)
    : FDataSet(dataSet)
    , FRowDeque(std::make_unique<TJuvDeque>(kRowSegmentSize))
{
    FRowDeque->OnDeleteData = [this](TJuvDeque*, void* data) { DeleteRowArray(data); };
}

TMFieldValueList::~TMFieldValueList()
{
    while (!IsStoreEmpty()) {
        try {
            FRowDeque->Clear();
        } catch (...) {
        }
    }
}

TMRowArray* TMFieldValueList::GetRow(int i)
{
    return FExternalRow ? FExternalRow : GetRowAt(i);
}

TMRowArray* TMFieldValueList::GetRowAt(int i)
{
    if (FRowDeque->Count == 0)
        return nullptr;
    FRowDeque->SetCurrentPosition(i);
    return static_cast<TMRowArray*>(FRowDeque->GetCurrentData());
}

int TMFieldValueList::InsertRow(int i)
{
    auto row = std::make_unique<TMRowArray>(FDataSet->FCellCount);
    if (FRowDeque->Count > 0)
        FRowDeque->SetCurrentPosition(i);
    FRowDeque->DoInsertBeforeCurrent(row.get());
    row.release();
    return FRowDeque->GetCurrentPosition();
}

int TMFieldValueList::AppendRow()
{
    auto row = std::make_unique<TMRowArray>(FDataSet->FCellCount);
    if (FRowDeque->Count > 0)
        FRowDeque->SetCurrentPosition(FRowDeque->Count - 1);
    FRowDeque->DoInsertAfterCurrent(row.get());
    row.release();
    return FRowDeque->GetCurrentPosition();
}

void TMFieldValueList::DeleteRow(int i)
{
    if (FRowDeque->Count == 0)
        return;
    FRowDeque->SetCurrentPosition(i);
    FRowDeque->DoDeleteCurrent();
}

void TMFieldValueList::ClearRows()
{
    // A failing OnDeleteData leaves the deque consistent; release the remaining rows before the
    // first failure is passed on.
    std::exception_ptr failure;
    while (!IsStoreEmpty()) {
        try {
            FRowDeque->Clear();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    FExternalRow = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void TMFieldValueList::ExchangeRows(int i, int j)
{
    if (FRowDeque->Count == 0)
        return;
    FRowDeque->SetCurrentPosition(i);
    FRowDeque->Exchange(j);
}

void TMFieldValueList::SetExternalRow(TMRowArray* row)
{
    FExternalRow = row && FHandedOut.count(row) ? row : nullptr;
}

void TMFieldValueList::DeleteRowArray(void* data)
{
    std::unique_ptr<TMRowArray> row(static_cast<TMRowArray*>(data));
    if (!row)
        return;
    if (row.get() == FExternalRow)
        FExternalRow = nullptr;
    if (row->HandedOut)
        FHandedOut.erase(row.get());
    void* d = row->Data;
    row.reset();
    if (d && FDataSet->OnDeleteData)
        FDataSet->OnDeleteData(FDataSet, d);
}

// --- TMDataSet --------------------------------------------------------------------------------

TMDataSet::TMDataSet(TComponent* owner)
    : TMCustomDataSet(owner)
    , FValueList(std::make_unique<TMFieldValueList>(this))
{
}

TMDataSet::~TMDataSet()
{
    BeforeDestruction();
    FValueList.reset();
    FCurrPos = -1;
    FCellCount = 0;
    FFieldTypes.clear();
}

int TMDataSet::GetCurrPos() const
{
    const int n = FValueList->GetRowCount();
    if (n == 0)
        return -1;
    if (FCurrPos < 0)
        return 0;
    if (FCurrPos > n - 1)
        return n - 1;
    return FCurrPos;
}

int TMDataSet::DoGetCount()
{
    return FValueList->GetRowCount();
}

void TMDataSet::DoInsert()
{
    FCurrPos = FValueList->InsertRow(GetCurrPos());
}

void TMDataSet::DoAppend()
{
    FCurrPos = FValueList->AppendRow();
}

void TMDataSet::DoDelete()
{
    FValueList->DeleteRow(GetCurrPos());
    FCurrPos = GetCurrPos();
}

void TMDataSet::DoExchange(int index)
{
    FValueList->ExchangeRows(GetCurrPos(), index);
}

void TMDataSet::DoActivate()
{
    FValueList->ClearRows();
    FFieldTypes.clear();
    const int n = GetFieldCount();
    FFieldTypes.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        FFieldTypes.push_back(Fields()->GetFields(i)->DataType());
    FCellCount = n;
    FCurrPos = -1;
}

void TMDataSet::DoDeactivate()
{
    std::exception_ptr failure;
    try {
        FValueList->ClearRows();
    } catch (...) {
        failure = std::current_exception();
    }
    FCellCount = 0;
    FCurrPos = -1;
    FFieldTypes.clear();
    if (failure)
        std::rethrow_exception(failure);
}

void TMDataSet::DoSetPosition(int index)
{
    FCurrPos = index;
    FCurrPos = GetCurrPos();
}

int TMDataSet::GetRealPosition()
{
    return GetCurrPos();
}

// --- cells ------------------------------------------------------------------------------------

TMCellValue* TMDataSet::Cell(int index)
{
    if (index < 0 || index >= FCellCount)
        return nullptr;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    return row ? &row->Cells[size_t(index)] : nullptr;
}

namespace {

/// The field whose column is `index`, for the name in a conversion error.
template <class Fn> decltype(auto) WithFieldOf(TMCustomDataSet* ds, int index, Fn&& fn)
{
    TMFields* fields = ds->Fields();
    if (index < fields->Count() && fields->GetFields(index)->DSIndex == index)
        return fn(static_cast<const TMField*>(fields->GetFields(index)));
    for (int i = 0; i < fields->Count(); ++i)
        if (fields->GetFields(i)->DSIndex == index)
            return fn(static_cast<const TMField*>(fields->GetFields(i)));
    const TMField unnamed(nullptr);
    return fn(&unnamed);
}

} // namespace

template <TMFieldType K> auto TMDataSet::ReadCell(int index)
{
    using T = TMKindType<K>;
    const TMCellValue* c = Cell(index);
    if (!c || std::holds_alternative<std::monostate>(*c))
        return T {};
    return MFieldDispatch(FFieldTypes[size_t(index)], [&]<TMFieldType A>() -> T {
        if constexpr (A == K)
            return CellGet<A>(*c);
        else
            return WithFieldOf(
                this, index, [&](const TMField* f) { return MFieldReadConvert<A, K>(f, CellGet<A>(*c)); });
    });
}

template <TMFieldType K, class V> void TMDataSet::WriteCell(int index, const V& value)
{
    TMCellValue* c = Cell(index);
    if (!c)
        return;
    MFieldDispatch(FFieldTypes[size_t(index)], [&]<TMFieldType A>() {
        if constexpr (A == K)
            CellSet<A>(*c, value);
        else
            CellSet<A>(*c, WithFieldOf(this, index, [&](const TMField* f) {
                return MFieldWriteConvert<K, A>(f, value);
            }));
    });
}

bool TMDataSet::IsCurrentFieldNull(int index, int)
{
    const TMCellValue* c = Cell(index);
    return !c || std::holds_alternative<std::monostate>(*c);
}

AnsiString TMDataSet::GetCurrentStringFieldValue(int index, int)
{
    return ReadCell<mftString>(index);
}
int TMDataSet::GetCurrentIntegerFieldValue(int index, int)
{
    return ReadCell<mftInteger>(index);
}
double TMDataSet::GetCurrentFloatFieldValue(int index, int)
{
    return ReadCell<mftFloat>(index);
}
long double TMDataSet::GetCurrentExtendedFieldValue(int index, int)
{
    return ReadCell<mftExtended>(index);
}
TDateTime TMDataSet::GetCurrentDateTimeFieldValue(int index, int)
{
    return ReadCell<mftDateTime>(index);
}

void TMDataSet::SetCurrentFieldNull(int index, int)
{
    if (TMCellValue* c = Cell(index))
        *c = std::monostate {};
}

void TMDataSet::SetCurrentStringFieldValue(int index, int, const AnsiString& value)
{
    WriteCell<mftString>(index, value);
}

void TMDataSet::SetCurrentIntegerFieldValue(int index, int, int value)
{
    WriteCell<mftInteger>(index, value);
}

void TMDataSet::SetCurrentFloatFieldValue(int index, int, double value)
{
    WriteCell<mftFloat>(index, value);
}

void TMDataSet::SetCurrentExtendedFieldValue(int index, int, long double value)
{
    WriteCell<mftExtended>(index, value);
}

void TMDataSet::SetCurrentDateTimeFieldValue(int index, int, TDateTime value)
{
    WriteCell<mftDateTime>(index, value);
}

// --- row data and external rows ---------------------------------------------------------------

void* TMDataSet::GetData()
{
    if (!Active() || GetIsEmpty())
        return nullptr;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    return row ? row->Data : nullptr;
}

void TMDataSet::SetData(void* data)
{
    if (!Active() || GetIsEmpty())
        return;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    if (!row)
        return;
    void* old = row->Data;
    row->Data = data;
    // The row owned the old pointer's release; overwriting it must not lose it.
    if (old && old != data && OnDeleteData)
        OnDeleteData(this, old);
}

void* TMDataSet::GetExternalIndexData()
{
    if (!Active() || GetCurrPos() < 0)
        return nullptr;
    TMRowArray* row = FValueList->GetRowAt(GetCurrPos());
    if (!row)
        return nullptr;
    row->HandedOut = true;
    FValueList->FHandedOut.insert(row);
    return row;
}

void* TMDataSet::UseExternalIndex(void* handle)
{
    if (!Active())
        return nullptr;
    void* previous = FValueList->ExternalRow();
    FValueList->SetExternalRow(static_cast<TMRowArray*>(handle));
    return previous;
}
