/*
 * Tests window messages that may carry an owned record through an installed IMessagePoster.
 * QueuePoster keeps them until Pump, which hands a record to DeliverRecord; the handler may then
 * adopt the record or leave it to be freed. Counted::live shows which of the two happened.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "platform/win/WinMessages.h"

namespace {

// A record that counts live instances, to see that nothing leaks or is freed twice.
class Counted : public TObject {
    RTL_CLASS(Counted, TObject)
    explicit Counted(int v) : value(v) { ++live; }
    ~Counted() override { --live; }
    int value;
    // Shared by the tests, which compare it with fixed numbers, so each of them has to end with no
    // instance alive.
    static inline int live = 0;
};

// A queue standing in for the window layer: Post keeps messages, Pump delivers them in order.
class QueuePoster : public IMessagePoster {
public:
    struct Item {
        HWND wnd;
        TMessage msg;
        std::unique_ptr<TObject> record;
    };
    HWND live = reinterpret_cast<HWND>(0x1);
    std::deque<Item> queue;

    bool Post(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam,
              std::unique_ptr<TObject> record) override
    {
        // A refused record is freed with the by-value parameter, so the caller has nothing to
        // clean up.
        if (wnd != live)
            return false;
        queue.push_back({wnd, TMessage{msg, wParam, lParam, 0}, std::move(record)});
        return true;
    }
    intptr_t Send(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        // The sum shows that all three arguments arrived: 5, 6 and 7 give 18. Another window gives
        // 0.
        return wnd == live ? intptr_t(msg + wParam) + lParam : 0;
    }
    void Pump(const std::function<void(TMessage&)>& dispatch)
    {
        while (!queue.empty()) {
            // The item leaves the queue before it is dispatched, so a handler that throws does not
            // leave it there for the next Pump, and one that posts cannot disturb it.
            Item item = std::move(queue.front());
            queue.pop_front();
            if (item.record)
                DeliverRecord(item.msg, std::move(item.record), dispatch);
            else
                dispatch(item.msg);
        }
    }
};

// Must be declared after the poster: it is then destroyed first and clears the global pointer
// while the poster still exists.
struct PosterScope {
    explicit PosterScope(IMessagePoster* p) { SetMessagePoster(p); }
    ~PosterScope() { SetMessagePoster(nullptr); }
};

const HWND kWnd = reinterpret_cast<HWND>(0x1);

} // namespace

TEST(PostMessage, WithoutAPosterFailsAndFreesTheRecord)
{
    SetMessagePoster(nullptr);
    EXPECT_FALSE(PostMessage(kWnd, WM_USER, 1, 2));
    EXPECT_FALSE(PostRecord(kWnd, WM_USER, 1, std::make_unique<Counted>(5)));
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(SendMessage(kWnd, WM_USER, 1, 2), 0);
}

TEST(PostMessage, DeliversInOrderAndTheHandlerMayAdoptTheRecord)
{
    QueuePoster poster;
    PosterScope scope(&poster);
    ASSERT_TRUE(PostMessage(kWnd, WM_APP, 1, 10));
    ASSERT_TRUE(PostRecord(kWnd, WM_APP + 1, 2, std::make_unique<Counted>(20)));
    ASSERT_TRUE(PostRecord(kWnd, WM_APP + 2, 3, std::make_unique<Counted>(30)));
    EXPECT_FALSE(PostRecord(reinterpret_cast<HWND>(0x2), WM_APP, 0, std::make_unique<Counted>(0)));
    // The record posted to the unknown window 0x2 is already gone; only 20 and 30 wait in the
    // queue.
    EXPECT_EQ(Counted::live, 2);

    std::vector<int> seen;
    std::unique_ptr<Counted> kept;
    poster.Pump([&](TMessage& m) {
        if (m.Msg == WM_APP) {
            seen.push_back(int(m.LParam));
            EXPECT_EQ(AdoptRecord(m), nullptr); // a plain message carries no record
        } else if (m.Msg == WM_APP + 1) {
            // The pointer in LParam is good only during this call, as the record is not adopted
            // and is freed after it.
            seen.push_back(reinterpret_cast<Counted*>(m.LParam)->value); // borrowed only
        } else {
            kept = AdoptRecordAs<Counted>(m);
            ASSERT_NE(kept, nullptr);
            seen.push_back(kept->value);
            EXPECT_EQ(AdoptRecord(m), nullptr); // adopted once
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(Counted::live, 1); // only the adopted one survives
    kept.reset();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(SendMessage(kWnd, 5, 6, 7), 18);
}

TEST(PostMessage, RecordIsFreedWhenTheHandlerThrowsOrQueueIsDropped)
{
    QueuePoster poster;
    PosterScope scope(&poster);
    ASSERT_TRUE(PostRecord(kWnd, WM_USER, 0, std::make_unique<Counted>(1)));
    // The exception has to pass through Pump to the caller, and the record is freed as the stack
    // unwinds.
    EXPECT_THROW(poster.Pump([](TMessage&) { throw std::runtime_error("handler"); }), std::runtime_error);
    EXPECT_EQ(Counted::live, 0);

    ASSERT_TRUE(PostRecord(kWnd, WM_USER, 0, std::make_unique<Counted>(2)));
    poster.queue.clear(); // the window went away before delivery
    EXPECT_EQ(Counted::live, 0);
}

TEST(PostMessage, NestedDeliveryKeepsEachRecordApart)
{
    QueuePoster poster;
    PosterScope scope(&poster);
    ASSERT_TRUE(PostRecord(kWnd, WM_USER, 0, std::make_unique<Counted>(1)));
    std::unique_ptr<Counted> inner;
    poster.Pump([&](TMessage& outer) {
        // A modal loop inside the handler delivers another record.
        TMessage m{WM_USER + 1, 0, 0, 0};
        // Runs while the outer record is still being delivered, so two records are pending at
        // once.
        DeliverRecord(m, std::make_unique<Counted>(2),
                      [&](TMessage& im) { inner = AdoptRecordAs<Counted>(im); });
        // The lookup goes by message: adopting the inner record must neither hide nor release the
        // outer one.
        ASSERT_NE(FindRecord(outer), nullptr);
        EXPECT_EQ(static_cast<Counted*>(FindRecord(outer))->value, 1);
    });
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->value, 2);
    // The outer record was never adopted and went with its delivery; the one left is inner.
    EXPECT_EQ(Counted::live, 1);
}
