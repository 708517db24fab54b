#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The rows' cover pictures, served to images as "image://gaincover/<entry id>".
// The main thread keeps a listed entry's encoded cover here while it has a row
// view model; the image provider decodes a copy of the bytes on the image
// thread, so loading a cover never waits for the main thread (nor holds it up at
// quit). Entry ids are unique, so one table serves every window and engine.
class GainCovers {
public:
    static constexpr const char* providerId = "gaincover";

    static GainCovers& shared();

    // Main thread. Keeps the entry's cover; empty bytes drop it.
    void keep(const QUuid& id, const QByteArray& bytes);
    // Main thread: the entry left the list or its row went away.
    void remove(const QUuid& id);
    // The image URL of the entry's kept cover; empty when none is kept.
    QString source(const QUuid& id) const;
    // Any thread: the entry's cover bytes (shared, not copied); empty when none.
    QByteArray bytes(const QString& id) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_bytes;
};

// Declaring one in a view installs the provider of GainCovers' pictures in its engine.
class GainCoverProvider : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit GainCoverProvider(QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}
};
