#pragma once

#include "TavroError.h"
#include "TavroImportable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>

// Turns file URLs, from a panel or a drop, into list entries without blocking
// the user interface. Keeps no state between imports.
namespace TavroImporter {

namespace detail {

template <typename Importable> QCoro::Task<> runImport(QPointer<Importable> importable, QList<QUrl> urls)
{
    using Item = typename Importable::Item;
    QList<Item> items;
    // Every way out ends with exactly one finish, or the progress sheet would stay up.
    const auto finish = [&](std::exception_ptr error) {
        if (importable)
            importable->importDidFinish(items, error);
    };
    try {
        importable->setIsCancelled(false);
        importable->importDidStart();
        const auto n = static_cast<float>(urls.size());
        for (qsizetype i = 0; i < urls.size(); ++i) {
            if (importable->isCancelled()) {
                finish(std::make_exception_ptr(TavroError::userCancelled()));
                co_return;
            }
            std::optional<Item> item = importable->existingItem(urls[i]);
            if (!item) {
                Item made = co_await importable->makeItem(urls[i]);
                if (!importable)
                    co_return; // the list went away meanwhile
                item = std::move(made);
            }
            importable->addItem(*item);
            items.append(*item);
            importable->importProgress(static_cast<float>(i + 1) / n);
        }
        finish(nullptr);
    } catch (...) {
        finish(std::current_exception());
    }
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
