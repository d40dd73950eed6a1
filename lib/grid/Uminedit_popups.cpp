// The two popups of the in-place editor: the drop-down list with its incremental search and the
// month calendar whose selection follows the mouse within the allowed range.

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "lib/grid/Uminedit.h"
#include "platform/rtl/RtlThreads.h"

namespace {
constexpr size_t kMaxSearch = 32;
// The test is a strict greater-than, so a key exactly 2000 ms after the last one still extends the
// search text.
constexpr int32_t kSearchGapMs = 2000;
} // namespace

// --- list --------------------------------------------------------------------------------------

TMPopupListbox::TMPopupListbox(TComponent* owner) : TCustomListBox(owner)
{
    TickCount = [] { return GetTickCount(); };
    SetTabStop(false);
    MakePopupWindow(this);
}

TMPopupListbox::~TMPopupListbox() = default;

TMInplaceEdit* TMPopupListbox::Editor() const { return dynamic_cast<TMInplaceEdit*>(Owner()); }

void TMPopupListbox::KeyPress(char& Key)
{
    const unsigned char c = static_cast<unsigned char>(Key);
    if (c == 8 || c == 27)
        FSearchText.clear();
    else if (c >= 32) {
        const uint32_t now = TickCount();
        // The unsigned difference read as signed survives the wrap of the tick counter: a last key
        // at 0xFFFFFF00 and a new one at 0x00000100 are 512 ms apart.
        if (static_cast<int32_t>(now - FLastKeyTime) > kSearchGapMs)
            FSearchText.clear();
        FLastKeyTime = now;
        // At 32 characters the text stops growing; further keys still renew the time and repeat
        // the search.
        if (FSearchText.size() < kMaxSearch)
            FSearchText += char(c);
        SelectString(-1, FSearchText);
        // The character is used up here, so the base class gets 0. Backspace and Escape only reset
        // the search and reach the base class unchanged.
        Key = 0;
    }
    TCustomListBox::KeyPress(Key);
}

void TMPopupListbox::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomListBox::MouseMove(Shift, X, Y);
    const int i = ItemAtPos({X, Y}, true);
    if (i >= 0)
        SetItemIndex(i);
}

void TMPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomListBox::MouseUp(Button, Shift, X, Y);
    int choice;
    if (Button == mbRight)
        choice = -1;
    else if (Button == mbLeft)
        choice = ItemAtPos({X, Y}, true);
    else
        return;
    if (choice >= 0)
        SetItemIndex(choice);
    // Only a left click on an item accepts; a right click, or a left one beside the items, closes
    // the list without a choice.
    if (TMInplaceEdit* ed = Editor())
        ed->CloseUp(choice >= 0);
}

// --- calendar ----------------------------------------------------------------------------------

TMPopupCalendar::TMPopupCalendar(TComponent* owner) : TCommonCalendar(owner), FHoverDate(::Date())
{
    SetTabStop(false);
    SetShowToday(false);
    SetShowTodayCircle(false);
    SetWeekNumbers(false);
    SetAutoSize(false);
    SetAutoSize(true);
    MakePopupWindow(this);
}

TMPopupCalendar::~TMPopupCalendar() = default;

TMInplaceEdit* TMPopupCalendar::Editor() const { return dynamic_cast<TMInplaceEdit*>(Owner()); }

void TMPopupCalendar::CheckValidDate(TDateTime Date)
{
    // A bound of 0 means no limit, and a date equal to a bound passes.
    if (MaxDate() != 0 && Date > MaxDate())
        throw EMCtrlsError::Create(502, TdtTools(MaxDate()).ToString(TdtTools::fmt4YDate));
    if (MinDate() != 0 && Date < MinDate())
        throw EMCtrlsError::Create(501, TdtTools(MinDate()).ToString(TdtTools::fmt4YDate));
}

void TMPopupCalendar::DoGetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days)
{
    if (TMInplaceEdit* ed = Editor())
        ed->GetBoldDays(Year, Month, Days);
}

void TMPopupCalendar::GetDayStates(int Year, int Month, int Count, uint32_t* States)
{
    TJuvSetOfIntegers days(100);
    for (int i = 0; i < Count; ++i) {
        int y = Year, m = Month + i;
        // Months past December roll into the next year: Month 11 with Count 3 asks for 11, 12 and
        // then 1 of Year + 1.
        while (m > 12) {
            m -= 12;
            ++y;
        }
        States[i] = 0;
        days.Clear();
        DoGetBoldDays(y, m, &days);
        for (int k = 0; k < days.GetCount(); ++k) {
            const int d = days.GetValues(k);
            // Day d sets bit d - 1, so day 31 lands in bit 30. Other numbers are dropped, as their
            // shift could leave the 32-bit word.
            if (d >= 1 && d <= 31)
                States[i] |= 1u << (d - 1);
        }
    }
}

void TMPopupCalendar::MouseMove(TShiftState Shift, int X, int Y)
{
    // Cleared first, so that moving off the days also withdraws the last hovered day from MouseUp.
    FHoverValid = false;
    TCommonCalendar::MouseMove(Shift, X, Y);
    const TMCHitTest hit = HitTest(X, Y);
    if (hit.Hit != MCHT_CALENDARDATE)
        return;
    FHoverDate = hit.Date;
    TDateTime clamped = hit.Date;
    if (MinDate() != 0 && clamped < MinDate())
        clamped = MinDate();
    if (MaxDate() != 0 && clamped > MaxDate())
        clamped = MaxDate();
    // A day beyond the range selects the nearest bound but cannot be accepted: with a maximum on
    // the 20th, hovering over the 25th selects the 20th and leaves this false.
    FHoverValid = clamped == FHoverDate;
    // The clamped day is inside the range, so the range check cannot refuse it; should the range
    // be inconsistent, the popup keeps its date rather than let the error out.
    try {
        SetDate(clamped);
    } catch (const EMCtrlsError&) {
    }
}

void TMPopupCalendar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCommonCalendar::MouseUp(Button, Shift, X, Y);
    const TMCHitTest hit = HitTest(X, Y);
    TMInplaceEdit* ed = Editor();
    // Releasing outside the calendar's parts, or with the right button, cancels. A left release on
    // a part that is no day falls through to the next test and leaves the popup open.
    if (hit.Hit == MCHT_NOWHERE || Button == mbRight) {
        if (ed)
            ed->CloseUp(false);
        return;
    }
    if (Button != mbLeft || hit.Hit != MCHT_CALENDARDATE || !FHoverValid)
        return;
    const TDateTime date = hit.Date;
    // The day must also be the one the last mouse move recorded, so a view that changed under a
    // resting pointer chooses nothing.
    if ((MinDate() != 0 && date < MinDate()) || (MaxDate() != 0 && date > MaxDate()) || date != FHoverDate)
        return;
    try {
        SetDate(date);
    } catch (const EMCtrlsError&) {
        return;
    }
    if (ed)
        ed->CloseUp(true);
}
