/*
 * Describes how each settings slider reads and writes its field of a GainConfig and gives each
 * field fixed bounds, step and unit. It chooses which rows a gain method shows and turns a dragged
 * or typed value into the value stored.
 */
#include "GainSliderRow.h"

#include "TavroNumbers.h"

#include <algorithm>
#include <cmath>

// Example: the label "True Peak" gives "gain_config_slider_true_peak".
QString GainSliderRow::sliderIdentifier() const
{
    QString name = label;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("gain_config_slider_") + name.toLower();
}

float GainSliderRow::value(const GainConfig& config) const
{
    switch (field) {
    case GainSliderField::outputVolume:
        return config.outputVolume;
    case GainSliderField::integrated:
        return config.outputLoudness.integrated;
    case GainSliderField::range:
        return config.outputLoudness.range;
    case GainSliderField::peak:
        return config.outputLoudness.peak;
    }
    // Reached only for a field value outside the four enumerators, since the switch covers each of
    // them.
    return 0;
}

void GainSliderRow::setValue(GainConfig& config, float value) const
{
    switch (field) {
    case GainSliderField::outputVolume:
        config.outputVolume = value;
        break;
    case GainSliderField::integrated:
        config.outputLoudness.integrated = value;
        break;
    case GainSliderField::range:
        config.outputLoudness.range = value;
        break;
    case GainSliderField::peak:
        config.outputLoudness.peak = value;
        break;
    }
}

GainSliderRow GainSliderRow::row(GainSliderField field)
{
    switch (field) {
    case GainSliderField::outputVolume:
        // Each row is label, field, lower, upper, step and unit, in the struct's member order.
        return {QStringLiteral("Volume"), field, -50.0f, 0.0f, 0.5f, QStringLiteral("dB")};
    case GainSliderField::integrated:
        return {QStringLiteral("Integrated Loudness"), field, -70.0f, -5.0f, 0.1f, QStringLiteral("LUFS")};
    case GainSliderField::range:
        return {QStringLiteral("Loudness Range"), field, 1.0f, 50.0f, 0.5f, QStringLiteral("LU")};
    case GainSliderField::peak:
        return {QStringLiteral("True Peak"), field, -9.0f, 0.0f, 0.1f, QStringLiteral("dB")};
    }
    // A default row, reached only for a field value outside the enum.
    return {};
}

QList<GainSliderRow> GainSliderRow::rows(GainType type)
{
    // RMS and Peak both fall through to the single Volume row.
    if (type == GainType::ebu)
        return {row(GainSliderField::integrated), row(GainSliderField::range), row(GainSliderField::peak)};
    return {row(GainSliderField::outputVolume)};
}

float snapSliderValue(float v, const GainSliderRow& row)
{
    // Example on the Volume row (lower -50, step 0.5): v = -12.3 gives q = 75.4, n = 75, and the
    // stored value is -12.5.
    const float q = (v - row.lower) / row.step;
    const float n = std::roundf(q);
    return n * row.step + row.lower;
}

std::optional<float> parseTypedValue(const QString& text, const GainSliderRow& row)
{
    const std::optional<float> x = TavroNumbers::parseCFloat(text);
    if (!x)
        return std::nullopt;
    // std::min/max would give the lower bound or NaN here.
    if (std::isnan(*x))
        return row.upper;
    // Example on the True Peak row (-9 to 0): "3" gives 0, "-20" gives -9, and "-inf" gives -9.
    return std::max(row.lower, std::min(*x, row.upper));
}

QString formatFieldValue(float value)
{
    return TavroNumbers::formatFixed(value, 1);
}
