#pragma once

#include "library/TavroMusicTrack.h"

#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// Serves tracks' cover pictures to images as "image://tavromusic/<persistentID>",
// decoded and scaled off the main thread, with a small cache of the results.
// Declaring one in a view installs the provider in its engine.
class TavroMusicArtwork : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit TavroMusicArtwork(QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    // The provider's name in image URLs.
    static QString providerId();
    // The track's cover picture at full size; null when it has none.
    static QImage image(const TavroMusicTrack& track);
};
