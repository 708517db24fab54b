/*
 * Runs QCoro tasks from plain, blocking bench code: capture turns a task's value or exception into
 * data, and await waits for that pair and unpacks it.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace Bench {

template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> capture(QCoro::Task<T> task)
{
    std::pair<std::optional<T>, std::exception_ptr> outcome;
    try {
        outcome.first = co_await std::move(task);
    } catch (...) {
        outcome.second = std::current_exception();
    }
    co_return outcome;
}

// Runs a task to its end; rethrows its error here.
template <typename T> T await(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(capture(std::move(task)));
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    // Only reached when no error was stored, so first holds the task's value.
    return std::move(*outcome.first);
}

} // namespace Bench
