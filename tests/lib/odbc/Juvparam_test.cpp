/*
 * Checks the query parameter list and the single parameter without a database: rewriting statement
 * text, finding parameters by name, converting values and owning driver data. Most list tests run
 * AdjustToQueryText twice. The first pass turns the names in the text into parameters. The test
 * then gives them values or macro text, and the second pass writes a marker, the macro's text or
 * the name, depending on that state. Index lists filled by the second pass tie each marker to its
 * parameter. Expected failures are compared by error number.
 */
#include "lib/odbc/Juvparam.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "lib/data/MDataSet.h"
#include "lib/foundation/MDtError.h"

namespace {

// Returns the number of the EMDataError that `f` throws, or 0 when it returns normally. Any other
// exception passes through and fails the calling test.
int DataErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Resolves the index list filled by a rewrite into names. The list has one entry for each marker
// in text order, so ":A ... :A" yields A twice although the list of parameters holds A once.
std::vector<AnsiString> UsedNames(TMParams& params, TJuvListOfIntegers& used)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < used.GetCount(); ++i)
        names.push_back(params.GetParams(used.GetValues(i))->Name());
    return names;
}

// One row of the rewrite table. `label` becomes part of the generated test's name, so it must be
// unique and made of characters gtest accepts there.
struct RewriteCase {
    const char* label;
    const char* text;
    const char* inputs; // names given a value before the rewrite, ","-separated
    const char* expected;
    std::vector<AnsiString> used;
};

class TMParamsRewrite : public testing::TestWithParam<RewriteCase> { };

TEST_P(TMParamsRewrite, RewritesTextAndListsMarkers)
{
    const RewriteCase& c = GetParam();
    TMParams params(nullptr);
    AnsiString out;
    // The first pass serves only to create the parameters; its output is overwritten below. They
    // start without a value, and so as macros.
    params.AdjustToQueryText(c.text, nullptr, out, false);
    // The substring test is enough because the names are single letters. Find can return null, as
    // when the name stands only inside quotes and made no parameter, hence the inner check.
    for (const AnsiString& n : std::vector<AnsiString> { "A", "B", "x" })
        if (AnsiString(c.inputs).find(n) != AnsiString::npos)
            if (TMParam* p = params.Find(n))
                p->SetAsInteger(1);
    TJuvListOfIntegers used(16);
    // The second pass sees which parameters now have a value: those become "?" and enter `used`,
    // while a macro without text is replaced by nothing.
    params.AdjustToQueryText(c.text, &used, out, false);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(UsedNames(params, used), c.used);
}

// Read the texts with the C++ escapes removed: 'a\' :A' keeps its quote open past the backslash,
// while in 'a\\' :A the two backslashes cancel out and the quote closes, so :A is a reference. In
// "::x" the first colon is plain text and the second starts the reference, which gives ":?". A
// bare "?" of the caller is dropped, since it would be a marker without a parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMParamsRewrite,
    testing::Values(
        RewriteCase { "RepeatedAndQuoted", "select :A, ':B', :A", "A", "select ?, ':B', ?", { "A", "A" } },
        RewriteCase { "CallerMarkersDropped", "a ? '?' \"?\"", "", "a  '?' \"?\"", {} },
        RewriteCase { "ColonDigitAndDoubleColon", ":1 ::x", "x", ":1 :?", { "x" } },
        RewriteCase { "OtherQuoteInsideRun", "\"it's :A\" :A", "A", "\"it's :A\" ?", { "A" } },
        RewriteCase { "LineBreakEndsRun", "'abc\n:A", "A", "'abc\n?", { "A" } },
        RewriteCase { "EscapedQuoteKeepsRun", "'a\\' :A'", "A", "'a\\' :A'", {} },
        RewriteCase { "BackslashPairEscapesNothing", "'a\\\\' :A", "A", "'a\\\\' ?", { "A" } },
        RewriteCase { "NewNameIsMacroUntilValued", "x = :A and :B", "B", "x =  and ?", { "B" } },
        RewriteCase { "NameAtEnd", "where a=:A", "A", "where a=?", { "A" } }),
    [](const testing::TestParamInfo<RewriteCase>& i) { return std::string(i.param.label); });

TEST(TMParams, RewriteFollowsTheTextAndDropsStaleAndDuplicateParameters)
{
    TMParams params(nullptr);
    params.Add()->SetName("OLD");
    params.Add(); // unnamed
    AnsiString out;
    // Neither OLD nor the unnamed parameter is referred to by this text, so both go and the count
    // is exactly the two names found.
    params.AdjustToQueryText(":a :B", nullptr, out, false);
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.GetParams(0)->Name(), "a");
    EXPECT_EQ(params.GetParams(0)->ParamOption(), mpoMacro);

    // A later duplicate (same name, other case) is removed; the first keeps its value.
    params.GetParams(0)->SetAsString("v");
    TMParam* dup = params.Add();
    dup->Assign(params.GetParams(0)); // name taken: stays unnamed
    EXPECT_EQ(dup->Name(), "");
    // ":A" matches the existing "a" regardless of case, so that object survives with its value. B
    // and the unnamed copy are not in the text and are removed.
    params.AdjustToQueryText(":A", nullptr, out, false);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.GetParams(0)->GetAsString(), "v");
    EXPECT_EQ(out, "?");
}

// TAB receives only text and stays a macro, so its text is pasted into the statement; X receives a
// value and becomes a marker.
TEST(TMParams, MacroTextReplacesReferencesAndKeepNamesWritesNames)
{
    TMParams params(nullptr);
    AnsiString out;
    params.AdjustToQueryText("select * from :TAB where x = :X", nullptr, out, false);
    params.ByName("TAB")->SetText("TOWARY");
    params.ByName("X")->SetAsInteger(3);
    TJuvListOfIntegers used(16);
    params.AdjustToQueryText("select * from :TAB where x = :X", &used, out, false);
    EXPECT_EQ(out, "select * from TOWARY where x = ?");
    // With the last argument true the valued parameter is written as its name instead of "?",
    // while macro text is still pasted. The list is passed in already filled, and its count of 1
    // shows that entries do not pile up over calls.
    params.AdjustToQueryText("select * from :TAB where x = :X", &used, out, true);
    EXPECT_EQ(out, "select * from TOWARY where x = :X");
    EXPECT_EQ(used.GetCount(), 1);
}

TEST(TMParams, LookupErrors)
{
    TMParams params(nullptr);
    params.Add()->SetName("A");
    EXPECT_EQ(params.ByName(" a "), params.GetParams(0));
    // An unknown name gives 386 and an index outside the list gives 385. With one parameter, index
    // 1 is just past the end and -1 just before the start.
    EXPECT_EQ(DataErrorCode([&] { params.ByName("B"); }), 386);
    EXPECT_EQ(DataErrorCode([&] { params.GetParams(1); }), 385);
    EXPECT_EQ(DataErrorCode([&] { params.GetParams(-1); }), 385);
    EXPECT_EQ(params.GetOwnerQuery(), nullptr);
}

// Names are looked up for every row of a batch; the comparison must stay that of the trimmed
// names in the Polish order ignoring case.
TEST(TMParams, FindComparesTrimmedNamesIgnoringCase)
{
    TMParams params(nullptr);
    for (const char* n : { "KOD", "KODY", "NAZWA_2" })
        params.Add()->SetName(n);
    params.Add(); // unnamed
    const struct {
        const char* name;
        // "KO" and "KODYX" catch a comparison that stops at the shorter name. The empty and blank
        // names must not find the unnamed parameter, although its name is empty too.
        int index; // -1: none
    } cases[] = { { "KOD", 0 }, { "kod", 0 }, { " \tKody\r\n", 1 }, { "nazwa_2", 2 }, { "KO", -1 }, { "KODYX", -1 },
                  { "NAZWA2", -1 }, { "", -1 }, { "  ", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(params.Find(c.name), c.index < 0 ? nullptr : params.GetParams(c.index)) << "'" << c.name << "'";
    // Case folding has to cover the Polish letters, but a letter with a diacritic stays different
    // from the plain one, and inner blanks count.
    EXPECT_TRUE(TMParam::IsTheSameName("ŻÓŁW", " żółw"));
    EXPECT_FALSE(TMParam::IsTheSameName("ą", "a"));
    EXPECT_FALSE(TMParam::IsTheSameName("a b", "ab"));
}

// Lookups start at the parameter after the last hit; that guess must never outlive a change of
// the collection or of a name, nor loosen the comparison.
TEST(TMParams, LookupAfterLastHitFollowsChanges)
{
    TMParams params(nullptr);
    for (const char* n : { "KOD", "KODY", "CENA" })
        params.Add()->SetName(n);
    // Lookups are compared with these pointers, so a hit on the wrong object fails even if its
    // name looks similar.
    TMParam* kod = params.GetParams(0);
    TMParam* kody = params.GetParams(1);
    TMParam* cena = params.GetParams(2);

    // The guess after KOD is KODY: a shorter, longer, padded or differently cased name must not
    // be taken for it.
    EXPECT_EQ(params.ByName("KOD"), kod);
    // The previous hit moved the guess on to KODY, so asking for KOD again forces the search to go
    // beyond the guess.
    EXPECT_EQ(params.Find("KOD"), kod);
    EXPECT_EQ(params.ByName("KOD"), kod);
    EXPECT_EQ(params.Find("kody"), kody);
    EXPECT_EQ(params.Find("KODY "), kody);
    EXPECT_EQ(params.Find("KOD"), kod);
    EXPECT_EQ(params.Find("KODYX"), nullptr);

    // Removed: the guess points past the end or at another parameter.
    EXPECT_EQ(params.ByName("CENA"), cena); // guess: past the last one
    params.Delete(2);
    EXPECT_EQ(params.Find("CENA"), nullptr);
    EXPECT_EQ(DataErrorCode([&] { params.ByName("CENA"); }), 386);
    EXPECT_EQ(params.ByName("KOD"), kod);
    EXPECT_EQ(params.ByName("KODY"), kody);

    // Inserted before the guess, and renamed while guessed.
    TMParam* added = static_cast<TMParam*>(params.Insert(1));
    // The order is now KOD, WAGA, KODY: KODY moved from index 1 to 2 after the last lookup.
    added->SetName("WAGA");
    EXPECT_EQ(params.ByName("KODY"), kody);
    EXPECT_EQ(params.ByName("WAGA"), added);
    EXPECT_EQ(params.ByName("KOD"), kod); // guess: WAGA
    // The guess points at this very object, so a name remembered from before the renaming would
    // still find WAGA.
    added->SetName("ILOSC");
    EXPECT_EQ(params.Find("WAGA"), nullptr);
    EXPECT_EQ(params.ByName("ILOSC"), added);
    EXPECT_EQ(params.Find(AnsiString("ilosc")), added);

    // A null pointer names no parameter.
    EXPECT_EQ(params.Find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(DataErrorCode([&] { params.ByName(static_cast<const char*>(nullptr)); }), 386);
}

TEST(TMParam, NamesAreValidatedAndUnique)
{
    TMParams params(nullptr);
    TMParam* a = params.Add();
    TMParam* b = params.Add();
    a->SetName(" A_1 ");
    EXPECT_EQ(a->Name(), "A_1");
    // Each rule has its own number: 381 for a character not allowed, 382 for a leading digit, 383
    // for a name already in the list, ignoring case. A refused name leaves the old one, here
    // empty.
    EXPECT_EQ(DataErrorCode([&] { b->SetName("a-b"); }), 381);
    EXPECT_EQ(DataErrorCode([&] { b->SetName("1a"); }), 382);
    EXPECT_EQ(DataErrorCode([&] { b->SetName("a_1"); }), 383);
    EXPECT_EQ(b->Name(), "");
    // Empty names do not count as equal, which lets several unnamed parameters share a list.
    EXPECT_FALSE(TMParam::IsTheSameName("", ""));
    EXPECT_TRUE(TMParam::IsTheSameName(" Łza", "łza "));
}

TEST(TMParam, TypeFieldFollowsTheNameAndNamesAnUnnamedParameter)
{
    TMParams params(nullptr);
    TMParam* p = params.Add();
    p->SetName("CENA");
    EXPECT_EQ(p->TypeField(), "CENA");
    p->SetName("CENA2");
    EXPECT_EQ(p->TypeField(), "CENA2");
    // An explicit type field is trimmed and ends the link to the name: the renaming to CENA3 no
    // longer changes it.
    p->SetTypeField(" other ");
    p->SetName("CENA3");
    EXPECT_EQ(p->TypeField(), "other");

    TMParam* q = params.Add();
    // A name is derived for the unnamed parameter: the leading digit gets an underscore, Polish
    // letters lose their diacritics, and the blank and hyphen are dropped.
    q->SetTypeField("1 Żółć-x");
    EXPECT_EQ(q->Name(), "_1Zolcx");
    TMParam* r = params.Add();
    // CENA3 is taken, but unlike SetName this raises no error.
    r->SetTypeField("cena3"); // the derived name is taken: stays unnamed
    EXPECT_EQ(r->Name(), "");
}

TEST(TMParam, ConversionsBetweenHeldForms)
{
    TMParam p(nullptr);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.GetAsString(), "");
    p.SetAsFloat(1.5);
    EXPECT_EQ(p.DataType, mftFloat);
    EXPECT_EQ(p.GetAsInteger(), 1);
    // Conversion cuts toward zero: -1.5 gives -1, where rounding down would give -2.
    p.SetAsFloat(-1.5);
    EXPECT_EQ(p.GetAsInteger(), -1);
    p.SetAsString(" 12 ");
    EXPECT_EQ(p.GetAsInteger(), 12);
    EXPECT_DOUBLE_EQ(p.GetAsFloat(), 12.0);
    p.SetAsInteger(7);
    EXPECT_EQ(p.GetAsString(), "7");
    // A number read as a date is a count of days, so 7 becomes 7.0.
    EXPECT_DOUBLE_EQ(p.GetAsDateTime(), 7.0);
    // The text form is year, month, day, hour, minute, second and three digits of milliseconds
    // without separators, so 9 ms ends it as "009". The next lines read the same text back.
    p.SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 9));
    EXPECT_EQ(p.GetAsString(), "20240305060708009");
    p.SetAsString("20240305060708009");
    EXPECT_DOUBLE_EQ(p.GetAsDateTime(), EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 9));

    // Null: the held form is kept but not reported.
    p.SetAsInteger(5);
    p.SetNull();
    EXPECT_EQ(p.GetAsInteger(), 0);
    EXPECT_EQ(p.AsStringRef(), "");
    p.SetAsInteger(6);
    EXPECT_EQ(p.GetAsInteger(), 6);

    p.SetName("P");
    p.SetAsString("abc");
    // The error number depends on the type asked for, not on the one held, and a failed conversion
    // leaves the value as it was.
    EXPECT_EQ(DataErrorCode([&] { p.GetAsInteger(); }), 351);
    EXPECT_EQ(DataErrorCode([&] { p.GetAsExtended(); }), 353);
    EXPECT_EQ(DataErrorCode([&] { p.GetAsDateTime(); }), 372);
    EXPECT_EQ(p.GetAsString(), "abc");
    // A number no int holds raises instead of giving the range's end.
    for (long double v : { 5e9L, -2147483649.0L, (long double)std::nan("") }) {
        // 5e9 is above the int range and -2147483649 one below it. NaN compares false with both
        // bounds, so a check that looks only for "too small" or "too big" would let it through.
        p.SetAsExtended(v);
        EXPECT_EQ(DataErrorCode([&] { p.GetAsInteger(); }), 351) << double(v);
    }
    // The fraction is cut before the range check: -2147483648.75 becomes -2147483648, the lowest
    // int.
    p.SetAsFloat(-2147483648.75);
    EXPECT_EQ(p.GetAsInteger(), -2147483647 - 1);

    // SetText keeps the null state: a macro's text is not a value.
    TMParam m(nullptr);
    m.SetText("x");
    EXPECT_TRUE(m.IsNull());
    EXPECT_EQ(m.GetText(), "x");
    EXPECT_EQ(m.GetAsString(), "");
    EXPECT_EQ(m.ParamOption(), mpoMacro);
    m.SetNull();
    EXPECT_EQ(m.ParamOption(), mpoInput);
    // Asking for the output option leaves the parameter an input.
    m.SetOption(mpoOutput);
    EXPECT_EQ(m.ParamOption(), mpoInput);
}

TEST(TMParam, LongDataParameterIgnoresValueSetters)
{
    TMParam p(nullptr);
    // From here on the value setters do nothing: neither the null state nor DataType changes. The
    // length alone makes the parameter non-null, and even then it reads as "" and 0.
    p.LongDataOption = plongdataBinary;
    p.SetAsString("abc");
    p.SetAsInteger(1);
    p.SetAsFloat(1.5);
    p.SetAsDateTime(2.0);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.DataType, mftString);
    p.SetLongDataLength(10);
    EXPECT_FALSE(p.IsNull());
    EXPECT_EQ(p.GetLongDataLength(), 10);
    EXPECT_EQ(p.GetAsString(), "");
    EXPECT_EQ(p.GetAsInteger(), 0);
    p.SetNull();
    EXPECT_EQ(p.GetLongDataLength(), 0);
    // A negative length is stored as 0.
    p.SetLongDataLength(-5);
    EXPECT_EQ(p.GetLongDataLength(), 0);
}

TEST(TMParam, DefinitionAndBufferAreOwnedAndReplaced)
{
    TMParams params(nullptr);
    TMParam* p = params.Add();
    auto* d1 = new TMCustomParamDef(p);
    // The parameter takes ownership here, so the test must not delete the definition, nor use d1
    // once d2 has replaced it.
    d1->AssignDefToParam();
    auto* d2 = new TMCustomParamDef(p);
    d2->AssignDefToParam(); // frees d1 (the sanitizer build checks)
    EXPECT_EQ(p->ParamDef(), d2);
    (new TMCustomParamBuf(p))->AssignBufToParam();
    // Definitions and buffers are released separately: this leaves the buffer in place.
    TMCustomParamDef::ResetParamDefinitions(&params);
    EXPECT_EQ(p->ParamDef(), nullptr);
    EXPECT_NE(p->ParamBuf(), nullptr);
    TMCustomParamBuf::ResetParamBuffers(&params);
    EXPECT_EQ(p->ParamBuf(), nullptr);
}

TEST(TMParams, ValueFieldsComeFromOwnOrGivenDataSet)
{
    // Both data sets are declared before `params` and so are destroyed after it, which keeps the
    // field pointers valid while the parameters hold them.
    TMDataSet shared(nullptr), own(nullptr);
    shared.Fields()->Add()->SetName("A");
    shared.Fields()->Add()->SetName("B");
    own.Fields()->Add()->SetName("B");
    TMParams params(nullptr);
    AnsiString out;
    params.AdjustToQueryText(":A :B :C", nullptr, out, false);
    // Without values the three would be macros and would not be listed in `used`, the list that
    // the binding works from.
    for (int i = 0; i < 3; ++i)
        params.GetParams(i)->SetAsInteger(i);
    params.ByName("B")->ValueDataSet = &own;
    TJuvListOfIntegers used(16);
    params.AdjustToQueryText(":A :B :C", &used, out, false);
    // A has no data set of its own and takes the field of `shared`. B prefers `own`, although
    // `shared` has a B too. C is in neither and stays unbound.
    params.BindParamsWithValueFields(&used, &shared);
    EXPECT_EQ(params.ByName("A")->ValueField, shared.FindField("A"));
    EXPECT_EQ(params.ByName("B")->ValueField, own.FindField("B"));
    EXPECT_EQ(params.ByName("C")->ValueField, nullptr);
    params.UnbindParamsFromValueFields();
    EXPECT_EQ(params.ByName("A")->ValueField, nullptr);
}

TEST(TMParam, AssignCopiesValueButNotDriverData)
{
    TMParams params(nullptr);
    TMParam* src = params.Add();
    src->SetName("S");
    src->SetAsExtended(2.5L);
    src->SetTypeTable(" T ");
    (new TMCustomParamDef(src))->AssignDefToParam();
    // `dst` belongs to no list, so the name S is free for it; inside the same list the copy would
    // stay unnamed.
    TMParam dst(nullptr);
    dst.Assign(src);
    EXPECT_EQ(dst.Name(), "S");
    EXPECT_EQ(dst.DataType, mftExtended);
    EXPECT_EQ(dst.GetAsString(), "2,5");
    EXPECT_EQ(dst.TypeTable(), "T");
    // The definition is owned by `src`, so the copy starts without one; sharing the pointer would
    // give it two owners.
    EXPECT_EQ(dst.ParamDef(), nullptr);
    EXPECT_THROW(dst.Assign(&params), Exception);
}

} // namespace
