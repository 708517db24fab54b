#include "TavroRecentFiles.h"

#include "TavroFileUtilities.h"
#include "TavroJsonCoding.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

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
        entries = TavroJsonCoding<QList<TavroRecentItem>>::decode(TavroJson::parse(*stored));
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
    // Plays the adds through on URLs alone: the list is the new entries, newest
    // first, followed by the old ones; each add removes the entries of its URL
    // and, when over maxCount, the last entry (an old one while any is left).
    // Only the entries that survive are made, so a long batch makes at most
    // maxCount bookmarks.
    const QList<TavroRecentItem>& old = m_list.items();
    QList<bool> oldAlive(old.size(), true);
    QHash<QUrl, QList<qsizetype>> oldByUrl;
    for (qsizetype i = 0; i < old.size(); ++i)
        oldByUrl[old[i].url()].append(i); // comparing starts access, as remove(url) does
    qsizetype oldCount = old.size();
    qsizetype oldEnd = old.size();

    QList<bool> addedAlive(urls.size(), false);
    QHash<QUrl, qsizetype> addedByUrl;
    qsizetype addedCount = 0;
    qsizetype addedTail = 0;

    for (qsizetype k = 0; k < urls.size(); ++k) {
        const QUrl& url = urls[k];
        for (const qsizetype i : oldByUrl.take(url)) {
            if (oldAlive[i]) { // unless already dropped as the last one
                oldAlive[i] = false;
                --oldCount;
            }
        }
        if (const auto it = addedByUrl.find(url); it != addedByUrl.end() && addedAlive[*it]) {
            addedAlive[*it] = false;
            --addedCount;
        }
        addedAlive[k] = true;
        addedByUrl.insert(url, k);
        ++addedCount;
        if (oldCount + addedCount > m_maxCount) {
            if (oldCount > 0) {
                while (!oldAlive[oldEnd - 1])
                    --oldEnd;
                oldAlive[--oldEnd] = false;
                --oldCount;
            } else {
                while (!addedAlive[addedTail])
                    ++addedTail;
                addedAlive[addedTail++] = false;
                --addedCount;
            }
        }
    }

    // Made oldest first, so the dates run as they would one by one.
    QList<TavroRecentItem> made;
    made.reserve(addedCount);
    for (qsizetype k = 0; k < urls.size(); ++k) {
        if (!addedAlive[k])
            continue;
        made.append(TavroRecentItem(urls[k]));
        if (k + 1 < urls.size())
            made.last().url(); // a later add compares it and so starts its access
    }
    QList<TavroRecentItem> items;
    items.reserve(addedCount + oldCount);
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        items.append(*it);
    for (qsizetype i = 0; i < old.size(); ++i)
        if (oldAlive[i])
            items.append(old[i]);
    m_list.setItems(items);
    save();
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
