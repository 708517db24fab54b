#include "TavroWriteQueue.h"

TavroWriteQueue& TavroWriteQueue::shared()
{
    static TavroWriteQueue queue;
    return queue;
}

TavroWriteQueue::TavroWriteQueue()
{
    m_pool.setMaxThreadCount(1);
    // An idle writer thread stays, so a burst of writes does not start one each time.
    m_pool.setExpiryTimeout(-1);
}

TavroWriteQueue::~TavroWriteQueue()
{
    // Writes queued before the end still reach their files.
    m_pool.waitForDone();
}

void TavroWriteQueue::waitForIdle()
{
    m_pool.waitForDone();
}
