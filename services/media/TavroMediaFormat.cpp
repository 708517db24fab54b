/*
 * Describes, scores and serialises an output format. bitrateFor turns a level of the quality scale
 * into bits per second, with tiers only for lame and the platform AAC encoder; setQuality stores
 * that result. fromJson reads all six fields, then fills a zero bitrate or sample rate from the
 * encoder's tables.
 */
#include "TavroMediaFormat.h"

#include <QHash>

QString TavroMediaFormat::description() const
{
    // The sample rate prints as a plain number, so 0 reads "0 Hz" rather than the source's rate.
    // Layout and mode come from their tables' raw texts.
    return TavroFormatIDs::displayName(formatID) + QStringLiteral(", ") +
           TavroCodecIDs::displayName(codecID) + QStringLiteral(", ") + QString::number(sampleRate) +
           QStringLiteral(" Hz, ") + tavroChannelLayoutTable.rawValue(channelLayout) + QStringLiteral(", ") +
           tavroBitrateModeTable.rawValue(mode);
}

QList<int> TavroMediaFormat::qualities()
{
    using namespace TavroAudioQuality;
    return {max, high, medium, low, min};
}

qint64 TavroMediaFormat::bitrateFor(int quality, TavroCodecID codec)
{
    using namespace TavroAudioQuality;
    // Only the exact five scale values get a tier; any other number, and any encoder other than
    // lame, AAC and ALAC, gives 128000. Example: medium (64) gives 192000 with libmp3lame and
    // 128000 with aac_at.
    switch (codec) {
    case TavroCodecID::libmp3lame:
        switch (quality) {
        case min:
            return 64000;
        case low:
            return 128000;
        case medium:
            return 192000;
        case high:
            return 256000;
        case max:
            return 320000;
        }
        return 128000;
    case TavroCodecID::aac_at:
        switch (quality) {
        case min:
            return 32000;
        case low:
            return 64000;
        case medium:
            return 128000;
        case high:
            return 192000;
        case max:
            return 320000;
        }
        return 128000;
    case TavroCodecID::alac_at:
        // ALAC gets 0 whatever the quality.
        return 0;
    default:
        return 128000;
    }
}

QString TavroMediaFormat::qualityTitle(int quality)
{
    using namespace TavroAudioQuality;
    switch (quality) {
    case min:
        return QStringLiteral("Min");
    case low:
        return QStringLiteral("Low");
    case medium:
        return QStringLiteral("Medium");
    case high:
        return QStringLiteral("High");
    case max:
        return QStringLiteral("Max");
    }
    return QStringLiteral("Unknown");
}

TavroJson::Json TavroMediaFormat::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["formatID"] = formatID;
    json["codecID"] = codecID;
    json["sampleRate"] = sampleRate;
    json["channelLayout"] = channelLayout;
    json["mode"] = mode;
    json["bitrate"] = bitrate;
    return json;
}

TavroMediaFormat TavroMediaFormat::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    TavroMediaFormat format{
        .formatID = field<TavroFormatID>(json, "formatID"),
        .codecID = field<TavroCodecID>(json, "codecID"),
        .sampleRate = field<qint64>(json, "sampleRate"),
        .channelLayout = field<TavroChannelLayout>(json, "channelLayout"),
        .mode = field<TavroBitrateMode>(json, "mode"),
        .bitrate = field<qint64>(json, "bitrate"),
    };
    // Example: a stored libmp3lame format with bitrate 0 takes the first entry of its bitrate
    // list. A lossless encoder's list is empty, so value(0, 0) leaves the bitrate at 0.
    if (format.bitrate == 0)
        format.bitrate = TavroCodecIDs::bitrates(format.codecID).value(0, 0);
    // If the encoder's first listed rate is itself 0, the sample rate stays 0.
    if (format.sampleRate == 0)
        format.sampleRate = TavroCodecIDs::sampleRates(format.codecID).value(0, 0);
    return format;
}

size_t qHash(const TavroMediaFormat& format, size_t seed) noexcept
{
    // Hashes the same six fields that the defaulted equality compares, so equal formats hash
    // alike.
    return qHashMulti(seed, format.formatID, format.codecID, format.sampleRate, format.channelLayout,
                      format.mode, format.bitrate);
}
