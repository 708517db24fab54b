/*
 * Supplies the default file format and turns a recording choice into a JSON object and back;
 * toJson() and fromJson() both take their key names from jsonKey(), so each field is written and
 * read under the same name.
 */
#include "TavroAudioDeviceConfig.h"

TavroMediaFormat TavroAudioDeviceConfig::defaultOutputFormat()
{
    return TavroMediaFormat{
        .formatID = TavroFormatID::m4a,
        .codecID = TavroCodecID::aac_at,
        .sampleRate = 0,
        .channelLayout = TavroChannelLayout::Auto,
        .mode = TavroBitrateMode::CBR,
        .bitrate = 320000,
    };
}

const char* TavroAudioDeviceConfig::jsonKey(CodingKey key)
{
    switch (key) {
    case CodingKey::deviceName:
        return "inputDeviceName";
    case CodingKey::formatIndex:
        return "audioFmt";
    case CodingKey::outputFormat:
        return "recorderParam";
    }
    return "";
}

TavroJson::Json TavroAudioDeviceConfig::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json[jsonKey(CodingKey::deviceName)] = selectedDeviceName;
    json[jsonKey(CodingKey::formatIndex)] = formatIndex;
    // The file format is nested as an object of its own.
    json[jsonKey(CodingKey::outputFormat)] = outputFormat.toJson();
    return json;
}

// Starts from a default-constructed config, so outputFormat holds defaultOutputFormat() until the
// stored value replaces it.
TavroAudioDeviceConfig TavroAudioDeviceConfig::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    TavroAudioDeviceConfig config;
    config.selectedDeviceName = field<QString>(json, jsonKey(CodingKey::deviceName));
    config.formatIndex = field<qint64>(json, jsonKey(CodingKey::formatIndex));
    config.outputFormat = field<TavroMediaFormat>(json, jsonKey(CodingKey::outputFormat));
    return config;
}
