/*
 * Gives the gain settings their summary line, the fixed list of built-in presets, their JSON form
 * and their hash. fromJson reads all five fields. It then passes each of the four slider-driven
 * targets through its GainSliderRow: NaN takes the default config's value, and any other value is
 * clamped to the row's lower and upper bounds. The hash mixes the same fields that the defaulted
 * operator== compares, so equal configs hash alike.
 */
#include "GainConfig.h"

#include "GainSliderRow.h"
#include "TavroNumbers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

QString GainConfig::summaryText() const
{
    // Only EBU shows integrated loudness. RMS and Peak show outputVolume with the type's raw name
    // uppercased.
    if (type == GainType::ebu)
        return QStringLiteral("Integrated Loudness ") +
               TavroNumbers::formatFixed(outputLoudness.integrated, 1) + QStringLiteral(" LUFS");
    return QStringLiteral("Target ") + GainTypes::rawValue(type).toUpper() + QStringLiteral(" volume ") +
           TavroNumbers::formatFixed(outputVolume, 1) + QStringLiteral(" dB");
}

QList<GainConfig> GainConfig::builtInPresets()
{
    // The list is built once, on the first call, by a static local initialiser, and every call
    // returns that same list. "None" is an ordinary EBU preset at the standard target.
    static const QList<GainConfig> presets = [] {
        const auto loudness = [](float integrated) {
            TavroLoudnessSettings settings;
            settings.integrated = integrated;
            return settings;
        };
        return QList<GainConfig>{
            {.type = GainType::ebu, .outputLoudness = loudness(-24.0f), .name = QStringLiteral("Default")},
            {.type = GainType::ebu,
             .outputLoudness = TavroLoudnessSettings::standard,
             .name = QStringLiteral("Podcast")},
            {.type = GainType::rms,
             .outputLoudness = TavroLoudnessSettings::standard,
             .name = QStringLiteral("Music")},
            {.type = GainType::ebu,
             .outputLoudness = TavroLoudnessSettings::streaming,
             .name = QStringLiteral("Streaming-video")},
            {.type = GainType::ebu,
             .outputLoudness = TavroLoudnessSettings::standard,
             .name = QStringLiteral("None")},
        };
    }();
    return presets;
}

bool GainConfig::isBuiltInPreset(const QString& name)
{
    const QList<GainConfig> presets = builtInPresets();
    // Names compare exactly, so "podcast" does not match the built-in "Podcast".
    return std::any_of(presets.begin(), presets.end(), [&](const GainConfig& p) { return p.name == name; });
}

TavroJson::Json GainConfig::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["type"] = type;
    json["outputVolume"] = TavroJson::fromFloat(outputVolume);
    json["outputLoudness"] = outputLoudness.toJson();
    json["dualMono"] = dualMono;
    json["name"] = name;
    return json;
}

GainConfig GainConfig::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    GainConfig config{
        .type = field<GainType>(json, "type"),
        .outputVolume = field<float>(json, "outputVolume"),
        .outputLoudness = field<TavroLoudnessSettings>(json, "outputLoudness"),
        .dualMono = field<bool>(json, "dualMono"),
        .name = field<QString>(json, "name"),
    };
    // A stored target the sheet could never have set would reach ffmpeg as it is:
    // a filter that refuses it, or a gain of 1e30 dB. Read back within the
    // sliders' ranges; what is no number at all takes the default.
    for (const auto field : {GainSliderField::outputVolume, GainSliderField::integrated,
                             GainSliderField::range, GainSliderField::peak}) {
        const GainSliderRow row = GainSliderRow::row(field);
        const float value = row.value(config);
        // For example, a stored outputVolume of NaN becomes -20, the default config's value. A
        // stored 1e30 becomes row.upper.
        row.setValue(config,
                     std::isnan(value) ? row.value(GainConfig()) : std::clamp(value, row.lower, row.upper));
    }
    return config;
}

size_t qHash(const GainConfig& config, size_t seed) noexcept
{
    // qHash(float) already hashes -0 like 0, as equality needs.
    return qHashMulti(seed, config.type, config.outputVolume, config.outputLoudness, config.dualMono,
                      config.name);
}
