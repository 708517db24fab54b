#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The rows' cover pictures, served to images as
// "image://gaincover/<entry id>/<number>". The main thread keeps a listed
// entry's encoded cover here while it has a row view model; the image provider
// decodes a copy of the bytes on the image thread, so loading a cover never
// waits for the main thread (nor holds it up at quit). Entry ids are unique, so
// one table serves every window and engine. Each cover kept gets a new number,
// so an image showing an entry's former cover loads the new one rather than
// its cached picture.
class GainCovers {
public:
    static constexpr const char* providerId = "gaincover";

    static GainCovers& shared();

    // Main thread. Keeps the entry's cover; empty bytes drop it. The cover it
    // already keeps changes nothing, its URL included.
    void keep(const QUuid& id, const QByteArray& bytes);
    // Main thread: the entry left the list or its row went away.
    void remove(const QUuid& id);
    // The image URL of the entry's kept cover; empty when none is kept.
    QString source(const QUuid& id) const;
    // Any thread: the cover bytes (shared, not copied) of an image id, the part
    // of the URL after "image://gaincover/"; empty when that cover is no longer kept.
    QByteArray bytes(const QString& id) const;

private:
    struct Cover {
        QByteArray bytes;
        quint64 number = 0;
    };

    mutable QMutex m_mutex;
    QHash<QString, Cover> m_covers;
    quint64 m_lastNumber = 0;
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
