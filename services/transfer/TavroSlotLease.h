#pragma once

#include "transfer/TavroResourceProvider.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <stop_token>

// One slot of a pool, held from a successful take until release() or the end of
// the lease, and given back exactly once to the pool it was taken from, even
// when the pool's owner lets go of it meanwhile.
class TavroSlotLease {
public:
    TavroSlotLease() = default;
    ~TavroSlotLease() { release(); }
    TavroSlotLease(TavroSlotLease&& other) noexcept = default;
    TavroSlotLease& operator=(TavroSlotLease&& other) noexcept;
    TavroSlotLease(const TavroSlotLease&) = delete;
    TavroSlotLease& operator=(const TavroSlotLease&) = delete;

    bool isHeld() const { return m_pool != nullptr; }
    // Gives the slot back now; does nothing when none is held.
    void release();

    // Takes a slot of `pool`, looking again every 0.2 s while none is free. The
    // lease holds nothing when there is no pool, or when it goes away while
    // waiting. Throws TaskCancelled, without taking a slot, once `stop` is requested.
    static QCoro::Task<TavroSlotLease> acquire(std::weak_ptr<TavroResourceProvider> pool,
                                               std::stop_token stop = {});

private:
    explicit TavroSlotLease(std::shared_ptr<TavroResourceProvider> pool) : m_pool(std::move(pool)) {}

    std::shared_ptr<TavroResourceProvider> m_pool;
};
