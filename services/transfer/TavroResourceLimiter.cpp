/*
 * Hands out a fixed number of slots through one QSemaphore, one permit per take and per give-back.
 */
#include "TavroResourceLimiter.h"

#include <unistd.h>

TavroResourceLimiter::TavroResourceLimiter(int count) : m_semaphore(count > 0 ? count : 0) {}

bool TavroResourceLimiter::tryAcquire()
{
    return m_semaphore.tryAcquire(1);
}

void TavroResourceLimiter::release()
{
    m_semaphore.release(1);
}

int TavroResourceLimiter::defaultCount()
{
    // sysconf returns -1 when the processor count is unknown, and the <= 1 branch turns that into
    // a single slot.
    return defaultCount(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

int TavroResourceLimiter::defaultCount(int activeProcessors)
{
    if (activeProcessors <= 1)
        return 1;
    if (activeProcessors > 7)
        return 4;
    return activeProcessors / 2;
}
