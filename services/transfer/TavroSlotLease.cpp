#include "TavroSlotLease.h"

#include "TavroError.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

TavroSlotLease& TavroSlotLease::operator=(TavroSlotLease&& other) noexcept
{
    if (this != &other) {
        release();
        m_pool = std::move(other.m_pool);
    }
    return *this;
}

void TavroSlotLease::release()
{
    if (auto pool = std::exchange(m_pool, nullptr))
        pool->release();
}

QCoro::Task<TavroSlotLease> TavroSlotLease::acquire(std::weak_ptr<TavroResourceProvider> pool,
                                                    std::stop_token stop)
{
    for (;;) {
        // A stopped wait takes no slot, not even one that has just come free.
        if (stop.stop_requested())
            throw TaskCancelled();
        auto provider = pool.lock();
        if (!provider)
            co_return TavroSlotLease();
        if (provider->tryAcquire())
            co_return TavroSlotLease(std::move(provider));
        // Not kept across the pause: waiting must not keep the pool alive.
        provider.reset();
        co_await QCoro::sleepFor(200ms);
    }
}
