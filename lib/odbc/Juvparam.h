#pragma once
// Named SQL parameters. A statement names its parameters as ":NAME"; TMParams follows the text
// (one TMParam per distinct name) and rewrites it for the driver: input parameters become "?"
// markers, macro parameters are replaced by their text.
//
//     TMParams params(nullptr);
//     TJuvListOfIntegers used(16);
//     AnsiString sql;
//     params.AdjustToQueryText("select * from T where A = :A", nullptr, sql, false); // adds A
//     params.ByName("A")->SetAsInteger(5);                                          // input now
//     params.AdjustToQueryText("select * from T where A = :A", &used, sql, false);  // "... A = ?"
//
// The driver layer hangs a type definition and a value buffer on each parameter it binds; the
// parameter owns both. Failures are EMDataError ("DT/").

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "lib/data/Umcustds.h"
#include "lib/foundation/Juvlist.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlDateTime.h"

class TMParam;
class TMParams;
class TKMQuery;

/// What a parameter stands for: text put into the statement, or a value bound to a marker.
/// Output kinds are accepted for compatibility and read back as mpoInput.
enum TMParamOption { mpoMacro, mpoInput, mpoOutput, mpoInputOutput };
/// Long data: the value is sent in portions at execution, as text or as raw bytes.
enum TMParamLongDataOption { plongdataNone, plongdataText, plongdataBinary };

/// Hands the next portion of a long-data value: the handler stores a pointer to the portion's
/// bytes in *APPortion (null: an empty portion) and its length in *APPortionLength. The bytes
/// must stay valid until the handler is called again or the statement ends. APortionIdx counts
/// the portions from 0; AParamUsageIdx tells which reference to the parameter in the statement
/// is served (from 0).
using TMParamGetLongDataEvent = std::function<void(TMParam* AParam, void** APPortion, int* APPortionLength,
                                                   int APortionIdx, int ABytesAlreadySent, int AParamUsageIdx)>;

/// Base of a driver's type definition of a parameter.
class TMCustomParamDef : public TObject {
    RTL_CLASS(TMCustomParamDef, TObject)
    /// `param` (may be null) is the parameter the definition is made for; not owned.
    explicit TMCustomParamDef(TMParam* param) : FParam(param) {}
    TMCustomParamDef(const TMCustomParamDef&) = delete;
    TMCustomParamDef& operator=(const TMCustomParamDef&) = delete;

    TMParam* Param() const { return FParam; }
    /// Hands this object over to its parameter, which frees its former definition. Nothing
    /// without a parameter or when the parameter holds this one already. Until then the creator
    /// owns the object.
    void AssignDefToParam();
    /// Frees the definition of every parameter; nothing for null.
    static void ResetParamDefinitions(TMParams* params);

private:
    TMParam* FParam;
};

/// Base of a driver's value buffer of a parameter.
class TMCustomParamBuf : public TObject {
    RTL_CLASS(TMCustomParamBuf, TObject)
    explicit TMCustomParamBuf(TMParam* param) : FParam(param) {}
    TMCustomParamBuf(const TMCustomParamBuf&) = delete;
    TMCustomParamBuf& operator=(const TMCustomParamBuf&) = delete;

    TMParam* Param() const { return FParam; }
    /// As TMCustomParamDef::AssignDefToParam, for the buffer.
    void AssignBufToParam();
    /// Frees the buffer of every parameter; nothing for null.
    static void ResetParamBuffers(TMParams* params);

private:
    TMParam* FParam;
};

/// One named parameter. Its value is kept in up to four forms (text, integer, extended,
/// date-time); a getter converts from a held form on demand and keeps the result.
class TMParam : public TCollectionItem {
    RTL_CLASS(TMParam, TCollectionItem)
    explicit TMParam(TCollection* collection);
    ~TMParam() override;

    // --- names ---

    static bool IsAnotherNameChar(char c);
    /// A name character that is not a digit.
    static bool IsFirstNameChar(char c);
    /// The trimmed name; 381 for a character outside A-Z, a-z, 0-9 and "_", 382 for a leading
    /// digit. The empty name passes.
    static AnsiString ValidateName(const AnsiString& name);
    /// Both trimmed and not empty, equal ignoring case (locale-aware).
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }

    const AnsiString& Name() const { return FName; }
    /// Renames (trimmed, validated, unique in the collection: 381, 382, 383). A TypeField that
    /// followed the old name follows the new one. A failure changes nothing.
    void SetName(const AnsiString& value);

    // --- published properties ---

    TMFieldType DataType = mftString;
    TMParamLongDataOption LongDataOption = plongdataNone;
    /// The record set whose field of the parameter's name gives the value; not owned.
    TMCustomDataSet* ValueDataSet = nullptr;

    TMParamOption ParamOption() const { return FParamOption; }
    /// mpoMacro stays mpoMacro; every other option is stored as mpoInput.
    void SetOption(TMParamOption option);
    const AnsiString& TypeTable() const { return FTypeTable; }
    void SetTypeTable(const AnsiString& value);
    const AnsiString& TypeField() const { return FTypeField; }
    /// Trimmed; an unnamed parameter takes a name made from the field when that name is free.
    void SetTypeField(const AnsiString& value);

    // --- value ---

    bool IsNull() const { return FIsNull; }
    /// Null (a macro becomes an input parameter); the held forms stay but are not reported.
    void SetNull();

    /// The held text, else AsString. A macro's text is what replaces its references.
    AnsiString GetText() const;
    /// The text form alone becomes held; null state and options stay as they are.
    void SetText(const AnsiString& value);

    // Getters: "" / 0 for a null or long-data parameter. Conversion failures raise 351 (integer,
    // also a number outside the int range), 353 (number) or 372 (date-time) with the
    // parameter's name and keep nothing.
    AnsiString GetAsString();
    /// GetAsString without a copy; the reference holds until the parameter changes.
    const AnsiString& AsStringRef() { return Holds(hText) ? FText : ConvertedString(); }
    int GetAsInteger() { return Holds(hInteger) ? FInteger : ConvertedInteger(); }
    double GetAsFloat() { return double(GetAsExtended()); }
    long double GetAsExtended() { return Holds(hExtended) ? FExtended : ConvertedExtended(); }
    TDateTime GetAsDateTime() { return Holds(hDateTime) ? FDateTime : ConvertedDateTime(); }

    // Setters: nothing for a long-data parameter; else not null, input, the one form held.
    void SetAsString(const AnsiString& value);
    void SetAsInteger(int value)
    {
        if (TakeValue(mftInteger, hInteger))
            FInteger = value;
    }
    /// Stored as extended; DataType mftFloat.
    void SetAsFloat(double value)
    {
        if (TakeValue(mftFloat, hExtended))
            FExtended = value;
    }
    void SetAsExtended(long double value)
    {
        if (TakeValue(mftExtended, hExtended))
            FExtended = value;
    }
    void SetAsDateTime(TDateTime value)
    {
        if (TakeValue(mftDateTime, hDateTime))
            FDateTime = value;
    }

    /// The announced byte length of a long-data value; 0 when null or not long data.
    int GetLongDataLength() const;
    /// Nothing unless long data; else not null, input, length max(n, 0).
    void SetLongDataLength(int n);

    // --- driver data ---

    /// The driver's type definition and value buffer, owned; null until the driver binds.
    TMCustomParamDef* ParamDef() const { return FParamDef.get(); }
    TMCustomParamBuf* ParamBuf() const { return FParamBuf.get(); }
    /// The field that gives the value while the statement runs; not owned.
    TMField* ValueField = nullptr;

    /// The owning collection, or null.
    TMParams* GetParams() const;

    // --- persistent object ---

    /// From another parameter: value, options, type table and field, value data set. The name
    /// is taken when the collection has no parameter of that name (else the name is cleared).
    void Assign(const TPersistent* source) override;
    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;

private:
    friend class TMCustomParamDef;
    friend class TMCustomParamBuf;

    enum THeld : unsigned { hText = 1, hInteger = 2, hExtended = 4, hDateTime = 8 };
    bool NoValue() const { return FIsNull || LongDataOption != plongdataNone; }
    /// A value is reported and `form` is held: the getters answer it without converting.
    bool Holds(THeld form) const { return !NoValue() && (FHeld & form); }
    /// The common part of the number and date setters: false for long data, else the parameter
    /// becomes a not-null input of `type` holding `form` alone (the caller stores the value).
    bool TakeValue(TMFieldType type, THeld form)
    {
        if (LongDataOption != plongdataNone)
            return false;
        BecomeInput();
        FIsNull = false;
        DataType = type;
        FHeld = form;
        return true;
    }
    // The getters' paths for a value that is not held in the asked form.
    const AnsiString& ConvertedString();
    int ConvertedInteger();
    long double ConvertedExtended();
    TDateTime ConvertedDateTime();
    void BecomeInput()
    {
        if (FParamOption == mpoMacro)
            FParamOption = mpoInput;
    }
    /// Makes the form `want` held (converting from another held form) or raises.
    void MakeHeld(THeld want);
    // The steps of MakeHeld: the form to convert from (the data type's own first), and the value
    // converted from it (351, 353 or 372 for a text that does not convert, 351 for a number no
    // int holds).
    unsigned HeldSource(THeld want) const;
    AnsiString HeldAsText(unsigned source) const;
    int HeldAsInteger(unsigned source) const;
    long double HeldAsExtended(unsigned source) const;
    TDateTime HeldAsDateTime(unsigned source) const;

    AnsiString FName;
    TMParamOption FParamOption = mpoMacro;
    AnsiString FTypeTable;
    AnsiString FTypeField;
    bool FIsNull = true;
    unsigned FHeld = 0;
    AnsiString FText;
    int FInteger = 0;
    long double FExtended = 0;
    TDateTime FDateTime = 0;
    int FLongDataLength = 0;
    std::unique_ptr<TMCustomParamDef> FParamDef;
    std::unique_ptr<TMCustomParamBuf> FParamBuf;
};

/// The parameters of one statement, owned by a query or a batch update.
class TMParams : public TCollection {
    RTL_CLASS(TMParams, TCollection)
    /// `owner` (not owned, may be null) is what GetOwner answers.
    explicit TMParams(TPersistent* owner);

    /// 385 for an index outside the collection.
    TMParam* GetParams(int index) const;
    /// Copies `param` into item `index` (385 for a bad index).
    void SetParams(int index, const TMParam* param);
    /// The first parameter of that name (IsTheSameName), or null. A null pointer names nothing.
    TMParam* Find(const AnsiString& name) const { return FindName(name); }
    TMParam* Find(const char* name) const { return FindName(ViewOf(name)); }
    /// Find, or 386 with the name.
    TMParam* ByName(const AnsiString& name) const { return ByNameOf(name); }
    TMParam* ByName(const char* name) const { return ByNameOf(ViewOf(name)); }
    /// A new parameter at the end (384 when none is made).
    TMParam* Add();

    /// The owner when it is a TKMQuery (or descends from one), else null.
    TKMQuery* GetOwnerQuery() const;

    /// Rewrites `text` into `newText` and makes the collection follow it: parameters the text
    /// no longer names (and later duplicates) are freed, new names become macro parameters.
    /// References to input parameters become "?" (":" + name with `keepNames`), references to
    /// macros their text; a "?" of the caller outside quotes is dropped. `usedParams` (may be
    /// null, borrowed) receives one collection index per marker, in marker order.
    void AdjustToQueryText(const AnsiString& text, TJuvListOfIntegers* usedParams, AnsiString& newText,
                           bool keepNames);
    /// Each used parameter (all with null `usedParams`) takes the field of its name from its own
    /// ValueDataSet, or from `dataSet` (may be null) when it has none.
    void BindParamsWithValueFields(TJuvListOfIntegers* usedParams, TMCustomDataSet* dataSet);
    void UnbindParamsFromValueFields();

private:
    static std::string_view ViewOf(const char* name)
    {
        return name ? std::string_view(name) : std::string_view();
    }
    /// The parameter after the last hit when `name` is trimmed and spells that parameter's name
    /// byte for byte (the hit the full search makes first), else null. Parameters are mostly set
    /// by name in the same order row after row, so this answers nearly every lookup.
    TMParam* HintHit(std::string_view name) const;
    TMParam* FindName(std::string_view name) const
    {
        TMParam* p = HintHit(name);
        return p ? p : FindNameFrom(name);
    }
    TMParam* ByNameOf(std::string_view name) const
    {
        TMParam* p = HintHit(name);
        return p ? p : ByNameFrom(name);
    }
    /// The full search: trimmed names, from the last hit on, then ignoring case.
    TMParam* FindNameFrom(std::string_view name) const;
    /// FindNameFrom, or 386.
    TMParam* ByNameFrom(std::string_view name) const;

    mutable int FFindHint = 0; // where Find starts looking for an exact spelling
};

inline TMParam* TMParams::HintHit(std::string_view name) const
{
    const int n = Count();
    const size_t len = name.size();
    if (n == 0 || len == 0 || static_cast<unsigned char>(name[0]) <= 32
        || static_cast<unsigned char>(name[len - 1]) <= 32)
        return nullptr;
    const int i = FFindHint < n ? FFindHint : FFindHint % n;
    auto* p = static_cast<TMParam*>(Items(i));
    const AnsiString& own = p->Name();
    if (own.size() != len || std::memcmp(own.data(), name.data(), len) != 0)
        return nullptr;
    FFindHint = i + 1;
    return p;
}
