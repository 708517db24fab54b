/*
 * Exposes a TavroRecentFiles list to the chooser and maps the ids the chooser confirms back to
 * file URLs, keeping their order and skipping ids that are no longer listed.
 */
#include "TavroRecentPicker.h"

TavroRecentPicker::TavroRecentPicker(QObject* parent) : QObject(parent) {}

void TavroRecentPicker::setRecentFiles(TavroRecentFiles* recentFiles)
{
    if (m_recentFiles == recentFiles)
        return;
    m_recentFiles = recentFiles;
    Q_EMIT recentFilesChanged();
}

TavroListObject* TavroRecentPicker::list() const
{
    return m_recentFiles ? &m_recentFiles->list() : nullptr;
}

QList<QUrl> TavroRecentPicker::urlsFor(const TavroList<TavroRecentItem>& list, const QList<QUuid>& ids)
{
    QList<QUrl> urls;
    for (const QUuid& id : ids)
        if (const auto entry = list.item(id))
            urls.append(entry->url()); // starts access to the entry's file
    return urls;
}

QList<QUrl> TavroRecentPicker::urlsFor(const QVariantList& ids) const
{
    // With no recent files set there is nothing to look up, so the result is empty.
    if (!m_recentFiles)
        return {};
    QList<QUuid> uuids;
    for (const QVariant& id : ids)
        uuids.append(id.toUuid());
    return urlsFor(m_recentFiles->list(), uuids);
}
