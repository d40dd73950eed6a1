#pragma once
// A data set's cells stamp: the number a field's kept read of the current row is checked
// against. Every change that can alter what such a read answers renews it, so a read kept under
// one value does not match after the change. 0 means the data set does not stamp its reads and
// its fields keep nothing.
//
//     TMCellStamp stamp;
//     stamp.Renew();                  // reads may now be kept under stamp.Value()
//     const uint64_t kept = stamp.Value();
//     stamp.Renew();                  // the row moved: kept != stamp.Value()

#include <atomic>
#include <cstdint>
#include <utility>

class TMCellStamp {
public:
    TMCellStamp() = default;
    TMCellStamp(const TMCellStamp&) = delete;
    TMCellStamp& operator=(const TMCellStamp&) = delete;

    uint64_t Value() const { return FValue.load(std::memory_order_relaxed); }
    /// Renewed by the data set's own thread, and by another one that closes the link under it.
    void Renew() { FValue.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> FValue { 0 };
};

/// Renews a stamp (when there is one) as the change it spans ends, on every path: a handler
/// the change calls may read the fields before it is over.
class TMCellsChanging {
public:
    explicit TMCellsChanging(TMCellStamp* stamp)
        : FStamp(stamp)
    {
    }
    ~TMCellsChanging()
    {
        if (FStamp)
            FStamp->Renew();
    }
    TMCellsChanging(const TMCellsChanging&) = delete;
    TMCellsChanging& operator=(const TMCellsChanging&) = delete;

private:
    TMCellStamp* FStamp;
};

/// What a data set's reads of the current row answer, kept so that no change of it skips the
/// stamp: it is read as const through View() and changed only through Change, the one way in,
/// which renews the stamp (when there is one) as the change ends, on every path.
///
///     TMStampedState<TRows> FRows;
///     FRows.SetStamp(&stamp);
///     FRows.Change([&](TRows& rows) { rows.Append(row); });   // stamp.Value() differs now
template <class T> class TMStampedState {
public:
    /// `stamp` is borrowed; null: changes renew nothing.
    void SetStamp(TMCellStamp* stamp) { FStamp = stamp; }
    const T& View() const { return FState; }
    /// Runs `op` on the state and returns what it returns; the stamp is renewed once it is done.
    template <class Op> decltype(auto) Change(Op&& op)
    {
        TMCellsChanging changing(FStamp);
        return std::forward<Op>(op)(FState);
    }

private:
    T FState {};
    TMCellStamp* FStamp = nullptr;
};
