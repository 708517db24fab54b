#pragma once

#include "TavroJson.h"
#include "media/TavroStreamType.h"

#include <QObject>
#include <QString>

#include <optional>

// One stream of a probed file, as ffprobe describes it.
struct TavroStreamInfo {
    Q_GADGET
    Q_PROPERTY(qint64 index MEMBER index)
    Q_PROPERTY(QString codecName MEMBER codecName)
    Q_PROPERTY(QString codecLongName MEMBER codecLongName)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(qint64 sampleRate MEMBER sampleRate)
    Q_PROPERTY(qint64 channels MEMBER channels)
    Q_PROPERTY(QString channelLayout MEMBER channelLayout)
    Q_PROPERTY(qint64 bitRate MEMBER bitRate)
    Q_PROPERTY(qint64 width MEMBER width)
    Q_PROPERTY(qint64 height MEMBER height)
    Q_PROPERTY(QString sampleFormat MEMBER sampleFormat)
    Q_PROPERTY(qint64 bitsPerSample MEMBER bitsPerSample)
    Q_PROPERTY(bool isLossless READ isLossless)
    Q_PROPERTY(QString channelText READ channelText)
    Q_PROPERTY(QString frameRateText READ frameRateText)

public:
    // The stream's index in the file; stream maps write it after "0:".
    qint64 index = 0;
    TavroStreamType type = TavroStreamType::unknown;
    QString codecName;
    QString codecLongName;
    double duration = 0;   // seconds
    qint64 sampleRate = 0; // Hz; 0 when unknown or not audio
    qint64 channels = 0;
    QString channelLayout; // empty when unknown
    qint64 bitRate = 0;    // bits per second; 0 when unknown
    qint64 width = 0;
    qint64 height = 0;
    qint64 codedWidth = 0;
    qint64 codedHeight = 0;
    qint64 frameRateDen = 0; // 0 when unknown
    qint64 frameRateNum = 0; // 0 when unknown
    // How the decoder hands out samples ("s16", "s32", "fltp"); empty when unknown.
    QString sampleFormat;
    // The bits of each sample the file holds (24 for a 24-bit FLAC that decodes
    // to "s32"); 0 when unknown or not fixed, as in lossy audio.
    qint64 bitsPerSample = 0;
    // The stream's own "title" and "language" tags; empty when it has none
    // (an undetermined language counts as none).
    QString title;
    QString language;

    // PCM, FLAC, ALAC or APE, by a substring test on the codec name.
    bool isLossless() const;
    // The layout name, else the channel count followed by "ch".
    QString channelText() const;
    // Numerator over denominator when both are non-zero.
    std::optional<double> frameRate() const;
    // "29.970 fps", or "Unknown".
    QString frameRateText() const;

    // The sample format, bit depth, title and language are written only when
    // known, and may be missing on reading: records written before they were
    // kept still read.
    TavroJson::Json toJson() const;
    static TavroStreamInfo fromJson(const TavroJson::Json& json);

    // Compares the fifteen fields before the sample format, as qHash does. The
    // format, depth, title and language are carried but not compared: a record
    // stored before they were kept still equals a fresh probe of the same file.
    friend bool operator==(const TavroStreamInfo& a, const TavroStreamInfo& b);
};

size_t qHash(const TavroStreamInfo& stream, size_t seed = 0) noexcept;
