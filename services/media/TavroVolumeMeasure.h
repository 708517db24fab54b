#pragma once

#include "TavroJson.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// The mean and maximum level of a file's audio, as ffmpeg's volumedetect filter
// measured them.
struct TavroVolumeMeasure {
    Q_GADGET
    Q_PROPERTY(qint64 totalSamples MEMBER totalSamples)
    Q_PROPERTY(float mean MEMBER mean)
    Q_PROPERTY(float max MEMBER max)
    Q_PROPERTY(QString rmsText READ rmsText)
    Q_PROPERTY(QString peakText READ peakText)

public:
    qint64 totalSamples = 0; // the filter's n_samples
    float mean = -16.0f;     // dB, the filter's mean_volume
    float max = -5.0f;       // dB, the filter's max_volume
    // Keys as the filter prints them ("histogram_0db", ...), values sample counts.
    QMap<QString, qint64> histogram;

    // "RMS -18.0 dB"
    QString rmsText() const;
    // "Peak -0.5 dB"
    QString peakText() const;
    // The count under "histogram_<|dB|>db"; 3 and -3 read the same key.
    std::optional<qint64> histogramCount(qint64 dB) const;

    TavroJson::Json toJson() const;
    static TavroVolumeMeasure fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroVolumeMeasure&, const TavroVolumeMeasure&) = default;
};

size_t qHash(const TavroVolumeMeasure& measure, size_t seed = 0) noexcept;
