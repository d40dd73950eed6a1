// Configuration parameters: names, titles, the list, typed access, editor hooks, copying and the
// change notices that reach the grids.

#include "lib/grid/Cfgparam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlText.h"

namespace {

/// Stands in for a configuration grid: records what the configuration tells it.
class RecordingGrid : public TMCfgGridLink {
public:
    // Leaves the configuration's list so that no pointer to a dead grid stays there; does nothing
    // when already detached.
    ~RecordingGrid() { Attach(nullptr); }
    // Leaves the old configuration before joining the new one, so attaching twice to the same one
    // still gives a single entry.
    void Attach(TMConfig* config)
    {
        if (FConfig)
            FConfig->RemoveGrid(this);
        FConfig = config;
        if (config)
            config->AddGrid(this);
    }
    // Attach(nullptr) calls back into RemoveGrid, so the list of grids shrinks while the
    // configuration is still working through it. It also clears FConfig, which keeps the
    // destructor away from a configuration that is gone.
    void CfgDetach() override
    {
        Log.push_back("detach");
        Attach(nullptr);
    }
    void CfgAdjust() override { Log.push_back("adjust"); }
    void CfgInvalidateRow(int row) override { Log.push_back("row " + std::to_string(row)); }
    void CfgReadOnlyChanged() override { Log.push_back("readonly"); }

    std::vector<std::string> Log;

private:
    TMConfig* FConfig = nullptr;
};

/// The error code and argument of an EMCtrlsError raised by `fn`; code 0 when nothing is raised.
template <class Fn> std::pair<int, AnsiString> CtrlsError(Fn&& fn)
{
    // Only EMCtrlsError is turned into a result; another exception type escapes and fails the
    // test.
    try {
        fn();
    } catch (const EMCtrlsError& e) {
        return {e.GetErrorCode(), e.GetArgument()};
    }
    return {0, ""};
}

// Taken from the current settings, so the expected texts hold for a point as well as a comma.
std::string Sep() { return std::string(1, FormatSettings().DecimalSeparator); }

class ConfigWithParams : public testing::Test {
protected:
    // The name must not be in use in Cfg yet, because SetName raises 523 for a duplicate.
    TMCfgParam* Add(const AnsiString& name)
    {
        TMCfgParam* p = Cfg.Params()->Add();
        p->SetName(name);
        return p;
    }
    TMConfig Cfg {nullptr};
};

} // namespace

// --- names ------------------------------------------------------------------------------------

struct NameCase {
    const char* Label;
    const char* Name;
    int Code; // 0: valid
    // Compared only when Code is 0.
    const char* Result;
};

class TMCfgParamValidateName : public testing::TestWithParam<NameCase> {};

TEST_P(TMCfgParamValidateName, TrimsAndChecksCharacters)
{
    const NameCase& c = GetParam();
    if (c.Code == 0) {
        EXPECT_EQ(TMCfgParam::ValidateName(c.Name), c.Result);
    } else {
        auto [code, arg] = CtrlsError([&] { TMCfgParam::ValidateName(c.Name); });
        EXPECT_EQ(code, c.Code);
        // The error carries the name as it was passed in, not the trimmed one.
        EXPECT_EQ(arg, c.Name);
    }
}

// Code 521 stands for a character outside the allowed set, including blanks inside the name and
// Polish letters. Code 522 is for a name such as "1abc", whose characters are all allowed but
// which starts with a digit. An empty name is valid.
INSTANTIATE_TEST_SUITE_P(Names, TMCfgParamValidateName,
    testing::Values(NameCase {"Plain", "Width_2", 0, "Width_2"}, NameCase {"Trimmed", "  Abc ", 0, "Abc"},
        NameCase {"Empty", "", 0, ""}, NameCase {"LeadingUnderscore", "_1", 0, "_1"},
        NameCase {"InnerBlank", "a b", 521, ""}, NameCase {"PolishLetter", "Szerokość", 521, ""},
        NameCase {"Dot", "a.b", 521, ""}, NameCase {"LeadingDigit", "1abc", 522, ""}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ConfigWithParams, NameUsedByAnotherParameterIgnoringCaseRaises523)
{
    Add("Width");
    TMCfgParam* b = Add("Height");
    // The name is trimmed and compared without regard to case, so " WIDTH " clashes with "Width".
    // The error is raised before anything is stored, which leaves "Height" in place, and its
    // argument keeps the blanks.
    auto [code, arg] = CtrlsError([&] { b->SetName(" WIDTH "); });
    EXPECT_EQ(code, 523);
    EXPECT_EQ(arg, " WIDTH ");
    EXPECT_EQ(b->Name(), "Height");
    // Its own name in another case is no clash.
    b->SetName("HEIGHT");
    EXPECT_EQ(b->Name(), "HEIGHT");
}

TEST_F(ConfigWithParams, TitleFollowsTheNameOnlyWhileItEqualsIt)
{
    TMCfgParam* p = Add("Width");
    EXPECT_EQ(p->Title(), "Width"); // an empty title takes the first name
    p->SetName("paper_width");
    EXPECT_EQ(p->Title(), "paper_width");
    // From here the title differs from the name, so later renames no longer touch it.
    p->SetTitle("Szerokość");
    p->SetName("Width");
    EXPECT_EQ(p->Title(), "Szerokość");
    EXPECT_EQ(p->Name(), "Width");
}

struct TitleCase {
    const char* Label;
    const char* Title;
    const char* Name;
};

class TMCfgParamTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(TMCfgParamTitle, UnnamedParameterDerivesItsNameFromTheTitle)
{
    TMConfig cfg(nullptr);
    // Takes the name that "Zajęty" would turn into, so that case has to stay unnamed; the clash
    // raises no error here, unlike in SetName.
    cfg.Params()->Add()->SetName("Zajety");
    TMCfgParam* p = cfg.Params()->Add();
    p->SetTitle(GetParam().Title);
    EXPECT_EQ(p->Title(), GetParam().Title);
    EXPECT_EQ(p->Name(), GetParam().Name);
}

// Polish letters become their plain Latin ones and unusable characters drop out: "Szerokość
// papieru" gives "Szerokoscpapieru". "2 kopie" is reduced to "2kopie" and gets an underscore in
// front because a name may not start with a digit. Nothing is left of "?!", so the name stays
// empty.
INSTANTIATE_TEST_SUITE_P(Titles, TMCfgParamTitle,
    testing::Values(TitleCase {"PolishWords", "Szerokość papieru", "Szerokoscpapieru"},
        TitleCase {"LeadingDigit", "2 kopie", "_2kopie"}, TitleCase {"NothingUsable", "?!", ""},
        TitleCase {"NameTaken", "Zajęty", ""}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ConfigWithParams, NamedParameterKeepsItsNameWhenTheTitleChanges)
{
    TMCfgParam* p = Add("Width");
    p->SetTitle("Inny tytuł");
    EXPECT_EQ(p->Name(), "Width");
    // The display name is the name, not the title.
    EXPECT_EQ(p->GetDisplayName(), "Width");
}

// --- the list ---------------------------------------------------------------------------------

TEST_F(ConfigWithParams, LookUpsAndIndexErrors)
{
    TMCfgParam* a = Add("Alpha");
    TMCfgParam* b = Add("Beta");
    EXPECT_EQ(Cfg.FindParam(" beta "), b);
    // An empty name matches nothing, even though parameters may be unnamed.
    EXPECT_EQ(Cfg.FindParam(""), nullptr);
    EXPECT_EQ(Cfg.ParamByName("ALPHA"), a);
    // A miss raises 526 here, whereas FindParam answers with null.
    EXPECT_EQ(CtrlsError([&] { Cfg.ParamByName("Gamma"); }), std::make_pair(526, AnsiString("Gamma")));
    EXPECT_EQ(Cfg.Params()->GetParams(1), b);
    // With two parameters, index 2 is the first one out of range; error 525 carries the index as
    // text.
    EXPECT_EQ(CtrlsError([&] { Cfg.Params()->GetParams(2); }), std::make_pair(525, AnsiString("2")));
    EXPECT_EQ(CtrlsError([&] { Cfg.Params()->GetParams(-1); }), std::make_pair(525, AnsiString("-1")));
    EXPECT_EQ(a->GetCfgParams(), Cfg.Params());
    EXPECT_EQ(a->GetConfig(), &Cfg);
}

TEST_F(ConfigWithParams, VisibleIndexCountsOnlyVisibleParameters)
{
    TMCfgParam* a = Add("A");
    TMCfgParam* b = Add("B");
    TMCfgParam* c = Add("C");
    b->SetVisible(false);
    EXPECT_EQ(Cfg.Params()->GetVisibleCount(), 2);
    EXPECT_EQ(a->GetVisibleIndex(), 0);
    EXPECT_EQ(b->GetVisibleIndex(), -1);
    // C is third in the list but second among the visible ones, and this is the number used as its
    // grid row.
    EXPECT_EQ(c->GetVisibleIndex(), 1);
    // A parameter outside any list has no visible index, though it is not hidden.
    TMCfgParam loose(nullptr);
    EXPECT_EQ(loose.GetVisibleIndex(), -1);
}

TEST(TMCfgParam, SettersClampLimits)
{
    TMCfgParam p(nullptr);
    // Out-of-range settings are raised to the lowest allowed value without an error: -3 becomes 0
    // for the limit, and 0 becomes 1 for the rows.
    p.SetEditLimit(-3);
    p.SetDropDownRows(0);
    EXPECT_EQ(p.EditLimit(), 0);
    EXPECT_EQ(p.DropDownRows(), 1);
}

// --- typed access -----------------------------------------------------------------------------

TEST(TMCfgParam, FloatsUseTheLocaleSeparatorAndReadBoth)
{
    TMCfgParam p(nullptr);
    p.SetAsFloat(2.5);
    EXPECT_EQ(p.Value(), "2" + Sep() + "5");
    p.SetAsFloat(3);
    // Whole numbers are written without a separator or trailing zeros.
    EXPECT_EQ(p.Value(), "3");
    p.SetAsExtended(-0.125L);
    EXPECT_EQ(p.Value(), "-0" + Sep() + "125");
    // Reading accepts a point, a comma and surrounding blanks under either locale setting, unlike
    // writing, which uses only the locale's separator.
    for (const char* text : {"2.5", "2,5", " 2.5 "}) {
        p.SetValue(text);
        EXPECT_DOUBLE_EQ(p.GetAsFloat(), 2.5) << text;
        EXPECT_EQ(p.GetAsExtended(), 2.5L) << text;
    }
}

struct DecodeCase {
    const char* Label;
    const char* Value;
    int Integer;
    double Float;
};

class TMCfgParamDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TMCfgParamDecode, TextThatIsNoValueReadsAsZero)
{
    TMCfgParam p(nullptr);
    p.SetValue(GetParam().Value);
    EXPECT_EQ(p.GetAsInteger(), GetParam().Integer);
    EXPECT_DOUBLE_EQ(p.GetAsFloat(), GetParam().Float);
    // None of the texts has the form of a stored date, so each reads as 0.
    EXPECT_EQ(p.GetAsDateTime(), 0.0);
}

// An integer read never cuts a value down to fit: "1,5" gives 0, not 1, and "3000000000" is above
// the 32-bit maximum of 2147483647 and also gives 0, while both read correctly as floats. "$10" is
// not taken as hexadecimal.
INSTANTIATE_TEST_SUITE_P(Values, TMCfgParamDecode,
    testing::Values(DecodeCase {"Letters", "abc", 0, 0}, DecodeCase {"Empty", "", 0, 0},
        DecodeCase {"Negative", " -42 ", -42, -42}, DecodeCase {"Hexadecimal", "$10", 0, 0},
        DecodeCase {"Fraction", "1,5", 0, 1.5}, DecodeCase {"TooBigForInteger", "3000000000", 0, 3e9}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(TMCfgParam, DateTimeIsSeventeenDigitsToTheMillisecond)
{
    TMCfgParam p(nullptr);
    // Stored as year, month, day, hour, minute, second and milliseconds, padded with zeros: 2024
    // 02 29 13 05 07 089.
    const TDateTime dt = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 89);
    p.SetAsDateTime(dt);
    EXPECT_EQ(p.Value(), "20240229130507089");
    // The unit is days, so 1e-9 is about 0.09 ms and an error of a single millisecond would still
    // be caught.
    EXPECT_NEAR(p.GetAsDateTime(), dt, 1e-9);
    p.SetAsInteger(-17);
    EXPECT_EQ(p.Value(), "-17");
}

TEST(TMCfgParam, NonFiniteValuesAreStoredAsEmptyText)
{
    TMCfgParam p(nullptr);
    // Filled beforehand so that the empty result shows the setter cleared the old text, not that
    // it skipped the write.
    p.SetValue("1");
    p.SetAsFloat(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.Value(), "");
    p.SetValue("1");
    p.SetAsExtended(std::numeric_limits<long double>::infinity());
    EXPECT_EQ(p.Value(), "");
}

TEST(TMCfgParam, HandlerUsingOwnTypedAccessGetsTheBuiltInConversion)
{
    TMCfgParam p(nullptr);
    p.SetValue("7");
    int calls = 0;
    // The handler receives every output slot zeroed and fills the one that matches the type.
    p.OnDecode = [&](TMCfgParam* s, TMFieldType type, AnsiString& str, int& i, double& f, long double& x,
                     TDateTime& dt) {
        ++calls;
        EXPECT_EQ(type, mftInteger);
        EXPECT_TRUE(str.empty() && i == 0 && f == 0 && x == 0 && dt == 0);
        // The parameter takes the handler off itself while it runs, so the typed access on the
        // next line cannot call it again. Here "7" is read by the built-in conversion and returned
        // as 70.
        EXPECT_FALSE(s->OnDecode);
        i = StrToInt(s->GetAsString()) * 10; // built-in, no recursion
    };
    EXPECT_EQ(p.GetAsInteger(), 70);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(p.OnDecode); // put back

    // Throwing must not skip putting the handler back, or the parameter would silently fall back
    // to the built-in conversion afterwards.
    p.OnDecode = [](TMCfgParam*, TMFieldType, AnsiString&, int&, double&, long double&, TDateTime&) {
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(p.GetAsString(), std::runtime_error);
    EXPECT_TRUE(p.OnDecode); // put back after the error too
}

TEST(TMCfgParam, EncodeHandlerGetsItsSlotAndStoresTheValueItself)
{
    TMCfgParam p(nullptr);
    std::vector<std::string> seen;
    p.OnEncode = [&](TMCfgParam* s, TMFieldType type, const AnsiString& str, int i, double f, long double x,
                     TDateTime dt) {
        EXPECT_EQ(type, mftFloat);
        EXPECT_TRUE(str.empty() && i == 0 && x == 0 && dt == 0);
        // Inside the handler this writes the plain text: 1.25 * 2 gives 2.5, which the next line
        // puts in brackets. Nothing may be stored after the handler returns, or the brackets would
        // be lost.
        s->SetAsFloat(f * 2); // built-in
        s->SetValue("[" + s->Value() + "]");
    };
    p.SetAsFloat(1.25);
    EXPECT_EQ(p.Value(), "[2" + Sep() + "5]");
}

// --- editor hooks -----------------------------------------------------------------------------

TEST(TMCfgParam, TextHooksPassTheirFlagsOrFallBackToTheValue)
{
    TMCfgParam p(nullptr);
    p.SetValue("v");
    EXPECT_EQ(p.GetEditText(), "v");
    EXPECT_EQ(p.GetDisplayText(), "v");
    // Without handlers both calls write straight to Value, so the later one wins.
    p.SetEditText("typed");
    p.SetFromDropList("picked", 2);
    EXPECT_EQ(p.Value(), "picked");

    std::vector<std::string> log;
    p.OnGetText = [&](TMCfgParam*, AnsiString& text, bool display) {
        EXPECT_TRUE(text.empty());
        text = display ? "display" : "edit";
    };
    // The position tells the sources apart: -1 for typed text, otherwise the index picked from the
    // drop list.
    p.OnSetText = [&](TMCfgParam*, const AnsiString& text, int pos) { log.push_back(text + std::to_string(pos)); };
    p.OnSetDateTime = [&](TMCfgParam*, TDateTime dt) { log.push_back("dt" + std::to_string(int(dt))); };
    EXPECT_EQ(p.GetEditText(), "edit");
    EXPECT_EQ(p.GetDisplayText(), "display");
    p.SetEditText("a");
    p.SetFromDropList("b", 3);
    p.SetFromDateTimeEditor(45000);
    EXPECT_EQ(log, (std::vector<std::string> {"a-1", "b3", "dt45000"}));
    // Once OnSetText and OnSetDateTime are set, storing is up to them; these only log, so the
    // value from before remains.
    EXPECT_EQ(p.Value(), "picked");
}

TEST(TMCfgParam, DropListIsPreparedBeforeItIsCopied)
{
    TMCfgParam p(nullptr);
    p.SetDropDownRows(4);
    // Runs on request, just before the copy, so the list can be built at the moment it is needed.
    p.OnPrepareDropList = [](TMCfgParam* s) { s->DropList()->SetText("one\r\ntwo"); };
    TStringList out;
    // Must be gone afterwards: the target list is replaced, not added to.
    out.Add("stale");
    int rows = 0;
    p.GetDropList(&out, rows);
    EXPECT_EQ(out.Text(), "one\r\ntwo\r\n");
    EXPECT_EQ(rows, 4);
}

TEST(TMCfgParam, CheckBoxClickStoresTheStateThenFiresTheEvent)
{
    TMCfgParam p(nullptr);
    p.SetValue("x");
    bool down = true;
    p.RiseBtnClickEvent(down); // not a check box: value untouched
    EXPECT_EQ(p.Value(), "x");

    p.SetEditStyle(mesRightCheck);
    std::string seenValue;
    p.OnBtnClick = [&](TMCfgParam* s, bool& d) {
        seenValue = s->Value();
        d = false;
    };
    // The state is stored before the event fires, so the handler already sees "1". Its change to
    // the flag comes back to the caller, and the next click therefore passes false and stores "0".
    p.RiseBtnClickEvent(down);
    EXPECT_EQ(seenValue, "1");
    EXPECT_FALSE(down);
    p.SetEditStyle(mesLeftCheck);
    p.RiseBtnClickEvent(down);
    EXPECT_EQ(p.Value(), "0");

    bool checked = true, enabled = false;
    p.GetCheckState(checked, enabled);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(enabled);
    // "5" also counts as checked, so the state does not depend on the value being exactly "1".
    p.SetValue("5");
    // The handler starts from the state worked out from the value and may change only part of it;
    // here it disables the box and leaves it checked.
    p.OnGetCheckState = [](TMCfgParam*, bool& c, bool& e) {
        EXPECT_TRUE(c);
        e = false;
    };
    p.GetCheckState(checked, enabled);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled);
}

// --- copying ----------------------------------------------------------------------------------

TEST_F(ConfigWithParams, AssignCopiesSettingsButNotEventsDataOrAUsedName)
{
    TMCfgParam src(nullptr);
    src.SetName("Width");
    src.SetTitle("Szerokość");
    src.SetValue("12");
    src.SetVisible(false);
    src.Tag = 9;
    src.SetAlignment(maRightBottom);
    src.SetEditLimit(5);
    src.SetEditMask("99");
    src.SetEditStyle(mesDrop);
    src.SetAllowEdit(false);
    src.DropList()->Add("a");
    src.SetDropDownRows(3);
    // Data and the handlers stay with the source. A shared Data pointer could be handed to
    // OnDeleteData more than once.
    src.Data = &src;
    src.OnGetText = [](TMCfgParam*, AnsiString&, bool) {};

    TMCfgParam* p = Cfg.Params()->Add();
    p->Assign(&src);
    EXPECT_EQ(p->Name(), "Width");
    EXPECT_EQ(p->Title(), "Szerokość");
    EXPECT_EQ(p->Value(), "12");
    EXPECT_FALSE(p->Visible());
    EXPECT_EQ(p->Tag, 9);
    EXPECT_EQ(p->Alignment(), maRightBottom);
    EXPECT_EQ(p->EditLimit(), 5);
    EXPECT_EQ(p->EditMask(), "99");
    EXPECT_EQ(p->EditStyle(), mesDrop);
    EXPECT_FALSE(p->AllowEdit());
    EXPECT_EQ(p->DropList()->Text(), "a\r\n");
    EXPECT_EQ(p->DropDownRows(), 3);
    EXPECT_EQ(p->Data, nullptr);
    EXPECT_FALSE(p->OnGetText);

    TMCfgParam* q = Cfg.Params()->Add();
    q->SetName("Other");
    // A name that is already taken empties the target's name instead of raising 523 or keeping
    // "Other"; the remaining settings are still copied.
    q->Assign(&src); // "Width" belongs to p
    EXPECT_EQ(q->Name(), "");
    EXPECT_EQ(q->Value(), "12");
}

TEST_F(ConfigWithParams, CopyingAParameterOfTheSameNameKeepsTheName)
{
    TMCfgParam* p = Add("Width");
    p->SetValue("1");
    TMCfgParam src(nullptr);
    src.SetName("width");
    src.SetValue("2");
    // Copies into the existing object, so p stays valid. Its own name is no clash, and it takes
    // over the source's spelling, "width".
    Cfg.Params()->SetParams(0, &src);
    EXPECT_EQ(p->Name(), "width");
    EXPECT_EQ(p->Value(), "2");
    Cfg.Params()->SetParams(0, p); // onto itself
    EXPECT_EQ(p->Name(), "width");
    // The list holds one parameter, so index 1 is refused; SetParams does not append.
    EXPECT_EQ(CtrlsError([&] { Cfg.Params()->SetParams(1, &src); }), std::make_pair(525, AnsiString("1")));
}

TEST(TMCfgParam, AssignRefusesOtherClasses)
{
    TMCfgParam p(nullptr);
    TStringList other;
    EXPECT_THROW(p.Assign(&other), EConvertError);
}

TEST_F(ConfigWithParams, SetParamsCopiesAWholeList)
{
    TMConfig other(nullptr);
    other.Params()->Add()->SetName("A");
    other.Params()->Add()->SetName("B");
    other.Params()->GetParams(1)->SetValue("b");
    Add("Old");
    // Replaces the list instead of merging, which is why "Old" disappears.
    Cfg.SetParams(other.Params());
    ASSERT_EQ(Cfg.Params()->Count(), 2);
    EXPECT_EQ(Cfg.ParamByName("B")->Value(), "b");
    EXPECT_EQ(Cfg.FindParam("Old"), nullptr);
    // Null is ignored and does not empty the list.
    Cfg.SetParams(nullptr);
    EXPECT_EQ(Cfg.Params()->Count(), 2);
}

// --- notices to the grids and life cycle ------------------------------------------------------

TEST_F(ConfigWithParams, ChangesReachEveryGridAsRowRepaintsOrRecounts)
{
    RecordingGrid g1, g2;
    g1.Attach(&Cfg);
    g2.Attach(&Cfg);
    TMCfgParam* a = Add("A");
    TMCfgParam* b = Add("B");
    TMCfgParam* c = Add("C");
    // Adding the parameters has already sent notices; clearing leaves only those caused by the
    // steps below.
    g1.Log.clear();
    g2.Log.clear();

    c->SetValue("x"); // row 2
    // Changing visibility alters the number of rows, so the grids are told to recount. C moves
    // from row 2 to row 1, which the later notice for it must show.
    b->SetVisible(false); // recount
    b->SetValue("y"); // invisible: nothing
    c->SetValue("z"); // now row 1
    a->SetValue("x");
    a->SetValue("x"); // unchanged: nothing
    const std::vector<std::string> expected {"row 2", "adjust", "row 1", "row 0"};
    EXPECT_EQ(g1.Log, expected);
    EXPECT_EQ(g2.Log, expected);

    g1.Log.clear();
    Cfg.Params()->Add();
    EXPECT_FALSE(g1.Log.empty());
    // Only the last notice is checked, so adding may send others before the recount.
    EXPECT_EQ(g1.Log.back(), "adjust");

    g1.Log.clear();
    Cfg.SetReadOnly(true);
    EXPECT_TRUE(Cfg.ReadOnly());
    EXPECT_EQ(g1.Log, std::vector<std::string> {"readonly"});
}

TEST_F(ConfigWithParams, AssignInsideTheListIsOneRecount)
{
    RecordingGrid g;
    TMCfgParam* p = Add("A");
    TMCfgParam src(nullptr);
    src.SetName("B");
    src.SetValue("v");
    // Attached only after the set-up, so the log holds nothing but the effect of Assign.
    g.Attach(&Cfg);
    // The name and the value both change, yet the grid gets one recount instead of a notice for
    // each setting.
    p->Assign(&src);
    EXPECT_EQ(g.Log, std::vector<std::string> {"adjust"});
}

TEST(TMConfig, GridListKeepsEntriesUntilRemovedAndDetachesThemAtTheEnd)
{
    // Declared outside the block so that the grids outlive the configuration and their logs can be
    // read after its destructor has run.
    RecordingGrid g1, g2;
    {
        TMConfig cfg(nullptr);
        g1.Attach(&cfg);
        // AddGrid does not look for duplicates, so the list is now g1, g1 and, after the next
        // line, g2.
        cfg.AddGrid(&g1); // a second entry of the same grid
        g2.Attach(&cfg);
        EXPECT_EQ(cfg.GetGridCount(), 3);
        EXPECT_EQ(cfg.GetGrids(2), &g2);
        EXPECT_THROW(cfg.GetGrids(3), EListError);
        // Removes both entries of g1 at once, taking the count from 3 to 1.
        cfg.RemoveGrid(&g1);
        EXPECT_EQ(cfg.GetGridCount(), 1);
        // Puts g1 back so that the destructor has two grids to detach.
        g1.Attach(&cfg);
    }
    EXPECT_EQ(g1.Log.back(), "detach");
    EXPECT_EQ(g2.Log.back(), "detach");
}

TEST(TMConfig, DyingParametersHandTheirDataToOnDeleteData)
{
    // The handler writes here while the configuration is being destroyed, so the vector has to
    // outlive it.
    std::vector<void*> deleted;
    int x = 0, y = 0;
    {
        TMConfig cfg(nullptr);
        cfg.OnDeleteData = [&](TMConfig* sender, void* data) {
            EXPECT_NE(sender, nullptr);
            deleted.push_back(data);
        };
        cfg.Params()->Add()->Data = &x;
        cfg.Params()->Add(); // no data: not reported
        cfg.Params()->Add()->Data = &y;
        // Deleting a single parameter reports its data at once; the data of the others is reported
        // when the configuration dies at the end of the block.
        cfg.Params()->Delete(0);
        EXPECT_EQ(deleted, std::vector<void*> {&x});
    }
    EXPECT_EQ(deleted, (std::vector<void*> {&x, &y}));
}

TEST_F(ConfigWithParams, NamePathNamesTheConfigurationAndTheParameter)
{
    Cfg.SetName("Ustawienia");
    TMCfgParam* p = Add("Width");
    // The path joins the configuration's name, the word Params and the parameter's name with dots;
    // the parameter appears by name, not by index.
    EXPECT_EQ(p->GetNamePath(), "Ustawienia.Params.Width");
}
