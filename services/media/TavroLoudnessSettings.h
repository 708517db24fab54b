#pragma once

#include "TavroJson.h"

#include <QObject>

// The target of EBU R128 loudness normalisation.
struct TavroLoudnessSettings {
    Q_GADGET
    Q_PROPERTY(float integrated MEMBER integrated)
    Q_PROPERTY(float range MEMBER range)
    Q_PROPERTY(float peak MEMBER peak)
    Q_PROPERTY(float threshold MEMBER threshold)

public:
    float integrated = -24.0f; // LUFS, loudnorm's I
    float range = 7.0f;        // LU, loudnorm's LRA
    float peak = -2.0f;        // dBTP, loudnorm's TP
    // Kept with the target; neither loudnorm pass uses it.
    float threshold = 0.0f;

    // -16 LUFS: the default target of the gain settings.
    static const TavroLoudnessSettings standard;
    // -14 LUFS.
    static const TavroLoudnessSettings streaming;

    TavroJson::Json toJson() const;
    static TavroLoudnessSettings fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroLoudnessSettings&, const TavroLoudnessSettings&) = default;
};

inline constexpr TavroLoudnessSettings TavroLoudnessSettings::standard{-16.0f, 7.0f, -2.0f, 0.0f};
inline constexpr TavroLoudnessSettings TavroLoudnessSettings::streaming{-14.0f, 7.0f, -2.0f, 0.0f};

size_t qHash(const TavroLoudnessSettings& settings, size_t seed = 0) noexcept;
