#pragma once

#include "TavroJson.h"
#include "media/TavroFormatInfo.h"
#include "media/TavroStreamInfo.h"
#include "media/TavroStreamType.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <optional>

// What probing a file found: its streams in ffprobe's order, its container and
// the bytes of its cover picture.
struct TavroMediaInfo {
    Q_GADGET
    Q_PROPERTY(TavroFormatInfo format MEMBER format)
    Q_PROPERTY(bool hasAudio READ hasAudio)
    Q_PROPERTY(bool hasVideo READ hasVideo)
    Q_PROPERTY(bool hasImage READ hasImage)
    Q_PROPERTY(QString durationText READ durationText)
    Q_PROPERTY(QString sizeText READ sizeText)

public:
    QList<TavroStreamInfo> streams;
    TavroFormatInfo format;
    // Absent when the file has no cover or it could not be extracted.
    std::optional<QByteArray> artwork;

    std::optional<TavroStreamInfo> firstStream(TavroStreamType type) const;
    qsizetype streamCount(TavroStreamType type) const;
    bool hasStream(TavroStreamType type) const { return firstStream(type).has_value(); }
    bool hasAudio() const { return hasStream(TavroStreamType::audio); }
    bool hasVideo() const { return hasStream(TavroStreamType::video); }
    bool hasImage() const { return hasStream(TavroStreamType::image); }
    QString durationText() const { return TavroFormatInfo::formatDuration(format.duration); }
    QString sizeText() const { return TavroFormatInfo::formatSize(format.size); }

    // "Auto" for 0 or less (keep the source rate), else "48 kHz", "44.1 kHz", "22.05 kHz", "11.025 kHz".
    static QString sampleRateText(qint64 hertz);

    // "artwork" is left out when absent and may be missing when read.
    TavroJson::Json toJson() const;
    static TavroMediaInfo fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroMediaInfo&, const TavroMediaInfo&) = default;
};

size_t qHash(const TavroMediaInfo& info, size_t seed = 0) noexcept;
