/*
 * Checks how ODBC types become memory elements and how values travel through them in both
 * directions. The first tests need no database: they fill column elements by hand and read them
 * through TMOdbcFieldData, or write through TMOdbcParamBuf and inspect the raw bytes and
 * indicators. A parameter needs its definition before its buffer can be made, and its current
 * value reaches the buffer when the row is copied. The OdbcSqlite tests run the full sequence of
 * creating, binding, copying, executing and sending long data against the SQLite driver.
 */
#include "lib/odbc/MOdbcFDt.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/lib/odbc/OdbcTestDb.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "platform/rtl/RtlDateTime.h"

namespace {

// Catches the ODBC error class alone and gives 0 when nothing is raised. Use it where the code is
// enough; OdbcError and DataError below also compare the column or parameter named by the error.
int OdbcErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// "code:argument" of the ODBC error `f` raises, "" when none.
std::string OdbcError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return std::to_string(e.GetErrorCode()) + ":" + e.GetArgument();
    }
    return "";
}

// "code:argument" of the data error `f` raises, "" when none.
std::string DataError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return std::to_string(e.GetErrorCode()) + ":" + e.GetArgument();
    }
    return "";
}

// One row of the layout table: the type, size and digits go in, the field kind and element length
// are expected out. The label becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct KindCase {
    const char* label;
    int16_t type;
    int32_t size;
    int16_t digits;
    TMFieldType kind;
    int32_t elementLength;
};

class TMOdbcTypeLayoutKinds : public testing::TestWithParam<KindCase> { };

TEST_P(TMOdbcTypeLayoutKinds, KindAndElementFollowTypeSizeAndDigits)
{
    const KindCase& c = GetParam();
    TMOdbcTypeLayout l = TMOdbcTypeLayout::Of(c.type, c.size, c.digits);
    EXPECT_EQ(l.FieldKind, c.kind);
    EXPECT_EQ(l.ElementLength, c.elementLength);
}

// Text takes its size plus a terminator, with the size cut to 255: 1000 gives 256. Exact numerics
// are held as text of size + 3 bytes, so 9 gives 12 and 38 gives 41. Binary is held as hex, two
// characters a byte: 10 bytes give 22. In these rows an exact numeric is an integer at size 9, a
// float at 12 and 15, and a string from 16 on. An element length of 0 goes with the kinds that are
// not held as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMOdbcTypeLayoutKinds,
    testing::Values(KindCase { "VarcharCutTo255", SQL_VARCHAR, 1000, 0, mftString, 256 },
                    KindCase { "TextOfUnknownSize", SQL_LONGVARCHAR, 0, 0, mftString, 256 },
                    KindCase { "NumericOfUnknownSize", SQL_NUMERIC, 0, 0, mftInteger, 3 },
                    KindCase { "Numeric9_0", SQL_NUMERIC, 9, 0, mftInteger, 12 },
                    KindCase { "Numeric12_0", SQL_NUMERIC, 12, 0, mftFloat, 15 },
                    KindCase { "Decimal15_2", SQL_DECIMAL, 15, 2, mftFloat, 18 },
                    KindCase { "Numeric16_0", SQL_NUMERIC, 16, 0, mftString, 19 },
                    KindCase { "Numeric38_10", SQL_NUMERIC, 38, 10, mftString, 41 },
                    KindCase { "BinaryAsHex", SQL_VARBINARY, 10, 0, mftString, 22 },
                    KindCase { "Bigint", SQL_BIGINT, 19, 0, mftExtended, 0 },
                    KindCase { "Double", SQL_DOUBLE, 15, 0, mftFloat, 0 },
                    KindCase { "OldTimestamp", 11, 23, 3, mftDateTime, 0 }),
    [](const testing::TestParamInfo<KindCase>& i) { return std::string(i.param.label); });

TEST(TMOdbcTypeLayout, UnsupportedTypeRaises413)
{
    EXPECT_EQ(OdbcErrorCode([] { TMOdbcTypeLayout::Of(SQL_INTERVAL_DAY, 4, 0); }), 413);
    // The constructors of field data and parameter definitions take digits before size, while
    // TMOdbcTypeLayout::Of takes size before digits. Swapped arguments would still compile.
    EXPECT_EQ(OdbcErrorCode([] { TMOdbcFieldData("x", 20, 0, 4, 12345); }), 413);
    TMOdbcParamDef def(nullptr, 0, -5, 12345); // raises only when its layout is needed
    // The negative size -5 given above reads back as 0, and asking for it does not touch the
    // unsupported type.
    EXPECT_EQ(def.ColumnSize(), 0);
    EXPECT_EQ(OdbcErrorCode([&] { def.CType(); }), 413);
}

TEST(TMOdbcFieldData, ReadsStringsByIndicator)
{
    TMOdbcFieldData f("S", 3, 0, 5, SQL_VARCHAR);
    std::memcpy(f.Values(), "abcde", 6);
    // Size 5 makes elements of 6 bytes, terminator included, so row 1 starts at offset 6. The
    // literal is padded to fill exactly one element.
    std::memcpy(f.Values() + 6, "xyz\0\0", 6);
    f.Indicators()[0] = 5;
    f.Indicators()[1] = 3;
    // The bytes of row 2 are left unwritten: the indicator alone makes the value null, and a null
    // reads as an empty text.
    f.Indicators()[2] = SQL_NULL_DATA;
    EXPECT_EQ(f.GetString(0), "abcde");
    EXPECT_EQ(f.GetString(1), "xyz");
    EXPECT_TRUE(f.IsNull(2));
    EXPECT_EQ(f.GetString(2), "");
    // A value the driver had to cut to the element says so instead of reading short.
    f.Indicators()[0] = 40;
    f.Indicators()[1] = SQL_NO_TOTAL;
    EXPECT_EQ(OdbcError([&] { f.GetString(0); }), "468:S");
    EXPECT_EQ(OdbcError([&] { f.GetString(1); }), "468:S");
}

TEST(TMOdbcFieldData, DateTimeTakesOnlyValidPartsOfItsType)
{
    // Puts a timestamp structure into row 0 as a driver would, with its 16 bytes as the indicator.
    auto put = [](TMOdbcFieldData& f, TMOdbcTimestamp ts) {
        std::memcpy(f.Values(), &ts, sizeof ts);
        f.Indicators()[0] = 16;
    };
    TMOdbcFieldData stamp("T", 1, 0, 23, SQL_TYPE_TIMESTAMP);
    // Month 0 makes the date invalid, so just the time is kept. The fraction is in nanoseconds:
    // 500000000 is 500 ms.
    put(stamp, { 2024, 0, 5, 6, 30, 0, 500000000 });
    EXPECT_DOUBLE_EQ(stamp.GetDateTime(0), EncodeTime(6, 30, 0, 500));
    // Hour 24 is invalid, so the date stands alone, at midnight.
    put(stamp, { 2024, 2, 5, 24, 0, 0, 0 });
    EXPECT_DOUBLE_EQ(stamp.GetDateTime(0), EncodeDate(2024, 2, 5));
    TMOdbcFieldData date("D", 1, 0, 10, SQL_TYPE_DATE);
    // The time here is valid, but a date column ignores it.
    put(date, { 2024, 2, 5, 6, 30, 0, 0 });
    EXPECT_DOUBLE_EQ(date.GetDateTime(0), EncodeDate(2024, 2, 5));
}

TEST(TMOdbcParamBuf, WritesNumbersAsTextWithPointAndLongTextAtExecution)
{
    TMParam p(nullptr);
    (new TMOdbcParamDef(&p, 2, 10, SQL_DECIMAL))->AssignDefToParam();
    TMOdbcParamBuf dec(&p, false, 2);
    dec.SetFloat(0, 2.50);
    EXPECT_STREQ(reinterpret_cast<char*>(dec.Values()), "2.5");
    EXPECT_EQ(dec.Indicators()[0], 3);
    dec.SetInteger(1, -7);
    // Size 10 gives elements of 10 + 3 = 13 bytes, so row 1 starts at offset 13.
    EXPECT_STREQ(reinterpret_cast<char*>(dec.Values() + 13), "-7");

    (new TMOdbcParamDef(&p, 0, 1000, SQL_VARCHAR))->AssignDefToParam();
    TMOdbcParamBuf text(&p, false, 1);
    // 255 characters are the most a 256-byte element takes beside its terminator. The text stays
    // in the element and there is no overflow.
    text.SetString(0, std::string(255, 'x'));
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(text.Values())), 255u);
    EXPECT_EQ(text.Indicators()[0], 255);
    EXPECT_EQ(text.Overflow(), nullptr);
    // Sent with its length: a NUL inside the text does not end it.
    text.SetString(0, std::string("a\0b", 3));
    EXPECT_EQ(text.Indicators()[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.Values()), 3), std::string("a\0b", 3));
    // Longer than the element: the whole text goes at execution, or cannot go in an array.
    text.SetString(0, std::string(300, 'x'));
    EXPECT_EQ(text.Indicators()[0], SQL_LEN_DATA_AT_EXEC(300));
    ASSERT_NE(text.Overflow(), nullptr);
    EXPECT_EQ(*text.Overflow(), std::string(300, 'x'));
    // The name is set so that the error can be checked to carry it. In a two-row buffer 256
    // characters, one too many, raise 352 instead of going to the overflow.
    p.SetName("OPIS");
    TMOdbcParamBuf array(&p, false, 2);
    EXPECT_EQ(DataError([&] { array.SetString(1, std::string(256, 'x')); }), "352:OPIS");
    // ODBC encodes a length sent at execution as -length - 100, which keeps it apart from the
    // other indicator values: 25 gives -125.
    text.SetLongDataLength(0, 25);
    EXPECT_EQ(text.Indicators()[0], -125);
}

// Date, time and timestamp parameters are bound with their type's size and digits, whatever the
// catalogue reports (SQLite says 3 for a timestamp).
TEST(TMOdbcTypeLayout, DateTimeTypesBindWithTheirOwnSizeAndDigits)
{
    // The codes 9, 10 and 11 must give the same layout as SQL_TYPE_DATE, SQL_TYPE_TIME and
    // SQL_TYPE_TIMESTAMP. A time is bound with the size and digits of a timestamp.
    const struct { int16_t type; int32_t reported; int32_t size; int16_t digits; } cases[] = {
        { SQL_TYPE_TIMESTAMP, 3, 23, 3 }, { 11, 26, 23, 3 }, { SQL_TYPE_DATE, 0, 10, 0 },
        { 9, 10, 10, 0 }, { SQL_TYPE_TIME, 8, 23, 3 }, { 10, 0, 23, 3 } };
    for (const auto& c : cases) {
        // The 6 digits passed for each case must not come back either; the expected values are 3
        // or 0.
        const TMOdbcTypeLayout l = TMOdbcTypeLayout::Of(c.type, c.reported, 6);
        EXPECT_EQ(l.BoundSize, c.size) << c.type;
        EXPECT_EQ(l.DecimalDigits, c.digits) << c.type;
    }
}

// What a parameter writes for a date-time reads back as the same value, before 1899-12-30 too,
// where the time of day counts away from the negative day.
TEST(TMOdbcParamBuf, DateTimesReadBackAsWritten)
{
    const struct { const char* label; int y, mo, d, h, mi, s, ms; } cases[] = {
        { "Before1899WithTime", 1850, 3, 1, 10, 0, 0, 0 },
        { "DayBeforeDayZero", 1899, 12, 29, 23, 59, 59, 999 },
        { "DayZero", 1899, 12, 30, 6, 0, 0, 0 },
        { "Recent", 2024, 5, 6, 12, 34, 56, 789 },
        { "FirstYear", 1, 1, 1, 12, 0, 0, 0 },
    };
    TMParam p(nullptr);
    (new TMOdbcParamDef(&p, 3, 23, SQL_TYPE_TIMESTAMP))->AssignDefToParam();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // ComposeDateTime is needed rather than a plain sum. 1899-12-29 is day -1, and
        // 23:59:59.999 on it is about -1.99999999; adding the time would give almost 0, which is
        // another day.
        const TDateTime value = ComposeDateTime(EncodeDate(c.y, c.mo, c.d), EncodeTime(c.h, c.mi, c.s, c.ms));
        TMOdbcParamBuf buf(&p, false, 1);
        buf.SetDateTime(0, value);
        TMOdbcTimestamp ts;
        std::memcpy(&ts, buf.Values(), sizeof ts);
        EXPECT_EQ(ts.Year, c.y);
        EXPECT_EQ(ts.Day, c.d);
        EXPECT_EQ(ts.Hour, c.h);
        // Milliseconds become nanoseconds: 789 is stored as 789000000.
        EXPECT_EQ(ts.Fraction, uint32_t(c.ms) * 1000000u);

        // The bytes the parameter wrote go unchanged into a column of the same type, so both
        // directions must agree on one format.
        TMOdbcFieldData f("T", 1, 3, 23, SQL_TYPE_TIMESTAMP);
        std::memcpy(f.Values(), &ts, sizeof ts);
        f.Indicators()[0] = 16;
        EXPECT_DOUBLE_EQ(f.GetDateTime(0), value);
        const TSystemTime back = DecodeDateTime(f.GetDateTime(0));
        EXPECT_EQ(back.Day, c.d);
        EXPECT_EQ(back.Hour, c.h);
    }
}

TEST(TMOdbcParamBuf, DateTimeOutsideYears1To9999RaisesNamingTheParameter)
{
    TMParams params(nullptr);
    AnsiString out;
    // Building the parameter from a statement gives it the name that the error has to report.
    params.AdjustToQueryText(":KIEDY", nullptr, out, false);
    TMParam* p = params.ByName("KIEDY");
    (new TMOdbcParamDef(p, 3, 23, SQL_TYPE_TIMESTAMP))->AssignDefToParam();
    TMOdbcParamBuf buf(p, false, 1);
    // The first two values lie one day outside the range at either end. NaN needs its own case
    // because it compares false with both limits, so a plain range comparison would let it
    // through.
    for (TDateTime v : { EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1, std::nan("") })
        EXPECT_EQ(DataError([&] { buf.SetDateTime(0, v); }), "372:KIEDY") << v;
}

// A bigint is an int64 element: read and written whole, and where the value cannot be held an
// error instead of a wrapped or clamped number.
TEST(TMOdbcFieldData, BigintReadsWholeOrRaises)
{
    TMOdbcFieldData f("B", 3, 0, 19, SQL_BIGINT);
    EXPECT_EQ(f.Layout().CType, SQL_C_SBIGINT);
    // The first two values lie beyond int32 on either side, so GetInteger must raise for them,
    // while -7 fits.
    const int64_t values[] = { 9000000000, -9200000000000000000, -7 };
    std::memcpy(f.Values(), values, sizeof values);
    for (int r = 0; r < 3; ++r)
        f.Indicators()[r] = 8;
    EXPECT_EQ(f.GetString(0), "9000000000");
    EXPECT_EQ(f.GetExtended(1), -9200000000000000000.0L);
    EXPECT_DOUBLE_EQ(f.GetFloat(0), 9e9);
    EXPECT_EQ(OdbcError([&] { f.GetInteger(0); }), "468:B");
    EXPECT_EQ(OdbcError([&] { f.GetInteger(1); }), "468:B");
    EXPECT_EQ(f.GetInteger(2), -7);
}

TEST(TMOdbcParamBuf, BigintWritesWholeOrRaisesNamingTheParameter)
{
    TMParams params(nullptr);
    AnsiString out;
    params.AdjustToQueryText(":ILE", nullptr, out, false);
    TMParam* p = params.ByName("ILE");
    p->SetAsInteger(0); // an input parameter: a used one
    TJuvListOfIntegers used(4);
    params.AdjustToQueryText(":ILE", &used, out, false);
    (new TMOdbcParamDef(p, 0, 19, SQL_BIGINT))->AssignDefToParam();
    OdbcCreateParamBuffers(&params, &used, 1, false);
    // The cast relies on OdbcCreateParamBuffers having made a TMOdbcParamBuf for this parameter,
    // which needs both its definition and its place in the used list.
    auto* buf = static_cast<TMOdbcParamBuf*>(p->ParamBuf());
    ASSERT_NE(buf, nullptr);
    auto stored = [&] {
        int64_t v;
        std::memcpy(&v, buf->Values(), 8);
        return v;
    };
    // Each case sets the value through another setter and expects the same int64 element to take
    // it. A fraction is cut toward zero, so -3000000000.75 gives -3000000000, and blanks around a
    // number in text are ignored.
    const struct { const char* label; std::function<void()> set; int64_t expected; } cases[] = {
        { "Integer", [&] { p->SetAsInteger(-5); }, -5 },
        { "ExtendedPastInt32", [&] { p->SetAsExtended(9e9L); }, 9000000000 },
        { "ExtendedNearInt64End", [&] { p->SetAsExtended(-9.2e18L); }, -9200000000000000000 },
        { "FloatTruncates", [&] { p->SetAsFloat(-3e9 - 0.75); }, -3000000000 },
        { "TextPastInt32", [&] { p->SetAsString(" 9000000000 "); }, 9000000000 },
    };
    for (const auto& c : cases) {
        c.set();
        OdbcCopyParamRow(&params, 0);
        EXPECT_EQ(stored(), c.expected) << c.label;
    }
    // The int64 maximum is about 9.22e18, so 1e19 is out of range, and so is the text "9e99". Both
    // raise 351 with the parameter's name.
    p->SetAsExtended(1e19L);
    EXPECT_EQ(DataError([&] { OdbcCopyParamRow(&params, 0); }), "351:ILE");
    p->SetAsString("9e99");
    EXPECT_EQ(DataError([&] { OdbcCopyParamRow(&params, 0); }), "351:ILE");
}

// One parameter P of the given column type, used by a one-row buffer.
class OneParam {
public:
    // The order matters: the parameter must exist before it gets a value, have the value before
    // the second pass lists it as used, and have its definition before the buffer is made. The
    // list itself is needed just for creation, so it can be local.
    OneParam(int16_t type, int32_t size, int16_t digits)
    {
        AnsiString out;
        Params.AdjustToQueryText(":P", nullptr, out, false);
        P = Params.ByName("P");
        P->SetAsInteger(0); // an input parameter: a used one
        TJuvListOfIntegers used(4);
        Params.AdjustToQueryText(":P", &used, out, false);
        (new TMOdbcParamDef(P, digits, size, type))->AssignDefToParam();
        OdbcCreateParamBuffers(&Params, &used, 1, false);
        Buf = static_cast<TMOdbcParamBuf*>(P->ParamBuf());
    }
    // The text row 0 sends, after the parameter's value is copied in.
    std::string Sent()
    {
        OdbcCopyParamRow(&Params, 0);
        // Takes the length from the indicator, not from a terminator. This suits a non-null value
        // held as text in its element: a null or a value sent at execution has a negative
        // indicator, which would turn into a huge length.
        return std::string(reinterpret_cast<char*>(Buf->Values()), size_t(Buf->Indicators()[0]));
    }

    TMParams Params { nullptr };
    // P and Buf are borrowed from Params and are not freed here.
    TMParam* P = nullptr;
    TMOdbcParamBuf* Buf = nullptr;
};

// A numeric parameter sends a number text digit for digit and converts a number once; what the
// column cannot hold is refused by name, not cut.
TEST(TMOdbcParamBuf, NumericTakesTextDigitForDigitAndNumbersOnce)
{
    // Plain number text keeps its digits; just blanks and a plus sign are dropped and a comma
    // becomes a point, so " +12,5 " is sent as "12.5". Text with an exponent goes through a
    // number: "1e3" gives "1000.0". A float is rounded to the column's decimals, 12345678.916 to
    // 12345678.92. TextMaximum fills its element: sign, 38 digits and point are 40 characters, and
    // the terminator makes 41 = 38 + 3.
    const struct { const char* label; int32_t size; int16_t digits; std::function<void(TMParam*)> set; const char* sent; } cases[] = {
        { "TextPastLongDouble", 38, 10, [](TMParam* p) { p->SetAsString("12345678901234567890.1234567890"); },
          "12345678901234567890.1234567890" },
        { "TextMaximum", 38, 10, [](TMParam* p) { p->SetAsString("-9999999999999999999999999999.9999999999"); },
          "-9999999999999999999999999999.9999999999" },
        { "TextDecimalComma", 10, 2, [](TMParam* p) { p->SetAsString(" +12,5 "); }, "12.5" },
        { "TextExponentConverted", 10, 2, [](TMParam* p) { p->SetAsString("1e3"); }, "1000.0" },
        { "Integer", 10, 2, [](TMParam* p) { p->SetAsInteger(-7); }, "-7" },
        { "Extended", 10, 2, [](TMParam* p) { p->SetAsExtended(2.5L); }, "2.5" },
        { "FloatWithColumnDecimals", 10, 2, [](TMParam* p) { p->SetAsFloat(12345678.916); }, "12345678.92" },
        { "ExtendedPastDouble", 20, 0, [](TMParam* p) { p->SetAsExtended(123456789012345678.0L); },
          "123456789012345678" },
    };
    for (const auto& c : cases) {
        OneParam one(SQL_NUMERIC, c.size, c.digits);
        c.set(one.P);
        EXPECT_EQ(one.Sent(), c.sent) << c.label;
    }
    // With size 10 and 2 digits there is room for 8 integer digits, so the 9 of 123456789.5 are
    // refused. The second text has a single integer digit but is longer than the 12 characters its
    // 13-byte element can take.
    OneParam one(SQL_DECIMAL, 10, 2);
    const struct { const char* label; std::function<void(TMParam*)> set; const char* error; } errors[] = {
        { "TextPastIntegerDigits", [](TMParam* p) { p->SetAsString("123456789.5"); }, "468:P" },
        { "TextPastElement", [](TMParam* p) { p->SetAsString("1.0000000000001"); }, "468:P" },
        { "NumberPastIntegerDigits", [](TMParam* p) { p->SetAsExtended(1e30L); }, "468:P" },
        { "Infinite", [](TMParam* p) { p->SetAsFloat(HUGE_VAL); }, "468:P" },
    };
    for (const auto& c : errors) {
        c.set(one.P);
        EXPECT_EQ(OdbcError([&] { OdbcCopyParamRow(&one.Params, 0); }), c.error) << c.label;
    }
    // Text that is no number at all is a conversion error of the data class, 353, not the 468 of a
    // number that does not fit.
    one.P->SetAsString("12x");
    EXPECT_EQ(DataError([&] { OdbcCopyParamRow(&one.Params, 0); }), "353:P");
}

// An integer parameter takes a number only within its range: beyond it the conversion error
// names the parameter, nothing is clamped.
TEST(TMOdbcParamBuf, IntegerFromNumberOutsideItsRangeRaises)
{
    OneParam one(SQL_INTEGER, 10, 0);
    // -2147483649 is one below the int32 minimum. Each value goes in twice, through the parameter
    // and straight into the buffer, and both ways must raise the same error.
    for (double v : { 5e9, -2147483649.0, std::nan("") }) {
        one.P->SetAsFloat(v);
        EXPECT_EQ(DataError([&] { OdbcCopyParamRow(&one.Params, 0); }), "351:P") << v;
        EXPECT_EQ(DataError([&] { one.Buf->SetExtended(0, v); }), "351:P") << v;
    }
    // The fraction is cut before the range counts: -2147483648.9 becomes the int32 minimum and is
    // accepted.
    one.Buf->SetExtended(0, -2147483648.9L);
    int32_t stored;
    std::memcpy(&stored, one.Buf->Values(), 4);
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(stored, -2147483647 - 1);
}

// A numeric column reads as text digit for digit; read as a number that cannot hold its
// digits, it raises naming the column.
TEST(TMOdbcFieldData, NumericReadsWholeOrRaisesNamingTheColumn)
{
    // Makes a one-row numeric column already holding the text a driver would deliver. The text and
    // its terminator must fit the element of size + 3 bytes. Size comes before digits here, the
    // reverse of the constructor.
    auto column = [](int16_t size, int16_t digits, const char* text) {
        auto f = std::make_unique<TMOdbcFieldData>("N", 1, digits, size, SQL_NUMERIC);
        std::memcpy(f->Values(), text, std::strlen(text) + 1);
        f->Indicators()[0] = TMOdbcLen(std::strlen(text));
        return f;
    };
    EXPECT_EQ(column(38, 10, "12345678901234567890.1234567890")->GetString(0), "12345678901234567890.1234567890");
    EXPECT_EQ(OdbcError([&] { column(38, 10, "12345678901234567890.1234567890")->GetExtended(0); }), "468:N");
    // Zeros at the end of the fraction do not count against the precision: the remaining 18 digits
    // fit a long double.
    EXPECT_EQ(column(38, 10, "123456789012345678.0000000000")->GetExtended(0), 123456789012345678.0L);
    EXPECT_DOUBLE_EQ(column(15, 2, "1234567890123.45")->GetFloat(0), 1234567890123.45);
    // One digit more than the line above: 15 significant digits are accepted as a double, 16
    // raise.
    EXPECT_EQ(OdbcError([&] { column(15, 2, "1234567890123.455")->GetFloat(0); }), "468:N");
    EXPECT_EQ(column(9, 0, "-120")->GetInteger(0), -120);
    // A fraction of zeros still makes a whole number, while 12.5 would lose its half and raises.
    EXPECT_EQ(column(9, 0, "12.000")->GetInteger(0), 12);
    EXPECT_EQ(OdbcError([&] { column(9, 0, "12.5")->GetInteger(0); }), "468:N");
    EXPECT_EQ(OdbcError([&] { column(12, 0, "5000000000")->GetInteger(0); }), "468:N");
    EXPECT_EQ(column(9, 0, "")->GetInteger(0), 0); // no number at all reads as 0
}

// A time column is bound as its text, which keeps the fraction SQLite's driver leaves out of a
// timestamp structure.
TEST(TMOdbcFieldData, TimeReadsItsTextWithTheFraction)
{
    // The size 8 given here does not limit the element: a time is bound with size 23, so the
    // longest case below, a date and time of 23 characters, fits with its terminator.
    TMOdbcFieldData f("T", 1, 0, 8, SQL_TYPE_TIME);
    EXPECT_EQ(f.Layout().CType, SQL_C_CHAR);
    // The fraction is read by position, so .5 is 500 ms, and digits past the milliseconds are
    // ignored. A date in front of the time is skipped. A text that is not a valid time, with hour
    // 24, no seconds or a trailing letter, reads as 0 without an error.
    const struct { const char* text; TDateTime value; } cases[] = {
        { "12:34:56.789", EncodeTime(12, 34, 56, 789) },
        { "12:34:56.7891234", EncodeTime(12, 34, 56, 789) },
        { "12:34:56.5", EncodeTime(12, 34, 56, 500) },
        { "08:00:00", EncodeTime(8, 0, 0, 0) },
        { "2024-05-06 23:59:59.999", EncodeTime(23, 59, 59, 999) },
        { "24:00:00", 0 },
        { "12:34", 0 },
        { "12:34:56x", 0 },
    };
    for (const auto& c : cases) {
        std::memcpy(f.Values(), c.text, std::strlen(c.text) + 1);
        f.Indicators()[0] = TMOdbcLen(std::strlen(c.text));
        EXPECT_DOUBLE_EQ(f.GetDateTime(0), c.value) << c.text;
    }
    std::memcpy(f.Values(), "12:34:56.789", 13);
    // As text the column gives the time in the compressed date-time format, whatever form the
    // driver delivered.
    EXPECT_EQ(f.GetString(0), TdtTools(EncodeTime(12, 34, 56, 789)).ToString(fmtDateTimeCompressed));
}

TEST(OdbcParamBuffers, CreationChecksDefinitionsAndLongData)
{
    TMParams params(nullptr);
    AnsiString out;
    params.AdjustToQueryText(":A", nullptr, out, false);
    params.ByName("A")->SetAsInteger(1);
    TJuvListOfIntegers used(16);
    params.AdjustToQueryText(":A", &used, out, false);
    // The parameter has a value and is in the list but has no definition yet, which gives 457.
    EXPECT_EQ(OdbcErrorCode([&] { OdbcCreateParamBuffers(&params, &used, 1, false); }), 457);
    (new TMOdbcParamDef(params.ByName("A"), 0, 100, SQL_LONGVARCHAR))->AssignDefToParam();
    params.ByName("A")->LongDataOption = plongdataText;
    // The last argument tells whether a long-data handler is present. Long data without one is
    // refused with 450, and so is long data in more than one row, even with a handler.
    EXPECT_EQ(OdbcErrorCode([&] { OdbcCreateParamBuffers(&params, &used, 1, false); }), 450);
    EXPECT_EQ(OdbcErrorCode([&] { OdbcCreateParamBuffers(&params, &used, 2, true); }), 450);
    OdbcCreateParamBuffers(&params, &used, 1, true);
    EXPECT_NE(params.ByName("A")->ParamBuf(), nullptr);
}

// --- against the SQLite ODBC driver ------------------------------------------------------------

class OdbcSqlite : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Db.Error().empty())
            ODBC_SKIP_OR_FAIL(Db.Error());
    }

    // Binds the used parameters of `sql` with definitions (type, size, digits) and runs it.
    int16_t Run(TMParams& params, const AnsiString& sql, const TMParamGetLongDataEvent& handler = nullptr)
    {
        TJuvListOfIntegers used(16);
        AnsiString text;
        // The caller must already have created the parameters and set their values and
        // definitions. This pass yields the text to execute and the marker order used for binding.
        params.AdjustToQueryText(sql, &used, text, false);
        OdbcCreateParamBuffers(&params, &used, 1, bool(handler));
        void* stmt = Db.NewStmt();
        OdbcBindParamBuffers(&params, &used, stmt);
        // Copying after binding works because ODBC reads the bound buffers when the statement is
        // executed.
        OdbcCopyParamRow(&params, 0);
        int16_t rc = SQLExecDirect(stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
        // SQL_NEED_DATA means that a value sent at execution is still missing. The loop goes on
        // until OdbcPutLongData returns the final result. An ordinary text too long for its
        // element comes this way too, even with no handler.
        while (rc == SQL_NEED_DATA)
            rc = OdbcPutLongData(&params, stmt, handler);
        // The statement holds the addresses of the buffers, so it is freed before they are reset.
        OdbcTestDb::FreeStmt(stmt);
        TMCustomParamBuf::ResetParamBuffers(&params);
        return rc;
    }

    // The first row of a select, one field data per column.
    std::vector<std::unique_ptr<TMOdbcFieldData>> Fetch(const std::string& sql)
    {
        std::vector<std::unique_ptr<TMOdbcFieldData>> cols;
        void* stmt = Db.NewStmt();
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)));
        SQLSMALLINT n = 0;
        SQLNumResultCols(stmt, &n);
        for (int c = 1; c <= n; ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen, type, digits, nullable;
            SQLULEN size;
            SQLDescribeCol(stmt, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
            cols.push_back(std::make_unique<TMOdbcFieldData>((char*)name, 1, digits, int32_t(size), type));
            // Binding must come before the fetch, which writes the row into these elements. They
            // belong to the returned objects, so the values stay readable after the statement is
            // freed.
            cols.back()->Bind(stmt, c);
        }
        // An empty result fails here, as SQL_NO_DATA is no success. A value cut to its element is
        // success with information and passes.
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
        OdbcTestDb::FreeStmt(stmt);
        return cols;
    }

    OdbcTestDb Db;
};

TEST_F(OdbcSqlite, ParameterValuesRoundTripThroughTheDriver)
{
    ASSERT_TRUE(Db.Exec("create table T (S varchar(1000), I integer, F double, TS timestamp, Z integer)"));
    TMParams params(nullptr);
    AnsiString sql = "insert into T values (:S, :I, :F, :TS, :Z)";
    AnsiString ignored;
    params.AdjustToQueryText(sql, nullptr, ignored, false);
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 0);
    // 300 characters exceed the 255 the element holds, so this value is sent at execution, without
    // a handler.
    params.ByName("S")->SetAsString(AnsiString(300, 'q'));
    params.ByName("I")->SetAsString("42"); // converted by the integer type of the column
    params.ByName("F")->SetAsFloat(2.25);
    params.ByName("TS")->SetAsDateTime(when);
    params.ByName("Z")->SetNull();
    const struct { const char* name; int16_t type; int32_t size; } defs[] = {
        { "S", SQL_VARCHAR, 1000 }, { "I", SQL_INTEGER, 10 }, { "F", SQL_DOUBLE, 15 },
        { "TS", SQL_TYPE_TIMESTAMP, 23 }, { "Z", SQL_INTEGER, 10 } };
    for (const auto& d : defs)
        (new TMOdbcParamDef(params.ByName(d.name), 0, d.size, d.type))->AssignDefToParam();
    ASSERT_TRUE(SQL_SUCCEEDED(Run(params, sql)));

    auto cols = Fetch("select S, I, F, TS, Z from T");
    ASSERT_EQ(cols.size(), 5u);
    // Longer than the bound column: stored whole, and the column says it cannot hold it.
    EXPECT_EQ(OdbcError([&] { cols[0]->GetString(0); }), "468:S");
    // The database measures the text itself, which proves that all 300 characters arrived although
    // the bound column cannot show them.
    EXPECT_EQ(Fetch("select length(S) from T")[0]->GetInteger(0), 300);
    EXPECT_EQ(cols[1]->GetInteger(0), 42);
    EXPECT_DOUBLE_EQ(cols[2]->GetFloat(0), 2.25);
    EXPECT_DOUBLE_EQ(cols[3]->GetDateTime(0), when);
    EXPECT_TRUE(cols[4]->IsNull(0));
}

TEST_F(OdbcSqlite, LongDataIsSentInPortionsCutToItsLength)
{
    ASSERT_TRUE(Db.Exec("create table L (A text, B text)"));
    TMParams params(nullptr);
    // One parameter with two markers, so its long data must be delivered twice.
    AnsiString sql = "insert into L values (:P, :P)";
    AnsiString ignored;
    params.AdjustToQueryText(sql, nullptr, ignored, false);
    TMParam* p = params.ByName("P");
    p->LongDataOption = plongdataText;
    p->SetLongDataLength(25);
    (new TMOdbcParamDef(p, 0, 65536, SQL_LONGVARCHAR))->AssignDefToParam();

    // The handler passes out this address instead of copying the text, so the memory must outlive
    // its return.
    static char portion[] = "0123456789";
    std::vector<std::string> calls;
    auto handler = [&](TMParam*, void** ptr, int* len, int idx, int sent, int usage) {
        calls.push_back(std::to_string(usage) + ":" + std::to_string(idx) + "@" + std::to_string(sent));
        // From index 3 on the pointer and length are left alone, which offers no more data. With a
        // length of 25 the portions count as 10, 10 and 5, and the handler is still asked once
        // more with 25 already sent.
        if (idx < 3) {
            *ptr = portion;
            *len = 10;
        }
    };
    ASSERT_TRUE(SQL_SUCCEEDED(Run(params, sql, handler)));
    auto cols = Fetch("select A, B from L");
    EXPECT_EQ(cols[0]->GetString(0), "0123456789012345678901234");
    EXPECT_EQ(cols[1]->GetString(0), "0123456789012345678901234");
    // Each reference is served with its own usage index; the third portion is cut to 5 bytes.
    std::vector<std::string> expected { "0:0@0", "0:1@10", "0:2@20", "0:3@25", "1:0@0", "1:1@10", "1:2@20", "1:3@25" };
    EXPECT_EQ(calls, expected);

    ASSERT_TRUE(Db.Exec("delete from L"));
    // With length 0 the stored value must be an empty text and not null, although the handler
    // still has portions to offer.
    p->SetLongDataLength(0);
    ASSERT_TRUE(SQL_SUCCEEDED(Run(params, sql, handler)));
    cols = Fetch("select A from L");
    EXPECT_FALSE(cols[0]->IsNull(0));
    EXPECT_EQ(cols[0]->GetString(0), "");
}

} // namespace
