#pragma once

#include "TavroDefaults.h"
#include "TavroList.h"
#include "kept/TavroRecentItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The files the user recently worked with, newest first, at most `maxCount` of
// them. Kept unsealed in the user defaults as the JSON array of
// the entries under `storageKey`: loaded once at construction and written whole
// after every change made through this object (changes made to `list()` directly
// are written with the next one).
class TavroRecentFiles : public QObject {
    Q_OBJECT

public:
    TavroRecentFiles(qint64 maxCount, const QString& storageKey,
                     TavroDefaults& defaults = TavroDefaults::standard(), QObject* parent = nullptr);

    qint64 maxCount() const { return m_maxCount; }
    QString storageKey() const { return m_storageKey; }
    // Created with this object and never replaced.
    TavroList<TavroRecentItem>& list() { return m_list; }
    const TavroList<TavroRecentItem>& list() const { return m_list; }

    // Appends the first maxCount stored entries; a stored array with any
    // unreadable entry counts as empty. Does not write.
    void load();
    void save();

    // The entries' URLs in list order, with access to each started.
    QList<QUrl> urls() const;
    bool isEmpty() const { return m_list.isEmpty(); }
    // The entries whose file conforms to one of `contentTypes` (MIME names,
    // "audio/*" for any audio) or whose type cannot be read (a missing file); with
    // `limit`, only the first that many of them.
    QList<QUrl> urls(const QStringList& contentTypes, std::optional<qint64> limit = std::nullopt) const;

    // Moves `url` to the front as a new entry (new id, dated now), drops the last
    // entry when the list is then over maxCount, and writes.
    void add(const QUrl& url);
    // The same list as adding each URL in turn, but changed and written once.
    void add(const QList<QUrl>& urls);
    // The URLs a list of `old` holds after adding each of `added` in turn: an add
    // puts its URL first, removes every other entry of it and, when the list is
    // then over `maxCount`, the last entry (so a longer list shrinks by one).
    static QList<QUrl> survivors(const QList<QUrl>& old, const QList<QUrl>& added, qint64 maxCount);
    void remove(const QUrl& url);
    void clear();
    // Drops the entries whose file no longer exists; writes only when one was dropped.
    void removeMissing();

private:
    qint64 m_maxCount;
    QString m_storageKey;
    TavroDefaults& m_defaults;
    TavroList<TavroRecentItem> m_list;
};
