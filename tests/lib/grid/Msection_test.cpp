/*
 * Checks header sections, the masters that hold them and the slaves linked to a master. Tests
 * build a TTestHeader of fixed extent, change its sections through setters, and read back names,
 * sizes, positions or recorded redraws. TSlaveProbe logs the notifications a linked slave gets, so
 * the order of attach, update and detach can be compared. ErrorCode turns a refused name or lookup
 * into a number. The last tests chain headers: changes run from the followed header to its
 * follower, while a user's resize or scroll on the follower runs back.
 */
#include "lib/grid/Msection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lib/foundation/MCtrlErr.h"
#include "lib/grid/Umheader.h"
#include "platform/ui/UiForms.h"

namespace {

// Returns 0 when the call succeeds, and then leaves the argument as it was. Exceptions other than
// EMCtrlsError are not caught, so they fail the test instead of passing for a code.
int ErrorCode(const std::function<void()>& f, AnsiString* argument = nullptr)
{
    try {
        f();
    } catch (const EMCtrlsError& e) {
        if (argument)
            *argument = e.GetArgument();
        return e.GetErrorCode();
    }
    return 0;
}

/// A header master of a given extent that records what it was asked to show.
class TTestHeader : public TMCustomHeader {
    RTL_CLASS(TTestHeader, TMCustomHeader)
    explicit TTestHeader(int extent = 120) : TMCustomHeader(nullptr), Extent(extent) { AfterConstruction(); }
    // The whole length the sections are laid out in. With GetBeginPos at 0, a header of 120 covers
    // positions 0 to 119.
    int Extent;
    // Section indexes in the order they were asked for; -1 stands for a redraw of all sections.
    std::vector<int> Redrawn;
    int GetBeginPos() const override { return 0; }
    int GetFullSize() const override { return Extent; }
    void RedrawSection(int index) override { Redrawn.push_back(index); }

    // The name goes first: a section with neither name nor title also takes it as its title. The
    // section stays in the header's collection, so callers get a pointer to use, not to delete.
    TMSection* AddSection(const AnsiString& name, int size, bool active = true)
    {
        TMSection* s = Sections()->Add();
        s->SetName(name);
        s->SetSize(size);
        s->SetActive(active);
        return s;
    }
};

/// A slave standing for a control; records its notifications.
struct TSlaveProbe {
    // Held by pointer so that a test can destroy the slave early and look at the header it leaves
    // behind.
    std::unique_ptr<TMSlave> Slave;
    std::vector<std::pair<TMSlaveNotification, int>> Seen;
    explicit TSlaveProbe(TWinControl* control = nullptr) : Slave(new TMSlave(nullptr, control))
    {
        // The handler keeps the probe's address, so a probe has to stay where it was built and
        // must not be moved.
        Slave->OnNotify = [this](TMSlave*, TMSlaveNotification n, int i) { Seen.emplace_back(n, i); };
    }
};

// --- section names and titles ------------------------------------------------------------------

struct NameCase {
    const char* label;
    const char* value;
    const char* stored; // expected Name when no error
    // 0 means the name is accepted. In the cases below 511 answers a character that is not
    // allowed, 512 a leading digit and 513 a name already in use.
    int code;
    const char* argument;
};

class SectionName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SectionName, IsTrimmedAndValidated)
{
    TTestHeader h;
    // Holds the name that the " kOD" case runs into, which shows that names are compared without
    // blanks and case.
    TMSection* other = h.AddSection("Kod", 50);
    (void)other;
    TMSection* s = h.AddSection("Old", 50);
    // A title unlike the name must survive the rename, whether it succeeds or fails.
    s->SetTitle("Own title");
    AnsiString arg;
    const int code = ErrorCode([&] { s->SetName(GetParam().value); }, &arg);
    EXPECT_EQ(code, GetParam().code);
    if (code) {
        // The two format errors report the trimmed name, as "1abc" for " 1abc ", but a taken name
        // is reported just as it was given, with its leading blank.
        EXPECT_EQ(arg, GetParam().argument);
        EXPECT_EQ(s->Name(), "Old"); // a failed rename changes nothing
    } else {
        EXPECT_EQ(s->Name(), GetParam().stored);
    }
    EXPECT_EQ(s->Title(), "Own title");
}

// A value of blanks alone is no error: it trims to an empty name, and the section simply becomes
// nameless.
INSTANTIATE_TEST_SUITE_P(TMSection, SectionName,
    ::testing::Values(NameCase{"Blanks", "  Cena_1  ", "Cena_1", 0, ""},
                      NameCase{"LeadingDigit", " 1abc ", "", 512, "1abc"},
                      NameCase{"Hyphen", "a-b", "", 511, "a-b"},
                      NameCase{"PolishLetter", "Cenał", "", 511, "Cenał"},
                      NameCase{"TakenOtherCase", " kOD", "", 513, " kOD"},
                      NameCase{"Empty", "  ", "", 0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TMSection, TitleFollowsNameOnlyWhenItShowedTheName)
{
    TTestHeader h;
    TMSection* a = h.AddSection("Ilosc", 50);
    EXPECT_EQ(a->Title(), "Ilosc"); // nameless, untitled section took the name as title
    a->SetTitle("ILOSC");
    // "ILOSC" differs from the name "Ilosc" in case alone, so the title still counts as showing
    // the name and changes along with it.
    a->SetName("Liczba");
    EXPECT_EQ(a->Title(), "Liczba");
    a->SetTitle("Liczba sztuk");
    // "Liczba sztuk" is more than the name "Liczba", so it is taken as a title of its own and
    // kept.
    a->SetName("Sztuki");
    EXPECT_EQ(a->Title(), "Liczba sztuk");
}

TEST(TMSection, NamelessSectionDerivesNameFromTitle)
{
    TTestHeader h;
    TMSection* a = h.Sections()->Add();
    // The derived name drops the blank and turns Polish letters into plain ones, while the title
    // keeps its spelling.
    a->SetTitle("Wartość 2");
    EXPECT_EQ(a->Name(), "Wartosc2");
    EXPECT_EQ(a->Title(), "Wartość 2");

    TMSection* b = h.Sections()->Add();
    // A name may not begin with a digit, so the derived one gets an underscore in front.
    b->SetTitle("2 kolumna");
    EXPECT_EQ(b->Name(), "_2kolumna");

    TMSection* c = h.Sections()->Add();
    // This would derive "wartosc2", which matches "Wartosc2" of the first section once case is
    // ignored. A derived clash is swallowed, whereas SetName would throw 513.
    EXPECT_NO_THROW(c->SetTitle("wartość  2")); // derived name already used: stays nameless
    EXPECT_EQ(c->Name(), "");
    EXPECT_EQ(c->Title(), "wartość  2");
}

TEST(TMSection, SizesStayWithinBounds)
{
    TTestHeader h;
    TMSection* s = h.AddSection("A", 50);
    s->SetMaxSize(20000);
    EXPECT_EQ(s->MaxSize(), 10000);
    s->SetMinSize(-5);
    EXPECT_EQ(s->MinSize(), 0);
    s->SetMaxSize(80);
    // A minimum above the maximum is lowered to it, here from 300 to 80. The size of 50 then lies
    // below the minimum and is raised to 80 as well.
    s->SetMinSize(300);
    EXPECT_EQ(s->MinSize(), 80);
    EXPECT_EQ(s->Size(), 80);
    s->SetSize(5);
    EXPECT_EQ(s->Size(), 80);
    s->SetMinSize(0);
    // With the minimum back at 0, the lower maximum pulls the size down from 80 to 30.
    s->SetMaxSize(30);
    EXPECT_EQ(s->Size(), 30);
}

TEST(TMSection, AlignmentsMoveTogetherUnlessTitlesFloat)
{
    TTestHeader h;
    TMSection* s = h.AddSection("A", 50);
    s->SetAlignment(maCenter);
    EXPECT_EQ(s->TitleAlignment(), maCenter);
    // From here the title can be aligned apart from the cells; until now setting one moved both.
    h.SetFloatingTitles(true);
    s->SetTitleAlignment(maRightBottom);
    EXPECT_EQ(s->Alignment(), maCenter);
    // Ending the floating state throws away the title's own alignment and takes that of the cells
    // again.
    h.SetFloatingTitles(false);
    EXPECT_EQ(s->TitleAlignment(), maCenter);
}

TEST(TMSections, LookupErrors)
{
    TTestHeader h;
    h.AddSection("Kod", 50);
    EXPECT_EQ(h.FindSection(" kod "), h.Sections()->GetSections(0));
    // An empty name gives null and is not treated as an error.
    EXPECT_EQ(h.FindSection(""), nullptr);
    AnsiString arg;
    // FindSection answers null for a missing section, but SectionByName throws and carries the
    // name that was looked for.
    EXPECT_EQ(ErrorCode([&] { h.SectionByName("Brak"); }, &arg), 516);
    EXPECT_EQ(arg, "Brak");
    EXPECT_EQ(ErrorCode([&] { h.Sections()->GetSections(1); }, &arg), 515);
    EXPECT_EQ(arg, "1");
    // Indexes of active sections are checked against their own count, with the same code as plain
    // indexes.
    EXPECT_EQ(ErrorCode([&] { h.GetActiveSections(1); }), 515);
}

TEST(TMSection, AssignCopiesAndDropsATakenName)
{
    TTestHeader a, b;
    TMSection* src = a.AddSection("Cena", 70);
    src->SetTitle("Cena netto");
    src->SetMinSize(60);
    src->SetParam(7);
    // Occupies the name "Cena" in the target header, so the assigned section cannot take it over.
    b.AddSection("Cena", 40);
    TMSection* dst = b.Sections()->Add();
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), "Cenanetto"); // "Cena" is taken; the copied title names it
    EXPECT_EQ(dst->Title(), "Cena netto");
    EXPECT_EQ(dst->MinSize(), 60);
    EXPECT_EQ(dst->Size(), 70);
    EXPECT_EQ(dst->Param(), 7);
    // Replaces both sections of b by the single one of a. No other section holds "Cena" any more,
    // so this time the name is copied too.
    b.SetSections(a.Sections());
    ASSERT_EQ(b.Sections()->Count(), 1);
    EXPECT_EQ(b.Sections()->GetSections(0)->Name(), "Cena");
    EXPECT_FALSE(b.ChainedMasterDiffers(&a));
}

// --- master geometry -----------------------------------------------------------------------------

TEST(TMMaster, ThreeSectionsOnNarrowMaster)
{
    TTestHeader h(120);
    for (const char* n : {"A", "B", "C"})
        h.AddSection(n, 50);
    // B and C need 100 of the 120 pixels and fit, while all three need 150. Scrolling beyond B
    // would only leave room unused.
    EXPECT_EQ(h.GetMaxFirstVisibleSection(), 1);
    // Unscrolled, the sections already overrun the header, so nothing is left over to stretch the
    // last one.
    EXPECT_EQ(h.GetRealSectionSize(2), 50);

    int scrolled = 0;
    h.OnSectionScroll = [&](TObject*) { ++scrolled; };
    h.SetFirstVisibleSection(5); // lowered to the largest useful first section
    EXPECT_EQ(h.GetFirstVisibleSection(), 1);
    EXPECT_EQ(scrolled, 1);
    // With B first, C begins at 50 and runs to the end at 120, which makes 70.
    EXPECT_EQ(h.GetRealSectionSize(2), 70); // the last section stretches
    // Sections scrolled out on the left have negative positions: A lies one width of 50 before the
    // start.
    EXPECT_EQ(h.GetSectionPositions(0), -50);
    EXPECT_EQ(h.GetSectionPositions(2), 50);
    EXPECT_EQ(h.GetLastVisibleSection(), 2);
    EXPECT_EQ(h.GetFirstVisibleActiveSection(), 1);

    // Hit test: 4 pixels at each edge are the resize zone.
    EXPECT_EQ(h.PositionToSection(3), nullptr);
    EXPECT_EQ(h.PositionToSection(4), h.Sections()->GetSections(1));
    EXPECT_EQ(h.PositionToSection(46), h.Sections()->GetSections(1));
    EXPECT_EQ(h.PositionToSection(47), nullptr);
    EXPECT_EQ(h.PositionToSection(-1), nullptr);

    h.SetLastSectionAdjust(false);
    EXPECT_EQ(h.GetRealSectionSize(2), 50);
}

TEST(TMMaster, InactiveSectionsTakeNoRoom)
{
    TTestHeader h(200);
    h.AddSection("A", 50);
    h.AddSection("B", 50, false);
    h.AddSection("C", 60);
    EXPECT_EQ(h.GetActiveSectionCount(), 2);
    // The two index lookups are inverse: active number 1 is section 2, and section 2 is active
    // number 1. The inactive section 1 answers -1.
    EXPECT_EQ(h.GetActiveSectionIndexes(1), 2);
    EXPECT_EQ(h.GetActiveIndexOfSection(1), -1);
    EXPECT_EQ(h.GetActiveIndexOfSection(2), 1);
    EXPECT_EQ(h.Sections()->GetSections(1)->GetRealSize(), 0);
    EXPECT_EQ(h.GetSectionPositions(2), 50);
    // A takes 50 of the 200 pixels and the hidden B takes none, so C stretches from 60 to 150.
    EXPECT_EQ(h.GetRealSectionSize(2), 150);
    EXPECT_TRUE(h.IsIndexOfLastVisibleSection(2));
    EXPECT_FALSE(h.IsIndexOfLastVisibleSection(0));
}

TEST(TMMaster, NoActiveSectionHitsNothing)
{
    TTestHeader h(100);
    h.AddSection("A", 50, false);
    h.AddSection("B", 50, false);
    // With nothing active the request for section 1 falls back to 0, and the largest first section
    // is -1, which means there is none.
    h.SetFirstVisibleSection(1);
    EXPECT_EQ(h.GetFirstVisibleSection(), 0);
    EXPECT_EQ(h.GetMaxFirstVisibleSection(), -1);
    for (int pos : {0, 10, 50, 99})
        EXPECT_EQ(h.PositionToSection(pos), nullptr) << pos;
}

TEST(TMMaster, ReportsOneSectionOrAll)
{
    TTestHeader h(500);
    TSlaveProbe probe;
    probe.Slave->SetHeader(&h);
    h.AddSection("A", 50);
    h.AddSection("B", 50);
    // Linking and adding sections have already been reported, so both logs start empty for the two
    // changes under test.
    probe.Seen.clear();
    h.Redrawn.clear();

    h.Sections()->GetSections(1)->SetTitle("Nowy");
    EXPECT_EQ(h.Redrawn, std::vector<int>{1});
    ASSERT_EQ(probe.Seen.size(), 1u); // one section's look: that section alone
    EXPECT_EQ(probe.Seen[0], std::make_pair(msnHeaderUpdated, 1));

    // A new width moves the sections after it, so all are redrawn and the slave hears one report
    // with -1.
    h.Sections()->GetSections(1)->SetSize(80);
    EXPECT_EQ(h.Redrawn.back(), -1);
    ASSERT_EQ(probe.Seen.size(), 2u);
    EXPECT_EQ(probe.Seen[1], std::make_pair(msnHeaderUpdated, -1));
}

// --- slaves and chained masters ------------------------------------------------------------------

TEST(TMSlave, LinkingNotifiesBothSidesAndSkipsFollowers)
{
    TTestHeader a, b, follower;
    TSlaveProbe probe;
    probe.Slave->SetHeader(&a);
    // Attached, then the header's recomputation reports all sections.
    ASSERT_EQ(probe.Seen.size(), 2u);
    EXPECT_EQ(probe.Seen[0], std::make_pair(msnHeaderAttached, -1));
    EXPECT_EQ(probe.Seen[1], std::make_pair(msnHeaderUpdated, -1));
    probe.Slave->SetHeader(&a); // the same header again: nothing
    EXPECT_EQ(probe.Seen.size(), 2u);
    EXPECT_EQ(a.GetSlaveControlCount(), 1);
    probe.Seen.clear();

    follower.SetHeader(&b);
    ASSERT_EQ(follower.GetHeader(), &b);
    probe.Slave->SetHeader(&follower); // a header that follows another takes no slaves
    // The refused link leaves the old one in place; the slave is not detached from a first.
    EXPECT_EQ(probe.Slave->Header(), &a);

    EXPECT_TRUE(probe.Seen.empty());
    probe.Slave->SetHeader(&b);
    // Updates may follow the link, so only the first two reports are fixed: detached from the old
    // header before attached to the new one.
    ASSERT_GE(probe.Seen.size(), 2u);
    EXPECT_EQ(probe.Seen[0].first, msnHeaderDetached);
    EXPECT_EQ(probe.Seen[1].first, msnHeaderAttached);
    EXPECT_EQ(a.GetSlaveControlCount(), 0);
    EXPECT_EQ(b.GetSlaveControlCount(), 2); // the probe and the follower's own slave

    probe.Slave.reset(); // a dying slave leaves its header's list
    EXPECT_EQ(b.GetSlaveControlCount(), 1);
}

TEST(TMSlave, ExtentIsBoundedByShowingSlaves)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TWinControl grid(nullptr);
    grid.SetParent(&form);
    // The form has to be shown, because a slave limits the header only while its control is
    // showing.
    form.Show();
    TTestHeader h(250);
    TSlaveProbe probe(&grid);
    probe.Slave->OnGetSize = [](TMSlave* s, int& w, int& h) {
        w = 90;
        h = 10;
        int w2 = 0, h2 = 0;
        s->GetSize(w2, h2); // re-entrant query does not call back again
    };
    probe.Slave->SetHeader(&h);
    // The smaller of the header's extent of 250 and the slave's answer of 90.
    EXPECT_EQ(h.GetMaxSize(), 90);
    grid.Hide(); // a slave that is not showing answers the screen size
    EXPECT_EQ(h.GetMaxSize(), 250);
    grid.SetParent(nullptr);
}

TEST(TMSlave, FailingSizeHandlerIsAskedAgainNextTime)
{
    TForm form(nullptr);
    TWinControl grid(nullptr);
    grid.SetParent(&form);
    form.Show();
    TSlaveProbe probe(&grid);
    int calls = 0;
    probe.Slave->OnGetSize = [&](TMSlave*, int& w, int&) {
        // Throws from inside the size query. The mark that blocks nested queries has to be cleared
        // on this way out, or the second GetSize would skip the handler and calls would stay at 1.
        if (++calls == 1)
            throw Exception("brak rozmiaru");
        w = 70;
    };
    int w = 0, h = 0;
    EXPECT_THROW(probe.Slave->GetSize(w, h), Exception);
    probe.Slave->GetSize(w, h);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(w, 70);
    grid.SetParent(nullptr);
}

TEST(TMCustomHeader, FollowerCopiesAndPushesBack)
{
    TTestHeader master(400), follower(400);
    master.AddSection("A", 50);
    master.AddSection("B", 60);
    TSlaveProbe grid;
    // Linked while the follower is still free, so that following a master has a slave to drop.
    grid.Slave->SetHeader(&follower);

    follower.SetHeader(&master);
    EXPECT_EQ(grid.Slave->Header(), nullptr); // a header with a Header loses its slaves
    EXPECT_EQ(follower.GetHeader(), &master);

    master.Sections()->GetSections(1)->SetSize(90); // master change copied to the follower
    ASSERT_EQ(follower.Sections()->Count(), 2);
    EXPECT_EQ(follower.Sections()->GetSections(1)->Size(), 90);

    // The new size is passed up to the master, and afterwards both headers must agree again.
    follower.DoSectionResize(0, 77); // user resize of the follower reaches the master
    EXPECT_EQ(master.Sections()->GetSections(0)->Size(), 77);
    EXPECT_FALSE(follower.ChainedMasterDiffers(&master));

    TTestHeader third;
    third.SetHeader(&follower); // a header that follows another one cannot be followed
    EXPECT_EQ(third.GetHeader(), nullptr);
}

TEST(TMCustomHeader, FollowerScrollsWithMaster)
{
    TTestHeader master(120), follower(120);
    for (const char* n : {"A", "B", "C"})
        master.AddSection(n, 50);
    follower.SetHeader(&master);
    // Three sections of 50 in 120 pixels allow 1 as the largest first section, so the value is
    // taken unchanged.
    master.SetFirstVisibleSection(1);
    EXPECT_EQ(follower.GetFirstVisibleSection(), 1);
    follower.SetFirstVisibleSection(0); // the follower moves its master first
    EXPECT_EQ(master.GetFirstVisibleSection(), 0);
}

TEST(TMCustomHeader, DestroyingHeaderUnlinksSlaves)
{
    TSlaveProbe probe;
    {
        TTestHeader h;
        probe.Slave->SetHeader(&h);
        probe.Seen.clear();
    }
    EXPECT_EQ(probe.Slave->Header(), nullptr);
    // The probe outlives the header and hears of its end once, with no update from a header that
    // is going away.
    ASSERT_EQ(probe.Seen.size(), 1u);
    EXPECT_EQ(probe.Seen[0].first, msnHeaderDetached);
}

} // namespace
