#include "platform/win/WinMessages.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<IMessagePoster*> g_poster{nullptr};

// Records of the messages being delivered on this thread, innermost last. A handler may run a
// modal loop that delivers further messages, hence a stack.
struct TRecordSlot {
    TObject* raw;
    std::unique_ptr<TObject> owned;
};
thread_local std::vector<TRecordSlot> t_delivering;

TRecordSlot* FindSlot(const TMessage& msg)
{
    auto* raw = reinterpret_cast<TObject*>(msg.LParam);
    if (!raw)
        return nullptr;
    for (auto it = t_delivering.rbegin(); it != t_delivering.rend(); ++it)
        if (it->raw == raw)
            return &*it;
    return nullptr;
}

} // namespace

void SetMessagePoster(IMessagePoster* poster) { g_poster.store(poster); }

IMessagePoster* GetMessagePoster() { return g_poster.load(); }

bool PostMessage(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    IMessagePoster* poster = g_poster.load();
    return poster && poster->Post(wnd, msg, wParam, lParam, nullptr);
}

bool PostRecord(HWND wnd, unsigned msg, uintptr_t wParam, std::unique_ptr<TObject> record)
{
    IMessagePoster* poster = g_poster.load();
    if (!poster)
        return false; // the record is freed here
    const intptr_t lParam = reinterpret_cast<intptr_t>(record.get());
    return poster->Post(wnd, msg, wParam, lParam, std::move(record));
}

intptr_t SendMessage(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    IMessagePoster* poster = g_poster.load();
    return poster ? poster->Send(wnd, msg, wParam, lParam) : 0;
}

void DeliverRecord(TMessage& msg, std::unique_ptr<TObject> record,
                   const std::function<void(TMessage&)>& dispatch)
{
    TObject* raw = record.get();
    msg.LParam = reinterpret_cast<intptr_t>(raw);
    if (!raw) {
        dispatch(msg);
        return;
    }
    t_delivering.push_back({raw, std::move(record)});
    // Pop (and free what was not adopted) also when the handler throws.
    struct TPop {
        ~TPop() { t_delivering.pop_back(); }
    } pop;
    dispatch(msg);
}

TObject* FindRecord(const TMessage& msg)
{
    TRecordSlot* slot = FindSlot(msg);
    return slot ? slot->owned.get() : nullptr;
}

std::unique_ptr<TObject> AdoptRecord(const TMessage& msg)
{
    TRecordSlot* slot = FindSlot(msg);
    return slot ? std::move(slot->owned) : nullptr;
}
