/*
 * Checks ownership, names and notifications of components, announcements of collections, scope
 * guards and the pointer list. Small recording classes note each destruction, notification or
 * Update call, and the tests compare those records, so the order and number of calls matter as
 * much as the end state. MakeWidgets empties the record before it returns, so tests that start
 * from it count only their own changes. Several tests compare error messages word for word, which
 * makes those texts part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlScope.h"

namespace {

// A component that writes its name into a journal when it dies.
class TTracked : public TComponent {
    RTL_CLASS(TTracked, TComponent)
    TTracked(TComponent* owner, const AnsiString& name, std::vector<AnsiString>* journal)
        : TComponent(owner)
        , FJournal(journal)
    {
        SetName(name);
    }
    // Runs before the base destructor, so the name can still be read and an owner is written ahead
    // of the components it frees. A null journal turns recording off.
    ~TTracked() override
    {
        if (FJournal)
            FJournal->push_back(Name());
    }

private:
    // Not owned. It must outlive the component, whose destructor writes to it.
    std::vector<AnsiString>* FJournal;
};

// A component that records the notifications it hears.
class TListener : public TComponent {
    RTL_CLASS(TListener, TComponent)
    using TComponent::TComponent;
    void Notification(TComponent* component, TOperation operation) override
    {
        // The base class handles the notice first; the record is made afterwards.
        TComponent::Notification(component, operation);
        Heard.push_back({ component, operation });
    }
    // The pointers may outlive their components: compare them, but never follow them.
    std::vector<std::pair<TComponent*, TOperation>> Heard;
};

// Has no Assign of its own, so assigning to or from it ends in the base class's conversion error.
class TOther : public TPersistent {
    RTL_CLASS(TOther, TPersistent)
};

} // namespace

TEST(TPersistent, AssignFromAnUnknownClassRaisesTheConversionError)
{
    TOther a, b;
    try {
        a.Assign(&b);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TOther to a TOther");
    }
    try {
        a.Assign(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a nil to a TOther");
    }
}

TEST(TComponent, OwnerFreesItsComponentsLastInsertedFirst)
{
    std::vector<AnsiString> journal;
    auto* root = new TTracked(nullptr, "Root", &journal);
    auto* a = new TTracked(root, "A", &journal);
    new TTracked(a, "A1", &journal);
    new TTracked(root, "B", &journal);
    new TTracked(root, "C", &journal);
    EXPECT_EQ(root->ComponentCount(), 3);
    delete root;
    // Root writes its name, then its base destructor frees C, B and A from the last one back. A
    // does the same with A1, which therefore comes after A.
    EXPECT_EQ(journal, (std::vector<AnsiString> { "Root", "C", "B", "A", "A1" }));
}

TEST(TComponent, DeletingAChildFirstTakesItOutOfItsOwner)
{
    // Declared before the owner so that it is destroyed after it: the owner and B still write
    // their names when the test ends.
    std::vector<AnsiString> journal;
    TTracked owner(nullptr, "Owner", &journal);
    auto* a = new TTracked(&owner, "A", &journal);
    auto* b = new TTracked(&owner, "B", &journal);
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(b->Owner(), &owner);
    EXPECT_EQ(owner.FindComponent("A"), nullptr);
    EXPECT_THROW(owner.Components(1), EListError);
    // The owner's destructor deletes only B (a double free would show under the sanitizers).
}

TEST(TComponent, MovingToAnotherOwnerLeavesTheFirst)
{
    TComponent first(nullptr), second(nullptr);
    auto* c = new TComponent(&first);
    // Inserting takes the component out of its first owner, with no RemoveComponent call
    // beforehand.
    second.InsertComponent(c);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    EXPECT_EQ(c->Owner(), &second);
    // Removal hands the component back to the caller, who must then delete it.
    second.RemoveComponent(c);
    EXPECT_EQ(c->Owner(), nullptr);
    delete c;
}

TEST(TComponent, NamesAreUniqueAmongTheOwnersComponentsIgnoringCase)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Button1");
    auto* b = new TComponent(&owner);
    try {
        b->SetName("BUTTON1");
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, "A component named BUTTON1 already exists");
    }
    // The refused name must leave the old one, here still empty, in place.
    EXPECT_EQ(b->Name(), "");
    a->SetName("BUTTON1"); // its own name in another case
    EXPECT_EQ(owner.FindComponent("button1"), a);
    // An empty name finds nothing, even though b has no name.
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    // A named stranger cannot join an owner that holds its name; it stays where it was.
    TComponent stranger(nullptr);
    stranger.SetName("button1");
    // The name must be checked before ownership changes: stranger is a local variable, and an
    // owner that kept it would try to delete it.
    EXPECT_THROW(owner.InsertComponent(&stranger), EComponentError);
    EXPECT_EQ(stranger.Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 2);

    // Components without an owner may share names.
    TComponent x(nullptr), y(nullptr);
    x.SetName("Same");
    EXPECT_NO_THROW(y.SetName("Same"));
}

TEST(TComponent, NameMustBeAnIdentifier)
{
    TComponent c(nullptr);
    // The empty string is allowed and means the component has no name.
    for (const char* good : { "", "a", "_x1", "Edit_2", "Z9" }) {
        EXPECT_NO_THROW(c.SetName(good)) << good;
        EXPECT_EQ(c.Name(), good);
    }
    // Letters outside ASCII are refused too, as are spaces at the front and a digit in first
    // place.
    for (const char* bad : { "1a", "a b", "a-b", "ą", " a", "a." }) {
        try {
            c.SetName(bad);
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining names are still tried.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message, AnsiString("'") + bad + "' is not a valid component name");
        }
    }
}

TEST(TComponent, OwnerHearsInsertAndRemoveAndPassesThemOn)
{
    TListener owner(nullptr);
    auto* child = new TListener(&owner);
    auto* other = new TComponent(&owner);
    // One notice for each of the two insertions, child first. Child was already there when other
    // came, so it hears of that one through the owner.
    ASSERT_EQ(owner.Heard.size(), 2u);
    EXPECT_EQ(owner.Heard[1], std::make_pair(other, opInsert));
    EXPECT_EQ(child->Heard.back(), std::make_pair(other, opInsert));
    delete other;
    // other is already deleted here; only its address is compared.
    EXPECT_EQ(owner.Heard.back(), std::make_pair(other, opRemove));
    EXPECT_EQ(child->Heard.back(), std::make_pair(other, opRemove));
}

TEST(TComponent, FreeNotificationTellsThePartnerOfTheDeath)
{
    TListener watcher(nullptr);
    auto* watched = new TComponent(nullptr);
    // Neither component owns the other, so this link alone brings the notice.
    watcher.FreeNotification(watched);
    delete watched;
    ASSERT_EQ(watcher.Heard.size(), 1u);
    EXPECT_EQ(watcher.Heard[0], std::make_pair(watched, opRemove));

    // The link works both ways and is dropped on the way: no call reaches a dead partner.
    auto* dyingWatcher = new TListener(nullptr);
    TListener survivor(nullptr);
    dyingWatcher->FreeNotification(&survivor);
    delete dyingWatcher;
    // The survivor hears of the death although the other side asked for the link. When it is
    // destroyed itself at the end, it must no longer hold the dead partner.
    EXPECT_EQ(survivor.Heard.size(), 1u);

    TListener w2(nullptr);
    auto* unlinked = new TComponent(nullptr);
    w2.FreeNotification(unlinked);
    w2.RemoveFreeNotification(unlinked);
    delete unlinked;
    EXPECT_TRUE(w2.Heard.empty());
}

TEST(TComponent, StateFlags)
{
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    // The flag is passed down to components that are already owned.
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    owner.IncludeState(csLoading);
    owner.Loaded();
    EXPECT_FALSE(owner.ComponentState().Contains(csLoading));
    // Only marks the owner and its components as being destroyed. Nothing is freed, so child can
    // still be used below.
    owner.Destroying();
    EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
    EXPECT_EQ(child->GetOwner(), &owner);
}

// --- collections ----------------------------------------------------------------------------

namespace {

class TWidgetItem : public TCollectionItem {
    RTL_CLASS(TWidgetItem, TCollectionItem)
    explicit TWidgetItem(TCollection* c)
        : TCollectionItem(c)
        , Ready(true)
    {
    }
    // Copies the caption without calling Changed, so the copy by itself announces nothing. Sources
    // of another class are left to the base class.
    void Assign(const TPersistent* source) override
    {
        if (auto* w = dynamic_cast<const TWidgetItem*>(source)) {
            Caption = w->Caption;
            return;
        }
        TCollectionItem::Assign(source);
    }
    AnsiString GetDisplayName() const override
    {
        // Without a caption the base class's answer is used, which is the class name.
        return Caption.empty() ? TCollectionItem::GetDisplayName() : Caption;
    }
    void SetCaption(const AnsiString& v)
    {
        Caption = v;
        // False names this item as the changed one, so Update receives the item and not null.
        // Writing to Caption directly skips the announcement.
        Changed(false);
    }
    // Becomes true only after the base constructor has returned. TWidgets::Update uses it to
    // notice an item announced too early.
    bool Ready = false;
    AnsiString Caption;
};

// Records each Update; checks that every item it sees is fully built.
class TWidgets : public TCollection {
    RTL_CLASS(TWidgets, TCollection)
    explicit TWidgets(TPersistent* owner = nullptr)
        : TCollection(ItemFactory<TWidgetItem>(), owner)
    {
    }
    TWidgetItem* Item(int i) const { return static_cast<TWidgetItem*>(Items(i)); }
    // Joins the captions in index order, so one-letter captions show the positions. An item
    // without a caption leaves no trace.
    AnsiString Order() const
    {
        AnsiString s;
        for (int i = 0; i < Count(); ++i)
            s += Item(i)->Caption;
        return s;
    }
    // A null entry stands for a change to the list as a whole, any other entry for the one item
    // that changed.
    std::vector<TCollectionItem*> Updates;
    bool SawUnbuiltItem = false;
    /// The change handler raises this text when not empty.
    std::string RaiseOnUpdate;

protected:
    void Update(TCollectionItem* item) override
    {
        for (int i = 0; i < Count(); ++i)
            if (!Item(i)->Ready)
                SawUnbuiltItem = true;
        // Recorded before the handler may raise, so an Update that ends in an error is counted
        // too.
        Updates.push_back(item);
        if (!RaiseOnUpdate.empty())
            throw std::runtime_error(RaiseOnUpdate);
    }
};

// Makes one item per character, so "abc" gives the items a, b and c with IDs 0, 1 and 2. The
// caller owns the result.
TWidgets* MakeWidgets(const char* captions)
{
    auto* w = new TWidgets;
    for (const char* p = captions; *p; ++p)
        static_cast<TWidgetItem*>(w->Add())->Caption = AnsiString(1, *p);
    w->Updates.clear();
    return w;
}

} // namespace

TEST(TCollection, ChangesOutsideAnUpdateAreAnnouncedAtOnce)
{
    TWidgets w;
    auto* a = static_cast<TWidgetItem*>(w.Add());
    EXPECT_EQ(w.Updates, std::vector<TCollectionItem*> { nullptr });
    EXPECT_FALSE(w.SawUnbuiltItem);
    a->SetCaption("x");
    EXPECT_EQ(w.Updates.back(), a);
    w.Delete(0);
    // One call each for Add, SetCaption and Delete.
    EXPECT_EQ(w.Updates.size(), 3u);
    EXPECT_EQ(w.Updates.back(), nullptr);
    EXPECT_EQ(w.Count(), 0);
}

TEST(TCollection, NestedUpdatesAnnounceOnceAtTheOutermostEnd)
{
    std::unique_ptr<TWidgets> w(MakeWidgets("ab"));
    w->BeginUpdate();
    w->BeginUpdate();
    // Starting from a, b, the steps give a, b and an unnamed item; then z, b, unnamed; then b, z,
    // unnamed; and the last Delete leaves b, z.
    w->Add();
    w->Item(0)->SetCaption("z");
    w->Item(1)->SetIndex(0);
    w->Delete(2);
    // The inner end only lowers the nesting depth, so nothing is announced yet.
    w->EndUpdate();
    EXPECT_TRUE(w->Updates.empty());
    w->EndUpdate();
    // The changes are merged into one null entry, although SetCaption alone would have named its
    // item.
    EXPECT_EQ(w->Updates, std::vector<TCollectionItem*> { nullptr });
    EXPECT_EQ(w->Order(), "bz");

    // An update with no change in it still ends with one announcement.
    w->Updates.clear();
    w->BeginUpdate();
    w->EndUpdate();
    EXPECT_EQ(w->Updates.size(), 1u);

    // Insert and Clear are one change each.
    w->Updates.clear();
    w->Insert(1);
    w->Clear();
    EXPECT_EQ(w->Updates.size(), 2u);
    EXPECT_EQ(w->Count(), 0);
}

TEST(TUpdateScope, EndsTheUpdateAlsoWhenAnErrorLeavesTheBlock)
{
    std::unique_ptr<TWidgets> w(MakeWidgets("ab"));
    // The error skips any code after it in the block, so only the scope's destructor can end the
    // update. Were it left open, Updates would stay empty.
    EXPECT_THROW(
        {
            TUpdateScope update(w.get());
            w->Add();
            throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_EQ(w->Updates, std::vector<TCollectionItem*> { nullptr });
    // A null target is allowed and does nothing. The type must be written out because it cannot be
    // deduced from nullptr.
    TUpdateScope<TWidgets> none(nullptr);
}

// A change handler that raises when the update ends: its error leaves the block instead of
// ending the program, unless the block is already left by an earlier error, which wins.
TEST(TUpdateScope, PassesOnTheHandlersErrorUnlessAnotherOneIsLeaving)
{
    std::unique_ptr<TWidgets> w(MakeWidgets("ab"));
    w->RaiseOnUpdate = "handler";
    try {
        {
            TUpdateScope update(w.get());
            // Add stays silent inside the scope. The handler runs at the closing brace, and its
            // error has to leave through the scope's destructor.
            w->Add();
        }
        FAIL() << "the handler's error did not leave the block";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler");
    }
    try {
        TUpdateScope update(w.get());
        // The handler raises here as well, while "first" is already on its way. A second error
        // leaving a destructor at that moment would end the program, so it has to be dropped.
        throw std::runtime_error("first");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // One entry per block: the handler also ran in the block whose error it could not replace.
    EXPECT_EQ(w->Updates.size(), 2u);
}

TEST(TScopeGuards, ExitRunsAlwaysAndFailOnlyWhenAnErrorLeaves)
{
    std::string log;
    {
        TScopeExit exit([&] { log += "x"; });
        TScopeFail fail([&] { log += "f"; });
    }
    try {
        TScopeExit exit([&] { log += "X"; });
        TScopeFail fail([&] { log += "F"; });
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    {
        TScopeExit exit([&] { log += "never"; });
        exit.Release();
    }
    // Guards run in reverse order of construction, so F comes before X. In the first block no
    // error leaves, so there is no f, and the released guard adds nothing.
    EXPECT_EQ(log, "xFX");
}

struct SetIndexCase {
    const char* name;
    // The target may lie outside the list; it is then clamped to the nearest end.
    int from, to;
    const char* order;
};

class TCollectionSetIndex : public ::testing::TestWithParam<SetIndexCase> { };

TEST_P(TCollectionSetIndex, MovesTheItem)
{
    const auto& c = GetParam();
    std::unique_ptr<TWidgets> w(MakeWidgets("abcd"));
    TCollectionItem* item = w->Items(c.from);
    item->SetIndex(c.to);
    EXPECT_EQ(w->Order(), c.order);
    // Captions are single letters, so a letter's position in the text equals the item's index: a
    // is at 2 in "bcad".
    EXPECT_EQ(item->Index(), AnsiString(c.order).find(static_cast<TWidgetItem*>(item)->Caption));
    // A move to the item's own place is no change and must not be announced.
    EXPECT_EQ(w->Updates.size(), AnsiString(c.order) == "abcd" ? 0u : 1u);
}

// The target is the index after the item has been taken out. For 0 to 2, removing a leaves "bcd",
// and putting it back at 2 gives "bcad". With four items 99 is clamped to 3 and -5 to 0.
INSTANTIATE_TEST_SUITE_P(Cases, TCollectionSetIndex,
    ::testing::Values(SetIndexCase { "Forward", 0, 2, "bcad" }, SetIndexCase { "Backward", 3, 1, "adbc" },
        SetIndexCase { "Same", 2, 2, "abcd" }, SetIndexCase { "ClampedHigh", 1, 99, "acdb" },
        SetIndexCase { "ClampedLow", 2, -5, "cabd" }),
    [](const auto& info) { return info.param.name; });

TEST(TCollection, ItemsKeepIDsAndLeaveWhenDeleted)
{
    std::unique_ptr<TWidgets> w(MakeWidgets("abc"));
    TCollectionItem* b = w->Items(1);
    EXPECT_EQ(b->ID(), 1);
    // Deleting an item directly also takes it out of its collection, so b moves up to index 0.
    delete w->Items(0);
    EXPECT_EQ(w->Count(), 2);
    EXPECT_EQ(b->Index(), 0);
    // IDs are not reused: 0 is free again, but the next item gets 3.
    EXPECT_EQ(w->Add()->ID(), 3);
    EXPECT_EQ(w->FindItemID(1), b);
    EXPECT_EQ(w->FindItemID(0), nullptr);
    try {
        // Three items remain, with the indexes 0 to 2, so 3 is the first bad one.
        w->Items(3);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (3)");
    }

    // An item moved to another collection leaves the first.
    TWidgets other;
    b->SetCollection(&other);
    EXPECT_EQ(w->Count(), 2);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(b->Collection(), &other);
}

TEST(TCollection, AssignCopiesItemsThroughTheirAssign)
{
    std::unique_ptr<TWidgets> src(MakeWidgets("xyz"));
    std::unique_ptr<TWidgets> dst(MakeWidgets("q"));
    dst->Assign(src.get());
    EXPECT_EQ(dst->Order(), "xyz");
    // Dropping q and adding three items is announced as one change.
    EXPECT_EQ(dst->Updates.size(), 1u);
    // The items are new objects and are not shared with the source.
    EXPECT_NE(dst->Items(0), src->Items(0));

    TOther foreign;
    EXPECT_THROW(dst->Assign(&foreign), EConvertError);
}

TEST(TCollection, NamesAndDisplayNames)
{
    TComponent form(nullptr);
    form.SetName("Form1");
    TWidgets w(&form);
    auto* item = static_cast<TWidgetItem*>(w.Add());
    EXPECT_EQ(item->DisplayName(), "TWidgetItem");
    item->Caption = "Ok";
    EXPECT_EQ(item->DisplayName(), "Ok");
    EXPECT_EQ(w.GetOwner(), &form);
    EXPECT_EQ(item->GetOwner(), &w);
    // Without a property name the path is just the class name, even though the owner is named.
    EXPECT_EQ(w.GetNamePath(), "TWidgets");
    w.SetPropName("Buttons");
    EXPECT_EQ(w.GetNamePath(), "Form1.Buttons");
    EXPECT_EQ(item->GetNamePath(), "Form1.Buttons[0]");
    // An item without a collection has index -1, and its path falls back to the class name.
    TWidgetItem loose(nullptr);
    EXPECT_EQ(loose.GetNamePath(), "TWidgetItem");
    EXPECT_EQ(loose.Index(), -1);
}

// --- TList ----------------------------------------------------------------------------------

namespace {
int P(void* p)
{
    return int(reinterpret_cast<intptr_t>(p));
}
// Packs a small number into a pointer, and P takes it out again. Such pointers lead to no object
// and must not be followed.
void* V(intptr_t i)
{
    return reinterpret_cast<void*>(i);
}

// Joins the values without separators, so the result is only clear for values of one digit.
AnsiString Dump(const TList& l)
{
    AnsiString s;
    for (int i = 0; i < l.Count(); ++i)
        s += std::to_string(P(l.Items(i)));
    return s;
}
} // namespace

TEST(TList, EditingOperations)
{
    TList l;
    for (int i = 1; i <= 4; ++i)
        l.Add(V(i));
    l.Insert(0, V(9));
    // The list holds five entries, so index 5 equals the count and appends.
    l.Insert(5, V(5));
    EXPECT_EQ(Dump(l), "912345");
    // The 9 is taken out first, leaving "12345", and is then put in at index 3.
    l.Move(0, 3);
    EXPECT_EQ(Dump(l), "123945");
    l.Exchange(0, 5);
    EXPECT_EQ(Dump(l), "523941");
    // Remove returns the index at which the value stood, or -1 when it is not in the list.
    EXPECT_EQ(l.Remove(V(3)), 2);
    EXPECT_EQ(l.Remove(V(7)), -1);
    // Overwrites the 2 in "52941" with null. Together with the null added next, Pack has two
    // entries to drop, one in the middle and one at the end.
    l.SetItems(1, nullptr);
    l.Add(nullptr);
    l.Pack();
    EXPECT_EQ(Dump(l), "5941");
    EXPECT_EQ(P(l.First()), 5);
    EXPECT_EQ(P(l.Last()), 1);
    l.Sort([](void* a, void* b) { return P(a) - P(b); });
    EXPECT_EQ(Dump(l), "1459");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(TList, BadIndexesRaiseTheListError)
{
    TList l;
    l.Add(V(1));
    l.Add(V(2));
    // Each case pairs a call with the index its error must name. Insert fails only from 3 on,
    // because 2, the count, is still a valid place to insert.
    const std::vector<std::pair<std::function<void()>, int>> cases = {
        { [&] { l.Items(2); }, 2 },
        { [&] { l.Items(-1); }, -1 },
        { [&] { l.SetItems(2, nullptr); }, 2 },
        { [&] { l.Delete(2); }, 2 },
        { [&] { l.Insert(3, nullptr); }, 3 },
        { [&] { l.Exchange(0, 2); }, 2 },
        { [&] { l.Move(0, 2); }, 2 },
    };
    for (const auto& [op, index] : cases) {
        try {
            op();
            ADD_FAILURE() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    // The refused calls must have left the list as it was.
    EXPECT_EQ(Dump(l), "12");
    TList empty;
    EXPECT_THROW(empty.First(), EListError);
    EXPECT_THROW(empty.Last(), EListError);
    // A capacity below the count would cut off entries, so it is refused; a larger one may be
    // rounded up.
    EXPECT_THROW(l.SetCapacity(1), EListError);
    l.SetCapacity(50);
    EXPECT_GE(l.Capacity(), 50);
}

TEST(TList, SortSurvivesAnInconsistentComparison)
{
    TList l;
    for (int i = 0; i < 500; ++i)
        l.Add(V(i % 37));
    // The fixed seed gives the same sequence of answers on every run.
    std::mt19937 random(7);
    // Answers -1, 0 or 1 whatever the arguments are. std::sort has undefined behaviour with such a
    // comparison, so Sort must not depend on consistent answers to stay within the list and come
    // to an end.
    l.Sort([&](void*, void*) { return int(random() % 3) - 1; });
    EXPECT_EQ(l.Count(), 500);
    // A proper comparison afterwards shows that the list can still be sorted. Only 37 different
    // values occur, so neighbours are often equal and the check allows that.
    l.Sort([](void* a, void* b) { return P(a) - P(b); });
    for (int i = 1; i < l.Count(); ++i)
        ASSERT_LE(P(l.Items(i - 1)), P(l.Items(i)));
}
