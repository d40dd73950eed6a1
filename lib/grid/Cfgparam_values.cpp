// Configuration parameters: typed access to the text value and the editor hooks.

#include <cmath>
#include <utility>

#include "lib/foundation/Juvtools.h"
#include "lib/grid/Cfgparam.h"
#include "platform/rtl/RtlText.h"

namespace {

/// The five value slots of the encode and decode events, preset to empty and 0.
struct TValueSlots {
    // One conversion uses the slot its type selects; the other slots keep these presets, so a
    // handler sees empty text or 0 there.
    AnsiString String;
    int Integer = 0;
    double Float = 0;
    long double Extended = 0;
    TDateTime DateTime = 0;
};

/// Takes an event out of its parameter for the life of the guard and puts it back afterwards,
/// also when an error passes: a handler that uses the parameter's typed access meanwhile gets
/// the built-in conversion instead of itself.
template <class Event> class TEventTakenOut {
public:
    explicit TEventTakenOut(Event& slot)
        : FSlot(slot)
        , FEvent(std::move(slot))
    {
        // Moving from an event does not promise to leave it empty, so the slot is cleared
        // explicitly; otherwise a nested access could still find a handler there.
        FSlot = nullptr;
    }
    // Overwrites whatever the slot holds by then: a handler assigned to the parameter while the
    // guard lives is replaced by the one taken out. The parameter must outlive the guard.
    ~TEventTakenOut() { FSlot = std::move(FEvent); }
    // Two guards on one slot would both restore it, so copying is ruled out.
    TEventTakenOut(const TEventTakenOut&) = delete;
    TEventTakenOut& operator=(const TEventTakenOut&) = delete;

    const Event& Handler() const { return FEvent; }

private:
    Event& FSlot;
    Event FEvent;
};

// Runs OnDecode or, without one, DefaultDecode, and returns all the slots; a getter then picks its
// own. A slot that the handler leaves alone comes back as its preset, so a handler that does
// nothing yields empty text or 0, not the stored value.
TValueSlots Decode(TMCfgParam* p, TMFieldType type)
{
    TValueSlots v;
    TEventTakenOut<TMCfgParamDecodeEvent> taken(p->OnDecode);
    if (taken.Handler())
        taken.Handler()(p, type, v.String, v.Integer, v.Float, v.Extended, v.DateTime);
    else
        p->DefaultDecode(type, v.String, v.Integer, v.Float, v.Extended, v.DateTime);
    return v;
}

// A handler replaces DefaultEncode entirely, so nothing is stored unless the handler does it. It
// may call a setter such as SetAsString on the same parameter: OnEncode is out of its slot then,
// and the nested call ends in DefaultEncode and SetValue.
void Encode(TMCfgParam* p, TMFieldType type, const TValueSlots& v)
{
    // Only OnEncode is taken out; a getter called by the handler still passes through OnDecode.
    TEventTakenOut<TMCfgParamEncodeEvent> taken(p->OnEncode);
    if (taken.Handler())
        taken.Handler()(p, type, v.String, v.Integer, v.Float, v.Extended, v.DateTime);
    else
        p->DefaultEncode(type, v.String, v.Integer, v.Float, v.Extended, v.DateTime);
}

/// Encodes `value` of `type`, the other slots empty.
template <class T> void EncodeOne(TMCfgParam* p, TMFieldType type, T TValueSlots::*slot, const T& value)
{
    TValueSlots v;
    // The member pointer selects the slot: SetAsInteger(5) sends Integer = 5 with String empty and
    // both floating-point slots 0.
    v.*slot = value;
    Encode(p, type, v);
}

/// Decimal digits with an optional sign and blanks around; 0 for anything else (hexadecimal
/// forms included) and for a value outside the 32-bit range.
int DecimalOrZero(const AnsiString& text)
{
    const AnsiString t = Trim(text);
    // Tested before the conversion, so "$1F" gives 0 and not 31, while " -12 " passes and gives
    // -12.
    if (t.find_first_of("$xX") != AnsiString::npos)
        return 0;
    return StrToIntDef(t, 0);
}

/// Runs a formatting; a failure, or a value that is no finite number, gives the empty text.
template <class F, class Fn> AnsiString FormatOrEmpty(F value, Fn&& format)
{
    // NaN and the infinities stop here and never reach the formatter.
    if (!std::isfinite(value))
        return AnsiString();
    try {
        return format();
    } catch (...) {
        return AnsiString();
    }
}

/// Runs a parse; a failure gives 0.
template <class Fn> auto ParseOrZero(Fn&& parse) -> decltype(parse())
{
    // The result type is that of the parse itself, so the 0 of the failure path is converted to
    // the same type as a parsed value.
    try {
        return parse();
    } catch (...) {
        return 0;
    }
}

} // namespace

// --- built-in conversions ---------------------------------------------------------------------

void TMCfgParam::DefaultEncode(TMFieldType dataType, const AnsiString& aString, int aInteger, double aFloat,
    long double aExtended, TDateTime aDateTime)
{
    // The type picks the one argument that is stored; the others are ignored. Each case ends in
    // SetValue, so the parameter holds text whatever type was set.
    switch (dataType) {
    case mftString:
        SetValue(aString);
        break;
    case mftInteger:
        SetValue(IntToStr(aInteger));
        break;
    case mftFloat:
        // The formatting is handed over as a lambda so that it runs inside the try of
        // FormatOrEmpty; passing finished text would let its errors escape.
        SetValue(FormatOrEmpty(aFloat, [&] { return TfTools(aFloat).ToString(0, 12); }));
        break;
    case mftExtended:
        SetValue(FormatOrEmpty(aExtended, [&] { return TxfTools(aExtended).ToString(0, 12); }));
        break;
    case mftDateTime:
        // DefaultDecode reads with the same fmtDateTimeCompressed; change the two together, or
        // stored dates no longer parse.
        SetValue(FormatOrEmpty(
            aDateTime, [&] { return TdtTools(aDateTime).ToString(TdtTools::fmtDateTimeCompressed); }));
        break;
    }
}

void TMCfgParam::DefaultDecode(TMFieldType dataType, AnsiString& aString, int& aInteger, double& aFloat,
    long double& aExtended, TDateTime& aDateTime) const
{
    // Writes only the output the type selects and leaves the other four as the caller set them.
    // Text comes back exactly as stored, while the numeric cases trim it first.
    switch (dataType) {
    case mftString:
        aString = FValue;
        break;
    case mftInteger:
        aInteger = DecimalOrZero(FValue);
        break;
    case mftFloat:
        aFloat = ParseOrZero([&] { return TfTools::FromString(Trim(FValue), 12, true).Value(); });
        break;
    case mftExtended:
        aExtended = ParseOrZero([&] { return TxfTools::FromString(Trim(FValue), 12, true).Value(); });
        break;
    case mftDateTime:
        aDateTime = ParseOrZero(
            [&] { return TdtTools::FromString(FValue, TdtTools::fmtDateTimeCompressed).Value(); });
        break;
    }
}

// --- typed access -----------------------------------------------------------------------------

AnsiString TMCfgParam::GetAsString() { return Decode(this, mftString).String; }
// The getters are not const because Decode empties and refills OnDecode during the call. Nothing
// is cached: every read converts the text again.
int TMCfgParam::GetAsInteger() { return Decode(this, mftInteger).Integer; }
double TMCfgParam::GetAsFloat() { return Decode(this, mftFloat).Float; }
long double TMCfgParam::GetAsExtended() { return Decode(this, mftExtended).Extended; }
TDateTime TMCfgParam::GetAsDateTime() { return Decode(this, mftDateTime).DateTime; }

void TMCfgParam::SetAsString(const AnsiString& value)
{
    EncodeOne(this, mftString, &TValueSlots::String, value);
}

void TMCfgParam::SetAsInteger(int value) { EncodeOne(this, mftInteger, &TValueSlots::Integer, value); }

void TMCfgParam::SetAsFloat(double value) { EncodeOne(this, mftFloat, &TValueSlots::Float, value); }

void TMCfgParam::SetAsExtended(long double value)
{
    EncodeOne(this, mftExtended, &TValueSlots::Extended, value);
}

void TMCfgParam::SetAsDateTime(TDateTime value)
{
    EncodeOne(this, mftDateTime, &TValueSlots::DateTime, value);
}

// --- editor hooks -----------------------------------------------------------------------------

AnsiString TMCfgParam::GetEditText()
{
    // The handler starts with empty text, not with the stored value, and must supply the whole
    // text. False asks for the text to edit; GetDisplayText passes true.
    if (OnGetText) {
        AnsiString text;
        OnGetText(this, text, false);
        return text;
    }
    return GetAsString();
}

AnsiString TMCfgParam::GetDisplayText()
{
    if (OnGetText) {
        AnsiString text;
        OnGetText(this, text, true);
        return text;
    }
    return GetAsString();
}

void TMCfgParam::SetEditText(const AnsiString& text)
{
    // The index -1 tells the handler that the text was not picked from the drop list;
    // SetFromDropList passes the index it was given.
    if (OnSetText)
        OnSetText(this, text, -1);
    else
        SetAsString(text);
}

void TMCfgParam::GetDropList(TStrings* strings, int& dropDownRows)
{
    // Runs before the copy, so lines and a row count that the handler changes still reach the
    // caller.
    if (OnPrepareDropList)
        OnPrepareDropList(this);
    // The caller may pass null to get just the row count, or the parameter's own list; clearing
    // that one would destroy the lines about to be copied.
    if (strings && strings != FDropList.get()) {
        strings->BeginUpdate();
        strings->Clear();
        for (int i = 0; i < FDropList->Count(); ++i)
            strings->Add(FDropList->Get(i));
        strings->EndUpdate();
    }
    dropDownRows = FDropDownRows;
}

void TMCfgParam::SetFromDropList(const AnsiString& text, int index)
{
    if (OnSetText)
        OnSetText(this, text, index);
    else
        SetAsString(text);
}

void TMCfgParam::SetFromDateTimeEditor(TDateTime dt)
{
    // Without a handler the date still goes through Encode, so OnEncode applies.
    if (OnSetDateTime)
        OnSetDateTime(this, dt);
    else
        SetAsDateTime(dt);
}

void TMCfgParam::PrepareCalendar(TMCalendarData& calData)
{
    if (OnPrepareCalendar)
        OnPrepareCalendar(this, calData);
}

void TMCfgParam::GetBoldDays(int year, int month, TJuvSetOfIntegers* boldDays)
{
    if (OnGetBoldDays)
        OnGetBoldDays(this, year, month, boldDays);
}

void TMCfgParam::RiseBtnClickEvent(bool& down)
{
    // The state is stored before OnBtnClick, so the handler already reads the new value. A change
    // it makes to `down` goes back to the caller but is not stored here.
    if (IsCheckStyle(FEditStyle))
        SetAsInteger(down ? 1 : 0);
    if (OnBtnClick)
        OnBtnClick(this, down);
}

void TMCfgParam::GetCheckState(bool& checked, bool& enabled)
{
    // With the built-in decoding any nonzero number counts as checked: "1" and "-1" do, while
    // empty text or "yes" decodes to 0 and does not.
    checked = GetAsInteger() != 0;
    enabled = true;
    if (OnGetCheckState)
        OnGetCheckState(this, checked, enabled);
}
