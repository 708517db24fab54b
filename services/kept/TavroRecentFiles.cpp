#include "TavroRecentFiles.h"

#include "TavroFileUtilities.h"
#include "TavroJsonCoding.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

TavroRecentFiles::TavroRecentFiles(qint64 maxCount, const QString& storageKey, TavroDefaults& defaults,
                                   QObject* parent)
    : QObject(parent), m_maxCount(maxCount), m_storageKey(storageKey), m_defaults(defaults)
{
    load();
}

void TavroRecentFiles::load()
{
    const std::optional<QByteArray> stored = m_defaults.data(m_storageKey);
    if (!stored)
        return;
    QList<TavroRecentItem> entries;
    try {
        TavroJson::Json json = TavroJson::parse(*stored);
        // The limit holds for what was stored too: entries past it are not even
        // decoded, and the next save writes the shorter list.
        const auto limit = std::size_t(std::max<qint64>(m_maxCount, 0));
        if (json.is_array() && json.size() > limit)
            json.erase(json.begin() + std::ptrdiff_t(limit), json.end());
        entries = TavroJsonCoding<QList<TavroRecentItem>>::decode(json);
    } catch (const std::exception&) {
        // The stored bytes stay until the next save replaces them.
        entries.clear();
    }
    m_list.append(entries);
}

void TavroRecentFiles::save()
{
    QByteArray bytes;
    try {
        bytes = TavroJson::dump(TavroJsonCoding<QList<TavroRecentItem>>::encode(m_list.items()));
    } catch (const std::exception&) {
        return;
    }
    m_defaults.setDataLater(bytes, m_storageKey);
}

QList<QUrl> TavroRecentFiles::urls() const
{
    QList<QUrl> result;
    for (const TavroRecentItem& entry : m_list.items())
        result.append(entry.url());
    return result;
}

QList<QUrl> TavroRecentFiles::urls(const QStringList& contentTypes, std::optional<qint64> limit) const
{
    QList<QUrl> result;
    for (const TavroRecentItem& entry : m_list.items()) {
        if (limit && result.size() >= *limit)
            break;
        const QUrl url = entry.url();
        // A file whose type cannot be read is offered all the same.
        const bool unreadable = !url.isLocalFile() || !QFileInfo::exists(url.toLocalFile());
        if (unreadable || std::any_of(contentTypes.begin(), contentTypes.end(), [&](const QString& type) {
                return TavroFileUtilities::isFile(url, type);
            }))
            result.append(url);
    }
    return result;
}

void TavroRecentFiles::add(const QUrl& url)
{
    const TavroRecentItem entry(url);
    m_list.remove(url);
    m_list.insert(entry, 0);
    if (m_list.count() > m_maxCount)
        m_list.removeLast();
    save();
}

void TavroRecentFiles::add(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    const QList<TavroRecentItem>& old = m_list.items();
    QList<QUrl> oldUrls;
    oldUrls.reserve(old.size());
    for (const TavroRecentItem& entry : old)
        oldUrls.append(entry.url()); // comparing starts access, as remove(url) does
    const QList<QUrl> kept = survivors(oldUrls, urls, m_maxCount);

    // The list is the added URLs that survive, then old entries. An add removes
    // every old entry of its URL, and drops from the end, so the old entries
    // that survive are the first ones whose URL was not added.
    const QSet<QUrl> added(urls.cbegin(), urls.cend());
    qsizetype madeCount = 0;
    while (madeCount < kept.size() && added.contains(kept[madeCount]))
        ++madeCount;
    // Only the entries that survive are made, so a long batch makes at most
    // maxCount bookmarks; made oldest first, so the dates run as they would
    // one by one.
    QList<TavroRecentItem> items(madeCount);
    for (qsizetype i = madeCount - 1; i >= 0; --i) {
        items[i] = TavroRecentItem(kept[i]);
        if (kept[i] != urls.last())
            items[i].url(); // a later add compares it and so starts its access
    }
    for (qsizetype i = 0; items.size() < kept.size(); ++i)
        if (!added.contains(oldUrls[i]))
            items.append(old[i]);
    m_list.setItems(items);
    save();
}

QList<QUrl> TavroRecentFiles::survivors(const QList<QUrl>& old, const QList<QUrl>& added, qint64 maxCount)
{
    // Played through on positions: the list is the added URLs, newest first,
    // followed by the old ones. The last entry is the last old one alive, or
    // when none is left, the oldest added one alive.
    QList<bool> oldAlive(old.size(), true);
    QHash<QUrl, QList<qsizetype>> oldAt;
    for (qsizetype i = 0; i < old.size(); ++i)
        oldAt[old[i]].append(i);
    qsizetype oldCount = old.size();
    qsizetype oldEnd = old.size(); // no old entry from here on is alive

    QList<bool> addedAlive(added.size(), false);
    QHash<QUrl, qsizetype> latestAdd;
    qsizetype addedCount = 0;
    qsizetype addedStart = 0; // no added entry before it is alive

    for (qsizetype k = 0; k < added.size(); ++k) {
        const QUrl& url = added[k];
        for (const qsizetype i : oldAt.take(url))
            if (std::exchange(oldAlive[i], false)) // unless dropped as the last one
                --oldCount;
        if (const auto it = latestAdd.constFind(url);
            it != latestAdd.cend() && std::exchange(addedAlive[*it], false))
            --addedCount;
        addedAlive[k] = true;
        latestAdd.insert(url, k);
        ++addedCount;
        if (oldCount + addedCount <= maxCount)
            continue;
        if (oldCount > 0) {
            while (!oldAlive[oldEnd - 1])
                --oldEnd;
            oldAlive[--oldEnd] = false;
            --oldCount;
        } else {
            while (!addedAlive[addedStart])
                ++addedStart;
            addedAlive[addedStart++] = false;
            --addedCount;
        }
    }

    QList<QUrl> result;
    result.reserve(addedCount + oldCount);
    for (qsizetype k = added.size() - 1; k >= 0; --k)
        if (addedAlive[k])
            result.append(added[k]);
    for (qsizetype i = 0; i < old.size(); ++i)
        if (oldAlive[i])
            result.append(old[i]);
    return result;
}

void TavroRecentFiles::remove(const QUrl& url)
{
    m_list.remove(url);
    save();
}

void TavroRecentFiles::clear()
{
    m_list.removeAll();
    save();
}

void TavroRecentFiles::removeMissing()
{
    QList<QUrl> missing;
    for (const TavroRecentItem& entry : m_list.items()) {
        const QUrl url = entry.url();
        if (!QFileInfo::exists(url.toLocalFile()))
            missing.append(url);
    }
    if (missing.isEmpty())
        return;
    for (const QUrl& url : missing)
        m_list.remove(url);
    save();
}
