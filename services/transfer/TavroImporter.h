#pragma once

#include "TavroError.h"
#include "transfer/TavroImportable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Turns file URLs, from a panel or a drop, into list entries without blocking
// the user interface. Keeps no state between imports.
namespace TavroImporter {

namespace detail {

// One import. Items are added strictly in URL order, but when the importable
// allows it, the files after the current one are already being made (up to
// maxConcurrentMakes() at once, at most twice that many files ahead), so the
// tools' start-up time overlaps. A file that appears twice is made once. When
// the import ends for any reason, the makes still running are stopped and
// awaited before the finish is reported, so no tool outlives it.
template <typename Importable> class Import : public std::enable_shared_from_this<Import<Importable>> {
public:
    using Item = typename Importable::Item;

    Import(QPointer<Importable> importable, QList<QUrl> urls)
        : m_importable(std::move(importable)), m_urls(std::move(urls))
    {
    }

    QCoro::Task<> run()
    {
        QList<Item> items;
        std::exception_ptr error;
        try {
            m_importable->setIsCancelled(false);
            m_importable->importDidStart();
            m_limit = std::max(1, m_importable->maxConcurrentMakes());
            const auto n = static_cast<float>(m_urls.size());
            for (qsizetype i = 0; i < m_urls.size(); ++i) {
                m_head = i;
                pump();
                if (cancelled()) {
                    error = std::make_exception_ptr(TavroError::userCancelled());
                    break;
                }
                const QUrl url = m_urls[i];
                std::optional<Item> item = m_importable->existingItem(url);
                if (!item) {
                    qsizetype k = m_byUrl.value(url, -1);
                    if (k < 0) {
                        // Only when the list changed after the file was passed over:
                        // wait for a free place like any other make.
                        while (m_inFlight >= m_limit)
                            co_await settle(firstRunning());
                        if (!m_importable)
                            break;
                        k = start(url);
                    }
                    co_await settle(k);
                    if (!m_importable)
                        break; // the list went away meanwhile
                    const Make& make = m_makes[k];
                    if (make.error) {
                        error = make.error;
                        break;
                    }
                    item = make.item;
                }
                m_importable->addItem(*item);
                items.append(*item);
                m_importable->importProgress(static_cast<float>(i + 1) / n);
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Every way out ends with exactly one finish, or the progress sheet would
        // stay up; the work on later files is dropped first.
        co_await stopAll();
        if (m_importable)
            m_importable->importDidFinish(items, error, m_urls);
    }

private:
    struct Make {
        QUrl url;
        std::optional<QCoro::Task<>> runner; // until awaited
        std::optional<Item> item;
        std::exception_ptr error;
        bool settled = false;
    };

    // The cancel flag is shared by every import into the importable; once seen,
    // it holds for this import even if another import clears it.
    bool cancelled()
    {
        if (!m_cancelSeen && m_importable && m_importable->isCancelled())
            m_cancelSeen = true;
        return m_cancelSeen;
    }

    // A cancel stops every make, the file being added included: a file whose
    // tool was stopped is not added. A make that ended before is added.
    bool stopRequested() { return m_stopping || !m_importable || cancelled(); }

    // Starts a make for the next file not yet listed or being made. Starting a
    // tool takes the main thread a few milliseconds, so the next start waits for
    // the next turn of the event loop.
    void pump()
    {
        if (m_pumping) {
            m_pumpAgain = true; // a make that ended at once, inside start()
            return;
        }
        m_pumping = true;
        bool started = false;
        do {
            m_pumpAgain = false;
            if (m_limit < 2 || m_stopping || m_failed || !m_importable || cancelled())
                break;
            const qsizetype end = std::min(m_urls.size(), m_head + 2 * qsizetype(m_limit));
            m_nextAhead = std::max(m_nextAhead, m_head);
            while (!started && m_inFlight < m_limit && m_nextAhead < end) {
                const QUrl& url = m_urls[m_nextAhead++];
                if (!m_byUrl.contains(url) && !m_importable->isListed(url)) {
                    start(url);
                    started = true;
                }
            }
        } while (m_pumpAgain && !started);
        m_pumping = false;
        if (started && !m_pumpScheduled && m_importable) {
            m_pumpScheduled = true;
            const std::weak_ptr<Import> weak = this->weak_from_this();
            QTimer::singleShot(0, m_importable.data(), [weak] {
                if (const auto self = weak.lock()) {
                    self->m_pumpScheduled = false;
                    self->pump();
                }
            });
        }
    }

    qsizetype start(const QUrl& url)
    {
        const qsizetype k = qsizetype(m_makes.size());
        m_makes.push_back(Make{url, std::nullopt, std::nullopt, nullptr, false});
        m_byUrl.insert(url, k);
        ++m_inFlight;
        QCoro::Task<> runner = runMake(k);
        m_makes[k].runner.emplace(std::move(runner));
        return k;
    }

    QCoro::Task<> runMake(qsizetype k)
    {
        const std::weak_ptr<Import> weak = this->weak_from_this();
        // Named, not temporaries: GCC 12 may destroy a temporary of a co_await
        // expression twice.
        const QUrl url = m_makes[k].url;
        const std::function<bool()> stop = [weak] {
            const auto self = weak.lock();
            return !self || self->stopRequested();
        };
        try {
            Importable* importable = m_importable.data();
            if (!importable)
                throw TavroError::userCancelled();
            auto& maker = static_cast<TavroImportable<Item>&>(*importable);
            Item item = co_await maker.makeItem(url, stop);
            m_makes[k].item = std::move(item);
        } catch (...) {
            m_makes[k].error = std::current_exception();
        }
        m_makes[k].settled = true;
        --m_inFlight;
        // The import ends at the latest at the file that failed: nothing after it is needed.
        if (m_makes[k].error)
            m_failed = true;
        pump();
    }

    QCoro::Task<> settle(qsizetype k)
    {
        Make& make = m_makes[k];
        if (!make.runner)
            co_return;
        QCoro::Task<> runner = std::move(*make.runner);
        make.runner.reset();
        co_await std::move(runner);
    }

    qsizetype firstRunning() const
    {
        for (qsizetype k = 0; k < qsizetype(m_makes.size()); ++k)
            if (!m_makes[k].settled)
                return k;
        return -1;
    }

    QCoro::Task<> stopAll()
    {
        m_stopping = true;
        for (qsizetype k = firstRunning(); k >= 0; k = firstRunning())
            co_await settle(k);
    }

    QPointer<Importable> m_importable;
    const QList<QUrl> m_urls;
    std::deque<Make> m_makes; // references stay valid as it grows
    QHash<QUrl, qsizetype> m_byUrl;
    int m_limit = 1;
    int m_inFlight = 0;
    qsizetype m_head = 0;
    qsizetype m_nextAhead = 0;
    bool m_cancelSeen = false;
    bool m_stopping = false;
    bool m_failed = false;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_pumpScheduled = false;
};

template <typename Importable> QCoro::Task<> runImport(QPointer<Importable> importable, QList<QUrl> urls)
{
    const auto import = std::make_shared<Import<Importable>>(std::move(importable), std::move(urls));
    co_await import->run();
}

} // namespace detail

// Starts one import on the next turn of the event loop and returns at once.
// Nothing happens for an empty list. `Importable` is a QObject serving
// TavroImportable<Item>.
template <typename Importable> void importURLs(const QList<QUrl>& urls, Importable* importable)
{
    static_assert(std::is_base_of_v<QObject, Importable>);
    if (urls.isEmpty() || !importable)
        return;
    QPointer<Importable> guard(importable);
    QTimer::singleShot(0, importable, [guard, urls] {
        if (guard)
            detail::runImport(guard, urls);
    });
}

template <typename Importable> void importURL(const QUrl& url, Importable* importable)
{
    importURLs(QList<QUrl>{url}, importable);
}

// Refuses a file that no tool is to open, before one does: anything but a regular
// file (a pipe or a device would never end), an empty file, a playlist, and a
// name whose bytes are not UTF-8 (it cannot be passed on). Throws PlatformError
// with a message that names the file; a file that cannot be looked at (missing,
// no permission) is left to the tools to report.
void checkSource(const QUrl& url);

// A tool's failure to read the file at `url`, said in words a user can act on
// when it only means that the file holds no audio ffmpeg can read (invalid data,
// nothing but a tag, no sample decoded); the tool's own text then goes to the
// log. Any other error comes back unchanged.
std::exception_ptr sourceFailure(std::exception_ptr error, const QUrl& url);

// A drop carries files when at least one of its URLs is a local file.
bool canHandleDrop(const QList<QUrl>& urls);
// The dropped files, in drop order; anything else (web links, text) is left out.
QList<QUrl> dropURLs(const QList<QUrl>& urls);

// Imports the files of a drop; false, and nothing started, when it carries none.
template <typename Importable> bool handleDrop(const QList<QUrl>& urls, Importable* importable)
{
    if (!canHandleDrop(urls))
        return false;
    importURLs(dropURLs(urls), importable);
    return true;
}

} // namespace TavroImporter
