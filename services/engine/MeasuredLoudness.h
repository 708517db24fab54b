#pragma once

#include "TavroJson.h"

#include <QString>

namespace FFMpegService {

// What the first loudnorm pass measured, read from the JSON block it prints.
// Only read, never written.
struct MeasuredLoudness {
    float inputI = 0;
    float inputTP = 0;
    float inputLRA = 0;
    float inputThresh = 0;
    float outputI = 0;
    float outputTP = 0;
    float outputLRA = 0;
    float outputThresh = 0;
    QString normalizationType;
    float targetOffset = 0;

    // loudnorm writes its numbers as texts: each float is a JSON number or a
    // C-locale number text, else 0. "normalization_type" is a required text.
    static MeasuredLoudness fromJson(const TavroJson::Json& json);

    friend bool operator==(const MeasuredLoudness&, const MeasuredLoudness&) = default;
};

} // namespace FFMpegService
