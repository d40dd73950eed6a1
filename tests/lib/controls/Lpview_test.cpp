/*
 * Checks a two-column progress list in which the last line added is the current one and takes
 * later progress and state changes. Lines are set either directly or through messages that threads
 * queue with AddMessage and that CheckMessages applies later, in order. One test makes a message
 * fail to see which of its neighbours survive.
 */
#include "lib/controls/Lpview.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/ui/UiApplication.h"

namespace {

AnsiString Status(const TLProgressView& v, int line) { return v.Items()->Item(line)->SubItems()->Strings(0); }

TEST(TLProgressView, StartsAsTwoColumnReadOnlyReport)
{
    TLProgressView v(nullptr);
    EXPECT_EQ(v.ViewStyle(), vsReport);
    EXPECT_TRUE(v.RowSelect());
    EXPECT_TRUE(v.ReadOnly());
    EXPECT_EQ(v.Columns()->Count(), 2);
    EXPECT_EQ(v.State(), LPV_None);
    EXPECT_EQ(v.MaxValue(), 100);
    EXPECT_EQ(v.CurrentItem(), nullptr);
}

struct TPercentCase {
    const char* name;
    int max, progress;
    const char* shown;
};

class TLProgressViewPercent : public ::testing::TestWithParam<TPercentCase> {};

TEST_P(TLProgressViewPercent, ShowsShareRoundedUp)
{
    const TPercentCase& c = GetParam();
    TLProgressView v(nullptr);
    v.Add("Wysyłanie", LPV_Percent, c.max);
    // Set after Add, because adding a line puts the progress back to 0.
    v.SetProgress(c.progress);
    EXPECT_EQ(Status(v, 0), c.shown);
}

// The share is rounded up and padded to two digits: 1 of 200 is 0.5, shown as 1, and 1 of 3 is
// 33.3, shown as 34. It is not capped at 100, -1 of 300 rounds up to 0, and a maximum of 0 gives 0
// % without the padding.
INSTANTIATE_TEST_SUITE_P(
    Table, TLProgressViewPercent,
    ::testing::Values(TPercentCase{"ZeroOf200", 200, 0, " 0 %"}, TPercentCase{"HalfRoundsUp", 200, 1, " 1 %"},
                      TPercentCase{"Full", 200, 200, "100 %"}, TPercentCase{"Seven", 100, 7, " 7 %"},
                      TPercentCase{"ThirdRoundsUp", 3, 1, "34 %"}, TPercentCase{"MaxZero", 0, 5, "0 %"},
                      TPercentCase{"Over100", 200, 300, "150 %"}, TPercentCase{"NegativeIsZero", 300, -1, " 0 %"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TLProgressView, StatusFollowsStateOfCurrentLineOnly)
{
    TLProgressView v(nullptr);
    v.SetProgress(5); // before any line: stored, nothing shown
    EXPECT_EQ(v.Progress(), 5);
    EXPECT_EQ(v.Items()->Count(), 0);

    v.Add("Pierwsza", LPV_Ok, 10);
    EXPECT_EQ(v.Progress(), 0);
    EXPECT_EQ(Status(v, 0), "OK");
    EXPECT_EQ(v.Items()->Item(0)->Caption(), "Pierwsza");
    EXPECT_TRUE(v.Items()->Item(0)->Selected());

    v.Add("Druga", LPV_Value, 10);
    v.SetProgress(42);
    EXPECT_EQ(Status(v, 1), "42");
    v.SetState(LPV_Error);
    EXPECT_EQ(Status(v, 1), "Błąd!");
    EXPECT_EQ(Status(v, 0), "OK");
    EXPECT_TRUE(v.Items()->Item(1)->Selected());

    // A number outside the known states ends up as LPV_None.
    v.SetState(static_cast<LPVState>(7));
    EXPECT_EQ(Status(v, 1), "");
    EXPECT_EQ(v.State(), LPV_None);
}

TEST(TLProgressView, QueuedMessagesApplyInOrderOnCheck)
{
    TLProgressView v(nullptr);
    v.AddMessage(3, "", LPV_None, 9);           // progress before any line
    v.AddMessage(1, "Eksport", LPV_Percent, 50); // a line, max 50
    v.AddMessage(3, "", LPV_None, 10);
    v.AddMessage(99, "", LPV_Error, 0);          // unknown kind
    EXPECT_EQ(v.Items()->Count(), 0);            // nothing before CheckMessages
    v.CheckMessages();
    ASSERT_EQ(v.Items()->Count(), 1);
    // The 9 is wiped when kind 1 adds its line, whose last argument 50 becomes the maximum; then
    // kind 3 sets 10, and 10 of 50 is 20 percent. The unknown kind changes nothing.
    EXPECT_EQ(Status(v, 0), "20 %");
    EXPECT_EQ(v.MaxValue(), 50);

    v.AddMessage(2, "", LPV_Ok, 0);
    v.CheckMessages();
    EXPECT_EQ(Status(v, 0), "OK");
    v.CheckMessages(); // empty queue: nothing
    EXPECT_EQ(v.Items()->Count(), 1);
}

/// A view whose line "B" cannot be applied.
class TFailingView : public TLProgressView {
    RTL_CLASS(TFailingView, TLProgressView)
    using TLProgressView::TLProgressView;
    void ParseMessage(const AnsiString& text, const TLPVInfo& info) override
    {
        // Throws before the base method runs, so B adds no line, while other texts are applied as
        // usual.
        if (text == "B")
            throw std::runtime_error("zepsuta linia");
        TLProgressView::ParseMessage(text, info);
    }
};

TEST(TLProgressView, FailingMessageIsLostAndLaterOnesStayQueued)
{
    TFailingView v(nullptr);
    v.AddMessage(1, "A", LPV_Ok, 0);
    v.AddMessage(1, "B", LPV_Ok, 0);
    v.AddMessage(1, "C", LPV_Ok, 0);
    EXPECT_THROW(v.CheckMessages(), std::runtime_error);
    EXPECT_EQ(v.Items()->Count(), 1);
    // The lock was released: another thread can still queue.
    std::thread([&v] { v.AddMessage(1, "D", LPV_Ok, 0); }).join();
    v.CheckMessages();
    // A comes from the first pass, then C and D from this one; B is not tried again.
    ASSERT_EQ(v.Items()->Count(), 3);
    EXPECT_EQ(v.Items()->Item(1)->Caption(), "C");
    EXPECT_EQ(v.Items()->Item(2)->Caption(), "D");
}

TEST(TLProgressView, MessagesOfTwoThreadsKeepEachThreadsOrder)
{
    TLProgressView v(nullptr);
    constexpr int kEach = 200;
    auto produce = [&v](char tag) {
        for (int i = 0; i < kEach; ++i)
            v.AddMessage(1, AnsiString(1, tag) + std::to_string(i), LPV_Value, 100);
    };
    std::thread a(produce, 'A'), b(produce, 'B');
    // Both producers must end before the check, or late messages would be missing from the 400
    // lines.
    a.join();
    b.join();
    v.CheckMessages();
    ASSERT_EQ(v.Items()->Count(), 2 * kEach);
    int nextA = 0, nextB = 0;
    for (int i = 0; i < v.Items()->Count(); ++i) {
        const AnsiString c = v.Items()->Item(i)->Caption();
        // The threads may interleave freely, so each tag has its own counter: A0, B0, A1 is
        // accepted, A1 before A0 is not.
        int& next = c[0] == 'A' ? nextA : nextB;
        EXPECT_EQ(c.substr(1), std::to_string(next)) << "line " << i;
        ++next;
    }
}

} // namespace
