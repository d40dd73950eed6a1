#pragma once
// ODBC type mapping and value buffers: the bound buffer of a result column, a parameter's ODBC
// type and its value array, and the routines that create, bind and fill parameter buffers and
// send long-data parameter values portion by portion.
//
// SQL types fall into four classes, each bound as one C type:
//     text      (char, numeric, decimal, varchar, binary kinds, wide kinds, guid)  as text
//     integer   (integer, smallint, tinyint, bit)                                  as int32
//               (bigint)                                                           as int64
//     floating  (float, real, double)                                              as double
//     date/time (date, time, timestamp, old and new codes)                         as timestamp
// Text is bound with at most 255 characters (with 255 when its size is 0, unknown). A time
// result column is bound as its text, whose fraction every driver gives (SQLite's leaves it out
// of the timestamp structure). Any other SQL type is unsupported (EMOdbcError 413).
//
// A bigint is an extended field, whose 64-bit mantissa holds every bigint. Numeric and decimal
// values travel as text with "." as the decimal point: one of more than 15 digits is a text
// field and reads digit for digit; a parameter given a plain number text sends it digit for
// digit (a decimal comma becomes a point), a number is converted to text once.
//
// No value is cut, clamped or wrapped silently. A column value that its element or its read
// cannot hold (a text longer than the element, a bigint or a number outside the int32 range
// read as an integer, a numeric with more digits than a double or an extended holds read as
// one) raises EMOdbcError 468 naming the column when read. A parameter text longer than its
// element goes at execution in a one-row buffer and raises EMDataError 352 in an array; a
// numeric parameter with more digits than its column holds raises 468, an integer or bigint
// parameter outside its range 351, a date-time outside years 1..9999 372 (all with the
// parameter's name). Texts are sent with their length, NUL bytes included. Date/time parameters
// are bound with the size and digits of the timestamp text they stand for (10 and 0 for a date,
// else 23 and 3), whatever the catalogue says: a driver that reports a timestamp's size as 3
// would otherwise store minutes. A date/time parameter given a text takes it in the forms the
// drivers write ("2024-05-06", "12:34:56.789", both with a blank between) or else converts it as
// its source does (the compressed form).
//
// Handles are the driver manager's handles passed as void*; <sql.h> stays inside the sources.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/odbc/Juvparam.h"

/// The driver manager's length/indicator integer (SQLLEN).
using TMOdbcLen = long;

/// The timestamp element of the date/time class (the driver's 16-byte timestamp structure).
struct TMOdbcTimestamp {
    int16_t Year;
    uint16_t Month, Day, Hour, Minute, Second;
    uint32_t Fraction; ///< nanoseconds
};
static_assert(sizeof(TMOdbcTimestamp) == 16);

/// The layout of one SQL type: C type, element sizes and field kind.
struct TMOdbcTypeLayout {
    int16_t SQLType = 0;
    int32_t BoundSize = 0; ///< column size, at most 255; the type's own size for date/time
    int16_t DecimalDigits = 0; ///< the type's own digits for date/time
    int16_t CType = 0;
    int32_t ElementLength = 0; ///< the buffer length given to the driver; 0 outside the text class
    int32_t ElementSize = 0; ///< bytes per element in the value array
    TMFieldType FieldKind = mftString;
    bool Numeric = false; ///< numeric or decimal: values travel as text
    bool Bigint = false; ///< a bigint: an int64 element
    bool TimeText = false; ///< a time read as its text "hh:mm:ss[.fraction]"
    uint8_t Class = 0; ///< the type's class, worked out once for every read
    AnsiString Name; ///< the column or parameter that a value error names

    /// The layout of a type; 413 for an unsupported SQL type.
    static TMOdbcTypeLayout Of(int16_t sqlType, int32_t columnSize, int16_t decimalDigits);
    /// Whether the SQL type belongs to one of the four classes.
    static bool IsSupported(int16_t sqlType);

    // Reading element `row` of value and indicator arrays of this layout.
    bool IsNull(const TMOdbcLen* indicators, int row) const { return indicators[row] == -1; } // SQL_NULL_DATA
    // Each raises 468 with Name for a value it cannot give whole. A value the element holds as
    // it is (a whole text, an int32, a double) is read inline: every value of a result goes
    // through here.
    /// 468 for a text the driver had to cut to the element.
    AnsiString GetString(const TMOdbcLen* indicators, const uint8_t* values, int row) const
    {
        const TMOdbcLen ind = indicators[row];
        if (Class == kTextClass && !TimeText && ind >= 0 && ind < ElementLength)
            return AnsiString(reinterpret_cast<const char*>(values + size_t(row) * size_t(ElementSize)), size_t(ind));
        return ReadString(indicators, values, row);
    }
    /// 468 outside the int32 range and for a numeric with a fraction; a text that is no number
    /// reads as 0.
    int GetInteger(const TMOdbcLen* indicators, const uint8_t* values, int row) const
    {
        if (Class == kIntegerClass && !Bigint) {
            int32_t v;
            std::memcpy(&v, values + size_t(row) * 4, 4);
            return v;
        }
        return ReadInteger(indicators, values, row);
    }
    /// 468 for a numeric of more than 15 significant digits.
    double GetFloat(const TMOdbcLen* indicators, const uint8_t* values, int row) const
    {
        if (Class == kFloatClass) {
            double v;
            std::memcpy(&v, values + size_t(row) * 8, 8);
            return v;
        }
        return ReadFloat(indicators, values, row);
    }
    /// 468 for a numeric of more than 18 significant digits.
    long double GetExtended(const TMOdbcLen* indicators, const uint8_t* values, int row) const;
    TDateTime GetDateTime(const uint8_t* values, int row) const;

    // The values of Class for the inline reads.
    static constexpr uint8_t kTextClass = 1, kIntegerClass = 2, kFloatClass = 3;

private:
    AnsiString ReadString(const TMOdbcLen* indicators, const uint8_t* values, int row) const;
    int ReadInteger(const TMOdbcLen* indicators, const uint8_t* values, int row) const;
    double ReadFloat(const TMOdbcLen* indicators, const uint8_t* values, int row) const;
    [[noreturn]] void RaiseValueError() const;
};

/// The bound buffer of one result column: `rows` elements, bound column-wise.
class TMOdbcFieldData : public TObject {
    RTL_CLASS(TMOdbcFieldData, TObject)
    /// 413 for an unsupported SQL type.
    TMOdbcFieldData(const AnsiString& name, int rows, int16_t decimalDigits, int32_t columnSize, int16_t sqlType);
    TMOdbcFieldData(const TMOdbcFieldData&) = delete;
    TMOdbcFieldData& operator=(const TMOdbcFieldData&) = delete;

    const AnsiString& Name() const { return FName; }
    int16_t SQLType() const { return FLayout.SQLType; }
    int32_t ColumnSize() const { return FColumnSize; }
    int32_t BoundSize() const { return FLayout.BoundSize; }
    int16_t DecimalDigits() const { return FLayout.DecimalDigits; }
    int Rows() const { return FRows; }
    int32_t ElementLength() const { return FLayout.ElementLength; }
    TMFieldType FieldKind() const { return FLayout.FieldKind; }
    const TMOdbcTypeLayout& Layout() const { return FLayout; }

    /// Binds the arrays as result column `column` (from 1) of the statement; 420 on failure.
    void Bind(void* statement, int column);
    /// All rows of both arrays into arrays of this layout.
    void CopyBlock(TMOdbcLen* indicatorsOut, uint8_t* valuesOut) const;
    /// Row 0 of both arrays into row `row` of arrays of this layout (single-row fetching).
    void CopyRow(TMOdbcLen* indicatorsOut, uint8_t* valuesOut, int row) const;

    bool IsNull(int row) const { return FLayout.IsNull(FIndicators.data(), row); }
    AnsiString GetString(int row) const { return FLayout.GetString(FIndicators.data(), FValues.data(), row); }
    int GetInteger(int row) const { return FLayout.GetInteger(FIndicators.data(), FValues.data(), row); }
    double GetFloat(int row) const { return FLayout.GetFloat(FIndicators.data(), FValues.data(), row); }
    long double GetExtended(int row) const { return FLayout.GetExtended(FIndicators.data(), FValues.data(), row); }
    TDateTime GetDateTime(int row) const { return FLayout.GetDateTime(FValues.data(), row); }

    TMOdbcLen* Indicators() { return FIndicators.data(); }
    uint8_t* Values() { return FValues.data(); }

private:
    AnsiString FName;
    int32_t FColumnSize;
    int FRows;
    TMOdbcTypeLayout FLayout;
    std::vector<uint8_t> FValues;
    std::vector<TMOdbcLen> FIndicators;
};

/// The ODBC type of a parameter: the definition of the table column it names.
class TMOdbcParamDef : public TMCustomParamDef {
    RTL_CLASS(TMOdbcParamDef, TMCustomParamDef)
    /// A negative column size is stored as 0. An unsupported SQL type raises 413 only when the
    /// layout is asked for.
    TMOdbcParamDef(TMParam* param, int16_t decimalDigits, int32_t columnSize, int16_t sqlType);

    int16_t SQLType() const { return FSQLType; }
    int32_t ColumnSize() const { return FColumnSize; }
    int16_t DecimalDigits() const { return FDecimalDigits; }
    /// The layout of the type (413 when unsupported).
    TMOdbcTypeLayout Layout() const { return TMOdbcTypeLayout::Of(FSQLType, FColumnSize, FDecimalDigits); }
    int32_t BoundSize() const { return Layout().BoundSize; }
    int32_t BufferLength() const { return Layout().ElementLength; }
    int16_t CType() const { return Layout().CType; }
    TMFieldType FieldKind() const { return Layout().FieldKind; }

private:
    int16_t FSQLType;
    int32_t FColumnSize;
    int16_t FDecimalDigits;
};

/// The value array of a bound parameter (1 row for a statement, up to 4096 for a batch).
class TMOdbcParamBuf : public TMCustomParamBuf {
    RTL_CLASS(TMOdbcParamBuf, TMCustomParamBuf)
    /// A value array of the parameter's definition unless `longData` or the parameter has none.
    /// `textEndsAtNul`: the link's driver cuts a text at a NUL (as it stores it or as it reads it
    /// back) whatever its length, so a text holding one is refused.
    TMOdbcParamBuf(TMParam* param, bool longData, int rows, bool textEndsAtNul = false);

    bool LongData() const { return FLongData; }
    int Rows() const { return FRows; }
    /// Whether the parameter had an ODBC definition when the buffer was made; FieldKind is then
    /// that definition's.
    bool HasDefinition() const { return FHasDefinition; }
    TMFieldType FieldKind() const { return FLayout.FieldKind; }
    TMOdbcLen* Indicators() { return FIndicators.data(); }
    /// Null for a long-data buffer.
    uint8_t* Values() { return FValues.empty() ? nullptr : FValues.data(); }

    /// A new token cell for one long-data binding; its address is what the driver hands back.
    TMParam** AddToken();
    /// The position of a token in the token list (searched from the end), -1 when absent.
    int TokenIndex(const void* token) const;
    int TokenCount() const { return int(FTokens.size()); }

    // Errors name the parameter.
    void SetNull(int row);
    void SetLongDataLength(int row, int length);
    /// Sent with its length. A text longer than the element goes at execution from a one-row
    /// buffer (Overflow holds it) and raises EMDataError 352 in an array. A text holding a NUL
    /// raises EMDataError 353 when the driver would end it there (into a character column).
    void SetString(int row, const AnsiString& value);
    void SetInteger(int row, int value);
    /// Of the integer class: the 64-bit value whole for a bigint, else as an int32 (351 outside
    /// its range).
    void SetInt64(int row, int64_t value);
    void SetFloat(int row, double value);
    /// Into an integer or a bigint: truncated toward zero; outside its range EMDataError 351.
    /// Into a numeric: its text with the column's decimals; 468 when the column cannot hold it.
    void SetExtended(int row, long double value);
    /// Outside years 1..9999 EMDataError 372.
    void SetDateTime(int row, TDateTime value);
    /// Into a numeric or decimal: a plain number text ([sign] digits [separator digits]) digit
    /// for digit, a decimal comma as a point; 468 when the column cannot hold its digits. False,
    /// changing nothing, for a text of another form.
    bool SetNumericText(int row, const AnsiString& value);

    /// Whether the buffer holds a bigint.
    bool IsBigint() const { return FLayout.Bigint; }
    /// Whether the buffer holds a numeric or decimal.
    bool IsNumeric() const { return FLayout.Numeric; }
    /// The text row 0 sends at execution, when its indicator asks for it; else null.
    const AnsiString* Overflow() const { return FHasOverflow ? &FOverflow : nullptr; }

private:
    /// A number text in its element; 468 when it is longer or has more integer digits than the
    /// column holds.
    void SetNumberText(int row, const AnsiString& text);
    /// The parameter's name, for an error.
    AnsiString ParamName() const;

    bool FLongData;
    bool FHasDefinition = false;
    bool FRefusesNul = false; // a NUL would cut the text: refused
    uint8_t FTypeClass = 0; // the layout's kind of C value, worked out once for every row's setter
    bool FHasOverflow = false;
    AnsiString FOverflow; // a text longer than the element, sent at execution
    int FRows;
    TMOdbcTypeLayout FLayout;
    std::vector<std::unique_ptr<TMParam*>> FTokens; // one cell per long-data binding
    std::vector<uint8_t> FValues;
    std::vector<TMOdbcLen> FIndicators;
};

/// Frees every buffer, then gives each parameter of the used list a buffer of `rows` rows: 457
/// for a parameter without a definition, 450 for long data with more than one row or without a
/// handler. Nothing for null params. `textEndsAtNul`: the link's driver cuts a text at a NUL
/// (TMOdbcLink::TextEndsAtNul), so the buffers refuse such texts.
void OdbcCreateParamBuffers(TMParams* params, TJuvListOfIntegers* used, int rows, bool longDataHandlerPresent,
                            bool textEndsAtNul = false);
/// Binds entry i of the used list as parameter i + 1 of the statement; 462 on failure.
void OdbcBindParamBuffers(TMParams* params, TJuvListOfIntegers* used, void* statement);
/// Writes every bound parameter's current value (its value field's, when bound) into `row`.
void OdbcCopyParamRow(TMParams* params, int row);
/// Serves one data-at-execution request of the statement (a long-data parameter, or a text too
/// long for its element) and returns the driver's result; SQL_NEED_DATA (99) means: call again.
/// 449 when the driver refuses a portion.
int16_t OdbcPutLongData(TMParams* params, void* statement, const TMParamGetLongDataEvent& handler);

// --- Parameter type discovery ------------------------------------------------------------------
//
// Each used parameter takes the definition of the table column its TypeField names, in the
// table of its TypeTable (or the statement's default table). Each table is described once.

class TMOdbcLink;

/// How the link learns parameter types: the SQLColumns catalog, or a select of the named columns
/// (all rows, "top 0", "limit 0"); the select forms fetch no row.
enum TMOdbcParamDefinitionMethod {
    pardefmetSQLColumns,
    pardefmetSelect,
    pardefmetSelectTop0,
    pardefmetSelectLimit0,
};

/// Gives each used parameter without a definition the definition of its column, describing
/// every table once: 451 a parameter without a table, 452 without a type field, and the errors
/// of OdbcDescribeTableParams. Nothing for null params.
void OdbcResolveParamDefs(TMParams* params, TMOdbcLink* link, TJuvListOfIntegers* used,
                          const AnsiString& defaultTable);
/// Describes `table` with the link's ParamDefMethod and gives each parameter of `indexes` whose
/// type field names a column of the result a new definition. Table and column names go into
/// a describing select only as identifiers: a table name that is none raises 451, a type field
/// that is none 452.
void OdbcDescribeTableParams(TMParams* params, TMOdbcLink* link, TJuvSetOfIntegers* indexes,
                             const AnsiString& table);
