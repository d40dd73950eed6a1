/*
 * Works out how each SQL type is stored in memory and moves values between the program and the
 * ODBC driver in that form. TMOdbcTypeLayout::Of picks the layout, and the column and parameter
 * buffers size their arrays from it once, since the driver keeps pointers into them. Incoming
 * values land in the bound column arrays and are read there, or copied by CopyBlock and CopyRow
 * into other arrays that the same layout can read. Outgoing values pass from setter to setter
 * until the one matching the parameter's class stores the element. Element and indicator belong
 * together: the indicator tells null, length or data at execution.
 */
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/MOdbcFDt.h"
#include "lib/odbc/OdbcValues_p.h"
#include "platform/rtl/RtlText.h"

// The driver writes indicators straight into arrays of TMOdbcLen and timestamps straight into
// TMOdbcTimestamp elements. The header declares both without <sql.h>, so a platform where the
// sizes differ has to fail here rather than corrupt rows.
static_assert(std::is_same_v<TMOdbcLen, SQLLEN>);
static_assert(SQL_NULL_DATA == -1); // TMOdbcTypeLayout::IsNull
static_assert(sizeof(TMOdbcTimestamp) == sizeof(SQL_TIMESTAMP_STRUCT));

namespace {

// tcNone must stay 0: it is the default of Class and FTypeClass, so a parameter buffer without a
// definition falls into the tcNone branch of each switch.
enum TTypeClass { tcNone, tcText, tcInteger, tcFloat, tcDateTime };
// Of stores these enum values in Class, while the inline reads of the header compare Class with
// their own constants. Reordering the enum alone would send values down the wrong inline path.
static_assert(tcText == TMOdbcTypeLayout::kTextClass && tcInteger == TMOdbcTypeLayout::kIntegerClass
              && tcFloat == TMOdbcTypeLayout::kFloatClass);

TTypeClass ClassOf(int16_t t)
{
    switch (t) {
    case SQL_CHAR: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case SQL_GUID: case -150:
        return tcText;
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT: case SQL_BIT:
        return tcInteger;
    case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
        return tcFloat;
    case 9: case 10: case 11: case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP:
        return tcDateTime;
    default:
        return tcNone;
    }
}

// Binary kinds differ from other text in two ways: as character data each byte takes two hex
// digits, which doubles the element, and a NUL check does not apply to them.
bool IsBinary(int16_t t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// The conversion error of a parameter text that an array element cannot hold.
constexpr int kParamTextTooLong = 352;
// The conversion error of a parameter text holding a NUL that the driver would end it at.
constexpr int kParamTextWithNul = 353;

// The value error of a column or parameter.
[[noreturn]] void RaiseValueError(const AnsiString& name) { throw EMOdbcError::Create(468, 0, name); }

// The most significant digits a double and an extended give back as they were read.
constexpr int kDoubleDigits = 15;
constexpr int kExtendedDigits = 18;

// The element of a time column read as text: "hh:mm:ss.fffffffff" and room to spare.
constexpr int kTimeTextLength = 32;

// The time of day of a text "hh:mm:ss[.fraction]", after a date when one comes first; 0 when
// the text is none or a part fails its test. The fraction counts to the millisecond, cut.
TDateTime TimeOfText(std::string_view text)
{
    // Cuts at the last blank, so "2024-05-06 12:34:56" leaves "12:34:56", and a text without a
    // blank is taken whole.
    if (const size_t blank = text.rfind(' '); blank != std::string_view::npos)
        text.remove_prefix(blank + 1);
    int part[3] = { 0, 0, 0 };
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && (i >= text.size() || text[i++] != ':'))
            return 0;
        const size_t from = i;
        // Takes one or two digits per part. A third digit is left standing and then fails the test
        // for ':' or the end test below, so "123:00:00" gives 0.
        while (i < text.size() && i - from < 2 && text[i] >= '0' && text[i] <= '9')
            part[k] = part[k] * 10 + (text[i++] - '0');
        if (i == from)
            return 0;
    }
    int ms = 0;
    if (i < text.size() && text[i] == '.') {
        int scale = 100;
        // The scale runs 100, 10, 1 and then stays 0, so later digits are consumed without adding
        // anything: ".5678" gives 500 + 60 + 7 + 0 = 567 ms, and ".5" gives 500.
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            ms += (text[i] - '0') * scale;
    }
    // The whole text must have been consumed. A trailing character, such as a zone letter, makes
    // the result 0 instead of a time read from half the text.
    if (i != text.size() || part[0] > 23 || part[1] > 59 || part[2] > 59)
        return 0;
    return EncodeTime(part[0], part[1], part[2], ms);
}

// Copied rather than cast, because the elements live in a plain byte array that promises no int64
// alignment.
int64_t Int64At(const uint8_t* e)
{
    int64_t v;
    std::memcpy(&v, e, 8);
    return v;
}

} // namespace

// --- layout ------------------------------------------------------------------------------------

bool TMOdbcTypeLayout::IsSupported(int16_t sqlType) { return ClassOf(sqlType) != tcNone; }

// Builds the layout shared by columns and parameters. Both the driver's view (CType,
// ElementLength) and the program's view (ElementSize, FieldKind) come from here, so a new SQL type
// needs an entry in ClassOf first and then fitting values in its branch.
TMOdbcTypeLayout TMOdbcTypeLayout::Of(int16_t sqlType, int32_t columnSize, int16_t decimalDigits)
{
    TMOdbcTypeLayout l;
    l.SQLType = sqlType;
    l.DecimalDigits = decimalDigits;
    // A varchar of 4000 gets 255 here, and a negative size gets 0. A longer column value is then
    // noticed through its indicator when read.
    l.BoundSize = std::clamp(columnSize, 0, 255);
    l.Class = uint8_t(ClassOf(sqlType));
    switch (TTypeClass(l.Class)) {
    case tcText: {
        l.CType = SQL_C_CHAR;
        l.Numeric = sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL;
        // A text column of size 0 has no size the driver knows (SQLite's catalogue says so of
        // every "text" column): it is bound with the most a bound text holds.
        if (!l.Numeric && columnSize == 0)
            l.BoundSize = 255;
        const int n = l.BoundSize;
        // The room beyond the digits of a numeric is for sign, point and NUL: size 5 with 2
        // decimals gives 8 bytes, just enough for "-123.45" and its NUL. A binary of size 10 gets
        // 22 bytes for its 20 hex digits, and a varchar of size 10 gets 11.
        l.ElementLength = l.Numeric ? n + 3 : IsBinary(sqlType) ? 2 * n + 2 : n + 1;
        // Must equal ElementLength for text: with column-wise binding the driver places rows
        // ElementLength bytes apart, while the reads and setters step by ElementSize.
        l.ElementSize = l.ElementLength;
        // A numeric of 9 digits without decimals is at most 999999999 and fits an int32. One of 10
        // digits might not, so it becomes a floating field, and from 16 digits on it stays text.
        if (!l.Numeric)
            l.FieldKind = mftString;
        else if (decimalDigits < 1 && n < 10)
            l.FieldKind = mftInteger;
        else if (n > kDoubleDigits) // more digits than a double holds: the text itself
            l.FieldKind = mftString;
        else
            l.FieldKind = mftFloat;
        break;
    }
    // ElementLength stays 0 for this class and the two below, because the driver takes the size of
    // a fixed-length C type from the type itself.
    case tcInteger:
        l.Bigint = sqlType == SQL_BIGINT;
        l.CType = l.Bigint ? SQL_C_SBIGINT : SQL_C_SLONG;
        l.ElementSize = l.Bigint ? 8 : 4;
        // The extended's 64-bit mantissa holds every bigint; an int32 would not.
        l.FieldKind = l.Bigint ? mftExtended : mftInteger;
        break;
    case tcFloat:
        l.CType = SQL_C_DOUBLE;
        l.ElementSize = 8;
        l.FieldKind = mftFloat;
        break;
    case tcDateTime:
        l.CType = SQL_C_TIMESTAMP;
        l.ElementSize = 16;
        l.FieldKind = mftDateTime;
        // The size of the text the structure stands for, not the catalogue's (SQLite reports 3
        // for a timestamp and then writes minutes): "yyyy-mm-dd" for a date, else the whole
        // "yyyy-mm-dd hh:mm:ss.fff" with the milliseconds the structure carries; the SQLite
        // driver writes a time as that text too and cuts it to a smaller size.
        if (sqlType == 9 || sqlType == SQL_TYPE_DATE) {
            l.BoundSize = 10;
            l.DecimalDigits = 0;
        } else {
            l.BoundSize = 23;
            l.DecimalDigits = 3;
        }
        break;
    case tcNone:
        throw EMOdbcError::Create(413, 0);
    }
    return l;
}

void TMOdbcTypeLayout::RaiseValueError() const { ::RaiseValueError(Name); }

// The slower path behind GetString: nulls, cut texts, times held as text, and the classes that
// must be converted. A null gives an empty text in each class.
AnsiString TMOdbcTypeLayout::ReadString(const TMOdbcLen* indicators, const uint8_t* values, int row) const
{
    const SQLLEN ind = indicators[row];
    // Has to come before the switch: the class is still date/time, but the element holds
    // characters. The result is the compressed date-time form, not the driver's own text.
    if (TimeText)
        return ind == SQL_NULL_DATA ? AnsiString()
                                    : TdtTools(GetDateTime(values, row)).ToString(fmtDateTimeCompressed);
    switch (TTypeClass(Class)) {
    case tcText: {
        const char* text = reinterpret_cast<const char*>(values + size_t(row) * size_t(ElementSize));
        const SQLLEN max = ElementLength - 1;
        // When the driver cuts a text, the indicator still gives the full length, or SQL_NO_TOTAL
        // when it is unknown. With an element of 256 bytes, 255 is the longest length accepted and
        // 256 raises.
        if (ind == SQL_NO_TOTAL || ind > max)
            RaiseValueError();
        if (ind < 0)
            return "";
        return AnsiString(text, size_t(ind));
    }
    case tcInteger:
        if (ind == SQL_NULL_DATA)
            return AnsiString();
        if (Bigint)
            return IntToStr(Int64At(values + size_t(row) * 8));
        return IntToStr(GetInteger(indicators, values, row));
    case tcFloat:
        return ind == SQL_NULL_DATA ? AnsiString() : TfTools(GetFloat(indicators, values, row)).ToDBField(0, 12);
    case tcDateTime:
        return ind == SQL_NULL_DATA ? AnsiString()
                                    : TdtTools(GetDateTime(values, row)).ToString(fmtDateTimeCompressed);
    case tcNone:
        break;
    }
    return "";
}

// Fixed-size elements are read without looking at the indicator, so a null is not told apart from
// a value here; IsNull answers that.
int TMOdbcTypeLayout::ReadInteger(const TMOdbcLen* indicators, const uint8_t* values, int row) const
{
    const uint8_t* e = values + size_t(row) * size_t(ElementSize);
    int v = 0;
    switch (TTypeClass(Class)) {
    case tcText: {
        const AnsiString text = GetString(indicators, values, row);
        if (!Numeric)
            return StrToIntDef(text, 0);
        const odbc_detail::TNumberDigits d = odbc_detail::CountNumberDigits(text);
        if (!d.Plain)
            return 0;
        // Digits past the point, or more than an int holds, would be lost.
        if (d.Significant > d.Integer || !TryStrToInt(Trim(text.substr(0, text.find_first_of(".,"))), v))
            RaiseValueError();
        return v;
    }
    case tcInteger: {
        if (Bigint) {
            const int64_t b = Int64At(e);
            if (b < std::numeric_limits<int32_t>::min() || b > std::numeric_limits<int32_t>::max())
                RaiseValueError();
            return int(b);
        }
        int32_t i;
        std::memcpy(&i, e, 4);
        return i;
    }
    case tcFloat:
        if (!odbc_detail::TryTruncToInt(GetFloat(indicators, values, row), v))
            RaiseValueError();
        return v;
    case tcDateTime:
        odbc_detail::TryTruncToInt(GetDateTime(values, row), v); // days 1..9999 years always fit
        return v;
    case tcNone:
        break;
    }
    return 0;
}

double TMOdbcTypeLayout::ReadFloat(const TMOdbcLen* indicators, const uint8_t* values, int row) const
{
    const uint8_t* e = values + size_t(row) * size_t(ElementSize);
    switch (TTypeClass(Class)) {
    case tcText: {
        const AnsiString text = GetString(indicators, values, row);
        // The digits are counted on the text before conversion, since afterwards the double no
        // longer shows that it was rounded. The limit is 15 here and 18 in GetExtended, so a
        // numeric of 17 digits raises here but reads there.
        if (Numeric && odbc_detail::CountNumberDigits(text).Significant > kDoubleDigits)
            RaiseValueError();
        return TfTools::FromDBField(text).Value();
    }
    case tcInteger:
        return Bigint ? double(Int64At(e)) : GetInteger(indicators, values, row);
    case tcFloat: {
        double v;
        std::memcpy(&v, e, 8);
        return v;
    }
    case tcDateTime:
        return GetDateTime(values, row);
    case tcNone:
        break;
    }
    return 0;
}

long double TMOdbcTypeLayout::GetExtended(const TMOdbcLen* indicators, const uint8_t* values, int row) const
{
    if (Class == tcText) {
        const AnsiString text = GetString(indicators, values, row);
        if (Numeric && odbc_detail::CountNumberDigits(text).Significant > kExtendedDigits)
            RaiseValueError();
        return TxfTools::FromDBField(text).Value();
    }
    // Must be tested before the fall to GetFloat, which goes through a double: 9007199254740993
    // would come back as 9007199254740992.
    if (Bigint) // the 64-bit mantissa holds every bigint
        return (long double)Int64At(values + size_t(row) * 8);
    return GetFloat(indicators, values, row);
}

TDateTime TMOdbcTypeLayout::GetDateTime(const uint8_t* values, int row) const
{
    if (Class != tcDateTime)
        return 0;
    // The 32-byte text element must not be copied into the timestamp structure. The length search
    // stops at ElementSize, so an element without a NUL cannot lead the read into the next row.
    if (TimeText) {
        const char* text = reinterpret_cast<const char*>(values + size_t(row) * size_t(ElementSize));
        return TimeOfText(std::string_view(text, strnlen(text, size_t(ElementSize))));
    }
    TMOdbcTimestamp ts;
    std::memcpy(&ts, values + size_t(row) * size_t(ElementSize), sizeof ts);
    TDateTime date = 0, time = 0;
    // The SQL type decides which half of the structure counts: a date ignores the time fields, a
    // time ignores the date fields, a timestamp uses both. Each half is tested separately, so an
    // impossible date leaves a valid time in place and the other way round.
    const int t = SQLType;
    if ((t == 9 || t == 11 || t == SQL_TYPE_DATE || t == SQL_TYPE_TIMESTAMP) && ts.Year > 0 && ts.Month >= 1
        && ts.Month <= 12 && ts.Day >= 1 && ts.Day <= 31) {
        TDateTime d;
        if (TryEncodeDate(ts.Year, ts.Month, ts.Day, d)) // 31 February adds nothing
            date = d;
    }
    // Nanoseconds are cut to whole milliseconds: a fraction of 123456789 gives 123.
    if ((t == 10 || t == 11 || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP) && ts.Hour <= 23 && ts.Minute <= 59
        && ts.Second <= 59 && ts.Fraction <= 999999999u)
        time = EncodeTime(ts.Hour, ts.Minute, ts.Second, int(ts.Fraction / 1000000u));
    // Before 1899-12-30 the time counts away from the (negative) date, as a value decodes.
    return ComposeDateTime(date, time);
}

// --- TMOdbcFieldData ---------------------------------------------------------------------------

TMOdbcFieldData::TMOdbcFieldData(const AnsiString& name, int rows, int16_t decimalDigits, int32_t columnSize,
                                 int16_t sqlType)
    : FName(name), FColumnSize(columnSize), FRows(std::max(rows, 1)),
      FLayout(TMOdbcTypeLayout::Of(sqlType, columnSize, decimalDigits)), FIndicators(size_t(FRows), SQL_NULL_DATA)
{
    FLayout.Name = name;
    // Only result columns switch to text; a time parameter keeps the timestamp structure from Of.
    // The switch must come before the array is sized, because the element grows from 16 to 32
    // bytes.
    if (sqlType == 10 || sqlType == SQL_TYPE_TIME) {
        FLayout.TimeText = true;
        FLayout.CType = SQL_C_CHAR;
        FLayout.ElementLength = FLayout.ElementSize = kTimeTextLength;
    }
    FValues.resize(size_t(FRows) * size_t(FLayout.ElementSize));
}

void TMOdbcFieldData::Bind(void* statement, int column)
{
    // The driver keeps these addresses and writes to them at each fetch. The vectors are not
    // resized after construction, and this object must live as long as the column stays bound.
    SQLRETURN rc = SQLBindCol(statement, SQLUSMALLINT(column), FLayout.CType, FValues.data(), FLayout.ElementLength,
                              FIndicators.data());
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        EMOdbcError::GenerateOdbcDriverErrors(420, rc, SQL_HANDLE_STMT, statement);
}

// The target arrays need room for Rows() elements, and must be read with this same layout,
// including its text form of a time.
void TMOdbcFieldData::CopyBlock(TMOdbcLen* indicatorsOut, uint8_t* valuesOut) const
{
    std::memcpy(indicatorsOut, FIndicators.data(), FIndicators.size() * sizeof(TMOdbcLen));
    std::memcpy(valuesOut, FValues.data(), FValues.size());
}

void TMOdbcFieldData::CopyRow(TMOdbcLen* indicatorsOut, uint8_t* valuesOut, int row) const
{
    indicatorsOut[row] = FIndicators[0];
    std::memcpy(valuesOut + size_t(row) * size_t(FLayout.ElementSize), FValues.data(), size_t(FLayout.ElementSize));
}

// --- TMOdbcParamDef ----------------------------------------------------------------------------

TMOdbcParamDef::TMOdbcParamDef(TMParam* param, int16_t decimalDigits, int32_t columnSize, int16_t sqlType)
    : TMCustomParamDef(param), FSQLType(sqlType), FColumnSize(std::max(columnSize, 0)), FDecimalDigits(decimalDigits)
{
}

// --- TMOdbcParamBuf ----------------------------------------------------------------------------

TMOdbcParamBuf::TMOdbcParamBuf(TMParam* param, bool longData, int rows, bool textEndsAtNul)
    : TMCustomParamBuf(param), FLongData(longData), FRows(std::max(rows, 1)), FIndicators(size_t(FRows), SQL_NULL_DATA)
{
    // Without an ODBC definition the value array stays empty and the setters for values return
    // without effect. Indicators exist in any case and start as null, so a row that is never set
    // is sent as NULL.
    auto* def = param ? dynamic_cast<TMOdbcParamDef*>(param->ParamDef()) : nullptr;
    if (def) {
        FHasDefinition = true;
        FLayout = def->Layout();
        FLayout.Name = param->Name();
        FTypeClass = FLayout.Class;
        // Bytes for a binary column travel as they are; a character text is what gets cut.
        FRefusesNul = textEndsAtNul && FTypeClass == tcText && !IsBinary(FLayout.SQLType);
        // A long-data buffer has a layout but no array. The setters test for the empty array
        // first, so they cannot write through a missing element.
        if (!longData)
            FValues.assign(size_t(FRows) * size_t(FLayout.ElementSize), 0);
    }
}

TMParam** TMOdbcParamBuf::AddToken()
{
    // Each cell is allocated on its own so that its address survives growth of the vector: the
    // driver holds that address as the token.
    FTokens.push_back(std::make_unique<TMParam*>(Param()));
    return FTokens.back().get();
}

int TMOdbcParamBuf::TokenIndex(const void* token) const
{
    for (int i = int(FTokens.size()) - 1; i >= 0; --i)
        if (FTokens[size_t(i)].get() == token)
            return i;
    return -1;
}

void TMOdbcParamBuf::SetNull(int row) { FIndicators[size_t(row)] = SQL_NULL_DATA; }

// The macro encodes the length as a negative number, -length - 100, so 300 becomes -400. That
// keeps it apart from a plain length and from SQL_NULL_DATA.
void TMOdbcParamBuf::SetLongDataLength(int row, int length) { FIndicators[size_t(row)] = SQL_LEN_DATA_AT_EXEC(length); }

AnsiString TMOdbcParamBuf::ParamName() const { return Param() ? Param()->Name() : AnsiString(); }

void TMOdbcParamBuf::SetString(int row, const AnsiString& value)
{
    if (FValues.empty())
        return;
    switch (TTypeClass(FTypeClass)) {
    case tcText: {
        if (FRefusesNul && value.find('\0') != AnsiString::npos)
            throw EMDataError::Create(kParamTextWithNul, ParamName());
        char* e = reinterpret_cast<char*>(FValues.data() + size_t(row) * size_t(FLayout.ElementSize));
        const size_t room = size_t(std::max(FLayout.ElementLength - 1, 0));
        // For a varchar of 50 the element has 51 bytes and room is 50, so a text of 51 characters
        // takes this branch. Its indicator becomes -151. In an array there is only one overflow
        // text for all rows, so it raises 352 instead.
        if (value.size() > room) {
            // The statement runs once per buffer: the whole text goes at execution, the driver
            // asking for it with the address of row 0 (OdbcPutLongData).
            if (FRows != 1 || value.size() > size_t(std::numeric_limits<int>::max()))
                throw EMDataError::Create(kParamTextTooLong, ParamName());
            FOverflow = value;
            FHasOverflow = true;
            e[0] = '\0';
            FIndicators[size_t(row)] = SQL_LEN_DATA_AT_EXEC(SQLLEN(value.size()));
            break;
        }
        std::memcpy(e, value.data(), value.size());
        e[value.size()] = '\0';
        // The length, not the NUL: a NUL inside the text is sent as the byte it is.
        FIndicators[size_t(row)] = SQLLEN(value.size());
        // A buffer is refilled between executions, so the long text of an earlier one must go.
        // SetNull does not clear it, which is why Overflow counts only together with an indicator
        // that asks for data.
        FHasOverflow = false;
        FOverflow.clear();
        break;
    }
    case tcInteger:
        SetInteger(row, StrToIntDef(Trim(value), 0));
        break;
    case tcFloat:
        SetFloat(row, TfTools::FromDBField(value).Value());
        break;
    case tcDateTime:
        SetDateTime(row, 0);
        break;
    case tcNone:
        break;
    }
}

void TMOdbcParamBuf::SetNumberText(int row, const AnsiString& text)
{
    // The length test alone is not enough: for size 5 with 2 decimals, "1234.5" fits the 7
    // characters but has 4 integer digits where the column has 3, and raises 468. A column size of
    // 0 skips the digit test.
    const int integerRoom = FLayout.BoundSize - std::max<int>(FLayout.DecimalDigits, 0);
    if (text.size() > size_t(std::max(FLayout.ElementLength - 1, 0))
        || (FLayout.BoundSize > 0 && odbc_detail::CountNumberDigits(text).Integer > integerRoom))
        RaiseValueError(ParamName());
    char* e = reinterpret_cast<char*>(FValues.data() + size_t(row) * size_t(FLayout.ElementSize));
    std::memcpy(e, text.data(), text.size());
    e[text.size()] = '\0';
    FIndicators[size_t(row)] = SQLLEN(text.size());
}

bool TMOdbcParamBuf::SetNumericText(int row, const AnsiString& value)
{
    // All refusals come before the first write, so on false the caller can still convert the value
    // another way.
    if (FValues.empty() || !FLayout.Numeric || !odbc_detail::CountNumberDigits(value).Plain)
        return false;
    AnsiString text = Trim(value);
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    // A plain number has at most one separator, so replacing each comma cannot produce a second
    // point: "+12,50" is sent as "12.50".
    std::replace(text.begin(), text.end(), ',', '.');
    SetNumberText(row, text);
    return true;
}

void TMOdbcParamBuf::SetInteger(int row, int value)
{
    if (FValues.empty())
        return;
    switch (TTypeClass(FTypeClass)) {
    case tcText:
        // SetNumberText checks the integer digits, which SetString does not: 1234 for a numeric of
        // size 5 with 2 decimals raises here instead of being sent on.
        if (FLayout.Numeric)
            SetNumberText(row, IntToStr(value));
        else
            SetString(row, IntToStr(value));
        break;
    case tcInteger:
        SetInt64(row, value);
        break;
    case tcFloat:
        SetFloat(row, value);
        break;
    case tcDateTime:
        SetDateTime(row, value);
        break;
    case tcNone:
        break;
    }
}

void TMOdbcParamBuf::SetInt64(int row, int64_t value)
{
    // For another class this does nothing and leaves the old indicator, so the caller has to
    // choose another setter there.
    if (FValues.empty() || FTypeClass != tcInteger)
        return;
    uint8_t* e = FValues.data() + size_t(row) * size_t(FLayout.ElementSize);
    if (FLayout.Bigint) {
        std::memcpy(e, &value, 8);
    } else {
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            throw EMDataError::Create(351, ParamName());
        const int32_t v = int32_t(value);
        std::memcpy(e, &v, 4);
    }
    // For a fixed-length C type the driver ignores the length; any value that is not null or data
    // at execution will do, and 0 replaces an earlier null.
    FIndicators[size_t(row)] = 0;
}

void TMOdbcParamBuf::SetFloat(int row, double value)
{
    if (FValues.empty())
        return;
    // Handling its own class here ends the calls between the setters: SetExtended comes back to
    // SetFloat only for tcFloat, and SetDateTime and SetExtended split the date/time class in the
    // same way.
    if (FTypeClass == tcFloat) {
        std::memcpy(FValues.data() + size_t(row) * size_t(FLayout.ElementSize), &value, 8);
        FIndicators[size_t(row)] = 0;
        return;
    }
    SetExtended(row, value);
}

void TMOdbcParamBuf::SetExtended(int row, long double value)
{
    if (FValues.empty())
        return;
    switch (TTypeClass(FTypeClass)) {
    case tcText: {
        const int d = std::min(std::max<int>(FLayout.DecimalDigits, 0), 12);
        // An infinity or NaN has no digits to send, so it is refused before the conversion to
        // text.
        if (FLayout.Numeric && !std::isfinite(value))
            RaiseValueError(ParamName());
        AnsiString text = TxfTools(value).ToDBField(d > 0 ? 1 : 0, FLayout.Numeric ? d : 12);
        if (FLayout.Numeric)
            SetNumberText(row, text);
        else
            SetString(row, text);
        break;
    }
    case tcInteger: {
        // -2^63 <= value < 2^63 truncates into the int64; anything else is no bigint, and an
        // int32 takes only its own range.
        const long double t = std::trunc(value);
        // Written as a negated range so that NaN, which fails both comparisons, raises too;
        // casting it or a larger number to int64 would be undefined. For an int32 column
        // 2147483647.9 truncates and is stored, while 2147483648 passes here and raises 351 in
        // SetInt64.
        if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L))
            throw EMDataError::Create(351, ParamName());
        SetInt64(row, int64_t(t));
        break;
    }
    case tcFloat:
        SetFloat(row, double(value));
        break;
    case tcDateTime:
        SetDateTime(row, double(value));
        break;
    case tcNone:
        break;
    }
}

void TMOdbcParamBuf::SetDateTime(int row, TDateTime value)
{
    if (FValues.empty())
        return;
    // A date-time for another class goes as its day number: 45418.5 is stored as 45418 in an
    // integer column and as 45418.5 in a floating one.
    if (FTypeClass != tcDateTime) {
        SetExtended(row, value);
        return;
    }
    const TSystemTime t = DecodeDateTime(value);
    if (t.Year == 0) // outside years 1..9999: no date the structure can carry
        throw EMDataError::Create(372, ParamName());
    // The structure counts nanoseconds, so 789 ms becomes 789000000. The highest value, 999 ms,
    // gives 999000000 and fits the 32-bit field.
    TMOdbcTimestamp ts { int16_t(t.Year),   uint16_t(t.Month),  uint16_t(t.Day), uint16_t(t.Hour),
                         uint16_t(t.Minute), uint16_t(t.Second), uint32_t(t.Millisecond) * 1000000u };
    std::memcpy(FValues.data() + size_t(row) * size_t(FLayout.ElementSize), &ts, sizeof ts);
    FIndicators[size_t(row)] = 0;
}
