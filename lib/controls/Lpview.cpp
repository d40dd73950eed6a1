/*
 * Shows a long operation as list lines whose second column holds a status, and lets other threads
 * feed it through a queue. AddMessage stores a message under the lock; CheckMessages takes the
 * messages out one by one, and ParseMessage turns them into Add, SetState or SetProgress calls.
 * Those methods and SetMaxValue change the fields and end in ModifySubItem, which rewrites the
 * status of the line added last, so older lines keep their final text.
 */
#include "lib/controls/Lpview.h"

#include <cmath>
#include <cstdio>

TLProgressView::TLProgressView(TComponent* owner) : TListView(owner)
{
    SetViewStyle(vsReport);
    SetRowSelect(true);
    SetReadOnly(true);
    Columns()->Add();
    Columns()->Add();
}

TLProgressView::~TLProgressView() = default;

void TLProgressView::SetState(LPVState value)
{
    if (value == FState)
        return;
    FState = value;
    ModifySubItem();
}

void TLProgressView::SetProgress(int value)
{
    if (value == FProgress)
        return;
    FProgress = value;
    ModifySubItem();
}

void TLProgressView::SetMaxValue(int value)
{
    if (value == FMaxValue)
        return;
    FMaxValue = value;
    ModifySubItem();
}

void TLProgressView::Add(const AnsiString& text, LPVState state, int maxValue)
{
    TListItem* item = Items()->Add();
    item->SetCaption(text);
    item->SubItems()->Add("");
    item->SetSelected(true);
    item->MakeVisible(false);
    // The fields are set directly because the setters return early on an equal value and would
    // each write the status. One ModifySubItem at the end writes it with all of them in place.
    FCurrent = item;
    FState = state;
    FMaxValue = maxValue;
    FProgress = 0;
    ModifySubItem();
}

AnsiString TLProgressView::GiveValue() const
{
    switch (FState) {
    case LPV_Percent: {
        if (FMaxValue == 0)
            return "0 %";
        // Adding 0.0 turns the -0 of a small negative share into 0.
        const double percent = std::ceil(100.0 * FProgress / FMaxValue) + 0.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%2.0lf %%", percent);
        return buf;
    }
    case LPV_Value: return std::to_string(FProgress);
    default: return {};
    }
}

void TLProgressView::ModifySubItem()
{
    if (!FCurrent)
        return;
    AnsiString status;
    switch (FState) {
    case LPV_Ok: status = "OK"; break;
    case LPV_Error: status = "Błąd!"; break;
    case LPV_Percent:
    case LPV_Value: status = GiveValue(); break;
    default: FState = LPV_None; break;
    }
    TStrings* sub = FCurrent->SubItems();
    if (sub->Count() == 0)
        sub->Add(status);
    else
        sub->SetStrings(0, status);
    if (FUpdate)
        Update();
}

void TLProgressView::AddMessage(int kind, const AnsiString& text, LPVState state, int value)
{
    auto info = std::make_unique<TLPVInfo>();
    info->Value = value;
    info->Kind = kind;
    info->State = state;
    TCriticalSectionGuard guard(FLock);
    FQueue.emplace_back(text, std::move(info));
}

void TLProgressView::CheckMessages()
{
    // The lock stays held while messages are applied, so AddMessage on another thread waits until
    // this loop ends.
    TCriticalSectionGuard guard(FLock);
    while (AnyMessages()) {
        AnsiString text;
        std::unique_ptr<TLPVInfo> info;
        GetMessageA(text, info);
        ParseMessage(text, *info);
    }
}

bool TLProgressView::AnyMessages() const { return !FQueue.empty(); }

void TLProgressView::GetMessageA(AnsiString& text, std::unique_ptr<TLPVInfo>& info)
{
    text = std::move(FQueue.front().first);
    info = std::move(FQueue.front().second);
    FQueue.pop_front();
}

void TLProgressView::ParseMessage(const AnsiString& text, const TLPVInfo& info)
{
    switch (info.Kind) {
    case 1: Add(text, info.State, info.Value); break;
    case 2: SetState(info.State); break;
    case 3: SetProgress(info.Value); break;
    default: break;
    }
}
