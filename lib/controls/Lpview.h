#pragma once
// A list view that shows the progress of a long operation as lines with a status column.
// Worker threads queue messages under a lock; the thread that owns the window applies them,
// in their order, when it calls CheckMessages.

#include <deque>
#include <memory>
#include <utility>

#include "platform/rtl/RtlThreads.h"
#include "platform/ui/UiStdCtrls.h"

/// The status kind of the current line.
enum LPVState : int { LPV_Ok, LPV_Error, LPV_Percent, LPV_Value, LPV_None };

/// One queued message.
class TLPVInfo : public TObject {
    RTL_CLASS(TLPVInfo, TObject)
    TLPVInfo() = default;
    int Value = 100;
    /// 1 adds a line, 2 sets the state, 3 sets the progress; others do nothing.
    int Kind = 0;
    LPVState State = LPV_None;
};

class TLProgressView : public TListView {
    RTL_CLASS(TLProgressView, TListView)
    /// A report-style, read-only list with whole-row selection and two columns (captions and
    /// widths are the host's).
    explicit TLProgressView(TComponent* owner);
    /// Messages still queued are dropped unshown.
    ~TLProgressView() override;

    LPVState State() const { return FState; }
    /// A value outside the known kinds clears the status and is stored as LPV_None.
    void SetState(LPVState value);
    int Progress() const { return FProgress; }
    void SetProgress(int value);
    /// The value that counts as 100 %.
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    /// When true the current line repaints at once after each status change.
    bool GetUpdate() const { return FUpdate; }
    void SetUpdate(bool value) { FUpdate = value; }

    /// Adds a line, selects it, scrolls it into view and makes it the current line.
    void Add(const AnsiString& text, LPVState state, int maxValue);
    /// The status text of LPV_Percent and LPV_Value; empty for the other states.
    AnsiString GiveValue() const;
    /// Writes the status of the current line (nothing without one).
    void ModifySubItem();

    /// Queues a message; any thread may call it.
    void AddMessage(int kind, const AnsiString& text, LPVState state, int value);
    /// Applies every queued message in order; call it on the window's thread. An exception of
    /// one message passes to the caller, the messages after it stay queued.
    void CheckMessages();
    /// Whether the queue holds a message; call with the lock held.
    bool AnyMessages() const;
    /// Takes the first queued message out (the record passes to the caller); call with the
    /// lock held and only when AnyMessages.
    void GetMessageA(AnsiString& text, std::unique_ptr<TLPVInfo>& info);
    /// Applies one message by its kind.
    virtual void ParseMessage(const AnsiString& text, const TLPVInfo& info);

    /// The line added last, or null.
    TListItem* CurrentItem() const { return FCurrent; }

private:
    LPVState FState = LPV_None;
    int FProgress = 0;
    int FMaxValue = 100;
    bool FUpdate = false;
    TListItem* FCurrent = nullptr; // owned by Items()
    std::deque<std::pair<AnsiString, std::unique_ptr<TLPVInfo>>> FQueue;
    TCriticalSection FLock;
};
