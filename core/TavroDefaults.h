#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user defaults: one INI settings file holding a byte blob under each key.
// Reads come from memory. Writes reach the file on the shared writer thread
// (TavroWriteQueue), in the order they were made: setData() and removeObject()
// wait for theirs and report whether it got there; setDataLater() returns at once.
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
    // Stores `value` under `key` at once for reads and writes the file in the
    // background, for a value whose failed write nothing could act on: a write
    // that fails is tried again with the next one.
    void setDataLater(const QByteArray& value, const QString& key);
    // Removes the entry of `key`; false when the file could not be written.
    bool removeObject(const QString& key);

    // Blocks until every write made so far has reached the file (or failed).
    void waitForWrites();

    // The file side, shared with the writer thread's jobs.
    struct Store;

private:
    bool change(const QString& key, const std::optional<QVariant>& value);

    QString m_fileName;
    std::shared_ptr<Store> m_store;
    mutable QMutex m_mutex; // guards m_values only, never held across file work
    QHash<QString, QVariant> m_values;
};
