#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The user defaults: one INI settings file holding a byte blob under each key.
// Every write goes through to the file at once and reports whether it got there.
// The standard instance uses the application's file under the XDG config folder;
// tests make their own instance over a file of their choice.
class TavroDefaults {
public:
    // Created on first use; the application names itself before that.
    static TavroDefaults& standard();

    // The settings file at `fileName` (created on the first write).
    explicit TavroDefaults(const QString& fileName);
    ~TavroDefaults();
    TavroDefaults(const TavroDefaults&) = delete;
    TavroDefaults& operator=(const TavroDefaults&) = delete;

    QString fileName() const { return m_fileName; }

    // The blob stored under `key`; absent when there is none or the entry is not a blob.
    std::optional<QByteArray> data(const QString& key) const;
    // Whether the key holds any entry, blob or not.
    bool contains(const QString& key) const;

    // Stores `value` under `key` and writes the file. False when the file could not
    // be written; the key then keeps its former entry.
    bool setData(const QByteArray& value, const QString& key);
    // Removes the entry of `key`; false when the file could not be written.
    bool removeObject(const QString& key);

private:
    bool writeThrough(const QString& key, const std::optional<QVariant>& previous);
    void recoverFromError();

    QString m_fileName;
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
