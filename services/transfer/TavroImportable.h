#pragma once

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// A list that can import files: the importer asks it to find or make an item
// per URL, to add it, and to show start, progress and end. All calls come on
// the main thread. Implementations are QObjects, so an import notices when its
// importable is gone.
template <typename ItemType> class TavroImportable {
public:
    using Item = ItemType;

    virtual ~TavroImportable() = default;

    // Makes a new item for the file (may take long; may throw).
    virtual QCoro::Task<Item> makeItem(QUrl url) = 0;
    // The item already listed for the URL, if any.
    virtual std::optional<Item> existingItem(const QUrl& url) = 0;
    virtual void addItem(const Item& item) = 0;

    virtual bool isCancelled() const = 0;
    virtual void setIsCancelled(bool cancelled) = 0;

    virtual void importDidStart() = 0;
    // The share of URLs done: above 0 and at most 1.
    virtual void importProgress(float share) = 0;
    // Exactly once per import: the items gathered in URL order, the error that
    // ended it, and the URLs the import was given. Item i is the one of URL i;
    // an import that ended early left the URLs from items.size() onwards out.
    virtual void importDidFinish(const QList<Item>& items, std::exception_ptr error,
                                 const QList<QUrl>& chosen) = 0;

    // Making ahead, for importables whose makes can be stopped: while the importer
    // adds one item it may already make the next ones, this many at once.
    virtual int maxConcurrentMakes() const { return 1; }
    // makeItem that gives up, throwing TavroError::userCancelled, once
    // `stopRequested` answers true; it is asked on the main thread while the work
    // runs. The default cannot stop.
    virtual QCoro::Task<Item> makeItem(QUrl url, std::function<bool()> stopRequested)
    {
        Q_UNUSED(stopRequested);
        return makeItem(std::move(url));
    }
    // Whether a file is listed already. Asked before making a file ahead of its
    // turn; unlike existingItem, the answer decides nothing the caller sees.
    virtual bool isListed(const QUrl& url) { return existingItem(url).has_value(); }
};
