#include "TavroRecentFiles.h"

#include "TavroFileUtilities.h"
#include "TavroJsonCoding.h"

#include <QFileInfo>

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
    m_defaults.setData(bytes, m_storageKey);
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
