#pragma once

#include "TavroJson.h"
#include "media/TavroMediaFormat.h"

#include <QString>

// A recording choice: the input device by name, the position of its capture
// format in the recorder's sorted list of the device's formats, and the
// format of the file. A host stores it as JSON under the short keys.
struct TavroAudioDeviceConfig {
    enum class CodingKey { deviceName, formatIndex, outputFormat };

    QString selectedDeviceName;
    qint64 formatIndex = 0;
    TavroMediaFormat outputFormat = defaultOutputFormat();

    // M4A with AAC at 320 kbit/s, constant bit rate, the source's rate and channels.
    static TavroMediaFormat defaultOutputFormat();
    // "inputDeviceName", "audioFmt", "recorderParam".
    static const char* jsonKey(CodingKey key);

    TavroJson::Json toJson() const;
    // All three keys are required.
    static TavroAudioDeviceConfig fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroAudioDeviceConfig&, const TavroAudioDeviceConfig&) = default;
};
