#pragma once

#include "TavroError.h"
#include "transfer/TavroExportable.h"
#include "transfer/TavroResourceProvider.h"
#include "transfer/TavroSlotLease.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stop_token>

// The name under which export helpers belong; it holds none of its own.
namespace TavroExporter {
}

// Exports items one after the other, each holding one slot of an optional,
// weakly held pool, and reports one share for the whole batch.
template <typename T> class TavroBatchExporter {
public:
    using OutputURL = std::function<QUrl(qsizetype index, const T& item)>;

    std::weak_ptr<TavroResourceProvider> resourceProvider() const { return m_resourceProvider; }
    void setResourceProvider(std::weak_ptr<TavroResourceProvider> provider)
    {
        m_resourceProvider = std::move(provider);
    }

    // Throws the first error met; the items after it are not exported. A stop
    // requested on `stop` ends the batch before its next item with TaskCancelled.
    QCoro::Task<> exportItems(QList<T> items, OutputURL outputURL, ShareProgress progress,
                              std::stop_token stop = {})
    {
        const auto n = static_cast<float>(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Given back when this item ends, whichever way it ends.
            const TavroSlotLease slot = co_await TavroSlotLease::acquire(m_resourceProvider, stop);
            const QUrl url = outputURL(i, items[i]);
            const auto index = static_cast<float>(i);
            // A named callback: GCC 12 mishandles a lambda temporary inside co_await.
            const ShareProgress itemProgress = [progress, n, index](float share) {
                return progress ? progress(share / n + index / n) : false;
            };
            co_await items[i].exportTo(url, itemProgress);
        }
    }

private:
    std::weak_ptr<TavroResourceProvider> m_resourceProvider;
};
