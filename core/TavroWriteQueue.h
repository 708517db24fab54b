#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// One writer thread with a first-in, first-out queue, for file work that must
// not hold up the main thread (settings, the ledger of partial files): jobs run
// one after another in the order they were queued, so writes to one file land
// in the order they were made.
class TavroWriteQueue {
public:
    // The application's queue.
    static TavroWriteQueue& shared();

    TavroWriteQueue();
    ~TavroWriteQueue();
    TavroWriteQueue(const TavroWriteQueue&) = delete;
    TavroWriteQueue& operator=(const TavroWriteQueue&) = delete;

    // Queues `job`; the future carries its result once it has run.
    template <typename Job> auto enqueue(Job job) -> QFuture<std::invoke_result_t<Job>>
    {
        using Result = std::invoke_result_t<Job>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        m_pool.start([promise, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<Result>)
                job();
            else
                promise->addResult(job());
            promise->finish();
        });
        return future;
    }

    // Blocks until every job queued so far has run.
    void waitForIdle();

private:
    QThreadPool m_pool;
};
