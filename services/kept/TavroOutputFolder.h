#pragma once

#include "TavroDefaults.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The folder exports are written into, kept across launches as a bookmark in the
// user defaults. Loading reads `storageKey`, then the older `legacyKey`; either may
// hold a bookmark's JSON form or raw bookmark data, and the first usable one is
// written back under `storageKey` as JSON. A folder replaced at its path since
// it was stored (its device and inode differ), or a damaged URL, is not used.
// Access to the folder, once started, is never stopped.
class TavroOutputFolder : public QObject {
    Q_OBJECT
    // The chosen folder; empty while none is set. A change is saved; clearing it
    // leaves the stored folder in place for the next launch.
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)

public:
    // Loads at once.
    TavroOutputFolder(const QString& storageKey, const std::optional<QString>& legacyKey,
                      TavroDefaults& defaults = TavroDefaults::standard(), QObject* parent = nullptr);

    QUrl url() const { return m_url.value_or(QUrl()); }
    bool hasUrl() const { return m_url.has_value(); }
    // An empty URL clears the folder.
    void setUrl(const QUrl& url);

    QString storageKey() const { return m_storageKey; }
    std::optional<QString> legacyKey() const { return m_legacyKey; }

    // Stores a fresh bookmark of the folder under storageKey; nothing without one.
    void save();
    // Sets the folder from the first key that yields one; without one it stays as it is.
    void load();

    // Whether the folder exists, creating it (with its parents) when missing.
    // False without a folder.
    bool ensureExists();
    // A free "name.ext", "name 1.ext", ... in the folder; nothing without a folder.
    std::optional<QUrl> makeOutputURL(const QString& name, const QString& ext) const;

Q_SIGNALS:
    void urlChanged();

private:
    void assign(const std::optional<QUrl>& url);

    std::optional<QUrl> m_url;
    QString m_storageKey;
    std::optional<QString> m_legacyKey;
    TavroDefaults& m_defaults;
};
