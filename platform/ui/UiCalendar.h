#pragma once
// The month calendar of the window layer, painted by itself: a title with the month and two
// arrows that change it, the day names, six weeks with the days of the neighbouring months
// greyed, bold days asked from the owner for every month shown, an optional today line and
// week numbers, and an allowed range MinDate..MaxDate (0: no bound).

#include <cstdint>

#include "platform/rtl/RtlDateTime.h"
#include "platform/ui/UiControls.h"

// What lies under a point of the calendar.
constexpr int MCHT_NOWHERE = 0;
constexpr int MCHT_TITLE = 0x10000;
constexpr int MCHT_TITLEBTNNEXT = 0x1010003;
constexpr int MCHT_TITLEBTNPREV = 0x2010003;
constexpr int MCHT_CALENDAR = 0x20000;
constexpr int MCHT_CALENDARDATE = 0x20001;
constexpr int MCHT_CALENDARDATENEXT = 0x1020001;
constexpr int MCHT_CALENDARDATEPREV = 0x2020001;
constexpr int MCHT_CALENDARWEEKNUM = 0x20003;
constexpr int MCHT_TODAYLINK = 0x30000;

struct TMCHitTest {
    int Hit = MCHT_NOWHERE;
    /// The day under the point for the three date hits; 0 otherwise.
    TDateTime Date = 0;
};

class TCommonCalendar : public TCustomControl {
    RTL_CLASS(TCommonCalendar, TCustomControl)
    explicit TCommonCalendar(TComponent* owner);
    ~TCommonCalendar() override;

    TDateTime Date() const { return FDate; }
    /// Checks the date (CheckValidDate), keeps its day and shows its month.
    void SetDate(TDateTime value);
    TDateTime EndDate() const { return FEndDate; }
    void SetEndDate(TDateTime value) { FEndDate = value; }
    TDateTime MinDate() const { return FMinDate; }
    void SetMinDate(TDateTime value);
    TDateTime MaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime value);
    /// 0 Monday .. 6 Sunday; 7 the locale's (Monday).
    int FirstDayOfWeek() const { return FFirstDayOfWeek; }
    void SetFirstDayOfWeek(int value);
    bool ShowToday() const { return FShowToday; }
    void SetShowToday(bool value);
    bool ShowTodayCircle() const { return FShowTodayCircle; }
    void SetShowTodayCircle(bool value);
    bool WeekNumbers() const { return FWeekNumbers; }
    void SetWeekNumbers(bool value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value) { FMultiSelect = value; }
    int MaxSelectRange() const { return FMaxSelectRange; }
    void SetMaxSelectRange(int value) { FMaxSelectRange = value; }
    /// The month on view.
    int YearShown() const { return FYearShown; }
    int MonthShown() const { return FMonthShown; }
    /// Shows the month `months` away from the one on view.
    void ChangeMonth(int months);
    /// The smallest size that shows the whole month.
    void GetMinReqRect(int& width, int& height) const;
    /// With AutoSize on, the calendar takes its smallest size whenever its look changes.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TMCHitTest HitTest(int x, int y) const;
    /// The client rectangle of a day shown in the month on view (greyed days included); empty
    /// for a day not shown.
    TRect DayRect(TDateTime day) const;
    /// The bold-day bits (bit d-1 for day d) of the months on view: the one before, the shown
    /// one and the one after.
    /// Asks GetDayStates for the months on view again and repaints.
    void RefreshDayStates();
    uint32_t DayState(int index) const { return index >= 0 && index < 3 ? FDayStates[index] : 0; }

protected:
    /// Asked before a date is taken; raises when it may not be.
    virtual void CheckValidDate(TDateTime date);
    /// Fills the bold-day bits of `count` months from `year`/`month` on. Clears them here.
    virtual void GetDayStates(int year, int month, int count, uint32_t* states);
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void FontChanged() override;
    /// The day shown in cell (row, column) of the weeks.
    TDateTime CellDate(int row, int col) const;

private:
    void Metrics(int& cellW, int& cellH, int& titleH, int& left) const;
    void ApplyAutoSize();
    TDateTime FDate;
    TDateTime FEndDate = 0;
    TDateTime FMinDate = 0, FMaxDate = 0;
    int FFirstDayOfWeek = 7;
    bool FShowToday = true, FShowTodayCircle = true, FWeekNumbers = false;
    bool FMultiSelect = false;
    int FMaxSelectRange = 31;
    int FYearShown = 1900, FMonthShown = 1;
    bool FAutoSize = true;
    uint32_t FDayStates[3] = {};
};
