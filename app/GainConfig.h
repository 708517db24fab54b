#pragma once

#include "GainType.h"
#include "TavroJson.h"
#include "media/TavroLoudnessSettings.h"

#include <QList>
#include <QString>

// The gain settings of the window, of each file and of each preset. Built with
// designated initialisers; every field left out keeps its default.
// JSON: {"type", "outputVolume", "outputLoudness", "dualMono", "name"}, all five
// required on reading; targets read back clamped to the settings sheet's slider
// ranges (NaN gives the default).
struct GainConfig {
    GainType type = GainType::ebu;
    // Target level in dB for the RMS and Peak methods.
    float outputVolume = -20.0f;
    // Target of the EBU method.
    TavroLoudnessSettings outputLoudness = TavroLoudnessSettings::standard;
    // Kept with the settings; the export always asks loudnorm for dual mono.
    bool dualMono = true;
    // The preset name; empty for settings that are no preset.
    QString name = {};

    static QString typeName() { return QStringLiteral("GainConfig"); }

    // One line for the settings button and the rows, e.g. "Integrated Loudness -16.0 LUFS"
    // or "Target RMS volume -20.0 dB".
    QString summaryText() const;

    // "Default", "Podcast", "Music", "Streaming-video", "None", in that order.
    static QList<GainConfig> builtInPresets();
    // Exact, case-sensitive match of a built-in preset's name.
    static bool isBuiltInPreset(const QString& name);

    TavroJson::Json toJson() const;
    static GainConfig fromJson(const TavroJson::Json& json);

    friend bool operator==(const GainConfig&, const GainConfig&) = default;
};

size_t qHash(const GainConfig& config, size_t seed = 0) noexcept;
