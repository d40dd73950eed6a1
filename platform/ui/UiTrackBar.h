#pragma once
// The track bar of the window layer: a thumb on a line, painted by itself.

#include "platform/ui/UiControls.h"

/// A horizontal track bar from Min to Max with ticks every Frequency below the line. Left and
/// Right (Up and Down) move the thumb by one, Page Up and Page Down by PageSize, Home and End
/// to the ends; a left press moves it to the nearest position. OnChange follows every move.
class TTrackBar : public TCustomControl {
    RTL_CLASS(TTrackBar, TCustomControl)
    explicit TTrackBar(TComponent* owner);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    /// Sets both ends; Max below Min becomes Min. The position is kept inside.
    void SetRange(int AMin, int AMax);
    int Position() const { return FPosition; }
    /// Clamped to Min..Max.
    void SetPosition(int value);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int value) { FPageSize = value < 1 ? 1 : value; }
    int Frequency() const { return FFrequency; }
    void SetFrequency(int value);

    TNotifyEvent OnChange;

protected:
    void Paint() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    /// The x of position `value` on the line.
    int XOf(int value) const;
    int FMin = 0, FMax = 10, FPosition = 0, FPageSize = 2, FFrequency = 1;
};
