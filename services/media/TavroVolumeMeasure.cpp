/*
 * Shows a volumedetect measurement as text and looks up its histogram bins by decibel magnitude.
 * Converts it to and from a JSON object with the keys totalSamples, mean, max and histogram. The
 * hash covers the same four fields that the defaulted equality compares.
 */
#include "TavroVolumeMeasure.h"

#include "TavroNumbers.h"

#include <QHash>

#include <limits>

QString TavroVolumeMeasure::rmsText() const
{
    return QStringLiteral("RMS ") + TavroNumbers::formatFixed(mean, 1) + QStringLiteral(" dB");
}

QString TavroVolumeMeasure::peakText() const
{
    return QStringLiteral("Peak ") + TavroNumbers::formatFixed(max, 1) + QStringLiteral(" dB");
}

std::optional<qint64> TavroVolumeMeasure::histogramCount(qint64 dB) const
{
    // The magnitude of the most negative value does not exist as a qint64.
    if (dB == std::numeric_limits<qint64>::min())
        return std::nullopt;
    // A negative value is flipped, so -3 builds "histogram_3db" and 0 builds "histogram_0db".
    const QString key =
        QStringLiteral("histogram_") + QString::number(dB < 0 ? -dB : dB) + QStringLiteral("db");
    const auto it = histogram.constFind(key);
    // A bin the filter did not print gives nullopt, not a count of 0.
    if (it == histogram.cend())
        return std::nullopt;
    return *it;
}

TavroJson::Json TavroVolumeMeasure::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["totalSamples"] = totalSamples;
    json["mean"] = TavroJson::fromFloat(mean);
    json["max"] = TavroJson::fromFloat(max);
    json["histogram"] = TavroJson::fromMap(histogram);
    return json;
}

TavroVolumeMeasure TavroVolumeMeasure::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    TavroVolumeMeasure measure;
    measure.totalSamples = field<qint64>(json, "totalSamples");
    measure.mean = field<float>(json, "mean");
    measure.max = field<float>(json, "max");
    measure.histogram = field<QMap<QString, qint64>>(json, "histogram");
    return measure;
}

// Qt's qHash(float) already maps -0 to 0, which equality needs.
size_t qHash(const TavroVolumeMeasure& m, size_t seed) noexcept
{
    // The histogram's size goes in before its entries, and QMap walks its keys in sorted order, so
    // equal maps give equal hashes.
    seed = qHashMulti(seed, m.totalSamples, m.mean, m.max, m.histogram.size());
    for (auto it = m.histogram.cbegin(); it != m.histogram.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}
