#pragma once

#include "transfer/TavroResourceProvider.h"

#include <QSemaphore>

// The slot pool of the application: a counting semaphore taken without blocking.
class TavroResourceLimiter : public TavroResourceProvider {
public:
    explicit TavroResourceLimiter(int count);

    bool tryAcquire() override;
    void release() override;

    // Slots for this machine, from its active processor count.
    static int defaultCount();
    // 1 slot up to 3 processors, then half of them rounded down, at most 4.
    static int defaultCount(int activeProcessors);

private:
    QSemaphore m_semaphore;
};
