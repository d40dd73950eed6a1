// Fields and the field collection, exercised on the in-memory data set.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "lib/data/Juvfield.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/Juvlist.h"
#include "lib/foundation/MDtError.h"

namespace {

/// The data error's code and argument raised by fn; {0, ""} when it raises none.
std::pair<int, AnsiString> DataError(const std::function<void()>& fn)
{
    // Other exception types are not caught here: they escape to gtest and fail the running test. A
    // result with code 0 therefore means that fn ran to its end.
    try {
        fn();
    } catch (const EMDataError& e) {
        return { e.GetErrorCode(), e.GetArgument() };
    }
    return { 0, "" };
}

// For checks where the argument doesn't matter. Comparing the result with 0 asserts that the call
// raised no data error.
int Code(const std::function<void()>& fn)
{
    return DataError(fn).first;
}

/// Records the notifications of one data set.
struct Recorder {
    // The callback captures this, so a Recorder must stay where it was built; a copy's callback
    // would still write into the first object. Whatever attaching to the set reports is cleared,
    // and the list starts with the first change made afterwards.
    explicit Recorder(TMCustomDataSet* ds)
    {
        link.OnNotify = [this](TMDataInterface*, TMDataInterfaceAction a, int i) {
            events.push_back({ a, i });
        };
        link.SetDataSet(ds);
        events.clear();
    }
    // The events outlive the link, whose destructor still reports mdiaDetached.
    std::vector<std::pair<int, int>> events;
    // Members are destroyed in reverse order of declaration, so link has to stay below events.
    TMDataInterface link { nullptr, nullptr };
};

/// An open set with one row and one field of each type: S, I, F, X, D.
class TMFieldValues : public ::testing::Test {
protected:
    // The fields are defined before Open because a bound field's type is frozen while the set is
    // open, and a field added later stays unbound. Append supplies the current row, without which
    // reading a value raises 343. All five cells start out null.
    void SetUp() override
    {
        const std::pair<const char*, TMFieldType> layout[] = { { "S", mftString }, { "I", mftInteger },
            { "F", mftFloat }, { "X", mftExtended }, { "D", mftDateTime } };
        for (auto [name, type] : layout) {
            TMField* f = ds.Fields()->Add();
            f->SetName(name);
            f->SetType(type);
        }
        ds.Open();
        ds.Append();
    }
    // Looks the field up on each call. An unknown name raises 337 instead of returning null, so a
    // typing slip in a test shows up at once.
    TMField* F(const char* name) { return ds.FieldByName(name); }

    TMDataSet ds { nullptr };
};

} // namespace

// --- names -------------------------------------------------------------------------------------

TEST(TMField, ValidateNameTrimsOrRaises)
{
    // Surrounding blanks are cut before the check, and a text of blanks alone gives an empty name
    // without an error. A character that isn't allowed, Polish letters included, raises 332; a
    // leading digit raises 333.
    EXPECT_EQ(TMField::ValidateName("  CENA_1 "), "CENA_1");
    EXPECT_EQ(TMField::ValidateName("   "), "");
    EXPECT_EQ(DataError([] { TMField::ValidateName("CE NA"); }), std::make_pair(332, AnsiString("CE NA")));
    EXPECT_EQ(Code([] { TMField::ValidateName("Cena-1"); }), 332);
    EXPECT_EQ(Code([] { TMField::ValidateName("Łódź"); }), 332);
    // The error carries the text as it was passed: the leading blank is still there although the
    // digit was found behind it.
    EXPECT_EQ(DataError([] { TMField::ValidateName(" 1X"); }), std::make_pair(333, AnsiString(" 1X")));
}

TEST(TMField, CreateValidName)
{
    // Where ValidateName raises, this conversion repairs. Polish letters become their plain Latin
    // ones, other characters that aren't allowed are dropped, and an underscore goes in front when
    // the rest is empty or starts with a digit: "1abc" gives "_1abc", "!!" gives "_".
    const std::pair<const char*, const char*> cases[] = {
        { "", "_" },
        { "  ", "_" },
        { "1abc", "_1abc" },
        { "Zażółć gęślą", "Zazolcgesla" },
        { "a.b-c d", "abcd" },
        { "__x9", "__x9" },
        { "!!", "_" },
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(TMField::CreateValidName(in), out) << in;
}

TEST(TMField, SetNameKeepsNamesUniqueIgnoringCase)
{
    TMDataSet ds(nullptr);
    TMField* a = ds.Fields()->Add();
    TMField* b = ds.Fields()->Add();
    a->SetName("  Cena ");
    EXPECT_EQ(a->FieldName(), "Cena");
    // " CENA" is trimmed and compared without regard to case, so it clashes with "Cena". The error
    // reports the untrimmed text, and b keeps its empty name.
    EXPECT_EQ(DataError([&] { b->SetName(" CENA"); }), std::make_pair(334, AnsiString(" CENA")));
    EXPECT_EQ(b->FieldName(), "");
    // The search for a clash has to leave out the field being renamed, or this call would raise
    // 334 against itself.
    a->SetName("CENA"); // only the case changes
    EXPECT_EQ(a->FieldName(), "CENA");
    // The name is checked before it is stored, so a refused one leaves the old name in place.
    EXPECT_EQ(Code([&] { a->SetName("1x"); }), 333);
    EXPECT_EQ(a->FieldName(), "CENA");
    // Unnamed fields never clash and are never found.
    ds.Fields()->Add();
    EXPECT_EQ(ds.Fields()->Find(""), nullptr);
}

TEST(TMField, DefinitionIsFrozenWhileBoundAndOpen)
{
    TMDataSet ds(nullptr);
    TMField* f = ds.Fields()->Add();
    f->SetName("A");
    ds.Open();
    // A fresh field is already mftString, so this call changes nothing and passes. The freeze
    // guards against real changes, not against the call itself.
    EXPECT_EQ(Code([&] { f->SetType(mftString); }), 0);
    EXPECT_EQ(Code([&] { f->SetType(mftInteger); }), 342);
    EXPECT_EQ(Code([&] { f->SetName("B"); }), 342);
    // The name is trimmed before the comparison: " A " equals the current "A" and counts as no
    // change.
    EXPECT_EQ(Code([&] { f->SetName(" A "); }), 0);
    ds.Close();
    // Closing the set lifts the freeze. Setting the type also carries over to DBDataType, as the
    // last check shows.
    f->SetType(mftInteger);
    EXPECT_EQ(f->DataType(), mftInteger);
    EXPECT_EQ(f->DBDataType, mftInteger);
}

TEST(TMField, PropertyWritersClamp)
{
    TMField f(nullptr);
    // Values out of range are pulled to the nearest permitted one without an error: the edit limit
    // to at least 0, the drop-down rows to at least 1.
    f.SetEditLimit(-5);
    EXPECT_EQ(f.EditLimit(), 0);
    f.SetDropDownRows(0);
    EXPECT_EQ(f.DropDownRows(), 1);
    f.DropList()->Add("x");
    // A null list is ignored; it doesn't empty the list the field already has.
    f.SetDropList(nullptr);
    EXPECT_EQ(f.DropList()->Count(), 1);
    // While no column number is set, the field's own name stands in for the missing column name.
    // With DBColumnNumber at 3 that substitute is gone, and the empty DBColumnName shows through.
    EXPECT_EQ(f.GetDBColumnName(), "");
    f.SetName("N");
    EXPECT_EQ(f.GetDBColumnName(), "N");
    f.DBColumnNumber = 3;
    EXPECT_EQ(f.GetDBColumnName(), "");
}

TEST(TMField, AssignCopiesDefinitionButNotAlignmentEventsOrTakenName)
{
    TMDataSet ds(nullptr);
    TMField* target = ds.Fields()->Add();
    TMField* other = ds.Fields()->Add();
    other->SetName("TAKEN");
    target->SetName("OLD");

    // The source belongs to no collection, so it can carry the name "taken" although the target's
    // collection already holds "TAKEN".
    TMField src(nullptr);
    src.SetName("taken");
    src.SetType(mftExtended);
    src.Param = 7;
    src.SetEditLimit(12);
    src.EditMask = "99";
    src.EditStyle = mesDrop;
    src.AllowEdit = false;
    src.SetDropDownRows(3);
    src.DropList()->Add("a");
    src.DropList()->Add("b");
    src.SetAlignment(maCenter);
    src.OnBtnClick = [](TMField*, bool&) {};

    // Unlike SetName, which raises 334, Assign takes a clash quietly: the name is emptied, so
    // "OLD" is lost too, and the rest of the definition is still copied.
    target->Assign(&src);
    EXPECT_EQ(target->FieldName(), ""); // "taken" exists in the collection
    EXPECT_EQ(target->DataType(), mftExtended);
    EXPECT_EQ(target->Param, 7);
    EXPECT_EQ(target->EditLimit(), 12);
    EXPECT_EQ(target->EditMask, "99");
    EXPECT_EQ(target->EditStyle, mesDrop);
    EXPECT_FALSE(target->AllowEdit);
    EXPECT_EQ(target->DropDownRows(), 3);
    EXPECT_EQ(target->DropList()->Text(), "a\r\nb\r\n");
    // The source was centred and had a click handler. The target still shows its own default
    // alignment and an empty handler.
    EXPECT_EQ(target->Alignment(), maLeftTop);
    EXPECT_FALSE(target->OnBtnClick);

    src.SetName("FREE");
    // The same source with a free name: now the name is copied as well.
    target->Assign(&src);
    EXPECT_EQ(target->FieldName(), "FREE");

    TStringList notAField;
    // A source that isn't a field raises EConvertError. That is not an EMDataError, so the
    // DataError helper wouldn't catch it.
    EXPECT_THROW(target->Assign(&notAField), EConvertError);
}

TEST(TMField, DestroyingABoundFieldClosesTheSet)
{
    TMDataSet ds(nullptr);
    ds.Fields()->Add()->SetName("A");
    TMField* b = ds.Fields()->Add();
    ds.Open();
    ds.Append();
    // The field is deleted directly, not through its collection, so its destructor has to close
    // the set and take the field out of the list. Otherwise the open set would go on using a field
    // that no longer exists.
    delete b;
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.GetFieldCount(), 1);
}

// --- state checks and null values --------------------------------------------------------------

TEST(TMField, ValueAccessChecksTheDataSet)
{
    // Access is checked in stages, each with its own code: 331 for a field without a data set, 341
    // for a closed set, 343 for an open set without a current row. Reads and writes are both
    // covered.
    TMField loose(nullptr);
    EXPECT_EQ(Code([&] { loose.GetAsString(); }), 331);
    EXPECT_EQ(Code([&] { loose.SetAsInteger(1); }), 331);
    EXPECT_EQ(loose.GetDataSet(), nullptr);

    TMDataSet ds(nullptr);
    TMField* f = ds.Fields()->Add();
    f->SetName("A");
    EXPECT_EQ(Code([&] { f->GetIsNull(); }), 341);
    // The SQL forms read the value too, so a closed set raises here and doesn't yield "null".
    EXPECT_EQ(Code([&] { f->ToStringSQL(-1); }), 341);
    ds.Open();
    EXPECT_EQ(Code([&] { f->GetAsString(); }), 343);
    EXPECT_EQ(Code([&] { f->SetNull(); }), 343);
    // Previous values allow an empty set; this set keeps none, so they read as null.
    EXPECT_EQ(f->GetPreviousString(), "");
    EXPECT_EQ(f->GetPreviousDateTime(), TMField::NullDateTime);
    EXPECT_TRUE(f->GetWasNull());
}

TEST_F(TMFieldValues, NullAndUnboundFieldsReadTheNullValues)
{
    // A null read returns a substitute and raises nothing. The substitute follows the type asked
    // for, not the column's: a null integer cell read as a date-time gives 25569.0, not its own 0
    // converted.
    for (const char* n : { "S", "I", "F", "X", "D" })
        EXPECT_TRUE(F(n)->GetIsNull()) << n;
    EXPECT_EQ(F("S")->GetAsString(), "");
    EXPECT_EQ(F("I")->GetAsInteger(), 0);
    EXPECT_EQ(F("D")->GetAsDateTime(), 25569.0);
    EXPECT_EQ(F("I")->GetAsDateTime(), 25569.0);

    // A field added while the set is open stays unbound: null reads, silent writes.
    TMField* late = ds.Fields()->Add();
    // Naming is permitted although the set is open, because the freeze applies to bound fields and
    // this one was added after Open.
    late->SetName("LATE");
    late->SetAsString("x");
    EXPECT_TRUE(late->GetIsNull());
    EXPECT_EQ(late->GetAsString(), "");
    EXPECT_EQ(late->ToIntegerSQL(), "null");
}

// --- conversions -------------------------------------------------------------------------------

namespace {

// One row of the conversion table: write stores a value into the fixture field named by column,
// check reads it back, and name labels a failure.
struct ConversionCase {
    const char* name;
    const char* column;
    std::function<void(TMField*)> write;
    std::function<void(TMField*)> check;
};

} // namespace

TEST_F(TMFieldValues, WritesAndReadsConvertByTheTable)
{
    // The time has whole seconds, so a text form without milliseconds can hold it completely.
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(10, 20, 30, 0);
    // Rounding depends on the source: floats round halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3, while the date-time 2.75 is cut to its day number 2.
    const ConversionCase cases[] = {
        { "letters into integer store 0", "I", [](TMField* f) { f->SetAsString("abc"); },
            [](TMField* f) {
                // An integer column turns unreadable text into a stored 0, which is not null.
                // Float, extended and date-time columns raise 302, 303 and 304 for such text
                // instead.
                EXPECT_EQ(f->GetAsInteger(), 0);
                EXPECT_FALSE(f->GetIsNull());
            } },
        { "text into integer", "I", [](TMField* f) { f->SetAsString(" -17 "); },
            [](TMField* f) { EXPECT_EQ(f->GetAsString(), "-17"); } },
        { "2.5 rounds away from zero", "I", [](TMField* f) { f->SetAsFloat(2.5); },
            [](TMField* f) { EXPECT_EQ(f->GetAsInteger(), 3); } },
        { "-2.5 rounds away from zero", "I", [](TMField* f) { f->SetAsExtended(-2.5L); },
            [](TMField* f) { EXPECT_EQ(f->GetAsInteger(), -3); } },
        { "date-time into integer drops the time", "I", [](TMField* f) { f->SetAsDateTime(2.75); },
            [](TMField* f) { EXPECT_EQ(f->GetAsInteger(), 2); } },
        { "integer read as date-time", "I", [](TMField* f) { f->SetAsInteger(45000); },
            [](TMField* f) { EXPECT_EQ(f->GetAsDateTime(), 45000.0); } },
        { "text with either separator into double", "F", [](TMField* f) { f->SetAsString("3.25"); },
            [](TMField* f) {
                EXPECT_EQ(f->GetAsFloat(), 3.25);
                // Input takes a dot or a comma as the decimal separator, but the text read back
                // has a comma.
                EXPECT_EQ(f->GetAsString(), "3,25");
            } },
        { "double read as integer rounds", "F", [](TMField* f) { f->SetAsFloat(-7.5); },
            [](TMField* f) { EXPECT_EQ(f->GetAsInteger(), -8); } },
        { "text into extended", "X", [](TMField* f) { f->SetAsString("0,1"); },
            [](TMField* f) {
                // 0.1 has no exact binary form, so the value is compared within a tolerance, while
                // the text must still come back as the digits typed.
                EXPECT_NEAR(double(f->GetAsExtended()), 0.1, 1e-15);
                EXPECT_EQ(f->GetAsString(), "0,1");
            } },
        { "a number's text is its own digits, not the double's expansion", "F",
            [](TMField* f) { f->SetAsString("9999999999999,99"); },
            [](TMField* f) {
                // Doubles of this size lie about 0.002 apart, so the stored value is really
                // 9999999999999.990234375. The text has to return the digits that identify it, not
                // that expansion.
                EXPECT_EQ(f->GetAsFloat(), 9999999999999.99);
                EXPECT_EQ(f->GetAsString(), "9999999999999,99");
            } },
        { "a number text is not moved by a rounding", "F", [](TMField* f) { f->SetAsString("236666665,01"); },
            [](TMField* f) {
                // The comparison is exact: parsing must reach the same double as the compiler does
                // for the literal, and a neighbouring value would fail.
                EXPECT_EQ(f->GetAsFloat(), 236666665.01);
                EXPECT_EQ(f->GetAsString(), "236666665,01");
            } },
        { "a double's text keeps at most 12 decimals", "F", [](TMField* f) { f->SetAsFloat(1.0 / 3); },
            [](TMField* f) { EXPECT_EQ(f->GetAsString(), "0,333333333333"); } },
        { "text of more decimals than the value tools keep is rounded by them", "F",
            [](TMField* f) { f->SetAsString("0.5000000000001"); },
            [](TMField* f) { EXPECT_EQ(f->GetAsFloat(), 0.5); } },
        { "a 19-digit integer text is whole in an extended", "X",
            [](TMField* f) { f->SetAsString("9223372036854775807"); },
            [](TMField* f) {
                // This is 2^63 - 1, which needs 63 bits of mantissa. Parsing it by way of a
                // double, which has 53, would round it up to 9223372036854775808.
                EXPECT_EQ(f->GetAsExtended(), 9223372036854775807.0L);
                EXPECT_EQ(f->GetAsString(), "9223372036854775807");
            } },
        { "date-time text shows milliseconds when there are any", "D",
            [when](TMField* f) { f->SetAsDateTime(when + EncodeTime(0, 0, 0, 7)); },
            [](TMField* f) { EXPECT_EQ(f->GetAsString(), "2024-03-05 10:20:30.007"); } },
        { "date-time text with milliseconds reads back", "D",
            [](TMField* f) { f->SetAsString("2024-03-05 10:20:30.007"); },
            [when](TMField* f) { EXPECT_DOUBLE_EQ(f->GetAsDateTime(), when + EncodeTime(0, 0, 0, 7)); } },
        { "date-time column reads text in fmt4YDateTime", "D", [when](TMField* f) { f->SetAsDateTime(when); },
            [when](TMField* f) { EXPECT_EQ(f->GetAsString(), TdtTools(when).ToString(fmt4YDateTime)); } },
        { "date-time column parses fmt4YDateTime", "D",
            [when](TMField* f) { f->SetAsString(TdtTools(when).ToString(fmt4YDateTime)); },
            [when](TMField* f) { EXPECT_DOUBLE_EQ(f->GetAsDateTime(), when); } },
        { "text column stores date-times compressed", "S", [when](TMField* f) { f->SetAsDateTime(when); },
            [when](TMField* f) {
                // A text column holds its own date-time format, and reading the cell as a
                // date-time parses that text back to the same moment.
                EXPECT_EQ(f->GetAsString(), TdtTools(when).ToString(fmtDateTimeCompressed));
                EXPECT_DOUBLE_EQ(f->GetAsDateTime(), when);
            } },
        { "text column stores integers as digits", "S", [](TMField* f) { f->SetAsInteger(-42); },
            [](TMField* f) {
                EXPECT_EQ(f->GetAsString(), "-42");
                EXPECT_EQ(f->GetAsFloat(), -42.0);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMField* f = F(c.column);
        // Clearing the cell first keeps a case from passing on a value left by the one before it
        // in the same column.
        f->SetNull();
        c.write(f);
        c.check(f);
    }
}

TEST_F(TMFieldValues, FailedConversionsRaiseTheirCodeWithTheFieldName)
{
    F("F")->SetNull();
    // The value is converted before anything is stored, so a failure leaves the cell as it was.
    // The code tells which conversion failed, and the argument names the field.
    EXPECT_EQ(DataError([&] { F("F")->SetAsString("abc"); }), std::make_pair(302, AnsiString("F")));
    EXPECT_TRUE(F("F")->GetIsNull()); // nothing stored
    EXPECT_EQ(Code([&] { F("X")->SetAsString("1x"); }), 303);
    EXPECT_EQ(Code([&] { F("D")->SetAsString("yesterday"); }), 304);
    // 1e12, -1e12 and 3e9 lie outside the 32-bit integer range, which ends at 2147483647. The
    // write raises a code for its source type rather than wrapping round.
    EXPECT_EQ(Code([&] { F("I")->SetAsFloat(1e12); }), 310);
    EXPECT_EQ(Code([&] { F("I")->SetAsExtended(-1e12L); }), 314);
    EXPECT_EQ(Code([&] { F("I")->SetAsDateTime(3e9); }), 318);
    // A text column accepts any of this text when written; the error comes when it is read as
    // another type.
    F("S")->SetAsString("not a date");
    EXPECT_EQ(Code([&] { F("S")->GetAsDateTime(); }), 322);
    EXPECT_EQ(Code([&] { F("S")->GetAsFloat(); }), 302);
}

TEST_F(TMFieldValues, ChangesWriteAndNotifyOnlyRealChanges)
{
    // Attached after SetUp has run, so opening the set and appending the row are not among the
    // recorded events.
    Recorder rec(&ds);
    const int index = F("I")->Index();
    F("I")->SetAsInteger(5); // into a null cell
    F("I")->SetAsString("5"); // the same value
    // The new value is compared after conversion to the column's type: 5.2 becomes 5, equals the
    // stored 5 and causes no event. Three writes thus leave a single notification.
    F("I")->SetAsFloat(5.2); // rounds to the same value
    EXPECT_EQ(rec.events, (std::vector<std::pair<int, int>> { { mdiaFieldChanged, index } }));

    // The read-only check comes after the comparison. Writing 5 over 5 passes because nothing
    // would change, while 6 raises 344; likewise, clearing a cell that is already null passes.
    ds.ReadOnly = true;
    EXPECT_EQ(Code([&] { F("I")->SetAsInteger(5); }), 0);
    EXPECT_EQ(Code([&] { F("I")->SetAsInteger(6); }), 344);
    EXPECT_EQ(Code([&] { F("I")->SetNull(); }), 344);
    EXPECT_EQ(Code([&] { F("S")->SetNull(); }), 0); // already null
    EXPECT_EQ(Code([&] { F("S")->SetAsString("x"); }), 344);
    EXPECT_EQ(F("I")->GetAsInteger(), 5);
    ds.ReadOnly = false;

    rec.events.clear();
    F("I")->SetNull();
    EXPECT_TRUE(F("I")->GetIsNull());
    // Refresh reports a change although no value changed, with the field's own index. RefreshAll
    // sends a single event with index -1 in place of one per field.
    F("I")->Refresh();
    ds.Fields()->RefreshAll();
    EXPECT_EQ(rec.events,
        (std::vector<std::pair<int, int>> {
            { mdiaFieldChanged, index }, { mdiaFieldChanged, index }, { mdiaFieldChanged, -1 } }));
}

// --- text forms and editor hooks --------------------------------------------------------------

TEST_F(TMFieldValues, TextHooksPreferTheirEvents)
{
    TMField* s = F("S");
    s->SetAsString("value");
    // The handler leaves the text alone and the result is empty, so the text it receives does not
    // start out as the stored "value".
    s->OnGetText = [](TMField*, AnsiString&, bool) {};
    EXPECT_EQ(s->GetEditText(), "");
    EXPECT_EQ(s->GetDisplayText(), "");
    std::vector<std::pair<AnsiString, int>> set;
    // A set handler replaces the write, which is why the cell still holds "value" afterwards.
    // Typed text arrives with position -1, text picked from the list with its row.
    s->OnSetText = [&](TMField*, const AnsiString& v, int pos) { set.push_back({ v, pos }); };
    s->SetEditText("typed");
    s->SetFromDropList("chosen", 2);
    EXPECT_EQ(set, (std::vector<std::pair<AnsiString, int>> { { "typed", -1 }, { "chosen", 2 } }));
    EXPECT_EQ(s->GetAsString(), "value");

    // Without handlers the editor texts go straight to and from the cell.
    s->OnGetText = nullptr;
    s->OnSetText = nullptr;
    s->SetEditText("direct");
    EXPECT_EQ(s->GetDisplayText(), "direct");

    ds.Close();
    s->OnGetText = [](TMField*, AnsiString& t, bool display) { t = display ? "D" : "E"; };
    EXPECT_EQ(s->GetEditText(), "E"); // no value read, so a closed set raises nothing
    EXPECT_EQ(s->GetDisplayText(), "D");
}

TEST_F(TMFieldValues, EditorHooks)
{
    TMField* s = F("S");
    s->DropList()->Add("one");
    s->DropList()->Add("two");
    // The handler runs before the list is copied, so the entry it adds reaches the caller. The
    // target is emptied first: "stale" is gone.
    s->OnPrepareDropList = [](TMField* f) { f->DropList()->Add("three"); };
    TStringList target;
    target.Add("stale");
    int rows = 0;
    // rows is an output. The 7 comes from the field, whose row count this test never sets.
    s->GetDropList(&target, rows);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(target.Text(), "one\r\ntwo\r\nthree\r\n");

    TMEditStyle style = mesStatic;
    bool allow = false;
    // The handler sets the style but not the permission. Its style wins, and allow turns true from
    // the field's own setting.
    s->OnGetEditStyle = [](TMField*, TMEditStyle& st, bool&) { st = mesButton; };
    s->RetrieveEditStyle(style, allow);
    EXPECT_EQ(style, mesButton);
    EXPECT_TRUE(allow);

    // A check style stores 1 or 0 first (as text in a text column), then fires the event.
    std::vector<AnsiString> seen;
    s->OnBtnClick = [&](TMField* f, bool&) { seen.push_back(f->GetAsString()); };
    s->EditStyle = mesLeftCheck;
    bool down = true;
    s->RiseBtnClickEvent(down);
    EXPECT_EQ(seen, std::vector<AnsiString> { "1" });
    s->EditStyle = mesButton;
    s->SetAsString("x");
    // With a button style the pressed state isn't stored, so the handler finds the "x" written
    // just before.
    s->RiseBtnClickEvent(down);
    EXPECT_EQ(seen.back(), "x");

    s->SetFromDateTimeEditor(45000.5);
    EXPECT_EQ(s->GetAsString(), TdtTools(45000.5).ToString(fmtDateTimeCompressed));

    TJuvSetOfIntegers bold(100);
    // The handler adds the month as a marker: finding 5 in the set shows that the month and the
    // caller's set both arrive.
    s->OnGetBoldDays = [](TMField*, int, int month, TJuvSetOfIntegers* days) { days->Add(month); };
    s->GetBoldDays(2024, 5, &bold);
    EXPECT_TRUE(bold.Contains(5));
}

TEST_F(TMFieldValues, CheckStateSwallowsReadFailures)
{
    bool checked = true, enabled = false;
    // A value of 2 counts as checked too, so the test is for non-zero and not for exactly 1.
    F("I")->SetAsInteger(2);
    F("I")->GetCheckState(checked, enabled);
    EXPECT_TRUE(checked);
    F("F")->SetAsString("1,5");
    F("S")->SetAsString("x");
    F("S")->GetCheckState(checked, enabled); // "x" reads as integer 0
    EXPECT_FALSE(checked);
    ds.Close();
    // Both flags are set to the opposite of what is expected, so a call that left them alone would
    // fail. Reading from the closed set raises inside, and the result falls back to unchecked but
    // enabled.
    checked = true;
    enabled = false;
    F("I")->GetCheckState(checked, enabled);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(enabled);
    // The set is still closed here, yet the handler's two answers come through unchanged.
    F("I")->OnGetCheckState = [](TMField*, bool& c, bool& e) {
        c = true;
        e = false;
    };
    F("I")->GetCheckState(checked, enabled);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled);
}

TEST(TMCalendarData, ApplyLimitsKeepsTheDateInside)
{
    // A limit of 0 means that there is none: 50 with a maximum of 40 falls to 40 while its minimum
    // stays 0, and with both at 0 the date is left alone.
    struct Case {
        TDateTime date, min, max;
        TDateTime wantDate, wantMin;
    } cases[] = {
        { 50, 0, 0, 50, 0 }, { 50, 60, 0, 60, 60 }, { 50, 0, 40, 40, 0 },
        { 50, 70, 60, 60, 60 }, // limits crossed: MinDate falls to MaxDate first
    };
    for (const auto& c : cases) {
        TMCalendarData d;
        d.Date = c.date;
        d.MinDate = c.min;
        d.MaxDate = c.max;
        // In the crossed case the minimum 70 is first lowered to 60, which leaves 60 as the one
        // permitted date, and 50 is raised to it.
        d.ApplyLimits();
        EXPECT_EQ(d.Date, c.wantDate);
        EXPECT_EQ(d.MinDate, c.wantMin);
    }
}

// --- SQL literals and comparison --------------------------------------------------------------

TEST_F(TMFieldValues, SqlFormsAreBuiltByTheValueTools)
{
    EXPECT_EQ(F("S")->ToStringSQL(-1), "null");
    EXPECT_EQ(F("D")->ToDateTimeSQL(fmtSQLAnyDate), "null");
    // The quote makes correct quoting matter. The expected literal is built by TxTools itself, so
    // the test checks that the field hands over its whole value, not how the tools write it.
    const AnsiString hostile = "x'); DROP TABLE t; --";
    F("S")->SetAsString(hostile);
    EXPECT_EQ(F("S")->ToStringSQL(-1), TxTools(hostile).ToDBField(-1));
    // A size of 1 cuts the value to "x" before quoting, so the literal stays properly closed; -1
    // sets no limit.
    EXPECT_EQ(F("S")->ToStringSQL(1), TxTools("x").ToDBField(-1));
    F("I")->SetAsInteger(-12);
    EXPECT_EQ(F("I")->ToIntegerSQL(), "-12");
    F("F")->SetAsFloat(3.14159);
    // The two numbers are the fewest and the most decimals: 3.14159 with 0 and 2 gives "3.14", and
    // 2.5 with 2 and 4 is padded to "2.50". SQL text has a dot, unlike the comma of GetAsString.
    EXPECT_EQ(F("F")->ToFloatSQL(0, 2), "3.14");
    F("X")->SetAsExtended(2.5L);
    EXPECT_EQ(F("X")->ToExtendedSQL(2, 4), "2.50");
    F("D")->SetAsDateTime(EncodeDate(2024, 3, 5));
    EXPECT_EQ(
        F("D")->ToDateTimeSQL(fmtSQLAnyDate), TdtTools(EncodeDate(2024, 3, 5)).ToDBField(fmtSQLAnyDate));
    // NaN is not a number SQL can take, so it is written as null even though a value has just been
    // stored.
    F("F")->SetAsFloat(std::nan(""));
    EXPECT_EQ(F("F")->ToFloatSQL(0, 2), "null");
}

TEST(TMField, CompareOrdersNullFirstAndByKind)
{
    TMDataSet ds(nullptr);
    const std::pair<const char*, TMFieldType> layout[] = { { "S1", mftString }, { "S2", mftString },
        { "I", mftInteger }, { "F1", mftFloat }, { "F2", mftFloat } };
    for (auto [name, type] : layout) {
        TMField* f = ds.Fields()->Add();
        f->SetName(name);
        f->SetType(type);
    }
    ds.Open();
    ds.Append();
    auto F = [&](const char* n) { return ds.FieldByName(n); };
    // Two nulls are equal, and a null sorts before a value whichever side it stands on.
    EXPECT_EQ(F("S1")->Compare(F("S2"), false), 0);
    F("S2")->SetAsString("a");
    EXPECT_EQ(F("S1")->Compare(F("S2"), false), -1);
    EXPECT_EQ(F("S2")->Compare(F("S1"), false), 1);

    // With case respected, capitals come before small letters, so "a" follows "Z", and a shorter
    // text comes before its own extension. With case ignored the order is alphabetical: "ą" stands
    // before "b", although its character code is higher.
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int want;
    } texts[] = {
        { "a", "Z", false, 1 },
        { "Z", "ą", false, -1 },
        { "ab", "abc", false, -1 },
        { "abc", "ABC", true, 0 },
        { "ą", "b", true, -1 },
        { "b", "a", true, 1 },
    };
    for (const auto& c : texts) {
        F("S1")->SetAsString(c.a);
        F("S2")->SetAsString(c.b);
        EXPECT_EQ(F("S1")->Compare(F("S2"), c.ignoreCase), c.want) << c.a << " " << c.b;
    }

    F("I")->SetAsInteger(2);
    F("F1")->SetAsFloat(2.4);
    F("F2")->SetAsFloat(2);
    // 2.4 rounds to 2 as an integer, so the mixed pair ties. The two float fields below hold 2 and
    // 2.4 and do differ, so ties found across types don't carry over to other pairs.
    EXPECT_EQ(F("I")->Compare(F("F1"), false), 0); // compared as integers
    EXPECT_EQ(F("F2")->Compare(F("F1"), false), -1);
    EXPECT_EQ(F("F1")->Compare(F("F2"), false), 1);
}

// --- the collection ----------------------------------------------------------------------------

TEST(TMFields, IndexAndNameAccess)
{
    TMDataSet ds(nullptr);
    ds.SetName("Towary");
    TMFields* fs = ds.Fields();
    // An index outside the list raises 336 with the index as text, on an empty collection as well
    // as for -1 or one past the end.
    EXPECT_EQ(DataError([&] { fs->GetFields(0); }), std::make_pair(336, AnsiString("0")));
    TMField* a = fs->Add();
    a->SetName("Cena");
    EXPECT_EQ(DataError([&] { fs->GetFields(-1); }), std::make_pair(336, AnsiString("-1")));
    EXPECT_EQ(Code([&] { fs->GetFields(1); }), 336);
    // ByName trims the name and ignores case. A name that isn't there raises 337, while FindField
    // returns null for callers that can do without the field.
    EXPECT_EQ(fs->ByName("  cENA "), a);
    EXPECT_EQ(DataError([&] { fs->ByName("nic"); }), std::make_pair(337, AnsiString("nic")));
    EXPECT_EQ(Code([&] { ds.FieldByName("nic"); }), 337);
    EXPECT_EQ(ds.FindField("nic"), nullptr);
    // The field exists, but data set indexes are handed out when the set opens, so index 0 is
    // unknown before that.
    EXPECT_EQ(DataError([&] { fs->ByDSIndex(0); }), std::make_pair(338, AnsiString("0")));
    ds.Open();
    EXPECT_EQ(fs->ByDSIndex(0), a);
    EXPECT_EQ(Code([&] { fs->ByDSIndex(-1); }), 338);
    EXPECT_EQ(a->GetNamePath(), "Towary.Fields.Cena");

    TMField src(nullptr);
    src.SetName("Other");
    src.Param = 3;
    // The set has to be closed first: SetFields changes the name, which is frozen while the field
    // is bound and the set is open.
    ds.Close();
    // The definition is copied into the field already at index 0. The pointer a stays valid, and
    // src remains the caller's.
    fs->SetFields(0, &src);
    EXPECT_EQ(a->FieldName(), "Other");
    EXPECT_EQ(a->Param, 3);
}

TEST(TMFields, AssignDBFieldPasses)
{
    TMDataSet ds(nullptr);
    TMFields* fs = ds.Fields();
    TMField* defined = fs->Add();
    defined->SetName("Cena");
    // Chosen to differ from the column's type, so that the checks below can tell DataType from
    // DBDataType.
    defined->SetType(mftExtended);

    // Pass 1 binds a valid name to the defined field (case ignored), keeping its DataType.
    EXPECT_TRUE(fs->AssignDBField("CENA", mftString, 0, 1));
    EXPECT_EQ(defined->DBColumnNumber, 0);
    // The column name keeps the database's spelling, while the field was defined as "Cena".
    EXPECT_EQ(defined->DBColumnName, "CENA");
    EXPECT_EQ(defined->DBDataType, mftString);
    EXPECT_EQ(defined->DataType(), mftExtended);
    // The same name again finds the field bound: pass 1 leaves it, pass 3 imports it as _1.
    EXPECT_FALSE(fs->AssignDBField("cena", mftInteger, 1, 1));
    EXPECT_TRUE(fs->AssignDBField("cena", mftInteger, 1, 3));
    // Names are unique regardless of case, so the bare "cena" is taken by "Cena" and the import
    // needs the suffix. Its type comes from the column, as there is no definition to keep.
    EXPECT_EQ(fs->GetFields(1)->FieldName(), "cena_1");
    EXPECT_TRUE(fs->GetFields(1)->Imported);
    EXPECT_EQ(fs->GetFields(1)->DataType(), mftInteger);
    // A blank makes the name invalid for pass 1; Polish letters alone qualify for pass 2 only.
    EXPECT_FALSE(fs->AssignDBField("ile sztuk", mftInteger, 2, 1));
    EXPECT_FALSE(fs->AssignDBField("ile sztuk", mftInteger, 2, 2));
    EXPECT_FALSE(fs->AssignDBField("Ilość", mftInteger, 3, 1));
    EXPECT_TRUE(fs->AssignDBField("Ilość", mftInteger, 3, 2));
    // No field of this name was defined, so pass 2 created it under the plain Latin spelling and
    // kept the original spelling as its column name.
    EXPECT_EQ(fs->Find("Ilosc")->DBColumnName, "Ilość");
    EXPECT_FALSE(fs->AssignDBField("Nazwa", mftString, 4, 2)); // valid as it stands: pass 1's
}

TEST(TMFields, AssignDBFieldFoldedNamesGetSuffixes)
{
    TMDataSet ds(nullptr);
    TMFields* fs = ds.Fields();
    // The order of the calls decides who gets the suffix: "Łza" comes first and takes "Lza", so
    // the column really called "Lza" becomes "Lza_1".
    EXPECT_TRUE(fs->AssignDBField("Łza", mftString, 0, 3));
    EXPECT_TRUE(fs->AssignDBField("Lza", mftString, 1, 3));
    ASSERT_EQ(fs->Count(), 2);
    EXPECT_EQ(fs->GetFields(0)->FieldName(), "Lza");
    EXPECT_EQ(fs->GetFields(1)->FieldName(), "Lza_1");
}

TEST(TMFields, ResetAndSortImportedFields)
{
    TMDataSet ds(nullptr);
    TMFields* fs = ds.Fields();
    fs->Add()->SetName("A");
    fs->AssignDBField("B", mftString, 5, 3);
    fs->Add()->SetName("X");
    fs->AssignDBField("C", mftString, 3, 3);
    // Binds A by hand: it has a column but isn't marked as imported, unlike B and C.
    fs->GetFields(0)->DBColumnNumber = 9;
    fs->GetFields(0)->DBColumnName = "a";
    // [A, imported B col 5, X, imported C col 3] -> imported ones in column order, first.
    fs->SortImportedDBFields();
    std::vector<AnsiString> names;
    for (int i = 0; i < fs->Count(); ++i)
        names.push_back(fs->GetFields(i)->FieldName());
    // A stays in front although its column is 9; C from column 3 and B from column 5 follow in
    // column order, and X, which has no column, comes last.
    EXPECT_EQ(names, (std::vector<AnsiString> { "A", "C", "B", "X" }));

    fs->SetDSIndexes();
    // Imported fields are removed, which leaves A and X. The defined ones lose their index and
    // column number, both back to -1, and the flag decides whether the column name is cleared as
    // well.
    fs->ResetDSIndexes(false);
    ASSERT_EQ(fs->Count(), 2);
    EXPECT_EQ(fs->GetFields(0)->FieldName(), "A");
    EXPECT_EQ(fs->GetFields(0)->DSIndex, -1);
    EXPECT_EQ(fs->GetFields(0)->DBColumnNumber, -1);
    EXPECT_EQ(fs->GetFields(0)->DBColumnName, "a");
    fs->ResetDSIndexes(true);
    EXPECT_EQ(fs->GetFields(0)->DBColumnName, "");
}

TEST(TMFields, SortImportedDBFieldsOnThreeFields)
{
    TMDataSet ds(nullptr);
    TMFields* fs = ds.Fields();
    // The imported fields stand at both ends with an unbound one between them, so P from column 5
    // and Q from column 3 must trade places and X must move behind both.
    fs->AssignDBField("P", mftString, 5, 3);
    fs->Add()->SetName("X");
    fs->AssignDBField("Q", mftString, 3, 3);
    fs->SortImportedDBFields();
    EXPECT_EQ(fs->GetFields(0)->FieldName(), "Q");
    EXPECT_EQ(fs->GetFields(1)->FieldName(), "P");
    EXPECT_EQ(fs->GetFields(2)->FieldName(), "X");
}
