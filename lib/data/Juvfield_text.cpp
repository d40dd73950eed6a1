// TMField: edit and display texts, editor hooks, SQL literal forms and comparison.

#include <cmath>

#include "lib/data/Juvfield.h"
#include "platform/rtl/RtlText.h"

namespace {

// Turns a field's current value into text for editors, SQL literals and an ordering, and takes
// edited values back. Reads and writes go through the GetAs and SetAs methods, so conversion and
// its errors stay there. An assigned OnGetText, OnSetText or OnSetDateTime replaces that direct
// route, while the other handlers add to or adjust what the field has prepared. The SQL forms and
// Compare test for null before they read a value.
template <class T> int Sign(const T& a, const T& b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// The text comparisons promise only the sign of their result, so it is cut to the -1, 0 or 1 that
// Compare returns.
int SignOf(int c)
{
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

} // namespace

// --- text forms -------------------------------------------------------------------------------

AnsiString TMField::GetEditText() const
{
    // The handler starts with an empty text, not the field's value, and whatever it leaves there
    // is the result; false asks for the editing form, true in GetDisplayText for the shown one.
    if (OnGetText) {
        AnsiString text;
        OnGetText(const_cast<TMField*>(this), text, false);
        return text;
    }
    return GetAsString();
}

AnsiString TMField::GetDisplayText() const
{
    if (OnGetText) {
        AnsiString text;
        OnGetText(const_cast<TMField*>(this), text, true);
        return text;
    }
    return GetAsString();
}

void TMField::SetEditText(const AnsiString& text)
{
    // The -1 tells the handler that no list row was picked; SetFromDropList passes the row's index
    // instead.
    if (OnSetText)
        OnSetText(this, text, -1);
    else
        SetAsString(text);
}

// --- editor hooks -----------------------------------------------------------------------------

void TMField::RetrieveEditStyle(TMEditStyle& style, bool& allowEdit)
{
    style = EditStyle;
    allowEdit = AllowEdit;
    // The handler changes only the caller's two variables; the stored EditStyle and AllowEdit stay
    // as they were.
    if (OnGetEditStyle)
        OnGetEditStyle(this, style, allowEdit);
}

void TMField::GetDropList(TStrings* list, int& rows)
{
    // Runs first, so that lines or a row count the handler sets on the field are already in what
    // is copied below.
    if (OnPrepareDropList)
        OnPrepareDropList(this);
    if (list)
        list->SetText(FDropList->Text());
    rows = FDropDownRows;
}

void TMField::SetFromDropList(const AnsiString& text, int index)
{
    if (OnSetText)
        OnSetText(this, text, index);
    else
        SetAsString(text);
}

void TMField::SetFromDateTimeEditor(TDateTime value)
{
    if (OnSetDateTime)
        OnSetDateTime(this, value);
    else
        SetAsDateTime(value);
}

void TMField::PrepareCalendar(TMCalendarData& data)
{
    if (OnPrepareCalendar)
        OnPrepareCalendar(this, data);
}

void TMField::GetBoldDays(int year, int month, TJuvSetOfIntegers* days)
{
    if (OnGetBoldDays)
        OnGetBoldDays(this, year, month, days);
}

void TMField::RiseBtnClickEvent(bool& down)
{
    // The value is stored before OnBtnClick, so the handler reads the new state; if storing
    // raises, the handler is not called.
    if (EditStyle == mesRightCheck || EditStyle == mesLeftCheck)
        SetAsInteger(down ? 1 : 0);
    if (OnBtnClick)
        OnBtnClick(this, down);
}

void TMField::GetCheckState(bool& checked, bool& enabled)
{
    checked = false;
    // A closed set or a text that is no integer makes the read raise; the box then shows
    // unchecked. The handler below runs outside the try, so its own exceptions reach the caller.
    try {
        if (!GetIsNull())
            checked = GetAsInteger() != 0;
    } catch (...) {
        checked = false;
    }
    enabled = true;
    if (OnGetCheckState)
        OnGetCheckState(this, checked, enabled);
}

// --- SQL literals -----------------------------------------------------------------------------
// Every form is built by the value tools: text and date-times as escaped, quoted literals, numbers
// as plain digits, so no stored value can change what the statement does.

AnsiString TMField::ToStringSQL(int maxLength) const
{
    if (GetIsNull())
        return "null";
    return TxTools(GetAsString()).ToDBField(maxLength);
}

AnsiString TMField::ToIntegerSQL() const
{
    if (GetIsNull())
        return "null";
    return IntToStr(GetAsInteger());
}

AnsiString TMField::ToFloatSQL(int minDecimals, int maxDecimals) const
{
    if (GetIsNull())
        return "null";
    const double v = GetAsFloat();
    // An infinity or not-a-number has no SQL number form.
    if (!std::isfinite(v))
        return "null";
    return TfTools(v).ToDBField(minDecimals, maxDecimals);
}

AnsiString TMField::ToExtendedSQL(int minDecimals, int maxDecimals) const
{
    if (GetIsNull())
        return "null";
    const long double v = GetAsExtended();
    // Tested in long double, so a value such as 1e400, finite here but infinite as a double,
    // passes.
    if (!std::isfinite(v))
        return "null";
    return TxfTools(v).ToDBField(minDecimals, maxDecimals);
}

AnsiString TMField::ToDateTimeSQL(TdtFormat format) const
{
    // A null date-time reads as 1 January 1970, so without this test a null would be written as
    // that date.
    if (GetIsNull())
        return "null";
    return TdtTools(GetAsDateTime()).ToDBField(format);
}

// --- comparison -------------------------------------------------------------------------------

int TMField::Compare(const TMField* other, bool ignoreCase) const
{
    const bool thisNull = GetIsNull();
    // A missing other field counts as null; past the three returns below both values exist and
    // other can be dereferenced.
    const bool otherNull = !other || other->GetIsNull();
    if (thisNull && otherNull)
        return 0;
    if (otherNull)
        return 1;
    if (thisNull)
        return -1;

    const TMFieldType a = FDataType;
    const TMFieldType b = other->DataType();
    auto real = [](TMFieldType t) { return t == mftFloat || t == mftExtended || t == mftDateTime; };
    // One text side makes both compare as text, so integer 10 sorts before text 9, because the
    // character 1 comes before 9.
    if (a == mftString || b == mftString) {
        const AnsiString x = GetAsString();
        const AnsiString y = other->GetAsString();
        return ignoreCase ? SignOf(AnsiCompareText(x, y)) : SignOf(CompareStr(x, y));
    }
    if (a == mftExtended && b == mftExtended)
        return Sign(GetAsExtended(), other->GetAsExtended());
    if (a == mftDateTime && b == mftDateTime)
        return Sign(GetAsDateTime(), other->GetAsDateTime());
    // Mixed real kinds meet as double, so an extended value loses the digits a double cannot hold
    // before it is compared.
    if (real(a) && real(b))
        return Sign(GetAsFloat(), other->GetAsFloat());
    // At least one side is an integer here; the other is read through its integer conversion,
    // which can raise.
    return Sign(GetAsInteger(), other->GetAsInteger());
}
