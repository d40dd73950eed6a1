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
