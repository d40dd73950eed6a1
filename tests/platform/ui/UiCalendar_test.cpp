/*
 * Checks the month calendar's day layout, hit testing, month stepping and keyboard handling. The
 * layout test works on a calendar with no parent, since it only asks for rectangles and hits. The
 * other one puts the calendar on a shown form and focuses it before sending keys.
 */
#include "platform/ui/UiCalendar.h"

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

TEST(TCommonCalendar, MonthLayoutShowsAWeekBeforeAMonthStartingTheWeek)
{
    TCommonCalendar c(nullptr);
    c.SetFirstDayOfWeek(0); // Monday
    c.SetDate(EncodeDate(2026, 6, 10)); // June 2026 starts on a Monday
    TRect first = c.DayRect(EncodeDate(2026, 6, 1));
    // 25 May is seven days before 1 June, so it shares the Monday column and sits one row higher.
    TRect before = c.DayRect(EncodeDate(2026, 5, 25));
    EXPECT_EQ(first.Left, before.Left);
    EXPECT_EQ(first.Top, before.Bottom) << "the 1st opens the second week row";
    const TMCHitTest hit = c.HitTest((first.Left + first.Right) / 2, (first.Top + first.Bottom) / 2);
    EXPECT_EQ(hit.Hit, MCHT_CALENDARDATE);
    EXPECT_EQ(hit.Date, EncodeDate(2026, 6, 1));
    const TMCHitTest grey = c.HitTest(before.Left + 1, before.Top + 1);
    EXPECT_EQ(grey.Hit, MCHT_CALENDARDATEPREV);
    EXPECT_EQ(c.HitTest(1, 1).Hit, MCHT_TITLEBTNPREV);
    EXPECT_EQ(c.HitTest(c.Width() - 2, 1).Hit, MCHT_TITLEBTNNEXT);
    EXPECT_EQ(c.HitTest(-1, 5).Hit, MCHT_NOWHERE);
}

TEST(TCommonCalendar, MonthChangeCrossesTheYearAndKeysStayInRange)
{
    TForm form(nullptr);
    auto* c = new TCommonCalendar(&form);
    c->SetParent(&form);
    c->SetDate(EncodeDate(2026, 12, 30));
    c->ChangeMonth(1);
    EXPECT_EQ(c->YearShown(), 2027);
    EXPECT_EQ(c->MonthShown(), 1);
    // January 2027 less two months is November 2026, so this crosses the year backwards too.
    c->ChangeMonth(-2);
    EXPECT_EQ(c->YearShown(), 2026);
    EXPECT_EQ(c->MonthShown(), 11);
    c->SetMaxDate(EncodeDate(2026, 12, 31));
    c->SetDate(EncodeDate(2026, 12, 30));
    form.Show();
    c->SetFocus();
    Application()->ProcessMessages();
    // One row down from 30 December would be 6 January 2027, past the maximum, so the date stops
    // at the maximum.
    SimulateKey(c, VK_DOWN);
    EXPECT_EQ(c->Date(), EncodeDate(2026, 12, 31)) << "a key never leaves the range";
    SimulateKey(c, VK_PRIOR);
    EXPECT_EQ(c->Date(), EncodeDate(2026, 11, 30)) << "a shorter month takes its last day";
}

} // namespace
