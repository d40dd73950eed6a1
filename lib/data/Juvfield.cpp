// TMField: names, types, binding, value access and conversions.

#include "lib/data/Juvfield.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>

#include "lib/data/Juvfield_p.h"
#include "lib/foundation/ItemNames.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlText.h"

namespace {

using juvfield_detail::Raise;

/// Runs a conversion; any failure of its own becomes the conversion's data error.
template <class Fn> auto Guarded(const TMField* f, int code, Fn&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (...) {
        Raise(code, f->FieldName());
    }
}

/// A rounded value as a 32-bit integer; out of range or not a number raises.
template <class F> int ToInt32(F value)
{
    if (!(value >= F(std::numeric_limits<int>::min()) && value <= F(std::numeric_limits<int>::max())))
        throw EConvertError("value out of the integer range");
    return int(value);
}

/// The most decimals a field's number text shows.
constexpr int kTextDecimals = 12;
/// The most decimals the value tools' rounding keeps (asked for 12, it keeps 10).
constexpr int kRoundedDecimals = 10;

/// A number text as the field's floating kinds read it: blanks around, "." or "," as the
/// separator, an optional exponent. It is parsed in F's own precision and rounded by the value
/// tools only when it has more decimals than they keep: a text of a value's own digits stays
/// that value (a bigint of 19 digits in an extended keeps its 64 bits; the rounding moved one
/// price in ten by a step of the double, 236666665.01 to 236666665.00999996).
template <class F> F ParseNumberText(const AnsiString& value)
{
    AnsiString t = Trim(value);
    std::replace(t.begin(), t.end(), ',', '.');
    long double wide = 0;
    if (!TryStrToFloat(t, wide, '.'))
        throw EConvertError("not a number");
    F v = F(wide);
    if constexpr (std::is_same_v<F, double>) {
        // Read as a double at once: through the extended it could be rounded twice.
        const char* from = t.data() + (t[0] == '+' ? 1 : 0);
        if (std::from_chars(from, t.data() + t.size(), v).ec != std::errc())
            throw EConvertError("not a double");
    }
    const size_t point = t.find('.');
    const size_t exponent = t.find_first_of("eE");
    const size_t decimals = point == AnsiString::npos ? 0 : std::min(exponent, t.size()) - point - 1;
    if (exponent == AnsiString::npos && decimals <= size_t(kRoundedDecimals))
        return v;
    if constexpr (std::is_same_v<F, double>)
        return TfTools(v).Round(kTextDecimals);
    else
        return TxfTools(v).Round(kTextDecimals);
}

/// The shortest text of at most 12 decimals that reads back as the same double: the value's own
/// digits, not the binary expansion of the double (9999999999999.99 printed that way to 12
/// decimals reads 9999999999999,990234375).
AnsiString DoubleText(double value)
{
    char buffer[400]; // the largest double has 309 integer digits
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    int decimals = kTextDecimals;
    if (ec == std::errc()) {
        const std::string_view shortest(buffer, size_t(end - buffer));
        const size_t point = shortest.find('.');
        decimals = point == std::string_view::npos ? 0 : std::min(int(shortest.size() - point - 1), kTextDecimals);
    }
    return TfTools(value).ToString(0, decimals);
}

template <TMFieldType K> TMKindType<K> NullValue()
{
    if constexpr (K == mftDateTime)
        return TMField::NullDateTime;
    else
        return TMKindType<K> {};
}

// Every value access asks for the data set: the exact class of the fields answers without a
// virtual call, and the checks are inlined into the reads, their raising kept out of the way.
[[gnu::always_inline]] inline TMCustomDataSet* DataSetOf(const TMField* f)
{
    TCollection* c = f->Collection();
    if (c && typeid(*c) == typeid(TMFields))
        return static_cast<TMFields*>(c)->TMFields::GetOwner();
    TMFields* fields = f->GetFields();
    return fields ? fields->GetOwner() : nullptr;
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseState(int code) { Raise(code); }

[[gnu::always_inline]] inline TMCustomDataSet* CheckedDataSetOf(const TMField* f, bool allowEmpty)
{
    TMCustomDataSet* ds = DataSetOf(f);
    if (!ds) [[unlikely]]
        RaiseState(331);
    if (!ds->Active()) [[unlikely]]
        RaiseState(341);
    if (!allowEmpty && ds->GetIsEmpty()) [[unlikely]]
        RaiseState(343);
    return ds;
}

template <TMFieldType A> TMKindType<A> ReadRaw(TMCustomDataSet* ds, int i, int c, bool previous)
{
    if constexpr (A == mftString)
        return previous ? ds->GetPreviousStringFieldValue(i, c) : ds->GetCurrentStringFieldValue(i, c);
    else if constexpr (A == mftInteger)
        return previous ? ds->GetPreviousIntegerFieldValue(i, c) : ds->GetCurrentIntegerFieldValue(i, c);
    else if constexpr (A == mftFloat)
        return previous ? ds->GetPreviousFloatFieldValue(i, c) : ds->GetCurrentFloatFieldValue(i, c);
    else if constexpr (A == mftExtended)
        return previous ? ds->GetPreviousExtendedFieldValue(i, c) : ds->GetCurrentExtendedFieldValue(i, c);
    else
        return previous ? ds->GetPreviousDateTimeFieldValue(i, c) : ds->GetCurrentDateTimeFieldValue(i, c);
}

template <TMFieldType A> void WriteRaw(TMCustomDataSet* ds, int i, int c, const TMKindType<A>& v)
{
    if constexpr (A == mftString)
        ds->SetCurrentStringFieldValue(i, c, v);
    else if constexpr (A == mftInteger)
        ds->SetCurrentIntegerFieldValue(i, c, v);
    else if constexpr (A == mftFloat)
        ds->SetCurrentFloatFieldValue(i, c, v);
    else if constexpr (A == mftExtended)
        ds->SetCurrentExtendedFieldValue(i, c, v);
    else
        ds->SetCurrentDateTimeFieldValue(i, c, v);
}

TMFieldType AccessTypeIn(const TMField* f, const TMCustomDataSet* ds)
{
    return ds->UseFieldDBTypes() ? f->DBDataType : f->DataType();
}

/// The value held in the member of type A.
template <TMFieldType A> TMKindType<A>&& CellValue(TMCellValue& v)
{
    if constexpr (A == mftString)
        return std::move(v.String);
    else if constexpr (A == mftInteger)
        return std::move(v.Integer);
    else if constexpr (A == mftFloat)
        return std::move(v.Float);
    else if constexpr (A == mftExtended)
        return std::move(v.Extended);
    else
        return std::move(v.DateTime);
}


} // namespace

// A field reads the current row in one of three ways; the first that answers does:
//  - direct cell: while the data set describes the field's cell in a row it has located under
//    its present cells stamp (DirectCell gives a cell), the test for null takes the cell's
//    indicator, and a read of the kind the cell holds as it is (no conversion, no cut or
//    converted text) takes its element, without a call of the set. Any other read of such a
//    cell goes on to the ways below.
//  - kept read: a test for null that asks a set which stamps its reads keeps the value it read
//    with the stamp; the next read of the field answers from it, once, while the stamp, the set
//    and the field's binding are those it was kept under.
//  - asked read: otherwise the field asks the set for the cell's state and value in one call.
// Every change of what a read of the current row answers renews the stamp, which ends the
// located row and every kept read at once; a set that does not stamp (stamp 0) is always asked.
struct TMKeptReads {
    static TMKeptRead& Of(const TMField* f) { return f->FKeptRead; }

    /// The kept read when it still answers for the field in `ds`, taken (nothing stays kept).
    static TMKeptRead* Take(const TMField* f, const TMCustomDataSet* ds)
    {
        TMKeptRead& k = f->FKeptRead;
        // The field's types cannot change while it is bound to an open set (342), its binding
        // only by an open, which renews the stamp; the binding is compared all the same.
        if (k.Stamp == 0 || k.Stamp != ds->CellsStamp() || k.DataSet != ds || k.Index != f->DSIndex
            || k.Column != f->DBColumnNumber)
            return nullptr;
        k.Stamp = 0;
        return &k;
    }

    /// Reads the cell with its value and keeps it under the stamp the data set has after the
    /// read (a read may move what the set reads from). A value that cannot be read leaves the
    /// answer to the read of the state alone, as without keeping.
    static TMCellState Keep(const TMField* f, TMCustomDataSet* ds)
    {
        TMKeptRead& k = f->FKeptRead;
        k.Stamp = 0;
        TMCellState state;
        try {
            state = ds->ReadCurrentCell(*f, &k.Value);
        } catch (...) {
            return ds->ReadCurrentCell(*f, nullptr);
        }
        if (state != mcsEmpty) {
            k.DataSet = ds;
            k.Index = f->DSIndex;
            k.Column = f->DBColumnNumber;
            k.State = state;
            k.Stamp = ds->CellsStamp();
        }
        return state;
    }
};

namespace {

/// The answer of a read of the current row in the kind K asked for.
template <TMFieldType K> TMKindType<K> CellResult(const TMField* f, TMCellState state, TMCellValue& v)
{
    if (state != mcsValue) [[unlikely]] {
        if (state == mcsEmpty)
            RaiseState(343);
        return NullValue<K>();
    }
    // A value of the kind asked for is handed on as read, a text without a copy.
    if (v.Type == K) [[likely]]
        return CellValue<K>(v);
    return MFieldDispatch(v.Type, [&]<TMFieldType A>() -> TMKindType<K> {
        if constexpr (A == K)
            return CellValue<A>(v);
        else
            return MFieldReadConvert<A, K>(f, CellValue<A>(v));
    });
}

/// A read that asks the data set once for the state and the value of the cell.
template <TMFieldType K> [[gnu::noinline]] TMKindType<K> ReadAsked(const TMField* f, TMCustomDataSet* ds)
{
    TMCellValue v;
    const TMCellState state = ds->ReadCurrentCell(*f, &v);
    return CellResult<K>(f, state, v);
}

// A read the data set answers: what the field's test for null read just before, or asked now.
template <TMFieldType K> [[gnu::noinline]] TMKindType<K> ReadThroughSet(const TMField* f, TMCustomDataSet* ds)
{
    if (TMKeptRead* kept = TMKeptReads::Take(f, ds))
        return CellResult<K>(f, TMCellState(kept->State), kept->Value);
    return ReadAsked<K>(f, ds);
}

// Whether a direct cell holding a value gives it as a read of kind K answers: the element as it
// is, without a conversion, a cut or a check the data set would make.
template <TMFieldType K> bool DirectAnswers(const TMDirectRead& d)
{
    const TMDirectCell& c = *d.Cell;
    if (c.Kind != int(K))
        return false;
    if constexpr (K == mftString)
        return c.Form == TMDirectForm::Text && *d.Indicator >= 0 && *d.Indicator < c.TextLimit && !*c.Converted;
    else if constexpr (K == mftInteger)
        return c.Form == TMDirectForm::Int32;
    else if constexpr (K == mftFloat)
        return c.Form == TMDirectForm::Double;
    else if constexpr (K == mftDateTime)
        return c.Form == TMDirectForm::DateTime;
    else
        return false;
}

template <TMFieldType K> TMKindType<K> DirectValue(const TMDirectRead& d)
{
    if constexpr (K == mftString) {
        return AnsiString(reinterpret_cast<const char*>(d.Element), size_t(*d.Indicator));
    } else if constexpr (K == mftInteger) {
        int32_t v;
        std::memcpy(&v, d.Element, sizeof v);
        return v;
    } else if constexpr (K == mftFloat) {
        double v;
        std::memcpy(&v, d.Element, sizeof v);
        return v;
    } else if constexpr (K == mftDateTime) {
        return d.Cell->DateTimeOf(d.Cell->Context, d.Element);
    } else {
        return TMKindType<K> {};
    }
}

// A read of the current row takes its direct cell, or reads through the set.
template <TMFieldType K> TMKindType<K> ReadCurrent(const TMField* f)
{
    TMCustomDataSet* ds = CheckedDataSetOf(f, true);
    if (const TMDirectRead d = ds->DirectCell(f->DSIndex, f->DBColumnNumber); d.Cell) {
        if (*d.Indicator == -1)
            return NullValue<K>();
        if (DirectAnswers<K>(d))
            return DirectValue<K>(d);
    }
    return ReadThroughSet<K>(f, ds);
}

// A read of the previous value (the one before the first change of the row).
template <TMFieldType K> TMKindType<K> ReadPrevious(const TMField* f)
{
    TMCustomDataSet* ds = CheckedDataSetOf(f, true);
    const int i = f->DSIndex;
    const int c = f->DBColumnNumber;
    if (i < 0 || ds->WasPreviousFieldNull(i, c))
        return NullValue<K>();
    return MFieldDispatch(AccessTypeIn(f, ds), [&]<TMFieldType A>() -> TMKindType<K> {
        // A value of the kind asked for is handed on as read, a text without a copy.
        if constexpr (A == K)
            return ReadRaw<A>(ds, i, c, true);
        else
            return MFieldReadConvert<A, K>(f, ReadRaw<A>(ds, i, c, true));
    });
}

template <TMFieldType A> void ChangeValue(TMField* f, TMCustomDataSet* ds, const TMKindType<A>& v)
{
    const int i = f->DSIndex;
    const int c = f->DBColumnNumber;
    // Writing the value already stored is silent, even on a read-only set.
    if (!ds->IsCurrentFieldNull(i, c) && ReadRaw<A>(ds, i, c, false) == v)
        return;
    ds->CheckNotReadOnly();
    WriteRaw<A>(ds, i, c, v);
    // The field's place is looked up only when a link is there to be told.
    if (ds->GetInterfaceCount() > 0)
        ds->NotifyInterfaces(mdiaFieldChanged, f->Index());
}

template <TMFieldType A> void CheckedChange(TMField* f, const TMKindType<A>& v)
{
    TMCustomDataSet* ds = CheckedDataSetOf(f, false);
    if (f->DSIndex >= 0)
        ChangeValue<A>(f, ds, v);
}

template <TMFieldType K> void WriteValue(TMField* f, const TMKindType<K>& v)
{
    TMCustomDataSet* ds = CheckedDataSetOf(f, false);
    if (f->DSIndex < 0)
        return;
    MFieldDispatch(
        AccessTypeIn(f, ds), [&]<TMFieldType A>() { ChangeValue<A>(f, ds, MFieldWriteConvert<K, A>(f, v)); });
}

} // namespace

// --- TMCalendarData ---------------------------------------------------------------------------

TMCalendarData TMCalendarData::Defaults()
{
    TMCalendarData d;
    d.Date = ::Date();
    return d;
}

void TMCalendarData::ApplyLimits()
{
    if (MinDate != 0 && MaxDate != 0 && MinDate > MaxDate)
        MinDate = MaxDate;
    if (MinDate != 0 && Date < MinDate)
        Date = MinDate;
    if (MaxDate != 0 && Date > MaxDate)
        Date = MaxDate;
}

// --- life cycle -------------------------------------------------------------------------------

TMField::TMField(TCollection* collection)
    : TCollectionItem(collection)
    , FDropList(std::make_unique<TStringList>())
{
}

TMField::~TMField()
{
    if (DSIndex >= 0) {
        if (TMCustomDataSet* ds = GetDataSet()) {
            // Closing frees imported fields; this one is already on its way out.
            Imported = false;
            try {
                ds->SetActive(false);
            } catch (...) {
                // The field goes away all the same; a destructor reports nothing.
            }
        }
    }
}

void TMField::Assign(const TPersistent* source)
{
    if (!source)
        return;
    const auto* src
        = IsNameOfObjectParentClass(source, "TMField", true) ? dynamic_cast<const TMField*>(source) : nullptr;
    if (!src) {
        TCollectionItem::Assign(source);
        return;
    }
    TMFields* fields = GetFields();
    if (fields && fields->Find(src->FieldName())) {
        FFieldName.clear();
    } else {
        try {
            SetName(src->FieldName());
        } catch (...) {
            FFieldName.clear();
        }
    }
    try {
        SetType(src->DataType());
    } catch (...) {
        // A type the field cannot take now (its set is open) stays; the rest is copied.
    }
    Param = src->Param;
    SetEditLimit(src->EditLimit());
    EditMask = src->EditMask;
    EditStyle = src->EditStyle;
    AllowEdit = src->AllowEdit;
    SetDropDownRows(src->DropDownRows());
    SetDropList(src->DropList());
}

// --- names and properties ---------------------------------------------------------------------

AnsiString TMField::ValidateName(const AnsiString& name)
{
    return item_names::ValidateName<EMDataError>(name, 332, 333);
}

AnsiString TMField::CreateValidName(const AnsiString& name)
{
    const AnsiString t = item_names::NameFromText(name);
    return t.empty() ? AnsiString("_") : t;
}

bool TMField::IsTheSameName(const AnsiString& a, const AnsiString& b) { return item_names::IsTheSameName(a, b); }

void TMField::SetName(const AnsiString& name)
{
    AnsiString t = Trim(name);
    if (t == FFieldName)
        return;
    if (TMCustomDataSet* ds = GetDataSet(); ds && DSIndex >= 0)
        ds->CheckNotActive();
    t = ValidateName(t);
    item_names::CheckNameFree<EMDataError>(this, t, 334, name);
    FFieldName = t;
}

void TMField::SetType(TMFieldType type)
{
    if (type == FDataType)
        return;
    if (TMCustomDataSet* ds = GetDataSet(); ds && DSIndex >= 0)
        ds->CheckNotActive();
    FDataType = type;
    DBDataType = type;
}

AnsiString TMField::GetDisplayName() const
{
    return FFieldName.empty() ? TCollectionItem::GetDisplayName() : FFieldName;
}

AnsiString TMField::GetNamePath() const
{
    if (!FFieldName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FFieldName;
    return TCollectionItem::GetNamePath();
}

void TMField::SetEditLimit(int value)
{
    FEditLimit = value < 0 ? 0 : value;
}

void TMField::SetDropDownRows(int value)
{
    FDropDownRows = value < 1 ? 1 : value;
}

void TMField::SetDropList(const TStrings* list)
{
    if (!list || list == FDropList.get())
        return;
    FDropList->BeginUpdate();
    FDropList->Clear();
    for (int i = 0; i < list->Count(); ++i)
        FDropList->Add(list->Get(i));
    FDropList->EndUpdate();
}

// --- binding and state ------------------------------------------------------------------------

TMFields* TMField::GetFields() const
{
    // Every value access asks for the fields; the exact class is the common case and cheap.
    TCollection* c = Collection();
    if (c && typeid(*c) == typeid(TMFields))
        return static_cast<TMFields*>(c);
    return dynamic_cast<TMFields*>(c);
}

TMCustomDataSet* TMField::GetDataSet() const { return DataSetOf(this); }

AnsiString TMField::GetDBColumnName() const
{
    if (DBColumnName.empty() && DBColumnNumber < 0)
        return FFieldName;
    return DBColumnName;
}

TMCustomDataSet* TMField::CheckedDataSet(bool allowEmpty) const { return CheckedDataSetOf(this, allowEmpty); }

void TMField::CheckDataSet(bool allowEmpty) const
{
    CheckedDataSet(allowEmpty);
}

TMFieldType TMField::AccessType() const
{
    TMCustomDataSet* ds = GetDataSet();
    return ds && ds->UseFieldDBTypes() ? DBDataType : FDataType;
}

namespace {

// The test for null the data set answers, keeping the value it read when the set stamps reads.
[[gnu::noinline]] bool IsNullThroughSet(const TMField* f, TMCustomDataSet* ds)
{
    const TMCellState state = ds->CellsStamp() ? TMKeptReads::Keep(f, ds) : ds->ReadCurrentCell(*f, nullptr);
    if (state == mcsEmpty) [[unlikely]]
        RaiseState(343);
    return state == mcsNull;
}

} // namespace

bool TMField::GetIsNull() const
{
    TMCustomDataSet* ds = CheckedDataSetOf(this, true);
    if (const TMDirectRead d = ds->DirectCell(DSIndex, DBColumnNumber); d.Cell)
        return *d.Indicator == -1;
    return IsNullThroughSet(this, ds);
}

bool TMField::GetWasNull() const
{
    TMCustomDataSet* ds = CheckedDataSet(true);
    return DSIndex < 0 || ds->WasPreviousFieldNull(DSIndex, DBColumnNumber);
}

void TMField::SetNull()
{
    TMCustomDataSet* ds = CheckedDataSet(false);
    if (DSIndex < 0 || ds->IsCurrentFieldNull(DSIndex, DBColumnNumber))
        return;
    ds->CheckNotReadOnly();
    ds->SetCurrentFieldNull(DSIndex, DBColumnNumber);
    NotifyChanged();
}

void TMField::Refresh()
{
    if (GetDataSet())
        NotifyChanged();
}

void TMField::NotifyChanged() const
{
    GetDataSet()->NotifyInterfaces(mdiaFieldChanged, Index());
}

// --- values -----------------------------------------------------------------------------------

AnsiString TMField::GetAsString() const
{
    return ReadCurrent<mftString>(this);
}
int TMField::GetAsInteger() const
{
    return ReadCurrent<mftInteger>(this);
}
double TMField::GetAsFloat() const
{
    return ReadCurrent<mftFloat>(this);
}
long double TMField::GetAsExtended() const
{
    return ReadCurrent<mftExtended>(this);
}
TDateTime TMField::GetAsDateTime() const
{
    return ReadCurrent<mftDateTime>(this);
}

AnsiString TMField::GetPreviousString() const
{
    return ReadPrevious<mftString>(this);
}
int TMField::GetPreviousInteger() const
{
    return ReadPrevious<mftInteger>(this);
}
double TMField::GetPreviousFloat() const
{
    return ReadPrevious<mftFloat>(this);
}
long double TMField::GetPreviousExtended() const
{
    return ReadPrevious<mftExtended>(this);
}
TDateTime TMField::GetPreviousDateTime() const
{
    return ReadPrevious<mftDateTime>(this);
}

void TMField::SetAsString(const AnsiString& value)
{
    WriteValue<mftString>(this, value);
}
void TMField::SetAsInteger(int value)
{
    WriteValue<mftInteger>(this, value);
}
void TMField::SetAsFloat(double value)
{
    WriteValue<mftFloat>(this, value);
}
void TMField::SetAsExtended(long double value)
{
    WriteValue<mftExtended>(this, value);
}
void TMField::SetAsDateTime(TDateTime value)
{
    WriteValue<mftDateTime>(this, value);
}

void TMField::ChangeString(const AnsiString& value)
{
    CheckedChange<mftString>(this, value);
}
void TMField::ChangeInteger(int value)
{
    CheckedChange<mftInteger>(this, value);
}
void TMField::ChangeFloat(double value)
{
    CheckedChange<mftFloat>(this, value);
}
void TMField::ChangeExtended(long double value)
{
    CheckedChange<mftExtended>(this, value);
}
void TMField::ChangeDateTime(TDateTime value)
{
    CheckedChange<mftDateTime>(this, value);
}

// --- conversions ------------------------------------------------------------------------------

int TMField::StringToInteger(const AnsiString& value) const
{
    return Guarded(this, 301, [&] { return StrToIntDef(value, 0); });
}

double TMField::StringToFloat(const AnsiString& value) const
{
    return Guarded(this, 302, [&] { return ParseNumberText<double>(value); });
}

long double TMField::StringToExtended(const AnsiString& value) const
{
    return Guarded(this, 303, [&] { return ParseNumberText<long double>(value); });
}

TDateTime TMField::StringToDateTime(const AnsiString& value) const
{
    return Guarded(this, 304, [&] { return TdtTools::FromString(value, fmt4YDateTime).Value(); });
}

AnsiString TMField::IntegerToString(int value) const
{
    return Guarded(this, 305, [&] { return IntToStr(value); });
}

double TMField::IntegerToFloat(int value) const
{
    return double(value);
}

long double TMField::IntegerToExtended(int value) const
{
    return (long double)value;
}

TDateTime TMField::IntegerToDateTime(int value) const
{
    return TDateTime(value);
}

AnsiString TMField::FloatToString(double value) const
{
    return Guarded(this, 309, [&] { return DoubleText(value); });
}

int TMField::FloatToInteger(double value) const
{
    return Guarded(this, 310, [&] { return ToInt32(TfTools(value).Round(0)); });
}

long double TMField::FloatToExtended(double value) const
{
    return (long double)value;
}

TDateTime TMField::FloatToDateTime(double value) const
{
    return value;
}

AnsiString TMField::ExtendedToString(long double value) const
{
    return Guarded(this, 313, [&] { return TxfTools(value).ToString(0, 12); });
}

int TMField::ExtendedToInteger(long double value) const
{
    return Guarded(this, 314, [&] { return ToInt32(TxfTools(value).Round(0)); });
}

double TMField::ExtendedToFloat(long double value) const
{
    return double(value);
}

TDateTime TMField::ExtendedToDateTime(long double value) const
{
    return double(value);
}

AnsiString TMField::DateTimeToString(TDateTime value) const
{
    // Milliseconds are written when there are any (a database's timestamp), and read back.
    return Guarded(this, 317, [&] {
        const TdtTools t(value);
        if (DecodeDateTime(value).Millisecond == 0)
            return t.ToString(fmt4YDateTime);
        return t.ToString(TdtTools::fmt4YDate) + " " + t.ToString(TdtTools::fmtTimeHMSms);
    });
}

int TMField::DateTimeToInteger(TDateTime value) const
{
    return Guarded(this, 318, [&] { return ToInt32(std::trunc(value)); });
}

double TMField::DateTimeToFloat(TDateTime value) const
{
    return value;
}

long double TMField::DateTimeToExtended(TDateTime value) const
{
    return (long double)value;
}

AnsiString TMField::DateTimeToStringField(TDateTime value) const
{
    return Guarded(this, 321, [&] { return TdtTools(value).ToString(fmtDateTimeCompressed); });
}

TDateTime TMField::StringFieldToDateTime(const AnsiString& value) const
{
    return Guarded(this, 322, [&] { return TdtTools::FromString(value, fmtDateTimeCompressed).Value(); });
}
