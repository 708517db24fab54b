#pragma once

#include "TavroJson.h"

#include <QMap>
#include <QObject>
#include <QString>

// The container of a probed file.
struct TavroFormatInfo {
    Q_GADGET
    Q_PROPERTY(QString formatName MEMBER formatName)
    Q_PROPERTY(QString formatLongName MEMBER formatLongName)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(QString durationText READ durationText)
    Q_PROPERTY(QString sizeText READ sizeText)

public:
    QString formatName;
    QString formatLongName;
    double duration = 0; // seconds
    qint64 size = 0;     // bytes
    // The container's metadata tags.
    QMap<QString, QString> tags;

    QString durationText() const { return formatDuration(duration); }
    QString sizeText() const { return formatSize(size); }

    // "H:MM:SS.hh", truncated; "0:00:00.00" for a value that is not finite or too large.
    static QString formatDuration(double seconds);
    // "1023 Bytes", "1.00 KB", "1.00 MB", "1.00 GB" (1024-based).
    static QString formatSize(qint64 bytes);

    TavroJson::Json toJson() const;
    static TavroFormatInfo fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroFormatInfo&, const TavroFormatInfo&) = default;
};

size_t qHash(const TavroFormatInfo& format, size_t seed = 0) noexcept;
