/*
 * Turns a statement with ":NAME" references into driver text and keeps the collection of
 * parameters in step with it. AdjustToQueryText scans the text, drops parameters it no longer
 * names, adds new ones as macros and lists the index behind each marker. A parameter holds its
 * value in several forms, with FHeld telling which are valid; setters leave one form, and getters
 * add others through MakeHeld. Lookups by name share a hint that remembers where the last exact
 * match was. Type definitions and buffers made by a driver pass into the ownership of their
 * parameter.
 */
#include "lib/odbc/Juvparam.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "lib/foundation/ItemNames.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/odbc/OdbcValues_p.h"
#include "platform/rtl/RtlText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Trim without a copy: parameters are looked up by name for every row of a batch.
using item_names::TrimmedView;

// Copies a query text to `out` with each ":name" outside quotes replaced by what `marker` answers
// for the name and the caller's "?" markers dropped; returns the names in order, repeats kept.
// Quotes end at a line end; a backslash escapes the next character.
std::vector<AnsiString> ScanQueryText(const AnsiString& text, AnsiString& out,
                                      const std::function<AnsiString(const AnsiString&)>& marker)
{
    std::vector<AnsiString> names;
    AnsiString name;
    bool inSingle = false, inDouble = false;
    bool backslash = false; // the previous character is a backslash that escapes

    const size_t n = text.size();
    // One step past the end supplies a '\0', which closes a name that ends the text. A '\0' inside
    // the text ends the scan as well.
    for (size_t i = 0; i <= n; ++i) {
        const char c = i < n ? text[i] : '\0';
        // The character that ends a name is not consumed here but goes on through the tests below,
        // so in ":A:B" the second colon starts a name of its own.
        if (!name.empty()) {
            if (TMParam::IsAnotherNameChar(c)) {
                name += c;
                continue;
            }
            names.push_back(name);
            out += marker(name);
            name.clear();
        }
        if (c == '\0')
            break;

        // An escaped backslash does not escape in turn: in 'a\\' the second backslash is itself
        // escaped, so the quote after it closes the literal.
        const bool escaped = backslash;
        backslash = c == '\\' && !escaped;

        if (c == '\r' || c == '\n') {
            inSingle = inDouble = false;
            out += c;
        } else if (inSingle || inDouble) {
            // At most one of the flags is set, because a quote of the other kind inside a literal
            // is plain text; clearing both is therefore enough.
            if (!escaped && ((inSingle && c == '\'') || (inDouble && c == '"')))
                inSingle = inDouble = false;
            out += c;
        } else if (c == '\'') {
            inSingle = true;
            out += c;
        } else if (c == '"') {
            inDouble = true;
            out += c;
        } else if (c == '?') {
            // markers written by the caller are dropped: only parameters make markers
        } else if (c == ':' && i + 1 < n && TMParam::IsFirstNameChar(text[i + 1])) {
            // A colon that no name can follow, as in ":1" or the first one of "::A", fails the
            // test above and is copied as text.
            name = text[i + 1];
            ++i;
        } else
            out += c;
    }
    return names;
}

// Deletes the parameters no name of `names` refers to, and every later one of a repeated name.
void DeleteUnreferenced(TMParams& params, const std::vector<AnsiString>& names)
{
    // Runs backwards so that a deletion does not shift the items still to be visited, and so that
    // the first of several equal names is the one that stays.
    for (int i = params.Count() - 1; i >= 0; --i) {
        TMParam* p = params.GetParams(i);
        bool referenced = false;
        for (const AnsiString& s : names)
            if (TMParam::IsTheSameName(p->Name(), s)) {
                referenced = true;
                break;
            }
        bool duplicate = false;
        for (int j = 0; j < i && !duplicate; ++j)
            duplicate = TMParam::IsTheSameName(params.GetParams(j)->Name(), p->Name());
        if (!referenced || duplicate)
            params.Delete(i);
    }
}

} // namespace

// --- definitions and buffers -------------------------------------------------------------------

void TMCustomParamDef::AssignDefToParam()
{
    // Resetting the pointer to the object it already holds would delete that object and leave the
    // parameter with a dangling pointer.
    if (!FParam || FParam->FParamDef.get() == this)
        return;
    // From here the parameter deletes the object, so it must come from new and have no other
    // owner.
    FParam->FParamDef.reset(this);
}

void TMCustomParamDef::ResetParamDefinitions(TMParams* params)
{
    if (!params)
        return;
    for (int i = 0; i < params->Count(); ++i)
        params->GetParams(i)->FParamDef.reset();
}

void TMCustomParamBuf::AssignBufToParam()
{
    // As for the definition: a second call must not free the buffer the parameter already holds.
    if (!FParam || FParam->FParamBuf.get() == this)
        return;
    FParam->FParamBuf.reset(this);
}

void TMCustomParamBuf::ResetParamBuffers(TMParams* params)
{
    if (!params)
        return;
    for (int i = 0; i < params->Count(); ++i)
        params->GetParams(i)->FParamBuf.reset();
}

// --- TMParam: names ----------------------------------------------------------------------------

TMParam::TMParam(TCollection* collection) : TCollectionItem(collection) { }

TMParam::~TMParam()
{
    ValueField = nullptr;
    FParamBuf.reset();
    FParamDef.reset();
}

bool TMParam::IsAnotherNameChar(char c) { return item_names::IsNameChar(c); }

bool TMParam::IsFirstNameChar(char c) { return IsAnotherNameChar(c) && !IsDigit(c); }

AnsiString TMParam::ValidateName(const AnsiString& name)
{
    return item_names::ValidateName<EMDataError>(Trim(name), 381, 382);
}

bool TMParam::IsTheSameName(const AnsiString& a, const AnsiString& b) { return item_names::IsTheSameName(a, b); }

TMParams* TMParam::GetParams() const { return dynamic_cast<TMParams*>(Collection()); }

void TMParam::SetName(const AnsiString& value)
{
    const std::optional<AnsiString> name = item_names::NewName<EMDataError>(this, FName, value, 383);
    if (!name)
        return;
    // Compared while FName is still the old name. Renaming A to B turns a type field A into B,
    // while a type field X stays X.
    if ((FTypeField.empty() && FName.empty()) || FTypeField == FName)
        FTypeField = *name;
    FName = *name;
    Changed(false);
}

void TMParam::SetOption(TMParamOption option) { FParamOption = option == mpoMacro ? mpoMacro : mpoInput; }

void TMParam::SetTypeTable(const AnsiString& value) { FTypeTable = Trim(value); }

void TMParam::SetTypeField(const AnsiString& value)
{
    AnsiString v = Trim(value);
    if (v == FTypeField)
        return;
    // Stored before a name is derived from it; the name is left alone when the parameter already
    // has one.
    FTypeField = v;
    if (FName.empty())
        item_names::TakeNameFromText(this, v);
    Changed(false);
}

// --- TMParam: value ----------------------------------------------------------------------------

void TMParam::SetNull()
{
    BecomeInput();
    FIsNull = true;
}

AnsiString TMParam::GetText() const
{
    // The null flag is not looked at: a macro filled by SetText is still null, so GetAsString
    // would answer "" for it, yet its text has to reach the statement.
    if (FHeld & hText)
        return FText;
    return const_cast<TMParam*>(this)->GetAsString();
}

void TMParam::SetText(const AnsiString& value)
{
    // FIsNull and the option are left alone, which lets a macro stay a macro; SetAsString would
    // make it an input parameter.
    DataType = mftString;
    FText = value;
    FHeld = hText;
}

unsigned TMParam::HeldSource(THeld want) const
{
    // The form that belongs to the data type is preferred, since the others may be conversions of
    // it. A float already read as text has both forms held, and an integer is then made from the
    // number, not from its formatted text.
    const unsigned typeForm = DataType == mftString ? hText
        : DataType == mftInteger                    ? hInteger
        : DataType == mftDateTime                   ? hDateTime
                                                    : hExtended;
    if (FHeld & typeForm)
        return typeForm;
    // DataType is a public field and can change without the value, so the type's own form may not
    // be held; the first other held form serves instead.
    for (unsigned form : { hText, hInteger, hExtended, hDateTime })
        if (form != unsigned(want) && (FHeld & form))
            return form;
    // With no form held the HeldAs methods fall through to "" or 0.
    return 0;
}

AnsiString TMParam::HeldAsText(unsigned source) const
{
    if (source == hInteger)
        return IntToStr(FInteger);
    if (source == hExtended)
        return TxfTools(FExtended).ToString(0, 12);
    // The same format is used by HeldAsDateTime to read a text, so the two directions match.
    if (source == hDateTime)
        return TdtTools(FDateTime).ToString(fmtDateTimeCompressed);
    return AnsiString();
}

int TMParam::HeldAsInteger(unsigned source) const
{
    int v = 0;
    if (source == hText) {
        if (!TryStrToInt(Trim(FText), v))
            throw EMDataError::Create(351, FName);
    } else if ((source == hExtended && !odbc_detail::TryTruncToInt(FExtended, v))
               || (source == hDateTime && !odbc_detail::TryTruncToInt(FDateTime, v))) {
        // No integer holds it: an error, not the nearest end of the range.
        throw EMDataError::Create(351, FName);
    }
    return v;
}

long double TMParam::HeldAsExtended(unsigned source) const
{
    if (source == hText) {
        try {
            return TxfTools::FromString(Trim(FText), 12, true).Value();
        } catch (const Exception&) {
            // Whatever the parser raised is replaced by an error that names the parameter.
            throw EMDataError::Create(353, FName);
        }
    }
    if (source == hInteger)
        return FInteger;
    if (source == hDateTime)
        return FDateTime;
    return 0;
}

TDateTime TMParam::HeldAsDateTime(unsigned source) const
{
    if (source == hText) {
        try {
            return TdtTools::FromString(FText, fmtDateTimeCompressed).Value();
        } catch (const Exception&) {
            throw EMDataError::Create(372, FName);
        }
    }
    if (source == hInteger)
        return FInteger;
    if (source == hExtended)
        return double(FExtended);
    return 0;
}

void TMParam::MakeHeld(THeld want)
{
    // Also guarantees that HeldSource is asked about a form not yet held, so the source differs
    // from the target.
    if (FHeld & want)
        return;
    const unsigned source = HeldSource(want);
    switch (want) {
    case hText:
        FText = HeldAsText(source);
        break;
    case hInteger:
        FInteger = HeldAsInteger(source);
        break;
    case hExtended:
        FExtended = HeldAsExtended(source);
        break;
    case hDateTime:
        FDateTime = HeldAsDateTime(source);
        break;
    }
    // Reached when the conversion did not raise, so a failed one leaves the held forms as they
    // were. Forms add up: an integer read as text goes from 2 to 3. The setters assign FHeld anew,
    // so no converted form outlives its value.
    FHeld |= want;
}

AnsiString TMParam::GetAsString() { return AsStringRef(); }

const AnsiString& TMParam::ConvertedString()
{
    // Static because a reference is returned; FText cannot stand in for it, as it may still hold
    // the text from before SetNull.
    static const AnsiString empty;
    if (NoValue())
        return empty;
    MakeHeld(hText);
    return FText;
}

int TMParam::ConvertedInteger()
{
    if (NoValue())
        return 0;
    MakeHeld(hInteger);
    return FInteger;
}

long double TMParam::ConvertedExtended()
{
    if (NoValue())
        return 0;
    MakeHeld(hExtended);
    return FExtended;
}

TDateTime TMParam::ConvertedDateTime()
{
    if (NoValue())
        return 0;
    MakeHeld(hDateTime);
    return FDateTime;
}

void TMParam::SetAsString(const AnsiString& value)
{
    if (LongDataOption != plongdataNone)
        return;
    BecomeInput();
    FIsNull = false;
    DataType = mftString;
    FText = value;
    FHeld = hText;
}

int TMParam::GetLongDataLength() const
{
    if (FIsNull || LongDataOption == plongdataNone)
        return 0;
    return FLongDataLength;
}

void TMParam::SetLongDataLength(int n)
{
    if (LongDataOption == plongdataNone)
        return;
    // Announcing a length counts as giving a value, so even a length of 0 makes the parameter not
    // null.
    BecomeInput();
    FIsNull = false;
    FLongDataLength = n > 0 ? n : 0;
}

// --- TMParam: persistent object ----------------------------------------------------------------

void TMParam::Assign(const TPersistent* source)
{
    if (!source)
        return;
    // The class is checked by name first, which the static_cast below relies on.
    if (!source->InheritsFromName("TMParam")) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMParam*>(source);
    DataType = src->DataType;
    FIsNull = src->FIsNull;
    FHeld = src->FHeld;
    FText = src->FText;
    FInteger = src->FInteger;
    FExtended = src->FExtended;
    FDateTime = src->FDateTime;
    // Taken through the getter, so a null source or one without long data gives 0 and not a
    // leftover length.
    FLongDataLength = src->GetLongDataLength();
    FParamOption = src->FParamOption;
    LongDataOption = src->LongDataOption;
    FTypeTable = src->FTypeTable;
    FTypeField = src->FTypeField;
    // ValueField, the definition and the buffer are not copied: they belong to the binding of the
    // other parameter, and the last two have a single owner.
    ValueDataSet = src->ValueDataSet;

    TMParams* params = GetParams();
    if (params && params->Find(src->FName))
        FName.clear();
    else {
        // The value has been copied by now, so a name that is refused leaves this parameter
        // unnamed and does not make the whole assignment fail.
        try {
            SetName(src->FName);
        } catch (...) {
            FName.clear();
        }
    }
}

AnsiString TMParam::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMParam::GetNamePath() const
{
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// --- TMParams ----------------------------------------------------------------------------------

TMParams::TMParams(TPersistent* owner) : TCollection(TCollection::ItemFactory<TMParam>(), owner) { }

TMParam* TMParams::GetParams(int index) const { return item_names::At<EMDataError, TMParam>(*this, index, 385); }

void TMParams::SetParams(int index, const TMParam* param) { GetParams(index)->Assign(param); }

// Names are unique in the collection (in the Polish order ignoring case), so the parameter
// spelled exactly so is the one; callers mostly spell names the same way every time, and set
// the parameters in the same order row after row: the search starts after the last hit.
TMParam* TMParams::FindNameFrom(std::string_view name) const
{
    const std::string_view wanted = TrimmedView(name);
    // Unnamed parameters are not found by an empty name.
    if (wanted.empty())
        return nullptr;
    const int n = Count();
    for (int k = 0; k < n; ++k) {
        // The hint may equal the count after a hit on the last item, or exceed it after deletions,
        // so it is wrapped: with 3 items and a hint of 3 the order is 0, 1, 2. For an empty
        // collection the loop body, and with it the division, is not reached.
        const int i = (FFindHint + k) % n;
        auto* p = static_cast<TMParam*>(Items(i));
        if (TrimmedView(p->Name()) == wanted) {
            FFindHint = i + 1;
            return p;
        }
    }
    // The comparison ignoring case is tried when no exact spelling exists. It starts at item 0 and
    // leaves the hint where it was.
    for (int i = 0; i < n; ++i) {
        auto* p = static_cast<TMParam*>(Items(i));
        if (item_names::IsTheSameName(p->Name(), wanted))
            return p;
    }
    return nullptr;
}

TMParam* TMParams::ByNameFrom(std::string_view name) const
{
    if (TMParam* p = FindNameFrom(name))
        return p;
    throw EMDataError::Create(386, AnsiString(name));
}

TMParam* TMParams::Add() { return item_names::Add<EMDataError, TMParam>(*this, 384); }

TKMQuery* TMParams::GetOwnerQuery() const
{
    TPersistent* owner = GetOwner();
    if (!IsNameOfObjectParentClass(owner, "TKMQuery", true))
        return nullptr;
    // TKMQuery descends from TPersistent along a single line of non-virtual bases, so the
    // owner's address is the query's address; the query unit is not visible from here.
    return reinterpret_cast<TKMQuery*>(owner);
}

void TMParams::AdjustToQueryText(const AnsiString& text, TJuvListOfIntegers* usedParams, AnsiString& newText,
                                 bool keepNames)
{
    // Built apart from `newText` and assigned at the end, so a caller may pass the same string as
    // input and output.
    AnsiString out;
    const std::vector<AnsiString> names = ScanQueryText(text, out, [&](const AnsiString& name) {
        TMParam* p = Find(name);
        // An unknown name is replaced by nothing, as it becomes a macro without text below. For "A
        // = :A" the first call gives "A = " and adds A; once A has a value as input, a second call
        // gives "A = ?".
        if (!p)
            return AnsiString();
        if (p->ParamOption() == mpoMacro)
            return p->GetText();
        return keepNames ? ":" + name : AnsiString("?");
    });
    // Has to come before indexes are collected, because deleting an item shifts those after it.
    DeleteUnreferenced(*this, names);

    if (usedParams)
        usedParams->Clear();
    // Repeated names are visited each time, so ":A + :A" puts the index of an input A into the
    // list twice, one per marker. New parameters go to the end and leave the indexes already
    // listed valid.
    for (const AnsiString& s : names) {
        TMParam* p = Find(s);
        if (!p) {
            p = Add();
            p->SetName(s);
            p->SetOption(mpoMacro);
        }
        if (usedParams && p->ParamOption() != mpoMacro)
            usedParams->Add(p->Index());
    }
    newText = out;
}

void TMParams::BindParamsWithValueFields(TJuvListOfIntegers* usedParams, TMCustomDataSet* dataSet)
{
    // Without a list every flag starts as true. With one, a parameter listed for several markers
    // is still bound once, and indexes outside the collection are ignored.
    std::vector<bool> used(Count(), usedParams == nullptr);
    if (usedParams)
        for (int i = 0; i < usedParams->GetCount(); ++i) {
            int idx = usedParams->GetValues(i);
            if (idx >= 0 && idx < Count())
                used[idx] = true;
        }
    for (int i = 0; i < Count(); ++i) {
        if (!used[i])
            continue;
        TMParam* p = GetParams(i);
        // Cleared first, so a parameter without any data set does not keep the field of an earlier
        // binding. Parameters that are not used keep what they have.
        p->ValueField = nullptr;
        TMCustomDataSet* ds = p->ValueDataSet ? p->ValueDataSet : dataSet;
        if (ds)
            p->ValueField = ds->FindField(p->Name());
    }
}

void TMParams::UnbindParamsFromValueFields()
{
    // Covers the whole collection, whichever parameters were bound, so no pointer to a field
    // remains here once the data set goes away.
    for (int i = 0; i < Count(); ++i)
        GetParams(i)->ValueField = nullptr;
}
