#pragma once

#include "TavroJson.h"
#include "media/TavroBitrateMode.h"
#include "media/TavroChannelLayout.h"
#include "media/TavroCodecID.h"
#include "media/TavroFormatID.h"

#include <QList>
#include <QString>

// The audio-quality scale that a quality menu offers; any other number is
// allowed too and is titled "Unknown".
namespace TavroAudioQuality {
inline constexpr int min = 0;
inline constexpr int low = 32;
inline constexpr int medium = 64;
inline constexpr int high = 96;
inline constexpr int max = 127;
} // namespace TavroAudioQuality

// How an audio file is to be written. Nothing checks the value against the
// tables of its container and encoder; the format chooser keeps it consistent.
struct TavroMediaFormat {
    TavroFormatID formatID = TavroFormatID::mp3;
    TavroCodecID codecID = TavroCodecID::libmp3lame;
    // Hz; 0 keeps the source's rate.
    qint64 sampleRate = 0;
    TavroChannelLayout channelLayout = TavroChannelLayout::Auto;
    TavroBitrateMode mode = TavroBitrateMode::CBR;
    // Bits per second.
    qint64 bitrate = 320000;

    // "MP3 Audio, MPEG audio layer 3 (lame), 0 Hz, Auto, Constant bit rate": the
    // display names of container and encoder, the rate, layout and mode; no bitrate.
    QString description() const;

    // Always high: the format keeps a bitrate, not a quality.
    int quality() const { return TavroAudioQuality::high; }
    // Sets the bitrate that `quality` gives for the encoder; nothing else.
    void setQuality(int quality) { bitrate = bitrateFor(quality, codecID); }
    // max, high, medium, low, min: the order of a quality menu.
    static QList<int> qualities();
    static qint64 bitrateFor(int quality, TavroCodecID codec);
    // "Min", "Low", "Medium", "High", "Max"; "Unknown" for any other number.
    static QString qualityTitle(int quality);

    // The six fields under their names, the enumerations as raw texts.
    TavroJson::Json toJson() const;
    // Every key is required. A bitrate of 0 becomes the encoder's first bitrate
    // (0 when it has none), a sample rate of 0 its first sample rate.
    static TavroMediaFormat fromJson(const TavroJson::Json& json);

    friend bool operator==(const TavroMediaFormat&, const TavroMediaFormat&) = default;
};

size_t qHash(const TavroMediaFormat& format, size_t seed = 0) noexcept;
