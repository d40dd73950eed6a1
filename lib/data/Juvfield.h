#pragma once
// Fields and the field collection of a record set.
//
// A TMField describes one column: name, value type, how editors present it, and its binding to the
// owning data set's storage while the set is open. It holds no value: every read and write goes
// to the data set's current row and converts between the kind asked for and the field's access
// type. Failures are EMDataError with the field's name.
//
//     TMDataSet ds(nullptr);
//     TMField* f = ds.Fields()->Add();
//     f->SetName("CENA");
//     f->SetType(mftExtended);
//     ds.Open(); ds.Append(); f->SetAsString("12,50");

#include <functional>
#include <memory>

#include "lib/data/Umcustds.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlStrings.h"

class TJuvSetOfIntegers;

/// The value type of a field: 8-bit text, 32-bit integer, double, 80-bit extended, date-time.
enum TMFieldType { mftString, mftInteger, mftFloat, mftExtended, mftDateTime };
/// A value of the current row as a data set hands it to a field: the type it is read in (the
/// field's access type) and the value, in the member of that type.
struct TMCellValue {
    TMFieldType Type = mftString;
    AnsiString String;
    union {
        int Integer;
        double Float;
        long double Extended;
        TDateTime DateTime = 0;
    };
};

/// A field's read of the current row kept for the next one: a test for null is mostly followed
/// by a read of the value, and one read of the data set answers both. It holds while the data
/// set's CellsStamp is the one it was read under and the field is bound as it was; reading the
/// value takes it.
struct TMKeptRead {
    uint64_t Stamp = 0; ///< 0: nothing kept
    const TMCustomDataSet* DataSet = nullptr;
    int Index = -1;
    int Column = -1;
    int State = 0; ///< the TMCellState read
    TMCellValue Value;
};

/// Alignment of a value in its cell.
enum TMAlignment { maLeftTop, maRightBottom, maCenter };
/// How an editor presents a value.
enum TMEditStyle {
    mesStatic, ///< not editable
    mesEdit, ///< text editing
    mesButton, ///< text editing with an edit button (RiseBtnClickEvent)
    mesUpDown, ///< text editing with up and down buttons
    mesDrop, ///< drop-down list (GetDropList, SetFromDropList)
    mesCalendar, ///< drop-down month calendar
    mesRightCheck, ///< check box on the right of the cell
    mesLeftCheck, ///< check box on the left of the cell
};

/// The first day of week of a month calendar.
enum TCalDayOfWeek {
    dowMonday,
    dowTuesday,
    dowWednesday,
    dowThursday,
    dowFriday,
    dowSaturday,
    dowSunday,
    dowLocaleDefault,
};

/// The set-up of a drop-down month calendar. The editor fills the defaults, lets the field's
/// handler adjust them and then applies them (ApplyLimits).
struct TMCalendarData {
    TCalDayOfWeek FirstDayOfWeek = dowLocaleDefault;
    TDateTime Date = 0; ///< the date shown and selected
    TDateTime MinDate = 0; ///< 0 = no lower limit
    TDateTime MaxDate = 0; ///< 0 = no upper limit
    bool ShowTodayCircle = true;
    bool ShowToday = false;
    bool WeekNumbers = false;

    /// The editor's defaults: the locale's first day, today's date, no limits.
    static TMCalendarData Defaults();
    /// Puts MinDate at most MaxDate and Date within the limits, in that order.
    void ApplyLimits();
};

using TMFieldGetTextEvent = std::function<void(TMField* Sender, AnsiString& Text, bool DisplayText)>;
using TMFieldSetTextEvent = std::function<void(TMField* Sender, const AnsiString& Value, int DropPos)>;
using TMFieldNotifyEvent = std::function<void(TMField* Sender)>;
using TMFieldSetDateTimeEvent = std::function<void(TMField* Sender, TDateTime Value)>;
using TMFieldPrepareCalendarEvent = std::function<void(TMField* Sender, TMCalendarData& CalData)>;
using TMFieldGetBoldDaysEvent
    = std::function<void(TMField* Sender, int Year, int Month, TJuvSetOfIntegers* BoldDays)>;
using TMFieldBtnClickEvent = std::function<void(TMField* Sender, bool& Down)>;
using TMFieldGetCheckStateEvent = std::function<void(TMField* Sender, bool& AChecked, bool& AEnabled)>;
using TMFieldGetEditStyleEvent
    = std::function<void(TMField* Sender, TMEditStyle& AEditStyle, bool& AAllowEdit)>;

/// One column of a record set. Created by its collection (TMFields::Add).
class TMField : public TCollectionItem {
    RTL_CLASS(TMField, TCollectionItem)
    explicit TMField(TCollection* collection);
    /// A bound field of an open data set closes the set first.
    ~TMField() override;

    /// The date-time that a null date-time reads as: 1 January 1970.
    static constexpr TDateTime NullDateTime = 25569.0;

    // --- members set by the owner and by the collection ---

    int Param = 0; ///< free for the owner's use
    int DBColumnNumber = -1; ///< source column bound by AssignDBField; -1 none
    bool Imported = false; ///< created by AssignDBField; freed at open and close
    int DSIndex = -1; ///< column in the open data set's storage; -1 unbound
    AnsiString DBColumnName; ///< the source column's own spelling
    TMFieldType DBDataType = mftString;
    AnsiString EditMask; ///< handed to editors
    TMEditStyle EditStyle = mesEdit;
    bool AllowEdit = true;

    TMFieldGetTextEvent OnGetText;
    TMFieldSetTextEvent OnSetText;
    TMFieldNotifyEvent OnPrepareDropList;
    TMFieldSetDateTimeEvent OnSetDateTime;
    TMFieldPrepareCalendarEvent OnPrepareCalendar;
    TMFieldGetBoldDaysEvent OnGetBoldDays;
    TMFieldBtnClickEvent OnBtnClick;
    TMFieldGetCheckStateEvent OnGetCheckState;
    TMFieldGetEditStyleEvent OnGetEditStyle;

    // --- name and type ---

    const AnsiString& FieldName() const { return FFieldName; }
    /// Renames: trimmed, validated (332, 333), unique in the collection ignoring case (334);
    /// 342 for a bound field of an open set.
    void SetName(const AnsiString& name);
    TMFieldType DataType() const { return FDataType; }
    /// Sets DataType and DBDataType; 342 for a bound field of an open set.
    void SetType(TMFieldType type);

    /// The trimmed name when valid; raises 332 (other characters) or 333 (leading digit).
    static AnsiString ValidateName(const AnsiString& name);
    /// A valid name made from any text; never raises.
    static AnsiString CreateValidName(const AnsiString& name);
    /// Trimmed, case-insensitive equality; an empty name matches nothing.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FFieldName, name); }

    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;

    TMAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TMAlignment value) { FAlignment = value; }
    int EditLimit() const { return FEditLimit; }
    /// Negative values store 0.
    void SetEditLimit(int value);
    /// The lines a drop-down list offers; owned by the field.
    TStringList* DropList() const { return FDropList.get(); }
    /// Copies the lines of `list`; a null list changes nothing.
    void SetDropList(const TStrings* list);
    int DropDownRows() const { return FDropDownRows; }
    /// Values below 1 store 1.
    void SetDropDownRows(int value);

    /// From another field: name (left empty when taken), type, Param and the edit properties.
    /// Other sources: the platform's assignment (which raises for unknown ones).
    void Assign(const TPersistent* source) override;

    // --- binding and state ---

    TMFields* GetFields() const;
    TMCustomDataSet* GetDataSet() const;
    AnsiString GetDBColumnName() const;
    /// 331 no data set, 341 not active, 343 empty (unless allowed).
    void CheckDataSet(bool allowEmpty) const;
    /// DBDataType when the data set reads in source types, else DataType.
    TMFieldType AccessType() const;

    bool GetIsNull() const;
    bool GetWasNull() const;
    void SetNull();
    /// Tells the links that the column changed.
    void Refresh();

    // --- values (331, 341, 343, 344 and the conversion codes) ---

    AnsiString GetAsString() const;
    int GetAsInteger() const;
    double GetAsFloat() const;
    long double GetAsExtended() const;
    TDateTime GetAsDateTime() const;

    AnsiString GetPreviousString() const;
    int GetPreviousInteger() const;
    double GetPreviousFloat() const;
    long double GetPreviousExtended() const;
    TDateTime GetPreviousDateTime() const;

    void SetAsString(const AnsiString& value);
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsExtended(long double value);
    void SetAsDateTime(TDateTime value);

    /// Writes in the access type: nothing when the stored value is equal, else 344 on a
    /// read-only set, store and notify mdiaFieldChanged.
    void ChangeString(const AnsiString& value);
    void ChangeInteger(int value);
    void ChangeFloat(double value);
    void ChangeExtended(long double value);
    void ChangeDateTime(TDateTime value);

    // --- conversions: each raises its own code (301-322) with the field's name ---

    int StringToInteger(const AnsiString& value) const;
    double StringToFloat(const AnsiString& value) const;
    long double StringToExtended(const AnsiString& value) const;
    TDateTime StringToDateTime(const AnsiString& value) const;
    AnsiString IntegerToString(int value) const;
    double IntegerToFloat(int value) const;
    long double IntegerToExtended(int value) const;
    TDateTime IntegerToDateTime(int value) const;
    AnsiString FloatToString(double value) const;
    int FloatToInteger(double value) const;
    long double FloatToExtended(double value) const;
    TDateTime FloatToDateTime(double value) const;
    AnsiString ExtendedToString(long double value) const;
    int ExtendedToInteger(long double value) const;
    double ExtendedToFloat(long double value) const;
    TDateTime ExtendedToDateTime(long double value) const;
    AnsiString DateTimeToString(TDateTime value) const;
    int DateTimeToInteger(TDateTime value) const;
    double DateTimeToFloat(TDateTime value) const;
    long double DateTimeToExtended(TDateTime value) const;
    AnsiString DateTimeToStringField(TDateTime value) const;
    TDateTime StringFieldToDateTime(const AnsiString& value) const;

    // --- text forms and editor hooks ---

    AnsiString GetEditText() const;
    AnsiString GetDisplayText() const;
    void SetEditText(const AnsiString& text);
    void RetrieveEditStyle(TMEditStyle& style, bool& allowEdit);
    /// Fills `list` (borrowed) with the lines of DropList; rows = DropDownRows.
    void GetDropList(TStrings* list, int& rows);
    void SetFromDropList(const AnsiString& text, int index);
    void SetFromDateTimeEditor(TDateTime value);
    void PrepareCalendar(TMCalendarData& data);
    void GetBoldDays(int year, int month, TJuvSetOfIntegers* days);
    /// Check styles store 1 or 0 first; then OnBtnClick.
    void RiseBtnClickEvent(bool& down);
    /// Never raises from its own reads.
    void GetCheckState(bool& checked, bool& enabled);

    // --- SQL literals ("null" for a null value or an unbound field) ---

    /// The text as a quoted literal cut to `maxLength` (negative: no cut).
    AnsiString ToStringSQL(int maxLength) const;
    AnsiString ToIntegerSQL() const;
    AnsiString ToFloatSQL(int minDecimals, int maxDecimals) const;
    AnsiString ToExtendedSQL(int minDecimals, int maxDecimals) const;
    AnsiString ToDateTimeSQL(TdtFormat format) const;

    /// Orders this field's current value against the other's: -1, 0, 1; null sorts first.
    int Compare(const TMField* other, bool ignoreCase) const;

    /// CheckDataSet, returning the checked data set.
    TMCustomDataSet* CheckedDataSet(bool allowEmpty) const;

private:
    friend struct TMKeptReads;
    void NotifyChanged() const;

    mutable TMKeptRead FKeptRead;

    AnsiString FFieldName;
    TMFieldType FDataType = mftString;
    TMAlignment FAlignment = maLeftTop;
    int FEditLimit = 0;
    std::unique_ptr<TStringList> FDropList;
    int FDropDownRows = 7;
};

/// The ordered, owning collection of a record set's fields.
class TMFields : public TCollection {
    RTL_CLASS(TMFields, TCollection)
    /// `owner` (not owned) is the data set the fields belong to.
    explicit TMFields(TMCustomDataSet* owner);
    ~TMFields() override;

    /// 336 for an index outside 0..Count-1.
    TMField* GetFields(int index) const;
    /// The field at `index` takes the source's properties (336, then what Assign raises).
    void SetFields(int index, const TMField* source);
    TMCustomDataSet* GetOwner() const override { return FOwnerSet; }

    /// A new, unnamed string field at the end; 335 when none could be made.
    TMField* Add();
    /// The first field of that name (trimmed, case-insensitive), or null.
    TMField* Find(const AnsiString& name) const;
    /// Find, or 337 with the name.
    TMField* ByName(const AnsiString& name) const;
    /// The field bound to the data-set index, or 338.
    TMField* ByDSIndex(int dsIndex) const;

    /// Binds a source column to the field of its name, or imports a new field for it, in the
    /// pass given by `mode` (1 valid names, 2 names valid after folding Polish letters, 3 every
    /// remaining column under a free name). True when the column is now bound.
    bool AssignDBField(const AnsiString& columnName, TMFieldType columnType, int columnNumber, int mode);
    /// Puts the imported fields in column order, leaving the defined ones in their order.
    void SortImportedDBFields();
    /// Unbinds every field and frees the imported ones.
    void ResetDSIndexes(bool clearColumnNames);
    /// Every field's DSIndex becomes its index.
    void SetDSIndexes();
    /// Tells the links that every column changed.
    void RefreshAll();

private:
    void Bind(TMField* field, const AnsiString& columnName, TMFieldType columnType, int columnNumber);
    void Import(
        const AnsiString& name, const AnsiString& columnName, TMFieldType columnType, int columnNumber);

    TMCustomDataSet* FOwnerSet;
};

/// Puts into `value` the value that `read.template operator()<A>()` gives in the type A named by
/// `type` (an unknown type reads as text).
template <class Read> void MStoreCellValue(TMCellValue& value, TMFieldType type, Read&& read)
{
    value.Type = type;
    switch (type) {
    case mftInteger:
        value.Integer = read.template operator()<mftInteger>();
        break;
    case mftFloat:
        value.Float = read.template operator()<mftFloat>();
        break;
    case mftExtended:
        value.Extended = read.template operator()<mftExtended>();
        break;
    case mftDateTime:
        value.DateTime = read.template operator()<mftDateTime>();
        break;
    case mftString:
    default:
        value.Type = mftString;
        value.String = read.template operator()<mftString>();
    }
}

/// ReadCurrentCell by the separate operations of the data-set class DS, called on `ds` as a DS:
/// a class whose operations are final answers without virtual calls.
template <class DS> TMCellState MReadCellBySteps(DS& ds, const TMField& field, TMCellValue* value)
{
    if (ds.GetIsEmpty())
        return mcsEmpty;
    const int i = field.DSIndex;
    const int c = field.DBColumnNumber;
    if (i < 0 || ds.IsCurrentFieldNull(i, c))
        return mcsNull;
    if (value) {
        MStoreCellValue(*value, ds.UseFieldDBTypes() ? field.DBDataType : field.DataType(), [&]<TMFieldType A>() {
            if constexpr (A == mftInteger)
                return ds.GetCurrentIntegerFieldValue(i, c);
            else if constexpr (A == mftFloat)
                return ds.GetCurrentFloatFieldValue(i, c);
            else if constexpr (A == mftExtended)
                return ds.GetCurrentExtendedFieldValue(i, c);
            else if constexpr (A == mftDateTime)
                return ds.GetCurrentDateTimeFieldValue(i, c);
            else
                return ds.GetCurrentStringFieldValue(i, c);
        });
    }
    return mcsValue;
}
