/*
 * Shows one month as a grid of six weeks and keeps a selected date that can lie outside the month
 * shown. CellDate fixes which day each cell holds and Metrics gives the cell sizes; HitTest,
 * DayRect and Paint all build on these two, so what is drawn and what is hit stay in step. SetDate
 * brings the month of the new date into view, while ChangeMonth scrolls and leaves the selection
 * alone. Both reload the day states, the bit masks of bold days for the previous, shown and next
 * month, through RefreshDayStates.
 */
#include "platform/ui/UiCalendar.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kWeeks = 6;

// Dates count whole days with the time as fraction, so rounding down leaves midnight and lets days
// be compared with ==.
TDateTime DayOnly(TDateTime d) { return std::floor(d); }

/// 0 Monday .. 6 Sunday.
int MondayBased(TDateTime d) { return (DayOfWeek(d) + 5) % 7; }
} // namespace

TCommonCalendar::TCommonCalendar(TComponent* owner) : TCustomControl(owner), FDate(DayOnly(::Date()))
{
    SetColor(clWindow);
    int y, m, d;
    DecodeDate(FDate, y, m, d);
    FYearShown = y;
    FMonthShown = m;
    ApplyAutoSize();
}

TCommonCalendar::~TCommonCalendar() = default;

// Accepts every date. SetDate calls it before storing anything, so an exception thrown from such a
// check leaves the selection as it was.
void TCommonCalendar::CheckValidDate(TDateTime) {}

// Gives one mask per month with no day bold; bit 0 stands for day 1 and bit 30 for day 31.
void TCommonCalendar::GetDayStates(int, int, int count, uint32_t* states)
{
    for (int i = 0; i < count; ++i)
        states[i] = 0;
}

void TCommonCalendar::RefreshDayStates()
{
    // The three months start one before the shown one: for January 2024 the first is December
    // 2023.
    int y = FYearShown, m = FMonthShown - 1;
    if (m < 1) {
        m = 12;
        --y;
    }
    GetDayStates(y, m, 3, FDayStates);
    Invalidate();
}

void TCommonCalendar::SetDate(TDateTime value)
{
    value = DayOnly(value);
    CheckValidDate(value);
    FDate = value;
    int y, m, d;
    DecodeDate(value, y, m, d);
    // The masks depend only on the month shown, so a move within it needs just a repaint.
    if (y != FYearShown || m != FMonthShown) {
        FYearShown = y;
        FMonthShown = m;
        RefreshDayStates();
    }
    Invalidate();
}

void TCommonCalendar::SetMinDate(TDateTime value)
{
    // 0 means no limit, here and for FMaxDate. KeyDown stops at the limits and Paint greys the
    // days beyond them.
    FMinDate = DayOnly(value);
    Invalidate();
}

void TCommonCalendar::SetMaxDate(TDateTime value)
{
    FMaxDate = DayOnly(value);
    Invalidate();
}

void TCommonCalendar::SetFirstDayOfWeek(int value)
{
    // 0 is Monday to 6 Sunday; 7 is accepted too and treated as Monday by CellDate and Paint.
    FFirstDayOfWeek = std::clamp(value, 0, 7);
    Invalidate();
}

void TCommonCalendar::SetShowToday(bool value)
{
    FShowToday = value;
    // The line for today takes a row of its own, so the wanted height changes with it.
    ApplyAutoSize();
    Invalidate();
}

void TCommonCalendar::SetShowTodayCircle(bool value)
{
    FShowTodayCircle = value;
    Invalidate();
}

void TCommonCalendar::SetWeekNumbers(bool value)
{
    FWeekNumbers = value;
    ApplyAutoSize();
    Invalidate();
}

void TCommonCalendar::SetAutoSize(bool value)
{
    FAutoSize = value;
    ApplyAutoSize();
}

void TCommonCalendar::FontChanged()
{
    TCustomControl::FontChanged();
    ApplyAutoSize();
}

void TCommonCalendar::ChangeMonth(int months)
{
    // Counts months from zero so that years carry over: January 2024 is 24288, one less is 24287,
    // which splits into year 2023 and remainder 11, December.
    int m = FYearShown * 12 + (FMonthShown - 1) + months;
    FYearShown = m / 12;
    FMonthShown = m % 12 + 1;
    RefreshDayStates();
}

void TCommonCalendar::Metrics(int& cellW, int& cellH, int& titleH, int& left) const
{
    TCanvas* c = Canvas();
    // Measuring needs the control's font on the canvas; Paint also relies on this call to start
    // with that font.
    c->Font()->Assign(Font());
    cellW = std::max(c->TextWidth("00"), c->TextWidth("Śr")) + 10;
    cellH = c->TextHeight("0") + 4;
    titleH = cellH + 4;
    // The column of week numbers is as wide as a day cell and shifts the whole grid to the right.
    left = FWeekNumbers ? cellW : 0;
}

void TCommonCalendar::GetMinReqRect(int& width, int& height) const
{
    int cellW, cellH, titleH, left;
    Metrics(cellW, cellH, titleH, left);
    width = left + 7 * cellW;
    // Title, one row of day names, six weeks and the optional line for today. With cellH 20 that
    // is 24 + 140 + 20 = 184.
    height = titleH + cellH * (kWeeks + 1) + (FShowToday ? cellH : 0);
}

void TCommonCalendar::ApplyAutoSize()
{
    if (!FAutoSize)
        return;
    int w, h;
    GetMinReqRect(w, h);
    if (w != Width() || h != Height())
        SetBounds(Left(), Top(), w, h);
}

TDateTime TCommonCalendar::CellDate(int row, int col) const
{
    const TDateTime first = EncodeDate(FYearShown, FMonthShown, 1);
    const int firstDow = FFirstDayOfWeek == 7 ? 0 : FFirstDayOfWeek;
    // Days from the start of the week to the 1st. 1 May 2024 is a Wednesday, so with weeks from
    // Monday the offset is 2 and the first cell is 29 April.
    int offset = (MondayBased(first) - firstDow + 7) % 7;
    if (offset == 0)
        offset = 7; // a month that starts the week still shows one week before it
    // Even with the largest offset, 7, a month of 31 days fills 38 of the 42 cells, so six weeks
    // are enough.
    return first - offset + row * 7 + col;
}

TMCHitTest TCommonCalendar::HitTest(int x, int y) const
{
    TMCHitTest r;
    int cellW, cellH, titleH, left;
    Metrics(cellW, cellH, titleH, left);
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return r;
    if (y < titleH) {
        // The arrows take a square of titleH at each end of the title.
        r.Hit = x < titleH ? MCHT_TITLEBTNPREV : x >= Width() - titleH ? MCHT_TITLEBTNNEXT : MCHT_TITLE;
        return r;
    }
    const int weeksTop = titleH + cellH;
    if (y < weeksTop) {
        r.Hit = MCHT_CALENDAR;
        return r;
    }
    if (y < weeksTop + kWeeks * cellH) {
        if (x < left) {
            r.Hit = MCHT_CALENDARWEEKNUM;
            return r;
        }
        const int col = (x - left) / cellW;
        // A control wider than its grid has empty space to the right, which hits nothing.
        if (col > 6)
            return r;
        r.Date = CellDate((y - weeksTop) / cellH, col);
        int yy, mm, dd;
        DecodeDate(r.Date, yy, mm, dd);
        // Year and month as one number compare correctly across New Year: December 2023 is 24288,
        // January 2024 is 24289.
        const int shown = FYearShown * 12 + FMonthShown, at = yy * 12 + mm;
        r.Hit = at == shown ? MCHT_CALENDARDATE : at < shown ? MCHT_CALENDARDATEPREV : MCHT_CALENDARDATENEXT;
        return r;
    }
    if (FShowToday)
        r.Hit = MCHT_TODAYLINK;
    return r;
}

TRect TCommonCalendar::DayRect(TDateTime day) const
{
    int cellW, cellH, titleH, left;
    Metrics(cellW, cellH, titleH, left);
    // The inverse of CellDate: index 9 is row 1, column 2. Days outside the 42 cells give an empty
    // rectangle.
    const int index = int(DayOnly(day) - CellDate(0, 0));
    if (index < 0 || index >= 7 * kWeeks)
        return {};
    const int x = left + index % 7 * cellW, y = titleH + cellH + index / 7 * cellH;
    return {x, y, x + cellW, y + cellH};
}

void TCommonCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const TMCHitTest hit = HitTest(x, y);
    if (hit.Hit == MCHT_TITLEBTNPREV)
        ChangeMonth(-1);
    else if (hit.Hit == MCHT_TITLEBTNNEXT)
        ChangeMonth(1);
}

void TCommonCalendar::KeyDown(unsigned short& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    TDateTime d = FDate;
    switch (key) {
    case VK_LEFT: d -= 1; break;
    case VK_RIGHT: d += 1; break;
    case VK_UP: d -= 7; break;
    case VK_DOWN: d += 7; break;
    case VK_PRIOR:
    case VK_NEXT: {
        int y, m, day;
        DecodeDate(FDate, y, m, day);
        const int months = y * 12 + m - 1 + (key == VK_NEXT ? 1 : -1);
        const int ny = months / 12, nm = months % 12 + 1;
        TDateTime t;
        // Shortens the day until the month has it: 31 January plus one month tries 31 and 30, then
        // takes 29 February 2024.
        while (!TryEncodeDate(ny, nm, day, t))
            --day;
        d = t;
        break;
    }
    default: return;
    }
    // Keyboard moves stop at the limits. The upper one is applied last and wins if the two cross.
    if (FMinDate != 0 && d < FMinDate)
        d = FMinDate;
    if (FMaxDate != 0 && d > FMaxDate)
        d = FMaxDate;
    SetDate(d);
    // Marks the key as used; keys not handled above return earlier and keep their value.
    key = 0;
}

void TCommonCalendar::Paint()
{
    TCanvas* c = Canvas();
    int cellW, cellH, titleH, left;
    Metrics(cellW, cellH, titleH, left);
    c->Brush()->SetColor(Color());
    c->FillRect(TRect(0, 0, Width(), Height()));
    c->Brush()->SetStyle(bsClear);
    const TFormatSettings& fs = FormatSettings();
    const AnsiString title = fs.LongMonthNames[FMonthShown] + " " + std::to_string(FYearShown);
    c->TextOut((Width() - c->TextWidth(title)) / 2, 2, title);
    c->TextOut(titleH / 3, 2, "<");
    c->TextOut(Width() - titleH + titleH / 3, 2, ">");
    const int firstDow = FFirstDayOfWeek == 7 ? 0 : FFirstDayOfWeek;
    for (int col = 0; col < 7; ++col) {
        // ShortDayNames counts from Sunday.
        const AnsiString& name = fs.ShortDayNames[(firstDow + col + 1) % 7 + 1];
        c->TextOut(left + col * cellW + 3, titleH, name);
    }
    const TDateTime today = DayOnly(::Date());
    for (int i = 0; i < 7 * kWeeks; ++i) {
        const TDateTime day = CellDate(i / 7, i % 7);
        // Probes the top-left corner of the cell to learn whether its day belongs to the previous,
        // shown or next month.
        const TMCHitTest hit = HitTest(left + i % 7 * cellW, titleH + cellH + i / 7 * cellH);
        const TRect r = DayRect(day);
        int y, m, d;
        DecodeDate(day, y, m, d);
        const int monthIndex = hit.Hit == MCHT_CALENDARDATEPREV ? 0 : hit.Hit == MCHT_CALENDARDATE ? 1 : 2;
        const bool bold = (FDayStates[monthIndex] >> (d - 1)) & 1u;
        const bool outOfRange = (FMinDate != 0 && day < FMinDate) || (FMaxDate != 0 && day > FMaxDate);
        if (day == FDate) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(clHighlight);
            c->FillRect(r);
            c->Brush()->SetStyle(bsClear);
        }
        // The selected day keeps its highlight colour even when it is out of range or in a
        // neighbouring month.
        c->Font()->SetColor(day == FDate                                           ? clHighlightText
                            : hit.Hit != MCHT_CALENDARDATE || outOfRange ? clGrayText
                                                                                    : Font()->Color());
        c->Font()->SetStyle(bold ? TFontStyles(fsBold) : TFontStyles());
        const AnsiString text = std::to_string(d);
        c->TextOut(r.Right - 4 - c->TextWidth(text), r.Top + 2, text);
        // Takes bold off again before the next cell.
        c->Font()->SetStyle(Font()->Style());
        if (FShowTodayCircle && day == today) {
            c->Pen()->SetColor(clRed);
            c->Rectangle(r);
        }
    }
    // The last cells usually leave grey behind, which must not carry over to the lines below.
    c->Font()->SetColor(Font()->Color());
    if (FShowToday) {
        const AnsiString text = "Dzisiaj: " + FormatDateTime(fs.ShortDateFormat, today);
        c->TextOut(4, titleH + cellH * (kWeeks + 1) + 2, text);
    }
    if (FWeekNumbers)
        for (int row = 0; row < kWeeks; ++row) {
            // A week belongs to the year its Thursday falls in, as in ISO 8601. The week from
            // Monday 30 December 2024 has Thursday 2 January 2025, so it is week 1. For weeks from
            // Sunday the step is 4 days instead of 3.
            const TDateTime thursday = CellDate(row, 0) + (3 - firstDow + 7) % 7;
            int y, m, d;
            DecodeDate(thursday, y, m, d);
            const int week = int(thursday - EncodeDate(y, 1, 1)) / 7 + 1;
            c->TextOut(3, titleH + cellH * (row + 1) + 2, std::to_string(week));
        }
    // Undoes the clear style that kept text from painting over the cell backgrounds.
    c->Brush()->SetStyle(bsSolid);
}
